# make demo  - installs what is needed, builds, runs an example session against the loopback fake broker
# make test  - installs what is needed, builds, runs every test
# make fuzz  - a longer fuzzing campaign that grows the kept corpus (see README)
# make bench - builds the optimised addon and the signer bench, runs the benchmarks (not tests)
#
# The demo uses the optimised addon (build/). The tests use one build with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-test/): the C++ tests
# run there, and the JavaScript tests load its addon with the sanitizer
# runtimes preloaded into Node. The threaded parts (transport, connector,
# callback dispatcher) also run their C++ tests under ThreadSanitizer in a
# small build of their own (build-tsan/: only the folders those tests need).
# The fuzz targets are built with clang in their own tree (build-fuzz/) and run
# for FUZZ_SECONDS each, all three at once. The three tracks (ASan/UBSan,
# TSan, fuzzing) run side by side; each one's output is printed when it ends.
JOBS ?= 2
BUILD ?= build
TEST_BUILD ?= build-test
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
FUZZ_CAMPAIGN_SECONDS ?= 600
# The ThreadSanitizer build: these test folders, the core folders and test
# helpers they use. Line tables (-g1) are enough for the reports' stacks and
# halve the compile time of the Beast/Asio sources.
TSAN_TESTS = transport connector events
TSAN_CORE = common errors logging models records requests orders events cert transport connector
TSAN_SUPPORT = log_capture loopback_ws_server temp_dir test_pki cert_fixtures
SANITIZER_RUNTIMES = $(shell gcc -print-file-name=libasan.so) $(shell gcc -print-file-name=libubsan.so)

.PHONY: demo test bench deps build build-test build-fuzz test-asan test-cpp test-js test-tsan test-fuzz fuzz clean

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVA_BUILD_TESTS=OFF -DTOLVA_BUILD_PROBE=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-test: deps
	@cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLVA_SANITIZE=address,undefined \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)

test-cpp: build-test
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(TEST_BUILD) -j $(JOBS) --output-on-failure

test-js: build-test
	@LD_PRELOAD="$(SANITIZER_RUNTIMES)" ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  TOLVA_ADDON=$(CURDIR)/$(TEST_BUILD)/tolva_js.node TOLVA_PROBE=$(CURDIR)/$(TEST_BUILD)/tolva_probe.node \
	  TZ=Asia/Taipei node --test --test-concurrency=2 tests/js/

test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLVA_SANITIZE=thread \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DTOLVA_BUILD_ADDON=OFF -DTOLVA_BUILD_PROBE=OFF \
	  -DTOLVA_CORE_FOLDERS="$(TSAN_CORE)" -DTOLVA_TEST_FOLDERS="$(TSAN_TESTS)" \
	  -DTOLVA_TEST_SUPPORT_FILES="$(TSAN_SUPPORT)" >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS)
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir $(TSAN_BUILD) -j $(JOBS) --output-on-failure

build-fuzz: deps
	@cmake -S fuzz -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Reads the kept corpus, writes nothing into the repository; any finding fails.
test-fuzz: build-fuzz
	@fuzz/run.sh check $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Inputs that add coverage are merged into fuzz/corpus/<target>.
fuzz: build-fuzz
	@fuzz/run.sh campaign $(FUZZ_BUILD) $(FUZZ_CAMPAIGN_SECONDS)

# The C++ tests, then the JavaScript tests, of the ASan/UBSan build.
test-asan: build-test
	@$(MAKE) --no-print-directory -j1 test-cpp test-js

test: deps
	@$(MAKE) --no-print-directory -j3 --output-sync=target test-asan test-tsan test-fuzz

demo: build
	@node examples/demo.js

# The semi-space size is fixed so that the memory figures do not count V8
# growing its young generation (which it does once, under any allocation load).
bench: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVA_BUILD_TESTS=OFF -DTOLVA_BUILD_PROBE=OFF \
	  -DTOLVA_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@node --expose-gc --min-semi-space-size=16 bench/run.js

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
