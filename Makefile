# The entry points: `make run` builds and starts the program, `make demo`
# starts it on the example page of the repository, `make test`
# builds everything and runs the whole test suite (what CI runs), `make check`
# checks the formatting and builds and runs the Linux unit tests alone,
# `make format` formats the sources. All install what they need.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run demo check test sanitize fuzz bench format clean

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja

build: configure
	@cmake --build $(BUILD) -j $(JOBS) --target kavrin

run: build
	@scripts/run.sh $(BUILD)/kavrin

# The program built against the example page of examples/demo/, served on
# loopback: the compiled-in service address is not reachable from here.
demo:
	@scripts/demo.sh

check: deps
	@scripts/format.sh --check
	@cmake -S . -B $(BUILD) -G Ninja -DKAVRIN_UNIT_TESTS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target unit_tests
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# PRUNE=1 removes each stage's build folder once the stage has passed, so
# that the suite needs the room of its largest stage rather than of all of
# them (CI sets it).
prune = $(if $(PRUNE),rm -rf,@true)
stage = @echo "== $(1) ($$(date +%T))"

# The unit tests run only under the sanitizers; the plain build serves the
# program, the end-to-end tests and the benchmarks.
test: deps
	$(call stage,format)
	@scripts/format.sh --check
	$(call stage,linux)
	@cmake -S . -B $(BUILD) -G Ninja -DKAVRIN_UNIT_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600
	$(prune) $(BUILD)
	$(call stage,windows)
	@JOBS=$(JOBS) scripts/windows-test.sh
	$(prune) build-windows
	$(call stage,asan)
	@JOBS=$(JOBS) scripts/sanitize.sh asan
	$(prune) build-asan
	$(call stage,tsan)
	@JOBS=$(JOBS) scripts/sanitize.sh tsan
	$(prune) build-tsan
	$(call stage,fuzz)
	@JOBS=$(JOBS) scripts/fuzz.sh --smoke
	$(prune) build-fuzz
	$(call stage,done)

# The unit tests under AddressSanitizer + UndefinedBehaviorSanitizer and the
# bridge's tests under ThreadSanitizer, each a build of its own (also part of
# `test`).
sanitize: deps
	@scripts/sanitize.sh

# Each fuzz target for five minutes.
fuzz: deps
	@scripts/fuzz.sh

bench: configure
	@cmake --build $(BUILD) -j $(JOBS)
	@$(BUILD)/bench/kavrin_bench
	@bash bench/window_bench.sh $(BUILD)
	@bash bench/bridge_soak_bench.sh $(BUILD)

# Formats the C++ sources (`check` and `test` fail on one that is not).
format:
	@scripts/format.sh

clean:
	@rm -rf $(BUILD)
