#!/usr/bin/env bash
# The window checks that need a real X server: Xvfb at 1280x1024 with the
# openbox window manager, the window tests of tests/qt/xvfb_check_test.cpp on
# the xcb platform (and the Students, Bank and Assemble windows'). Screenshots go to docs/ (or $SHOTS). Fails when a check
# fails or the server cannot be started.
#   scripts/xvfb_check.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
shots="${SHOTS:-docs}"
mkdir -p "$shots"
work=$(mktemp -d)
display=":$((90 + RANDOM % 100))"
cleanup() {
  [[ -n "${wm_pid:-}" ]] && kill "$wm_pid" 2>/dev/null || true
  [[ -n "${x_pid:-}" ]] && kill "$x_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
x_pid=$!
for _ in $(seq 50); do
  xdpyinfo -display "$display" >/dev/null 2>&1 && break
  sleep 0.1
done
xdpyinfo -display "$display" >/dev/null 2>&1 || { cat "$work/xvfb.log" >&2; echo "xvfb_check: no X server" >&2; exit 1; }
# Settings and trash of the run stay in the scratch folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
DISPLAY="$display" openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
sleep 1

DISPLAY="$display" QT_QPA_PLATFORM=xcb VELTRANE_XVFB=1 VELTRANE_SHOTS="$(realpath "$shots")" \
  VTN_CONVERT="$(realpath "$build/vtn_convert")" \
  "$build/veltrane_qt_tests" --gtest_filter="${XVFB_FILTER:-XvfbCheck.*:StudentsWindowTest.XvfbCheck*:BankWindowTest.XvfbCheck*:BankRecordTest.XvfbCheck*:AssembleDialogTest.XvfbCheck*}"
echo "xvfb_check: passed; screenshots in $shots/"
