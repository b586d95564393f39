#!/usr/bin/env bash
# Starts the desktop program in ./workspace (created on first use).
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p workspace
exec ./build/veltrane --folder workspace
