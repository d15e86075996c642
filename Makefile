# make demo   builds the door and starts a local call on the sample files
# make test   builds everything (also with ASan and UBSan) and runs every test,
#             the builds and the test runs side by side where they can be
# make test-valgrind  the unit tests, and every door the end-to-end tests
#                     start, once under valgrind's memcheck
# make bench  CPU of an idle key wait, system calls of sending the main menu,
#             how the door waits beside the commit BENCH_BASELINE, the score lock
# make fuzz   the libFuzzer targets (clang), each for FUZZ_SECONDS (default 60)
# make install  the binary, the manual page, the README and the samples
#               under PREFIX (default /usr/local), staged under DESTDIR if set
# make deb   the Debian package vtr-keno_VERSION_ARCH.deb here (CPack; needs
#            dpkg-dev), for sudo apt install ./vtr-keno_*.deb; builds only
#            the door, in build-deb/
# make test-deb  make deb, then the package installed into a scratch root,
#                its door and manual page checked there, and removed

BUILD := build
SANITIZE_BUILD := build-sanitize
PREFIX ?= /usr/local
FUZZ_BUILD := build-fuzz
DEB_BUILD := build-deb
FUZZ_SECONDS ?= 60
FUZZ_INPUT_SECONDS ?= 30
FUZZ_TARGETS := configuration drop_file exitinfo score_file bank line keys command_line console league_file web_page
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build build-sanitize build-fuzz demo test test-plain test-sanitize test-valgrind test-valgrind-unit \
  test-valgrind-e2e test-fuzz test-deb fuzz bench install deb clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

build-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVTR_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

demo: build
	scripts/demo.sh

