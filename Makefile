# make demo   builds the door and starts a local call on the sample files
# make test   builds everything (also with ASan and UBSan) and runs every test
# make bench  CPU of an idle key wait, system calls of sending the main menu
# make install  the binary, the manual page, the README and the samples
#               under PREFIX (default /usr/local), staged under DESTDIR if set

BUILD := build
SANITIZE_BUILD := build-sanitize
PREFIX ?= /usr/local
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build build-sanitize demo test test-plain test-sanitize bench install clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

build-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVTR_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

demo: build
	scripts/demo.sh

test: test-plain test-sanitize

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

bench: build
	bench/run.sh $(BUILD)/vtr-keno

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
