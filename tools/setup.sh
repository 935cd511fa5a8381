#!/usr/bin/env bash
# Installs everything Clopwright needs to build, test and run on Debian 12. Idempotent: when every package
# is present it only checks and returns. Needs root for apt (or sudo); a non-root user without sudo gets
# the apt command to run instead.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake pkg-config git ca-certificates
    # JUCE and the system libraries Debian builds it against
    juce-modules-source libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libasound2-dev libfreetype-dev libfontconfig-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    # MP3 encoding, the bank generator's physical models
    libmp3lame-dev libstk-dev
    # MP3 decoding, loudness measurement
    libmpg123-dev libebur128-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    # independent decoders and analysers the tests check exports against
    sox ffmpeg aubio-tools
    # the desktop window without a screen (python3 closes it the way a window manager would), the fonts
    xvfb xauth imagemagick xdotool python3 fonts-dejavu-core fonts-liberation2 fonts-noto-core fonts-open-sans
    # the desktop entry's checker; a small window manager for the drag tests (drop targets behind frames)
    desktop-file-utils openbox
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

# QuickJS's sources come from the npm registry; a Node.js installed outside apt brings its own npm.
if ! command -v npm >/dev/null 2>&1; then
    missing+=(npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all ${#packages[@]} packages present"
    exit 0
fi

echo "setup: installing ${missing[*]}"
apt_command=(apt-get install -y --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -eq 0 ]; then
    sudo_prefix=()
elif command -v sudo >/dev/null 2>&1; then
    sudo_prefix=(sudo)
else
    echo "setup: root is needed to install packages; as root run:" >&2
    echo "  apt-get update && ${apt_command[*]}" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_prefix[@]}" apt-get update -q
"${sudo_prefix[@]}" "${apt_command[@]}"
