#!/usr/bin/env bash
# Set up, build, and run Dorvek or its tests.
#
#   tools/dev.sh run    set up, build, start the loader on build/dist
#   tools/dev.sh test   set up, build, run the whole test suite
#   tools/dev.sh bench  set up (with the tools the benchmarks compare against),
#                       build, run bench/run_benchmarks.sh, bench/launcher_bench.sh
#                       and bench/terminal_window_bench.sh
#   tools/dev.sh fuzz   set up clang, build the libFuzzer binaries (tests/fuzz)
#                       with ASan and UBSan into build-fuzz-clang, replay the seeds
#   tools/dev.sh setup  only install the Debian packages the build needs
#
# DORVEK_SANITIZE=1 builds into build-asan with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail

cd "$(dirname "$0")/.."
root=$(pwd)

packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev libgtest-dev libgmock-dev
          libbenchmark-dev libvterm-dev unifont dosbox xvfb xdotool
          # cpack -G DEB finds the run-time libraries with dpkg-shlibdeps and file;
          # the tests validate the desktop entry and the manual page, and set a
          # keyboard layout on the virtual X server (setxkbmap), read its
          # primary selection (xclip) and close a window as a desktop does
          # (python3, with Xlib through ctypes).
          dpkg-dev file desktop-file-utils man-db x11-xkb-utils xclip python3
          # The DOS program the window test runs in DOSBox is assembled with nasm;
          # the test finds and photographs the windows with xwininfo and xwd and
          # closes one with Xlib.
          nasm x11-utils x11-apps libx11-dev
          # CI checks the package as Debian does, and the sources' format and
          # bug-prone constructs.
          lintian clang-format clang-tidy
          # The terminal is checked against vttest's screens.
          vttest)

# Only the benchmarks need these: dmenu, st and xterm to compare with, and
# the X test extension that x11_probe types with.
bench_packages=(suckless-tools libxtst-dev stterm xterm)

# Only the fuzz build needs these: clang and its libFuzzer run-time.
fuzz_packages=(clang libclang-rt-dev)

setup() {
    local missing=()
    for p in "${packages[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -eq 0 ]; then return 0; fi
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq "${missing[@]}"
    else
        echo "Dorvek needs these Debian packages. Install them with:"
        echo "  sudo apt-get install ${missing[*]}"
        exit 1
    fi
}

build() {
    local dir=build flags=()
    if [ "${DORVEK_SANITIZE:-0}" = 1 ]; then
        dir=build-asan
        flags+=(-DDORVEK_SANITIZE=ON -DDORVEK_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
    fi
    cmake -S "$root" -B "$root/$dir" "${flags[@]}" >/dev/null
    cmake --build "$root/$dir" -j "$(nproc)"
    builddir="$root/$dir"
}

cmd=${1:-}
case "$cmd" in
    run)
        setup
        build
        shift
        exec "$builddir/dist/dorvek" "$@"
        ;;
    test)
        setup
        build
        export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
        export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
        cd "$builddir"
        ctest --output-on-failure -j "$(nproc)" --timeout 600
        ;;
    setup)
        setup
        ;;
    bench)
        setup "${bench_packages[@]}"
        build
        status=0
        bench/run_benchmarks.sh "$builddir" || status=$?
        bench/launcher_bench.sh "$builddir" || status=$?
        bench/terminal_window_bench.sh "$builddir" || status=$?
        exit $status
        ;;
    fuzz)
        setup "${fuzz_packages[@]}"
        CXX=clang++ cmake -S "$root" -B "$root/build-fuzz-clang" -DDORVEK_FUZZ=ON \
            -DDORVEK_SANITIZE=ON -DDORVEK_BENCH=OFF >/dev/null
        cmake --build "$root/build-fuzz-clang" -j "$(nproc)"
        cd "$root/build-fuzz-clang"
        ctest --output-on-failure -R '^fuzz_replay_' --timeout 600
        ;;
    *)
        echo "usage: tools/dev.sh run | test | bench | fuzz | setup" >&2
        exit 2
        ;;
esac
