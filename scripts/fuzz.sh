#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ and runs each of them, all at
# once, for a bounded time: the number of seconds given (20 when none is). The corpus grows in
# build-fuzz/corpus/<target>/ from the seeds in fuzz/seeds/<target>/; an input that breaks a check
# is written to build-fuzz/artifacts/<target>/ and fails the run. Keep such an input in
# fuzz/regressions/<target>/, where the regression test replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
targets=(key_decoder shell_screen pcscript game_keys)

CC=clang CXX=clang++ cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)"

max_len() {
  case $1 in
    game_keys) echo 600 ;;  # key strokes: about two virtual minutes of play
    *) echo 4096 ;;
  esac
}

# Each target runs in a scratch folder of its own, so that nothing it might write lands in the
# tree.
root=$(pwd)
pids=()
for target in "${targets[@]}"; do
  corpus=$root/build-fuzz/corpus/$target
  artifacts=$root/build-fuzz/artifacts/$target
  work=$root/build-fuzz/work/$target
  mkdir -p "$corpus" "$artifacts" "$work"
  seeds=()
  [ -d "fuzz/seeds/$target" ] && seeds+=("$root/fuzz/seeds/$target")
  # A dictionary of the input's words (escape sequences, for example) where the target has one.
  dict=()
  [ -f "fuzz/dictionaries/$target.dict" ] && dict+=("-dict=$root/fuzz/dictionaries/$target.dict")
  (cd "$work" && exec "$root/build-fuzz/${target}_fuzz" "$corpus" "${seeds[@]}" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len "$target")" \
    -print_final_stats=1 -artifact_prefix="$artifacts/") >"build-fuzz/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  log=build-fuzz/$target.log
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $target: ${runs:-?} inputs in ${seconds} s, nothing found"
  else
    failed=1
    echo "fuzz $target: FAILED (log: $log)"
    grep -E "invariant broken|ERROR: |runtime error|SUMMARY|Test unit written" "$log" | head -n 10 || true
  fi
done
exit "$failed"
