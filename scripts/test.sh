#!/usr/bin/env bash
# Installs what is missing, builds the game and its tests under ASan/UBSan, and runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --preset asan -j "$jobs"
# The sanitizer build is clang's; GCC builds the game beside it, warnings as errors, and wins the
# first city level with it: what one compiler accepts the other must build and run too.
cmake --preset gcc >/dev/null
cmake --build --preset gcc -j "$jobs" --target tightspot
gcc_run="$(mktemp -d)"
build/gcc/src/app/tightspot --headless --scene "Game Play City" --autopilot --seconds 60 --data-dir "$gcc_run" \
  >"$gcc_run/log" 2>&1 && grep -q "Level 1 ended: Complete" "$gcc_run/log" ||
  { tail -n 20 "$gcc_run/log" >&2; echo "gcc play: city level 1 was not won" >&2; exit 1; }
rm -rf "$gcc_run"
echo "gcc play: city level 1 won"
# Bounded fuzzing of the file readers (libFuzzer), on the same sanitizer build.
if [ -f scripts/fuzz.sh ]; then FUZZ_BUILD=build/asan bash scripts/fuzz.sh; fi
