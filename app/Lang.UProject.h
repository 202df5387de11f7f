// Titles of the four print lists, shown by the print dialog and the printouts' page headers, and
// the line the save log ends with when the bid file could not be written. Each
// text is a getter named after its key that asks GetLangText("Lang.UProject." + name, German
// default), so a language file may replace it.
#pragma once

#include <span>
#include <vector>

#include <QString>

#include "foundation/Utils.LangText.h"
#include "foundation/Utils.StrFct.h"

// X(name, German default).
// clang-format off
#define RUZU_LANG_UPROJECT_TEXTS(X) \
  X(sListDlgTitleBQBlank, u"Leistungsverzeichnis als Blankett") \
  X(sListDlgTitleBQBlankShort, u"Leistungsverzeichnis als Blankett, nur Kurztext") \
  X(sListDlgTitleBQ, u"Leistungsverzeichnis mit Preisen") \
  X(sListDlgTitleBQShort, u"Leistungsverzeichnis mit Preisen, nur Kurztext") \
  X(sMSG_BID_NOT_SAVED, u"Das Angebot wurde nicht gespeichert.")
// clang-format on

[[nodiscard]] QString LangUProjectPrefix();  // "Lang.UProject."

namespace LangUProject {
RUZU_LANG_UPROJECT_TEXTS(RUZU_LANG_TEXT_DECL)
}  // namespace LangUProject

[[nodiscard]] std::span<const LangTextRow> LangUProjectTexts();
