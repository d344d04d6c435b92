# Vistorin: the two commands a sysop needs are `make demo` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# make install: PREFIX (default /usr/local), DESTDIR for a staging root.
PREFIX ?= /usr/local
DESTDIR ?=
BUILD_DIR ?= build

.PHONY: all build demo board test test-build unit tidy bench fuzz clean install install-built uninstall deb

all: build

build:
	@tools/install-deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVISTORIN_TESTS=OFF >/dev/null
	cmake --build build -j $(JOBS)

# The door's exit code is its answer to the board, not a build failure:
# it is reported in one line and make succeeds. The door is the sysop's
# screen and keyboard: with standard input or output not a terminal (a
# pipe to tee, a CI job) it would wait for keys nobody can type, so it is
# not started.
demo:
	@test -t 0 && test -t 1 || { echo "make demo runs the door in this terminal: standard input and output must be a terminal, not a pipe or file (no door started)" >&2; exit 1; }
	@$(MAKE) --no-print-directory build
	@cd demo && ../build/vistorin demo.cfg; code=$$?; \
	  echo "vistorin ended with exit code $$code: $$(../build/vistorin --exit-code $$code)"

# A trial telnet board on 127.0.0.1 port 2323: call it with `telnet 127.0.0.1 2323`.
# BOARD_ARGS passes options (tools/trialboard.py --help), e.g. BOARD_ARGS="--port 2424".
board: build
	@tools/install-deps --board
	python3 tools/trialboard.py $(BOARD_ARGS)

# The test build: Debug with AddressSanitizer and UBSan in build-test/.
# WERROR=ON makes every warning of our code an error (.ci/run builds so).
WERROR ?= OFF
test-build:
	@tools/install-deps --test
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DVISTORIN_SANITIZE=ON -DVISTORIN_WERROR=$(WERROR) >/dev/null

test: test-build
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)

# The unit tests alone, in seconds: only their program is built
# (ctest -L e2e and -L fuzz pick the others in build-test/).
unit: test-build
	cmake --build build-test -j $(JOBS) --target unit_tests
	cd build-test && ctest --output-on-failure -j $(JOBS) -L unit

# Every source of ours through clang-tidy (the checks in .clang-tidy; any
# finding fails the build), in build-tidy/.
tidy:
	@tools/install-deps --test
	cmake -S . -B build-tidy -DVISTORIN_CLANG_TIDY=ON >/dev/null
	cmake --build build-tidy -j $(JOBS)

bench: build
	cmake --build build -j $(JOBS) --target vistorin_bench
	./build/vistorin_bench

# libFuzzer targets (clang, ASan and UBSan) in build-fuzz/: fuzz_<name>,
# each run as ./build-fuzz/fuzz/fuzz_<name> fuzz/corpus/<name> (see fuzz/README.md).
fuzz:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DVISTORIN_FUZZ=ON -DVISTORIN_TESTS=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target fuzz_all

# The door, its manual page, the sample board and the documentation under
# PREFIX; the list of what was installed is kept in
# $(BUILD_DIR)/make_install_manifest.txt for `make uninstall` (give it the
# same DESTDIR). It is kept apart from cmake's own install_manifest.txt,
# which cpack (make deb) rewrites with the package's /usr paths.
INSTALL_MANIFEST = $(BUILD_DIR)/make_install_manifest.txt

install: build
	@$(MAKE) --no-print-directory install-built

install-built:
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"
	mv -f $(BUILD_DIR)/install_manifest.txt $(INSTALL_MANIFEST)

# Takes away the files listed and then the door's own directories when they
# are empty; what is already gone is passed over, and with no list there is
# nothing to do.
uninstall:
	@if [ ! -f $(INSTALL_MANIFEST) ]; then \
	  echo "nothing to uninstall: make install has installed nothing from $(BUILD_DIR) (no $(INSTALL_MANIFEST)); a package is removed with apt-get remove vistorin"; \
	else \
	  set -e; \
	  sed 's|^|$(DESTDIR)|' $(INSTALL_MANIFEST) | xargs -r -d '\n' rm -fv; \
	  sed -n 's|^|$(DESTDIR)|; s|/[^/]*$$||p' $(INSTALL_MANIFEST) | grep -E '/share/(doc/)?vistorin(/remote)?$$' | sort -ru | \
	    while read -r dir; do [ ! -d "$$dir" ] || rmdir -v --ignore-fail-on-non-empty "$$dir"; done; \
	  rm -f $(INSTALL_MANIFEST); \
	fi

# build/vistorin_<version>_<arch>.deb: the same files under /usr, and
# lintian's overrides (packaging/).
deb: build
	@command -v dpkg-shlibdeps >/dev/null || { echo "make deb needs dpkg-shlibdeps: apt-get install dpkg-dev" >&2; exit 1; }
	cd build && cpack -G DEB

clean:
	rm -rf build build-test build-fuzz build-tidy
