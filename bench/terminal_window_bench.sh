#!/bin/sh
# Dorvek's terminal beside st (Debian stterm) and xterm on a virtual X server,
# in one run, interleaved, with each figure against its goal and the ratio to
# the terminal the goal names.
#
#   bench/terminal_window_bench.sh [BUILD_DIR]
#       (default: build; RUNS=N floods and echo rounds, default 5;
#        IDLE_RUNS=N idle rounds, default 3; IDLE_SECONDS=N seconds an idle
#        round counts, default 10; FIGURES="flood echo idle" the groups run,
#        default all three)
#
# Needs Xvfb, stterm, xterm and xdotool (tools/dev.sh bench installs them) and
# the build's x11_probe and dorvek_timing. Dorvek runs each command as entry a
# of a home of its own, chosen by a script that types a; st and xterm run it
# with -e, 80 x 25. Figures:
#   seq, cat   from the start of `seq 1 1500000` (of `cat` of a 10 MB file of
#              text lines) to the window's last new picture (x11_probe last):
#              the command notes the time it starts and ends, the probe the
#              time of the last picture once the command has ended and the
#              window has shown nothing new for a second
#   echo       a key typed through the X test extension into `cat` until the
#              window shows it (x11_probe echo), median of every key
#   idle       with `sleep 600` and with bash at its prompt: wake-ups a
#              second (voluntary and involuntary context switches of every
#              thread, /proc/PID/task/*/status) and CPU (/proc/PID/task/*/
#              schedstat) over 10 s; the loader and the menu for Dorvek, the
#              terminal's own process for st and xterm
# Exit status 0 when every goal was met, 1 when one was missed, 2 when
# something could not be run.
set -u
build=$(cd "${1:-build}" && pwd) || exit 2
runs=${RUNS:-5}
idle_runs=${IDLE_RUNS:-3}
idle_seconds=${IDLE_SECONDS:-10}
figures=${FIGURES:-flood echo idle}
wanted() { case " $figures " in *" $1 "*) return 0 ;; esac; return 1; }
probe=$build/bench/x11_probe
timing=$build/bench/dorvek_timing
for tool in "$probe" "$timing"; do
    [ -x "$tool" ] || { echo "terminal_window_bench: $tool is missing; build first" >&2; exit 2; }
done
for tool in Xvfb stterm xterm xdotool; do
    command -v $tool >/dev/null ||
        { echo "terminal_window_bench: $tool is missing (tools/dev.sh bench)" >&2; exit 2; }
done

bench_name=terminal_window_bench
home=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$home"' EXIT
. "$(dirname "$0")/x11_bench_common.sh"
start_xvfb
"$timing" home "$home" || exit 2
printf 'key a\n' > "$home/script"
# The command between two time stamps, then a program that waits, so that the
# window keeps its last picture.
cat > "$home/run.sh" <<'EOF'
#!/bin/sh
dir=$1
shift
date +%s.%N > "$dir/t0"
"$@"
date +%s.%N > "$dir/done"
exec sleep 600
EOF
# Every command starts behind a screenful of lines, so that a window shows
# something in the rows x11_probe samples before its command writes a thing.
cat > "$home/show.sh" <<'EOF'
#!/bin/sh
seq 1 24
exec "$@"
EOF
chmod +x "$home/run.sh" "$home/show.sh"
# 10 MB of text lines of 76 characters.
head -c 7500000 /dev/urandom | base64 | head -c 10000000 > "$home/flood.txt"

# Runs a command line in a terminal through x11_probe: sets pid and cls, or
# stops the bench. Dorvek runs it from entry a (its batch file).
start() {  # terminal command...
    term=$1
    shift
    case $term in
        dorvek)
            cls=dorvek
            printf 'exec %s\n' "$home/show.sh $*" > "$home/QUICK.BAT"
            out=$(cd "$home" && DORVEK_SCRIPT=$home/script "$probe" first dorvek ./dorvek)
            ;;
        st)
            cls=st-256color
            out=$("$probe" first "$cls" stterm -g 80x25 -e "$home/show.sh" "$@")
            ;;
        xterm)
            cls=XTerm
            out=$("$probe" first "$cls" xterm -geometry 80x25 -e "$home/show.sh" "$@")
            ;;
    esac
    set -- $out
    if [ $# -ne 2 ]; then
        echo "terminal_window_bench: no picture of $term came" >&2
        exit 2
    fi
    pid=$2
}
terms="dorvek st xterm"

