// libFuzzer target over the parser's Expression: any text must either give a value or raise a
// parser exception (EParserException); no crash, no hang, no other exception. A text that the parse
// tree accepts must give the same value in the immediate evaluator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "formula/MPREBM.h"
#include "formula/MParse.h"
#include "formula/MParserH.h"

namespace {

TMathParser& Parser() {
  static TMathParser* parser = [] {
    for (int code : {196, 214, 220, 223, 228, 246, 252}) {
      VarFirstChars.Include(code);
      VarNextChars.Include(code);
    }
    auto* p = new TMathParser;
    TREBFunc::AddFuncs(*p);
    p->AddVar(QStringLiteral("x"), 1, 3);
    p->AddVar(QStringLiteral("Länge"), 4, 2.5L);
    p->AddObj(QStringLiteral("Raum1.Flaeche"), 1, 12.5L);
    p->SetOnVarSearch([](TCustomMathParser*, const QString& name, TPVarRec& rec) {
      if (name.startsWith(u'v')) {
        rec.Value = name.size();
        return true;
      }
      if (name.startsWith(u'q')) throw Exception(QStringLiteral("handler fault"));
      return false;
    });
    return p;
  }();
  return *parser;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // UTF-8 for most inputs; the first byte 0xFF selects Latin-1 so superscripts and umlauts come
  // as single bytes too.
  const QString text = size > 0 && data[0] == 0xFF
                           ? QString::fromLatin1(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1))
                           : QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  TMathParser& parser = Parser();
  Extended tree = 0;
  try {
    parser.SetExpression(text);
    tree = parser.Value();
  } catch (const EParserException&) {
    return 0;
  }
  try {
    const auto immediate = parser.BuildWParser(text, false);
    if (immediate->Value() != tree) std::abort();
  } catch (const EParserException&) {
    // The immediate evaluator refuses nothing the tree accepts.
    std::abort();
  }
  return 0;
}
