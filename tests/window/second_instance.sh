#!/usr/bin/env bash
# A second launch of the program must raise the running window and exit, leaving exactly one window.
# Usage: second_instance.sh <bin-dir> [display]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/session.sh
source "$here/session.sh"

program="$(cd "$1" && pwd)/Clopwright"
clop_make_home
clop_start_display "${2:-}"

clop_start_app "$program"
first=$CLOP_APP_PID
wid=$(clop_wait_for_window 30)
clop_wait_for_placement "$wid" "$(clop_expected_placement)"
wid=$CLOP_WINDOW
clop_log "first instance: pid $first, window $wid"

# The stacking order of the screen's top-level windows, topmost first.
# A window that vanishes while xwininfo lists the others makes it fail; the callers poll, so that is
# just another round.
stacking() { { xwininfo -root -children 2>/dev/null || true; } | awk '/^ +0x[0-9a-f]+ /{print $1}'; }
topmost() { stacking | head -n 1; }
as_hex() { printf '0x%x' "$1"; }
focused() { xdotool getwindowfocus 2>/dev/null || true; }

# Put another window over the program's and give it the keyboard focus.
LANG=C xmessage -geometry 1920x1080+0+0 -name clopwright-cover "covering the program" &
cover_pid=$!
until=$(clop_deadline 20)
cover=""
while [ -z "$cover" ]; do
    cover=$(xdotool search --onlyvisible --classname '^clopwright-cover$' 2>/dev/null | head -n 1 || true)
    [ "$(clop_now_ms)" -lt "$until" ] || clop_fail "the covering window did not appear"
    [ -n "$cover" ] || clop_poll
done
xdotool windowraise "$cover" windowfocus --sync "$cover"
until=$(clop_deadline 20)
while [ "$(topmost)" != "$(as_hex "$cover")" ] || [ "$(focused)" = "$wid" ]; do
    [ "$(clop_now_ms)" -lt "$until" ] || clop_fail "the covering window did not take the top and the focus"
    clop_poll
done

# The second launch hands over and ends on its own, successfully.
"$program" >>"$CLOP_TMP/second.log" 2>&1 &
second=$!
clop_wait_for_exit "$second" 20 || clop_fail "the second instance did not exit"
status=$CLOP_EXIT_STATUS
[ "$status" -eq 0 ] || clop_fail "the second instance exited with $status: $(cat "$CLOP_TMP/second.log")"
kill -0 "$first" 2>/dev/null || clop_fail "the first instance ended"

# The first window comes to the top with the focus, and it is still the only one.
until=$(clop_deadline 20)
while [ "$(topmost)" != "$(as_hex "$wid")" ] || [ "$(focused)" != "$wid" ]; do
    [ "$(clop_now_ms)" -lt "$until" ] ||
        clop_fail "the window was not raised (top $(topmost), focus $(focused), window $(as_hex "$wid"))"
    clop_poll
done
windows=$(clop_windows)
[ "$windows" = "$wid" ] || clop_fail "expected only window $wid, found: $windows"

kill "$cover_pid" 2>/dev/null || true
wait "$cover_pid" 2>/dev/null || true

clop_close_window "$wid"
clop_wait_for_exit "$first" 30 || clop_fail "the program did not exit after close"
status=$CLOP_EXIT_STATUS
CLOP_APP_PID=""
[ "$status" -eq 0 ] || clop_fail "the program exited with $status: $(tail -n 20 "$CLOP_TMP/app.log")"
clop_log "ok: raised, one window, both processes exited with 0"
