# Front door of the build. Everything real lives in CMake; this file only makes
# sure the tools are there, configures once and runs what was asked for.

BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX   ?= /usr/local
DESTDIR  ?=
# What the program needs to be built, and what the tests add: GoogleTest,
# the archivers the end-to-end tests run, clang for the sanitizer build and
# dpkg-dev for the package. `make` and `make install` need only the first.
BUILD_PACKAGES := cmake ninja-build g++ make zlib1g-dev libarchive-dev libisal-dev libncurses-dev
TEST_PACKAGES  := libgtest-dev zip unzip clang libclang-rt-14-dev dpkg-dev

.PHONY: all deps build-deps configure build test fuzz demo install install-files bench deb deb-check clean

all: build

# A package counts as present when dpkg says it is installed. Missing ones are
# installed when we run as root (a fresh CI machine); anyone else gets the
# apt-get line to run. $(1) is the list.
define need_packages
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "Missing Debian packages. Run:"; \
	    echo "  sudo apt-get install$$missing"; \
	    exit 1; \
	  fi; \
	fi
endef

build-deps:
	$(call need_packages,$(BUILD_PACKAGES))

deps:
	$(call need_packages,$(BUILD_PACKAGES) $(TEST_PACKAGES))

# A Debian package a target can do without: installed like those above when
# we run as root; anyone else is told how, and the target goes on without it.
# $(1) is the package, $(2) what is done without it (no commas).
define offer_package
	@if ! dpkg-query -W -f='$${Status}' $(1) 2>/dev/null | grep -q 'install ok installed'; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing: $(1)"; \
	    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $(1); } || \
	      echo "$(1) could not be installed: $(2)"; \
	  else \
	    echo "$(1) is not installed: $(2). To have it, run: sudo apt-get install $(1)"; \
	  fi; \
	fi
endef

