#!/bin/sh
# SPDX-License-Identifier: MIT
# The hardening flags a configure gives the door, for each way a builder
# may configure it: nothing said, no build type, a debug build, Debian's
# dpkg-buildflags, and a builder who turns each family off. The builder's
# own flags win, and no family is named twice.
#   tests/package/hardening-flags.sh SCRATCH-DIRECTORY
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$1
mkdir -p "$scratch"
fail=0
passed=0

# The door's compile line and link line in a tree configured with the args.
lines() {
  tree=$scratch/$1
  shift
  rm -rf "$tree"
  cmake -S "$here" -B "$tree" -DDEZEVOZ_TESTS=OFF -DDEZEVOZ_BENCH=OFF "$@" >"$tree.log" 2>&1 ||
    { cat "$tree.log"; exit 1; }
  compile=$(grep '"command":.*app/door_main\.cpp' "$tree/compile_commands.json")
  link=$(cat "$tree/app/CMakeFiles/dezevoz.dir/link.txt")
}
count() { printf '%s\n' "$1" | grep -o -- "$2" | wc -l | tr -d ' '; }
expect() {  # case, line name, pattern, times
  n=$(count "$3" "$4")
  if [ "$n" != "$5" ]; then
    echo "FAIL $1: $2 has '$4' $n times, not $5:"
    echo "  $3"
    fail=$((fail + 1))
  else
    passed=$((passed + 1))
  fi
}
x86=no
case $(uname -m) in x86_64 | i?86) x86=yes ;; esac

# Nothing said: every family, once.
for c in "plain -DCMAKE_BUILD_TYPE=RelWithDebInfo" "no-build-type"; do
  set -- $c
  name=$1
  shift
  lines "$name" "$@"
  expect "$name" compile "$compile" '-fstack-protector-strong' 1
  expect "$name" compile "$compile" '-D_FORTIFY_SOURCE=2' 1
  expect "$name" compile "$compile" '-fstack-clash-protection' 1
  [ $x86 = no ] || expect "$name" compile "$compile" '-fcf-protection' 1
  expect "$name" compile "$compile" '-fPIE' 1
  expect "$name" compile "$compile" '-ffile-prefix-map=' 2
  expect "$name" link "$link" '-z,relro' 1
  expect "$name" link "$link" '-z,now' 1
  expect "$name" link "$link" ' -pie' 1
done

# A debug build is not optimised: no _FORTIFY_SOURCE, the rest stays.
lines debug -DCMAKE_BUILD_TYPE=Debug
expect debug compile "$compile" '_FORTIFY_SOURCE' 0
expect debug compile "$compile" '-fstack-protector-strong' 1
expect debug link "$link" '-z,now' 1

# Debian's flags with every hardening feature: each family once, theirs.
if command -v dpkg-buildflags >/dev/null; then
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  lines dpkg -DCMAKE_BUILD_TYPE=None \
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
  unset DEB_BUILD_MAINT_OPTIONS
  expect dpkg compile "$compile" '-fstack-protector' 1
  expect dpkg compile "$compile" '_FORTIFY_SOURCE' 1
  expect dpkg compile "$compile" '-fstack-clash-protection' 1
  [ $x86 = no ] || expect dpkg compile "$compile" '-fcf-protection' 1
  expect dpkg compile "$compile" 'prefix-map=' 1
  expect dpkg link "$link" 'relro' 1
  expect dpkg link "$link" '-z,now' 1
else
  echo "dpkg-buildflags is missing (Debian's dpkg-dev): its case is not tried"
  fail=$((fail + 1))
fi

# A builder who turns each family off keeps it off.
lines off -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS=-fno-stack-protector -U_FORTIFY_SOURCE -fno-stack-clash-protection -fcf-protection=none -fno-pie" \
  "-DCMAKE_EXE_LINKER_FLAGS=-no-pie -Wl,-z,norelro -Wl,-z,lazy"
expect off compile "$compile" '-fstack-protector-strong' 0
expect off compile "$compile" '-D_FORTIFY_SOURCE' 0
expect off compile "$compile" ' -fstack-clash-protection' 0
expect off compile "$compile" '-fcf-protection ' 0
expect off compile "$compile" '-fPIE' 0
expect off link "$link" '-z,relro' 0
expect off link "$link" '-z,now' 0
expect off link "$link" ' -pie' 0

echo "hardening flags: $passed passed, $fail failed"
[ $fail -eq 0 ]
