# make demo  - installs what is needed, builds, runs an example session against the loopback fake broker
# make test  - installs what is needed, builds, runs every test
# make bench - builds the optimised addon and the signer bench, runs the benchmarks (not tests)
#
# The demo uses the optimised addon (build/). The tests use one build with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-test/): the C++ tests
# run there, and the JavaScript tests load its addon with the sanitizer
# runtimes preloaded into Node.
JOBS ?= 2
BUILD ?= build
TEST_BUILD ?= build-test
SANITIZER_RUNTIMES = $(shell gcc -print-file-name=libasan.so) $(shell gcc -print-file-name=libubsan.so)

.PHONY: demo test bench deps build build-test test-cpp test-js clean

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

test: test-cpp test-js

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
	rm -rf $(BUILD) $(TEST_BUILD)
