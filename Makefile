# The entry points: `make run` starts the app, `make test` runs every check
# CI runs (format, the whole suite, the sanitizer tree).
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc)
CTEST_ARGS ?=
# The labels the sanitizer tree runs (a CTest label regular expression).
ASAN_LABELS ?= ^(unit|ui)$$

CMAKE_CONFIGURE = cmake -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16
IN_SESSION = dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24"
FORMATTED = git ls-files -z '*.cpp' '*.hpp' '*.h'

# Any sanitizer report fails the test that caused it. Leaks of the
# libraries we do not own are named, with a reason, in the suppression file.
SANITIZER_ENV = \
  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:strict_string_checks=1:check_initialization_order=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tools/sanitizers/lsan.supp:print_suppressions=0


.PHONY: deps configure build run run-test-service test test-fast test-asan build-asan format format-check bench fuzz clean

deps:
	@tools/install-deps.sh

$(BUILD_DIR)/build.ninja:
	$(CMAKE_CONFIGURE) -S . -B $(BUILD_DIR)

$(ASAN_DIR)/build.ninja:
	$(CMAKE_CONFIGURE) -S . -B $(ASAN_DIR) -DLUMAREX_SANITIZE=ON -DLUMAREX_BUILD_BENCH=OFF

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

build-asan: deps $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/lumarex

# The loopback test service in the foreground; prints the environment lines
# for `make run` against it.
run-test-service: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target lumarex-test-service
	@tools/run-test-service.sh $(BUILD_DIR)

# Everything CI runs: the format check first (it takes seconds), then all
# tests, then the unit and UI tests again under ASan and UBSan.
#   make test CTEST_ARGS="-R Dialog"   (narrows both trees)
test: format-check
	@$(MAKE) --no-print-directory test-fast
	@$(MAKE) --no-print-directory test-asan

# One tree, no sanitizers: the quick local run. One label:
#   make test-fast CTEST_ARGS="-L unit"
test-fast: build
	$(IN_SESSION) ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# The UI tests run without LeakSanitizer: GLib drops its old quark array by
# design whenever the table grows, and as GLib is built without frame
# pointers no suppression can tell that block from one of ours.
test-asan: build-asan
	$(SANITIZER_ENV) $(IN_SESSION) \
	  ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS) -L '$(ASAN_LABELS)' -LE '^ui$$' $(CTEST_ARGS)
	$(SANITIZER_ENV) ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:strict_string_checks=1:check_initialization_order=1 \
	  $(IN_SESSION) \
	  ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS) -L '^ui$$' $(CTEST_ARGS)

format-check:
	@$(FORMATTED) | xargs -0 -P 4 -n 40 clang-format --dry-run --Werror \
	  || { echo "Unformatted files above: run 'make format'"; exit 1; }

bench: build
	@for b in $$(find $(BUILD_DIR)/bench -maxdepth 1 -type f -executable | sort); do \
	  echo "== $$b"; $$b || exit 1; done

# The readers of the app's own files under libFuzzer, in a build tree of their
# own; each target runs FUZZ_SECONDS on a corpus kept in build-fuzz/corpus/
# and seeded from fuzz/corpus/. A crash leaves its input in build-fuzz/.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 300
FUZZ_FLAGS = -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
FUZZ_TARGETS = preferences window_state box_frame \
  media_boxes exif_tags container_sniff media_dates gps media_origin image_header

fuzz: deps
	$(CMAKE_CONFIGURE) -S . -B $(FUZZ_DIR) -DLUMAREX_FUZZ=ON \
	  "-DCMAKE_C_FLAGS=$(FUZZ_FLAGS)" "-DCMAKE_CXX_FLAGS=$(FUZZ_FLAGS)"
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target lumarex_fuzz_targets
	@for t in $(FUZZ_TARGETS); do \
	  echo "== fuzz_$$t"; mkdir -p $(FUZZ_DIR)/corpus/$$t; \
	  ( cd $(FUZZ_DIR) && ./fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 \
	    corpus/$$t $(CURDIR)/fuzz/corpus/$$t ) || exit 1; \
	done

format:
	$(FORMATTED) | xargs -0 clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR)
