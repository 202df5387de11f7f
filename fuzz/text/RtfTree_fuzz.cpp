// libFuzzer target over the RTF parse tree and the document model: read any bytes, write them
// back, read the result again and extract plain text. Writing what was read must be stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "text/RichDocument.h"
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

  // The document model reads the same bytes; what it writes it reads back to the same model.
  RichDocument doc;
  doc.LoadRTF(input);
  (void)doc.Text();
  const QByteArray saved = doc.SaveRTF();
  RichDocument reloaded;
  reloaded.LoadRTF(saved);
  if (reloaded.SaveRTF() != saved) std::abort();
  return 0;
}
