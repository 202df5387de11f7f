// libFuzzer target over MergeRTFText, the step that takes item texts of tender files into a
// printout. The bytes are split at their last NUL into the item text and the paragraph text (at
// most 64 bytes and balanced, as the printouts' style prefixes). The composed document must be balanced outside
// control symbols and "\bin" data, and its size linear in the item text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "output/Utils.RTF.Fct.h"
#include "output/tests/RtfBalance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const qsizetype split = input.lastIndexOf('\0');
  const QByteArray source = split < 0 ? input : input.left(split);
  QByteArray after_pard = split < 0 ? QByteArray() : input.mid(split + 1).left(64);
  // The paragraph text is the printout's own style prefix: balanced itself.
  if (!rtfcheck::CheckGroups(after_pard).balanced) after_pard.clear();

  TRTFFiler filer;
  filer.Open();
  QByteArray fragment;
  filer.MergeRTFText(source, after_pard, fragment);
  filer.Add().Write(fragment);
  const QByteArray document = filer.AsString();
  if (!rtfcheck::CheckGroups(document).balanced) std::abort();
  if (document.size() > 64 * (source.size() + 1) + 4096) std::abort();
  return 0;
}
