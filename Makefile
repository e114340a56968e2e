# Thin wrapper over CMake. `make run` and `make test` install what is missing first.
JOBS ?= $(shell nproc)
CMAKE ?= cmake
SAN_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
          LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# A warning stops every build of the program made here, as it stops CI's `make test`;
# WERROR=OFF only shows them (a compiler newer than Debian 12's may warn of something
# new), as a build configured by hand with cmake does.
WERROR ?= ON
CONFIGURE = $(CMAKE) -S . -DKTV_WERROR=$(WERROR)

.PHONY: all deps build run test test-release test-asan test-tsan bench bench-day soak fuzz install package clean format

all: build

deps:
	@tools/install-deps

build:
	$(CONFIGURE) -B build -DCMAKE_BUILD_TYPE=Release -DKTV_BUILD_TESTS=ON
	$(CMAKE) --build build -j$(JOBS)

# Without an FTDI device on the bus the program starts with a simulated instrument.
run: deps build
	@if [ -x build/bin/ktv58-viewer ]; then \
	  if ls /sys/bus/usb/devices/*/idVendor >/dev/null 2>&1 && grep -qx 0403 /sys/bus/usb/devices/*/idVendor; then \
	    build/bin/ktv58-viewer; \
	  else \
	    echo "No FTDI device attached: starting with a simulated KTV-58."; \
	    build/bin/ktv58-viewer --simulate; \
	  fi; \
	else \
	  build/bin/ktv58 --help; \
	fi

test: deps test-release test-asan test-tsan

test-release: build
	ctest --test-dir build --output-on-failure -j$(JOBS) --no-tests=error

# The sanitizer trees carry line tables only (-g1): a report's stack still names file and
# line, and a CI machine of two cores builds them in minutes less.
SAN_DEBUG = -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
TSAN_OPT = "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"

test-asan:
	$(CONFIGURE) -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKTV_BUILD_TESTS=ON "-DKTV_SANITIZE=address;undefined" $(SAN_DEBUG)
	$(CMAKE) --build build-asan -j$(JOBS)
	$(SAN_ENV) ctest --test-dir build-asan --output-on-failure -j$(JOBS) --no-tests=error

# Only the tests that run threads need ThreadSanitizer.
test-tsan:
	$(CONFIGURE) -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKTV_BUILD_TESTS=ON -DKTV_SANITIZE=thread $(TSAN_OPT)
	$(CMAKE) --build build-tsan -j$(JOBS) --target ktv_tsan_tests
	$(TSAN_ENV) ctest --test-dir build-tsan --output-on-failure -j$(JOBS) --no-tests=error

bench:
	$(CONFIGURE) -B build -DCMAKE_BUILD_TYPE=Release -DKTV_BUILD_BENCH=ON
	$(CMAKE) --build build -j$(JOBS)
	@for b in build/bench/bench_*; do echo "== $$b"; $$b || exit 1; done
	@echo "== bench/compare_tools.sh"; bench/compare_tools.sh build
	@echo "== bench/long_recording.sh"; bench/long_recording.sh build
	@echo "== bench/python_module.py"; PYTHONPATH=build/python /usr/bin/python3 bench/python_module.py build

# A day at 50 kHz (17 GB) opened by `ktv58 render`: the index build beside reading the file once.
bench-day:
	$(CONFIGURE) -B build -DCMAKE_BUILD_TYPE=Release -DKTV_BUILD_BENCH=ON
	$(CMAKE) --build build -j$(JOBS)
	bench/long_recording.sh build day

# The soaks alone (also in bench): a simulated day at 1 kHz to WAV, every sample checked; a
# minute's stall of a sync and of a write at 50 kHz; a sigrok session past 4 GiB read by
# sigrok-cli; then the long sweep of the crash states.
soak:
	$(CONFIGURE) -B build -DCMAKE_BUILD_TYPE=Release -DKTV_BUILD_BENCH=ON -DKTV_BUILD_TESTS=ON
	$(CMAKE) --build build -j$(JOBS) --target ktv58 bench_soak test_files_crash
	build/bench/bench_soak
	KTV_CRASH_SWEEP=long build/tests/test_files_crash

fuzz:
	$(CMAKE) -S tests/fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build build-fuzz -j$(JOBS)
	mkdir -p build-fuzz/corpus && cp -n tests/fuzz/corpus/* build-fuzz/corpus/
	build-fuzz/fuzz_waveform_reader -max_total_time=60 build-fuzz/corpus
	mkdir -p build-fuzz/corpus_recording && cp -n tests/fuzz/corpus_recording/* build-fuzz/corpus_recording/
	build-fuzz/fuzz_recording_file -max_total_time=60 build-fuzz/corpus_recording
	mkdir -p build-fuzz/corpus_index && cp -n tests/fuzz/corpus_index/* build-fuzz/corpus_index/
	build-fuzz/fuzz_index_cache -max_total_time=60 build-fuzz/corpus_index

install: build
	$(CMAKE) --install build
	-udevadm control --reload-rules 2>/dev/null && udevadm trigger --subsystem-match=usb --attr-match=idVendor=0403 2>/dev/null

# A Debian package of the release build: build/package/ktv58-viewer_VERSION_ARCH.deb
package: build
	cd build && cpack

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-tsan build-fuzz
