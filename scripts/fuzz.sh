#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ (clang-14, libFuzzer with AddressSanitizer
# and UndefinedBehaviorSanitizer) into build-fuzz and runs each for SECONDS
# (default 600), at most two at a time, one process each.
#   usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (TARGET e.g. fuzz_answer_file)
# Each target starts from its seed corpus fuzz/corpus/<name>/ (left as it is)
# and keeps what it finds in build-fuzz/corpus/<name>/. An input that crashes,
# hangs or breaks a check lands in build-fuzz/findings/<name>/ and makes the
# script fail; reproduce with build-fuzz/<target> <file>. FUZZ_BUILD_DIR names
# another build folder, FUZZ_PARALLEL the number of targets run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
shift || true
dir="${FUZZ_BUILD_DIR:-build-fuzz}"
if [[ ! -f "$dir/build.ninja" ]]; then
  CXX=clang++-14 cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANE_WERROR=ON \
    -DVELTRANE_BUILD_GUI=OFF -DVELTRANE_BUILD_BENCH=OFF -DVELTRANE_FUZZ=ON
fi
cmake --build "$dir" --target fuzzers

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

run_one() {
  local target="$1" name="${1#fuzz_}"
  local corpus="$dir/corpus/$name" findings="$dir/findings/$name" log="$dir/logs/$name.log"
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings" "$dir/logs"
  local start=$SECONDS
  # -timeout: one input running 10 s counts as a hang; -max_len leaves room
  # for answer files of more than 200 students.
  "$dir/$target" "$corpus" "fuzz/corpus/$name" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=20000 -print_final_stats=1 -artifact_prefix="$findings/" \
    >"$log" 2>&1 || true
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "$target: ${runs:-?} executions in $((SECONDS - start)) s, $(find "$findings" -type f | wc -l) finding(s) (log: $log)"
}

parallel="${FUZZ_PARALLEL:-2}"
for target in "${targets[@]}"; do
  while [[ $(jobs -rp | wc -l) -ge $parallel ]]; do wait -n || true; done
  run_one "$target" &
done
wait

found=$(find "$dir/findings" -type f 2>/dev/null | sort)
if [[ -n "$found" ]]; then
  echo "fuzz findings:"
  # What broke and the input itself (base64, first 8 KiB), so a run whose
  # folder is gone (CI) can still be reproduced.
  while IFS= read -r file; do
    name=$(basename "$(dirname "$file")")
    echo "== $file"
    grep -E -m 6 "fuzz check failed|ERROR: |SUMMARY: |runtime error" "$dir/logs/$name.log" || true
    echo "input (base64): $(head -c 8192 "$file" | base64 -w0)"
  done <<<"$found"
  exit 1
fi
