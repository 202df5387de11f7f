#!/usr/bin/env bash
# Fails when a C++ file that git tracks differs from what clang-format makes of it (.clang-format at
# the root). The files are checked in parallel batches, one clang-format run per batch.
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=$(command -v clang-format-14 || command -v clang-format)
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ((${#files[@]} == 0)); then
  echo "Formatting: git knows no C++ files here." >&2
  exit 1
fi
# clang-format names each file it would change in a line "FILE:LINE:COL: error: code should be
# clang-formatted"; a file it cannot read at all counts as not formatted too.
report=$(printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" "$fmt" --dry-run -Werror 2>&1 >/dev/null || true)
mapfile -t bad < <(grep -oE '^[^:]+:[0-9]+:[0-9]+: error: code should be clang-formatted' <<<"$report" |
                   cut -d: -f1 | sort -u)
if ((${#bad[@]})); then
  echo "Not formatted (run: $fmt -i FILE):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
if grep -q . <<<"$report"; then
  echo "clang-format failed:" >&2
  echo "$report" | head -20 >&2
  exit 1
fi
echo "Formatting: ${#files[@]} files clean."
