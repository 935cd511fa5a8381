#!/usr/bin/env bash
# Set-up, release build, then the program's main job. With a display and the desktop application built, it
# opens the window; otherwise it renders the default clip (Realistic walk on dirt, 8 s) with the
# command-line renderer and says where the file is.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"

bin=build/release/bin
if [ -n "${DISPLAY:-}" ] && [ -x "$bin/Clopwright" ]; then
    exec "$bin/Clopwright"
fi
out="${CLOPWRIGHT_OUT:-$PWD/build/renders}"
mkdir -p "$out"
echo "No window to open here: rendering the default clip (Realistic walk on dirt, 8 s) into $out"
"$bin/clopwright-render" --surface dirt --character Realistic --out "$out" "$@"
echo "Done: the file above plays in any audio player; $bin/clopwright-render --help lists every option."