# Every phase at once where it can: the three builds side by side, and the
# tests of each build as soon as it is built, each ctest starting its
# longest tests first (tests/long_tests.cmake). A phase's output comes
# whole when it ends; the first to fail fails the run once the others end.
TEST_PHASES := test-plain test-sanitize test-valgrind-unit test-valgrind-e2e test-fuzz test-deb
# The run's output is kept in $(BUILD)/test.log; when a phase fails, what
# failed (each failing test with its assertions, and the phase) is said
# again at the very end, where a reader of the last lines of a long run looks.
test:
	@mkdir -p $(BUILD); rm -f $(BUILD)/test.rc; \
	{ $(MAKE) --no-print-directory -j $(words $(TEST_PHASES) x x x) -Otarget $(TEST_PHASES) 2>&1; \
	  echo $$? >$(BUILD)/test.rc; } | tee $(BUILD)/test.log; \
	rc=$$(cat $(BUILD)/test.rc 2>/dev/null || echo 1); [ "$$rc" -eq 0 ] && exit 0; \
	echo "== what failed (the whole run is in $(BUILD)/test.log)"; scripts/what_failed.sh $(BUILD)/test.log; \
	exit $$rc

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# Memcheck on the plain build: the unit tests as VALGRIND_SHARDS processes
# side by side (gtest's shards, each with its death tests' children), and
# the end-to-end tests with each door they start under memcheck and their
# waits five times as long. An error or a definite or indirect leak makes
# the process exit 99, and every process leaves its report in
# $(BUILD)/valgrind/unit/ or $(BUILD)/valgrind/e2e/. The end-to-end run is
# ctest's in $(BUILD)/tests, so that it keeps its own timings beside a plain
# run of $(BUILD) at the same time. Left out: the load test (its figures are
# timings) and the calls whose test predicts the draw from the second the
# door starts in, which memcheck's slow start moves.
VALGRIND_FLAGS := -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --show-leak-kinds=definite,indirect --suppressions=$(abspath tests/valgrind.supp)
VALGRIND_SKIP := ^Load\.|TimeRoute\.|AnExtraBallOfferIsBoughtOverTheLine|HangUpAt\.TheExtraBallOffer|MinuteBank\.FiveBanked|ExitinfoOfAMinuteBank\..*/OneHandLost
VALGRIND_SHARDS := 12
# The reports in a folder: any line but memcheck's harmless notes fails.
memcheck_reports = bad=""; for f in $(1)/*.log; do \
	  grep -v -e 'unhandled ioctl' -e 'spurious value errors' -e 'README_MISSING_SYSCALL' "$$f" | grep -q . && bad="$$bad $$f"; \
	done; \
	if [ -n "$$bad" ]; then for f in $$bad; do echo "== $$f"; cat "$$f"; done; exit 1; fi; \
	echo "memcheck: $$(ls $(1) | wc -l) processes of the $(2), no error and no leak"
valgrind_needed = command -v valgrind >/dev/null 2>&1 || { echo "valgrind is not installed (Debian package valgrind)"; exit 1; }

test-valgrind: test-valgrind-unit test-valgrind-e2e

test-valgrind-unit: build
	@$(valgrind_needed)
	rm -rf $(BUILD)/valgrind/unit && mkdir -p $(BUILD)/valgrind/unit
	@pids=""; shard=0; while [ $$shard -lt $(VALGRIND_SHARDS) ]; do \
	  GTEST_TOTAL_SHARDS=$(VALGRIND_SHARDS) GTEST_SHARD_INDEX=$$shard valgrind $(VALGRIND_FLAGS) \
	    --log-file=$(abspath $(BUILD))/valgrind/unit/unit-%p.log $(BUILD)/tests/vtr_keno_tests --gtest_brief=1 \
	    >$(BUILD)/valgrind/unit/shard-$$shard.out 2>&1 & pids="$$pids $$!"; shard=$$((shard + 1)); \
	done; \
	failed=""; shard=0; for pid in $$pids; do wait $$pid || failed="$$failed $$shard"; shard=$$((shard + 1)); done; \
	for shard in $$failed; do echo "== memcheck shard $$shard of the unit tests"; cat $(BUILD)/valgrind/unit/shard-$$shard.out; done; \
	[ -z "$$failed" ] || exit 1; \
	echo "memcheck: $(VALGRIND_SHARDS) shards of the unit tests passed"; \
	rm -f $(BUILD)/valgrind/unit/shard-*.out
	@$(call memcheck_reports,$(BUILD)/valgrind/unit,unit tests)

test-valgrind-e2e: build
	@$(valgrind_needed)
	rm -rf $(BUILD)/valgrind/e2e && mkdir -p $(BUILD)/valgrind/e2e
	VTR_TEST_DOOR_PREFIX="$$(command -v valgrind) $(VALGRIND_FLAGS) --log-file=$(abspath $(BUILD))/valgrind/e2e/door-%p.log" \
	  VTR_TEST_TIME_SCALE=5 ctest --test-dir $(BUILD)/tests -L e2e -E '$(VALGRIND_SKIP)' --output-on-failure -j $(JOBS)
	@$(call memcheck_reports,$(BUILD)/valgrind/e2e,end-to-end doors)

build-fuzz:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVTR_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Every target at once, each from the committed seeds (read only) and its
# own corpus, for FUZZ_SECONDS; a crash, or an input that runs longer than
# FUZZ_INPUT_SECONDS (a hang), leaves its input in $(FUZZ_BUILD)/ and fails
# the run, with the end of that target's log.
fuzz: build-fuzz
	@pids=""; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(abspath $(FUZZ_BUILD))/corpus/$$t; \
	  $(abspath $(FUZZ_BUILD))/fuzz/fuzz_$$t $(abspath $(FUZZ_BUILD))/corpus/$$t $(abspath tests/fuzz/corpus)/$$t \
	    -max_total_time=$(FUZZ_SECONDS) -timeout=$(FUZZ_INPUT_SECONDS) -rss_limit_mb=2048 -print_final_stats=1 \
	    -artifact_prefix=$(abspath $(FUZZ_BUILD))/crash-$$t- 2>$(FUZZ_BUILD)/fuzz_$$t.log & pids="$$pids $$!"; \
	done; \
	echo "fuzz: $(words $(FUZZ_TARGETS)) targets side by side, $(FUZZ_SECONDS) s each"; \
	failed=""; set -- $(FUZZ_TARGETS); for pid in $$pids; do wait $$pid || failed="$$failed $$1"; shift; done; \
	for t in $(FUZZ_TARGETS); do \
	  echo "fuzz_$$t: $$(grep -E '^stat::number_of_executed_units' $(FUZZ_BUILD)/fuzz_$$t.log)"; \
	done; \
	for t in $$failed; do echo "== fuzz_$$t failed"; tail -40 $(FUZZ_BUILD)/fuzz_$$t.log; done; \
	[ -z "$$failed" ]

# A brief run of every target, part of make test.
test-fuzz:
	@if command -v clang++ >/dev/null 2>&1; then $(MAKE) --no-print-directory fuzz FUZZ_SECONDS=7; \
	else echo "clang++ not found: the fuzz targets were not run"; fi

bench: build
	bench/run.sh $(BUILD)/vtr-keno

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# CPack packs from the install rules above (prefix /usr, the binary
# stripped), in a build of its own that holds only what the package does:
# no tests (nor their libraries) and no benchmarks, and packing builds
# nothing more. The package is moved up here, any older one removed.
deb:
	@command -v dpkg-shlibdeps >/dev/null 2>&1 || { echo "dpkg-shlibdeps is not installed (Debian package dpkg-dev)"; exit 1; }
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
	cmake --build $(DEB_BUILD) --target vtr-keno -j $(JOBS)
	rm -f $(DEB_BUILD)/vtr-keno_*.deb vtr-keno_*.deb
	cd $(DEB_BUILD) && cpack -G DEB
	mv $(DEB_BUILD)/vtr-keno_*.deb .

test-deb: deb
	scripts/deb_check.sh vtr-keno_*.deb

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(DEB_BUILD) $(BUILD)-baseline $(BUILD)-today
	rm -f vtr-keno_*.deb
