#!/bin/sh
# SPDX-License-Identifier: MIT
# Two builds of one commit, made in two directories, hold the same bytes:
#   tests/package/compare-builds.sh DEB-TREE-1 WIN-TREE-1 DEB-TREE-2 WIN-TREE-2
# The programs of the package trees are compared stripped (the package
# ships them so), the .deb files and the Windows .exe files as they are.
set -eu
deb1=$1 win1=$2 deb2=$3 win2=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/dezevoz-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0
passed=0
same() {  # what, file 1, file 2
  if [ ! -f "$2" ] || [ ! -f "$3" ]; then
    echo "FAIL $1: missing ($2, $3)"
    fail=$((fail + 1))
  elif cmp -s "$2" "$3"; then
    echo "same: $1 ($(wc -c <"$2" | tr -d ' ') bytes)"
    passed=$((passed + 1))
  else
    echo "FAIL $1 differs: $2 $3 (first differing bytes below)"
    cmp -l "$2" "$3" | head -n 5
    fail=$((fail + 1))
  fi
}
for p in dezevoz dezevoz-config; do
  strip -o "$work/$p.1" "$deb1/$p"
  strip -o "$work/$p.2" "$deb2/$p"
  same "stripped $p" "$work/$p.1" "$work/$p.2"
done
for d in "$deb1"/dezevoz_*.deb; do
  same "${d##*/}" "$d" "$deb2/${d##*/}"
done
for p in dezevoz.exe dezevoz-config.exe; do
  same "$p" "$win1/$p" "$win2/$p"
done
echo "reproducible: $passed passed, $fail failed"
[ $fail -eq 0 ]
