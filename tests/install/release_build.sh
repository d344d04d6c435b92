#!/usr/bin/env bash
# The release build `make build` makes (optimised, hardened, no tests), in a
# tree of the test build's own, for the package tests: `make deb` packages
# that build, not the test build with its sanitizers.
# Usage: release_build.sh SOURCE_DIR RELEASE_DIR
set -euo pipefail
src=$1 rel=$2
cmake -S "$src" -B "$rel" -DCMAKE_BUILD_TYPE=Release -DVISTORIN_TESTS=OFF >/dev/null
cmake --build "$rel" -j 4 --target vistorin vistorin_docs
