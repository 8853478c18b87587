#!/usr/bin/env bash
# Compiler launcher of the compiled-header holders under clang. Runs the
# compile; when it wrote a compiled header, it also writes "<header>.sum",
# which ccache hashes in place of the header (pch_external_checksum). clang
# writes the build folder's path into the compiled header, so its bytes differ
# between two clones and every unit using it would miss the cache; the sum is
# taken over what the header is made of instead: the preprocessed text and the
# flags, with the build folder left out.
set -uo pipefail
"$@" || exit $?
out=""
prev=""
for a in "$@"; do
  [ "$prev" = "-o" ] && out="$a"
  prev="$a"
done
case "$out" in
  *.pch) ;;
  *) exit 0 ;;
esac
# The same command, preprocessing only.
args=()
skip=0
for a in "$@"; do
  if [ "$skip" -gt 0 ]; then
    skip=$((skip - 1))
    continue
  fi
  case "$a" in
    -o | -MT | -MF) skip=1 ;;
    -MD | -c) ;;
    -emit-pch) unset 'args[${#args[@]}-1]' ;;  # and the -Xclang before it
    *) args+=("$a") ;;
  esac
done
{
  printf '%s\n' "${args[@]}" | sed "s|$PWD|.|g"
  "${args[@]}" -E -P -o -
} | sha256sum > "$out.sum.tmp" && mv "$out.sum.tmp" "$out.sum"
