#!/usr/bin/env bash
# Drives the real program under a virtual X screen through its main paths and writes a screenshot after
# every step. Fails when the window does not appear, a step changes nothing on screen, or the program does
# not end cleanly when its window is closed.
# Usage: tools/tour.sh <bin-dir> <out-dir> [display]   (without a display it starts its own Xvfb)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/window/session.sh"

[ $# -ge 2 ] || {
    echo "usage: $0 <bin-dir> <out-dir> [display]" >&2
    exit 2
}
program="$(cd "$1" && pwd)/Clopwright"
mkdir -p "$2"
out=$(cd "$2" && pwd)
rm -f "$out"/[0-9][0-9]-*.png

clop_make_home
clop_start_display "${3:-}"
clop_start_app "$program"
wid=$(clop_wait_for_window)

# The editor fills the window's client area; without a window manager there is no frame at all.
eval "$(xdotool getwindowgeometry --shell "$wid")"
ox=$X oy=$Y W=$WIDTH H=$HEIGHT
clop_log "window $wid at $ox,$oy size ${W}x$H"
xdotool windowfocus --sync "$wid"

# The editor's layout for this size.
S=$((W < 980 ? 196 : (W / 5 < 305 ? W / 5 : 305)))
R=$((W < 940 ? 235 : (W / 4 < 350 ? W / 4 : 350)))
RX=$((W - R))
C=$((W - R - S))
G=$((H < 516 ? 86 : (H / 6 < 152 ? H / 6 : 152)))

# Regions (editor coordinates: x y w h) whose pixels tell the state apart.
region_editor="0 0 $W $H"
region_wave="$((S + 80)) $((G + 152)) $((C - 90)) $((H - G - 302))"
region_dragbox="$((W - 355)) $((H - 56)) 205 42"

now_png="$CLOP_TMP/now.png"
grab() { import -window root "$now_png"; }
# md5 of a region of the last grab.
hash_of() {
    local x y w h
    read -r x y w h <<<"$1"
    convert "$now_png" -crop "${w}x${h}+$((ox + x))+$((oy + y))" +repage rgb:- | md5sum | cut -d' ' -f1
}

step=0
last_editor=""
# Saves the last grab as the next numbered screenshot.
save() {
    local file
    file=$(printf '%s/%02d-%s.png' "$out" "$step" "$1")
    cp "$now_png" "$file"
    step=$((step + 1))
    last_editor=$(hash_of "$region_editor")
    clop_log "step $(basename "$file")"
}

# Grabs until the screen is the same twice in a row and the condition (a shell command) holds.
settle() {
    local what=$1 condition=${2:-true} until previous="" current
    until=$(clop_deadline 60)
    while :; do
        kill -0 "$CLOP_APP_PID" 2>/dev/null || clop_fail "the program ended during '$what'"
        grab
        current=$(hash_of "$region_editor")
        if [ "$current" = "$previous" ] && eval "$condition"; then
            return
        fi
        previous=$current
        [ "$(clop_now_ms)" -lt "$until" ] || clop_fail "'$what' did not settle"
        clop_poll
    done
}

# Points at an editor position and waits for any hover effect, so that what follows is the click's doing.
hover() {
    xdotool mousemove "$((ox + $1))" "$((oy + $2))"
    settle "hover at $1,$2"
    before=$(hash_of "$region_editor")
    wave_before=$(hash_of "$region_wave")
}
changed() { [ "$(hash_of "$region_editor")" != "$before" ]; }
# A fresh render is on screen: the drag box is lit and the waveform differs from before the action.
rendered() { changed && [ "$(hash_of "$region_dragbox")" != "$dragbox_dim" ] && [ "$(hash_of "$region_wave")" != "$wave_before" ]; }

click_at() {
    hover "$1" "$2"
    xdotool click 1
}
keys() { xdotool key --delay 40 "$@"; }

# 0. The window as it opens: nothing rendered yet, so the drag box is dim.
settle "the first paint"
dragbox_dim=$(hash_of "$region_dragbox")
save start

# 1. Choose a surface (first item, dirt) from the combo box's pop-up menu; wait for the render.
click_at 167 109
settle "the surface menu" changed
save surface-menu
before=$(hash_of "$region_editor")
keys Down Return
settle "the surface render" rendered
save surface-rendered

# 2. Play (without a sound card the player holds the render but the clock does not move).
click_at "$((S + 17 + 24))" "$((G + 62 + 17))"
settle "play" changed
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
before=$(hash_of "$region_editor")
keys Up Return
settle "section 0" changed
save section-0
for section in 1 2 3 4 5 6 7; do
    before=$(hash_of "$region_editor")
    keys Down
    settle "section $section" changed
    save "section-$section"
done

# 6. Back to the saddle section and switch the saddle layer on: two lanes and a new render.
before=$(hash_of "$region_editor")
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

# 8. Polish.
click_at "$((W - 102 + 20))" "$((7 + 14))"
settle "Polish" changed
save polish

# 9. Close: the program must end by itself with status 0.
clop_close_window "$wid"
clop_wait_for_exit "$CLOP_APP_PID" 30 || clop_fail "the program did not exit after its window closed"
status=$CLOP_EXIT_STATUS
CLOP_APP_PID=""
[ "$status" -eq 0 ] || clop_fail "the program exited with status $status: $(tail -n 20 "$CLOP_TMP/app.log")"
grab
save closed
clop_log "ok: $step screenshots in $out"
