#!/bin/bash
# Signal sweep (not run by CI): 16 clips with --markers --saddle --separate rendered over an older run on two
# workers, stopped by SIGINT, SIGTERM, SIGHUP and SIGKILL at random moments, TRIALS times each. After a
# catchable signal every clip must be all old or all new; SIGKILL may split a clip between two renames but
# never tears a file. Nothing stray may be left; a hidden temporary only after SIGKILL.
# Usage: [SWEEP_OPTIONS=...] tests/cli/sweeps/signal-sweep.sh [TRIALS]   (from the source folder, after a release build)
set -u
set -m # background jobs keep SIGINT at its default, as in an interactive shell
cd "$(dirname "$0")/../../.." || exit 1
. tests/cli/sweeps/common.sh
trials=${1:-40}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
args=(--markers --saddle --separate --seed 100 --variations 16 --jobs 2 "${sweep_options[@]}")
"$renderer" "${args[@]}" --set duration=4 -o "$work/old/" > /dev/null || exit 1
start=$(date +%s%N)
"$renderer" "${args[@]}" --set duration=6 -o "$work/new/" > /dev/null || exit 1
runtime_us=$((($(date +%s%N) - start) / 1000))
echo "an uninterrupted run takes $((runtime_us / 1000)) ms"

failures=0
for sig in INT TERM HUP KILL; do
    declare -A seen=()
    for ((t = 0; t < trials; t++)); do
        rm -rf "$work/run"
        cp -r "$work/old" "$work/run"
        "$renderer" "${args[@]}" --set duration=6 -o "$work/run/" > /dev/null 2>&1 &
        pid=$!
        delay_us=$((RANDOM * 32768 + RANDOM))
        delay_us=$((delay_us % (runtime_us + 1)))
        sleep "$(printf '%d.%06d' $((delay_us / 1000000)) $((delay_us % 1000000)))"
        kill -$sig $pid 2> /dev/null
        wait $pid 2> /dev/null
        rc=$?
        report=$(folder_report "$work/run" "$work/old" "$work/new" 1)
        key="$report"
        seen[$key]=$((${seen[$key]:-0} + 1))
        bad=0
        case $report in *torn=0\ stray=0*) ;; *) bad=1 ;; esac
        if [ $sig != KILL ]; then
            case $report in *mixed=0\ torn=0\ stray=0\ hidden=0) ;; *) bad=1 ;; esac
            [ $rc = 0 ] || [ $rc = $((128 + $(kill -l $sig))) ] || bad=1
        fi
        [ $bad = 1 ] && { failures=$((failures + 1)); echo "SIG$sig trial $t (rc $rc): $report"; ls -A "$work/run"; }
    done
    echo "SIG$sig: $trials trials"
    for key in "${!seen[@]}"; do echo "  ${seen[$key]} x $key"; done
    unset seen
done
# The first saddle-cache write of a fresh cache folder, interrupted: nothing but a whole cache may remain.
start=$(date +%s%N)
XDG_CACHE_HOME="$work/cold" "$renderer" --saddle --set duration=2 -o "$work/cold.wav" > /dev/null || exit 1
cold_us=$((($(date +%s%N) - start) / 1000))
leftovers=0
for sig in INT KILL; do
    for ((t = 0; t < trials; t++)); do
        rm -rf "$work/cache"
        XDG_CACHE_HOME="$work/cache" "$renderer" --saddle --set duration=2 -o "$work/cold.wav" > /dev/null 2>&1 &
        pid=$!
        delay_us=$(((RANDOM * 32768 + RANDOM) % (cold_us + 1)))
        sleep "$(printf '%d.%06d' $((delay_us / 1000000)) $((delay_us % 1000000)))"
        kill -$sig $pid 2> /dev/null
        wait $pid 2> /dev/null
        extra=$(ls -A "$work/cache/Clopwright" 2> /dev/null | grep -vx 'saddle.cache' | wc -l)
        [ "$extra" -gt 0 ] && { leftovers=$((leftovers + 1)); ls -lA "$work/cache/Clopwright"; }
    done
done
echo "cold saddle cache runs ($((cold_us / 1000)) ms each), SIGINT and SIGKILL, $trials trials each: $leftovers left a temporary"
[ $leftovers = 0 ] || failures=$((failures + 1))
echo "trials that broke the rule: $failures"
[ $failures = 0 ]
