# Fernwick: `make` builds, `make test` installs what the tests need and runs them all,
# `make bench` prints the benchmark table (`make bench-all`: every benchmark program's own
# report), `make sanitize` runs the unit tests under ASan/UBSan (`make sanitize-e2e` the
# end-to-end and load tests with every program built with them),
# `make fuzz FUZZ_SECONDS=N` runs each libFuzzer target for N seconds (clang build;
# FUZZ_WORKERS=K: K processes per target, or "K name=N ..." to give some targets N),
# `make demo` runs the door locally on a sample BBS under build/ (made once, then kept),
# `make load NODES=8 WRITES=10000` runs the load test at full size, `make soak MINUTES=30`
# the soak test for that long.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
DEMO_BBS   ?= $(BUILD)/demo-bbs
# make test runs each fuzz target briefly: its seed corpus, then this many seconds.
FUZZ_TEST_SECONDS ?= 3
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= 1

.PHONY: all test deps bench bench-all sanitize sanitize-e2e fuzz fuzz-build demo load soak clean

all: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

deps:
	@tests/install-deps.sh

test: deps all fuzz-build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_TEST_SECONDS) $(JOBS)

# The table's figures come from the benchmark programs, run one after the other; the
# build's messages go to standard error, so that standard output is the table alone.
bench:
	@$(MAKE) --no-print-directory all >&2
	@$(BUILD)/bench/bench-table

bench-all: all
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# The load test at full size: NODES test nodes of WRITES locked record writes each.
NODES  ?= 8
WRITES ?= 10000
load: all
	tests/node/load.sh $(BUILD) $(NODES) $(WRITES)

# The soak test for MINUTES minutes: the door driven through its console beside two nodes.
MINUTES ?= 30
soak: deps all
	cd $(BUILD) && FERNWICK_SOAK_SECONDS=$$(( $(MINUTES) * 60 )) tests/e2e_tests --gtest_filter='Soak.*'

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFERNWICK_SANITIZE=ON

sanitize: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# The end-to-end and load tests against the sanitized programs of build-asan/. A finding
# ends the process that made it. ASan's and LSan's reports go to SANITIZER_LOGS, one file
# a process; UBSan's runtime writes to standard error whatever log_path says when it runs
# beside ASan's, so its reports are found in the tests' output (the harness passes on what
# the programs under tmux show). Any report fails the run.
SANITIZER_LOGS = $(abspath $(ASAN_BUILD))/sanitizer-logs
sanitize-e2e: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	rm -rf $(SANITIZER_LOGS) && mkdir -p $(SANITIZER_LOGS)
	cd $(ASAN_BUILD) && \
	  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:print_stacktrace=1:log_exe_name=1:log_path=$(SANITIZER_LOGS)/asan \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure --test-output-size-passed 1000000 -j $(JOBS) -L 'e2e|load'; \
	  status=$$?; \
	  $(abspath tests/sanitizer-findings.sh) . $(SANITIZER_LOGS) || status=1; \
	  exit $$status

$(FUZZ_BUILD)/build.ninja:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++-14 -DFERNWICK_FUZZ=ON

fuzz-build: $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: deps fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS) "$(FUZZ_WORKERS)"

# The sample BBS is generated on the first run only, so the sysop's edits stay.
demo: all
	@[ -f $(DEMO_BBS)/FERNWICK.CFG ] || $(BUILD)/fernwick-mkbbs $(DEMO_BBS) >/dev/null
	cd $(DEMO_BBS) && $(abspath $(BUILD))/fernwick FERNWICK.CFG

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
