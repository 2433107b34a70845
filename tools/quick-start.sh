#!/bin/sh
# SPDX-License-Identifier: MIT
# The README's first two commands, for a machine that has only the clone
# (Debian 12, Ubuntu 24.04; no make, no compiler needed first):
#
#   sh tools/quick-start.sh demo   installs what building needs, then make
#                                  demo: builds the door and the tool only
#                                  and starts the local demo
#   sh tools/quick-start.sh test   installs what the tests need, then runs
#                                  make test (arguments after "test" go to
#                                  make, e.g. WERROR=ON JOBS=4)
#
# What is missing comes from apt-get, through sudo when not run as root; the
# script says what it installs and why before it does.
set -eu
cd "$(dirname "$0")/.."

usage() {
  echo "usage: sh tools/quick-start.sh demo | test [MAKE-ARGUMENT...]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
what=$1
shift
case $what in
  demo | test) ;;
  *) usage ;;
esac

missing=
# Adds the package when the command is not on PATH.
need_command() {
  command -v "$1" >/dev/null 2>&1 || missing="$missing $2"
}
# Adds the package when the file is not there.
need_file() {
  [ -e "$1" ] || missing="$missing $2"
}

# The build: CMake, its make, the C++ compiler.
need_command cmake cmake
need_command make make
need_command g++ g++
if [ "$what" = test ]; then
  # GoogleTest; libvterm (found through pkg-config) draws the caller's
  # screen as xterm would; the door behind a real telnet server, called by
  # a real telnet client, with socat accepting the connections.
  need_file /usr/include/gtest/gtest.h libgtest-dev
  need_command pkg-config pkg-config
  need_file /usr/include/vterm.h libvterm-dev
  need_file /usr/sbin/telnetd inetutils-telnetd
  need_file /usr/bin/inetutils-telnet inetutils-telnet
  need_command socat socat
fi

if [ -n "$missing" ]; then
  if [ "$what" = demo ]; then why="to build the door"; else why="to build and run the tests"; fi
  if [ "$(id -u)" = 0 ]; then
    as=
  elif command -v sudo >/dev/null 2>&1; then
    as=sudo
  else
    echo "quick-start: needs$missing ($why), and this is not root and has no sudo." >&2
    echo "quick-start: as root, run: apt-get install$missing" >&2
    exit 1
  fi
  echo "quick-start: installing with ${as:+$as }apt-get ($why):$missing"
  $as env DEBIAN_FRONTEND=noninteractive apt-get update -q
  # shellcheck disable=SC2086 # one word per package
  $as env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
fi

if [ "$what" = test ]; then
  exec make test "$@"
fi
# make demo builds only the two programs; the tests come with the test
# command.
echo "quick-start: building the door and the tool (the tests come with: sh tools/quick-start.sh test)"
exec make demo "$@"
