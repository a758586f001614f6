# The two commands of a fresh Debian 12 machine: `make demo` and `make test`.
# Each installs what it needs with apt-get first (as root, or through sudo).

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
# Another build on the machine may hold apt's or dpkg's lock: wait for it (up to 20 minutes)
# instead of failing.
APT_GET := $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1200

# ccache keys on paths relative to the checkout, so every clone shares one cache; the debug
# builds' working directory is left out of the key for the same reason.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

PACKAGES := build-essential cmake ccache pkg-config juce-modules-source dpf-source \
            libgtest-dev libgmock-dev libbenchmark-dev \
            fonts-inter fonts-league-spartan xvfb xauth sox libx11-dev \
            clang libclang-rt-14-dev llvm \
            libjack-jackd2-dev serdi lilv-utils lv2-dev x11-apps x11-utils imagemagick xdotool

# What an installation needs: the four formats and the render tool, no tests.
PRODUCT_TARGETS := VemraDuru_VST3 VemraDuru_LV2 VemraDuru_CLAP VemraDuru_Standalone vemra-render

.PHONY: deps configure build install demo test bench clean

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "Installing:" $$missing; \
		$(APT_GET) update -q && \
		$(APT_GET) install -y -q --no-install-recommends $$missing; \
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

# The tests, then both VST3 validators on the bundle just built (tools/ci/validate-bundle). Real
# hosts, only for the tests: headless Ardour reopens a session with the instrument, Qtractor
# plays the CLAP with its editor open, and Jalv (with a window manager, under a JACK server of
# the test's own) hands the keys to the sound browser's search and gets them back.
TEST_PACKAGES := ardour python3 qtractor jalv openbox jackd2

.PHONY: test-deps
test-deps: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(TEST_PACKAGES)"

test: test-deps build
	cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS)
	tools/ci/validate-bundle "$(BUILD_DIR)/VemraDuru_artefacts/Release/VST3/Vemra Duru.vst3" "$(BUILD_DIR)/validation"

# `make bench` builds the benchmarks in Release and runs them: the engine's, then the built bundle
# hosted beside an empty instrument and a peer synthesizer (an LV2 that only the benchmark needs,
# so only this target installs it). `make bench BENCH_ENGINE_ONLY=ON` builds and runs only the
# engine's, without JUCE or the peer. Each benchmark is repeated and reported as mean, median and
# deviation; the repetitions of all rows are interleaved in random order, so that a drift of the
# machine's speed during the run falls on every row alike instead of on whichever ran last.
BENCH_ENGINE_ONLY ?= OFF
BENCH_PACKAGES := $(if $(filter ON,$(BENCH_ENGINE_ONLY)),,synthv1-lv2)
BENCH_ARGS ?= --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
BENCH_TARGETS := vemra_bench $(if $(filter ON,$(BENCH_ENGINE_ONLY)),,vemra_host_bench vemra_preset_bench)

bench: deps
	$(if $(BENCH_PACKAGES),@$(MAKE) --no-print-directory deps PACKAGES="$(BENCH_PACKAGES)")
	cmake -S . -B $(BUILD_DIR)-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF -DVEMRA_ENGINE_ONLY=$(BENCH_ENGINE_ONLY)
	cmake --build $(BUILD_DIR)-bench --parallel $(JOBS) --target $(BENCH_TARGETS)
	$(BUILD_DIR)-bench/bench/vemra_bench $(BENCH_ARGS)
	$(if $(filter ON,$(BENCH_ENGINE_ONLY)),,$(BUILD_DIR)-bench/bench/host/vemra_host_bench $(BENCH_ARGS))
	$(if $(filter ON,$(BENCH_ENGINE_ONLY)),,$(BUILD_DIR)-bench/bench/vemra_preset_bench $(BENCH_ARGS))

# The sanitizer configurations, each in a build directory of its own and built by clang:
# AddressSanitizer with UndefinedBehaviorSanitizer (which also builds the fuzzers) and
# ThreadSanitizer. Each builds only the programs it runs.
ASAN_DIR ?= $(BUILD_DIR)-asan
TSAN_DIR ?= $(BUILD_DIR)-tsan
FUZZ_SECONDS ?= 60
SANITIZER_CONFIGURE := CC=clang CXX=clang++ cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo
# A report stops the program with a failure and a symbolised stack trace.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:strict_init_order=1:check_initialization_order=1 \
                 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0 \
                 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                 TSAN_OPTIONS=suppressions=$(CURDIR)/tests/threads/tsan.supp:halt_on_error=1:second_deadlock_stack=1
FUZZERS := state host

.PHONY: sanitize-build sanitize fuzz threads

test: sanitize fuzz threads

