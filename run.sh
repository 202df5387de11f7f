#!/usr/bin/env bash
# Installs what is missing, builds the program (Release) and starts it with the given files.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
bash scripts/build.sh ruzodadarizadid
exec ./build/ruzodadarizadid "$@"
