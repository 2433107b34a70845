#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs every libFuzzer target of a fuzz build for a bounded time, each on a
# scratch copy of its seed corpus (the committed corpora stay small).
set -eu
build=${1:-build-fuzz}
seconds=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
status=0
for target in "$build"/tests/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target" _fuzz)
  scratch=$(mktemp -d)
  [ -d "$here/corpus/$name" ] && cp -r "$here/corpus/$name/." "$scratch/"
  # The readers of files of any size get inputs past their read pieces
  # (8 KiB) and past the caps they are given, not only libFuzzer's 4 KiB.
  case $name in
    capped_read | display_file) max_len="-max_len=40000 -len_control=0" ;;
    *) max_len= ;;
  esac
  echo "== fuzzing $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 $max_len "$scratch" >"$scratch.log" 2>&1; then
    tail -n 40 "$scratch.log"
    status=1
  fi
  rm -rf "$scratch" "$scratch.log"
done
exit $status
