#!/bin/sh
# SPDX-License-Identifier: MIT
# Call a door directory as a caller would, over telnet on this machine:
#
#   tools/telnet-door.sh /var/bbs/doors/note 2323     # leave it running
#   telnet localhost 2323                              # in another terminal
#
# socat accepts each connection and hands it to inetutils telnetd (Debian's
# inetutils-telnetd), which puts the caller on a pty of its own and starts a
# small node script there instead of login; that script writes a DOOR.SYS
# for a test caller and starts DIR/dezevoz with /X. Extra arguments after
# the port go to the door (for example /U for a UTF-8 terminal).
#
# telnetd's -E takes one string that it splits itself, and socat's EXEC
# splits its command too and gives ':' and ',' meanings of their own, so the
# door's command line cannot be passed through both unchanged: it is
# written into the node script, whose path has no blanks.
set -eu
if [ $# -lt 1 ]; then
  echo "usage: $0 DOOR-DIRECTORY [PORT] [DOOR-SWITCH...]" >&2
  exit 2
fi
dir=$(cd "$1" && pwd)
port=${2:-2323}
[ $# -ge 2 ] && shift 2 || shift $#
telnetd=${TELNETD:-/usr/sbin/telnetd}
for need in socat "$telnetd"; do
  command -v "$need" >/dev/null 2>&1 || {
    echo "$0: $need is missing (apt-get install socat inetutils-telnetd)" >&2
    exit 1
  }
done
if [ ! -x "$dir/dezevoz" ]; then
  echo "$0: no $dir/dezevoz; make the directory with: dezevoz-config init $dir" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/dezevoz-telnet.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
case "$work" in
  *[!A-Za-z0-9_./-]*) echo "$0: $work has characters telnetd would split at" >&2; exit 1 ;;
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

echo "Door directory $dir: call it with: telnet localhost $port (Ctrl-C here stops)"
socat "TCP-LISTEN:$port,reuseaddr,fork" "EXEC:$telnetd -h -E $work/node"
