#!/usr/bin/env bash
# Whole-process timings of the command-line renderer, as a user runs it, each against the floor of writing a
# file of the same length and format with no synthesis (sox writing silence), medians of N runs; then the
# peak memory of the longest clip the dials allow. The saddle cache lives in a temporary folder, so the
# user's cache folder is never touched. With a baseline build the runs of the two builds alternate, so both
# see the same load on a shared machine, and the table shows both.
#
#   bash bench/whole_process.sh [BUILD_DIR] [RUNS] [BASELINE_BUILD_DIR]      (defaults: build/release, 7)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
runs=${2:-7}
renderer="$build/bin/clopwright-render"
baseline=${3:+$3/bin/clopwright-render}
peak_limit_kb=$((128 * 1024))
[ -x "$renderer" ] || { echo "no $renderer: build it first" >&2; exit 2; }
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "no $baseline" >&2; exit 2; }
command -v sox >/dev/null || { echo "sox is needed for the floor" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"
cache_file="$XDG_CACHE_HOME/Clopwright/saddle.cache"

seed=20240601
default_clip=(--seed "$seed")
gallop=(--seed "$seed" --gait gallop --set duration=30 --start --stop --saddle)
# The fastest cadence the dials allow, the full gait sequence, tempo rising by 85 %, 15 s start and stop.
dearest=(--seed "$seed" --mode custom --set tempo=220 --set speed=240 --set strideLength=40 --set duration=30
    --set tempoChange=85 --set tempoChangeTime=15 --set transitionAt=0 --set transitionDur=0.3
    --set motionStartTime=15 --set motionStopTime=15 --set jitter=100 --set cycleCorrelation=0
    --set cycleStability=0 --set tempoDrift=50 --start --stop --saddle)

now_ns() { date +%s%N; }

# median of the numbers on stdin
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# time_once COLD|WARM RENDERER OUT ARGS...: milliseconds of one run
time_once() {
    local cache=$1 program=$2 out=$3
    shift 3
    [ "$cache" = cold ] && rm -f "$cache_file"
    local start end
    start=$(now_ns)
    "$program" "$@" -o "$out" >/dev/null
    end=$(now_ns)
    echo $(((end - start) / 1000000))
}

# time_runs COLD|WARM OUT ARGS...: milliseconds of each run, one per line; with a baseline, each line is
# "build baseline", the two runs made one after the other
time_runs() {
    local cache=$1 out=$2
    shift 2
    for _ in $(seq "$runs"); do
        if [ -n "$baseline" ]; then
            echo "$(time_once "$cache" "$renderer" "$out" "$@") $(time_once "$cache" "$baseline" "$out.base" "$@")"
        else
            time_once "$cache" "$renderer" "$out" "$@"
        fi
    done
}

# sox writing silence of the rendered file's length, as 48 kHz 24-bit stereo WAV (the default format)
floor_runs() {
    local seconds
    seconds=$(soxi -D "$1")
    for _ in $(seq "$runs"); do
        local start end
        start=$(now_ns)
        sox -n -r 48000 -c 2 -b 24 "$work/silence.wav" trim 0 "$seconds"
        end=$(now_ns)
        echo $(((end - start) / 1000000))
    done
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f x", (b > 0 ? a / b : 0) }'; }

row() {
    local name=$1 cache=$2
    shift 2
    local out="$work/$(echo "$name" | tr -c 'a-z0-9\n' '-').wav"
    "$renderer" "$@" -o "$out" >/dev/null # fills the cache for the warm runs; gives the length
    local times ms floor
    times=$(time_runs "$cache" "$out" "$@")
    ms=$(echo "$times" | cut -d' ' -f1 | median)
    floor=$(floor_runs "$out" | median)
    if [ -n "$baseline" ]; then
        local base
        base=$(echo "$times" | cut -d' ' -f2 | median)
        printf '| %s | %s s | %s ms | %s ms | %s ms | %s | %s |\n' "$name" "$(soxi -D "$out")" "$base" "$ms" \
            "$floor" "$(ratio "$base" "$floor")" "$(ratio "$ms" "$floor")"
    else
        printf '| %s | %s s | %s ms | %s ms | %s |\n' "$name" "$(soxi -D "$out")" "$ms" "$floor" \
            "$(ratio "$ms" "$floor")"
    fi
}

echo "clopwright-render from $build${baseline:+ against $3}, median of $runs runs, $(nproc) cores," \
    "load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
if [ -n "$baseline" ]; then
    echo "| case | clip | baseline | this build | floor (sox, same file) | baseline ratio | ratio |"
    echo "|---|---|---|---|---|---|---|"
else
    echo "| case | clip | median | floor (sox, same file) | ratio |"
    echo "|---|---|---|---|---|"
fi
row "default clip (Realistic walk on dirt, 8 s)" warm "${default_clip[@]}"
row "30 s gallop, start, stop, saddle, warm cache" warm "${gallop[@]}"
row "30 s gallop, start, stop, saddle, cold cache" cold "${gallop[@]}"
row "dearest dials at 30 s" warm "${dearest[@]}"

echo
peak_of() {
    /usr/bin/time -v "$1" "${dearest[@]}" -o "$work/peak.wav" 2>&1 >/dev/null |
        awk -F': ' '/Maximum resident set size/ { print $2 }'
}
peak_kb=$(peak_of "$renderer")
echo "Peak memory of the longest clip (dearest dials, 15 s start and stop, $(soxi -D "$work/peak.wav") s):" \
    "$((peak_kb / 1024)) MB (limit $((peak_limit_kb / 1024)) MB)"
if [ -n "$baseline" ]; then
    base_kb=$(peak_of "$baseline")
    echo "Baseline: $((base_kb / 1024)) MB; this build $(((peak_kb - base_kb))) KB more"
fi
[ "$peak_kb" -le "$peak_limit_kb" ] || { echo "over the limit" >&2; exit 1; }
