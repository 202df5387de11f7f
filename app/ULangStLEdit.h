// Texts of the bidder's text-addition editor. Each text is a getter named after its key that asks
// GetLangText("ULangStLEdit." + name, German default).
#pragma once

#include <span>
#include <vector>

#include <QString>

#include "foundation/Utils.LangText.h"
#include "foundation/Utils.StrFct.h"

// X(name, German default).
// clang-format off
#define RUZU_ULANG_STLEDIT_TEXTS(X) \
  X(sCAP_BIDDER_TEXT_EDIT, u"Bietertextergänzung bearbeiten") \
  X(sCAP_BIDDER_POSSIBLE_TEXT_EDIT, u"(Bieter-) Textergänzung bearbeiten") \
  X(sWARN_BV_CONTAINS_PICTURES, u"Die Übergabe von Grafiken in Textergänzungen liegt außerhalb des GAEB- Standards. Die Übergabe ist nur an Corvan möglich.")
// clang-format on

[[nodiscard]] QString ULangStLEditPrefix();  // "ULangStLEdit."

namespace ULangStLEdit {
RUZU_ULANG_STLEDIT_TEXTS(RUZU_LANG_TEXT_DECL)
}  // namespace ULangStLEdit

[[nodiscard]] std::span<const LangTextRow> ULangStLEditTexts();
