# make demo  - installs what is needed, builds, runs an example session against the loopback fake broker
# make test  - installs what is needed, builds, runs every test
# make fuzz  - a longer fuzzing campaign that grows the kept corpus (see README)
#
# The demo uses the optimised addon (build/). The tests use one build with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-test/): the C++ tests
# run there, and the JavaScript tests load its addon with the sanitizer
# runtimes preloaded into Node. The fuzz targets are built with clang in their
# own tree (build-fuzz/) and run for FUZZ_SECONDS each, all three at once.
JOBS ?= 2
BUILD ?= build
TEST_BUILD ?= build-test
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
FUZZ_CAMPAIGN_SECONDS ?= 600
SANITIZER_RUNTIMES = $(shell gcc -print-file-name=libasan.so) $(shell gcc -print-file-name=libubsan.so)

.PHONY: demo test deps build build-test build-fuzz test-cpp test-js test-fuzz fuzz clean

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

build-fuzz: deps
	@cmake -S fuzz -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Reads the kept corpus, writes nothing into the repository; any finding fails.
test-fuzz: build-fuzz
	@fuzz/run.sh check $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Inputs that add coverage are merged into fuzz/corpus/<target>.
fuzz: build-fuzz
	@fuzz/run.sh campaign $(FUZZ_BUILD) $(FUZZ_CAMPAIGN_SECONDS)

test: test-fuzz test-cpp test-js

demo: build
	@node examples/demo.js

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD)
