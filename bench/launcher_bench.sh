#!/bin/sh
# Dorvek beside dmenu (Debian suckless-tools) on a virtual X server, in one
# run, interleaved, with each figure against its goal and the ratio to dmenu.
#
#   bench/launcher_bench.sh [BUILD_DIR]     (default: build; RUNS=N, default 7)
#
# BENCH_USER=NAME (as root) runs Dorvek and dmenu as that user, with its home
# directory as HOME (Xlib keeps no compiled compose table for root, so the
# first picture differs); SCREEN=WxH sizes the virtual screen and
# FULL_SCREEN=1 switches Dorvek's window to full screen (Alt+Enter) for the
# memory and Shift figures. FIGURES="first idle launch launch-x shift" are
# the groups run (default all; launch-x is the figure on the X server alone,
# without the timings of dorvek_timing that launch runs before it).
#
# Needs Xvfb, dmenu and xdotool (tools/dev.sh bench installs them) and the
# build's x11_probe and dorvek_timing. Figures:
#   first     exec to the first picture in the window (x11_probe first)
#   idle      wake-ups a second and CPU of the loader and its children (the
#             menu, the keeper forked ahead) together on the main menu, and
#             of dmenu waiting, over 10 s (/proc status, stat)
#   memory    resident memory of the loader and its children together, and
#             of dmenu
#   launch    key to the menu shown again for an entry that ends at once:
#             headless and in a window (dorvek_timing), and as seen on the X
#             server against dmenu picking in a shell loop (x11_probe key)
#   shift     Shift to the lower half shown in the window (x11_probe shift)
# Exit status 0 when every goal was met, 1 when one was missed, 2 when
# something could not be run.
set -u
build=$(cd "${1:-build}" && pwd) || exit 2
runs=${RUNS:-7}
figures=${FIGURES:-first idle launch launch-x shift}
wanted() { case " $figures " in *" $1 "*) return 0 ;; esac; return 1; }
probe=$build/bench/x11_probe
timing=$build/bench/dorvek_timing
for tool in "$probe" "$timing"; do
    [ -x "$tool" ] || { echo "launcher_bench: $tool is missing; build first" >&2; exit 2; }
done
for tool in Xvfb dmenu xdotool; do
    command -v $tool >/dev/null || { echo "launcher_bench: $tool is missing (tools/dev.sh bench)" >&2; exit 2; }
done

bench_name=launcher_bench
as_user=
if [ -n "${BENCH_USER:-}" ]; then
    user_home=$(getent passwd "$BENCH_USER" | cut -d: -f6)
    [ "$(id -u)" -eq 0 ] && [ -n "$user_home" ] ||
        { echo "launcher_bench: BENCH_USER needs root and a user with a home directory" >&2; exit 2; }
    as_user="setpriv --reuid=$BENCH_USER --regid=$BENCH_USER --init-groups
             env HOME=$user_home USER=$BENCH_USER LOGNAME=$BENCH_USER"
fi
home=$(mktemp -d)
items=$home/items
printf 'true\n' > "$items"
xvfb=
trap '[ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$home"' EXIT
. "$(dirname "$0")/x11_bench_common.sh"
start_xvfb
"$timing" home "$home" || exit 2
if [ -n "$as_user" ]; then
    chown -R "$BENCH_USER:" "$home"
    chmod 755 "$home"
fi

