# The two commands of the README, and the benchmark build.
#   make run    installs what is missing, builds the Zeph application (the program, its resources, its
#               audio driver bundle and Marlo in its VST folder: the zeph-app target, no tests) in
#               RUN_DIR and starts it
#   make check  installs what is missing, checks that includes follow the layer order of the READMEs
#               (tools/check_layers), builds everything under AddressSanitizer and
#               UndefinedBehaviorSanitizer (the tests' own sources under AddressSanitizer only), runs
#               every test (labels: unit, and live for the checks on
#               a virtual X server or a private JACK server; among them every file reader's fuzz
#               target, its seeds and then random mutations of them for FUZZ_CHECK_SECONDS, default
#               15), then runs the threading tests under ThreadSanitizer
#   make bench  builds the benchmarks optimised and runs them
#   make fuzz   builds each file reader's libFuzzer target with clang and runs it on its seeds
#               (FUZZ_SECONDS each, default 300)

JOBS     ?= $(shell nproc)
RUN_DIR  ?= build/run
FUZZ_SECONDS ?= 300
FUZZ_CHECK_SECONDS ?= 15

# Let ccache share results between clones in different folders.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
CMAKE    := cmake -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
# The trees make check builds: warnings are errors. clang, each library compiled in batches of sources
# and line tables only (enough for every sanitizer report) keep compiling and linking cheap: clang
# compiles a test source with its precompiled header in under half of GCC's time.
CHECK_FLAGS := -DCMAKE_BUILD_TYPE=Debug -DZEPH_WERROR=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
               -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZEPH_UNITY_LIBS=ON
CTEST    := ctest --output-on-failure -j $(JOBS) --timeout 600
# A tree's first run has no record of how long each entry takes, and CTest starts the entries in the
# order they were declared: a long one started last holds the run up on one processor while the others
# have nothing left. tests/ctest_costs.txt gives the entries that took 5 s and more (seconds on an
# 8-core machine), so that a fresh tree starts the longest first; CTest keeps its own record after that.
COSTS     = mkdir -p $(1)/Testing/Temporary && { [ -f $(1)/Testing/Temporary/CTestCostData.txt ] || \
            cp tests/ctest_costs.txt $(1)/Testing/Temporary/CTestCostData.txt; }

.PHONY: all check run bench fuzz bootstrap clean format

all: check

bootstrap:
	@tools/bootstrap

check: bootstrap
	tools/check_layers
	$(CMAKE) -S . -B build/check $(CHECK_FLAGS) -DZEPH_SANITIZE=address,undefined \
	    -DZEPH_FUZZ_CHECK_SECONDS=$(FUZZ_CHECK_SECONDS)
	cmake --build build/check -j $(JOBS)
	$(call COSTS,build/check)
	$(CTEST) --test-dir build/check
	$(CMAKE) -S . -B build/tsan $(CHECK_FLAGS) -DZEPH_SANITIZE=thread
	cmake --build build/tsan -j $(JOBS) --target tsan-tests
	$(call COSTS,build/tsan)
	$(CTEST) --test-dir build/tsan -L tsan

run: bootstrap
	$(CMAKE) -S . -B $(RUN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPH_APP_WITH_MARLO=ON
	cmake --build $(RUN_DIR) -j $(JOBS) --target zeph-app
	@if [ -x $(RUN_DIR)/editor/Zeph.app/Contents/MacOS/Zeph ]; then \
	    $(RUN_DIR)/editor/Zeph.app/Contents/MacOS/Zeph; \
	else \
	    echo "The build ended, but the Zeph application was not found in $(RUN_DIR)/editor/Zeph.app."; \
	fi

bench: bootstrap
	$(CMAKE) -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DZEPH_BENCHMARKS=ON
	cmake --build build/bench -j $(JOBS) --target benchmarks
	@for b in build/bench/bench/*_bench; do [ -x "$$b" ] && "$$b" || true; done

fuzz:
	tools/fuzz importer $(FUZZ_SECONDS)
	tools/fuzz platform/files $(FUZZ_SECONDS)
	tools/fuzz platform/launch $(FUZZ_SECONDS)
	tools/fuzz platform/sound $(FUZZ_SECONDS)
	tools/fuzz editor $(FUZZ_SECONDS)
	tools/fuzz editor/paris $(FUZZ_SECONDS)
	tools/fuzz editor/placard $(FUZZ_SECONDS)
	tools/fuzz editor/resources $(FUZZ_SECONDS)
	tools/fuzz editor/movie $(FUZZ_SECONDS)
	tools/fuzz editor/playlist $(FUZZ_SECONDS)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
