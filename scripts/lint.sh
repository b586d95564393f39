#!/usr/bin/env bash
# Static checks over src/ and tools/:
# clang-tidy-14 with the checks of .clang-tidy, then cppcheck. Needs the
# compile commands of a configured build folder (default: build).
#   usage: scripts/lint.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
if [[ ! -f "$dir/compile_commands.json" ]]; then
  echo "lint: no $dir/compile_commands.json; build first (scripts/build.sh $dir)" >&2
  exit 2
fi
mapfile -t files < <(ls src/*/*.cpp tools/*.cpp)

echo "clang-tidy: ${#files[@]} files"
# Two files at a time; any finding is an error (WarningsAsErrors in .clang-tidy).
# The count of warnings it hid in system headers is dropped from the output.
# The compile commands are GCC's: an option only GCC knows (-Wno-error=restrict)
# must not stop clang-tidy.
printf '%s\n' "${files[@]}" | xargs -P"$(nproc)" -n1 clang-tidy-14 -p "$dir" --quiet \
  --extra-arg=-Wno-unknown-warning-option 2>&1 |
  { grep -v ' warnings\? generated\.$' || true; }

echo "cppcheck"
cppcheck --quiet --std=c++20 --language=c++ --enable=warning,performance,portability \
  --inline-suppr --error-exitcode=1 -j"$(nproc)" -I src -I tools --suppress=missingIncludeSystem \
  src/core src/input src/analysis src/bank src/report src/run src/app src/qt src/cli src/paper tools
echo "lint: clean"