sanitize-build: deps
	$(SANITIZER_CONFIGURE) -S . -B $(ASAN_DIR) -DVEMRA_SANITIZE=address -DVEMRA_FUZZ=ON
	cmake --build $(ASAN_DIR) --parallel $(JOBS) --target engine_tests plugin_tests integration_tests \
		clap_conformance $(addprefix vemra_fuzz_,$(FUZZERS))

# The engine, processor and integration tests under AddressSanitizer and UBSan, and the CLAP
# conformance tests with the instrumented plug-in (its editor on a virtual display).
sanitize: sanitize-build
	$(SANITIZER_ENV) $(ASAN_DIR)/tests/engine/engine_tests
	$(SANITIZER_ENV) $(ASAN_DIR)/tests/plugin/plugin_tests
	$(SANITIZER_ENV) $(ASAN_DIR)/tests/integration/integration_tests
	$(SANITIZER_ENV) xvfb-run -a -s "-screen 0 1920x1200x24" $(ASAN_DIR)/tests/clap/clap_conformance

# A bounded run of each fuzzer from its seed corpus in the repository; what it learns stays in
# the build directory, and so does the input of a failure (crash-* or timeout-*, printed with the
# report). An input that takes longer than 20 s is a hang and fails the run like a crash.
fuzz: sanitize-build
	@for f in $(FUZZERS); do \
		mkdir -p $(ASAN_DIR)/fuzz/$$f/corpus && \
		echo "Fuzzing $$f for $(FUZZ_SECONDS) s" && \
		$(SANITIZER_ENV) $(ASAN_DIR)/tests/fuzz/vemra_fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
			-timeout=20 \
			$$( [ -f tests/fuzz/$$f/fuzz.dict ] && echo -dict=tests/fuzz/$$f/fuzz.dict ) \
			-artifact_prefix=$(ASAN_DIR)/fuzz/$$f/ $(ASAN_DIR)/fuzz/$$f/corpus tests/fuzz/$$f/corpus \
			2> $(ASAN_DIR)/fuzz/$$f/log.txt; \
		status=$$?; grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done)' $(ASAN_DIR)/fuzz/$$f/log.txt; \
		if [ $$status -ne 0 ]; then tail -n 60 $(ASAN_DIR)/fuzz/$$f/log.txt; exit $$status; fi; \
	done

# The thread test under ThreadSanitizer, with the editor in a window on a virtual display, and
# the CLAP plug-in's threads as a CLAP host runs them (the conformance tests' threaded case).
threads: deps
	$(SANITIZER_CONFIGURE) -S . -B $(TSAN_DIR) -DVEMRA_SANITIZE=thread
	cmake --build $(TSAN_DIR) --parallel $(JOBS) --target thread_tests clap_conformance
	$(SANITIZER_ENV) xvfb-run -a $(TSAN_DIR)/tests/threads/thread_tests
	$(SANITIZER_ENV) xvfb-run -a $(TSAN_DIR)/tests/clap/clap_conformance --gtest_filter='ClapThreads.*'

# arm64 (part of `make test`): the product cross-built with Debian's aarch64 cross compiler and
# the :arm64 development packages (cmake/aarch64-linux-gnu.cmake, which the arm64 package reuses),
# only what runs here: the engine and processor tests under qemu-user, and the render tool playing
# the demo phrase through the arm64 VST3 bundle on its NEON path, compared bit for bit with this
# machine's render of it on the portable path (tools/ci/compare-arm64-render). The three runs
# take one core each under qemu, so they run side by side. Under qemu the engine tests leave out
# the comparison with the plain reference, the slowest there: their hash test holds the arm64
# output of the NEON and portable paths to the recorded one, which meets the reference here.
ARM64_DIR ?= $(BUILD_DIR)-arm64
ARM64_PACKAGES := g++-aarch64-linux-gnu qemu-user \
                  libgtest-dev:arm64 libgmock-dev:arm64 libasound2-dev:arm64 libfreetype-dev:arm64 \
                  libx11-dev:arm64 libxext-dev:arm64 libxinerama-dev:arm64 libxrandr-dev:arm64 \
                  libxcursor-dev:arm64 libjack-jackd2-dev:arm64 libpng-dev:arm64 libjpeg-dev:arm64
ARM64_TARGETS := engine_tests plugin_tests VemraDuru_VST3 vemra-render
# The arm64 programs run with the loader and C library of the :arm64 packages, the ones the :arm64
# libraries they load were built against (no -L prefix: /lib/ld-linux-aarch64.so.1 is libc6:arm64's).
# Never `-L /usr/aarch64-linux-gnu`: that takes the cross package's ld.so, which then loads
# libc6:arm64's libc.so.6 from the multiarch folder; the two are different builds of glibc, and
# the first pthread_create of such a pair walks a stack list it reads at the wrong place,
# forever (the render tool never came back from loading the plug-in).
ARM64_RUN := qemu-aarch64

