// Texts of the main window: questions before discarding or closing, the missing-data messages,
// grid and bank captions, hints, and the version check. Each text is a getter named after its key
// that asks GetLangText("ULangMain." + name, German default), so a language file may replace it;
// texts with placeholders are SafeFormat templates (fill them with the getter that takes arguments).
// Line breaks inside the defaults are real LF and CR characters.
#pragma once

#include <span>
#include <vector>

#include <QString>

#include "foundation/Utils.LangText.h"
#include "foundation/Utils.StrFct.h"

// X(name, German default).
// clang-format off
#define RUZU_ULANG_MAIN_TEXTS(X) \
  X(sMSG_FILE_WARNING, u"Die Datei wurde nicht gespeichert!") \
  X(sMSG_FILE_CHANGED_CLOSE, u"Wirklich beenden?") \
  X(sMSG_FILE_CHANGED_OPEN_OTHER, u"Wirklich neue Datei öffnen?") \
  X(sMSG_SecondTenderNotOpened_2ss, u"Die Datei \"%s\" wurde nicht geöffnet: Es wird nur eine Ausschreibung auf einmal geöffnet; genommen wurde \"%s\".") \
  X(sMSG_SecondBidNotRead_2ss, u"Die Datei \"%s\" wurde nicht gelesen: Zur Ausschreibung wird nur eine Angebotsdatei (DA 84) gelesen; genommen wurde \"%s\".") \
  X(sCAP_BidderName, u"Bietername") \
  X(sCAP_BidderZIP, u"Bieter-PLZ") \
  X(sCAP_Currency_Long, u"Währung") \
  X(sCAP_Currency_Short, u"Währungskürzel") \
  X(sERROR_DATA_NEEDED_1s, u"Folgende Daten werden noch benötigt:\n\n%s") \
  X(sERROR_TP_TOO_LARGE_3s, u"%s: Der EP %s ergibt mit der Menge %s einen zu großen Gesamtpreis und wurde nicht übernommen.") \
  X(sERROR_VALUE_TOO_LARGE_2ss, u"Der Wert \"%s\" (%s) ist zu groß und wurde nicht übernommen.") \
  X(sERROR_WRITE_TEST_1sd_, u"ACHTUNG! Die Datei \"%0:s\" ist nicht zu 100 %% GAEB kompatibel.\n\nDie von Ihnen eingegebenen Daten können nicht abgespeichert werden.\n\nDie Datei ist nicht GAEB konform.") \
  X(sASK_OVERWRITE_DEFAULT_WITH_ADDRESS, u"Sollen die Adressdaten wirklich als Standardadresse gespeichert werden?") \
  X(sASK_OVERWRITE_ADDRESS_WITH_DEFAULT, u"Sollen die Adressdaten wirklich überschrieben werden?") \
  X(sMSG_DISCOUNT_OVERLAPPING_3s, u"Die %s \"%s\" wird bereits über die Gliederungsstufe \"%s\" benachlasst.\nDer Nachlass wird hierarchisch berechnet, d.h. der Nachlass der übergeordneten Gliederungsstufe wirkt sich noch einmal auf die Position aus.") \
  X(sMSG_DiscountRounded_1s, u"Der Nachlass wurde auf %s gerundet: mehr Nachkommastellen nimmt die Angebotsdatei nicht auf.") \
  X(sMSG_VATRounded_1s, u"Die MwSt. wurde auf %s %% gerundet: mehr Nachkommastellen nimmt die Angebotsdatei nicht auf.") \
  X(sCAP_STLNR, u"StL-Nr.") \
  X(sCAP_MENGE, u"Menge") \
  X(sCAP_ZUSCHLAG, u"Zuschlag") \
  X(sCAP_COL_PosRecognition, u"Kennung") \
  X(sCAP_COL_PosKind, u"Art") \
  X(sCAP_COL_PosNo, u"Nr.") \
  X(sCAP_COL_PosCaption, u"Bez.") \
  X(sCAP_COL_PosQuantity, u"Menge") \
  X(sCAP_COL_PosUpUnit, u"Einheit") \
  X(sCAP_COL_PosUp, u"EP") \
  X(sCAP_COL_PosTotal, u"GP/Summe") \
  X(sCAP_COL_PosDiscount, u"Nachlass") \
  X(sCAP_COL_PosAfterDiscount, u"nach Nachl.") \
  X(sCAP_SUM_1s, u"Sum. %s") \
  X(sCAP_EP_ONLY, u"nur EP") \
  X(sCAP_REMOVED, u"Entfällt") \
  X(sCAP_BANK, u"Bank") \
  X(sCAP_BANK_ID, u"BLZ") \
  X(sCAP_BANK_ACCOUNT, u"Konto") \
  X(sHINT_SHOW_DISCOUNT_COLS, u"Nachlassspalten anzeigen") \
  X(sHINT_HIDE_DISCOUNT_COLS, u"Nachlassspalten nicht anzeigen") \
  X(sCAP_KEY_POSITION, u"Schwerpunktposition") \
  X(sCAP_HOUR_POSITION, u"Stundenlohnposition") \
  X(sHINT_UPSplittSeeDetail, u"Aufteilung der Einheitspreise siehe Detailansicht") \
  X(sCAP_NeededUP, u"EP") \
  X(sCAP_NeededMarkup, u"Zuschlag") \
  X(sCAP_NeededTextVar, u"Textergänzung") \
  X(sCAP_NeededQuantity, u"Menge") \
  X(sMSG_AllNecessaryDataFilled, u"Alle notwendigen Daten wurden ausgefüllt.") \
  X(sMSG_NewBiddPrgVersionFound_s, u"Es wurde eine neuere Version der %s gefunden.\r\n\r\nNeue Version herunterladen?") \
  X(sMSG_NoNewerBiddPrgVersionFound_s, u"Die %s ist auf dem neuesten Stand.") \
  X(sCAP_CRITICAL_MARK, u"Kritisch: ") \
  X(sMSG_NoPriceInRow, u"In dieser Zeile wird kein Preis und keine Menge eingetragen.") \
  X(sCAP_NeededCoverSheet, u"Deckblatt") \
  X(sMSG_TypedValueRounded_3sss, u"Der Wert \"%s\" (%s) hat mehr Nachkommastellen als das Projekt und wurde als %s übernommen.") \
  X(sMSG_TypedValueRoundedForFile_3sss, u"Der Wert \"%s\" (%s) hat mehr Nachkommastellen, als die Angebotsdatei aufnimmt, und wurde als %s übernommen.") \
  X(sMSG_DiscountRoundedProject_1s, u"Der Nachlass wurde auf %s gerundet: mehr Nachkommastellen nimmt das Projekt nicht auf.") \
  X(sMSG_TypedNoNumber_3sss, u"%s: \"%s\" ist keine Zahl. Eine Zahl wird so geschrieben: %s") \
  X(sMSG_DiscountPercentOutOfRange_2ss, u"%s: Der Nachlass \"%s\" wurde nicht übernommen: ein Nachlass in Prozent beträgt höchstens 100 %%.") \
  X(sMSG_DiscountMakesTotalNegative_3sss, u"%s: Der Nachlass \"%s\" wurde nicht übernommen: die Summe %s würde damit negativ.") \
  X(sMSG_DiscountOutOfRange_3sss, u"%s: Der Nachlass \"%s\" wurde nicht übernommen: Er oder die Summe nach ihm übersteigt %s, den größten Betrag, den das Programm rechnen kann.") \
  X(sMSG_VATOutOfRange_1s, u"Die MwSt. \"%s\" wurde nicht übernommen: ein MwSt.-Satz liegt zwischen 0 und unter 100 %%.") \
  X(sMSG_VATOutOfRangeRounded_2ss, u"Die MwSt. \"%s\" wurde nicht übernommen: Sie würde auf %s %% gerundet, ein MwSt.-Satz liegt aber zwischen 0 und unter 100 %%.") \
  X(sMSG_PasteSeveralValues_1s, u"Der eingefügte Text \"%s\" enthält mehr als einen Wert und wurde nicht übernommen. Bitte einen Wert einfügen.") \
  X(sMSG_PasteNoNumber_2ss, u"Der eingefügte Text \"%s\" ist keine Zahl und wurde nicht übernommen. Eine Zahl wird so geschrieben: %s") \
  X(sMSG_PasteCut_3dss, u"Das Feld nimmt höchstens %d Zeichen auf: vom eingefügten Text \"%s\" wurde \"%s\" weggelassen.") \
  X(sCAP_NeededDiscountOutOfRange_1s, u"Nachlass %s: ein Nachlass in Prozent beträgt höchstens 100 %%") \
  X(sCAP_NeededDiscountTotalNegative_2ss, u"Nachlass %s: die Summe %s wird damit negativ") \
  X(sCAP_NeededDiscountBeyondRange_2ss, u"Nachlass %s: er oder die Summe nach ihm übersteigt %s, den größten Betrag, den das Programm rechnen kann")
// clang-format on

[[nodiscard]] QString ULangMainPrefix();  // "ULangMain."

namespace ULangMain {
// Declares one getter per row of the list above; ULangMain.cpp expands the same list again, so a
// text is added or dropped in one row. The row's name is part of the lookup key: sCAP_BANK is
// asked for as "ULangMain.sCAP_BANK", and after a rename an entry under the old key is no longer
// found, which leaves the German default. Arguments go in placeholder order:
// sMSG_TypedValueRounded_3sss gets the typed value, the field's name, then the value taken. Each
// row but the last needs its closing backslash, and a // comment between rows would swallow the
// rest of the list.
RUZU_ULANG_MAIN_TEXTS(RUZU_LANG_TEXT_DECL)
}  // namespace ULangMain

// Views the constant array in ULangMain.cpp, whose rows follow the order of the list, starting
// with sMSG_FILE_WARNING. The array has static storage, so the span stays valid for the whole run
// and the caller frees nothing. Its rows are fixed at compile time and therefore cannot carry a
// translation from a language file; text meant for the user has to come from the getters, which go
// through GetLangText. The array itself sits in an unnamed namespace, so other source files reach
// it through this function and not by its name.
[[nodiscard]] std::span<const LangTextRow> ULangMainTexts();
