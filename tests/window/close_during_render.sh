#!/usr/bin/env bash
# Closing the window while a render runs must end the program cleanly: exit status 0 and, in a sanitizer
# build, no sanitizer report.
# Usage: close_during_render.sh <bin-dir> [display]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/session.sh
source "$here/session.sh"

program="$(cd "$1" && pwd)/Clopwright"
clop_make_home
clop_start_display "${2:-}"
clop_start_app "$program"
wid=$(clop_wait_for_window 30)
clop_attach "$wid"
wid=$CLOP_WINDOW
settle "the first paint"
remember

# The longest clip (30 s) at a gallop, so that its render takes a while.
duration_x=$((S + 96 + 30))
duration_y=$((H - 126 + 12))
click_at "$duration_x" "$duration_y"
keys ctrl+a
xdotool type --delay 40 "30"
keys Return
settle "the duration" changed
click_at "$((S + 10 + 3 * (C - 20) / 4 + (C - 20) / 8))" "$((44 + G / 2))"
settle "the gallop" changed

# Choose the first surface, and close as soon as the status line says a render is under way.
click_at 167 109
settle "the surface menu" changed
status_before=$(hash_of "$region_status")
keys Down Return
until=$(clop_deadline 30)
while grab && [ "$(hash_of "$region_status")" = "$status_before" ]; do
    [ "$(clop_now_ms)" -lt "$until" ] || clop_fail "no render started"
    clop_poll
done
clop_close_window "$wid"

clop_wait_for_exit "$CLOP_APP_PID" 60 || clop_fail "the program did not exit after its window closed"
status=$CLOP_EXIT_STATUS
CLOP_APP_PID=""
report=$(grep -E 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: [A-Za-z]+Sanitizer' "$CLOP_TMP/app.log" || true)
[ -z "$report" ] || clop_fail "sanitizer report: $(head -c 4000 "$CLOP_TMP/app.log")"
[ "$status" -eq 0 ] || clop_fail "the program exited with status $status: $(tail -n 30 "$CLOP_TMP/app.log")"
clop_log "ok: closed during the render, exit status 0"
