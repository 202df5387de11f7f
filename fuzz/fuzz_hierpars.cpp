// Feeds arbitrary bytes to a small descendant of the hierarchical parser base: read, look up typed
// values, move around with the reader, write again. Crashes, hangs and leaks are the findings.
#include <cstddef>
#include <cstdint>

#include "foundation/Utils.HierPars.h"
#include "foundation/Utils.WStrFct.h"
#include "foundation/tests/HierParsTestParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  hierpars_test::TTestParser parser;
  parser.SetUseMemOnly(true);
  // The selecting byte is not removed: it also stays in the data that is parsed.
  if (size > 0 && data[0] == 'U') parser.SetEncoding(&TEncoding::Unicode());
  // A failed parse does not end the run; the lookups below work on whatever the parser holds by
  // then.
  try {
    parser.SetRaw(bytes);
  } catch (const Exception&) {
  }
  // Looking up names taken from the tree itself makes the typed reads meet existing entries, whose
  // arbitrary values they must then convert.
  for (const TCustomEntry* folder : parser) {
    const QString section = folder->Name();
    for (const TCustomEntry* child : *folder) {
      const QString& ident = child->Name();
      (void)parser.ReadInteger(section, ident, 0);
      (void)parser.ReadFloat(section, ident, 0);
      (void)parser.ReadBin(section, ident, {});
      (void)parser.ReadDateTime(section, ident, 0);
      (void)parser.ReadTime(section, ident, 0);
      (void)parser.ReadStruct(section, ident, {});
      (void)parser.FindPath(section + u'\\' + ident);
    }
  }
  (void)parser.GetAllFolderCount({QStringLiteral("a")});
  if (parser.FolderCount() > 0) {
    hierpars_test::TTestParser copy;
    copy.Assign(parser);
    (void)copy.Raw();
  }

  // The reader gets the raw input again, so it is exercised even when the parse above failed.
  MemoryStream stream(bytes);
  TCustomReader reader(parser, &stream);
  for (int i = 0; i < 64 && !reader.Eof(); ++i) {
    // Asks for one position more than the buffer length, to reach the buffer's edge.
    reader.GotoFirst(reader.BufLen() + 1);
    (void)reader.PrevChar();
    (void)reader.NextChar();
    (void)reader.LineStart();
    (void)reader.RestStr();
    // Without a further bracket the reader steps on by hand; the 64 rounds bound the loop in
    // either case.
    if (!reader.GotoSign(u'[')) reader.IncPos();
  }
  return 0;
}