status=0
# Prints met or MISSED; a miss is noted in a file, as this runs in a subshell.
verdict() {  # value goal
    awk "BEGIN { exit !($1 <= $2) }" && echo met || { : > "$home/missed"; echo MISSED; }
}
# Starts a program through x11_probe: sets ms and pid, or stops the bench.
start() {  # class command...
    cls=$1
    shift
    # shellcheck disable=SC2086 # as_user is a command and its words
    out=$("$probe" first "$cls" $as_user "$@")
    set -- $out
    if [ $# -ne 2 ]; then
        echo "launcher_bench: no picture of $cls came" >&2
        exit 2
    fi
    ms=$1 pid=$2
}
ctxt() { awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { s += $2 } END { print s + 0 }' "/proc/$1/status" 2>/dev/null; }
ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null; }
# With FULL_SCREEN=1, Dorvek's window goes to full screen and is given time
# to show its picture there.
full_screen() {
    [ "${FULL_SCREEN:-0}" = 1 ] || return 0
    xdotool key --window "$(xdotool search --class dorvek | head -1)" alt+Return
    sleep 1
}
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status" 2>/dev/null; }

cd "$home" || exit 2

# ---- exec to the first picture, interleaved ----
if wanted first; then
: > "$home/first.dorvek"; : > "$home/first.dmenu"
for i in $(seq "$runs"); do
    start dorvek ./dorvek
    echo "$ms" >> "$home/first.dorvek"
    end_group "$pid" dorvek
    start dmenu sh -c "exec dmenu < '$items'"
    echo "$ms" >> "$home/first.dmenu"
    end_group "$pid" dmenu
done
fd=$(median < "$home/first.dorvek"); fm=$(median < "$home/first.dmenu")
goal=$fm
printf '%-12s dorvek %8.2f ms  dmenu %8.2f ms  ratio %s  (goal at most 1.0x = %.2f ms)  %s\n' \
    first "$fd" "$fm" "$(ratio "$fd" "$fm")" "$goal" "$(verdict "$fd" "$goal")"
fi

# ---- idle and memory ----
if wanted idle; then
start dorvek ./dorvek
loader=$pid
full_screen
sleep 2
# The loader and its children: the menu and the keeper of the next
# program's session, forked while the menu waits.
procs="$loader $(cat /proc/$loader/task/*/children)"
sum() { t=0; for p in $procs; do v=$($1 "$p"); t=$(( t + ${v:-0} )); done; echo $t; }
c0=$(sum ctxt); t0=$(sum ticks)
sleep 10
c1=$(sum ctxt); t1=$(sum ticks)
mem=$(sum rss)
end_group "$loader" dorvek
start dmenu sh -c "exec dmenu < '$items'"
dm=$pid
sleep 2
d0=$(ctxt $dm); e0=$(ticks $dm)
sleep 10
d1=$(ctxt $dm); e1=$(ticks $dm)
dmem=$(rss $dm)
end_group "$dm" dmenu
hz=$(getconf CLK_TCK)
wake=$(awk "BEGIN { print ($c1 - $c0) / 10 }"); dwake=$(awk "BEGIN { print ($d1 - $d0) / 10 }")
cpu=$(awk "BEGIN { print 100 * ($t1 - $t0) / $hz / 10 }"); dcpu=$(awk "BEGIN { print 100 * ($e1 - $e0) / $hz / 10 }")
printf '%-12s dorvek %8.1f /s  dmenu %8.1f /s  (goal at most 25 /s)  %s\n' wakeups "$wake" "$dwake" "$(verdict "$wake" 25)"
printf '%-12s dorvek %8.2f %%   dmenu %8.2f %%   (goal at most 0.3 %% of a core)  %s\n' cpu "$cpu" "$dcpu" "$(verdict "$cpu" 0.3)"
mb=$(awk "BEGIN { print $mem / 1024 }"); dmb=$(awk "BEGIN { print $dmem / 1024 }")
printf '%-12s dorvek %8.1f MB  dmenu %8.1f MB  ratio %s  (goal at most 40 MB)  %s\n' memory "$mb" "$dmb" "$(ratio "$mb" "$dmb")" "$(verdict "$mb" 40)"
fi

# ---- a launch of a program that ends at once ----
if wanted launch; then
"$timing" launch launch-window --runs 3 > "$home/timing" || : > "$home/missed"
sed 's/^/  /' "$home/timing"
fi
if wanted launch-x; then
start dorvek ./dorvek
loader=$pid
"$probe" key dorvek a "$runs" > "$home/launch.dorvek"
end_group "$loader" dorvek
start dmenu sh -c "while :; do dmenu < '$items' | sh; done"
dloop=$pid
"$probe" key dmenu Return "$runs" > "$home/launch.dmenu"
end_group "$dloop" dmenu
ld=$(median < "$home/launch.dorvek"); lm=$(median < "$home/launch.dmenu")
printf '%-12s dorvek %8.2f ms  dmenu %8.2f ms  ratio %s  (on the X server, key to the menu shown; goal at most 65 ms)  %s\n' \
    launch-x "$ld" "$lm" "$(ratio "$ld" "$lm")" "$(verdict "$ld" 65)"
fi

# ---- Shift to the lower half ----
if wanted shift; then
start dorvek ./dorvek
loader=$pid
sleep 1
full_screen
"$probe" shift dorvek 15 > "$home/shift"
end_group "$loader" dorvek
sd=$(awk 'NR % 2 == 1' "$home/shift" | median); su=$(awk 'NR % 2 == 0' "$home/shift" | median)
printf '%-12s dorvek %8.2f ms (release %.2f ms)  (median, goal at most 8 ms)  %s\n' shift "$sd" "$su" "$(verdict "$sd" 8)"
fi
[ -e "$home/missed" ] && [ $status -eq 0 ] && status=1
exit $status
