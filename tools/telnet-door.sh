#!/bin/sh
# SPDX-License-Identifier: MIT
# Call a door directory as a caller would, over telnet on this machine:
#
#   dezevoz-telnet-door /var/bbs/doors/note 2323     # leave it running
#   telnet localhost 2323                            # in another terminal
#
# (tools/telnet-door.sh in the source tree; make install puts it on the PATH
# as dezevoz-telnet-door.)
#
# socat accepts each connection and hands it to inetutils telnetd (Debian's
# inetutils-telnetd), which puts the caller on a pty of its own and starts a
# small node script there instead of login; that script writes a DOOR.SYS
# for a test caller and starts DIR/dezevoz with /X. Extra arguments after
# the port go to the door (for example /U for a UTF-8 terminal).
#
# It listens on this machine's loopback addresses only (127.0.0.1 and ::1):
# whoever connects gets a caller's session with no password, so it must not
# be offered to the network unless asked for with --address.
#
# telnetd's -E takes one string that it splits itself, and socat's EXEC
# splits its command too and gives ':' and ',' meanings of their own, so the
# door's command line cannot be passed through both unchanged: it is
# written into the node script, whose path has no blanks.
set -eu
prog=${0##*/}

synopsis="usage: $prog [--address ADDRESS] DOOR-DIRECTORY [PORT] [DOOR-SWITCH...]"
usage() {
  cat <<EOF
$synopsis

Lets you call the door directory DOOR-DIRECTORY over telnet on this machine,
as a caller would: each connection gets a test caller's DOOR.SYS and the
door (DOOR-DIRECTORY/dezevoz /X) on a pty of its own.

  PORT                the TCP port to listen on (default 2323)
  DOOR-SWITCH...      more switches for the door, for example /U for a
                      UTF-8 terminal
  --address ADDRESS   listen on ADDRESS alone (an IPv4 or IPv6 address of
                      this machine, such as 192.0.2.7 or ::1); 0.0.0.0
                      offers the door to every IPv4 network this machine
                      is on, to anyone who can reach it, without a password
  -h, --help          this text

Without --address it listens on 127.0.0.1 and ::1 only: callers on this
machine alone (telnet localhost PORT). Ctrl-C stops it.
Needs socat and inetutils-telnetd (apt-get install socat inetutils-telnetd).
EOF
}

address=
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage; exit 0 ;;
    --address)
      [ $# -ge 2 ] || { echo "$prog: --address needs an address" >&2; exit 2; }
      address=$2
      shift 2
      ;;
    --address=*) address=${1#--address=}; shift ;;
    --) shift; break ;;
    -*) printf '%s: unknown option %s\n%s\n' "$prog" "$1" "$synopsis" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -lt 1 ]; then
  printf '%s\n(%s --help says more)\n' "$synopsis" "$prog" >&2
  exit 2
fi
if [ ! -d "$1" ]; then
  echo "$prog: $1 is not a directory" >&2
  exit 2
fi
dir=$(cd "$1" && pwd)
port=${2:-2323}
case $port in
  '' | *[!0-9]*) echo "$prog: $port is not a port number" >&2; exit 2 ;;
esac
if [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "$prog: $port is not a port number (1-65535)" >&2
  exit 2
fi
case $address in
  *[!0-9A-Fa-f.:]*) echo "$prog: $address is not an IPv4 or IPv6 address" >&2; exit 2 ;;
esac
[ $# -ge 2 ] && shift 2 || shift $#
telnetd=${TELNETD:-/usr/sbin/telnetd}
for need in socat "$telnetd"; do
  command -v "$need" >/dev/null 2>&1 || {
    echo "$prog: $need is missing (apt-get install socat inetutils-telnetd)" >&2
    exit 1
  }
done
if [ ! -x "$dir/dezevoz" ]; then
  echo "$prog: no $dir/dezevoz; make the directory with: dezevoz-config init $dir" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/dezevoz-telnet.XXXXXX")
listeners=
cleanup() {
  for pid in $listeners; do kill "$pid" 2>/dev/null || :; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
case "$work" in
  *[!A-Za-z0-9_./-]*) echo "$prog: $work has characters telnetd would split at" >&2; exit 1 ;;
esac

# The door's switches, each quoted for the node script.
switches=
for s in "$@"; do
  switches="$switches '$(printf '%s' "$s" | sed "s/'/'\\\\''/g")'"
done

cat > "$work/node" <<NODE
#!/bin/sh
# One caller: a drop file of its own, then the door on telnetd's pty.
drop=\$(mktemp -d "$work/call.XXXXXX")
i=1
while [ \$i -le 52 ]; do
  case \$i in
    1) line=COM1: ;; 2) line=38400 ;; 4) line=1 ;; 10) line="TEST CALLER" ;;
    15) line=100 ;; 19) line=60 ;; 20) line=GR ;; *) line=0 ;;
  esac
  printf '%s\r\n' "\$line" >> "\$drop/DOOR.SYS"
  i=\$((i + 1))
done
cd "\$drop"
"$dir/dezevoz" /X "/P\$drop/" /N1$switches
status=\$?
rm -rf "\$drop"
exit \$status
NODE
chmod 700 "$work/node"

# One socat per address, each starting a telnetd per connection.
listen() {
  socat "$1:$port,bind=$2,reuseaddr,fork$3" "EXEC:$telnetd -h -E $work/node" &
  listeners="$listeners $!"
}
if [ -n "$address" ]; then
  case $address in
    *:*) listen TCP6-LISTEN "[$address]" ,ipv6only=1 ;;
    *) listen TCP4-LISTEN "$address" "" ;;
  esac
  where="telnet $address $port"
  case $address in
    127.* | ::1) ;;
    *) echo "$prog: listening on $address: anyone who can reach it gets a caller's session" >&2 ;;
  esac
else
  listen TCP4-LISTEN 127.0.0.1 ""
  # ::1 only where this machine has IPv6 on its loopback.
  if grep -q '^00000000000000000000000000000001 ' /proc/net/if_inet6 2>/dev/null; then
    listen TCP6-LISTEN "[::1]" ,ipv6only=1
  fi
  where="telnet localhost $port"
fi

echo "Door directory $dir: call it with: $where (Ctrl-C here stops)"
# The script lasts as long as its first listener: when that one ends (a port
# in use, an address this machine does not have), the others go with it.
status=0
first=${listeners# }
first=${first%% *}
wait "$first" || status=$?
exit "$status"
