# shellcheck shell=bash disable=SC2034,SC2154 # shared variables: set here, read by the sourcing scripts
# Shared by the scripts that drive the real program under a virtual X screen: a private Xvfb, a throw-away
# home folder, starting the program and waiting for its window, its dialogs and file drags between it and
# the drop tool. Every wait is bounded polling.
# Source it; it expects `set -euo pipefail` in the caller.

# Seconds to wait for the window, a render or an exit; a sanitizer build is several times slower.
: "${CLOP_WAIT_SCALE:=1}"
CLOP_WINDOW_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

clop_deadline() { echo $(($(date +%s%N) / 1000000 + $1 * 1000 * CLOP_WAIT_SCALE)); }
clop_now_ms() { echo $(($(date +%s%N) / 1000000)); }
clop_poll() { sleep 0.05; }

clop_log() { echo "[$(basename "$0")] $*" >&2; }
clop_fail() {
    echo "[$(basename "$0")] FAIL: $*" >&2
    # What the program said, and whether it is still running, is what tells a slow machine from a crash.
    if [ -n "${CLOP_APP_PID:-}" ]; then
        kill -0 "$CLOP_APP_PID" 2>/dev/null && echo "the program is still running" >&2 ||
            echo "the program had ended" >&2
        [ -s "$CLOP_TMP/app.log" ] && tail -n 20 "$CLOP_TMP/app.log" >&2
    fi
    exit 1
}

CLOP_TMP=""
CLOP_XVFB_PID=""
CLOP_APP_PID=""
CLOP_HELPER_PIDS=()

clop_cleanup() {
    local status=$? pid
    for pid in "${CLOP_HELPER_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [ -n "$CLOP_APP_PID" ] && kill -0 "$CLOP_APP_PID" 2>/dev/null; then
        kill "$CLOP_APP_PID" 2>/dev/null || true
        wait "$CLOP_APP_PID" 2>/dev/null || true
    fi
    if [ -n "$CLOP_XVFB_PID" ]; then
        kill "$CLOP_XVFB_PID" 2>/dev/null || true
        wait "$CLOP_XVFB_PID" 2>/dev/null || true
    fi
    if [ -n "$CLOP_TMP" ] && [ -z "${CLOP_KEEP_TMP:-}" ]; then
        rm -rf "$CLOP_TMP"
    fi
    exit "$status"
}

# A temp folder as HOME (language.txt, renders and the instance socket stay out of the user's folders).
clop_make_home() {
    CLOP_TMP=$(mktemp -d "${TMPDIR:-/tmp}/clopwright-window.XXXXXX")
    trap clop_cleanup EXIT
    mkdir -p "$CLOP_TMP/home" "$CLOP_TMP/tmp"
    export HOME="$CLOP_TMP/home"
    export TMPDIR="$CLOP_TMP/tmp"
    unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR XDG_MUSIC_DIR
    export LANG=C.UTF-8 LANGUAGE=en
}

# Uses $1 as the display when given, otherwise starts a private 1920 x 1080 Xvfb on a free number.
clop_start_display() {
    if [ -n "${1:-}" ]; then
        export DISPLAY="$1"
        python3 "$CLOP_WINDOW_DIR/close_window.py" --prepare || clop_fail "display $DISPLAY does not answer"
        return
    fi
    local fdfile="$CLOP_TMP/display"
    : >"$fdfile"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fdfile" 2>"$CLOP_TMP/xvfb.log" &
    CLOP_XVFB_PID=$!
    local until
    until=$(clop_deadline 20)
    while ! grep -q '[0-9]' "$fdfile" 2>/dev/null; do
        kill -0 "$CLOP_XVFB_PID" 2>/dev/null || clop_fail "Xvfb did not start: $(cat "$CLOP_TMP/xvfb.log")"
        [ "$(clop_now_ms)" -lt "$until" ] || clop_fail "Xvfb did not report a display"
        clop_poll
    done
    DISPLAY=":$(tr -dc '0-9' <"$fdfile")"
    export DISPLAY
    until=$(clop_deadline 20)
    while ! xdpyinfo >/dev/null 2>&1; do
        [ "$(clop_now_ms)" -lt "$until" ] || clop_fail "display $DISPLAY does not answer"
        clop_poll
    done
    python3 "$CLOP_WINDOW_DIR/close_window.py" --prepare
}

# The ids of the program's top-level windows (exact title), one a line.
clop_windows() { xdotool search --onlyvisible --name '^Clopwright$' 2>/dev/null || true; }

