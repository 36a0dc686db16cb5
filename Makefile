# The two commands of the README, and the build steps behind them.
#   make demo   set up, build for release, run the programs on the sample
#   make test   set up, build with the sanitizers, run every test
#   make bench  build for release and run the benchmarks

JOBS      ?= $(shell nproc)
BUILD_REL := build/release
BUILD_SAN := build/sanitize
BUILD_BEN := build/bench
CMAKE_GEN := -G Ninja

export CCACHE_DIR ?= $(HOME)/.cache/kestrin-ccache
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE ?= 5G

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

test: build-sanitize
	cd $(BUILD_SAN) && QT_QPA_PLATFORM=offscreen ctest -j $(JOBS) --output-on-failure --timeout 600

bench: setup
	cmake -S . -B $(BUILD_BEN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKES_TESTS=OFF -DKES_BENCH=ON
	cmake --build $(BUILD_BEN) -j $(JOBS)
	@for b in $(BUILD_BEN)/bin/bench_*; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; done

clean:
	rm -rf build
