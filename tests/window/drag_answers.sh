#!/usr/bin/env bash
# A render dragged out of the window arrives whatever the drop target answers: copy, move, link or ask (file
# managers answer move or ask by default). The target is the drop tool's own X11 target behind a window
# manager's frame; it copies, moves or links each file into a folder of its own. After a target moved the
# file away, the next drag writes the render again into a new folder; otherwise it offers the same file.
# Usage: drag_answers.sh <bin-dir> [display]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/session.sh
source "$here/session.sh"

program="$(cd "$1" && pwd)/Clopwright"
droptool="$(cd "$1" && pwd)/clopwright_droptool"
clop_make_home
clop_start_display "${2:-}"
clop_start_wm
clop_start_app "$program"
wid=$(clop_wait_for_window 30)
clop_attach "$wid"
wid=$CLOP_WINDOW

# A render to drag: the first surface.
settle "the first paint"
dragbox_dim=$(hash_of "$region_dragbox")
click_at 167 109
settle "the surface menu" changed
remember
keys Down Return
settle "the surface render" rendered

renders="$HOME/Music/Clopwright/Renders"
wave_x=$((ox + S + 80 + (C - 90) / 2))
wave_y=$((oy + G + 152 + (H - G - 302) / 4))
last_folder=""
for answer in copy move link ask; do
    into="$CLOP_TMP/into-$answer"
    mkdir -p "$into"
    clop_start_droptool "$droptool" --target --answer "$answer" --into "$into" --at 1560 40
    target_pid=$CLOP_DROP_PID
    drops=$CLOP_DROP_OUT
    target=$(clop_wait_for_titled "Drop target")
    clop_window_area "$target"
    clop_drag "$wave_x" "$wave_y" "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))"
    until=$(clop_deadline 20)
    until [ -s "$drops" ] && [ -n "$(ls -A "$into")" ]; do
        [ "$(clop_now_ms)" -lt "$until" ] || clop_fail "answering $answer, the target received nothing"
        clop_poll
    done
    path=$(head -n 1 "$drops")
    [[ $path =~ ^$renders/[0-9a-f]{32}/Clopwright-walk-[0-9]+\.wav$ ]] || clop_fail "answering $answer, the target received $path"
    name=$(basename "$path")
    folder=$(dirname "$path")
    case $answer in
    copy | ask)
        cmp -s "$path" "$into/$name" || clop_fail "answering $answer, the copy differs from $path"
        ;;
    move)
        if [ -e "$path" ] || [ ! -s "$into/$name" ]; then clop_fail "answering move, $path was not moved"; fi
        ;;
    link)
        if [ "$(readlink "$into/$name")" != "$path" ] || [ ! -s "$path" ]; then clop_fail "answering link, no link to $path"; fi
        ;;
    esac
    # The move took the file away: the link's drag wrote it again. Otherwise the same file is offered again.
    if [ "$answer" = link ]; then
        [ "$folder" != "$last_folder" ] || clop_fail "after a move the next drag offered the moved file again"
    elif [ -n "$last_folder" ]; then
        [ "$folder" = "$last_folder" ] || clop_fail "answering $answer, the drag wrote the render again"
    fi
    last_folder=$folder
    clop_log "answering $answer: $path arrived"
    kill "$target_pid"
    wait "$target_pid" 2>/dev/null || true
done
[ "$(find "$renders" -mindepth 1 -maxdepth 1 | wc -l)" -eq 2 ] || clop_fail "expected two drag folders"

clop_close_window "$wid"
clop_wait_for_exit "$CLOP_APP_PID" 30 || clop_fail "the program did not exit after close"
status=$CLOP_EXIT_STATUS
CLOP_APP_PID=""
[ "$status" -eq 0 ] || clop_fail "the program exited with $status: $(tail -n 20 "$CLOP_TMP/app.log")"
clop_log "ok: copy, move, link and ask all received the render"
