# SPDX-License-Identifier: GPL-3.0-or-later
# The commands a newcomer needs. Everything else is plain CMake presets.
JOBS ?= $(shell nproc)
# What each command installs first: groups of tools/packages.txt (tools/install-deps).
RUNNING := build run
TESTING := $(RUNNING) tests real-environment windows packaging release-chroot

.PHONY: all build run test package dist asan bench windows test-windows clean

all: build

# The program, and the tests that need nothing more than it (none until GoogleTest is there).
build:
	tools/install-deps $(RUNNING)
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

run:
	tools/install-deps $(RUNNING)
	cmake --preset default
	cmake --build --preset default -j $(JOBS) --target natural-chains
	./build/natural-chains

# Every test: in the default build, then under AddressSanitizer and UBSan (make asan), then
# the Windows build under Wine (make test-windows). Every suite is configured: a tool that is
# missing fails the configure step with its name.
test:
	tools/install-deps $(TESTING)
	cmake --preset default -DNATURAL_CHAINS_TESTS=every
	cmake --build --preset default -j $(JOBS)
	ctest --preset default -j $(JOBS)
	$(MAKE) asan
	$(MAKE) test-windows

# The Debian packages, built from debian/ by dpkg-buildpackage, into build/:
# natural-chains_<version>_<arch>.deb, its -dbgsym package, .changes and .buildinfo. With
# RELEASE=trixie or RELEASE=bookworm, for that Debian release, in a clean chroot of it (as
# root), into build/<release>/.
package:
ifeq ($(RELEASE),)
	tools/install-deps --build-depends
	tools/build-deb build
else
	tools/install-deps release-chroot
	tools/build-deb --release $(RELEASE) build/$(RELEASE)
endif

# The release of the commit checked out, into build/dist/: natural-chains-<version>.tar.xz and
# the Debian source package built from it (tools/make-dist).
dist:
	tools/install-deps --build-depends
	tools/make-dist build/dist

asan:
	tools/install-deps $(TESTING)
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# Benchmarks against their budgets, in a Release build of their own (build-bench/).
bench:
	tools/install-deps $(RUNNING) real-environment benchmarks
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	bench/run-bench build-bench

# The Windows program and its installers, cross-built into build-windows/. The static Qt for
# Windows is built from Debian's source once per machine (tools/windows/build-qt, some minutes)
# and kept in ~/.cache/natural-chains/. The pictures and the design's places come from the
# Linux build.
windows:
	tools/install-deps $(RUNNING) windows
	cmake --preset default
	cmake --build --preset default -j $(JOBS)
	qt=$$(tools/windows/build-qt) && \
	  NATURAL_CHAINS_QT_WINDOWS=$$qt cmake --preset windows && \
	  NATURAL_CHAINS_QT_WINDOWS=$$qt cmake --build --preset windows -j $(JOBS)

# The Windows build's tests, under Wine: the model and widget tests, the real program on a
# private X server, the installer.
test-windows: windows
	tools/install-deps $(RUNNING) tests real-environment windows
	ctest --preset windows -j $(JOBS)

clean:
	rm -rf build build-asan build-bench build-windows
