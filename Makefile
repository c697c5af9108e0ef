# make run      builds and starts Orvantide with its window shown (under Xvfb when there is no display)
# make test     builds and runs every test: the Linux build, then the Windows build (make windows)
# make windows  cross-builds the Windows programs (mingw-w64) into build-win/ and runs the test
#               suite under wine; the Windows deliverables land in build-win/dist/
# make fuzz     builds the fuzz targets with clang, libFuzzer and the sanitizers into build-fuzz/ and
#               runs each for FUZZ_SECONDS (60) seconds, FUZZ_JOBS (4) at a time (FUZZ_TARGETS picks some)
# All of them install what they need first (scripts/bootstrap, scripts/bootstrap-windows,
# scripts/bootstrap-fuzz).

BUILD_DIR ?= build
WIN_BUILD_DIR ?= build-win
JOBS ?= $(shell nproc)
XVFB := xvfb-run -a -s '-screen 0 1280x800x24'
# Upper bounds (seconds) of the Windows test run as a whole and of one test under wine.
WIN_TEST_LIMIT ?= 1800
WIN_TEST_TIMEOUT ?= 300
# Tests run side by side under wine: at most this many, so that the timing-bound tests keep
# their margins on a loaded machine.
WIN_TEST_JOBS ?= $(shell n=$(JOBS); [ $$n -gt 8 ] && n=8; echo $$n)

FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 4
FUZZ_TARGETS ?=

WIN_ABS_BUILD_DIR = $(abspath $(WIN_BUILD_DIR))
WIN_DEPS_PREFIX = $(WIN_ABS_BUILD_DIR)/deps/prefix

.PHONY: all bootstrap linux-deps configure build run test test-linux clean \
	bootstrap-windows windows-deps configure-windows build-windows windows \
	bootstrap-fuzz configure-fuzz build-fuzz fuzz test-sanitized test-tsan

all: build

bootstrap:
	@scripts/bootstrap

# The library Debian packages in no usable form (the engine's FFT) is built from Debian's source.
linux-deps: bootstrap
	@JOBS=$(JOBS) scripts/build-linux-deps $(BUILD_DIR)

configure: linux-deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
		cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release; \
	fi

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@if [ -n "$$DISPLAY" ]; then \
		scripts/run-orvantide "$(BUILD_DIR)/dist/Orvantide"; \
	else \
		$(XVFB) scripts/run-orvantide "$(BUILD_DIR)/dist/Orvantide"; \
	fi

test: test-linux windows

# The build fails on any compiler warning of our code (ORV_WARNINGS_AS_ERRORS); the README's
# opening and the layout of the C++ files are checked before the tests run.
test-linux: build
	scripts/check-readme README.md $(BUILD_DIR)
	scripts/check-format
	cd $(BUILD_DIR) && $(XVFB) ctest --output-on-failure --no-tests=error -j $(JOBS) --timeout 600

bootstrap-windows: bootstrap
	@scripts/bootstrap-windows

windows-deps: bootstrap-windows
	@JOBS=$(JOBS) scripts/build-windows-deps $(WIN_BUILD_DIR)

configure-windows: windows-deps
	@if [ ! -f $(WIN_BUILD_DIR)/build.ninja ]; then \
		cmake -S . -B $(WIN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
			-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
			-DORV_WINDOWS_DEPS_PREFIX=$(WIN_DEPS_PREFIX); \
	fi

build-windows: configure-windows
	cmake --build $(WIN_BUILD_DIR) -j $(JOBS)

# The tests run under wine64 in the build folder's own wine prefix, with a wineserver kept up for
# the whole run (scripts/wine-session) and Xvfb for the windows.
windows: build-windows
	cd $(WIN_BUILD_DIR) && WINEPREFIX=$(WIN_ABS_BUILD_DIR)/wineprefix \
		$(XVFB) "$(CURDIR)/scripts/wine-session" $(WIN_TEST_LIMIT) \
		ctest --output-on-failure --no-tests=error -j $(WIN_TEST_JOBS) --timeout $(WIN_TEST_TIMEOUT)

# The fuzz build compiles everything it links (JUCE included) with clang-14 and the sanitizers;
# it builds only the fuzz targets (tests/fuzz) and runs them through scripts/run-fuzz.
bootstrap-fuzz: bootstrap
	@scripts/bootstrap-fuzz

configure-fuzz: bootstrap-fuzz
	@if [ ! -f $(FUZZ_BUILD_DIR)/build.ninja ]; then \
		cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
			-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DORV_FUZZ=ON; \
	fi

build-fuzz: configure-fuzz
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target orv_fuzz_targets

fuzz: build-fuzz
	scripts/run-fuzz $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_TARGETS)
# The Linux programs and every test built with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/), and the tests that run threads of the program's own built with ThreadSanitizer
# (build-tsan/). Any sanitizer report fails the run; the suppressions, each with its reason, are in
# tests/sanitizers/ (scripts/test-sanitized).
ASAN_BUILD_DIR ?= build-asan
TSAN_BUILD_DIR ?= build-tsan

test-sanitized: bootstrap
	scripts/test-sanitized address $(ASAN_BUILD_DIR) $(JOBS)

test-tsan: bootstrap
	scripts/test-sanitized thread $(TSAN_BUILD_DIR) $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(WIN_BUILD_DIR) $(FUZZ_BUILD_DIR)
