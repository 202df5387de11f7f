#!/usr/bin/env bash
# Configures (once) and builds into build/. Arguments name targets; none builds all.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j "${RUZU_JOBS:-$(nproc)}" "${targets[@]}"
