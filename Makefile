# The README's commands: `make run` and `make test`. Everything else is for developers.
BUILD ?= build
TYPE ?= Release
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 5
CMAKE_FLAGS ?=

.PHONY: run test deps lint build programs configure bench fuzz-build fuzz-smoke fuzz-long asan-test tsan-test clean

# A plain `make` builds the two programs, as the "not built yet (make)" messages promise.
.DEFAULT_GOAL := programs

deps:
	@bash scripts/deps.sh

# $(call configure_in,DIR,TYPE): runs cmake in DIR when it has no build files yet or was configured
# with another TYPE or CMAKE_FLAGS (kept in DIR/make-settings). A -D value dropped from CMAKE_FLAGS
# stays in cmake's cache; `make clean` forgets it.
define configure_in
	@want='TYPE=$(2) CMAKE_FLAGS=$(subst ','\'',$(strip $(CMAKE_FLAGS)))'; \
	if [ ! -f $(1)/build.ninja ] || [ "$$(cat $(1)/make-settings 2>/dev/null)" != "$$want" ]; then \
	  cmake -S . -B $(1) -G Ninja -DCMAKE_BUILD_TYPE=$(2) $(CMAKE_FLAGS) >/dev/null && \
	  printf '%s\n' "$$want" > $(1)/make-settings; \
	fi
endef

# The source checks: the C++ layout (.clang-format, tools/format_check.sh), the shell scripts
# (shellcheck, .shellcheckrc) and the JavaScript of the pages, tests and benchmarks (eslint.config.js).
# shellcheck reports warnings and errors: its notes are mostly about unquoted words, which the tests
# split on purpose (option lists kept in one variable).
SHELL_SCRIPTS = $(wildcard tests/sh/*.sh tests/sh/*.bash scripts/*.sh tools/*.sh bench/*.sh bench/*.bash) \
  tools/make-test-game play.sh .ci/run
JS_SOURCES = web tests/node tests/browser $(wildcard bench/*.mjs)
lint: deps
	@tools/format_check.sh
	@shellcheck -S warning $(SHELL_SCRIPTS)
	@npx --no-install eslint $(JS_SOURCES)

configure:
	$(call configure_in,$(BUILD),$(TYPE))

build: deps configure
	@cmake --build $(BUILD) -j $(JOBS)

# The two programs only (the tests come with `make test`); ./play.sh runs this when they are missing.
programs: deps configure
	@cmake --build $(BUILD) -j $(JOBS) --target qlm-dec launcher

run: programs
	@./play.sh $(ARGS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

bench: build
	@cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b --benchmark_min_time=0.2 || exit 1; done

# The unit suites under AddressSanitizer and UndefinedBehaviorSanitizer, in their own build folder.
# Only the tests labelled "unit" run: the shell, node and window tests drive whole programs through a
# browser, Xvfb or WebKit, whose own libraries are not built with the sanitizers.
asan-test: deps
	$(call configure_in,$(BUILD)-asan,Asan -DZORBEL_BENCH=OFF)
	@cmake --build $(BUILD)-asan -j $(JOBS)
	@cd $(BUILD)-asan && ctest --output-on-failure -j $(JOBS) --timeout 1800 -L unit

# The launcher's suites under ThreadSanitizer, in their own build folder. The launchers and tools the
# tests start are built with it too; every process writes its reports into tsan-reports/, so a race
# in a launcher that a test kills still fails the run.
TSAN_REPORTS = $(abspath $(BUILD)-tsan)/tsan-reports
tsan-test: deps
	$(call configure_in,$(BUILD)-tsan,Tsan -DZORBEL_BENCH=OFF)
	@cmake --build $(BUILD)-tsan -j $(JOBS) --target launcher launcher_tests
	@rm -rf $(TSAN_REPORTS) && mkdir -p $(TSAN_REPORTS)
	@cd $(BUILD)-tsan && TSAN_OPTIONS="log_path=$(TSAN_REPORTS)/report second_deadlock_stack=1 suppressions=$(abspath tests/tsan.supp)" \
	  ctest --output-on-failure -j $(JOBS) --timeout 1800 -R '^launcher_tests'
	@if [ -n "$$(ls -A $(TSAN_REPORTS))" ]; then cat $(TSAN_REPORTS)/*; echo "tsan-test: ThreadSanitizer reports above"; exit 1; fi

# Builds the libFuzzer targets with clang and runs each for a few seconds from its seed corpus (made
# by the test kit). A crash, a leak or any undefined-behaviour report fails the run.
FUZZ_RUN = tools/fuzz-run.sh $(BUILD)-fuzz $(1) $(2)

fuzz-build: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORBEL_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)-fuzz --target fuzz_targets make_fuzz_seeds -j $(JOBS)

fuzz-smoke: fuzz-build
	@$(call FUZZ_RUN,$(FUZZ_SECONDS),1)

# Ten minutes for each target (not in CI): make fuzz-long [FUZZ_LONG_SECONDS=600] [FUZZ_JOBS=1]
FUZZ_LONG_SECONDS ?= 600
FUZZ_JOBS ?= 1
fuzz-long: fuzz-build
	@$(call FUZZ_RUN,$(FUZZ_LONG_SECONDS),$(FUZZ_JOBS))

clean:
	@rm -rf $(BUILD) $(BUILD)-fuzz $(BUILD)-asan $(BUILD)-tsan
