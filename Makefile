# The entry points: `make run` starts the app, `make test` runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CTEST_ARGS ?=

.PHONY: deps configure build run test bench fuzz format clean

deps:
	@tools/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/lumarex

# All tests under a virtual display and a private session bus. One label:
#   make test CTEST_ARGS="-L unit"
test: build
	dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" \
	  ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) $(CTEST_ARGS)

bench: build
	@for b in $$(find $(BUILD_DIR)/bench -maxdepth 1 -type f -executable | sort); do \
	  echo "== $$b"; $$b || exit 1; done

# The readers of the app's own files under libFuzzer, in a build tree of their
# own; each target runs FUZZ_SECONDS on a corpus kept in build-fuzz/corpus/
# and seeded from fuzz/corpus/. A crash leaves its input in build-fuzz/.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_FLAGS = -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
FUZZ_TARGETS = preferences window_state box_frame

fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DLUMAREX_FUZZ=ON \
	  "-DCMAKE_C_FLAGS=$(FUZZ_FLAGS)" "-DCMAKE_CXX_FLAGS=$(FUZZ_FLAGS)"
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target lumarex_fuzz_targets
	@for t in $(FUZZ_TARGETS); do \
	  echo "== fuzz_$$t"; mkdir -p $(FUZZ_DIR)/corpus/$$t; \
	  ( cd $(FUZZ_DIR) && ./fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 \
	    corpus/$$t $(CURDIR)/fuzz/corpus/$$t ) || exit 1; \
	done

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR)
