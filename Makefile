# The entry points: `make run` starts the app, `make test` runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CTEST_ARGS ?=

.PHONY: deps configure build run test bench format clean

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

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR)
