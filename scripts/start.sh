#!/usr/bin/env bash
# Starts Veltrane in the program folder ./workspace, created on first use.
# The folder gets the files of practice test 206 (copied from demo/ when
# missing) and, when new, the options file as it comes with the program.
# With a display the window opens there; without one ($DISPLAY and
# $WAYLAND_DISPLAY empty) practice test 206 is scored headless in both modes
# and the first page of each report is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
ws=workspace
veltrane=./build/veltrane

new_folder=0
if [[ ! -d $ws ]]; then
  mkdir -p "$ws"
  new_folder=1
fi
for f in 206A.ANS 206B.ANS 206A.IAI 206B.IAI 206A.TXT 206B.TXT; do
  [[ -e $ws/$f ]] || cp "demo/$f" "$ws/$f"
done
# Only into a new folder: a PXOpt.INI removed later means the defaults.
if [[ $new_folder -eq 1 && ! -e $ws/PXOpt.INI ]]; then
  cp demo/PXOpt.INI "$ws/PXOpt.INI"
fi

if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  exec "$veltrane" --folder "$ws"
fi

echo "No display: scoring practice test 206 (ANSWERS/206A.ANS) without the window."
mkdir -p "$ws/ANSWERS"
[[ -e $ws/ANSWERS/206A.ANS ]] || cp demo/206A.ANS "$ws/ANSWERS/206A.ANS"
for mode in Reliability Discrimination; do
  report=$("$veltrane" process --folder "$ws" --set "Optimize=$mode" 206A.ANS)
  echo
  echo "=== $mode: $report (first page) ==="
  echo
  # Up to the first page feed; the report's lines end in CR LF.
  awk '/\f/ { exit } { sub(/\r$/, ""); print }' "$report"
done
echo
echo "The reports are in $(cd "$ws/RESULTS" && pwd). Open the window with a display: ./run"
