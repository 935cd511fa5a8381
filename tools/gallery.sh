#!/usr/bin/env bash
# Paints every themed control in every state, and the artwork, into <build-dir>/gallery/*.png.
#   tools/gallery.sh <build-dir>
set -euo pipefail
if [ $# -ne 1 ]; then
    echo "usage: tools/gallery.sh <build-dir>" >&2
    exit 2
fi
build=$1
cmake --build "$build" --target clopwright_gallery
"$build/bin/clopwright_gallery" "$build/gallery"
