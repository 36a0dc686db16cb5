# The two commands of the README, and the build steps behind them.
#   make demo   set up, build for release, run the programs on the sample
#   make test   set up, build with the sanitizers, run every test
#   make bench  build for release and run the benchmarks

JOBS      ?= $(shell nproc)
BUILD_REL := build/release
BUILD_SAN := build/sanitize
BUILD_BEN := build/bench
BUILD_FUZ := build/fuzz
FUZZ_SECONDS ?= 25
CMAKE_GEN := -G Ninja

export CCACHE_DIR ?= $(HOME)/.cache/kestrin-ccache
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE ?= 5G
# Paths below the tree are hashed relative to the build folder, so clones
# and work trees in other folders share the cache.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= true

.PHONY: setup demo test bench build-release build-sanitize clean

setup:
	tools/setup

build-release: setup
	cmake -S . -B $(BUILD_REL) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKES_TESTS=OFF
	cmake --build $(BUILD_REL) -j $(JOBS)

demo: build-release
	tools/demo $(BUILD_REL)

build-sanitize: setup
	cmake -S . -B $(BUILD_SAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKES_SANITIZE=ON \
	      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
	cmake --build $(BUILD_SAN) -j $(JOBS)

# After the tests, the libFuzzer targets, built with clang and the
# sanitizers in their own folder, each run for FUZZ_SECONDS from the corpus
# kept there.
test: build-sanitize
	cd $(BUILD_SAN) && QT_QPA_PLATFORM=offscreen ctest -j $(JOBS) --output-on-failure --timeout 600
	cmake -S . -B $(BUILD_FUZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	      -DKES_FUZZ=ON -DKES_TESTS=OFF -DKES_SANITIZE=ON \
	      -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
	cmake --build $(BUILD_FUZ) -j $(JOBS) --target kes_fuzz
	@for f in $(BUILD_FUZ)/bin/fuzz_*; do \
	  name=$$(basename $$f); mkdir -p $(BUILD_FUZ)/corpus/$$name; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  if ! $$f -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -print_final_stats=1 \
	      -artifact_prefix=$(BUILD_FUZ)/$$name- $(BUILD_FUZ)/corpus/$$name \
	      > $(BUILD_FUZ)/$$name.log 2>&1; then tail -60 $(BUILD_FUZ)/$$name.log; exit 1; fi; \
	  grep -E "^stat::(number_of_executed_units|peak_rss_mb)" $(BUILD_FUZ)/$$name.log; \
	done

bench: setup
	cmake -S . -B $(BUILD_BEN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKES_TESTS=OFF -DKES_BENCH=ON
	cmake --build $(BUILD_BEN) -j $(JOBS)
	@for b in $(BUILD_BEN)/bin/bench_*; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; done

clean:
	rm -rf build
