#!/usr/bin/env bash
# The manual page lints clean, and it, `vistorin --help` and the README name
# the same things: every option of --help is in the page's synopsis and its
# OPTIONS section and the reverse, and every environment variable the code
# reads is in the page's ENVIRONMENT section, in --help and in the README.
# Usage: manpage.sh SOURCE_DIR DOOR
# Without mandoc the rest is checked and the test ends as skipped (77).
set -euo pipefail
src=$1 door=$2
page=$src/docs/vistorin.1
fail=0
skipped=
bad() { echo "FAIL: $*" >&2; fail=1; }

if command -v mandoc >/dev/null; then
  # Warnings and errors; a STYLE note about a referenced page this machine
  # lacks is no fault of the page.
  if ! out=$(mandoc -T lint -W warning "$page" 2>&1) || [ -n "$out" ]; then
    bad "mandoc -T lint:"$'\n'"$out"
  fi
else
  echo "SKIP: mandoc not installed (tools/install-deps --test installs it); no lint"
  skipped=1
fi

help=$("$door" --help)
# Options: "--word" or "-x" standing alone in --help; ".Fl word" in the page
# (which prints as -word).
help_opts=$(grep -oE '(^|[][ |,])--?[a-z][a-z-]*' <<<"$help" | sed 's/^[][ |,]//' | LC_ALL=C sort -u)
section() { awk -v s="$1" '/^\.Sh /{on=($0==".Sh " s)} on' "$page"; }
man_opts() { grep -oE '(^\.|[ ])Fl -?[a-z][a-z-]*' | sed 's/.*Fl /-/' | LC_ALL=C sort -u; }
syn_opts=$(section SYNOPSIS | man_opts)
opt_opts=$(section OPTIONS | man_opts)
[ -n "$help_opts" ] || bad "no option found in --help"
[ "$help_opts" = "$syn_opts" ] || bad "--help and SYNOPSIS differ:"$'\n'"$(diff <(echo "$help_opts") <(echo "$syn_opts"))"
[ "$help_opts" = "$opt_opts" ] || bad "--help and OPTIONS differ:"$'\n'"$(diff <(echo "$help_opts") <(echo "$opt_opts"))"

# Variables: the names the code reads (getenv, Env.Get, Env->Get); a name
# built from a prefix ("FOSSIL_COM" + n) is looked for as that prefix.
vars=$(grep -rhoE '(getenv|Env(\.|->)Get)\("[A-Z][A-Z0-9_]*"' "$src/src" | grep -oE '"[A-Z0-9_]+"' | tr -d '"' | LC_ALL=C sort -u)
[ -n "$vars" ] || bad "no environment variable found in the code"
envsec=$(section ENVIRONMENT)
for v in $vars; do
  grep -qE "(Ev|It) $v" <<<"$envsec" || bad "$v is read by the code but not in the page's ENVIRONMENT"
  grep -q "$v" <<<"$help" || bad "$v is read by the code but not named in --help"
  grep -q "\`$v" "$src/README.md" || bad "$v is read by the code but not in the README"
done
[ $fail -ne 0 ] || [ -z "$skipped" ] || exit 77
exit $fail
