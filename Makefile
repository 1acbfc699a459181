# The README's commands: `make demo` runs the panel against the built-in simulated radio, `make test`
# builds and runs every test, `make package` makes the Debian package. Each installs what it needs
# first (scripts/install-deps): the demo only what the programs need, the tests the rest.
BUILD ?= build
PACKAGE_BUILD ?= build-package
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps build demo test package bench clean

all: build

deps:
	@sh scripts/install-deps test

build: deps
	cmake -S . -B $(BUILD) -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Only the two programs. A fresh build tree is configured without the tests (GoogleTest may not be
# there); one that `make test` configured keeps them.
demo:
	@sh scripts/install-deps demo
	@if [ -f $(BUILD)/CMakeCache.txt ]; then cmake -S . -B $(BUILD) $(CMAKE_FLAGS); \
	else cmake -S . -B $(BUILD) -DBUILD_TESTING=OFF $(CMAKE_FLAGS); fi
	cmake --build $(BUILD) -j $(JOBS) --target hfpanel hfpanel-sim
	$(abspath $(BUILD))/hfpanel --simulate

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# A Release build of its own, so that the test tree is left as it is; the .deb lands in
# $(PACKAGE_BUILD). Install it with: sudo apt install ./$(PACKAGE_BUILD)/hfpanel_*.deb
package:
	@sh scripts/install-deps package
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target hfpanel hfpanel-sim hfpanel_docs
	cd $(PACKAGE_BUILD) && cpack -G DEB
	@ls $(PACKAGE_BUILD)/hfpanel_*.deb

# Micro-benchmarks and the end-to-end measurements of docs/performance.md (a Release build; about
# 20 minutes on 2 cores, the build aside). The benchmark's own packages come from `install-deps bench`.
bench:
	@sh scripts/install-deps bench
	cmake -S . -B build-perf -DCMAKE_BUILD_TYPE=Release
	cmake --build build-perf -j $(JOBS) --target hfpanel hfpanel-sim hfpanel-line-floor hfpanel_bench
	build-perf/hfpanel_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
	  --benchmark_min_time=0.2
	bench/e2e --build build-perf
	bench/reply-cpu --build build-perf --floor-twice
	bench/profile-replies --build build-perf --top 40
	bench/profile-replies --build build-perf --floor --top 10

clean:
	rm -rf $(BUILD) build-perf $(PACKAGE_BUILD)
