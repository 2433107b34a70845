#!/bin/sh
# SPDX-License-Identifier: MIT
# The Windows release zip as a SysOp gets it (make windows-zip-test): its
# entries in their order and dated from SOURCE_DATE_EPOCH, README.txt and
# LICENSE.txt with CR LF line ends, the sample header and footer as they are,
# the programs stripped with SOURCE_DATE_EPOCH (or zero) as their PE time, and
# the same bytes when the programs are linked and packed again. Then the
# programs unpacked from it run under Wine: their version blocks are read
# back, init and check make a door directory, and a DOOR32.SYS socket visit
# runs in it.
#
# usage: windows_zip_test.sh BUILD_DIR   (a configured Windows build)
set -eu
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^#define DEZEVOZ_VERSION "\(.*\)"$/\1/p' "$build/generated/dezevoz_version.h")
name=dezevoz-$version-win64
zip=$build/$name.zip
# 2023-11-14 22:13:20 UTC
epoch=1700000000
scratch=$build/zip-test
rm -rf "$scratch"
mkdir -p "$scratch"

fail() {
  echo "windows_zip_test: $*" >&2
  exit 1
}

pack() {
  cmake --build "$build" --target windows-zip >/dev/null
  [ -f "$zip" ] || fail "no $zip"
}

# The PE header's timestamp: the 32-bit little-endian number 8 bytes into
# the header that the word at 0x3c points to.
pe_time() {
  header=$(od -An -tu4 -j 60 -N 4 "$1" | tr -d ' ')
  od -An -tu4 -j $((header + 8)) -N 4 "$1" | tr -d ' '
}

unpacked() {
  rm -rf "$scratch/unpacked"
  unzip -q "$zip" -d "$scratch/unpacked"
  echo "$scratch/unpacked/$name"
}

# Without SOURCE_DATE_EPOCH the programs carry no link time at all.
(unset SOURCE_DATE_EPOCH; pack)
dir=$(unpacked)
for exe in dezevoz.exe dezevoz-config.exe; do
  [ "$(pe_time "$dir/$exe")" = 0 ] || fail "$exe without SOURCE_DATE_EPOCH: PE time $(pe_time "$dir/$exe"), not 0"
done

export SOURCE_DATE_EPOCH=$epoch
pack
first=$(cksum < "$zip")
# Linked and packed again from the same objects, by a builder in another
# time zone with another umask: the same bytes.
rm -f "$build/dezevoz.exe" "$build/dezevoz-config.exe"
(umask 077; TZ=XYZ-9 pack)
[ "$(cksum < "$zip")" = "$first" ] || fail "the zip differs when the programs are linked and packed again"
# No entry carries the builder's owner or extra times.
if unzip -Z -v "$zip" | grep 'length of extra field' | grep -qv ' 0 bytes'; then
  fail "entries carry extra fields (owner, times)"
fi

expected="$name/dezevoz.exe
$name/dezevoz-config.exe
$name/README.txt
$name/LICENSE.txt
$name/DEZEVOZ.HDR
$name/DEZEVOZ.FTR"
[ "$(unzip -Z1 "$zip")" = "$expected" ] || fail "entries: $(unzip -Z1 "$zip")"
date=$(date -u -d "@$epoch" +%Y%m%d.%H%M%S)
unzip -Z -T "$zip" | awk -v want="$date" '/^-/ && $7 != want { print "dated " $7 ": " $8; bad = 1 }
                                           END { exit bad }' || fail "entries not dated $date"

dir=$(unpacked)
for exe in dezevoz.exe dezevoz-config.exe; do
  [ "$(pe_time "$dir/$exe")" = "$epoch" ] || fail "$exe: PE time $(pe_time "$dir/$exe"), not $epoch"
  if x86_64-w64-mingw32-objdump -h "$dir/$exe" | grep -q '[.]debug'; then fail "$exe is not stripped"; fi
done
for text in README.txt LICENSE.txt; do
  [ -s "$dir/$text" ] || fail "$text is empty"
  # Every line ends in CR LF.
  lines=$(tr -cd '\n' < "$dir/$text" | wc -c)
  crlf=$(grep -c "$(printf '\r')\$" "$dir/$text" || true)
  if [ "$lines" -eq 0 ] || [ "$lines" != "$crlf" ]; then fail "$text: $crlf of $lines lines end in CR LF"; fi
done
head -n 1 "$dir/README.txt" | grep -q "^DezEvoz $version for Windows" || fail "README.txt does not start with the version"
cmp -s "$dir/LICENSE.txt" "$src/LICENSE" && fail "LICENSE.txt is LICENSE unchanged"
tr -d '\r' < "$dir/LICENSE.txt" | cmp -s - "$src/LICENSE" || fail "LICENSE.txt is not LICENSE"
for sample in DEZEVOZ.HDR DEZEVOZ.FTR; do
  cmp -s "$dir/$sample" "$src/data/door/$sample" || fail "$sample differs from data/door/$sample"
done

# The unpacked programs under Wine. Wine's server now and then drops a
# process that is still starting; as in make windows-test, such a test runs
# once more.
cd "$build"
DEZEVOZ_PROGRAM_DIR=$dir ctest --output-on-failure --no-tests=error --repeat until-pass:2 \
  -R '^(ProgramResourcesTest|WindowsDoorDirectorySetupTest|InheritedSocketVisitTest)[.]'
echo "windows_zip_test: $zip is sound"
