#!/bin/sh
# SPDX-License-Identifier: MIT
# The README's two commands on a fresh machine (make fresh-debian-test, as
# root): a Debian 12 minimal root made with debootstrap from Debian's
# mirror, holding nothing but the source tree (no make, no compiler). In
# it, as root:
#   - without root and without sudo, the demo command says what it needs
#     and stops;
#   - the demo command installs what building needs, builds the programs
#     and starts the demo, driven on a terminal to its menu and back out;
#   - the test command installs what the tests need and runs make test,
#     every test run (none skips for want of a program or library).
# Nothing is kept from an earlier run; the root is removed at the end.
#
# usage: fresh_debian_test.sh DEMO_DRIVER ROOT [JOBS]
#   DEBIAN_MIRROR (default http://deb.debian.org/debian) names the mirror.
set -eu
driver=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
root=$2
jobs=${3:-$(nproc)}
src=$(cd "$(dirname "$0")/../.." && pwd)
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
[ "$(id -u)" = 0 ] || { echo "fresh_debian_test: needs root (debootstrap, chroot, mount)" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "fresh_debian_test: needs debootstrap" >&2; exit 1; }

# Times each stage: what it took, in seconds.
stage() {
  echo "=== fresh Debian: $1"
  stage_name=$1
  stage_start=$(date +%s)
}
stage_done() {
  echo "=== fresh Debian: $stage_name took $(($(date +%s) - stage_start)) s"
}

# Unmounts everything under the root; whether nothing is left mounted.
unmount_all() {
  awk -v r="$root/" 'index($2, r) == 1 { print $2 }' /proc/self/mounts | sort -r |
    while read -r m; do umount -l "$m" 2>/dev/null || true; done
  ! awk -v r="$root/" 'index($2, r) == 1 { found = 1 } END { exit !found }' /proc/self/mounts
}
# The root goes only once nothing of the host is mounted in it, and never
# across into another file system.
remove_root() {
  [ -d "$root" ] || return 0
  if unmount_all; then
    rm -rf --one-file-system "$root"
  else
    echo "fresh_debian_test: something is still mounted under $root; not removing it" >&2
    return 1
  fi
}
trap 'remove_root' EXIT
trap 'exit 130' INT TERM

remove_root
mkdir -p "$root"
root=$(cd "$root" && pwd)

stage "debootstrap --variant=minbase bookworm"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
  tail -n 30 "$root.debootstrap.log" >&2
  exit 1
}
rm -f "$root.debootstrap.log"
stage_done

# What a fresh machine has and a bare root lacks: name resolution, and no
# services started by the packages installed (as in a container).
cp /etc/resolv.conf "$root/etc/resolv.conf"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"

# The tree's own files as a clone has them (and files not yet committed),
# no build directory, where any user may read them.
tree=/usr/src/dezevoz
mkdir -p "$root$tree"
(cd "$src" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) | tar -xf - -C "$root$tree"

# A clean environment, as a new login's.
in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root TERM=xterm LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

stage "the demo command without root or sudo"
if out=$(chroot --userspec=nobody:nogroup "$root" /usr/bin/env -i HOME=/tmp \
           PATH=/usr/bin:/bin sh -c "cd $tree && sh tools/quick-start.sh demo" 2>&1); then
  echo "$out"
  echo "fresh_debian_test: the demo command went on without root or sudo" >&2
  exit 1
fi
echo "$out"
echo "$out" | grep -q "as root, run: apt-get install cmake make g++" || {
  echo "fresh_debian_test: the demo command did not say what to install" >&2
  exit 1
}
stage_done

stage "sh tools/quick-start.sh demo, driven to the menu and out"
"$driver" 40 /usr/sbin/chroot "$root" /usr/bin/env -i HOME=/root TERM=xterm LANG=C.UTF-8 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  sh -c "cd $tree && sh tools/quick-start.sh demo"
stage_done

stage "sh tools/quick-start.sh test"
log=$root.test.log
{
  rc=0
  in_root sh -c "cd $tree && sh tools/quick-start.sh test JOBS=$jobs" 2>&1 || rc=$?
  echo "$rc" >"$log.rc"
} | tee "$log"
rc=$(cat "$log.rc")
# A test that finds a program or library missing skips itself: the command
# installed too little.
skipped=$(sed -n '/The following tests did not run:/,/^$/p' "$log")
rm -f "$log" "$log.rc"
[ "$rc" = 0 ] || { echo "fresh_debian_test: the test command failed ($rc)" >&2; exit 1; }
[ -z "$skipped" ] || { echo "fresh_debian_test: tests did not run: $skipped" >&2; exit 1; }
stage_done
echo "=== fresh Debian: the README's two commands work"
