#!/usr/bin/env bash
# The md5 of every file clopwright-render writes for a fixed set of clips, one "case file md5" line each, so
# that a change to the mixing can be checked for byte-identical output against a build from before it:
#
#   bash bench/render_md5.sh OLD_BIN_DIR > before.txt; bash bench/render_md5.sh NEW_BIN_DIR > after.txt
#   diff before.txt after.txt
#
# Both runs must use the same sounds.bin (each bin folder's own, so copy one over if they differ). The
# extra recordings (a stereo and a mono 44.1 kHz file) are made with sox into INPUT_DIR once and reused, so
# the two runs read the same ones.
#
#   bash bench/render_md5.sh BIN_DIR [INPUT_DIR]     (INPUT_DIR defaults to build/md5)
set -euo pipefail

bin=${1:?bin folder with clopwright-render}
inputs=${2:-build/md5}
renderer="$bin/clopwright-render"
[ -x "$renderer" ] || { echo "no $renderer" >&2; exit 2; }
mkdir -p "$inputs"
[ -f "$inputs/stereo.wav" ] ||
    sox -n -r 48000 -c 2 -b 24 "$inputs/stereo.wav" synth 0.35 sine 180 sine 260 fade q 0.002 0.35 0.3
[ -f "$inputs/mono44.wav" ] ||
    sox -n -r 44100 -c 1 -b 16 "$inputs/mono44.wav" synth 0.25 pinknoise fade q 0.001 0.25 0.2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"

seed=20240601
gallop=(--gait gallop --set duration=30 --start --stop --saddle)
dearest=(--mode custom --set tempo=220 --set speed=240 --set strideLength=40 --set duration=30
    --set tempoChange=85 --set tempoChangeTime=15 --set transitionAt=0 --set transitionDur=0.3
    --set motionStartTime=15 --set motionStopTime=15 --set jitter=100 --set cycleCorrelation=0
    --set cycleStability=0 --set tempoDrift=50 --start --stop --saddle)

# case NAME ARGS...: renders into a folder of its own and prints the md5 of every audio file written
case_md5() {
    local name=$1
    shift
    mkdir -p "$work/$name"
    "$renderer" --seed "$seed" "$@" -o "$work/$name/" >/dev/null
    (cd "$work/$name" && for f in *; do echo "$name $f $(md5sum <"$f" | cut -d' ' -f1)"; done)
}

# The ten clips of the synthesis work...
case_md5 default
case_md5 gallop-saddle "${gallop[@]}"
case_md5 separate-saddle "${gallop[@]}" --set duration=8 --separate
case_md5 loop --gait gallop --set duration=4 --saddle --loop
case_md5 layer-volumes "${gallop[@]}" --set duration=8 --set hoofVolume=-3.5 --set saddleVolume=2.5 \
    --set masterVolume=-1.5
case_md5 peak-limit "${gallop[@]}" --set duration=8 --set hoofVolume=6 --set saddleVolume=6 --set masterVolume=6
case_md5 wav-48k-16 --format wav-48k-16
case_md5 wav-44k-16 --format wav-44k-16
case_md5 dearest "${dearest[@]}"
case_md5 mp3-320 --format mp3-320
# ...and the paths they may not reach: panned and clean hits, a walk's saddle, stereo and 44.1 kHz
# recordings of one's own, a loop with tails longer than the clip.
case_md5 panned --set panStrength=70 --saddle
case_md5 clean --character Clean --set panStrength=40
case_md5 walk-saddle --gait walk --set duration=12 --saddle --set panStrength=100
case_md5 own-recordings --surface none --add "$inputs/stereo.wav" "$inputs/mono44.wav" --set panStrength=50 \
    --format wav-44k-16
case_md5 own-centred --add "$inputs/stereo.wav" "$inputs/mono44.wav" --saddle
case_md5 short-loop --gait walk --set duration=2 --loop --set panStrength=30 --saddle