# Every build directory is made for Ninja: on a terminal its progress is one
# line that rewrites itself, elsewhere one line a step, and a failing compile
# is shown with its command and its whole error. A directory configured
# earlier for another generator is configured afresh (CMake does not switch
# one in place); the sources are then compiled once more.
GENERATOR := Ninja
define configure_dir
	@if [ -f $(1)/CMakeCache.txt ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=$(GENERATOR)' $(1)/CMakeCache.txt; then \
	  rm -rf $(1)/CMakeCache.txt $(1)/CMakeFiles; \
	fi
	@cmake -S . -B $(1) -G $(GENERATOR) $(2) >/dev/null
endef

# ctest's progress is one line too on a terminal; a failing test still
# shows its whole output.
CTEST = ctest --progress --output-on-failure -j $(JOBS)

# The build directory keeps whether it builds the tests (VESK_TESTS): a new
# one builds them when GoogleTest is there; make test turns them on.
configure: build-deps
	$(call configure_dir,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The suite runs twice: in the ordinary build, then in $(SAN_BUILD), where
# everything (the programs the end-to-end tests run included) is built with
# AddressSanitizer and UndefinedBehaviorSanitizer, so a memory error, a leak
# or undefined behaviour anywhere fails the test that met it. It is built
# with clang, the compiler of the fuzz targets, whose sanitizers check more
# (a null pointer given to memcpy, for one), and as a Debug build: the
# sanitizers need no optimiser, and it compiles faster.
SAN_BUILD ?= build-asan

test: deps
	$(call configure_dir,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_TESTS=ON)
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && $(CTEST)
	@$(MAKE) --no-print-directory deb-check
	$(call configure_dir,$(SAN_BUILD),-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON -DVESK_TESTS=ON)
	@cmake --build $(SAN_BUILD) -j $(JOBS)
	@cd $(SAN_BUILD) && $(CTEST)

# The fuzz targets of tests/fuzz, built with clang and libFuzzer in
# $(FUZZ_BUILD) and run FUZZ_SECONDS each, FUZZ_PARALLEL at a time (the
# suite itself only replays their corpora). FUZZ_TARGETS picks some of them
# (names as in tests/fuzz/NAME_fuzz.cpp). What a run finds is left in
# $(FUZZ_BUILD)/fuzz-work/TARGET/.
FUZZ_BUILD    ?= build-fuzz
FUZZ_SECONDS  ?= 60
FUZZ_PARALLEL ?= $(JOBS)
FUZZ_TARGETS  ?=

fuzz: deps
	$(call configure_dir,$(FUZZ_BUILD),-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_FUZZ=ON)
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	@tests/fuzz/run_fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_PARALLEL) $(FUZZ_TARGETS)

# The sample BBS: demo/run-demo.sh builds it afresh in demo/run/ from the text
# files in demo/, runs an import and an export on it and prints what happened.
demo: deps build
	@sh demo/run-demo.sh $(BUILD)

# The three tools into $(DESTDIR)$(PREFIX)/bin, the manual pages (as the
# build made them, with the project version) into
# $(DESTDIR)$(PREFIX)/share/man/man1. install builds only the three programs
# (none of the tests, whatever the build directory holds) and needs only the
# build packages; install-files copies from an existing build without
# building (the tests use it on their own build).
BINDIR  = $(DESTDIR)$(PREFIX)/bin
MAN1DIR = $(DESTDIR)$(PREFIX)/share/man/man1

install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target vesk veskutil vesk-unzip
	@$(MAKE) --no-print-directory install-files

install-files:
	install -d "$(BINDIR)" "$(MAN1DIR)"
	install -m 755 "$(BUILD)/src/driver/vesk" "$(BUILD)/tools/veskutil" "$(BUILD)/vesk-unzip" "$(BINDIR)"
	install -m 644 "$(BUILD)/man/vesk.1" "$(BUILD)/man/veskutil.1" "$(BUILD)/man/vesk-unzip.1" "$(MAN1DIR)"

# The benchmark: a Release build of its own, then bench/bench.py, which makes
# its workloads in a fresh folder under $TMPDIR (or /tmp) and prints the table
# (also left there as bench.md). SIZES and RUNS choose the packet sizes and
# the runs per point; BENCH_ARGS passes anything else to bench.py.
# crashmail, the Debian tosser the imports are set beside, is offered like
# any optional package (offer_package).
BENCH_BUILD ?= build-release
# The Release tree of the benchmark and the package is built with Debian's
# hardening flags (dpkg-buildflags with hardening=+all: fortify, the stack
# protector, PIE, relro and BIND_NOW), so that the benchmark measures the
# program as it is shipped. -Wdate-time is left out: the title window shows
# the build's date on purpose.
BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
RELEASE_CONFIG = -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_C_FLAGS=$$($(BUILDFLAGS) CPPFLAGS | sed 's/-Wdate-time *//') $$($(BUILDFLAGS) CFLAGS)" \
  "-DCMAKE_CXX_FLAGS=$$($(BUILDFLAGS) CPPFLAGS | sed 's/-Wdate-time *//') $$($(BUILDFLAGS) CXXFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$$($(BUILDFLAGS) LDFLAGS)"
SIZES       ?= 1000,10000,50000
RUNS        ?= 3
BENCH_ARGS  ?=
BENCH_PEER  := crashmail

bench: deps
	$(call offer_package,$(BENCH_PEER),the benchmark runs without its figures)
	$(call configure_dir,$(BENCH_BUILD),$(RELEASE_CONFIG))
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target vesk veskutil vesk-unzip
	@python3 bench/bench.py --build $(BENCH_BUILD) --sizes $(SIZES) --runs $(RUNS) $(BENCH_ARGS)

# The Debian package vesk-max_1.00-1_ARCH.deb (names and fields in
# packaging/package.conf), built by packaging/make-deb.sh from a Release
# build of vesk, veskutil and vesk-unzip in $(DEB_BUILD), the benchmark's tree, and left
# in $(DEB_DIR). deb-check checks it without installing it
# (packaging/check-deb.sh), with lintian where it can be had; make test runs
# it.
DEB_BUILD ?= $(BENCH_BUILD)
DEB_DIR   ?= $(DEB_BUILD)

# The package needs the build packages and dpkg-dev, none of the tests'.
deb:
	$(call need_packages,$(BUILD_PACKAGES) dpkg-dev)
	$(call configure_dir,$(DEB_BUILD),$(RELEASE_CONFIG))
	@cmake --build $(DEB_BUILD) -j $(JOBS) --target vesk veskutil vesk-unzip
	@sh packaging/make-deb.sh $(DEB_BUILD) $(DEB_DIR)

deb-check: deb
	$(call offer_package,lintian,the package is not linted)
	@sh packaging/check-deb.sh $(DEB_DIR)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