# Starts the program ($1) with its output in $CLOP_TMP/app.log; sets CLOP_APP_PID.
clop_start_app() {
    "$1" >>"$CLOP_TMP/app.log" 2>&1 &
    CLOP_APP_PID=$!
}

# Waits until exactly one program window is shown and prints its id.
clop_wait_for_window() {
    local until ids
    until=$(clop_deadline "${1:-30}")
    while :; do
        ids=$(clop_windows)
        if [ -n "$ids" ]; then
            [ "$(echo "$ids" | wc -l)" -eq 1 ] || clop_fail "more than one Clopwright window: $ids"
            echo "$ids"
            return
        fi
        if [ -n "$CLOP_APP_PID" ] && ! kill -0 "$CLOP_APP_PID" 2>/dev/null; then
            clop_fail "the program ended before its window appeared: $(tail -n 20 "$CLOP_TMP/app.log")"
        fi
        [ "$(clop_now_ms)" -lt "$until" ] || clop_fail "no Clopwright window appeared"
        clop_poll
    done
}

# Waits for process $1 (a child of this shell) to end within $2 seconds and sets CLOP_EXIT_STATUS;
# returns 1 when it is still running.
export CLOP_EXIT_STATUS=""
clop_wait_for_exit() {
    local pid=$1 until
    until=$(clop_deadline "$2")
    while kill -0 "$pid" 2>/dev/null; do
        [ "$(clop_now_ms)" -lt "$until" ] || return 1
        clop_poll
    done
    CLOP_EXIT_STATUS=0
    wait "$pid" || CLOP_EXIT_STATUS=$?
}

# Closes the window the way a window manager's close button does (WM_DELETE_WINDOW); xdotool of this
# Debian release only destroys or kills.
clop_close_window() { python3 "$CLOP_WINDOW_DIR/close_window.py" "$1"; }

# Waits until window $1 sits still at one place and size (it is mapped for a moment before it is moved to
# its centred place) and, when $2 is given ("x y width height"), until that is where it sits.
# Sets CLOP_WINDOW to the window that settled: should the framework have replaced the window it first
# showed by a new one, that is the one that counts.
CLOP_WINDOW=""
clop_wait_for_placement() {
    local until previous="" current window=$1 ids
    until=$(clop_deadline 20)
    while :; do
        current=$({ xdotool getwindowgeometry --shell "$window" 2>/dev/null || true; } |
            awk -F= '/^(X|Y|WIDTH|HEIGHT)=/{printf "%s ", $2}')
        current=${current% }
        if [ -z "$current" ]; then
            ids=$(clop_windows)
            if [ -n "$ids" ] && [ "$(echo "$ids" | wc -l)" -eq 1 ] && [ "$ids" != "$window" ]; then
                clop_log "window $window is gone; window $ids took its place"
                window=$ids
                continue
            fi
        fi
        CLOP_WINDOW=$window
        if [ "$current" = "$previous" ] && { [ -z "${2:-}" ] || [ "$current" = "$2" ]; }; then
            return
        fi
        previous=$current
        [ "$(clop_now_ms)" -lt "$until" ] ||
            clop_fail "the window did not settle at ${2:-one place} (it is at $current)"
        clop_poll
    done
}

# The place of the main window on the private 1920 x 1080 screen, which has no task bar: centred, 1260 x 780.
# A window manager places it in a frame of its own.
clop_expected_placement() {
    if [ -n "$CLOP_XVFB_PID" ] && [ -z "$CLOP_WM_PID" ]; then
        echo "330 150 1260 780"
    fi
}

# Sets X, Y, WIDTH and HEIGHT to window $1's client area on the screen (inside a window manager's frame).
clop_window_area() {
    eval "$(xwininfo -id "$1" | awk -F: '
        /Absolute upper-left X/ {printf "X=%d\n", $2} /Absolute upper-left Y/ {printf "Y=%d\n", $2}
        /Width/ {printf "WIDTH=%d\n", $2} /Height/ {printf "HEIGHT=%d\n", $2}')"
}

# Starts a small window manager (openbox) on the display and waits until it manages the screen; sets
# CLOP_WM_PID. The drag tests need one: drop targets then sit inside frames, as on a desktop.
CLOP_WM_PID=""
clop_start_wm() {
    openbox --sm-disable >>"$CLOP_TMP/wm.log" 2>&1 &
    CLOP_WM_PID=$!
    CLOP_HELPER_PIDS+=("$CLOP_WM_PID")
    local until
    until=$(clop_deadline 20)
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        kill -0 "$CLOP_WM_PID" 2>/dev/null || clop_fail "the window manager did not start: $(cat "$CLOP_TMP/wm.log")"
        [ "$(clop_now_ms)" -lt "$until" ] || clop_fail "the window manager did not take the screen"
        clop_poll
    done
}

