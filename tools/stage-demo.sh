#!/bin/sh
# SPDX-License-Identifier: MIT
# Stages a ready door directory for a local demo: the binary (the door finds
# its data files beside itself), a configuration written by dezevoz-config,
# the bulletin header and footer and an opening screen.
set -eu
build=${1:-build}
dest=${2:-$build/demo}
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$dest"
cp "$build/dezevoz" "$dest/dezevoz"
cp "$here/data/demo/"* "$dest/"
cfg="$dest/DEZEVOZ.CFG"
"$build/dezevoz-config" init --force "$cfg" >/dev/null
"$build/dezevoz-config" set "$cfg" \
  SysopName="Demo Sysop" BbsName="The Demo Board" \
  BulletinBaseName="$(cd "$dest" && pwd)/NOTE" LogFileName="$(cd "$dest" && pwd)/DEZEVOZ.LOG" \
  AllowAnonymous=yes HangupAllowed=yes StatusLineEnabled=yes >/dev/null
echo "Demo door directory: $dest"
