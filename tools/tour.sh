#!/usr/bin/env bash
# Drives the real program under a virtual X screen through its main paths and writes a screenshot after
# every step. Fails when the window does not appear, a step changes nothing on screen, or the program does
# not end cleanly when its window is closed.
# Usage: tools/tour.sh <bin-dir> <out-dir> [display]   (without a display it starts its own Xvfb)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/../tests/window/session.sh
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
wid=$(clop_wait_for_window 30)

clop_attach "$wid"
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
