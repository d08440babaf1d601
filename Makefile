# The two commands of a fresh machine: `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all bootstrap build demo test bench install format clean

all: build

bootstrap:
	@scripts/bootstrap.sh

build: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The door and the tools into $(PREFIX)/bin, the manual pages into
# $(PREFIX)/share/man; DESTDIR=/staging puts them below a staging root. Only
# the three programs are built for it, not the tests.
install: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target kelvarn kelvarn-net kelvarn-node
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

demo: build
	@scripts/demo.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Minutes of ZMODEM on a slow (3,000 bytes/s) line, each way; not part of make test.
slow-test: build
	@$(BUILD)/test_zmodem --gtest_also_run_disabled_tests --gtest_filter='DISABLED_SlowLine/*'

bench: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target all $(filter-out common,$(patsubst bench/%/,%,$(wildcard bench/*/)))
	@scripts/bench.sh $(BUILD)

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
