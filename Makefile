# The two user commands: `make run` and `make test`. Everything else is set up by them.
JOBS ?= $(shell nproc)
LAUNCHER := $(shell command -v ccache >/dev/null 2>&1 && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

.PHONY: run test deps build configure-test build-test run-tests install clean

deps:
	@bash scripts/deps

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVLO_TESTS=OFF $(LAUNCHER)
	cmake --build build -j $(JOBS)

run: build
	@if [ -x build/kavlo ]; then ./build/kavlo; else echo "KAVLO built; there is no program to start yet."; fi

# `make test` is build-test then run-tests: the sanitizer build, then every test program.
# The sanitizer build is compiled with clang (scripts/deps installs it), which also builds the
# fuzz targets from the same objects, and compiles this code in about two thirds of g++'s time.
TEST_CC ?= clang-16
TEST_CXX ?= clang++-16
# A build folder configured with another compiler starts afresh: CMake would otherwise drop its
# cache, and with it the sanitizer and build-type settings, when it sees the new compiler. The
# cache may name the compiler as given or as found on PATH, so both sides are compared resolved.
resolve = p=$$(command -v "$(1)" 2>/dev/null) && readlink -f "$$p"
configure-test: deps
	@cache=build-test/CMakeCache.txt; want=$$($(call resolve,$(TEST_CXX))); \
	if [ -f $$cache ]; then \
	  have=$$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' $$cache | head -n 1); \
	  if [ "$$($(call resolve,$$have))" != "$$want" ]; then \
	    echo "The test build's compiler changed ($$have, now $(TEST_CXX)): configuring build-test afresh"; \
	    rm -rf $$cache build-test/CMakeFiles; \
	  fi; \
	fi
	cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKAVLO_SANITIZE=ON \
	  -DCMAKE_C_COMPILER=$$(command -v $(TEST_CC)) -DCMAKE_CXX_COMPILER=$$(command -v $(TEST_CXX)) $(LAUNCHER)

build-test: configure-test
	cmake --build build-test -j $(JOBS)

# A sanitizer names a report's files and lines through llvm-symbolizer: clang-16's runtime looks
# for llvm-symbolizer-16 first, which Debian ships only in the whole llvm-16, and then prints bare
# addresses; the symbolizer of Debian's llvm reads clang-16's debug information as well.
SYMBOLIZER := $(shell command -v llvm-symbolizer-16 || command -v llvm-symbolizer)

# Four test slots per processor: a busy test takes four, a real-program share, mostly waiting, one;
# and two real-program slots per processor, one for each share running (the root CMakeLists.txt
# says why).
# The program is one executable, whose files build their static objects in link order: a static
# object built from another file's one not yet built stops it.
# A failed run ends with what its failed tests reported (scripts/test-failures).
run-tests:
	printf '{"version": {"major": 1, "minor": 0}, "local": [{"real_programs": [{"id": "x", "slots": %d}]}]}\n' \
	  $$(( 2 * $(JOBS) )) >build-test/real-program-slots.json
	cd build-test && QT_QPA_PLATFORM=offscreen \
	  ASAN_SYMBOLIZER_PATH=$(SYMBOLIZER) \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:check_initialization_order=1:strict_init_order=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $$(( 4 * $(JOBS) )) --resource-spec-file real-program-slots.json || { \
	  status=$$?; ../scripts/test-failures Testing/Temporary/LastTest.log; exit $$status; }

test: build-test
	@$(MAKE) --no-print-directory run-tests

install: build
	cmake --install build

clean:
	rm -rf build build-test
