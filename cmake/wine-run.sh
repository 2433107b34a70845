#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a Windows program under Wine with a prefix of its own (created once,
# under a lock, so that parallel tests do not race to make it) and Wine's
# debug chatter off.
: "${WINEPREFIX:=${TMPDIR:-/tmp}/dezevoz-wine-$(id -u)}"
export WINEPREFIX
export WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  flock "$WINEPREFIX/.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || wine wineboot -i >/dev/null 2>&1'
fi
exec wine "$@"
