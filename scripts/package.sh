#!/usr/bin/env bash
# Builds the Debian package dist/veltrane_<version>_amd64.deb from the Release
# build in build-package/ (warnings as errors, installed under /usr), then
# checks it with lintian: an error or a warning fails the script. Arguments
# go to CMake's configure step, e.g. -DCMAKE_CXX_COMPILER_LAUNCHER=ccache.
#   usage: scripts/package.sh [CMAKE_ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
dir=build-package
# Configured every time, so a folder configured earlier with another prefix or
# build type still gives the package's layout.
# ccache as in scripts/build.sh, when installed.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVELTRANE_WERROR=ON -DVELTRANE_BUILD_BENCH=OFF "${launcher[@]}" "$@"
# Every program and file the install rules copy (cmake/Install.cmake), and no tests.
cmake --build "$dir" --target veltrane_installed
rm -f "$dir"/veltrane_*.deb
(cd "$dir" && cpack -G DEB)
mkdir -p dist
deb=$(ls "$dir"/veltrane_*.deb)
mv -f "$deb" dist/
deb="dist/$(basename "$deb")"
echo "package: $deb"
lintian --fail-on error,warning "$deb"
