# The README's commands: `make run` and `make test`. Everything else is for developers.
BUILD ?= build
TYPE ?= Release
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 5
CMAKE_FLAGS ?=

.PHONY: run test deps build programs configure bench fuzz-smoke clean

deps:
	@bash scripts/deps.sh

$(BUILD)/build.ninja:
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(TYPE) $(CMAKE_FLAGS) >/dev/null

configure: $(BUILD)/build.ninja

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

# Builds the libFuzzer targets with clang and runs each for a few seconds on an empty corpus.
fuzz-smoke: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORBEL_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 >/dev/null
	@cmake --build $(BUILD)-fuzz --target fuzz_targets -j $(JOBS)
	@set -e; for f in $(BUILD)-fuzz/fuzz/fuzz_*; do \
	  d=$$(mktemp -d); echo "fuzz: $$(basename $$f)"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -print_final_stats=0 $$d >$$d.log 2>&1 || { tail -n 40 $$d.log; exit 1; }; \
	  rm -rf $$d $$d.log; done

clean:
	@rm -rf $(BUILD) $(BUILD)-fuzz
