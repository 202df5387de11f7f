#!/usr/bin/env bash
# Builds one libFuzzer target with clang (AddressSanitizer, UBSan) into build-fuzz/ and runs it for
# the given number of seconds.
#   scripts/fuzz.sh <target> <seconds>      targets: fuzz_xml_simple, fuzz_hierpars, fuzz_rtf_tree, fuzz_formula,
#                                           fuzz_gaeb2000_parser, fuzz_text_params, fuzz_xhtml_roundtrip
# The corpus grows in build-fuzz/corpus/<target> (seeded from testdata/); a crashing input is
# written to build-fuzz/artifacts/<target>/ and the script fails. Copy such an input to
# testdata/<xml|hierpars|rtf|formula|gaeb2000|xhtml>/fuzz/ so the unit tests keep it as a regression fixture.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 2 ]; then
  echo "usage: $0 <fuzz_xml_simple|fuzz_hierpars|fuzz_rtf_tree|fuzz_formula|fuzz_gaeb2000_parser|fuzz_text_params|fuzz_xhtml_roundtrip> <seconds>" >&2
  exit 2
fi
target=$1
seconds=$2
case "$target" in
  fuzz_xml_simple) seeds=(testdata/xml testdata/xml/errors testdata/xml/fuzz) ;;
  fuzz_hierpars) seeds=(testdata/hierpars testdata/hierpars/fuzz) ;;
  fuzz_rtf_tree) seeds=(testdata/rtf testdata/rtf/fuzz) ;;
  fuzz_formula) seeds=(testdata/formula/fuzz) ;;
  fuzz_gaeb2000_parser) seeds=(testdata/gaeb2000 testdata/gaeb2000/fuzz) ;;
  fuzz_text_params) seeds=(testdata/textparams) ;;
  fuzz_xhtml_roundtrip) seeds=(testdata/xhtml testdata/xhtml/fuzz) ;;
  *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
esac
if ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
  echo "seconds must be a whole number: $seconds" >&2
  exit 2
fi

# The fuzzer's own tools, with everything the build needs.
scripts/install-deps.sh clang libclang-rt-14-dev

build=build-fuzz
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j "${RUZU_JOBS:-$(nproc)}" --target "$target"

corpus="$build/corpus/$target"
artifacts="$build/artifacts/$target"
mkdir -p "$corpus" "$artifacts"
for dir in "${seeds[@]}"; do
  if [ -d "$dir" ]; then
    find "$dir" -maxdepth 1 -type f -exec cp -n {} "$corpus/" \;
  fi
done

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
"$build/$target" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -artifact_prefix="$artifacts/"
