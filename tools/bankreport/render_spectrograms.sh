#!/bin/sh
# Renders spectrograms of the softest and the hardest take of every surface, plus the generator's
# descriptor report, into <build dir>/bank-spectrograms (never into the source tree).
#   tools/bankreport/render_spectrograms.sh <build dir>
set -eu
build=${1:?usage: $0 <build dir>}
generator="$build/bin/clopwright_bankgen"
out="$build/bank-spectrograms"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$generator" --bank "$work/sounds.bin" --table "$work/table.cpp" --report "$work/takes.tsv" > "$out/report.txt"

for surface in dirt grass gravel mud sand snow stone water wood; do
    grep "^hoof_samples/$surface/" "$work/takes.tsv" | sort -t "$(printf '\t')" -k4,4g > "$work/$surface.tsv"
    for which in soft hard; do
        if [ "$which" = soft ]; then line=$(head -n 1 "$work/$surface.tsv"); else line=$(tail -n 1 "$work/$surface.tsv"); fi
        name=$(printf '%s' "$line" | cut -f1)
        offset=$(printf '%s' "$line" | cut -f2)
        size=$(printf '%s' "$line" | cut -f3)
        dd if="$work/sounds.bin" of="$work/take.wav" bs=1M iflag=skip_bytes,count_bytes skip="$offset" count="$size" status=none
        sox "$work/take.wav" -n remix - spectrogram -z 100 -x 800 -y 400 -t "$name ($which)" -o "$out/$surface-$which.png"
    done
done
# One sheet with every surface (soft left, hard right) when ImageMagick is there.
if command -v montage > /dev/null 2>&1; then
    sheet=""
    for surface in dirt grass gravel mud sand snow stone water wood; do
        sheet="$sheet $out/$surface-soft.png $out/$surface-hard.png"
    done
    # shellcheck disable=SC2086
    montage $sheet -tile 2x -geometry +2+2 "$out/all.png"
fi
echo "spectrograms and report in $out"