# ---- floods: start of the command to the last picture, interleaved ----
flood() {  # name command...
    name=$1
    shift
    for t in $terms; do
        # A run that gives no figure is tried once more before the bench stops.
        for try in 1 2; do
            rm -f "$home/t0" "$home/done"
            start $t "$home/run.sh" "$home" "$@"
            last=$("$probe" last "$cls" "$home/done")
            end_group "$pid" "$cls"
            [ -n "$last" ] && [ -s "$home/t0" ] && break
            echo "terminal_window_bench: $name in $t gave no figure" \
                "(last picture '$last', started $(cat "$home/t0" 2>/dev/null))" >&2
            [ $try = 2 ] && exit 2
        done
        awk "BEGIN { print $last - $(cat "$home/t0") }" >> "$home/$name.$t"
    done
}
wanted flood && for i in $(seq "$runs"); do
    flood seq seq 1 1500000
    flood cat cat "$home/flood.txt"
done

# ---- keystroke to echo, interleaved rounds ----
wanted echo && for i in $(seq "$runs"); do
    for t in $terms; do
        start $t cat
        "$probe" echo "$cls" w 15 >> "$home/echo.$t" ||
            { echo "terminal_window_bench: no echo in $t" >&2; exit 2; }
        end_group "$pid" "$cls"
    done
done

# ---- idle with a program waiting ----
ctxt() { cat /proc/$1/task/*/status 2>/dev/null | awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { s += $2 } END { print s + 0 }'; }
runtime() { cat /proc/$1/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }
# The processes whose idling counts: for Dorvek the loader with its own
# children (the keeper of the program's session, a menu when one runs), not
# the program; for st and xterm the terminal.
counted() {  # terminal pid
    echo "$2"
    [ "$1" = dorvek ] || return 0
    for c in $(cat /proc/$2/task/*/children 2>/dev/null); do
        case $(cat /proc/$c/comm 2>/dev/null) in
            dorvek | DV0594.EXE) counted dorvek "$c" ;;
        esac
    done
}
idle() {  # name command...
    name=$1
    shift
    for t in $terms; do
        start $t "$@"
        sleep 2
        procs=$(counted $t $pid)
        c0=0 r0=0
        for p in $procs; do c0=$((c0 + $(ctxt $p))); r0=$((r0 + $(runtime $p))); done
        sleep "$idle_seconds"
        c1=0 r1=0
        for p in $procs; do c1=$((c1 + $(ctxt $p))); r1=$((r1 + $(runtime $p))); done
        end_group "$pid" "$cls"
        awk "BEGIN { print ($c1 - $c0) / $idle_seconds }" >> "$home/$name-wakeups.$t"
        awk "BEGIN { print 100 * ($r1 - $r0) / 1e9 / $idle_seconds }" >> "$home/$name-cpu.$t"
    done
}
wanted idle && for i in $(seq "$idle_runs"); do
    idle sleep sleep 600
    idle bash bash --norc --noprofile -i
done

# ---- the table ----
missed=0
printf '%-14s %10s %10s %10s %9s  %-22s %s\n' figure dorvek st xterm ratio goal verdict
# A figure's medians and verdict: its goal is FACTOR times the median of BASE
# (st or xterm), or LIMIT in its own unit when BASE is -.
row() {  # figure unit BASE FACTOR|LIMIT
    [ -s "$home/$1.dorvek" ] || return 0
    d=$(median < "$home/$1.dorvek"); s=$(median < "$home/$1.st"); x=$(median < "$home/$1.xterm")
    case $3 in
        st) base=$s ;;
        xterm) base=$x ;;
        *) base= ;;
    esac
    if [ -n "$base" ]; then
        limit=$(awk "BEGIN { print $4 * $base }")
        r=$(ratio "$d" "$base")
        goal=$(printf 'at most %sx %s' "$4" "$3")
        [ "$4" = 1 ] && goal="at most $3's"
    else
        limit=$4 r=-
        goal="at most $4 $2"
    fi
    if awk "BEGIN { exit !($d <= $limit) }"; then verdict=met; else verdict=MISSED; missed=1; fi
    printf '%-14s %10s %10s %10s %9s  %-22s %s\n' "$1" "$(printf '%.3g %s' "$d" "$2")" \
        "$(printf '%.3g %s' "$s" "$2")" "$(printf '%.3g %s' "$x" "$2")" "$r" "$goal" "$verdict"
}
row seq s st 1.5
row cat s st 1.5
row echo ms xterm 1
row sleep-wakeups /s - 2
row sleep-cpu % - 0.05
row bash-wakeups /s - 2
row bash-cpu % - 0.05
echo "(medians: floods and echo of $runs interleaved rounds, 15 keys a round; idle of $idle_runs rounds of $idle_seconds s)"
exit $missed
