#!/usr/bin/env bash
# Compiled code calls only into its own layer and those below it: no layer's library leaves a symbol undefined
# that a higher layer's library defines. (The link order alone misses a call whose target some other caller
# has already pulled in.) Arguments: the layers' static libraries, bottom layer first.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

libraries=("$@")
for i in "${!libraries[@]}"; do
    nm -g --defined-only "${libraries[$i]}" | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u >"$work/defined$i"
    nm -g --undefined-only "${libraries[$i]}" | awk '$1 == "U" { print $2 }' | sort -u >"$work/undefined$i"
done

status=0
for i in "${!libraries[@]}"; do
    for ((j = i + 1; j < ${#libraries[@]}; j++)); do
        upward=$(comm -12 "$work/undefined$i" "$work/defined$j")
        if [ -n "$upward" ]; then
            echo "$(basename "${libraries[$i]}") calls into $(basename "${libraries[$j]}"):"
            c++filt <<<"$upward" | sed 's/^/    /'
            status=1
        fi
    done
done
[ "$status" -eq 0 ] && echo "${#libraries[@]} layer libraries, no call upward"
exit "$status"
