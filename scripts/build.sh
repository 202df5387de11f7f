#!/usr/bin/env bash
# Configures (once) and builds into build/. Arguments name targets; none builds all.
# RUZU_TEST_SHARDS=N in the environment registers each test program as N shards of its tests
# (cmake/Testing.cmake); unset, each test is a test of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUZU_TEST_SHARDS="${RUZU_TEST_SHARDS:-0}"
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j "${RUZU_JOBS:-$(nproc)}" "${targets[@]}"
