#!/bin/sh
# What the loader costs while a program it runs waits: wake-ups a second and
# CPU of the loader (the menu does not run meanwhile) over 10 s, in a window
# on a virtual X server, for a program at a prompt (`read`), with the cursor
# shown and hidden, and for `sleep 600`; then, without a goal, for a program
# that asked for a blinking cursor (mode 12), which is drawn at the VGA's
# rate.
#
#   bench/terminal_idle.sh [BUILD_DIR]     (default: build)
#
# Needs Xvfb and xdotool (tools/dev.sh bench installs them) and the build's
# x11_probe and dorvek_timing. Exit status 0 when every goal was met (at
# most 2 wake-ups a second and 0.05 % of a core), 1 when one was missed, 2
# when something could not be run.
set -u
build=$(cd "${1:-build}" && pwd) || exit 2
probe=$build/bench/x11_probe
timing=$build/bench/dorvek_timing
for tool in "$probe" "$timing"; do
    [ -x "$tool" ] || { echo "terminal_idle: $tool is missing; build first" >&2; exit 2; }
done
for tool in Xvfb xdotool; do
    command -v $tool >/dev/null || { echo "terminal_idle: $tool is missing (tools/dev.sh bench)" >&2; exit 2; }
done

display=:$((100 + $$ % 300))
Xvfb $display -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
home=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$home"' EXIT
export DISPLAY=$display
unset DORVEK_VIDEO DORVEK_SCRIPT DORVEK_LOWMEM_FD DORVEK_DISPLAY_FD
export SDL_AUDIODRIVER=dummy
for i in $(seq 100); do [ -e /tmp/.X11-unix/X${display#:} ] && break; sleep 0.05; done
"$timing" home "$home" || exit 2
cd "$home" || exit 2

ctxt() { awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { s += $2 } END { print s + 0 }' "/proc/$1/status" 2>/dev/null; }
# Nanoseconds on a CPU of every thread (clock ticks are too coarse for
# 0.05 % over 10 s).
cpu_ns() { cat /proc/$1/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'; }
# Every thread of the loader counts (the window's too).
wakes() { s=0; for t in /proc/$1/task/*; do s=$((s + $(ctxt "$1/task/${t##*/}"))); done; echo $s; }
status=0

measure() {  # name goal(yes|no) command
    name=$1 goal=$2
    printf '%s\n' "$3" > QUICK.BAT
    out=$("$probe" first dorvek ./dorvek) || { echo "terminal_idle: no window" >&2; exit 2; }
    set -- $out
    loader=$2
    window=$(xdotool search --class dorvek | head -1)
    xdotool key --window "$window" a
    sleep 3
    # The program runs: the loader's child is the session keeper, a copy of
    # the loader, not the menu.
    child=$(awk '{ print $1 }' "/proc/$loader/task/$loader/children")
    if [ "$(cat "/proc/$child/comm" 2>/dev/null)" != dorvek ]; then
        echo "terminal_idle: the entry did not start" >&2
        exit 2
    fi
    c0=$(wakes $loader); t0=$(cpu_ns $loader)
    sleep 10
    c1=$(wakes $loader); t1=$(cpu_ns $loader)
    kill -TERM -$loader 2>/dev/null
    for i in $(seq 200); do kill -0 $loader 2>/dev/null || break; sleep 0.01; done
    kill -KILL -$loader 2>/dev/null
    wait $loader 2>/dev/null
    sleep 0.3
    wake=$(awk "BEGIN { print ($c1 - $c0) / 10 }")
    cpu=$(awk "BEGIN { print 100 * ($t1 - $t0) / 1e9 / 10 }")
    if [ "$goal" = yes ]; then
        verdict=met
        awk "BEGIN { exit !($wake <= 2 && $cpu <= 0.05) }" || { verdict=MISSED; status=1; }
        printf '%-22s %6.1f wake-ups/s  %6.3f %% CPU  (goal at most 2 /s, 0.05 %%)  %s\n' \
            "$name" "$wake" "$cpu" "$verdict"
    else
        printf '%-22s %6.1f wake-ups/s  %6.3f %% CPU\n' "$name" "$wake" "$cpu"
    fi
}

measure prompt yes 'printf "name? "; read x'
measure "prompt, cursor hidden" yes 'printf "\033[?25lname? "; read x'
measure "sleep 600" yes 'exec sleep 600'
measure "blinking cursor" no 'printf "\033[?12h"; exec sleep 600'
exit $status
