// Titles of the four print lists, shown by the print dialog and the printouts' page headers, the
// line the save log ends with when the bid file could not be written, and the notes on a default VAT
// of the settings that is no rate or was taken rounded. Each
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
  X(sMSG_BID_NOT_SAVED, u"Das Angebot wurde nicht gespeichert.") \
  X(sMSG_DEFAULT_VAT_NOT_TAKEN_3sss, u"Die Standard-MwSt. \"%s\" aus den Einstellungen wurde nicht übernommen: ein MwSt.-Satz liegt zwischen 0 und unter 100 %%. Das LV schreibt keine MwSt. vor und wurde ohne MwSt. geöffnet. Die Einstellung steht in der Datei \"%s\", Ordner \"%s\", Wert \"VAT\"; \"Als Standard speichern\" neben der MwSt. auf dem Deckblatt unter \"Projekt\" ersetzt sie.") \
  X(sMSG_DEFAULT_VAT_ROUNDED_4ssss, u"Die Standard-MwSt. \"%s\" aus den Einstellungen wurde auf %s %% gerundet: mehr Nachkommastellen nimmt die Angebotsdatei nicht auf. Die Einstellung steht in der Datei \"%s\", Ordner \"%s\", Wert \"VAT\"; \"Als Standard speichern\" neben der MwSt. auf dem Deckblatt unter \"Projekt\" ersetzt sie.") \
  X(sMSG_DEFAULT_VAT_ROUNDED_NOT_TAKEN_4ssss, u"Die Standard-MwSt. \"%s\" aus den Einstellungen wurde nicht übernommen: Sie würde auf %s %% gerundet, ein MwSt.-Satz liegt aber zwischen 0 und unter 100 %%. Das LV schreibt keine MwSt. vor und wurde ohne MwSt. geöffnet. Die Einstellung steht in der Datei \"%s\", Ordner \"%s\", Wert \"VAT\"; \"Als Standard speichern\" neben der MwSt. auf dem Deckblatt unter \"Projekt\" ersetzt sie.")
// clang-format on

[[nodiscard]] QString LangUProjectPrefix();  // "Lang.UProject."

namespace LangUProject {
RUZU_LANG_UPROJECT_TEXTS(RUZU_LANG_TEXT_DECL)
}  // namespace LangUProject

[[nodiscard]] std::span<const LangTextRow> LangUProjectTexts();
