# SPDX-License-Identifier: MIT
# Thin wrapper around CMake. `make demo` starts the door in local mode on a
# staged demo directory; `make test` builds and runs every test; `make
# programs` builds the door and the tool alone, as make install does.
#
# Warnings are errors only when asked for (CI does): make test WERROR=ON.
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE      ?= cmake
PREFIX     ?= /usr/local
WERROR     ?= OFF
# Extra cmake -D options for the configure step, extra ctest options.
CMAKE_ARGS ?=
CTEST_ARGS ?=

CONFIGURE = $(CMAKE) -S . -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DDEZEVOZ_WERROR=$(WERROR) $(CMAKE_ARGS)
# Says why there are no tests (GoogleTest missing) and fails.
TESTS_OFF = if [ -f $(1)/tests-off.txt ]; then cat $(1)/tests-off.txt >&2; exit 1; fi

.PHONY: all build programs test benchmarks demo release clang aarch64 tidy sanitize fuzz bench screens \
        install uninstall clean format windows windows-test windows-zip windows-zip-test \
        deb deb-arm64 package-test reproducible fresh-debian-test

all: build

# Configured on every run (quick once the cache exists) so that WERROR and
# CMAKE_ARGS given on this command line always hold.
build:
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	$(CMAKE) --build $(BUILD) -j$(JOBS)
	@if [ -f $(BUILD)/tests-off.txt ]; then cat $(BUILD)/tests-off.txt; fi

# The door and the tool only (no tests, no benchmarks), in the same tree.
programs:
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	$(CMAKE) --build $(BUILD) -j$(JOBS) --target programs

# The benchmarks are built with the tests (they share the tests' helpers) so
# that a change that breaks them is seen at once; `make bench` runs them.
benchmarks: build
	$(CMAKE) --build $(BUILD) -j$(JOBS) --target benchmarks

test: benchmarks
	@$(call TESTS_OFF,$(BUILD))
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) $(CTEST_ARGS) $${CTEST_EXCLUDE:+-E "$$CTEST_EXCLUDE"}

demo: programs
	sh tools/stage-demo.sh $(BUILD) $(BUILD)/demo
	cd $(BUILD)/demo && ./dezevoz /L

# The whole tree optimised as a packager builds it, and all the tests.
release:
	$(MAKE) test BUILD=build-release BUILD_TYPE=Release

# The whole tree with clang++ (Debian 12's clang 14 at least), and all the tests.
clang:
	CXX=clang++ $(MAKE) test BUILD=build-clang BUILD_TYPE=Debug

