# Vistorin: the two commands a sysop needs are `make demo` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo test bench fuzz clean

all: build

build:
	@tools/install-deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVISTORIN_TESTS=OFF >/dev/null
	cmake --build build -j $(JOBS)

demo: build
	cd demo && ../build/vistorin demo.cfg

test:
	@tools/install-deps --test
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DVISTORIN_SANITIZE=ON >/dev/null
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)

bench: build
	cmake --build build -j $(JOBS) --target vistorin_bench
	./build/vistorin_bench

clean:
	rm -rf build build-test build-fuzz
