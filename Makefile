# The two entry points: `make run` builds and starts the program, `make test`
# builds everything and runs the whole test suite. Both install what they need.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test sanitize fuzz bench clean

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD)/kavrin

# PRUNE=1 removes each stage's build folder once the stage has passed, so
# that the suite needs the room of its largest stage rather than of all of
# them (CI sets it).
prune = $(if $(PRUNE),rm -rf,@true)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600
	$(prune) $(BUILD)
	@JOBS=$(JOBS) scripts/windows-test.sh
	$(prune) build-windows
	@JOBS=$(JOBS) scripts/sanitize.sh asan
	$(prune) build-asan
	@JOBS=$(JOBS) scripts/sanitize.sh tsan
	$(prune) build-tsan
	@JOBS=$(JOBS) scripts/fuzz.sh --smoke
	$(prune) build-fuzz

# The unit tests under AddressSanitizer + UndefinedBehaviorSanitizer and the
# bridge's tests under ThreadSanitizer, each a build of its own (also part of
# `test`).
sanitize: deps
	@scripts/sanitize.sh

# Each fuzz target for five minutes.
fuzz: deps
	@scripts/fuzz.sh

bench: build
	@$(BUILD)/bench/kavrin_bench
	@bash bench/window_bench.sh $(BUILD)

clean:
	@rm -rf $(BUILD)
