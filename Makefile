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
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

demo: deps build
	@echo "== examples/candidate.json through: tarn-clean clean --protocol 1"
	@echo "== report line (standard error):"
	@$(BUILD_DIR)/tarn-clean clean --protocol 1 < examples/candidate.json 2>&1 >$(BUILD_DIR)/demo-packet.json
	@echo "== packet (standard output):"
	@cat $(BUILD_DIR)/demo-packet.json; echo

# make install PREFIX=/opt/tarn: the command, its manual page, the library,
# its headers, tarn.pc and the CMake package. make uninstall removes exactly
# what the last install wrote.
PREFIX ?= /usr/local
# The list of installed files is kept apart from CMake's own manifest,
# which every install (the tests' scratch installs too) overwrites.
install: build
	@cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"
	@cp $(BUILD_DIR)/install_manifest.txt $(BUILD_DIR)/installed-files.txt

uninstall:
	@test -f $(BUILD_DIR)/installed-files.txt || { echo "nothing installed from $(BUILD_DIR)"; exit 1; }
	@xargs -d '\n' rm -fv < $(BUILD_DIR)/installed-files.txt
	@rm -f $(BUILD_DIR)/installed-files.txt

# A .deb of the same files (prefix /usr), written into $(BUILD_DIR).
package: deps build
	@cd $(BUILD_DIR) && cpack -G DEB

# The whole unit and end-to-end suite under AddressSanitizer and
# UndefinedBehaviorSanitizer.
sanitize: deps
	@scripts/install-deps.sh fuzz
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTARN_SANITIZE=ON -DTARN_WERROR=ON \
	  -DCMAKE_CXX_COMPILER=clang++-19 >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@cd build-sanitize && ctest --output-on-failure -j $(JOBS)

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
