# The commands a newcomer needs. Everything else is plain CMake presets.
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run package asan bench clean

all: build

deps:
	tools/install-deps

configure: deps
	cmake --preset default

build: configure
	cmake --build --preset default -j $(JOBS)

# Every test twice: in the default build, then under AddressSanitizer and UBSan (make asan).
test: build
	ctest --preset default -j $(JOBS)
	$(MAKE) asan

run: build
	./build/natural-chains

# The Debian package, into build/: natural-chains_<version>_<arch>.deb
package: build
	cmake --build --preset default --target package

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# Benchmarks against their budgets, in a Release build of their own (build-bench/).
bench: deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	bench/run-bench build-bench

clean:
	rm -rf build build-asan build-bench
