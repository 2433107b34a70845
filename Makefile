# Thin wrapper around CMake. `make demo` starts the door in local mode on a
# staged demo directory; `make test` builds and runs every test.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE   ?= cmake
PREFIX  ?= /usr/local

.PHONY: all build test demo sanitize fuzz bench screens install uninstall clean format

all: build

$(BUILD)/CMakeCache.txt:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)

build: $(BUILD)/CMakeCache.txt
	$(CMAKE) --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

demo: build
	sh tools/stage-demo.sh $(BUILD) $(BUILD)/demo
	cd $(BUILD)/demo && ./dezevoz /L

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(CMAKE) -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDEZEVOZ_SANITIZE=ON -DDEZEVOZ_BENCH=OFF
	$(CMAKE) --build build-asan -j$(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j$(JOBS)

# libFuzzer targets (clang), each run for a bounded time.
fuzz:
	CXX=clang++ $(CMAKE) -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEZEVOZ_FUZZ=ON -DDEZEVOZ_BENCH=OFF
	$(CMAKE) --build build-fuzz -j$(JOBS) --target fuzz_all
	sh tests/fuzz/run-all.sh build-fuzz $${FUZZ_SECONDS:-20}

bench: build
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
	rm -rf $(BUILD) build-asan build-fuzz
