#!/usr/bin/env bash
# A second launch of the program must raise the running window and exit, leaving exactly one window. The
# hand-over's private folder must be ours: one open to others is not used (the program starts all the same
# and says why). As root, also: two users get a window each, and a socket another user put where the first
# would look is ignored.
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
# The framework's machine-wide lock file is not used: the program holds no file of it open.
if find "/proc/$first/fd" -lname '*juceAppLock*' 2>/dev/null | grep -q .; then
    clop_fail "the program holds the framework's machine-wide lock file"
fi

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

# Waits for $1 windows of the program and prints their ids.
wait_for_windows() {
    local until ids
    until=$(clop_deadline 30)
    while :; do
        ids=$(clop_windows)
        [ -n "$ids" ] && [ "$(echo "$ids" | wc -l)" -eq "$1" ] && break
        [ "$(clop_now_ms)" -lt "$until" ] || clop_fail "expected $1 windows, found: $ids"
        clop_poll
    done
    echo "$ids"
}
close_and_wait() {
    clop_close_window "$1"
    clop_wait_for_exit "$2" 30 || clop_fail "the program did not exit after close"
    [ "$CLOP_EXIT_STATUS" -eq 0 ] || clop_fail "the program exited with $CLOP_EXIT_STATUS"
}

# A crashed instance leaves its socket behind; the next launch takes its place and opens a window.
clop_start_app "$program"
clop_wait_for_window 30 >/dev/null
[ -S "$TMPDIR/Clopwright-$(id -u)/Clopwright.socket" ] || clop_fail "no hand-over socket in the private folder"
kill -KILL "$CLOP_APP_PID"
wait "$CLOP_APP_PID" 2>/dev/null || true
until=$(clop_deadline 20)
while [ -n "$(clop_windows)" ]; do
    [ "$(clop_now_ms)" -lt "$until" ] || clop_fail "the killed instance's window stayed"
    clop_poll
done
clop_start_app "$program"
wid=$(clop_wait_for_window 30)
close_and_wait "$wid" "$CLOP_APP_PID"
clop_log "ok: a stale socket is recovered"

# A private folder that others can enter is not used; the program opens its window and says why.
folder="$TMPDIR/Clopwright-$(id -u)"
[ "$(stat -c '%a %u' "$folder")" = "700 $(id -u)" ] || clop_fail "the hand-over folder is not private: $(stat -c '%a %u' "$folder")"
chmod 0755 "$folder"
: >"$CLOP_TMP/app.log"
clop_start_app "$program"
wid=$(clop_wait_for_window 30)
grep -q "is open to other users.*starting without handing over" "$CLOP_TMP/app.log" ||
    clop_fail "no word on standard error about the open folder: $(cat "$CLOP_TMP/app.log")"
close_and_wait "$wid" "$CLOP_APP_PID"
CLOP_APP_PID=""
clop_log "ok: an open hand-over folder is not used"

if [ "$(id -u)" -ne 0 ]; then
    clop_log "two users: skipped (needs root)"
    exit 0
fi

# Two users, one shared temporary folder. The other user (nobody) binds a listening socket where root's
# program would look, in a folder of its own making, before root starts.
other=65534
chmod 0711 "$CLOP_TMP"
shared="$CLOP_TMP/shared"
mkdir -m 1777 "$shared"
other_home="$CLOP_TMP/other-home"
mkdir "$other_home"
chown "$other:$other" "$other_home"
# A command prefix, not a function: a background function would leave its command running when killed.
as_other=(setpriv --reuid="$other" --regid="$other" --clear-groups env HOME="$other_home" TMPDIR="$shared")
# squat <socket> <log>: as the other user, listens at <socket> (making its folder, open to all, when it is
# missing) and writes to <log> whatever is sent to it. Returns once it listens.
squat() {
    "${as_other[@]}" python3 - "$1" "$2" <<'PY' &
import os, socket, sys
path, log = sys.argv[1], sys.argv[2]
folder = os.path.dirname(path)
if not os.path.isdir(folder):
    os.mkdir(folder)
    os.chmod(folder, 0o777)
open(log, "w").close()
listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
listener.bind(path)
os.chmod(path, 0o777)
listener.listen(4)
open(log + ".ready", "w").close()
while True:
    connection, _ = listener.accept()
    data = connection.recv(65536)
    if data:
        with open(log, "a") as out:
            out.write("received: %r\n" % data)
PY
    CLOP_HELPER_PIDS+=($!)
    local until
    until=$(clop_deadline 20)
    until [ -e "$2.ready" ]; do
        [ "$(clop_now_ms)" -lt "$until" ] || clop_fail "the squatter did not start"
        clop_poll
    done
}
squat_log="$shared/squatter.log"
squat "$shared/Clopwright-0/Clopwright.socket" "$squat_log"

: >"$CLOP_TMP/app.log"
TMPDIR="$shared" clop_start_app "$program"
root_pid=$CLOP_APP_PID
root_window=$(clop_wait_for_window 30)
grep -q "belongs to another user.*starting without handing over" "$CLOP_TMP/app.log" ||
    clop_fail "no word on standard error about the other user's folder: $(cat "$CLOP_TMP/app.log")"

"${as_other[@]}" "$program" >"$CLOP_TMP/other.log" 2>&1 &
other_pid=$!
CLOP_HELPER_PIDS+=("$other_pid")
windows=$(wait_for_windows 2)
[ "$(stat -c '%a %u' "$shared/Clopwright-$other")" = "700 $other" ] ||
    clop_fail "the other user's hand-over folder is not private"
[ ! -s "$squat_log" ] || clop_fail "the squatted socket was used: $(cat "$squat_log")"

for window in $windows; do
    [ "$window" = "$root_window" ] || other_window=$window
done
close_and_wait "$other_window" "$other_pid"
close_and_wait "$root_window" "$root_pid"
CLOP_APP_PID=""
clop_log "ok: two users, two windows; the squatted socket was ignored"

# Another user's socket inside root's own private folder (only root could move it there): the listener's
# user id is checked before anything is sent.
runtime="$CLOP_TMP/runtime"
mkdir -m 0700 "$runtime"
squat "$shared/foreign.socket" "$shared/foreign.log"
mv "$shared/foreign.socket" "$runtime/Clopwright.socket"
: >"$CLOP_TMP/app.log"
XDG_RUNTIME_DIR="$runtime" clop_start_app "$program"
wid=$(clop_wait_for_window 30)
grep -q "is another user's socket.*starting without handing over" "$CLOP_TMP/app.log" ||
    clop_fail "no word on standard error about the other user's socket: $(cat "$CLOP_TMP/app.log")"
[ ! -s "$shared/foreign.log" ] || clop_fail "the command line went to another user: $(cat "$shared/foreign.log")"
close_and_wait "$wid" "$CLOP_APP_PID"
CLOP_APP_PID=""
clop_log "ok: another user's listener gets nothing"
