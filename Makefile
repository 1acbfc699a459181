# The README's two commands: `make demo` runs the panel against the built-in simulated radio,
# `make test` builds and runs every test. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps build demo test bench clean

all: build

deps:
	@sh scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	./$(BUILD)/hfpanel --simulate

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Micro-benchmarks and the end-to-end measurements of docs/performance.md (a Release build; about
# 6 minutes on 2 cores). The benchmark's own packages come from `install-deps bench`.
bench:
	@sh scripts/install-deps bench
	cmake -S . -B build-perf -DCMAKE_BUILD_TYPE=Release
	cmake --build build-perf -j $(JOBS) --target hfpanel hfpanel-sim hfpanel-line-floor hfpanel_bench
	build-perf/hfpanel_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
	  --benchmark_min_time=0.2
	bench/e2e --build build-perf

clean:
	rm -rf $(BUILD) build-perf
