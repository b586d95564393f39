#!/usr/bin/env bash
# Builds the Debian package: dist/veltrane_<version>_amd64.deb (Release build
# in build-package/, installed under /usr), then checks it with lintian.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
dir=build-package
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVELTRANE_BUILD_BENCH=OFF
cmake --build "$dir" --target veltrane veltrane-desktop vtn_convert veltrane_docs
(cd "$dir" && cpack -G DEB)
mkdir -p dist
deb=$(ls "$dir"/veltrane_*.deb)
mv -f "$deb" dist/
deb="dist/$(basename "$deb")"
echo "package: $deb"
if command -v lintian >/dev/null; then
  # Errors fail the script; warnings are shown.
  lintian --fail-on error "$deb"
fi
