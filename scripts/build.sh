#!/usr/bin/env bash
# Configures and builds into the folder given (default: build), warnings as
# errors. Arguments before "--" go to CMake's configure step, after it the
# targets to build (default: all).
#   usage: scripts/build.sh [DIR] [CMAKE_ARGS...] [-- TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
shift || true
config=()
targets=()
while [[ $# -gt 0 ]]; do
  if [[ $1 == -- ]]; then
    shift
    targets=("$@")
    break
  fi
  config+=("$1")
  shift
done
# ccache, when installed, keeps compiled objects between builds and between
# clones: paths are hashed relative to the clone, so a second clone hits too.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi
if [[ ! -f "$dir/build.ninja" ]] || ! grep -q '^VELTRANE_WERROR:BOOL=ON$' "$dir/CMakeCache.txt"; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANE_WERROR=ON "${launcher[@]}" "${config[@]}"
fi
if [[ ${#targets[@]} -gt 0 ]]; then
  cmake --build "$dir" --target "${targets[@]}"
else
  cmake --build "$dir"
fi
