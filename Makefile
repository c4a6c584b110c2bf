# SPDX-License-Identifier: MIT
# The front door. `make demo` and `make test` install what is missing, build
# and run; nothing else needs to be set up by hand.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build test demo install uninstall package clean bench detection fuzz sanitize mutants

all: build

deps:
	@scripts/install-deps.sh build

build:
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: deps
	@$(MAKE) --no-print-directory build CMAKE_FLAGS="$(CMAKE_FLAGS) -DTARN_WERROR=ON"
	@cd $(BUILD_DIR) && ctest --output-on-failure --no-tests=error -j $(JOBS)

demo: deps build
	@echo "== examples/candidate.json through: tarn-clean clean --protocol 1"
	@echo "== report line (standard error):"
	@$(BUILD_DIR)/tarn-clean clean --protocol 1 < examples/candidate.json 2>&1 >$(BUILD_DIR)/demo-packet.json
	@echo "== packet (standard output):"
	@cat $(BUILD_DIR)/demo-packet.json; echo

# make install PREFIX=/opt/tarn: the command, its manual page and the
# README, the library, its headers, tarn.pc and the CMake package. Only what
# they need is built: no test, and GoogleTest need not be installed.
# make uninstall removes what the last install from $(BUILD_DIR) wrote, and
# the folders it created once they are empty; given a PREFIX other than that
# install's, it refuses.
PREFIX ?= /usr/local
install:
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tarn tarn-clean
	@scripts/install-tree.sh install $(BUILD_DIR) "$(PREFIX)"

uninstall:
	@scripts/install-tree.sh uninstall $(BUILD_DIR) "$(if $(filter file,$(origin PREFIX)),,$(PREFIX))"

# The Debian packages tarn-clean, libtarn<soversion> and libtarn-dev, built
# in $(BUILD_DIR)/deb and written into $(BUILD_DIR).
package: deps
	@JOBS=$(JOBS) scripts/build-debs.sh $(BUILD_DIR)/deb $(BUILD_DIR)

# The whole unit and end-to-end suite under AddressSanitizer and
# UndefinedBehaviorSanitizer.
sanitize: deps
	@scripts/install-deps.sh fuzz
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTARN_SANITIZE=ON -DTARN_WERROR=ON \
	  -DCMAKE_CXX_COMPILER=clang++-19 >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@cd build-sanitize && ctest --output-on-failure --no-tests=error -j $(JOBS)

# Benchmarks: release build, figures printed as one table. Never part of test.
bench:
	@bench/run.sh

# Recall and precision of the extended rules only (also printed by bench).
detection:
	@bench/run.sh detection

# The mutation check of the rule table: every rule fact lost or bent in
# turn must fail the build's proof or a test, or change no output. Minutes;
# not part of test.
mutants: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tarn_mutants
	@$(BUILD_DIR)/tarn_mutants $(CURDIR)

# Fuzzing with libFuzzer: each target for FUZZ_SECONDS (default 60).
FUZZ_SECONDS ?= 60
fuzz:
	@FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run.sh

clean:
	@rm -rf $(BUILD_DIR) build-sanitize build-bench build-fuzz
