#!/usr/bin/env bash
# cmake --install must lay the program out as a desktop installs it: the program with sounds.bin beside it,
# the desktop entry and the icon at every size.
# Usage: install_layout.sh <build-dir>
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/clopwright-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

fail() {
    echo "[install_layout.sh] FAIL: $*" >&2
    exit 1
}
[ -x "$prefix/bin/Clopwright" ] || fail "bin/Clopwright missing"
[ -x "$prefix/bin/clopwright-render" ] || fail "bin/clopwright-render missing"
cmp -s "$prefix/bin/sounds.bin" "$build/bin/sounds.bin" || fail "bin/sounds.bin missing or different"
entry="$prefix/share/applications/clopwright.desktop"
[ -f "$entry" ] || fail "the desktop entry is missing"
grep -qx 'Exec=Clopwright' "$entry" || fail "the desktop entry does not start Clopwright"
grep -qx 'Icon=clopwright' "$entry" || fail "the desktop entry does not name the icon"
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate rejects the desktop entry: $report"
for size in 16 24 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/clopwright.png"
    [ -f "$icon" ] || fail "icon ${size}x$size missing"
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x$size" ] || fail "icon ${size}x$size has the wrong size"
done

# The installed command-line renderer finds the installed sound bank.
(cd "$prefix" && "$prefix/bin/clopwright-render" --surface stone --set duration=2 --out "$prefix/check" >/dev/null) ||
    fail "the installed renderer does not run"
[ -s "$prefix/check.wav" ] || fail "the installed renderer wrote nothing"
echo "[install_layout.sh] ok"
