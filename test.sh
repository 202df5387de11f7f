#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests with CTest on a virtual X display
# (xvfb-run), so the tests of the windows on a real display run too. Prints the time of each step.
# Exits non-zero when a build step or a test fails.
set -euo pipefail
cd "$(dirname "$0")"
step() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}
step install bash scripts/install-deps.sh
step format bash scripts/check-format.sh
step build bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
# One test more than there are cores: the tests on the X display mostly wait for it.
step tests xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  ctest --test-dir build --output-on-failure -j "$(($(nproc) + 1))" --timeout 600
