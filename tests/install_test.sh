#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and uses the installed program
# as a teacher would: a new folder, the installed practice test, a report.
#   usage: tests/install_test.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
prefix=/usr
root="$tmp/root"
DESTDIR="$root" cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install test: $*" >&2; exit 1; }
for f in bin/veltrane bin/vtn_convert share/veltrane/206A.ANS share/veltrane/206B.IAI share/veltrane/PXOpt.INI \
         share/applications/veltrane.desktop share/icons/hicolor/scalable/apps/veltrane.svg \
         share/man/man1/veltrane.1.gz share/man/man1/vtn_convert.1.gz share/doc/veltrane/copyright share/doc/veltrane/README.md \
         share/doc/veltrane/changelog.gz; do
  [[ -e "$root$prefix/$f" ]] || fail "missing $prefix/$f"
done
# The manual is installed with its pictures: the README's and the pages' links resolve there.
python3 "$(dirname "$0")/doc_links_test.py" "$root$prefix/share/doc/veltrane" >/dev/null || fail "the installed manual has broken links"
if grep -q '^VELTRANE_BUILD_GUI:BOOL=ON$' "$build/CMakeCache.txt"; then
  [[ -x "$root$prefix/lib/veltrane/veltrane-desktop" ]] || fail "missing $prefix/lib/veltrane/veltrane-desktop"
  [[ -x "$root$prefix/lib/veltrane/veltrane-paper" ]] || fail "missing $prefix/lib/veltrane/veltrane-paper"
fi

# The installed program knows nothing of the source or build tree.
veltrane="$root$prefix/bin/veltrane"
version=$("$veltrane" --version)
[[ $version == "veltrane "* ]] || fail "--version printed '$version'"
class="$tmp/class"
mkdir -p "$class/ANSWERS"
cp "$root$prefix/share/veltrane/206A.ANS" "$class/ANSWERS/"
report=$(cd "$class" && "$veltrane" process 206A.ANS 2>/dev/null)
[[ $report == "$class/RESULTS/OptRel.txt" ]] || fail "process printed '$report'"
grep -q "TABLE R1" "$report" || fail "the report has no TABLE R1"

# The installed veltrane finds veltrane-paper in lib/veltrane and prints a sheet.
if grep -q '^VELTRANE_BUILD_GUI:BOOL=ON$' "$build/CMakeCache.txt"; then
  sheet=$(cd "$class" && QT_QPA_PLATFORM=offscreen "$veltrane" sheet --questions 10 2>/dev/null)
  [[ $sheet == "$class/RESULTS/sheet.pdf" && -s $sheet ]] || fail "sheet printed '$sheet'"
fi

# The man page names the version and every command.
man_text=$(gzip -dc "$root$prefix/share/man/man1/veltrane.1.gz")
for word in "${version#veltrane }" process stats import sheet scan "EXIT STATUS"; do
  grep -qF -- "$word" <<<"$man_text" || fail "the man page lacks '$word'"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root$prefix/share/applications/veltrane.desktop" || fail "desktop entry invalid"
fi
echo "install test: $prefix laid out and the installed veltrane scored practice test 206"
