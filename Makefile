# The two everyday commands: `make run` and `make test` (see README.md).
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
BUILD   ?= build
ASAN    ?= build-asan
FUZZ    ?= build-fuzz
HELPDIR := $(CURDIR)/help
# `make fuzz` runs each fuzz target for this long.
FUZZ_SECONDS ?= 60

# Whether clang can build libFuzzer targets here: then the fuzz targets use
# it (in $(FUZZ)); else they run on a seeded mutation loop in the ASan build.
HAVE_LIBFUZZER := $(shell t=$$(mktemp) && printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' | clang++ -x c++ -fsanitize=fuzzer -o $$t - >/dev/null 2>&1 && echo yes; rm -f $$t)
FUZZ_BUILD := $(if $(HAVE_LIBFUZZER),$(FUZZ),$(ASAN))

.PHONY: run test setup build build-asan build-fuzz fuzz unit bench clean format format-check tidy

setup:
	@sh scripts/setup.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGS_WERROR=ON -DGS_HELP_DIR=$(HELPDIR)

$(ASAN)/build.ninja:
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGS_SANITIZE=ON -DGS_WERROR=ON -DGS_HELP_DIR=$(HELPDIR) \
	  -DGS_FUZZ_LOOP=$(if $(HAVE_LIBFUZZER),OFF,ON)

$(FUZZ)/build.ninja:
	cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DGS_FUZZ=ON \
	  -DGS_HELP_DIR=$(HELPDIR)

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build-asan: setup $(ASAN)/build.ninja
	cmake --build $(ASAN) -j $(JOBS)

build-fuzz: setup $(if $(HAVE_LIBFUZZER),$(FUZZ)/build.ninja)
	$(if $(HAVE_LIBFUZZER),cmake --build $(FUZZ) -j $(JOBS),@echo "fuzz: no libFuzzer; the mutation loop of $(ASAN) serves")

run: build
	./$(BUILD)/grandstand

# Every test, then the unit tests once more in a shuffled order (they must
# not depend on one another), then everything under the sanitizers.
test: build build-asan build-fuzz
	$(MAKE) --no-print-directory format-check
	sh scripts/tidy_check.sh $(BUILD) $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	./$(BUILD)/tests/grandstand_tests --gtest_shuffle --gtest_brief=1
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)
	$(if $(HAVE_LIBFUZZER),cd $(FUZZ) && ctest --output-on-failure -j $(JOBS))

# Every fuzz target for FUZZ_SECONDS each: `make fuzz FUZZ_SECONDS=600`.
# What libFuzzer finds is kept in $(FUZZ)/fuzz-work/<target>; a failing
# input is written there as crash-*, leak-* or timeout-*.
fuzz: build-asan build-fuzz
	@while read name program seeds work; do \
	  echo "fuzz: $$name for $(FUZZ_SECONDS) s"; mkdir -p "$$work"; \
	  (cd "$$work" && "$$program" -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 "$$work" "$$seeds") || exit 1; \
	done < $(FUZZ_BUILD)/fuzz_targets.txt

# The C++ files that follow .clang-format: every .cpp and .h of src/, tests/
# and bench/.
FORMATTED = $(shell find src tests bench \( -name '*.cpp' -o -name '*.h' \) | sort)
CLANG_FORMAT ?= clang-format-14

# Rewrites the C++ files in the style of .clang-format.
format:
	$(CLANG_FORMAT) -i $(FORMATTED)

# Fails, naming each line, when a C++ file is not in the style of .clang-format.
format-check:
	@echo "format-check: $(words $(FORMATTED)) files with $(CLANG_FORMAT)"
	@$(CLANG_FORMAT) --dry-run --Werror $(FORMATTED)

# clang-tidy with .clang-tidy over the files of src/ the normal build compiles.
tidy: build
	sh scripts/tidy_check.sh $(BUILD) $(JOBS)

bench: build
	cmake --build $(BUILD) --target grandstand_bench -j $(JOBS)
	./$(BUILD)/bench/grandstand_bench

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ)
