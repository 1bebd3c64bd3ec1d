# The two everyday commands: `make run` and `make test` (see README.md).
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
BUILD   ?= build
ASAN    ?= build-asan
HELPDIR := $(CURDIR)/help

.PHONY: run test setup build build-asan unit bench clean

setup:
	@sh scripts/setup.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGS_WERROR=ON -DGS_HELP_DIR=$(HELPDIR)

$(ASAN)/build.ninja:
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGS_SANITIZE=ON -DGS_WERROR=ON -DGS_HELP_DIR=$(HELPDIR)

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build-asan: setup $(ASAN)/build.ninja
	cmake --build $(ASAN) -j $(JOBS)

run: build
	./$(BUILD)/grandstand

# Every test, then the unit tests once more in a shuffled order (they must
# not depend on one another), then everything under the sanitizers.
test: build build-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	./$(BUILD)/tests/grandstand_tests --gtest_shuffle --gtest_brief=1
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)

bench: build
	cmake --build $(BUILD) --target grandstand_bench -j $(JOBS)
	./$(BUILD)/bench/grandstand_bench

clean:
	rm -rf $(BUILD) $(ASAN)
