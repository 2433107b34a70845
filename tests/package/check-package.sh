#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks a built Debian package of DezEvoz as Debian's tools see it:
#   tests/package/check-package.sh build-deb/dezevoz_0.05-1_amd64.deb README.md
# - lintian --pedantic finds no error and no warning, and every tag it still
#   shows (info, pedantic, experimental, overridden) is named in README.md
#   with the reason it stays;
# - hardening-check passes on both programs;
# - the programs need at most GLIBC_2.34 and use the system's libstdc++;
# - Depends names the target's own packages (no cross-build names).
set -eu
deb=$1
readme=$2
floor=${GLIBC_FLOOR:-2.34}
fail=0
problem() {
  echo "$deb: $*" >&2
  fail=1
}

lintian --pedantic --display-experimental --fail-on error,warning "$deb" ||
  problem "lintian found errors or warnings"
# The tags that stay, overridden ones too (lintian fails when it shows those).
tags=$(lintian --pedantic --display-experimental --display-info --show-overrides "$deb") || true
echo "$tags"
for tag in $(printf '%s\n' "$tags" | sed -n 's/^[IPXO]: [^ ]* \([a-z0-9-]*\).*/\1/p' | sort -u); do
  grep -q "\`$tag\`" "$readme" || problem "lintian tag $tag is not explained in $readme"
done

root=$(mktemp -d "${TMPDIR:-/tmp}/dezevoz-deb.XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
programs="$root/usr/lib/dezevoz/dezevoz $root/usr/bin/dezevoz-config"
# Debian 12's C library start files carry no CET or BTI marking, so no
# program linked there can be marked for control-flow protection, however
# its own code was compiled (-fcf-protection, -mbranch-protection).
hardening-check --nocfprotection $programs || problem "hardening-check failed"
for p in $programs; do
  newest=$(readelf -V -W "$p" | sed -n 's/.*Name: GLIBC_\([0-9.]*\).*/\1/p' | sort -V | tail -n 1)
  echo "$p: needs GLIBC_$newest"
  [ "$(printf '%s\n%s\n' "$floor" "$newest" | sort -V | tail -n 1)" = "$floor" ] ||
    problem "${p#"$root"} needs GLIBC_$newest, newer than GLIBC_$floor"
  readelf -d -W "$p" | grep -q 'NEEDED.*\[libstdc++\.so\.6\]' ||
    problem "${p#"$root"} does not use the system's libstdc++"
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case $depends in
  *cross* | *:*) problem "Depends names cross-build packages: $depends" ;;
esac
for need in libc6 libstdc++6; do
  case ", $depends" in
    *", $need ("*) ;;
    *) problem "Depends has no versioned $need: $depends" ;;
  esac
done
exit $fail
