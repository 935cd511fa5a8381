#!/bin/sh
# Renders spectrograms of the softest and the hardest take of every surface, plus the generator's
# descriptor report, into <build dir>/bank-spectrograms (never into the source tree). Given a previous
# sounds.bin, the same takes of that bank are drawn beside them (previous left, current right).
#   tools/bankreport/render_spectrograms.sh <build dir> [previous sounds.bin]
set -eu
build=${1:?usage: $0 <build dir> [previous sounds.bin]}
previous=${2:-}
generator="$build/bin/clopwright_bankgen"
out="$build/bank-spectrograms"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$generator" --bank "$work/sounds.bin" --table "$work/table.cpp" --report "$work/takes.tsv" > "$out/report.txt"

# Byte offset of entry <row> (0-based) of a bank: the entries are whole RIFF files end to end, so each
# one's size is its RIFF length + 8.
riff_offset() {
    bank=$1 row=$2 offset=0 k=0
    while [ "$k" -lt "$row" ]; do
        length=$(od -An -t u4 -j $((offset + 4)) -N 4 "$bank" | tr -d ' ')
        offset=$((offset + length + 8))
        k=$((k + 1))
    done
    echo "$offset"
}

# 0–12 kHz over the first half second: where a footfall's detail lies.
draw() {
    sox "$1" -n remix - trim 0 0.5 rate 24k spectrogram -z 90 -x 500 -y 257 -t "$2" -o "$3"
}

for surface in dirt grass gravel mud sand snow stone water wood; do
    grep -n "^hoof_samples/$surface/" "$work/takes.tsv" | sort -t "$(printf '\t')" -k4,4g > "$work/$surface.tsv"
    for which in soft hard; do
        if [ "$which" = soft ]; then line=$(head -n 1 "$work/$surface.tsv"); else line=$(tail -n 1 "$work/$surface.tsv"); fi
        row=$(($(printf '%s' "$line" | cut -d: -f1) - 1))
        line=$(printf '%s' "$line" | cut -d: -f2-)
        name=$(printf '%s' "$line" | cut -f1)
        offset=$(printf '%s' "$line" | cut -f2)
        size=$(printf '%s' "$line" | cut -f3)
        dd if="$work/sounds.bin" of="$work/take.wav" bs=1M iflag=skip_bytes,count_bytes skip="$offset" count="$size" status=none
        draw "$work/take.wav" "$name ($which)" "$out/$surface-$which.png"
        if [ -n "$previous" ]; then
            old=$(riff_offset "$previous" "$row")
            length=$(od -An -t u4 -j $((old + 4)) -N 4 "$previous" | tr -d ' ')
            dd if="$previous" of="$work/old.wav" bs=1M iflag=skip_bytes,count_bytes skip="$old" count=$((length + 8)) status=none
            draw "$work/old.wav" "previous: $name ($which)" "$out/$surface-$which-previous.png"
        fi
    done
done
# One sheet with every surface (soft left, hard right; each previous take before its current one) when
# ImageMagick is there.
if command -v montage > /dev/null 2>&1; then
    sheet="" columns=2
    for surface in dirt grass gravel mud sand snow stone water wood; do
        for which in soft hard; do
            if [ -n "$previous" ]; then sheet="$sheet $out/$surface-$which-previous.png"; columns=4; fi
            sheet="$sheet $out/$surface-$which.png"
        done
    done
    # shellcheck disable=SC2086
    montage $sheet -tile ${columns}x -geometry +2+2 "$out/all.png"
fi
echo "spectrograms and report in $out"
