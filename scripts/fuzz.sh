#!/usr/bin/env bash
# Bounded fuzzing of the vehicle file reader (clang, libFuzzer, ASan/UBSan), seeded so a run can be
# repeated (FUZZ_SEED picks another sequence). Exits non-zero when the
# fuzzer finds a crash, a leak, a timeout or a broken round trip.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target progress_nrbf_fuzz
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r tests/progress/fuzz_corpus "$work/corpus"
mkdir -p "$work/artifacts"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
build/fuzz/tests/progress/progress_nrbf_fuzz "$work/corpus" \
  -seed="${FUZZ_SEED:-1}" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=65536 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 2>"$work/log" || status=$?
tail -n 20 "$work/log"
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/artifacts")" ]; then
  echo "fuzz: progress_nrbf_fuzz failed (status $status); reproducers:" >&2
  mkdir -p build/fuzz/artifacts
  cp "$work/artifacts/"* build/fuzz/artifacts/ 2>/dev/null || true
  ls build/fuzz/artifacts >&2 || true
  exit 1
fi
echo "fuzz: progress_nrbf_fuzz ran ${seconds}s without findings"
