#!/usr/bin/env bash
# Set-up, release build, every test, then the unit tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the tests where threads meet under ThreadSanitizer. The whole of CI.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
jobs=$(nproc)

# The interface tests paint with JUCE's GUI modules and the window tests drive the real program: both need
# an X display, so without one the test runs get a private virtual screen.
display_wrapper=()
if [ -z "${DISPLAY:-}" ]; then
    display_wrapper=(xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp")
fi

# ctest's own output ends with its timing; the counts are repeated as the closing line of each run.
run_tests() {
    local log status
    log=$(mktemp)
    set +e
    "${display_wrapper[@]}" ctest --preset "$1" -j "$jobs" 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    set -e
    echo "[$1] $(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)"
    rm -f "$log"
    return "$status"
}

cmake --preset release
cmake --build --preset release -j "$jobs"
run_tests release

# JUCE and QuickJS are not instrumented, so the sanitizer build links the release build's libraries.
cmake --preset sanitize -DCLOPWRIGHT_PREBUILT_DIR="$PWD/build/release"
cmake --build --preset sanitize -j "$jobs"
run_tests sanitize

# ThreadSanitizer over the tests where threads meet: render, worker pool, player, session, batches and the
# command line (the test preset's filter). It needs JUCE instrumented too, or the framework's thread joins
# and static initialisers read as races, so that build compiles JUCE's non-interface modules itself; QuickJS,
# which never shares its data between threads, comes from the release build. The byte-for-byte comparison of
# serial and parallel renders is left to the other builds (a minute of the dearest clips under ThreadSanitizer
# on two cores); the other parallel-render tests put the same threads through the same mix.
cmake --preset tsan -DCLOPWRIGHT_PREBUILT_DIR="$PWD/build/release"
cmake --build --preset tsan -j "$jobs"
run_tests tsan
