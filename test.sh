#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests with CTest.
# Exits non-zero when a build step or a test fails.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
bash scripts/check-format.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 600
