#!/usr/bin/env bash
# Drives the real program under a virtual X screen through its main paths and writes a screenshot after
# every step: rendering, transport, the panels, both languages, a preset saved and loaded through the file
# chooser, a recording dropped onto the window and the render dragged out into another program (the drop
# tool beside the program plays that other program). Fails when the window does not appear, a step changes
# nothing on screen or leaves the wrong files, or the program does not end cleanly when its window is closed.
# Usage: tools/tour.sh <bin-dir> <out-dir> [display]   (without a display it starts its own Xvfb; bin-dir
# holds Clopwright and clopwright_droptool)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/../tests/window/session.sh
source "$root/tests/window/session.sh"

clop_open_window "$@"
# The icon may reach the window a moment after it is mapped.
until=$(clop_deadline 10)
until xprop -id "$wid" _NET_WM_ICON | grep -q 'Icon ('; do
    [ "$(clop_now_ms)" -lt "$until" ] || clop_fail "the window carries no icon"
    clop_poll
done

step=0
# Saves the last grab as the next numbered screenshot.
save() {
    local file
    file=$(printf '%s/%02d-%s.png' "$out" "$step" "$1")
    cp "$now_png" "$file"
    step=$((step + 1))
    clop_log "step $(basename "$file")"
}

# 0. The window as it opens: nothing rendered yet, so the drag box is dim.
settle "the first paint"
dragbox_dim=$(hash_of "$region_dragbox")
save start

# 1. Choose a surface (first item, dirt) from the combo box's pop-up menu; wait for the render.
click_at 167 109
settle "the surface menu" changed
save surface-menu
remember
keys Down Return
settle "the surface render" rendered
save surface-rendered

# 2. Play: the button turns to pause and the clock runs (silently, on a machine without a sound card).
click_at "$((S + 17 + 24))" "$((G + 62 + 17))"
await "play" playing
save play

# 3. Canter.
gait=2
click_at "$((S + 10 + gait * (C - 20) / 4 + (C - 20) / 8))" "$((44 + G / 2))"
settle "the canter render" rendered
save gait-canter

# 4. The tempo dial one step up (its upper stepper at the right end).
click_at "$((S + C - 133 + 115 - 8))" "$((G + 62 + 8))"
settle "the tempo render" rendered
save tempo-up

# 5. Every section of the right panel: the first through the menu, then with the arrow keys on the box.
section_x=$((RX + 13 + (R - 26) / 2))
section_y=$((158 + 14))
click_at "$section_x" "$section_y"
settle "the section menu" changed
save section-menu
remember
keys Up Return
settle "section 0" changed
save section-0
for section in 1 2 3 4 5 6 7; do
    remember
    keys Down
    settle "section $section" changed
    save "section-$section"
done

# 6. Back to the saddle section and switch the saddle layer on: two lanes and a new render.
remember
keys Up
settle "section 6 again" changed
save section-6-again
click_at "$section_x" "$((196 + 15))"
settle "the saddle render" rendered
save saddle-on

# 7. Hide and show the samples panel.
click_at "$((244 + 42))" "$((7 + 14))"
settle "hiding the samples panel" changed
save samples-hidden
click_at "$((244 + 42))" "$((7 + 14))"
settle "showing the samples panel" changed
save samples-shown

