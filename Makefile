# The two commands of the README, and the build steps behind them.
#   make demo   set up, build for release, build and print the sample reports
#   make test   check the layers and the routines only tests call, build
#               with clang and the sanitizers, run every test, then each
#               fuzz target
#   make bench  build the benchmarks in the release folder and run them
#   make bands  print SEEDS generated reports with both programs and check
#               their pages against the model of the page
# The steps of `make test` run alone too: check-layers, check-callers,
# build-sanitize, unit-tests, fuzz.

JOBS      ?= $(shell nproc)
BUILD_REL := build/release
BUILD_SAN := build/sanitize
FUZZ_SECONDS ?= 5
CMAKE_GEN := -G Ninja

export CCACHE_DIR ?= $(HOME)/.cache/kestrin-ccache
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE ?= 5G
# Paths below the tree are hashed relative to the build folder, so clones
# and work trees in other folders share the cache.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= true

.PHONY: setup demo test bench bands build-release build-sanitize check-layers check-callers unit-tests fuzz clean

setup:
	tools/setup

build-release: setup
	cmake -S . -B $(BUILD_REL) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKES_TESTS=OFF
	cmake --build $(BUILD_REL) -j $(JOBS)

demo: build-release
	tools/demo $(BUILD_REL)

# Every include line against the layer table of ARCHITECTURE.md, after
# the check's own cases.
check-layers:
	python3 tools/check_layers --self-check
	python3 tools/check_layers

# Every function of the programs whose only callers are tests, against the
# reviewed list tools/test_only_callers.txt, after the check's own cases.
check-callers:
	python3 tools/check_callers --self-check
	python3 tools/check_callers

# One clang build for the tests and the fuzz targets: ASan and UBSan
# everywhere, libFuzzer's coverage in the libraries the fuzz targets link.
# Line tables are all the sanitizers' reports need; full debug information
# would make the build a third slower. LLVM's linker links the sanitized
# programs in less than half the time of the system's.
build-sanitize: setup
	cmake -S . -B $(BUILD_SAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	      -DKES_SANITIZE=ON -DKES_TESTS=ON -DKES_FUZZ=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
	      -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
	      -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld
	cmake --build $(BUILD_SAN) -j $(JOBS)

unit-tests: build-sanitize
	cd $(BUILD_SAN) && QT_QPA_PLATFORM=offscreen ctest -j $(JOBS) --output-on-failure --timeout 600

# Each libFuzzer target runs for FUZZ_SECONDS from the corpus kept in the
# build folder and the seeds kept in the tree (tests/fuzz/corpus), JOBS of
# them at a time; what it finds goes to the build folder's corpus.
fuzz: build-sanitize
	tools/fuzz_all $(BUILD_SAN) $(FUZZ_SECONDS) $(JOBS)

# The checks of the source first: they fail the run on an include that
# goes up or sideways, and on a routine only tests call that is not in the
# reviewed list.
test: check-layers check-callers
	$(MAKE) unit-tests fuzz

# The benchmarks build in the release folder, on the release build's
# objects and compiler cache.
bench: build-release
	cmake -S . -B $(BUILD_REL) -DKES_BENCH=ON
	cmake --build $(BUILD_REL) -j $(JOBS) --target kes_bench
	@for b in $(BUILD_REL)/bin/bench_*; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; done

# Generated band reports, each printed by both programs and checked page
# by page against the model of the page: SEEDS of them from SEED_FROM.
SEEDS ?= 100
SEED_FROM ?= 1
bands: build-sanitize
	tools/bands $(BUILD_SAN) $(SEEDS) $(SEED_FROM) $(JOBS)

clean:
	rm -rf build
