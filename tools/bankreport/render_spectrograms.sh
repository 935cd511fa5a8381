#!/bin/sh
# Renders spectrograms of the softest and the hardest take of every surface, each surface's median
# 1/6-octave profile of the first 150 ms beside the real hoof's, and the generator's descriptor report,
# into <build dir>/bank-spectrograms (never into the source tree). Given a previous sounds.bin, the same
# takes of that bank are drawn beside them (previous left, current right); given the profile table of a
# previous report (profiles.tsv), its medians are drawn into the profiles as a grey curve.
#   tools/bankreport/render_spectrograms.sh <build dir> [previous sounds.bin] [previous profiles.tsv]
set -eu
build=${1:?usage: $0 <build dir> [previous sounds.bin] [previous profiles.tsv]}
previous=${2:-}
previousProfiles=${3:-}
generator="$build/bin/clopwright_bankgen"
out="$build/bank-spectrograms"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$generator" --bank "$work/sounds.bin" --table "$work/table.cpp" --report "$work/takes.tsv" \
    --profiles "$out/profiles.tsv" > "$out/report.txt"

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
# The median profile of a surface (blue) over the real hoof's (red; the band 420 Hz–2.4 kHz that it should
# follow within ±4 dB shaded), 125 Hz–8 kHz on a log axis, 0 to −45 dB.
profile() {
    surface=$1 png=$2
    column=$(head -n 1 "$out/profiles.tsv" | tr '\t' '\n' | grep -n -x "$surface" | cut -d: -f1)
    points() { # <table> <column>
        awk -F '\t' -v c="$2" 'NR > 1 && $c != "nan" && $1 >= 125 && $1 <= 8000 {
            x = 60 + 600 * log($1 / 125) / log(64); y = 30 + 360 * (-$c) / 45;
            if (y > 390) y = 390; printf "%.1f,%.1f ", x, y }' "$1"
    }
    grid=""
    for hz in 125 250 500 1000 2000 4000 8000; do
        x=$(awk -v f=$hz 'BEGIN { printf "%.1f", 60 + 600 * log(f / 125) / log(64) }')
        grid="$grid line $x,30 $x,390 text $((${x%.*} - 12)),405 '$hz'"
    done
    for db in 0 10 20 30 40; do
        y=$((30 + 8 * db))
        grid="$grid line 60,$y 660,$y text 22,$((y + 4)) '-$db'"
    done
    lo=$(awk 'BEGIN { printf "%.1f", 60 + 600 * log(420 / 125) / log(64) }')
    hi=$(awk 'BEGIN { printf "%.1f", 60 + 600 * log(2378 / 125) / log(64) }')
    previousCurve=""
    if [ -n "$previousProfiles" ]; then
        previousCurve="-stroke gray55 -draw \"polyline $(points "$previousProfiles" "$column")\""
    fi
    eval convert -size 680x420 xc:white -fill '"#f2f2e6"' -draw "'rectangle $lo,30 $hi,390'" \
        -fill none -stroke gray80 -draw "\"$grid\"" -strokewidth 2 $previousCurve \
        -stroke '"#c0392b"' -draw "\"polyline $(points "$out/profiles.tsv" 2)\"" \
        -stroke '"#1f4e9c"' -draw "\"polyline $(points "$out/profiles.tsv" "$column")\"" \
        -stroke none -fill black -draw "\"text 70,20 '$surface: median 1/6-octave profile, first 150 ms (dB of the hit), blue; real hoof red${previousProfiles:+; previous grey}'\"" \
        "$png"
}
if command -v convert > /dev/null 2>&1; then
    for surface in dirt grass gravel mud sand snow stone water wood; do
        profile "$surface" "$out/$surface-profile.png"
    done
fi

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
    montage "$out"/dirt-profile.png "$out"/grass-profile.png "$out"/gravel-profile.png "$out"/mud-profile.png \
        "$out"/sand-profile.png "$out"/snow-profile.png "$out"/stone-profile.png "$out"/water-profile.png \
        "$out"/wood-profile.png -tile 3x -geometry +2+2 "$out/profiles.png"
    # shellcheck disable=SC2086
    montage $sheet -tile ${columns}x -geometry +2+2 "$out/all.png"
fi
echo "spectrograms and report in $out"