# 8. Polish and back. Every control and caption that reads differently in the two languages must change on
# screen, the pressed one of PL and EN swaps, and English brings back exactly the English window.
hover "$((S + C / 2))" 20 # a spot without hover effects, so that the two grabs compare
english_png="$CLOP_TMP/english.png"
cp "$now_png" "$english_png"
lang_file="$HOME/.config/ClopwrightNative/language.txt"
# The lane captions sit just above their solo and mute buttons (the saddle layer is on: two lanes).
lane_caption_y=$((G + 152 + (H - G - 302) / 4 + 3 - 26))
text_regions=(
    "samples-button:244 7 85 28" "save-preset:$((W - 296)) 8 101 26" "load:$((W - 190)) 8 74 26"
    "pl:$((W - 102)) 7 40 28" "en:$((W - 57)) 7 40 28"
    "samples-heading:8 44 120 40" "surface-caption:8 95 84 29" "surface-box:94 95 $((S - 106)) 29"
    "add-samples:12 136 $((S - 24)) 32" "normalize:12 $((H - 130)) $((S - 24)) 22"
    "remove-all:73 $((H - 104)) $((S - 83)) 23"
    "walk:$((S + 10)) $((44 + G - 22)) $(((C - 20) / 4)) 20"
    "trot:$((S + 10 + (C - 20) / 4)) $((44 + G - 22)) $(((C - 20) / 4)) 20"
    "canter:$((S + 10 + 2 * (C - 20) / 4)) $((44 + G - 22)) $(((C - 20) / 4)) 20"
    "gallop:$((S + 10 + 3 * (C - 20) / 4)) $((44 + G - 22)) $(((C - 20) / 4)) 20"
    "hoof-lane-caption:$((S + 12)) $((lane_caption_y)) 60 22"
    "saddle-lane-caption:$((S + 12)) $((lane_caption_y + (H - G - 302) / 2)) 60 22"
    "duration-caption:$((S + 8)) $((H - 126)) 86 25"
    "variation-caption:$((S + (C - 164) * 54 / 100 + 4)) $((H - 126)) 72 25"
    "reroll:$((S + C - 150)) $((H - 129)) 132 31"
    "parameters-heading:$((RX + 8)) 44 150 40" "character-caption:$((RX + 8)) 115 80 29"
    "character-box:$((RX + 89)) 115 $((R - 102)) 29" "section-box:$((RX + 13)) 158 $((R - 26)) 29"
    "saddle-button:$((RX + 13)) 196 $((R - 26)) 30" "separate-button:$((RX + 13)) 234 $((R - 26)) 30"
    "naturalness-tab:$((RX + 13)) $((H - 130)) $((R - 26)) 26"
    "transitions-tab:$((RX + 13)) $((H - 100)) $((R - 26)) 26"
    "hoof-volume-caption:8 $((H - 68)) 110 26"
    "saddle-volume-caption:$(((W - 370) / 3 + 8)) $((H - 68)) 110 26"
    "drag-box:$((W - 355)) $((H - 56)) 205 42"
    "export:$((W - 138)) $((H - 56)) 126 42"
)
click_at "$((W - 102 + 20))" "$((7 + 14))"
settle "Polish" changed
hover "$((S + C / 2))" 20
save polish
[ "$(cat "$lang_file")" = pl ] || clop_fail "language.txt does not hold pl"
unchanged=""
for entry in "${text_regions[@]}"; do
    looks_like "${entry#*:}" "$english_png" && unchanged+=" ${entry%%:*}"
done
[ -z "$unchanged" ] || clop_fail "in Polish these still look as in English:$unchanged"
click_at "$((W - 57 + 20))" "$((7 + 14))"
settle "English again" changed
hover "$((S + C / 2))" 20
save english-again
looks_like "$region_editor" "$english_png" ||
    clop_fail "back in English the window differs from before"
[ "$(cat "$lang_file")" = en ] || clop_fail "language.txt does not hold en"

# 9. Save a preset through the file chooser (it opens in the data folder): the file holds the settings and
# the sample list, and the status line confirms.
preset="$HOME/.config/ClopwrightNative/tour.clopwright"
saved_png="$CLOP_TMP/saved.png"
cp "$now_png" "$saved_png"
click_at "$((W - 296 + 50))" "$((8 + 13))"
clop_choose_file "Save preset" tour
settle "the preset save" "[ -f '$preset' ] && changed"
save preset-saved
python3 - "$preset" <<'PY' || clop_fail "the preset file does not hold the tour's settings"
import json, sys
p = json.load(open(sys.argv[1]))
assert p["gait"] == 2 and p["terrain"] == 0 and p["saddle"] is True, p
assert len(p["samples"]) > 0 and all(isinstance(n, str) for n in p["samples"]), p["samples"]
PY

# 10. Change what the preset holds: remove every sample (and so the surface), and walk.
click_at "$((73 + (S - 83) / 2))" "$((H - 104 + 11))"
settle "removing all samples" changed
click_at "$((S + 10 + (C - 20) / 8))" "$((44 + G / 2))"
settle "walk without samples" changed
save preset-changed

# 11. Load it back through the file chooser: the same settings and samples give the same window as when it
# was saved, render included (the status line aside, which said "saved" then).
click_at "$((W - 190 + 37))" "$((8 + 13))"
clop_choose_file "Load preset" tour.clopwright
settle "the preset load" rendered
hover "$((S + C / 2))" 20
save preset-loaded
restored_regions=("$region_wave" "0 42 $S $((H - 112))" "$S 42 $C $((G + 100))" "$RX 42 $R $((H - 112))")
for region in "${restored_regions[@]}"; do
    looks_like "$region" "$saved_png" ||
        clop_fail "after loading the preset the region $region differs from when it was saved"
