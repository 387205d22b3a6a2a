# The entry points: `make run` starts the app, `make test` runs every check
# CI runs (format, the whole suite, the sanitizer tree).
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
# `make run`'s tree: the app and its tools only, no tests, no test hooks.
APP_DIR ?= build-app
JOBS ?= $(shell nproc)
CTEST_ARGS ?=
# The labels the sanitizer tree builds and runs.
ASAN_LABELS = unit;ui
# Full debug information for a debugger; CI's trees, which only run the
# tests, keep file and line only (stack traces), which builds faster.
DEBUG_INFO ?= $(if $(CI),lines,full)
# CI's trees also precompile our most parsed headers (a fresh tree builds
# faster; an edit to one of them rebuilds more, so a working tree does not).
PCH_PROJECT ?= $(if $(CI),ON,OFF)
# The labels the plain tree builds and runs. CI runs the unit and UI tests
# once, in the sanitizer tree, so its plain tree builds only the others (the
# app, tools and benchmarks are built either way); a working tree has them all.
PLAIN_LABELS ?= $(if $(CI),peer;e2e,unit;ui;peer;e2e)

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


.PHONY: deps test-deps bench-deps configure build run run-test-service test test-fast test-asan run-tests run-tests-asan build-asan format format-check bench fuzz clean

# What the app needs (make run); what the tests and benchmarks add (make test).
deps:
	@tools/install-deps.sh tools/debian-packages.txt

test-deps:
	@tools/install-deps.sh --test-locale tools/debian-packages.txt tools/test-packages.txt

$(BUILD_DIR)/build.ninja:
	$(CMAKE_CONFIGURE) -S . -B $(BUILD_DIR) -DLUMAREX_DEBUG_INFO=$(DEBUG_INFO) \
	  -DLUMAREX_PCH_PROJECT=$(PCH_PROJECT) "-DLUMAREX_TEST_LABELS=$(PLAIN_LABELS)"

$(APP_DIR)/build.ninja:
	$(CMAKE_CONFIGURE) -S . -B $(APP_DIR) -DLUMAREX_BUILD_TESTS=OFF -DLUMAREX_BUILD_BENCH=OFF \
	  -DLUMAREX_DEBUG_INFO=lines

# The sanitizer tree builds only the unit and UI tests and what they start.
$(ASAN_DIR)/build.ninja:
	$(CMAKE_CONFIGURE) -S . -B $(ASAN_DIR) -DLUMAREX_SANITIZE=ON -DLUMAREX_BUILD_BENCH=OFF \
	  -DLUMAREX_DEBUG_INFO=lines -DLUMAREX_PCH_PROJECT=$(PCH_PROJECT) \
	  "-DLUMAREX_TEST_LABELS=$(ASAN_LABELS)"

configure: test-deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

build-asan: test-deps $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS) --target lumarex_test_programs

run: deps $(APP_DIR)/build.ninja
	cmake --build $(APP_DIR) -j $(JOBS)
	$(APP_DIR)/lumarex

# The loopback test service in the foreground; prints the environment lines
# that point the test tree's app ($(BUILD_DIR)/lumarex, built with test hooks)
# at it.
run-test-service: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target lumarex-test-service lumarex
	@tools/run-test-service.sh $(BUILD_DIR)

# Everything CI runs: the format check first (it takes seconds), then all
# tests, then the unit and UI tests again under ASan and UBSan (in CI, only
# there: see PLAIN_LABELS). At the end it prints the time of each phase and
# the slowest tests.
#   make test CTEST_ARGS="-R Dialog"   (narrows both trees)
PHASES = $(BUILD_DIR)/phase-times.tsv
PHASE = tools/ci/timed-phase.sh $(PHASES)
SUB_MAKE = $(MAKE) --no-print-directory
# Every test program writes its cases' times here (read by the report).
GTEST_XML = GTEST_OUTPUT=xml:$(CURDIR)/$(1)/test-results/

