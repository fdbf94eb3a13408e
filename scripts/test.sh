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
# Bounded fuzzing of the file readers (clang, libFuzzer).
if [ -f scripts/fuzz.sh ]; then bash scripts/fuzz.sh; fi
