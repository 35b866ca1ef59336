# The commands a newcomer needs. Everything else is plain CMake presets.
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run package asan clean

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

clean:
	rm -rf build build-asan
