# Two entry points do all set-up: `make run` and `make test` (see README.md).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PRESET ?= release
BUILD_DIR := build

.PHONY: all deps configure build run test bench clean debug asan fuzz tsan soak golden

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@bash scripts/run-game

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Records the digests of the golden runs (tests/fixtures/golden/digests.txt) after a change of
# behaviour that is meant; commit the file with the change.
golden: build
	@cd $(BUILD_DIR) && KERBSIDE_UPDATE_GOLDEN=1 ctest --output-on-failure -R GoldenRunTest

bench: build
	@bash scripts/run-bench

# The debug preset's folder is build-debug/ (CMakePresets.json); `make test PRESET=debug
# BUILD_DIR=build-debug` runs its tests.
debug:
	@$(MAKE) build PRESET=debug BUILD_DIR=build-debug

asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ctest --output-on-failure -j $(JOBS) --timeout 900

# Checks outside `make test` (docs/reliability.md): fuzzing (FUZZ_SECONDS per target, default
# 60), the thread sanitizer, and the 30-minute soak with the 1,000-writer kill test.
fuzz:
	@bash scripts/fuzz

tsan:
	@bash scripts/tsan

soak: build
	@bash scripts/soak

clean:
	rm -rf build build-debug build-asan build-fuzz build-tsan
