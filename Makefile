# make demo  - installs what is needed, builds, runs an example session against the loopback fake broker
# make test  - installs what is needed, builds, runs every test
JOBS ?= 2
BUILD ?= build
ASAN_BUILD ?= build-asan

.PHONY: demo test deps build build-asan test-cpp test-js test-asan clean

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOLVA_BUILD_ADDON=OFF \
	  -DTOLVA_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

test-cpp: build
	@ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

test-js: build
	@TZ=Asia/Taipei node --test --test-concurrency=2 tests/js/

test-asan: build-asan
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure

test: test-cpp test-js test-asan

demo: build
	@node examples/demo.js

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
