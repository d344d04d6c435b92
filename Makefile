# Vistorin: the two commands a sysop needs are `make demo` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo board test bench fuzz clean

all: build

build:
	@tools/install-deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVISTORIN_TESTS=OFF >/dev/null
	cmake --build build -j $(JOBS)

demo: build
	cd demo && ../build/vistorin demo.cfg

# A trial telnet board on 127.0.0.1 port 2323: call it with `telnet 127.0.0.1 2323`.
# BOARD_ARGS passes options (tools/trialboard.py --help), e.g. BOARD_ARGS="--port 2424".
board: build
	@tools/install-deps --board
	python3 tools/trialboard.py $(BOARD_ARGS)

test:
	@tools/install-deps --test
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DVISTORIN_SANITIZE=ON >/dev/null
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)

bench: build
	cmake --build build -j $(JOBS) --target vistorin_bench
	./build/vistorin_bench

# libFuzzer targets (clang, ASan and UBSan) in build-fuzz/: fuzz_<name>,
# each run as ./build-fuzz/fuzz/fuzz_<name> fuzz/corpus/<name> (see fuzz/README.md).
fuzz:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DVISTORIN_FUZZ=ON -DVISTORIN_TESTS=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target fuzz_all

clean:
	rm -rf build build-test build-fuzz