# The opening of a driven run: clop_open_window <bin-dir> <out-dir> [display] sets program, droptool and out
# (its numbered screenshots cleared), makes the private home, starts the display and the program with the
# framework's own file chooser (whatever desktop choosers the machine has) and attaches to its window, wid.
clop_open_window() {
    [ $# -ge 2 ] || {
        echo "usage: $0 <bin-dir> <out-dir> [display]" >&2
        exit 2
    }
    program="$(cd "$1" && pwd)/Clopwright"
    droptool="$(cd "$1" && pwd)/clopwright_droptool"
    mkdir -p "$2"
    out=$(cd "$2" && pwd)
    rm -f "$out"/[0-9][0-9]-*.png

    clop_make_home
    clop_start_display "${3:-}"
    export CLOPWRIGHT_FILE_CHOOSER=builtin
    clop_start_app "$program"
    wid=$(clop_wait_for_window 30)
    clop_attach "$wid"
    wid=$CLOP_WINDOW
}

# Driving the editor. clop_attach <window> reads the window's place and size and computes the editor's
# layout for it (S samples panel, R right panel at RX, C centre, G gait pictures): the editor fills the
# window's client area, and without a window manager there is no frame at all.
clop_attach() {
    clop_wait_for_placement "$1" "$(clop_expected_placement)"
    clop_window_area "$CLOP_WINDOW"
    ox=$X oy=$Y W=$WIDTH H=$HEIGHT
    clop_log "window $CLOP_WINDOW at $ox,$oy size ${W}x$H"
    xdotool windowfocus --sync "$CLOP_WINDOW"

    S=$((W < 980 ? 196 : (W / 5 < 305 ? W / 5 : 305)))
    R=$((W < 940 ? 235 : (W / 4 < 350 ? W / 4 : 350)))
    RX=$((W - R))
    C=$((W - R - S))
    G=$((H < 516 ? 86 : (H / 6 < 152 ? H / 6 : 152)))

    # Regions (editor coordinates: x y w h) whose pixels tell states apart.
    region_editor="0 0 $W $H"
    region_wave="$((S + 80)) $((G + 152)) $((C - 90)) $((H - G - 302))"
    region_dragbox="$((W - 355)) $((H - 56)) 205 42"
    region_status="$((S + 10)) $((H - 92)) $((C - 20)) 21"
    region_play="$((S + 17)) $((G + 62)) 48 35"
    region_clock="$((S + 182)) $((G + 62)) $((C - 331)) 35"
    now_png="$CLOP_TMP/now.png"
}

# A screenshot of the whole screen (pop-up menus are windows of their own) into $now_png.
grab() { import -window root "$now_png"; }
# md5 of a region of the last grab, or of the screenshot $2.
hash_of() {
    local x y w h
    read -r x y w h <<<"$1"
    convert "${2:-$now_png}" -crop "${w}x${h}+$((ox + x))+$((oy + y))" +repage rgb:- | md5sum | cut -d' ' -f1
}

# Whether a region of the last grab looks as in the screenshot $2: no pixel differs by more than 5 % (the
# same picture painted again can differ in the last bit of a gradient).
looks_like() {
    local x y w h
    read -r x y w h <<<"$1"
    [ "$(convert "$now_png" "$2" -crop "${w}x${h}+$((ox + x))+$((oy + y))" +repage -compose difference \
        -composite -format '%[fx:maxima > 0.05 ? 1 : 0]' info:)" = 0 ]
}

# Grabs until the editor looks the same twice in a row and the condition (a shell command) holds.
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

# Grabs until the condition holds, without waiting for the screen to stand still (playback keeps it moving).
await() {
    local what=$1 condition=$2 until
    until=$(clop_deadline 30)
    while :; do
        kill -0 "$CLOP_APP_PID" 2>/dev/null || clop_fail "the program ended during '$what'"
        grab
        eval "$condition" && return
        [ "$(clop_now_ms)" -lt "$until" ] || clop_fail "'$what' did not happen"
        clop_poll
    done
}

