# SPDX-License-Identifier: GPL-3.0-or-later
# The commands a newcomer needs. Everything else is plain CMake presets.
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run package dist asan bench windows test-windows clean

all: build

deps:
	tools/install-deps

configure: deps
	cmake --preset default

build: configure
	cmake --build --preset default -j $(JOBS)

# Every test: in the default build, then under AddressSanitizer and UBSan (make asan), then
# the Windows build under Wine (make test-windows).
test: build
	ctest --preset default -j $(JOBS)
	$(MAKE) asan
	$(MAKE) test-windows

run: build
	./build/natural-chains

# The Debian packages, built from debian/ by dpkg-buildpackage, into build/:
# natural-chains_<version>_<arch>.deb, its -dbgsym package, .changes and .buildinfo.
package: deps
	tools/build-deb build

# The release of the commit checked out, into build/dist/: natural-chains-<version>.tar.xz and
# the Debian source package built from it (tools/make-dist).
dist: deps
	tools/make-dist build/dist

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# Benchmarks against their budgets, in a Release build of their own (build-bench/).
bench: deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	bench/run-bench build-bench

# The Windows program and its installer, cross-built into build-windows/. The static Qt for
# Windows is built from Debian's source once per machine (tools/windows/build-qt, some minutes)
# and kept in ~/.cache/natural-chains/. The pictures and the design's places come from the
# Linux build.
windows: build
	qt=$$(tools/windows/build-qt) && \
	  NATURAL_CHAINS_QT_WINDOWS=$$qt cmake --preset windows && \
	  NATURAL_CHAINS_QT_WINDOWS=$$qt cmake --build --preset windows -j $(JOBS)

# The Windows build's tests, under Wine: the model and widget tests, the real program on a
# private X server, the installer.
test-windows: windows
	ctest --preset windows -j $(JOBS)

clean:
	rm -rf build build-asan build-bench build-windows
