#!/bin/sh
# Output floods in Dorvek's window beside st (Debian stterm) on a virtual X
# server, in one run, interleaved: `seq 1 1500000` and `cat` of a 10 MB
# text file, from the start to the end, medians and the ratio to st.
#
#   bench/terminal_flood.sh [BUILD_DIR]     (default: build; RUNS=N, default 5)
#
# Dorvek's figure is a whole session (the menu starts, the entry runs the
# flood, the menu ends) less the same session with an entry that does
# nothing. Needs Xvfb and stterm (tools/dev.sh bench installs them) and the
# build's dorvek_timing. Exit status 0 when both floods took at most 1.5
# times st's, 1 when one did not, 2 when something could not be run.
set -u
build=$(cd "${1:-build}" && pwd) || exit 2
runs=${RUNS:-5}
timing=$build/bench/dorvek_timing
[ -x "$timing" ] || { echo "terminal_flood: $timing is missing; build first" >&2; exit 2; }
for tool in Xvfb stterm; do
    command -v $tool >/dev/null || { echo "terminal_flood: $tool is missing (tools/dev.sh bench)" >&2; exit 2; }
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
# Lines of 0 to 119 characters, as a text file has them.
awk 'BEGIN { srand(1); while (n < 10000000) { l = int(rand() * 120); s = "";
    for (i = 0; i < l; i++) s = s sprintf("%c", 33 + (i * 7 + l) % 94);
    print s; n += l + 1 } }' > text.txt
# The entry runs QUICK.BAT; the script starts it and then quits.
printf 'key a\nkey alt+x\nkey y\n' > script

now() { date +%s.%N; }
dorvek() {  # command: seconds of the whole session
    printf '%s\n' "$1" > QUICK.BAT
    t0=$(now)
    DORVEK_SCRIPT=$home/script ./dorvek >/dev/null 2>&1
    awk "BEGIN { print $(now) - $t0 }"
}
st() {  # command...: seconds until st ends with it
    t0=$(now)
    stterm -g 80x25 -e "$@" >/dev/null 2>&1
    awk "BEGIN { print $(now) - $t0 }"
}
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for i in $(seq "$runs"); do
    dorvek ':' >> none.d
    dorvek 'seq 1 1500000' >> seq.d
    st seq 1 1500000 >> seq.s
    dorvek 'cat text.txt' >> cat.d
    st cat text.txt >> cat.s
done
none=$(median < none.d)
status=0
for flood in seq cat; do
    d=$(median < $flood.d); s=$(median < $flood.s)
    d=$(awk "BEGIN { print $d - $none }")
    ratio=$(awk "BEGIN { printf \"%.2f\", $d / $s }")
    verdict=met
    awk "BEGIN { exit !($ratio <= 1.5) }" || { verdict=MISSED; status=1; }
    printf '%-5s dorvek %6.2f s  st %6.2f s  ratio %sx  (goal at most 1.5x)  %s\n' \
        "$flood" "$d" "$s" "$ratio" "$verdict"
done
exit $status
