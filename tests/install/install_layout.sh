#!/usr/bin/env bash
# `make install` with DESTDIR and PREFIX lays out exactly the door, its manual
# page, the sample board and the documentation, each made from its source;
# `make uninstall` takes every one of them away again, also when some are
# already gone, and a second `make uninstall` has nothing left to do.
# Usage: install_layout.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1 build=$2
stage=$(mktemp -d "${TMPDIR:-/tmp}/vistorin-install-XXXXXX")
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

for prefix in /usr/local /opt/door; do
  root=$stage/root
  rm -rf "$root"
  make -s -C "$src" install-built BUILD_DIR="$build" DESTDIR="$root" PREFIX="$prefix" >/dev/null
  expected=$(cat <<LIST
$prefix/bin/vistorin
$prefix/share/doc/vistorin/README.md
$prefix/share/doc/vistorin/changelog.gz
$prefix/share/doc/vistorin/copyright
$prefix/share/man/man1/vistorin.1.gz
$prefix/share/vistorin/!VIST10.ASC
$prefix/share/vistorin/1.ans
$prefix/share/vistorin/2.ans
$prefix/share/vistorin/3.ans
$prefix/share/vistorin/4.ans
$prefix/share/vistorin/5.ans
$prefix/share/vistorin/6.ans
$prefix/share/vistorin/DOOR.SYS
$prefix/share/vistorin/demo.cfg
$prefix/share/vistorin/menu.ans
$prefix/share/vistorin/remote.cfg
$prefix/share/vistorin/remote/DOOR.SYS
LIST
)
  actual=$(cd "$root" && find . ! -type d | sed 's|^\.||' | LC_ALL=C sort)
  [ "$actual" = "$(LC_ALL=C sort <<<"$expected")" ] ||
    fail "installed under $prefix:"$'\n'"$(diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual"))"

  doc=$root$prefix/share/doc/vistorin
  [ -x "$root$prefix/bin/vistorin" ] || fail "$prefix/bin/vistorin is not executable"
  cmp -s "$src/docs/vistorin.1" <(gzip -dc "$root$prefix/share/man/man1/vistorin.1.gz") || fail "manual page differs from its source"
  cmp -s "$src/packaging/changelog" <(gzip -dc "$doc/changelog.gz") || fail "changelog differs from its source"
  cmp -s "$src/README.md" "$doc/README.md" || fail "README differs from its source"
  # The copyright file is LICENSE in Debian's machine-readable form: its
  # holder, and the permission text line for line (indented, " ." for an
  # empty line).
  head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright: no Format line"
  holder=$(sed -n 's/^Copyright (c) //p' "$src/LICENSE")
  grep -qx "Copyright: $holder" "$doc/copyright" || fail "copyright does not name \"$holder\""
  grant=$(sed -n '/^Permission is hereby granted/,/^SOFTWARE\.$/p' "$src/LICENSE" | sed 's/^$/./; s/^/ /')
  [ -n "$grant" ] || fail "LICENSE has no permission text"
  grep -qF -- "$grant" <(sed -n '/^License: Expat$/,$p' "$doc/copyright" | tail -n +2) || fail "copyright lacks the text of LICENSE"
  for f in '!VIST10.ASC' menu.ans 1.ans 6.ans DOOR.SYS demo.cfg remote.cfg remote/DOOR.SYS; do
    cmp -s "$src/demo/$f" "$root$prefix/share/vistorin/$f" || fail "share/vistorin/$f differs from demo/$f"
  done
  "$root$prefix/bin/vistorin" --version | grep -q '^Vistorin ' || fail "the installed door does not run"

  if [ "$prefix" = /opt/door ]; then
    # Taken away by hand already: make uninstall passes over it.
    rm -rf "$root$prefix/share/vistorin/remote" "$root$prefix/share/man/man1/vistorin.1.gz"
  fi
  make -s -C "$src" uninstall BUILD_DIR="$build" DESTDIR="$root" >/dev/null || fail "make uninstall from $prefix"
  left=$(cd "$root" && find . \( ! -type d -o -name '*vistorin*' \) -print)
  [ -z "$left" ] || fail "left after make uninstall from $prefix:"$'\n'"$left"
  again=$(make -s -C "$src" uninstall BUILD_DIR="$build" DESTDIR="$root") || fail "a second make uninstall fails"
  [[ $again == "nothing to uninstall"* ]] || fail "a second make uninstall says: $again"
done
echo "install layout: ok"
