#!/usr/bin/env bash
# The window in daily use, driven like a user would: the controls as they open (nothing rendered, so Play,
# Export and Reroll are disabled; no sound card, so the status line says playback is silent), a recording
# dropped and split into pieces whose rows keep their numbers, Space playing and pausing, and an export
# under a bare name over an existing file: the program asks, Cancel leaves the file as it was, Replace
# writes it. Writes a screenshot after every step.
# Usage: daily_use.sh <bin-dir> <out-dir> [display]   (bin-dir holds Clopwright and clopwright_droptool)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/session.sh
source "$here/session.sh"

clop_open_window "$@"

step=0
save() {
    local file
    file=$(printf '%s/%02d-%s.png' "$out" "$step" "$1")
    cp "$now_png" "$file"
    step=$((step + 1))
    clop_log "step $(basename "$file")"
}

# The window carries the icon at every size up to 128 px, so that a title bar or a task bar takes the
# drawing made for its size.
until=$(clop_deadline 10)
until [ "$(xprop -id "$wid" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')" = \
    "Icon (16 x 16) Icon (24 x 24) Icon (32 x 32) Icon (48 x 48) Icon (64 x 64) Icon (128 x 128) " ]; do
    [ "$(clop_now_ms)" -lt "$until" ] ||
        clop_fail "the window's icons: $(xprop -id "$wid" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)')"
    clop_poll
done

# 0. As it opens: the disabled controls, and the word about the missing sound card.
settle "the first paint"
dragbox_dim=$(hash_of "$region_dragbox")
status_empty_png="$CLOP_TMP/start.png"
cp "$now_png" "$status_empty_png"
save start

# 1. Drop a take of twelve knocks and split it: twelve rows, each with its piece number.
recording="$CLOP_TMP/a_long_recording_of_knocks.wav"
sox -n -r 48000 -b 16 -c 1 "$recording" synth 0.04 noise fade 0 0.04 0.035 pad 0.05 0.3 repeat 11
clop_start_droptool "$droptool" --source "$recording" --at 0 0
source_pid=$CLOP_DROP_PID
hover "$((S + C / 2))" 20
clop_drag 150 70 "$((ox + S + C / 2))" "$((oy + H / 2))"
question=$(clop_wait_for_titled "Add samples")
xdotool windowfocus --sync "$question" key s
clop_wait_for_titled_gone "Add samples"
settle "the split take's render" rendered
kill "$source_pid"
hover "$((S + C / 2))" 20
save split

# 2. Space plays and pauses, with the focus wherever the last click left it (here: a button). The drop
# tool had the keyboard; give it back to the window as a window manager would.
xdotool windowfocus --sync "$wid"
click_at "$((S + 73 + 21))" "$((G + 62 + 17))" # Stop: nothing plays yet
settle "the stop click"
remember
xdotool key space
await "Space to play" playing
save space-play
remember
xdotool key space
settle "Space to pause" "[ \"\$(hash_of '$region_play')\" != '$play_before' ]"
save space-pause

# 3. Export under the bare name "clip" while clip.wav exists: the program asks before replacing it.
music="$HOME/Music"
mkdir -p "$music"
printf 'an older clip\n' >"$music/clip.wav"
original=$(md5sum <"$music/clip.wav")
# Waits for the replace question (a second window titled "Export", not the chooser $1) and prints its id.
await_question() {
    local until id
    until=$(clop_deadline 20)
    while :; do
        for id in $(xdotool search --onlyvisible --name '^Export$' 2>/dev/null || true); do
            [ "$id" != "$1" ] && {
                echo "$id"
                return
            }
        done
        [ "$(clop_now_ms)" -lt "$until" ] || clop_fail "no replace question appeared"
        clop_poll
    done
}
# Exports under the name $1 and answers the question with key $2 (c: Cancel, r: Replace).
export_as() {
    local chooser question
    click_at "$((W - 138 + 63))" "$((H - 56 + 21))"
    chooser=$(clop_wait_for_titled "Export")
    eval "$(xdotool getwindowgeometry --shell "$chooser")"
    xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT - 63))" click 1
    xdotool type --delay 20 "$1"
    xdotool key Return
    question=$(await_question "$chooser")
    # The question's picture, once it is painted (a fresh window is one flat colour for a moment).
    local until
    until=$(clop_deadline 10)
    eval "$(xdotool getwindowgeometry --shell "$question")"
    while grab && [ "$(convert "$now_png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" -format '%[fx:standard_deviation > 0.02 ? 1 : 0]' info:)" = 0 ]; do
        [ "$(clop_now_ms)" -lt "$until" ] || break
        clop_poll
    done
    save "replace-question-$2"
    xdotool windowfocus --sync "$question" key "$2"
    clop_wait_for_titled_gone "Export"
}
export_as clip c
settle "the cancelled export"
save cancelled
[ "$(md5sum <"$music/clip.wav")" = "$original" ] || clop_fail "Cancel changed clip.wav"
[ "$(find "$music" -maxdepth 1 -type f | wc -l)" -eq 1 ] || clop_fail "Cancel left files: $(ls "$music")"

remember
export_as clip r
settle "the replacing export" changed
save replaced
[ "$(head -c 4 "$music/clip.wav")" = RIFF ] || clop_fail "Replace did not write a WAV over clip.wav"

# 4. At the narrowest width the rows are narrowest: the names still end short of the length column.
xdotool windowsize "$wid" 940 640
settle "the narrow window"
save narrow

clop_close_window "$wid"
clop_wait_for_exit "$CLOP_APP_PID" 30 || clop_fail "the program did not exit after its window closed"
CLOP_APP_PID=""
clop_log "ok: $step screenshots in $out"
