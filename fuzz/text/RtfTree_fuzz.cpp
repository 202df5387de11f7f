// libFuzzer target over the RTF parse tree: read any bytes, write them back, read the result
// again and extract plain text. Writing what was read must be stable after one round.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "text/Utils.RTF.Tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  TRTFTree tree;
  tree.SetRTF(input);
  (void)tree.Plain();
  const QByteArray once = tree.RTF();
  TRTFTree again;
  again.SetRTF(once);
  (void)again.Plain();
  (void)again.FindCtrl(QByteArrayLiteral("par"));
  (void)again.Font(0);
  (void)again.GetColor(1, 0);
  const QByteArray twice = again.RTF();
  TRTFTree third;
  third.SetRTF(twice);
  if (third.RTF() != twice) std::abort();
  return 0;
}
