#!/usr/bin/env bash
# Builds libFuzzer targets with clang (AddressSanitizer, UBSan) into build-fuzz/ and runs each for the
# given number of seconds.
#   scripts/fuzz.sh <target|all> <seconds>
# A new reader adds its target to fuzz/ and one line to the table below.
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
  [fuzz_gaeb2000_bid]="testdata/gaeb2000 testdata/gaeb2000/fuzz"
  [fuzz_gaeb90_read]="testdata/gaeb90 testdata/gaeb90/fuzz"
  [fuzz_gaeb90_bid]="testdata/gaeb90/golden testdata/gaeb90/fuzz"
  [fuzz_gaeb_xml_read]="testdata/gaebxml"
  [fuzz_gaeb_xml_bid]="testdata/gaebxml"
  [fuzz_text_params]="testdata/textparams"
  [fuzz_xhtml_roundtrip]="testdata/xhtml testdata/xhtml/fuzz"
  [fuzz_merge_rtf]="testdata/rtf testdata/rtf/merge"
  [fuzz_preview_pictures]=""
)
mapfile -t all < <(printf '%s\n' "${!seeds[@]}" | sort)

usage() {
  echo "usage: $0 <all|$(IFS='|'; echo "${all[*]}")> <seconds>" >&2
  exit 2
}
[ $# -eq 2 ] || usage
seconds=$2
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "seconds must be a whole number: $seconds" >&2; exit 2; }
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
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  for dir in ${seeds[$target]}; do
    if [ -d "$dir" ]; then
      find "$dir" -maxdepth 1 -type f -exec cp -n {} "$corpus/" \;
    fi
  done
  echo "== $target: ${seconds}s"
  "$build/$target" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -artifact_prefix="$artifacts/"
done
