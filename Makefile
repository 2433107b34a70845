# Thin wrapper around CMake. `make demo` starts the door in local mode on a
# staged demo directory; `make test` builds and runs every test.
#
# Warnings are errors only when asked for (CI does): make test WERROR=ON.
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE      ?= cmake
PREFIX     ?= /usr/local
WERROR     ?= OFF
# Extra cmake -D options for the configure step.
CMAKE_ARGS ?=

CONFIGURE = $(CMAKE) -S . -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DDEZEVOZ_WERROR=$(WERROR) $(CMAKE_ARGS)
# Says why there are no tests (GoogleTest missing) and fails.
TESTS_OFF = if [ -f $(1)/tests-off.txt ]; then cat $(1)/tests-off.txt >&2; exit 1; fi

.PHONY: all build test benchmarks demo release clang aarch64 tidy sanitize fuzz bench screens \
        install uninstall clean format windows windows-test

all: build

# Configured on every run (quick once the cache exists) so that WERROR and
# CMAKE_ARGS given on this command line always hold.
build:
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	$(CMAKE) --build $(BUILD) -j$(JOBS)
	@if [ -f $(BUILD)/tests-off.txt ]; then cat $(BUILD)/tests-off.txt; fi

# The benchmarks are built with the tests (they share the tests' helpers) so
# that a change that breaks them is seen at once; `make bench` runs them.
benchmarks: build
	$(CMAKE) --build $(BUILD) -j$(JOBS) --target benchmarks

test: benchmarks
	@$(call TESTS_OFF,$(BUILD))
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

demo: build
	sh tools/stage-demo.sh $(BUILD) $(BUILD)/demo
	cd $(BUILD)/demo && ./dezevoz /L

# The whole tree optimised as a packager builds it, and all the tests.
release:
	$(MAKE) test BUILD=build-release BUILD_TYPE=Release

# The whole tree with clang++ (Debian 12's clang 14 at least), and all the tests.
clang:
	CXX=clang++ $(MAKE) test BUILD=build-clang BUILD_TYPE=Debug

# Cross-built for 64-bit ARM (Raspberry Pi boards); the tests run under
# qemu-user through CMAKE_CROSSCOMPILING_EMULATOR.
aarch64:
	$(MAKE) test BUILD=build-aarch64 BUILD_TYPE=RelWithDebInfo \
	  CMAKE_ARGS="-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux-gnu.cmake $(CMAKE_ARGS)"

# clang-tidy with the committed .clang-tidy over every source file of the
# compile database (headers through HeaderFilterRegex).
tidy: build
	run-clang-tidy -quiet -p $(BUILD) -j $(JOBS) '^$(CURDIR)/(platform|comm|term|setup|app|tools|tests|bench)/'

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(CONFIGURE) -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDEZEVOZ_SANITIZE=ON -DDEZEVOZ_BENCH=OFF
	$(CMAKE) --build build-asan -j$(JOBS)
	@$(call TESTS_OFF,build-asan)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j$(JOBS)

# The Windows programs, cross-built with mingw-w64 and linked statically:
# build-win/dezevoz.exe and build-win/dezevoz-config.exe.
WIN_BUILD ?= build-win
$(WIN_BUILD)/CMakeCache.txt:
	$(CONFIGURE) -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEZEVOZ_BENCH=OFF

windows: $(WIN_BUILD)/CMakeCache.txt
	$(CMAKE) --build $(WIN_BUILD) -j$(JOBS) --target dezevoz dezevoz-config

# The Windows build's tests, run under Wine.
windows-test: $(WIN_BUILD)/CMakeCache.txt
	$(CMAKE) --build $(WIN_BUILD) -j$(JOBS)
	@$(call TESTS_OFF,$(WIN_BUILD))
	cd $(WIN_BUILD) && ctest --output-on-failure -j$(JOBS)

# libFuzzer targets (clang), each run for a bounded time.
fuzz:
	CXX=clang++ $(CONFIGURE) -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEZEVOZ_FUZZ=ON -DDEZEVOZ_BENCH=OFF
	$(CMAKE) --build build-fuzz -j$(JOBS) --target fuzz_all
	sh tests/fuzz/run-all.sh build-fuzz $${FUZZ_SECONDS:-20}

bench: benchmarks
	for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

# Pictures of the door's screens for the README (needs python3-pil).
screens: build
	mkdir -p $(BUILD)/screens
	$(BUILD)/tests/render_screens $(BUILD)/screens
	python3 tools/cells2png.py $(BUILD)/screens/*.cells
	cp $(BUILD)/screens/*.png docs/screens/

install: build
	$(CMAKE) --install $(BUILD) --prefix $(PREFIX)

uninstall:
	xargs rm -fv < $(BUILD)/install_manifest.txt

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-release build-clang build-aarch64 build-asan build-fuzz $(WIN_BUILD)
