# make demo   builds the door and starts a local call on the sample files
# make test   builds everything (also with ASan and UBSan) and runs every test
# make bench  CPU of an idle key wait, system calls of sending the main menu
# make fuzz   the libFuzzer targets (clang), each for FUZZ_SECONDS (default 60)
# make install  the binary, the manual page, the README and the samples
#               under PREFIX (default /usr/local), staged under DESTDIR if set

BUILD := build
SANITIZE_BUILD := build-sanitize
PREFIX ?= /usr/local
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := configuration drop_file exitinfo score_file bank line keys
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build build-sanitize build-fuzz demo test test-plain test-sanitize test-fuzz fuzz bench install clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

build-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVTR_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

demo: build
	scripts/demo.sh

test: test-plain test-sanitize test-fuzz

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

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
	@if command -v clang++ >/dev/null 2>&1; then $(MAKE) --no-print-directory fuzz FUZZ_SECONDS=8; \
	else echo "clang++ not found: the fuzz targets were not run"; fi

bench: build
	bench/run.sh $(BUILD)/vtr-keno

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
