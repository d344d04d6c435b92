#!/usr/bin/env bash
# `make deb`'s package, built by cpack from the release build into a scratch
# directory. Nothing is installed on this machine. One of:
#   contents   its name, version, maintainer and computed dependencies, and
#              exactly its files (looked into with dpkg-deb)
#   lintian    lintian finds nothing in it, not even information or
#              pedantic tags (skipped when lintian is not installed)
#   uninstall  `make uninstall` after `make install` and `make deb` from one
#              build takes away what make install put there and leaves the
#              package's files alone (the package unpacked under DESTDIR
#              stands for it installed)
# Usage: deb_package.sh SOURCE_DIR RELEASE_DIR VERSION MODE
set -euo pipefail
src=$1 build=$2 version=$3 mode=$4
for tool in dpkg-deb dpkg-shlibdeps cpack; do
  if ! command -v $tool >/dev/null; then
    echo "SKIP: $tool not installed (tools/install-deps --test installs dpkg-dev)"
    exit 77
  fi
done
if [ "$mode" = lintian ] && ! command -v lintian >/dev/null; then
  echo "SKIP: lintian not installed (tools/install-deps --test installs it); the package is not linted"
  exit 77
fi
out=$(mktemp -d "${TMPDIR:-/tmp}/vistorin-deb-XXXXXX")
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

make_deb() {
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log" >&2; fail "cpack"; }
  deb=$out/vistorin_${version}_$(dpkg --print-architecture).deb
  [ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$out")"
}

# Every file under a root with its mode and checksum, to tell it unchanged.
tree_state() { (cd "$1" && find . -printf '%y %m %p\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort -k2); }

case $mode in
contents)
  make_deb
  arch=$(dpkg --print-architecture)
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
./usr/share/doc/vistorin/changelog.gz
./usr/share/doc/vistorin/copyright
./usr/share/lintian/overrides/vistorin
./usr/share/man/man1/vistorin.1.gz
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
  # The changelog's latest entry is this version.
  dpkg-deb -x "$deb" "$out/root"
  top=$(gzip -dc "$out/root/usr/share/doc/vistorin/changelog.gz" | head -1)
  [[ $top == "vistorin ($version) "* ]] || fail "changelog starts: $top (want version $version)"
  echo "deb package: ok"
  dpkg-deb --info "$deb"
  ;;
lintian)
  make_deb
  # Run as root lintian says it would rather not be; that is no finding.
  found=$(lintian --display-info --pedantic "$deb" 2>&1 | grep -v '^running with root privileges is not recommended!$' || true)
  [ -z "$found" ] || fail "lintian $(basename "$deb"):"$'\n'"$found"
  echo "lintian: nothing found in $(basename "$deb") ($(lintian --version))"
  ;;
uninstall)
  root=$out/root
  make_deb
  dpkg-deb -x "$deb" "$root"
  before=$(tree_state "$root")
  # make install elsewhere under the same root, then make deb again: cpack
  # rewrites cmake's install_manifest.txt with the package's /usr paths.
  make -s -C "$src" install-built BUILD_DIR="$build" DESTDIR="$root" PREFIX=/opt/door >/dev/null
  [ -x "$root/opt/door/bin/vistorin" ] || fail "make install put no door under /opt/door"
  make_deb
  make -s -C "$src" uninstall BUILD_DIR="$build" DESTDIR="$root" >/dev/null || fail "make uninstall"
  [ -z "$(find "$root/opt/door" ! -type d)" ] || fail "left after make uninstall:"$'\n'"$(find "$root/opt/door" ! -type d)"
  after=$(tree_state "$root" | grep -v ' \./opt')
  [ "$before" = "$after" ] || fail "make uninstall changed the package's files:"$'\n'"$(diff <(echo "$before") <(echo "$after"))"
  # With only the package there, make uninstall has nothing to do.
  again=$(make -s -C "$src" uninstall BUILD_DIR="$build" DESTDIR="$root") || fail "make uninstall with nothing installed"
  [[ $again == "nothing to uninstall"* ]] || fail "make uninstall with nothing installed says: $again"
  [ "$before" = "$(tree_state "$root" | grep -v ' \./opt')" ] || fail "make uninstall with nothing installed changed files"
  echo "make uninstall after make deb: ok (the package's $(grep -c '^f' <<<"$before") files left alone)"
  ;;
*) fail "unknown mode $mode" ;;
esac
