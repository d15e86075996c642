# make demo   builds the door and starts a local call on the sample files
# make test   builds everything (also with ASan and UBSan) and runs every test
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
FUZZ_TARGETS := configuration drop_file exitinfo score_file bank line keys command_line console league_file web_page
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build build-sanitize build-fuzz demo test test-plain test-sanitize test-valgrind test-fuzz test-deb fuzz bench install deb clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

build-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVTR_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

demo: build
	scripts/demo.sh

test: test-plain test-sanitize test-valgrind test-fuzz test-deb

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# Memcheck on the plain build: the unit tests in one process (its death
# tests' children with it), then the end-to-end tests with each door they
# start under memcheck and their waits five times as long. An error or a
# definite or indirect leak makes the process exit 99, and every process
# leaves its report in $(BUILD)/valgrind/. Left out: the load test (its
# figures are timings) and the calls whose test predicts the draw from the
# second the door starts in, which memcheck's slow start moves.
VALGRIND_FLAGS := -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --show-leak-kinds=definite,indirect --suppressions=$(abspath tests/valgrind.supp)
VALGRIND_SKIP := ^Load\.|TimeRoute\.|AnExtraBallOfferIsBoughtOverTheLine|HangUpAt\.TheExtraBallOffer|MinuteBank\.FiveBanked|ExitinfoOfAMinuteBank\..*/OneHandLost
test-valgrind: build
	@command -v valgrind >/dev/null 2>&1 || { echo "valgrind is not installed (Debian package valgrind)"; exit 1; }
	rm -rf $(BUILD)/valgrind && mkdir -p $(BUILD)/valgrind
	valgrind $(VALGRIND_FLAGS) --log-file=$(abspath $(BUILD))/valgrind/unit-%p.log \
	  $(BUILD)/tests/vtr_keno_tests --gtest_brief=1
	VTR_TEST_DOOR_PREFIX="$$(command -v valgrind) $(VALGRIND_FLAGS) --log-file=$(abspath $(BUILD))/valgrind/door-%p.log" \
	  VTR_TEST_TIME_SCALE=5 ctest --test-dir $(BUILD) -L e2e -E '$(VALGRIND_SKIP)' --output-on-failure -j $(JOBS)
	@bad=""; for f in $(BUILD)/valgrind/*.log; do \
	  grep -v -e 'unhandled ioctl' -e 'spurious value errors' -e 'README_MISSING_SYSCALL' "$$f" | grep -q . && bad="$$bad $$f"; \
	done; \
	if [ -n "$$bad" ]; then for f in $$bad; do echo "== $$f"; cat "$$f"; done; exit 1; fi; \
	echo "memcheck: $$(ls $(BUILD)/valgrind | wc -l) processes, no error and no leak"

build-fuzz:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVTR_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Each target from the committed seeds (read only) and its own corpus; a crash
# leaves its input in $(FUZZ_BUILD)/ and fails the run.
fuzz: build-fuzz
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(abspath $(FUZZ_BUILD))/corpus/$$t; \
	  echo "fuzz_$$t: $(FUZZ_SECONDS) s"; \
	  $(abspath $(FUZZ_BUILD))/fuzz/fuzz_$$t $(abspath $(FUZZ_BUILD))/corpus/$$t $(abspath tests/fuzz/corpus)/$$t \
	    -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -print_final_stats=1 \
	    -artifact_prefix=$(abspath $(FUZZ_BUILD))/crash-$$t- 2>$(FUZZ_BUILD)/fuzz_$$t.log \
	    || { tail -40 $(FUZZ_BUILD)/fuzz_$$t.log; exit 1; }; \
	  grep -E "^stat::number_of_executed_units" $(FUZZ_BUILD)/fuzz_$$t.log; \
	done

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
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(DEB_BUILD) $(BUILD)-baseline
	rm -f vtr-keno_*.deb
