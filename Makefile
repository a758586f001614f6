# The two commands of a fresh Debian 12 machine: `make demo` and `make test`.
# Each installs what it needs with apt-get first (as root, or through sudo).

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# ccache keys on paths relative to the checkout, so every clone shares one cache.
export CCACHE_BASEDIR := $(CURDIR)

PACKAGES := build-essential cmake ccache pkg-config juce-modules-source \
            libgtest-dev libgmock-dev libbenchmark-dev \
            fonts-inter fonts-league-spartan xvfb xauth sox libx11-dev \
            libjack-jackd2-dev serdi lilv-utils lv2-dev x11-apps x11-utils imagemagick xdotool

# What an installation needs: the three formats and the render tool, no tests.
PRODUCT_TARGETS := VemraDuru_VST3 VemraDuru_LV2 VemraDuru_Standalone vemra-render

.PHONY: deps configure build install demo test bench clean

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "Installing:" $$missing; \
		$(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -q && \
		$(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

install: configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS) --target $(PRODUCT_TARGETS)
	cmake --install $(BUILD_DIR)

demo: install
	BUILD_DIR=$(BUILD_DIR) tools/render/render-demo.sh

# The tests, then both VST3 validators on the bundle just built (tools/ci/validate-bundle).
test: build
	cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS)
	tools/ci/validate-bundle "$(BUILD_DIR)/VemraDuru_artefacts/Release/VST3/Vemra Duru.vst3" "$(BUILD_DIR)/validation"

# `make bench` builds the benchmarks in Release and runs them: the engine's, then the built bundle
# hosted beside an empty instrument. `make bench BENCH_ENGINE_ONLY=ON` builds and runs only the
# engine's, without JUCE. Each benchmark is repeated and reported as mean, median and deviation.
BENCH_ENGINE_ONLY ?= OFF
BENCH_ARGS ?= --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
BENCH_TARGETS := vemra_bench $(if $(filter ON,$(BENCH_ENGINE_ONLY)),,vemra_host_bench)

bench: deps
	cmake -S . -B $(BUILD_DIR)-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF -DVEMRA_ENGINE_ONLY=$(BENCH_ENGINE_ONLY)
	cmake --build $(BUILD_DIR)-bench --parallel $(JOBS) --target $(BENCH_TARGETS)
	$(BUILD_DIR)-bench/bench/vemra_bench $(BENCH_ARGS)
	$(if $(filter ON,$(BENCH_ENGINE_ONLY)),,$(BUILD_DIR)-bench/bench/host/vemra_host_bench $(BENCH_ARGS))

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-bench
