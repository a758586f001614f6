# The two commands of a fresh Debian 12 machine: `make demo` and `make test`.
# Each installs what it needs with apt-get first (as root, or through sudo).

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# ccache keys on paths relative to the checkout, so every clone shares one cache.
export CCACHE_BASEDIR := $(CURDIR)

PACKAGES := build-essential cmake ccache pkg-config juce-modules-source \
            libgtest-dev libgmock-dev libbenchmark-dev \
            fonts-inter fonts-league-spartan xvfb xauth sox \
            clang libclang-rt-14-dev llvm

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

install: build
	cmake --install $(BUILD_DIR)
	@echo "Installed: $$HOME/.vst3/Vemra Duru.vst3"

demo: install
	BUILD_DIR=$(BUILD_DIR) tools/render/render-demo.sh

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS)

bench: deps
	cmake -S . -B $(BUILD_DIR)-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF -DVEMRA_ENGINE_ONLY=ON
	cmake --build $(BUILD_DIR)-bench --parallel $(JOBS)
	$(BUILD_DIR)-bench/bench/vemra_bench

# The sanitizer configurations, each in a build directory of its own and built by clang:
# AddressSanitizer with UndefinedBehaviorSanitizer (which also builds the fuzzers) and
# ThreadSanitizer. Each builds only the programs it runs.
ASAN_DIR ?= $(BUILD_DIR)-asan
TSAN_DIR ?= $(BUILD_DIR)-tsan
FUZZ_SECONDS ?= 60
SANITIZER_CONFIGURE := CC=clang CXX=clang++ cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo
# A report stops the program with a failure and a symbolised stack trace.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:strict_init_order=1:check_initialization_order=1 \
                 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                 TSAN_OPTIONS=suppressions=$(CURDIR)/tests/threads/tsan.supp:halt_on_error=1:second_deadlock_stack=1
FUZZERS := state host

.PHONY: sanitize-build sanitize fuzz threads

test: sanitize fuzz threads

sanitize-build: deps
	$(SANITIZER_CONFIGURE) -S . -B $(ASAN_DIR) -DVEMRA_SANITIZE=address -DVEMRA_FUZZ=ON
	cmake --build $(ASAN_DIR) --parallel $(JOBS) --target engine_tests plugin_tests integration_tests \
		$(addprefix vemra_fuzz_,$(FUZZERS))

# The engine, processor and integration tests under AddressSanitizer and UBSan.
sanitize: sanitize-build
	$(SANITIZER_ENV) $(ASAN_DIR)/tests/engine/engine_tests
	$(SANITIZER_ENV) $(ASAN_DIR)/tests/plugin/plugin_tests
	$(SANITIZER_ENV) $(ASAN_DIR)/tests/integration/integration_tests

# A bounded run of each fuzzer from its seed corpus in the repository; what it learns stays in
# the build directory, and so does the input of a failure (crash-*, printed with the report).
fuzz: sanitize-build
	@for f in $(FUZZERS); do \
		mkdir -p $(ASAN_DIR)/fuzz/$$f/corpus && \
		echo "Fuzzing $$f for $(FUZZ_SECONDS) s" && \
		$(SANITIZER_ENV) $(ASAN_DIR)/tests/fuzz/vemra_fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
			$$( [ -f tests/fuzz/$$f/fuzz.dict ] && echo -dict=tests/fuzz/$$f/fuzz.dict ) \
			-artifact_prefix=$(ASAN_DIR)/fuzz/$$f/ $(ASAN_DIR)/fuzz/$$f/corpus tests/fuzz/$$f/corpus \
			2> $(ASAN_DIR)/fuzz/$$f/log.txt; \
		status=$$?; grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done)' $(ASAN_DIR)/fuzz/$$f/log.txt; \
		if [ $$status -ne 0 ]; then tail -n 60 $(ASAN_DIR)/fuzz/$$f/log.txt; exit $$status; fi; \
	done

# The thread test under ThreadSanitizer, with the editor in a window on a virtual display.
threads: deps
	$(SANITIZER_CONFIGURE) -S . -B $(TSAN_DIR) -DVEMRA_SANITIZE=thread
	cmake --build $(TSAN_DIR) --parallel $(JOBS) --target thread_tests
	$(SANITIZER_ENV) xvfb-run -a $(TSAN_DIR)/tests/threads/thread_tests

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-bench