.PHONY: arm64-deps arm64 arm64-build arm64-engine-tests arm64-plugin-tests arm64-render-comparison

arm64-deps: deps
	@dpkg --print-foreign-architectures | grep -qx arm64 || { \
		$(SUDO) dpkg --add-architecture arm64 && \
		$(APT_GET) update -q; }
	@$(MAKE) --no-print-directory deps PACKAGES="$(ARM64_PACKAGES)"

arm64: arm64-build
	@start=$$(date +%s); \
	$(MAKE) --no-print-directory -j$(JOBS) --output-sync=target arm64-engine-tests arm64-plugin-tests arm64-render-comparison && \
	echo "make arm64: tests and render comparison under qemu in $$(( $$(date +%s) - start )) s"

# This machine's bundle and render tool (the comparison's reference), then the arm64 programs.
arm64-build: arm64-deps configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS) --target VemraDuru_VST3 vemra-render
	cmake -S . -B $(ARM64_DIR) --toolchain cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release
	@start=$$(date +%s); \
	cmake --build $(ARM64_DIR) --parallel $(JOBS) --target $(ARM64_TARGETS) && \
	echo "make arm64: arm64 build in $$(( $$(date +%s) - start )) s"

arm64-engine-tests:
	$(ARM64_RUN) $(ARM64_DIR)/tests/engine/engine_tests --gtest_filter='-*MatchesThePlainReference*' --gtest_brief=1

arm64-plugin-tests:
	$(ARM64_RUN) $(ARM64_DIR)/tests/plugin/plugin_tests --gtest_brief=1

arm64-render-comparison:
	ARM64_RUN="$(ARM64_RUN)" tools/ci/compare-arm64-render "$(BUILD_DIR)" "$(ARM64_DIR)/VemraDuru_artefacts/Release/vemra-render" \
		"$(ARM64_DIR)/VemraDuru_artefacts/Release/VST3/Vemra Duru.vst3" "$(ARM64_DIR)/render-comparison"

test: arm64

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-bench $(ASAN_DIR) $(TSAN_DIR) $(ARM64_DIR) $(DEB_DIR)

# ---- Debian package --------------------------------------------------------------------------
# `make deb` builds vemra-duru_<version>_<arch>.deb into $(DEB_DIR) with Debian's own tooling
# (debian/, driven by debhelper), compiled with the flags of the Release build above so that
# its objects come from ccache. The version is the project's (CMakeLists.txt), written into
# debian/changelog first. `make deb-check` (part of `make test`) runs lintian, the AppStream and
# desktop-entry validators and the install and removal test (tools/ci/check-deb).
DEB_DIR ?= $(BUILD_DIR)-deb
DEB_ARCH ?= $(shell dpkg --print-architecture)
PACKAGES += debhelper lintian appstream desktop-file-utils man-db

.PHONY: deb deb-check

# Another architecture (DEB_ARCH=arm64) is cross-built with the `cross` build profile, on the
# :arm64 packages and the toolchain file of `make arm64`, whose objects it takes from ccache.
BUILD_ARCH := $(shell dpkg --print-architecture)
DEB_CROSS := $(filter-out $(BUILD_ARCH),$(DEB_ARCH))

deb: deps $(if $(DEB_CROSS),$(DEB_CROSS)-deps)
	@mkdir -p $(DEB_DIR)
	@version=$$(tools/deb/write-changelog) && \
	out=$(abspath $(DEB_DIR)) && \
	name=vemra-duru_$${version}_$(DEB_ARCH) && \
	rm -f $$out/$$name.deb && \
	start=$$(date +%s) && \
	VEMRA_DEB_DIR=$$out dpkg-buildpackage -b --no-sign -a$(DEB_ARCH) $(if $(DEB_CROSS),-Pcross) -j$(JOBS) \
		--buildinfo-option=-u$$out --buildinfo-file=$$out/$$name.buildinfo \
		--changes-option=-u$$out --changes-file=$$out/$$name.changes && \
	echo "make deb: $$out/$$name.deb ($$(du -k $$out/$$name.deb | cut -f1) kB) in $$(( $$(date +%s) - start )) s"

# A cross-built package is checked against this machine's render (arm64-build makes it, and
# fills ccache with the arm64 objects the package takes).
deb-check: $(if $(DEB_CROSS),$(DEB_CROSS)-build) deb
	SUDO="$(SUDO)" tools/ci/check-deb "$(DEB_DIR)/vemra-duru_$$(dpkg-parsechangelog -S Version)_$(DEB_ARCH).deb" "$(BUILD_DIR)"

.PHONY: deb-check-arm64

deb-check-arm64: arm64-build
	@$(MAKE) --no-print-directory deb-check DEB_ARCH=arm64

test: deb-check deb-check-arm64
