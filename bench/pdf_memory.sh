#!/usr/bin/env bash
# Peak memory of `veltrane scan` on scanned PDFs of growing length: the
# pages must stream (one decoded, one read at a time), so the peak stays at
# a few pages whatever the page count.
#   usage: bench/pdf_memory.sh [BUILD_DIR] [PAGES...]     (default: build 10 100 1000)
# Each PDF is PAGES copies of our blank answer sheet printed by `veltrane
# sheet` and rasterised at 200 dpi to a grey JPEG (every page its own image
# object, as a copier writes them). The sheets carry no ID, so every page is
# read and the run ends with the review list pending (exit 1): the figure is
# the peak resident memory of veltrane and veltrane-paper over reading all pages.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
shift || true
counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(10 100 1000)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/veltrane" sheet --folder "$work" --out "$work/sheet.pdf" >/dev/null
pdftoppm -r 200 -gray -jpeg -jpegopt quality=75 -singlefile "$work/sheet.pdf" "$work/page"
for n in "${counts[@]}"; do
  python3 bench/make_scan_pdf.py "$work/scan$n.pdf" "$n" "$work/page.jpg"
  size=$(du -m "$work/scan$n.pdf" | cut -f1)
  # %M: the largest resident set of veltrane and the veltrane-paper it waits for.
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$build/veltrane" scan --folder "$work" --name "S$n" \
    --review "$work/review$n.csv" "$work/scan$n.pdf" >/dev/null 2>"$work/err" || true
  read -r wall user sys peak < <(tail -1 "$work/time")
  rows=$(($(wc -l <"$work/review$n.csv") - 1))
  echo "$n pages (${size} MB): ${wall} s wall, ${user} s user, ${sys} s sys, peak ${peak} KB; ${rows} pages read into the review list"
done
