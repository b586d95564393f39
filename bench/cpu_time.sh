#!/usr/bin/env bash
# CPU time (user + system) of whole veltrane commands, over repeated runs:
#   1. a trivial C++ program (the floor: starting any C++ process);
#   2. veltrane --version;
#   3. veltrane process on 200 students x 200 items, Reliability mode, all pages.
# Measured with /usr/bin/time around a loop of N runs; the per-run figure is
# the total divided by N.
#   usage: bench/cpu_time.sh [BUILD_DIR] [N]   (default: build, 200)
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
n="${2:-200}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

echo 'int main() { return 0; }' >"$tmp/trivial.cpp"
g++ -O2 -o "$tmp/trivial" "$tmp/trivial.cpp"

# A class of 200 students and 200 items, knowledge-only, fixed seed.
mkdir -p "$tmp/class/ANSWERS"
python3 - "$tmp/class/ANSWERS/BIG.ANS" <<'PY'
import random, sys
rng = random.Random(200)
items = 200
key = "".join(rng.choice("ABCDE") for _ in range(items))
lines = ["999000111 " + key, "999000222 " + "A" * items]
for s in range(200):
    ability = rng.random()
    marks = "".join(k if rng.random() < 0.25 + 0.7 * ability else rng.choice("ABCDE ") for k in key)
    lines.append("%09d %s" % (100000000 + s, marks))
open(sys.argv[1], "w", newline="").write("\r\n".join(lines) + "\r\n")
PY
printf '%s\r\n' Optimize=Reliability 'Page1Rel=Mastery Items First' 'Page1Dis=By Item Number' AdvAnaly=KR20 \
  'Pages1234=All 4' GradeKey=,90,80,70,60,0 Demo1=None DiscrimLevel1=1-10% Mastery1=90% >"$tmp/class/PXOpt.INI"
report=$("$build/veltrane" process --folder "$tmp/class" BIG.ANS 2>/dev/null)
grep -q "TABLE R4" "$report" || { echo "cpu_time: the 200 x 200 run wrote no complete report" >&2; exit 1; }

measure() {  # label, runs, command...
  local label="$1" runs="$2"
  shift 2
  local t
  t=$( { /usr/bin/time -f '%U %S' bash -c 'for ((i = 0; i < $0; i++)); do "$@" >/dev/null 2>&1; done' "$runs" "$@"; } 2>&1 | tail -1)
  awk -v l="$label" -v n="$runs" -v t="$t" 'BEGIN { split(t, a, " "); printf "%-44s %8.2f ms CPU per run (%d runs)\n", l, (a[1] + a[2]) * 1000 / n, n }'
}
measure "trivial C++ program" "$n" "$tmp/trivial"
measure "veltrane --version" "$n" "$build/veltrane" --version
measure "veltrane process, 200 x 200, Reliability" "$((n / 4))" "$build/veltrane" process --folder "$tmp/class" BIG.ANS