done

# 12. Drop a recording onto the window from another program: the split question comes up, "One hit per
# file" (its key o) imports it, the list grows and a new render follows.
recording="$CLOP_TMP/knock.wav"
sox -n -r 48000 -b 16 -c 1 "$recording" synth 0.04 noise fade 0 0.04 0.035 pad 0.05 0.3
clop_start_droptool "$droptool" --source "$recording" --at 0 0
source_pid=$CLOP_DROP_PID
hover "$((S + C / 2))" 20
heading_before=$(hash_of "0 42 $S 36")
clop_drag 150 70 "$((ox + S + C / 2))" "$((oy + H / 2))"
question=$(clop_wait_for_titled "Add samples")
grab
save drop-question
xdotool windowfocus --sync "$question" key o
clop_wait_for_titled_gone "Add samples"
settle "the dropped recording's render" "rendered && [ \"\$(hash_of '0 42 $S 36')\" != '$heading_before' ]"
save dropped
kill "$source_pid"
# The new row is last on the list: page on to it.
click_at "$((41 + 13))" "$((H - 104 + 11))"
settle "the next page of samples" changed
save dropped-next-page
click_at "$((10 + 13))" "$((H - 104 + 11))"
settle "the first page of samples" changed

# 13. Drag from the waveform into another program: it receives the WAV written under the renders folder;
# with the separate saddle file on (the saddle layer is on) it receives both files.
clop_start_droptool "$droptool" --target --at 1600 0
drops=$CLOP_DROP_OUT
renders="$HOME/Music/Clopwright/Renders"
# Waits until the target has printed $1 paths in all and checks the last $2 of them: files under one new
# folder of the renders folder, the main WAV first and then, when $2 is 2, its -saddle file.
await_drops() {
    local until lines
    until=$(clop_deadline 20)
    while [ "$(tr -d '\0' <"$drops" | grep -c .)" -lt "$1" ]; do
        [ "$(clop_now_ms)" -lt "$until" ] || clop_fail "the drop target received no files: $(cat "$drops")"
        clop_poll
    done
    mapfile -t lines < <(tr -d '\0' <"$drops" | grep . | tail -n "$2")
    [[ ${lines[0]} =~ ^$renders/[0-9a-f]{32}/Clopwright-canter-[0-9]+\.wav$ ]] ||
        clop_fail "the target received ${lines[0]}"
    [ -f "${lines[0]}" ] || clop_fail "the dragged file ${lines[0]} does not exist"
    if [ "$2" -eq 2 ]; then
        if [ "${lines[1]}" != "${lines[0]%.wav}-saddle.wav" ] || [ ! -f "${lines[1]}" ]; then
            clop_fail "the target received ${lines[1]} as the saddle file"
        fi
    fi
    dragged_folder=$(dirname "${lines[0]}")
}
wave_x=$((ox + S + 80 + (C - 90) / 2))
wave_y=$((oy + G + 152 + (H - G - 302) / 4))
clop_drag "$wave_x" "$wave_y" 1750 70
await_drops 1 1
first_folder=$dragged_folder
grab
save drag-out
click_at "$section_x" "$((234 + 15))"
settle "the separate saddle file" changed
save separate-on
clop_drag "$wave_x" "$wave_y" 1750 70
await_drops 3 2
[ "$dragged_folder" != "$first_folder" ] || clop_fail "the separate saddle file reused the last drag's folder"
second_folder=$dragged_folder
grab
save drag-out-separate
clop_drag "$wave_x" "$wave_y" 1750 70
await_drops 5 2
if [ "$dragged_folder" != "$second_folder" ] || [ "$(find "$renders" -mindepth 1 -maxdepth 1 | wc -l)" -ne 2 ]; then
    clop_fail "a second drag of the same render wrote new files"
fi

# 14. Close: the program must end by itself with status 0.
clop_close_window "$wid"
clop_wait_for_exit "$CLOP_APP_PID" 30 || clop_fail "the program did not exit after its window closed"
status=$CLOP_EXIT_STATUS
CLOP_APP_PID=""
[ "$status" -eq 0 ] || clop_fail "the program exited with status $status: $(tail -n 20 "$CLOP_TMP/app.log")"
grab
save closed
clop_log "ok: $step screenshots in $out"
