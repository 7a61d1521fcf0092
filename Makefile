# Front door of the build. Everything real lives in CMake; this file only makes
# sure the tools are there, configures once and runs what was asked for.

BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX   ?= /usr/local
DESTDIR  ?=
PACKAGES := cmake ninja-build g++ make libgtest-dev zlib1g-dev zip unzip clang libclang-rt-14-dev

.PHONY: all deps configure build test fuzz demo install install-files bench clean

all: build

# A package counts as present when dpkg says it is installed. Missing ones are
# installed when we run as root (a fresh CI machine); anyone else gets the
# apt-get line to run.
deps:
	@missing=""; \
	for p in $(PACKAGES); do \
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

configure: deps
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

test: build
	@cd $(BUILD) && $(CTEST)
	$(call configure_dir,$(SAN_BUILD),-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON)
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
demo: build
	@sh demo/run-demo.sh $(BUILD)

# The three tools into $(DESTDIR)$(PREFIX)/bin, the manual pages into
# $(DESTDIR)$(PREFIX)/share/man/man1. install-files copies from an existing
# build without building (the tests use it on their own build).
BINDIR  = $(DESTDIR)$(PREFIX)/bin
MAN1DIR = $(DESTDIR)$(PREFIX)/share/man/man1

install: build
	@$(MAKE) --no-print-directory install-files

install-files:
	install -d "$(BINDIR)" "$(MAN1DIR)"
	install -m 755 "$(BUILD)/src/driver/vesk" "$(BUILD)/tools/veskutil" tools/vesk-unzip "$(BINDIR)"
	install -m 644 man/vesk.1 man/veskutil.1 "$(MAN1DIR)"

# The benchmark: a Release build of its own, then bench/bench.py, which makes
# its workloads in a fresh folder under $TMPDIR (or /tmp) and prints the table
# (also left there as bench.md). SIZES and RUNS choose the packet sizes and
# the runs per point; BENCH_ARGS passes anything else to bench.py.
# crashmail, the Debian tosser the imports are set beside, is installed like
# the build's packages when we run as root; anyone else is told how, and the
# benchmark runs without those figures.
BENCH_BUILD ?= build-release
SIZES       ?= 1000,10000,50000
RUNS        ?= 3
BENCH_ARGS  ?=
BENCH_PEER  := crashmail

bench: deps
	@if ! dpkg-query -W -f='$${Status}' $(BENCH_PEER) 2>/dev/null | grep -q 'install ok installed'; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing: $(BENCH_PEER)"; \
	    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $(BENCH_PEER); } || \
	      echo "$(BENCH_PEER) could not be installed: the benchmark runs without it"; \
	  else \
	    echo "For the figures beside $(BENCH_PEER), run: sudo apt-get install $(BENCH_PEER)"; \
	  fi; \
	fi
	$(call configure_dir,$(BENCH_BUILD),-DCMAKE_BUILD_TYPE=Release)
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target vesk veskutil
	@python3 bench/bench.py --build $(BENCH_BUILD) --sizes $(SIZES) --runs $(RUNS) $(BENCH_ARGS)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