# Cross-built for 64-bit ARM (Raspberry Pi boards): the programs, and the
# unit tests of every layer run under qemu-user through
# CMAKE_CROSSCOMPILING_EMULATOR. The end-to-end suite is not built here: it
# drives the same code through the programs, which the x86-64 steps do, and
# under qemu it would double CI's time. The tool's own tests start the tool
# as a program, which works only where the kernel hands ARM programs to qemu
# (binfmt_misc); elsewhere, as in an unprivileged container, they are left out.
AARCH64_BUILD ?= build-aarch64
AARCH64_TESTS = platform_tests comm_tests term_tests setup_tests app_tests
aarch64:
	$(CONFIGURE) -B $(AARCH64_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEZEVOZ_BENCH=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux-gnu.cmake
	$(CMAKE) --build $(AARCH64_BUILD) -j$(JOBS) --target dezevoz dezevoz-config
	@$(call TESTS_OFF,$(AARCH64_BUILD))
	$(CMAKE) --build $(AARCH64_BUILD) -j$(JOBS) --target $(AARCH64_TESTS)
	if [ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then exclude=; \
	else exclude='^(ConfigToolTest|MaintenanceTest)[.]'; fi; \
	cd $(AARCH64_BUILD) && ctest --output-on-failure -j$(JOBS) -L '^(platform|comm|term|setup|app)$$' \
	  $${exclude:+-E "$$exclude"} $(CTEST_ARGS)

# clang-tidy with the committed .clang-tidy over every source file of
# clang's compile database (headers through HeaderFilterRegex); any finding
# fails the target.
TIDY_BUILD ?= build-clang
tidy:
	CXX=clang++ $(CONFIGURE) -B $(TIDY_BUILD) -DCMAKE_BUILD_TYPE=Debug
	run-clang-tidy -quiet -p $(TIDY_BUILD) -j $(JOBS) '^$(CURDIR)/(platform|comm|term|setup|app|tools|tests|bench)/' \
	  > $(TIDY_BUILD)/tidy.log 2>&1 || { cat $(TIDY_BUILD)/tidy.log; exit 1; }
	@if grep -qE '(warning|error): ' $(TIDY_BUILD)/tidy.log; then cat $(TIDY_BUILD)/tidy.log; exit 1; fi
	@echo "clang-tidy: no findings"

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

# The Windows build's tests, run under Wine. Under load, Wine's server now
# and then drops a process that is still starting (the test fails in a few
# milliseconds with "wine client error" or no output at all); such a test is
# run once more, and one that fails twice fails the target.
windows-test: $(WIN_BUILD)/CMakeCache.txt
	$(CMAKE) --build $(WIN_BUILD) -j$(JOBS)
	@$(call TESTS_OFF,$(WIN_BUILD))
	cd $(WIN_BUILD) && ctest --output-on-failure -j$(JOBS) --repeat until-pass:2

# The Windows release, build-win/dezevoz-<version>-win64.zip (needs Info-ZIP's
# zip): the programs stripped, README.txt, LICENSE.txt, the sample header and
# footer. With SOURCE_DATE_EPOCH set it is the same bytes at every build.
windows-zip: $(WIN_BUILD)/CMakeCache.txt
	$(CMAKE) --build $(WIN_BUILD) -j$(JOBS) --target windows-zip

# The zip checked as a SysOp gets it (needs unzip and Wine): its entries,
# dates, line ends and programs, the same bytes when packed again, and the
# unpacked programs run under Wine (version blocks, init, check, a visit).
windows-zip-test: $(WIN_BUILD)/CMakeCache.txt
	@$(call TESTS_OFF,$(WIN_BUILD))
	$(CMAKE) --build $(WIN_BUILD) -j$(JOBS) --target e2e_tests
	sh tests/release/windows_zip_test.sh $(WIN_BUILD)

# The README's two commands on a fresh Debian 12 minimal root (as root; needs
# debootstrap and Debian's mirror): the demo command without root or sudo,
# then as root driven on a terminal to the menu and out, then the test
# command. Nothing is kept between runs. The root is kept out of the build
# directory: a run killed outright leaves the host's /dev mounted in it,
# where make clean's rm -rf would reach (the next run unmounts it first).
FRESH_ROOT ?= /var/tmp/dezevoz-fresh-debian-$(notdir $(CURDIR))
fresh-debian-test: build
	@$(call TESTS_OFF,$(BUILD))
	sh tests/release/fresh_debian_test.sh $(BUILD)/tests/demo_driver $(FRESH_ROOT) $(JOBS)

# libFuzzer targets (clang), each run for a bounded time.
fuzz:
	CXX=clang++ $(CONFIGURE) -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEZEVOZ_FUZZ=ON -DDEZEVOZ_BENCH=OFF
	$(CMAKE) --build build-fuzz -j$(JOBS) --target fuzz_all
	sh tests/fuzz/run-all.sh build-fuzz $${FUZZ_SECONDS:-20}

# The Debian packages, made by CPack from the programs alone (optimised,
# hardened, stripped, with the system's C++ runtime):
# build-deb/dezevoz_VERSION-1_amd64.deb and
# build-deb-arm64/dezevoz_VERSION-1_arm64.deb from the cross build. Dated
# by SOURCE_DATE_EPOCH, by default the last commit's time, so that two
# builds of one commit give the same files.
CPACK      ?= cpack
DEB_BUILD  ?= build-deb
DEB_ARM64_BUILD ?= build-deb-arm64
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
DEB_EPOCH   = SOURCE_DATE_EPOCH=$(SOURCE_DATE_EPOCH)
DEB_CONFIGURE = $(DEB_EPOCH) $(CONFIGURE) -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDEZEVOZ_TESTS=OFF -DDEZEVOZ_BENCH=OFF -DDEZEVOZ_STATIC_RUNTIME=OFF -DDEZEVOZ_DEBIAN_FILES=ON
# $(1): the build tree; $(2): more configure options.
define DEB_PACKAGE
	$(DEB_CONFIGURE) -B $(1) $(2)
	$(DEB_EPOCH) $(CMAKE) --build $(1) -j$(JOBS) --target programs
	rm -f $(1)/dezevoz_*.deb
	cd $(1) && $(DEB_EPOCH) $(CPACK) -G DEB
endef
deb:
	$(call DEB_PACKAGE,$(DEB_BUILD),)
deb-arm64:
	$(call DEB_PACKAGE,$(DEB_ARM64_BUILD),-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux-gnu.cmake)

# Both packages as Debian's tools and a SysOp meet them: lintian, hardening-
# check, the GLIBC_2.34 floor and Depends (tests/package/check-package.sh);
# the amd64 package installed with apt-get, a door directory made with its
# tool and a visit through its door, then purged; the arm64 package
# unpacked and the same visit under qemu-user; the hardening flags for each
# way a builder configures. Installing needs root (sudo otherwise).
SUDO ?= $(shell [ "$$(id -u)" = 0 ] || echo sudo)
package-test: deb deb-arm64
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	$(CMAKE) --build $(BUILD) -j$(JOBS) --target package_tests
	sh tests/package/check-package.sh $(DEB_BUILD)/dezevoz_*_amd64.deb README.md
	sh tests/package/check-package.sh $(DEB_ARM64_BUILD)/dezevoz_*_arm64.deb README.md
	deb=$$(ls $(CURDIR)/$(DEB_BUILD)/dezevoz_*_amd64.deb) && \
	$(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$$deb" && \
	{ DEZEVOZ_PACKAGE_ROOT=/ $(BUILD)/tests/package_tests; rc=$$?; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq dezevoz; \
	  if [ -e /usr/lib/dezevoz ] || dpkg -s dezevoz >/dev/null 2>&1; then \
	    echo "dezevoz is still there after the purge" >&2; rc=1; fi; exit $$rc; }
	rm -rf $(DEB_ARM64_BUILD)/unpacked
	dpkg-deb -x $(DEB_ARM64_BUILD)/dezevoz_*_arm64.deb $(DEB_ARM64_BUILD)/unpacked
	DEZEVOZ_PACKAGE_ROOT=$(DEB_ARM64_BUILD)/unpacked \
	  DEZEVOZ_PROGRAM_RUNNER="qemu-aarch64 -L /usr/aarch64-linux-gnu" $(BUILD)/tests/package_tests
	sh tests/package/hardening-flags.sh $(BUILD)/hardening-flags

# Two builds of one commit in two directories give the same bytes: the
# stripped programs, the .deb and the Windows .exe files. The second build
# is of a copy of this tree (its tracked and new files) under
# $(REPRO_DIR)/src; the first reuses $(DEB_BUILD) and builds the Windows
# programs with the same SOURCE_DATE_EPOCH (which dates the .exe files).
REPRO_DIR ?= build-repro
REPRO_FILES = dezevoz_*.deb dezevoz dezevoz-config
reproducible: deb
	rm -rf $(REPRO_DIR) && mkdir -p $(REPRO_DIR)/src
	git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C $(REPRO_DIR)/src
	$(DEB_EPOCH) $(MAKE) windows WIN_BUILD=$(REPRO_DIR)/win \
	  CMAKE_ARGS="$(CMAKE_ARGS) -DDEZEVOZ_TESTS=OFF"
	$(DEB_EPOCH) $(MAKE) -C $(REPRO_DIR)/src deb windows WIN_BUILD=build-win-repro JOBS=$(JOBS) \
	  WERROR=$(WERROR) CMAKE_ARGS="$(CMAKE_ARGS) -DDEZEVOZ_TESTS=OFF"
	@if find $(REPRO_DIR)/src/$(DEB_BUILD) -name '*_tests' -type f | grep -q .; then \
	  echo "make deb built tests" >&2; exit 1; fi
	sh tests/package/compare-builds.sh $(DEB_BUILD) $(REPRO_DIR)/win \
	  $(REPRO_DIR)/src/$(DEB_BUILD) $(REPRO_DIR)/src/build-win-repro

bench: benchmarks
	for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

# Pictures of the door's screens for the README, drawn with the settings,
# header and footer of a door directory as init makes it. The pictures need
# Pillow (Debian's python3-pil, for /usr/bin/python3) and DejaVu Sans Mono
# (fonts-dejavu-core); the first of $(PYTHON), /usr/bin/python3 and the
# python3 on PATH that has Pillow draws them, so that a python3 of its own
# earlier on PATH (a virtualenv, pyenv) does not stop the target.
PYTHON ?=
screens: build
	rm -rf $(BUILD)/screens
	mkdir -p $(BUILD)/screens
	$(BUILD)/dezevoz-config init $(BUILD)/screens/door >/dev/null
	$(BUILD)/tests/render_screens $(BUILD)/screens $(BUILD)/screens/door
	@py=; for p in $(PYTHON) /usr/bin/python3 python3; do \
	  if "$$p" -c 'import PIL' >/dev/null 2>&1; then py=$$p; break; fi; \
	done; \
	if [ -z "$$py" ]; then \
	  echo "make screens: no python3 with Pillow; install it with: apt-get install python3-pil fonts-dejavu-core (or name one with PYTHON=/path/to/python3)" >&2; \
	  exit 1; \
	fi; \
	echo "$$py tools/cells2png.py $(BUILD)/screens/*.cells"; \
	"$$py" tools/cells2png.py $(BUILD)/screens/*.cells
	cp $(BUILD)/screens/*.png docs/screens/

install: programs
	$(CMAKE) --install $(BUILD) --prefix $(PREFIX)

uninstall:
	xargs rm -fv < $(BUILD)/install_manifest.txt

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-release build-clang $(AARCH64_BUILD) build-asan build-fuzz $(WIN_BUILD) \
	  $(DEB_BUILD) $(DEB_ARM64_BUILD) $(REPRO_DIR)
