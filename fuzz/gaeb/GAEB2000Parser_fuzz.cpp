// libFuzzer target over the GAEB 2000 tagged-text parser: read any bytes, read every value in each
// of its forms, write the tree to memory and read that again. What the writer produced must read
// without a syntax error. The first byte picks the indentation and whether long values go to the
// temporary file. Each line of the input also goes through every column rule of the GAEB 90 records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "foundation/Utils.StrFct.h"
#include "gaeb/Utils.HierPars.GAEB2000.h"
#include "gaeb/internal/Gaeb90Fields.h"

namespace {

void ReadValues(const TCustomEntry& entry) {
  for (const TCustomEntry* child : entry) {
    if (child->IsFolder()) {
      ReadValues(*child);
      continue;
    }
    (void)child->Value();
    (void)child->GetAsStruct();
    (void)child->GetAsDateTime();
    (void)child->GetNumber();
    (void)child->GetIsNull();
  }
}

// The tree written to memory; empty when there is nothing to write.
QByteArray Save(TGAEB2000Parser& parser) {
  if (parser.FolderCount() == 0) return {};
  MemoryStream stream;
  parser.SaveToStream(stream);
  return stream.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const uint8_t options = size > 0 ? data[0] : 0;
  TGAEB2000Parser parser;
  parser.SetWriteOffset(options % 3);
  parser.SetUseMemOnly((options & 0x80) == 0);
  MemoryStream stream(input);
  parser.LoadFromStream(stream);
  for (const TCustomEntry* root : parser) ReadValues(*root);

  const QByteArray once = Save(parser);
  TGAEB2000Parser again;
  again.SetUseMemOnly(true);
  MemoryStream written(once);
  again.LoadFromStream(written);
  // A "Zeichensatz" in the tree switches the code page on reading, which the writer does not follow
  // (the device writes a matching one): only files without it must read back cleanly.
  if (again.SyntaxErrors() != 0 && !once.toLower().contains("zeichensatz")) std::abort();
  for (const TCustomEntry* root : again) ReadValues(*root);
  (void)Save(again);

  // The same bytes as GAEB 90 lines in the DOS code page.
  const QString text = OemStrToStr(input);
  qsizetype start = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u'\r' || text[i] == u'\n') {
      (void)gaeb::internal::CountGaeb90Values(QStringView(text).mid(start, i - start));
      start = i + 1;
    }
  }
  return 0;
}
