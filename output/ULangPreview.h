// Texts of the print preview. Each text is a getter named after its key that asks
// GetLangText("ULangPreview." + name, German default), so a language file may replace it.
#pragma once

#include <span>
#include <vector>

#include <QString>

#include "foundation/Utils.LangText.h"
#include "foundation/Utils.StrFct.h"

// X(name, German default).
// clang-format off
#define RUZU_ULANG_PREVIEW_TEXTS(X) \
  X(sCAP_PageFmt_1d, u"von %d")
// clang-format on

[[nodiscard]] QString ULangPreviewPrefix();  // "ULangPreview."

namespace ULangPreview {
RUZU_ULANG_PREVIEW_TEXTS(RUZU_LANG_TEXT_DECL)
}  // namespace ULangPreview

[[nodiscard]] std::span<const LangTextRow> ULangPreviewTexts();
