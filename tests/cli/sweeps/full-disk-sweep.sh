#!/bin/bash
# Full-disk sweep (needs root for the tmpfs; not run by CI): a clip with --markers, and with --markers
# --saddle --separate, rendered over an older one on a disk filled to LEVELS levels from nothing free to more
# than the new files need. Every level must leave the clip all old or all new, with no stray or hidden file.
# Usage: [SWEEP_OPTIONS=...] tests/cli/sweeps/full-disk-sweep.sh [LEVELS]   (from the source folder, after a release build)
set -u
cd "$(dirname "$0")/../../.." || exit 1
. tests/cli/sweeps/common.sh
levels=${1:-57}
work=$(mktemp -d)
trap 'umount "$work/disk" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/disk"
mount -t tmpfs -o size=12m tmpfs "$work/disk" || { echo "cannot mount a tmpfs (root needed)"; exit 2; }

failures=0
for config in markers separate; do
    args=(--markers --seed 5 "${sweep_options[@]}")
    separate=0
    [ $config = separate ] && { args+=(--saddle --separate); separate=1; }
    "$renderer" "${args[@]}" --set duration=2 -o "$work/old/" > /dev/null || exit 1
    "$renderer" "${args[@]}" --set duration=3 -o "$work/new/" > /dev/null || exit 1
    need=$(du -sk --apparent-size "$work/new" | cut -f1)
    declare -A seen=()
    for ((level = 0; level < levels; level++)); do
        rm -rf "$work/disk/clips" "$work/disk/filler"
        cp -r "$work/old" "$work/disk/clips"
        free=$((need * 12 / 10 * level / (levels - 1)))
        avail=$(df -k --output=avail "$work/disk" | tail -1)
        fill=$((avail - free))
        [ $fill -gt 0 ] && head -c $((fill * 1024)) /dev/zero > "$work/disk/filler" 2> /dev/null
        "$renderer" "${args[@]}" --set duration=3 -o "$work/disk/clips/" > /dev/null 2> "$work/err"
        rc=$?
        report=$(folder_report "$work/disk/clips" "$work/old" "$work/new" $separate)
        key="rc=$rc $report"
        seen[$key]=$((${seen[$key]:-0} + 1))
        case $report in *mixed=0\ torn=0\ stray=0\ hidden=0) ;; *) failures=$((failures + 1)); echo "level $level (${free} KB free): $key"; cat "$work/err" ;; esac
    done
    echo "$config: $levels levels, new files need ${need} KB"
    for key in "${!seen[@]}"; do echo "  ${seen[$key]} x $key"; done
    unset seen
    rm -rf "$work/old" "$work/new"
done
echo "levels that broke the rule: $failures"
[ $failures = 0 ]
