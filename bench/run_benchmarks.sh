#!/bin/sh
# Prints each speed figure of Dorvek against its goal (medians of several runs).
#
#   bench/run_benchmarks.sh [BUILD_DIR]     (default: build)
#
# The build directory must have been configured with -DDORVEK_BENCH=ON and
# built (dorvek_bench, dorvek_timing and build/dist). Exit status 0 when every
# goal was met, 1 when one was missed, 2 when something could not be run.
set -u
build=${1:-build}
bench=$build/bench/dorvek_bench
timing=$build/bench/dorvek_timing
for tool in "$bench" "$timing"; do
    if [ ! -x "$tool" ]; then
        echo "run_benchmarks: $tool is missing; build with -DDORVEK_BENCH=ON first" >&2
        exit 2
    fi
done

status=0
# name, goal in ms, benchmark: the median real time of five repetitions.
in_process() {
    name=$1 goal=$2 filter=$3
    # A benchmark that times itself is named Name/manual_time.
    line=$("$bench" --benchmark_filter="^$filter(/manual_time)?\$" --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true 2>/dev/null |
        grep -E "^${filter}(/manual_time)?_median")
    if [ -z "$line" ]; then
        echo "run_benchmarks: $filter gave no figure" >&2
        status=2
        return
    fi
    # "Name_median  <time> <unit>  <cpu> <unit>  <iterations> [counters]"
    set -- $line
    value=$2 unit=$3
    case $unit in
        us) value=$(awk "BEGIN { print $value / 1000 }") ;;
        ns) value=$(awk "BEGIN { print $value / 1000000 }") ;;
    esac
    shift 6
    verdict=$(awk "BEGIN { print ($value < $goal) ? \"met\" : \"MISSED\" }")
    [ "$verdict" = met ] || { [ $status -eq 0 ] && status=1; }
    printf '%-10s %9.2f ms  (goal under %s ms, median of 5)  %s %s\n' "$name" "$value" "$goal" \
        "$verdict" "$*"
}

in_process redraw 2 MainScreenRedraw
in_process halves 16.7 HalfSwitch
"$timing" startup launch idle
rc=$?
if [ $rc -eq 2 ]; then
    status=2
elif [ $rc -ne 0 ] && [ $status -eq 0 ]; then
    status=1
fi
exit $status
