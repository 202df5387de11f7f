#!/usr/bin/env bash
# Builds the core libraries and their tests with Clang, AddressSanitizer and UBSan into build-asan/
# and runs the tests there. A memory error, a leak or undefined behaviour fails the run. Proves at the
# same time that the core builds with Clang, that each unit of the core libraries and programs
# compiles on what it includes (RUZU_INCLUDE_CHECK compiles each on its own, without precompiled
# headers or unity batches) and that the fuzz targets of fuzz/ still compile and link (built here,
# run by scripts/fuzz.sh). Leaks inside system libraries are listed in .ci/lsan.supp; none of ours
# may be.
# The code is compiled unoptimised: that takes two thirds of the time -O1 takes, and the tests,
# which run in four processes per test program (RUZU_TEST_SHARDS), take longer by less than the
# build saves. The programs are linked at a fixed address (-no-pie): a position-independent one
# relocates 30 MB of sanitizer data at each start, a quarter of the start of a gaebcheck the tests
# call hundreds of times. Tests that sweep a space of cases run a fixed sample of them here
# (testsupport::kUnderSanitizers); the Release build runs every case.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=build-asan
if [ ! -f "$build/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG="-O0 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O0 -gline-tables-only" \
    -DRUZU_SANITIZE=ON -DRUZU_CORE_ONLY=ON -DRUZU_BUILD_BENCH=OFF \
    -DRUZU_FUZZ=ON -DRUZU_INCLUDE_CHECK=ON -DRUZU_TEST_SHARDS="${RUZU_TEST_SHARDS:-4}" \
    -DCMAKE_EXE_LINKER_FLAGS=-no-pie
fi
start=$SECONDS
cmake --build "$build" -j "${RUZU_JOBS:-$(nproc)}"
echo "== sanitizer build: $((SECONDS - start)) s"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/.ci/lsan.supp:print_suppressions=0"
start=$SECONDS
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 900
echo "== sanitizer tests: $((SECONDS - start)) s"
