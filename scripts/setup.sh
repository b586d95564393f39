#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-svg-dev libgl-dev
  qt6-pdf-dev libzxing-dev libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev libheif-dev libdeflate-dev libtiff-dev poppler-utils zlib1g-dev
  libboost-math-dev libxlsxwriter-dev nlohmann-json3-dev libpugixml-dev libminizip-dev
  libsqlite3-dev libpq-dev postgresql
  libgtest-dev libgmock-dev libbenchmark-dev
  chromium
  xvfb xauth x11-utils openbox
  fonts-dejavu fonts-noto-mono fonts-urw-base35
  desktop-file-utils dpkg-dev file lintian man-db python3
  clang-14 libclang-rt-14-dev clang-tidy-14 cppcheck
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
