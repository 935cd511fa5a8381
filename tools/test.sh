#!/usr/bin/env bash
# Set-up, release build, every test, then the unit tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer. The whole of CI.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
jobs=$(nproc)

cmake --preset release
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"
