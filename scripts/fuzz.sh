#!/usr/bin/env bash
# Bounded fuzzing (clang, libFuzzer, ASan/UBSan) of the vehicle file reader (FUZZ_SECONDS, default 30),
# the replay reader (FUZZ_REPLAY_SECONDS, default 20) and the scene loader (FUZZ_SCENE_SECONDS,
# default 30), seeded so a run can be repeated (FUZZ_SEED picks another sequence). Exits non-zero
# when a fuzzer finds a crash, a sanitizer report, a leak, a timeout, running out of memory or a
# broken round trip (the replay fuzzer's reader skips the checksum, which it cannot forge); the
# reproducers are kept in <build>/artifacts/<target>/. Replay one with
# `<build>/.../<target> FILE` (for the scene fuzzer, SCENE_FUZZ_VERBOSE=1 also prints what
# loading said). Then the same clang build plays every
# shipped scene headless and wins the first level of each play scene with the autopilot.
set -euo pipefail
cd "$(dirname "$0")/.."
# FUZZ_BUILD names a clang build made with TS_FUZZ and the sanitizers (the test command's own); without
# it the fuzz preset is built.
build="${FUZZ_BUILD:-build/fuzz}"
if [ -z "${FUZZ_BUILD:-}" ]; then cmake --preset fuzz >/dev/null; fi
cmake --build "$build" --target progress_nrbf_fuzz progress_replay_fuzz data_scene_fuzz tightspot
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=0

# fuzz TARGET BINARY SEED_CORPUS SECONDS [libFuzzer options...]
fuzz() {
  local target="$1" binary="$2" seeds="$3" seconds="$4"
  shift 4
  local dir="$work/$target" status=0
  mkdir -p "$dir/artifacts"
  cp -r "$seeds" "$dir/corpus"
  "$binary" "$dir/corpus" -seed="${FUZZ_SEED:-1}" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -artifact_prefix="$dir/artifacts/" -print_final_stats=1 "$@" 2>"$dir/log" || status=$?
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$dir/artifacts")" ]; then
    tail -n 80 "$dir/log" >&2
    local keep="$build/artifacts/$target"
    mkdir -p "$keep"
    cp "$dir/artifacts/"* "$keep/" 2>/dev/null || true
    cp "$dir/log" "$keep/fuzz.log"
    echo "fuzz: $target failed (status $status); reproducers in $keep:" >&2
    ls "$keep" >&2 || true
    failed=1
    return
  fi
  grep -E '^(Done|stat::)' "$dir/log" || tail -n 10 "$dir/log"
  echo "fuzz: $target ran ${seconds}s without findings"
}

# The same clang build loads and plays every shipped scene headless (which lays out every level),
# and wins the first level of each play scene with the autopilot: what one compiler accepts the
# other must run too.
game="$build/src/app/tightspot"
play() {  # play SCENE MODE SECONDS [options...]
  local scene="$1" mode="$2" seconds="$3" dir
  shift 3
  dir="$(mktemp -d -p "$work")"
  "$game" prefs set Mode "$mode" --string --data-dir "$dir" >/dev/null
  if ! "$game" --headless --scene "$scene" --seconds "$seconds" --data-dir "$dir" "$@" >"$dir/log" 2>&1 ||
    { [ "$#" -gt 0 ] && ! grep -q "Level 1 ended: Complete" "$dir/log"; }; then
    tail -n 20 "$dir/log" >&2
    echo "clang play: $scene failed" >&2
    failed=1
    return
  fi
  # The level's run was recorded; played back it must end as it did.
  if [ "$#" -gt 0 ] && ! "$game" --headless --data-dir "$dir" --replay "$dir/replays/run-000001.tsreplay" \
    >"$dir/replay.log" 2>&1; then
    tail -n 20 "$dir/replay.log" >&2
    echo "clang play: the replay of $scene did not end as the run did" >&2
    failed=1
  fi
}
# Two lanes of work, each one thing at a time, so on two cores every fuzzer still has a core to
# itself for its whole time; on one core they run one after the other.
lane_a() {
  fuzz progress_nrbf_fuzz "$build/tests/progress/progress_nrbf_fuzz" tests/progress/fuzz_corpus \
    "${FUZZ_SECONDS:-30}" -timeout=10 -max_len=65536
  fuzz progress_replay_fuzz "$build/tests/progress/progress_replay_fuzz" tests/progress/replay_corpus \
    "${FUZZ_REPLAY_SECONDS:-20}" -timeout=10 -max_len=65536
  play "Game Play City" CityMode 120 --autopilot
  play "Game Play village" Villagemode 120 --autopilot
  play "Game Play Town" Twonmode 120 --autopilot
}
lane_b() {
  # The largest scenes the loader accepts (up to 200000 objects from a few lines of templates) take
  # 7 s or more to build under ASan, so only a longer stall counts as a timeout here.
  fuzz data_scene_fuzz "$build/tests/platform/data/data_scene_fuzz" tests/platform/data/fuzz_corpus \
    "${FUZZ_SCENE_SECONDS:-30}" -timeout=30 -max_len=8192 -dict=tests/platform/data/scene_fuzz.dict
  while IFS= read -r scene; do play "$scene" CityMode 5; done < <("$game" --list-scenes)
}
if [ "$(nproc)" -ge 2 ]; then
  (lane_a; exit "$failed") >"$work/lane_a.log" 2>&1 &
  a=$!
  (lane_b; exit "$failed") >"$work/lane_b.log" 2>&1 &
  b=$!
  wait "$a" || failed=1
  wait "$b" || failed=1
  cat "$work/lane_a.log" "$work/lane_b.log"
else
  lane_a
  lane_b
fi
[ "$failed" -eq 0 ] && echo "clang play: every shipped scene played, each mode's first level won and replayed"
exit "$failed"
