#!/usr/bin/env bash
# `make install` with DESTDIR and PREFIX lays out exactly the door, its manual
# page, the sample board and the README, each a copy of its source; `make
# uninstall` takes every one of them away again.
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
$prefix/share/man/man1/vistorin.1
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

  [ -x "$root$prefix/bin/vistorin" ] || fail "$prefix/bin/vistorin is not executable"
  cmp -s "$src/docs/vistorin.1" "$root$prefix/share/man/man1/vistorin.1" || fail "manual page differs from its source"
  cmp -s "$src/README.md" "$root$prefix/share/doc/vistorin/README.md" || fail "README differs from its source"
  for f in '!VIST10.ASC' menu.ans 1.ans 6.ans DOOR.SYS demo.cfg remote.cfg remote/DOOR.SYS; do
    cmp -s "$src/demo/$f" "$root$prefix/share/vistorin/$f" || fail "share/vistorin/$f differs from demo/$f"
  done
  "$root$prefix/bin/vistorin" --version | grep -q '^Vistorin ' || fail "the installed door does not run"

  make -s -C "$src" uninstall BUILD_DIR="$build" DESTDIR="$root" >/dev/null
  left=$(cd "$root" && find . \( ! -type d -o -name '*vistorin*' \) -print)
  [ -z "$left" ] || fail "left after make uninstall from $prefix:"$'\n'"$left"
done
echo "install layout: ok"
