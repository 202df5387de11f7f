// Texts of the help window. Each text is a getter named after its key that asks
// GetLangText("ULangHelp." + name, German default).
#pragma once

#include <span>
#include <vector>

#include <QString>

#include "foundation/Utils.LangText.h"
#include "foundation/Utils.StrFct.h"

// X(name, German default).
// clang-format off
#define RUZU_ULANG_HELP_TEXTS(X) \
  X(sCAP_MAIN_CAPTION, u"Inhalt")
// clang-format on

[[nodiscard]] QString ULangHelpPrefix();  // "ULangHelp."

namespace ULangHelp {
RUZU_ULANG_HELP_TEXTS(RUZU_LANG_TEXT_DECL)
}  // namespace ULangHelp

[[nodiscard]] std::span<const LangTextRow> ULangHelpTexts();
