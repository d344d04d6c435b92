#!/usr/bin/env bash
# What a fresh Debian machine needs is said in two places that must agree:
# tools/install-deps installs it, and the README's "Needs:" paragraph names
# it for a sysop who builds without root. Every package install-deps can
# install is named there and the reverse, and every program the build
# requires (find_program ... REQUIRED in CMakeLists.txt) is one install-deps
# looks for, so that `make tidy` and the rest find what they run.
# Usage: build_deps.sh SOURCE_DIR
set -euo pipefail
src=$1
deps=$src/tools/install-deps
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }

installs=$(grep -oE 'need\+=\([a-z0-9.+-]+\)' "$deps" | sed 's/need+=(//; s/)//' | LC_ALL=C sort -u)
# "Needs: Debian 12 (or similar) with `...` (and `...` for the tests...": the
# names in those backticks.
needs=$(awk '/^Needs:/{on=1} on' "$src/README.md" | tr '\n' ' ' | sed 's/ for the tests.*//' |
  grep -oE '`[^`]+`' | tr -d '`' | tr ' ' '\n' | grep -E '^[a-z0-9][a-z0-9.+-]*$' | LC_ALL=C sort -u)
[ -n "$installs" ] || bad "no package found in tools/install-deps"
[ -n "$needs" ] || bad "no package found in the README's Needs: paragraph"
for p in $installs; do
  grep -qxF "$p" <<<"$needs" || bad "tools/install-deps installs $p, which the README's Needs: does not name"
done
for p in $needs; do
  grep -qxF "$p" <<<"$installs" || bad "the README's Needs: names $p, which tools/install-deps does not install"
done

# find_program(VAR NAMES a b ... REQUIRED): install-deps looks for one of them.
while read -r names; do
  found=
  for n in $names; do grep -qE "command -v $n( |>)" "$deps" && found=1; done
  [ -n "$found" ] || bad "CMakeLists.txt requires one of: $names; tools/install-deps does not look for it"
done < <(grep -ohE 'find_program\([A-Z_]+ NAMES [^)]* REQUIRED' "$src/CMakeLists.txt" |
  sed -E 's/find_program\([A-Z_]+ NAMES //; s/ REQUIRED//')
exit $fail
