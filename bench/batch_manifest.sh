#!/usr/bin/env bash
# A game's footstep set as one manifest against the same clips as single command lines in a shell loop:
# 144 clips (4 gaits x 9 surfaces x 4 characters, 8 s each), the manifest with --jobs = cores. Prints both
# wall times and their ratio, and checks that both ways wrote the same bytes.
#
#   bench/batch_manifest.sh BUILD_BIN_DIR [JOBS]
set -euo pipefail
bin=${1:?usage: batch_manifest.sh BUILD_BIN_DIR [JOBS]}
jobs=${2:-$(nproc)}
render="$bin/clopwright-render"
work=$(mktemp -d "${XDG_RUNTIME_DIR:-/tmp}/clopwright-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT

manifest="$work/set.jsonl"
seed=1000
declare -a lines
for gait in walk trot canter gallop; do
    for surface in dirt grass gravel mud sand snow stone water wood; do
        for character in Realistic Light Heavy Tired; do
            echo "{\"gait\": \"$gait\", \"surface\": \"$surface\", \"character\": \"$character\", \"seed\": $seed, \"set\": {\"duration\": 8}, \"name\": \"{gait}-{surface}-{character}-{seed}\"}" >>"$manifest"
            lines+=("$gait $surface $character $seed")
            seed=$((seed + 1))
        done
    done
done

mkdir -p "$work/loop" "$work/manifest"
start=$(date +%s.%N)
for line in "${lines[@]}"; do
    read -r gait surface character seed <<<"$line"
    "$render" --gait "$gait" --surface "$surface" --character "$character" --seed "$seed" --set duration=8 \
        --name '{gait}-{surface}-{character}-{seed}' -o "$work/loop" >/dev/null
done
loop=$(echo "$(date +%s.%N) - $start" | bc)

start=$(date +%s.%N)
"$render" --batch "$manifest" --jobs "$jobs" -o "$work/manifest" >/dev/null
batch=$(echo "$(date +%s.%N) - $start" | bc)

(cd "$work/loop" && sha256sum -- *) >"$work/loop.sum"
(cd "$work/manifest" && sha256sum -- *) >"$work/manifest.sum"
same=$(cmp -s "$work/loop.sum" "$work/manifest.sum" && echo "the same bytes" || echo "DIFFERENT bytes")
printf '144 clips: shell loop %.2f s, manifest with --jobs %d %.2f s, ratio %.1f; %s\n' \
    "$loop" "$jobs" "$batch" "$(echo "$loop / $batch" | bc -l)" "$same"
[ "$same" = "the same bytes" ]
