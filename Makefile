# The front door. `make demo` and `make test` install what is missing, build
# and run; nothing else needs to be set up by hand.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build test demo install clean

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

install: build
	@cmake --install $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR)
