# What the benches on a virtual X server share; sourced, after they have set
# `home` (their temporary directory) and `bench_name` (for messages).

# Starts an Xvfb of its own on a display number nobody holds (other benches
# and tests may run beside this one) and points DISPLAY at it; sets xvfb to
# its process id. Its screen is $SCREEN pixels (default 1920x1080). The server is ours once its socket is there and it still
# runs.
start_xvfb() {
    xvfb=
    n=$((400 + $$ % 200))
    for try in $(seq 50); do
        n=$((n + 1))
        [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] && continue
        Xvfb :$n -screen 0 "${SCREEN:-1920x1080}x24" -nolisten tcp >/dev/null 2>&1 &
        xvfb=$!
        for i in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
        kill -0 $xvfb 2>/dev/null && [ -e /tmp/.X11-unix/X$n ] && break
        xvfb=
    done
    [ -n "$xvfb" ] || { echo "$bench_name: no X server could be started" >&2; exit 2; }
    export DISPLAY=:$n
    unset DORVEK_VIDEO DORVEK_SCRIPT DORVEK_LOWMEM_FD DORVEK_DISPLAY_FD DORVEK_SCALE
    export SDL_AUDIODRIVER=dummy
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk "BEGIN { if ($2 > 0) printf \"%.2fx\", $1 / $2; else print \"-\" }"; }

# Ends a process group started by x11_probe and waits for its windows to go.
end_group() {  # pid class
    kill -TERM -$1 2>/dev/null
    for i in $(seq 200); do kill -0 $1 2>/dev/null || break; sleep 0.01; done
    kill -KILL -$1 2>/dev/null
    for i in $(seq 100); do
        [ -z "$(xdotool search --class "$2" 2>/dev/null)" ] && break
        sleep 0.02
    done
    # The X server lets go of the window (and its focus) a moment later.
    sleep 0.3
}
