# Fernwick: `make` builds, `make test` installs what the tests need and runs them all,
# `make bench` prints the benchmark table (`make bench-all`: every benchmark program's own
# report), `make sanitize` runs the unit tests under ASan/UBSan (`make sanitize-e2e` the
# end-to-end and load tests with every program built with them),
# `make fuzz FUZZ_SECONDS=N` runs each libFuzzer target for N seconds (clang build;
# FUZZ_WORKERS=K: K processes per target, or "K name=N ..." to give some targets N),
# `make demo` runs the door locally on a sample BBS under build/ (made once, then kept),
# `make load NODES=8 WRITES=10000` runs the load test at full size, `make soak MINUTES=30`
# the soak test for that long, `make format` formats the sources, `make format-check`
# lists the files it would change. `make` and `make demo` need only a C++ compiler and
# CMake; the tests are configured when GoogleTest is there (`make test` installs it).
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
DEMO_BBS   ?= $(BUILD)/demo-bbs
# make test runs each fuzz target briefly: its seed corpus, then this many seconds.
FUZZ_TEST_SECONDS ?= 3
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= 1
# Ninja where it is installed, CMake's default generator otherwise.
GENERATOR  ?= $(if $(shell command -v ninja 2>/dev/null),-G Ninja)
# WERROR=ON makes warnings errors in every build made (.ci/run sets it); CMAKE_FLAGS are
# further -D options for every build directory.
WERROR     ?=
CMAKE_ARGS  = $(CMAKE_FLAGS) $(if $(WERROR),-DFERNWICK_WERROR=$(WERROR))
RELEASE     = -DCMAKE_BUILD_TYPE=RelWithDebInfo
SOURCES     = $(shell git ls-files -- '*.cpp' '*.h')

# $(call configure,DIR,NEW,ALWAYS): a new build directory is made with the generator and
# the NEW and ALWAYS options; an existing one is configured again when there are ALWAYS
# options or CMAKE_ARGS to give it (CMake keeps the rest, and searches again for a
# GoogleTest it did not find before).
configure = $(if $(wildcard $(1)/CMakeCache.txt),$(if $(strip $(3) $(CMAKE_ARGS)),cmake -S . -B $(1) $(3) $(CMAKE_ARGS) >/dev/null),cmake -S . -B $(1) $(GENERATOR) $(2) $(3) $(CMAKE_ARGS))

.PHONY: all with-tests test deps bench bench-all sanitize sanitize-e2e fuzz fuzz-build demo load soak \
        format format-check clean

all:
	$(call configure,$(BUILD),$(RELEASE))
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@tests/install-deps.sh

# The main build with its tests, GoogleTest installed first and then required.
with-tests: deps
	$(call configure,$(BUILD),$(RELEASE),-DFERNWICK_TESTS=ON)
	cmake --build $(BUILD) -j $(JOBS)

test: with-tests fuzz-build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_TEST_SECONDS) $(JOBS)

# The table's figures come from the benchmark programs, run one after the other; the
# build's messages go to standard error, so that standard output is the table alone.
# Google Benchmark comes with the test tools, installed when missing.
bench:
	@$(MAKE) --no-print-directory with-tests >&2
	@$(BUILD)/bench/bench-table

bench-all: with-tests
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# The load test at full size: NODES test nodes of WRITES locked record writes each.
NODES  ?= 8
WRITES ?= 10000
load: with-tests
	tests/node/load.sh $(BUILD) $(NODES) $(WRITES)

# The soak test for MINUTES minutes: the door driven through its console beside two nodes.
MINUTES ?= 30
soak: with-tests
	cd $(BUILD) && FERNWICK_SOAK_SECONDS=$$(( $(MINUTES) * 60 )) tests/e2e_tests --gtest_filter='Soak.*'

SANITIZE = -DCMAKE_BUILD_TYPE=Debug -DFERNWICK_SANITIZE=ON
sanitize: deps
	$(call configure,$(ASAN_BUILD),$(SANITIZE),-DFERNWICK_TESTS=ON)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# The end-to-end and load tests against the sanitized programs of build-asan/. A finding
# ends the process that made it. ASan's and LSan's reports go to SANITIZER_LOGS, one file
# a process; UBSan's runtime writes to standard error whatever log_path says when it runs
# beside ASan's, so its reports are found in the tests' output (the harness passes on what
# the programs under tmux show). Any report fails the run.
SANITIZER_LOGS = $(abspath $(ASAN_BUILD))/sanitizer-logs
sanitize-e2e: deps
	$(call configure,$(ASAN_BUILD),$(SANITIZE),-DFERNWICK_TESTS=ON)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	rm -rf $(SANITIZER_LOGS) && mkdir -p $(SANITIZER_LOGS)
	cd $(ASAN_BUILD) && \
	  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:print_stacktrace=1:log_exe_name=1:log_path=$(SANITIZER_LOGS)/asan \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure --test-output-size-passed 1000000 -j $(JOBS) -L 'e2e|load'; \
	  status=$$?; \
	  $(abspath tests/sanitizer-findings.sh) . $(SANITIZER_LOGS) || status=1; \
	  exit $$status

fuzz-build:
	$(call configure,$(FUZZ_BUILD),$(RELEASE) -DCMAKE_CXX_COMPILER=clang++-14 -DFERNWICK_FUZZ=ON)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: deps fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS) "$(FUZZ_WORKERS)"

# Only the door and the generator are built. The sample BBS is generated on the first
# run only, so the sysop's edits stay.
demo:
	$(call configure,$(BUILD),$(RELEASE))
	cmake --build $(BUILD) -j $(JOBS) --target fernwick fernwick-mkbbs fernwick-admin
	@[ -f $(DEMO_BBS)/FERNWICK.CFG ] || $(BUILD)/fernwick-mkbbs $(DEMO_BBS) >/dev/null
	cd $(DEMO_BBS) && $(abspath $(BUILD))/fernwick FERNWICK.CFG

# The tracked C++ sources against .clang-format.
CLANG_FORMAT ?= clang-format-14
format:
	$(CLANG_FORMAT) -i $(SOURCES)

format-check:
	@command -v $(CLANG_FORMAT) >/dev/null || { echo "$(CLANG_FORMAT) not found (tests/install-deps.sh installs it)"; exit 2; }
	@status=0; for f in $(SOURCES); do \
	  $(CLANG_FORMAT) --dry-run --Werror "$$f" 2>/dev/null || { echo "not formatted: $$f"; status=1; }; \
	done; exit $$status

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