test:
	@mkdir -p $(BUILD_DIR) && rm -f $(PHASES)
	@echo "== Disk space at the start"; df -h . | tail -n 1
	@$(PHASE) deps $(SUB_MAKE) test-deps \
	  && $(PHASE) "format check" $(SUB_MAKE) format-check \
	  && $(PHASE) configure $(SUB_MAKE) configure \
	  && $(PHASE) "build" cmake --build $(BUILD_DIR) -j $(JOBS) \
	  && $(PHASE) "tests" $(SUB_MAKE) run-tests \
	  && $(PHASE) "sanitizer build" $(SUB_MAKE) build-asan \
	  && $(PHASE) "sanitizer tests" $(SUB_MAKE) run-tests-asan; \
	status=$$?; \
	python3 tools/ci/time-report.py --phases $(PHASES) \
	  --junit $(BUILD_DIR)/ctest-junit.xml --junit $(ASAN_DIR)/ctest-junit-unit.xml \
	  --junit $(ASAN_DIR)/ctest-junit-ui.xml \
	  --gtest-xml $(BUILD_DIR)/test-results --gtest-xml $(ASAN_DIR)/test-results; \
	echo; echo "== Disk space left"; \
	df -h . | tail -n 1; \
	exit $$status

# One tree, no sanitizers: the quick local run. One label:
#   make test-fast CTEST_ARGS="-L unit"
test-fast: build
	@$(SUB_MAKE) run-tests

test-asan: build-asan
	@$(SUB_MAKE) run-tests-asan

# The tests of a tree already built (what test-fast and test-asan run).
run-tests:
	@rm -rf $(BUILD_DIR)/test-results
	$(call GTEST_XML,$(BUILD_DIR)) $(IN_SESSION) \
	  ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) \
	  --output-junit $(CURDIR)/$(BUILD_DIR)/ctest-junit.xml $(CTEST_ARGS)

# The UI tests run without LeakSanitizer: GLib drops its old quark array by
# design whenever the table grows, and as GLib is built without frame
# pointers no suppression can tell that block from one of ours.
run-tests-asan:
	@rm -rf $(ASAN_DIR)/test-results
	$(SANITIZER_ENV) $(call GTEST_XML,$(ASAN_DIR)) $(IN_SESSION) \
	  ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS) -L '^unit$$' \
	  --output-junit $(CURDIR)/$(ASAN_DIR)/ctest-junit-unit.xml $(CTEST_ARGS)
	$(SANITIZER_ENV) ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:strict_string_checks=1:check_initialization_order=1 \
	  $(call GTEST_XML,$(ASAN_DIR)) $(IN_SESSION) \
	  ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS) -L '^ui$$' \
	  --output-junit $(CURDIR)/$(ASAN_DIR)/ctest-junit-ui.xml $(CTEST_ARGS)

format-check:
	@$(FORMATTED) | xargs -0 -P 4 -n 40 clang-format --dry-run --Werror \
	  || { echo "Unformatted files above: run 'make format'"; exit 1; }

# The benchmarks' peer programs (the video benchmark's mpv), which the app
# and its tests never need.
bench-deps:
	@tools/install-deps.sh tools/bench-packages.txt

bench: build bench-deps
	@for b in $$(find $(BUILD_DIR)/bench -maxdepth 1 -type f -executable | sort); do \
	  echo "== $$b"; $$b || exit 1; done

# The readers of the app's own files under libFuzzer, in a build tree of their
# own; each target runs FUZZ_SECONDS on a corpus kept in build-fuzz/corpus/
# and seeded from fuzz/corpus/. A crash leaves its input in build-fuzz/.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 300
FUZZ_FLAGS = -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
FUZZ_TARGETS = preferences window_state box_frame \
  media_boxes exif_tags container_sniff media_dates gps media_origin image_header gazetteer

fuzz: test-deps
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
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(APP_DIR) $(FUZZ_DIR)
