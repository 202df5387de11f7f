#!/usr/bin/env bash
# Builds libFuzzer targets with clang (AddressSanitizer, UBSan) into build-fuzz/ and runs each for the
# given number of seconds, up to <jobs> targets at a time (default 1).
#   scripts/fuzz.sh <target|all> <seconds> [jobs]
# A new reader adds its target to fuzz/ and one line to the table below; a target that reads whole
# tender or bid files is also listed in `readers` (inputs up to 1 MB instead of 64 KB).
# The corpus grows in build-fuzz/corpus/<target> (seeded from testdata/); a crashing input is
# written to build-fuzz/artifacts/<target>/ and the script fails. Copy such an input to the target's
# fuzz fixture folder (testdata/<xml|hierpars|rtf|formula|gaeb2000|gaeb90|xhtml>/fuzz/; testdata/rtf/merge/ for
# fuzz_merge_rtf) so the unit tests keep it as a
# regression fixture.
set -euo pipefail
cd "$(dirname "$0")/.."

# target: seed folders
declare -A seeds=(
  [fuzz_xml_simple]="testdata/xml testdata/xml/errors testdata/xml/fuzz"
  [fuzz_hierpars]="testdata/hierpars testdata/hierpars/fuzz"
  [fuzz_rtf_tree]="testdata/rtf testdata/rtf/fuzz"
  [fuzz_formula]="testdata/formula/fuzz"
  [fuzz_object_xml]=""
  [fuzz_paged_storage]=""
  [fuzz_gaeb2000_parser]="testdata/gaeb2000 testdata/gaeb2000/fuzz"
  [fuzz_gaeb_xml_text]="testdata/xhtml testdata/xhtml/fuzz"
  [fuzz_gaeb_wpt]="testdata/xhtml testdata/xhtml/fuzz"
  [fuzz_gaeb2000_read]="testdata/gaeb2000 testdata/gaeb2000/fuzz"
  [fuzz_gaeb2000_bid]="testdata/gaeb2000 testdata/gaeb2000/fuzz testdata/gaebcheck/readback"
  [fuzz_gaeb90_read]="testdata/gaeb90 testdata/gaeb90/fuzz"
  [fuzz_gaeb90_bid]="testdata/gaeb90/golden testdata/gaeb90/fuzz testdata/gaebcheck/readback"
  [fuzz_gaeb_xml_read]="testdata/gaebxml"
  [fuzz_gaeb_xml_bid]="testdata/gaebxml testdata/gaebcheck/readback"
  [fuzz_text_params]="testdata/textparams"
  [fuzz_xhtml_roundtrip]="testdata/xhtml testdata/xhtml/fuzz"
  [fuzz_merge_rtf]="testdata/rtf testdata/rtf/merge"
  [fuzz_preview_pictures]=""
  [fuzz_sheet_reader]="testdata/sheets testdata/sheets/fuzz"
)
mapfile -t all < <(printf '%s\n' "${!seeds[@]}" | sort)

# Targets that read whole tender or bid files: a typical tender is several hundred KB, so their inputs
# may grow to 1 MB; the others take texts, formulas or parts and stay at 64 KB.
declare -A readers=(
  [fuzz_xml_simple]=1
  [fuzz_gaeb2000_parser]=1
  [fuzz_gaeb2000_read]=1
  [fuzz_gaeb2000_bid]=1
  [fuzz_gaeb90_read]=1
  [fuzz_gaeb90_bid]=1
  [fuzz_gaeb_xml_read]=1
  [fuzz_gaeb_xml_bid]=1
  [fuzz_sheet_reader]=1
)

usage() {
  echo "usage: $0 <all|$(IFS='|'; echo "${all[*]}")> <seconds> [jobs]" >&2
  exit 2
}
[ $# -eq 2 ] || [ $# -eq 3 ] || usage
seconds=$2
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "seconds must be a whole number: $seconds" >&2; exit 2; }
jobs=${3:-1}
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "jobs must be a whole number above 0: $jobs" >&2; exit 2; }
if [ "$1" = all ]; then
  targets=("${all[@]}")
elif [ -n "${seeds[$1]+set}" ]; then
  targets=("$1")
else
  echo "unknown fuzz target: $1" >&2
  usage
fi

# The fuzzer's own tools, with everything the build needs.
scripts/install-deps.sh

build=build-fuzz
if [ ! -f "$build/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j "${RUZU_JOBS:-$(nproc)}" $(printf -- '--target %s ' "${targets[@]}")

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
# One target's run; its output goes to build-fuzz/logs/<target>.log when several run at a time.
run_target() {
  local target=$1
  local corpus="$build/corpus/$target"
  local artifacts="$build/artifacts/$target"
  local max_len=65536
  [ -n "${readers[$target]+set}" ] && max_len=1048576
  mkdir -p "$corpus" "$artifacts"
  for dir in ${seeds[$target]}; do
    if [ -d "$dir" ]; then
      find "$dir" -maxdepth 1 -type f -exec cp -n {} "$corpus/" \;
    fi
  done
  echo "== $target: ${seconds}s, inputs up to $max_len bytes"
  "$build/$target" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$max_len" -artifact_prefix="$artifacts/"
}

if [ "$jobs" -eq 1 ]; then
  for target in "${targets[@]}"; do
    run_target "$target"
  done
  exit 0
fi

# Several targets at a time: each runs in the background with its own log; the script fails when any
# target failed, naming it.
mkdir -p "$build/logs"
declare -A running=()
failed=()
wait_one() {
  local pid status=0
  wait -n -p pid || status=$?
  if [ "$status" -ne 0 ]; then
    failed+=("${running[$pid]}")
  fi
  echo "== ${running[$pid]} finished (exit $status)"
  unset "running[$pid]"
}
for target in "${targets[@]}"; do
  while [ "${#running[@]}" -ge "$jobs" ]; do wait_one; done
  run_target "$target" >"$build/logs/$target.log" 2>&1 &
  running[$!]=$target
  echo "== $target started (log $build/logs/$target.log)"
done
while [ "${#running[@]}" -gt 0 ]; do wait_one; done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
