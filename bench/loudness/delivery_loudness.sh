#!/usr/bin/env bash
# The loudness table of the 36 gait x surface clips (Realistic, seed 1, 8 s, WAV 48 kHz / 24-bit) at
# -23 LUFS under -1 dBTP: how far the gain alone gets (held back by the ceiling) and what the limiter
# reaches, by libebur128 and by ffmpeg's ebur128, then the command line's own --loudness --limit batch
# checked by ffmpeg (within 0.3 LU, true peak at or under -0.9 dBTP).
#
#   bench/loudness/delivery_loudness.sh BUILD_BIN_DIR [WORK_DIR]
set -euo pipefail
bin=${1:?usage: delivery_loudness.sh BUILD_BIN_DIR [WORK_DIR]}
work=${2:-$(mktemp -d "${XDG_RUNTIME_DIR:-/tmp}/clopwright-loudness.XXXXXX")}
mkdir -p "$work"
manifest="$work/clips.jsonl"
: >"$manifest"
for gait in walk trot canter gallop; do
    for surface in dirt grass gravel mud sand snow stone water wood; do
        echo "{\"gait\": \"$gait\", \"surface\": \"$surface\", \"seed\": 1, \"name\": \"{gait}-{surface}\"}" >>"$manifest"
    done
done
common=(--batch "$manifest" --character Realistic --set duration=8 --format wav-48k-24)
"$bin/clopwright-render" "${common[@]}" -o "$work/plain" >/dev/null
"$bin/clopwright_loudness_table" "$work/plain" "$work/table" -23 -1 | tee "$work/table.md"

"$bin/clopwright-render" "${common[@]}" --loudness -23 --limit -o "$work/cli" >/dev/null 2>"$work/cli.log"
echo
echo "| clip (command line, --loudness -23 --limit) | ffmpeg: integrated | ffmpeg: true peak |"
echo "|---|---|---|"
failures=0
for file in "$work"/cli/*.wav; do
    # ffmpeg prints a summary per filter instance; the last one is the whole file's.
    summary=$(ffmpeg -hide_banner -nostats -i "$file" -filter_complex ebur128=peak=true -f null - 2>&1 |
        grep -A14 'Summary:' | tail -15)
    lufs=$(awk '/ I:/ {print $2}' <<<"$summary")
    peak=$(awk '/Peak:/ {print $2}' <<<"$summary")
    ok=$(awk -v l="$lufs" -v p="$peak" 'BEGIN {print (l != "" && p != "" && l + 0 >= -23.3 && l + 0 <= -22.7 && p + 0 <= -0.9) ? "" : " FAIL"}')
    [ -n "$ok" ] && failures=$((failures + 1))
    echo "| $(basename "$file" .wav) | $lufs | $peak$ok |"
done
echo "$failures of 36 outside 0.3 LU of -23 LUFS or over -0.9 dBTP by ffmpeg"
[ "$failures" -eq 0 ]