# Points at an editor position and waits out any hover effect, so that a change seen after the click that
# follows is the click's doing; remembers the editor and the waveform as they were.
hover() {
    xdotool mousemove "$((ox + $1))" "$((oy + $2))"
    settle "hover at $1,$2"
    remember
}
remember() {
    before=$(hash_of "$region_editor")
    wave_before=$(hash_of "$region_wave")
    play_before=$(hash_of "$region_play")
    clock_before=$(hash_of "$region_clock")
}
# Playback runs: the play button shows its other face and the clock has moved on.
playing() { [ "$(hash_of "$region_play")" != "$play_before" ] && [ "$(hash_of "$region_clock")" != "$clock_before" ]; }
changed() { [ "$(hash_of "$region_editor")" != "$before" ]; }
# A fresh render is on screen: the drag box is lit (it is dim with no render: set dragbox_dim at the start)
# and the waveform differs from before the action.
rendered() {
    changed && [ "$(hash_of "$region_dragbox")" != "$dragbox_dim" ] &&
        [ "$(hash_of "$region_wave")" != "$wave_before" ]
}

click_at() {
    hover "$1" "$2"
    xdotool click 1
}
keys() { xdotool key --delay 40 "$@"; }

# --- Other windows: dialogs and the drop tool ---

# Waits until a visible window with the exact title $1 exists and prints its id.
clop_wait_for_titled() {
    local until id
    until=$(clop_deadline "${2:-20}")
    while :; do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && {
            echo "$id"
            return
        }
        [ "$(clop_now_ms)" -lt "$until" ] || clop_fail "no window '$1' appeared"
        clop_poll
    done
}

# Waits until no visible window has the exact title $1.
clop_wait_for_titled_gone() {
    local until
    until=$(clop_deadline "${2:-20}")
    while [ -n "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)" ]; do
        [ "$(clop_now_ms)" -lt "$until" ] || clop_fail "the window '$1' stayed open"
        clop_poll
    done
}

# The framework's own file chooser (there is no zenity or kdialog here): waits for the dialog titled $1,
# types the file name $2 into its file box (just above its buttons) and confirms with Return.
clop_choose_file() {
    local id
    id=$(clop_wait_for_titled "$1")
    eval "$(xdotool getwindowgeometry --shell "$id")"
    xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT - 63))" click 1
    xdotool type --delay 20 "$2"
    xdotool key Return
    clop_wait_for_titled_gone "$1"
}

# Starts the drop tool ($1 its path, then its arguments) with its output in $CLOP_DROP_OUT; sets
# CLOP_DROP_PID. Its window is titled "Drop source" or "Drop target"; this waits for it.
clop_start_droptool() {
    local tool=$1 title
    shift
    CLOP_DROP_OUT="$CLOP_TMP/drop-$(clop_now_ms).out"
    "$tool" "$@" >"$CLOP_DROP_OUT" 2>>"$CLOP_TMP/droptool.log" &
    CLOP_DROP_PID=$!
    CLOP_HELPER_PIDS+=("$CLOP_DROP_PID")
    case " $* " in *" --target "*) title="Drop target" ;; *) title="Drop source" ;; esac
    clop_wait_for_titled "$title" >/dev/null
}

# System drags (tests/window/xdnd.py): the source takes the drag selection when its drag starts and holds
# the pointer grab until it ends.
clop_xdnd() { python3 "$CLOP_WINDOW_DIR/xdnd.py" "$@"; }

# Waits until the drag has started ($1 = started) or, once it has, until it is over ($1 = over).
clop_wait_for_drag() {
    local until
    until=$(clop_deadline 20)
    while :; do
        case $1 in
        started) clop_xdnd started && return ;;
        over) clop_xdnd grabbed || return 0 ;;
        esac
        [ "$(clop_now_ms)" -lt "$until" ] || clop_fail "the drag was not $1 in time"
        clop_poll
    done
}

# A file drag with the left button from screen point ($1, $2) to ($3, $4): press, move until the source
# starts its system drag, move over the target, move once more there (the target has answered the first
# position by then), release, and wait until the drag is over.
clop_drag() {
    clop_xdnd forget
    xdotool mousemove "$1" "$2" mousedown 1 mousemove "$(($1 + 12))" "$2"
    clop_wait_for_drag started
    xdotool mousemove "$3" "$4"
    clop_xdnd grabbed || clop_fail "the drag ended before it reached its target"
    xdotool mousemove "$(($3 + 3))" "$(($4 + 3))" mouseup 1
    clop_wait_for_drag over
}
