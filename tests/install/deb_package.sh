#!/usr/bin/env bash
# `make deb`'s package, built by cpack from this build into a scratch
# directory and looked into with dpkg-deb: its name, version, maintainer and
# computed dependencies, and exactly the installed files under /usr. Nothing
# is installed on this machine.
# Usage: deb_package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
for tool in dpkg-deb dpkg-shlibdeps cpack; do
  if ! command -v $tool >/dev/null; then
    echo "SKIP: $tool not installed (tools/install-deps --test installs dpkg-dev)"
    exit 77
  fi
done
out=$(mktemp -d "${TMPDIR:-/tmp}/vistorin-deb-XXXXXX")
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log" >&2; fail "cpack"; }
arch=$(dpkg --print-architecture)
deb=$out/vistorin_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$out")"

info=$(dpkg-deb --info "$deb")
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = vistorin ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), want $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[ -n "$(field Description)" ] || fail "no Description"
# Computed from the binary: the C library, the C++ library, libtelnet, tinfo.
deps=$(field Depends)
for lib in libc6 libstdc++6 libtelnet2 libtinfo6; do
  [[ ", $deps," == *", $lib"[\ ,]* ]] || fail "Depends lacks $lib: $deps"
done

contents=$(dpkg-deb --contents "$deb")
files=$(awk '$1 !~ /^d/ {print $NF}' <<<"$contents" | LC_ALL=C sort)
want=$(LC_ALL=C sort <<'LIST'
./usr/bin/vistorin
./usr/share/doc/vistorin/README.md
./usr/share/man/man1/vistorin.1
./usr/share/vistorin/!VIST10.ASC
./usr/share/vistorin/1.ans
./usr/share/vistorin/2.ans
./usr/share/vistorin/3.ans
./usr/share/vistorin/4.ans
./usr/share/vistorin/5.ans
./usr/share/vistorin/6.ans
./usr/share/vistorin/DOOR.SYS
./usr/share/vistorin/demo.cfg
./usr/share/vistorin/menu.ans
./usr/share/vistorin/remote.cfg
./usr/share/vistorin/remote/DOOR.SYS
LIST
)
[ "$files" = "$want" ] || fail "package files:"$'\n'"$(diff <(echo "$want") <(echo "$files"))"
grep -qE '^-rwxr-xr-x root/root .* \./usr/bin/vistorin$' <<<"$contents" ||
  fail "./usr/bin/vistorin is not an executable owned by root"
echo "deb package: ok"
echo "$info"
