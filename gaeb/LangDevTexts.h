// Every user-visible text of the device framework, of BQ verification (key prefix "LangProjObj.")
// and of the GAEB devices (key prefix "LangGAEB."). Each text is a getter named after its key that
// asks GetLangText(prefix + key, German default); translation files key on these names, so keys stay
// exactly as they are, typos included (the German defaults have their misspellings mended). Texts with placeholders are
// SafeFormat templates; the overload with arguments fills them and falls back to the German default when a translated
// template does not fit the arguments.
#pragma once

#include <span>
#include <vector>

#include <QString>

#include "foundation/Utils.LangText.h"
#include "foundation/Utils.StrFct.h"

// X(key, German default) for each text of the device framework and of BQ verification.
// clang-format off
#define RUZU_LANG_PROJOBJ_TEXTS(X) \
  X(sERROR_PosItem_Have_No_Parent, u"Habe keinen Besitzer.") \
  X(sERRCOM_BEFORE_NR_1s, u"(Vorher: %s)") \
  X(sERROR_OZ_MASK_ZERO, u"Die ermittelte OZ-Maske ist leer. Es sind entweder keine Positionen vorhanden oder es ist keine Nummer vergeben!") \
  X(sERROR_OZ_MASK_TO_LONG_2dd, u"Die OZ-Maske ist mit %d Stellen aufgrund der Nummerierung im LV zu lang (max. %d)!") \
  X(sERROR_OZ_MASK_HIERARCHIE_2dd, u"Die Gliederungstiefe des LVs ist mit %d Stufen zu groß, max. %d Stufen sind zulässig!") \
  X(sERROR_OZ_FREE_INVALID_OZ_2ss, u"Die freie OZ-Maske \"%s\" kann nicht auf die aus der LV- Nummerierung errechnete OZ-Maske \"%s\" abgebildet werden!") \
  X(sERROR_OZ_LVINFO_INVALID_OZ_2ss, u"Die in den LV- Einstellungen gespeicherte OZ-Maske \"%s\" kann nicht auf die aus der LV- Nummerierung errechnete OZ-Maske \"%s\" abgebildet werden!") \
  X(sERROR_OZ_FREE_NEEDS_ALPHA, u"Die Nummerierung des LVs benötigt alphanumerische Einträge, die sind in der freien OZ-Maske nicht vorgesehen!") \
  X(sERROR_OZ_LVINFO_NEEDS_ALPHA, u"Die Nummerierung des LVs benötigt alphanumerische Einträge, die sind in der für das LV eingestellten OZ-Maske nicht vorgesehen!") \
  X(sERROR_OZ_DEF_INVALID_OZ_2ss, u"Die vordefinierte OZ-Maske \"%s\" kann nicht auf die aus der LV- Nummerierung errechnete OZ-Maske \"%s\" abgebildet werden!") \
  X(sERROR_OZ_DEF_NEEDS_ALPHA, u"Die Nummerierung des LVs benötigt alphanumerische Einträge, die sind in der vordefinierten OZ-Maske nicht vorgesehen!") \
  X(sHINT_OZ_TENDER_MASK_REPLACED_2ss, u"Die OZ-Maske \"%s\" der Ausschreibung passt nicht zu ihrer Nummerierung. Geschrieben wurde die aus der Nummerierung errechnete OZ-Maske \"%s\".") \
  X(sERROR_OZ_FREE_IS_ZERO_LEN, u"Die OZ- Maske ist leer.") \
  X(sERROR_OZ_FREE_IS_TO_LONG_2d, u"Die OZ- Maske ist mit %d Stellen zu lang. (max. %d)") \
  X(sERROR_OZ_FREE_HIERARCHIE_2dd, u"Die Gliederungstiefe der OZ- Maske ist mit %d Stufen zu groß, max. %d Stufen sind zulässig!") \
  X(sERROR_ITEM_HAS_NO_NR, u"ist nicht nummeriert!") \
  X(sERROR_POS_NR_DIFFERS_FROM_HIERARCHY_LOW, u"Die Nummer entspricht nicht der Hierarchie, zu geringe Tiefe!") \
  X(sERROR_NR_PART_IS_EMPTY, u"Ein Teil der Nummer ist leer!") \
  X(sERROR_NoPartsTooShort, u"Die Nummer enthält zu wenig Stellen entgegen der darüber liegenden Gliederung.") \
  X(sERROR_NoPartsMismatch_1s, u"Die einzelnen Stellen der Nummer passen nicht zur darüber liegenden Gliederung (\"%s\").") \
  X(sERROR_SIGNS_NOT_ALLOWED_NR_1s, u"Es sind unzulässige Zeichen in der Nr. vorgekommen.(\"%s\")") \
  X(sERROR_POSINDEX_TO_LONG_2sd, u"Positionsindex (%s) hat mehr als %d Stelle!") \
  X(sERROR_PD_NR_TO_LONG_2dd, u"Die Nr. ist zu lang (%d, max. %d)!") \
  X(sERROR_NR_DOUBLE, u"Die Pos.Nr. ist mehrfach vorhanden.") \
  X(sERROR_NR_DOUBLE_1s, u"Die Pos.Nr. %s ist mehrfach vorhanden.") \
  X(sERROR_AB_WITHOUT_AT, u"Ausführungsbeschreibung ohne Ausführungstexte.") \
  X(sERROR_AT_WITHOUT_AB, u"Ausführungstext ohne Ausführungsbeschreibung.") \
  X(sERROR_Invalid_Item_AB, u"Ausführungsbeschreibung darf nur Ausführungstexte enthalten (%s).") \
  X(sERROR_UB_WITHOUT_LB, u"Unterbeschreibung hat keine Leitbeschreibung!") \
  X(sCAP_REPEAT_POS_1s, u"Wiederholungsbeschreibung zu %s, jedoch") \
  X(sCAP_PERFORM_POS_1s, u"Gemäß Ausführungsbeschreibung %s")

// X(key, German default) for each text of the GAEB devices. The captions from sCAP_GAEB_Filter_AllFiles
// to sCAP_GAEB_Filter_DA89 are the filter captions in the order of the GAEB phases.
#define RUZU_LANG_GAEB_TEXTS(X) \
  X(sERROR_NoUnitNoQuantity_1s, u"Für Einheit \"%s\" darf keine Menge vergeben werden!") \
  X(sERROR_UnitPSCH_Quantity1_1s, u"Für Einheit \"%s\" muss die Menge 1 sein!") \
  X(sERROR_EXT_FILE_NOT_FOUND_2ss, u"Die externe Datei \"%s\" (%s) wurde nicht gefunden!") \
  X(sERROR_EXT_FILE_UNKNOWN_2ss, u"Das Format der externen Datei \"%s\" (%s) ist unbekannt!") \
  X(sERROR_EXT_FILE_OUTSIDE_2ss, u"Die externe Datei \"%s\" (%s) liegt nicht im Ordner der GAEB- Datei und wurde nicht gelesen!") \
  X(sERROR_NO_DP84_FILE_1s, u"Die Datei \"%s\" ist keine DP84 Datei!") \
  X(sERROR_UNIT_TO_LONG_1s, u"Die Einheit (%s) ist zu lang. Sie darf max. 4 Zeichen lang sein.") \
  X(sERROR_QuantityIsZero, u"Die Menge ist 0!") \
  X(sERROR_NO_UNIT, u"Es ist keine Einheit eingetragen.") \
  X(sERROR_HIERACHIE_VIOLATION, u"Eine Gliederungsstufe darf entweder nur Positionen oder nur Gliederungsstufen enthalten!") \
  X(sERROR_PosNo_Addition_Not_Found_1s, u"Die als Teilmenge zugeordnete Position \"%s\" wurde nicht gefunden!") \
  X(sERROR_Project_No_Number, u"Das Projekt hat keine Nummer!") \
  X(sERROR_LV_No_Number, u"Das LV hat keine Nummer!") \
  X(sERROR_BQCapToLongCutted_1dd, u"Die LV- Bezeichnung ist zu lang, wurde abgeschnitten (%d), max. %d") \
  X(sCOMMENT_FILE_WAS_WRITTEN, u"Die Datei wurde geschrieben") \
  X(sRAISE_NO_DP, u"Es wurde keine Datenaustauschphase angegeben") \
  X(sRAISE_UNKNOWN_GAEBKIND, u"Nicht unterstützte GAEB-Datenaustauschphase") \
  X(sMSG_SEARCH_STL_1s, u"Suche StL.- Position %s") \
  X(sMSG_READING_FILE, u"Datei einlesen") \
  X(sERROR_XML_NOT_READABLE_1s, u"Die Datei ist keine lesbare GAEB-XML-Datei: %s") \
  X(sERROR_XML_TOO_DEEP_1d, u"Die Datei ist zu tief verschachtelt (mehr als %d Ebenen) und wurde nicht weiter gelesen.") \
  X(sERROR_FILE_INCOMPLETE_3sds, u"Die Datei \"%s\" ist unvollständig oder beschädigt. Das Lesen endete in Zeile %d: %s") \
  X(sERROR_FILE_INCOMPLETE_2ds, u"Die Datei ist unvollständig oder beschädigt. Das Lesen endete in Zeile %d: %s") \
  X(sERROR_XML_DAMAGED_4sdds, u"Die Datei \"%s\" ist beschädigt: Das XML ist in Zeile %d, Spalte %d fehlerhaft (%s).") \
  X(sERROR_XML_DAMAGED_3dds, u"Die Datei ist beschädigt: Das XML ist in Zeile %d, Spalte %d fehlerhaft (%s).") \
  X(sERROR_DA2_TOO_LARGE_3sdd, u"Die Datei \"%s\" ist mit %d MB zu groß: GAEB-2000-Dateien werden bis %d MB gelesen.") \
  X(sERROR_DA2_TOO_LARGE_2dd, u"Die Datei ist mit %d MB zu groß: GAEB-2000-Dateien werden bis %d MB gelesen.") \
  X(sERROR_D90_TOO_LARGE_3sdd, u"Die Datei \"%s\" ist mit %d MB zu groß: GAEB-90-Dateien werden bis %d MB gelesen.") \
  X(sERROR_D90_TOO_LARGE_2dd, u"Die Datei ist mit %d MB zu groß: GAEB-90-Dateien werden bis %d MB gelesen.") \
  X(sERROR_XML_TOO_LARGE_3sdd, u"Die Datei \"%s\" ist mit %d MB zu groß: GAEB-XML-Dateien werden bis %d MB gelesen.") \
  X(sERROR_XML_TOO_LARGE_2dd, u"Die Datei ist mit %d MB zu groß: GAEB-XML-Dateien werden bis %d MB gelesen.") \
  X(sERROR_XML_CHARS_REPLACED_3dsd, u"Die Datei enthält %d Zeichen, die in der Kodierung \"%s\" ungültig sind (das erste in Zeile %d); sie wurden als Ersatzzeichen \"\uFFFD\" gelesen.") \
  X(sERROR_XML_UNKNOWN_ENCODING_1s, u"Die Kodierung \"%s\" der Datei ist unbekannt. Die Datei wurde als UTF-8 gelesen; Umlaute und Sonderzeichen können falsch sein.") \
  X(sERROR_NOT_OPENED_CRITICAL_1s, u"Die Datei \"%s\" wurde wegen kritischer Fehler nicht geöffnet.") \
  X(sERROR_FILE_TOO_DENSE_3sds, u"Die Datei \"%s\" wird nicht gelesen: Ab Zeile %d enthält sie mehr, als das Programm aus einer GAEB-Datei ihrer Größe liest: %s") \
  X(sERROR_FILE_TOO_DENSE_2ds, u"Die Datei wird nicht gelesen: Ab Zeile %d enthält sie mehr, als das Programm aus einer GAEB-Datei ihrer Größe liest: %s") \
  X(sREASON_TOO_MANY_ELEMENTS_1s, u"zu viele Elemente und Attribute (in \"%s\").") \
  X(sREASON_NESTED_TOO_DEEP_2ds, u"Elemente %d Ebenen tief verschachtelt (in \"%s\").") \
  X(sREASON_TOO_MANY_ITEMS_2ds, u"mehr als %d Positionen, Abschnitte und Hinweise (ab \"%s\").") \
  X(sREASON_TOO_MANY_ITEMS_GAEB90_2ds, u"mehr als %d Positionen, Abschnitte und Hinweise (ab der Zeilenart \"%s\").") \
  X(sREASON_TOO_MANY_ENTRIES_2ds, u"mehr als %d Einträge (im Abschnitt \"%s\").") \
  X(sREASON_TOO_MANY_NAMES_2ds, u"mehr als %d verschiedene Namen von Einträgen (ab \"%s\").") \
  X(sREASON_SECTION_NOT_CLOSED_1s, u"Der Abschnitt \"%s\" wird nicht abgeschlossen.") \
  X(sREASON_SECTION_CLOSED_BY_OTHER_2ss, u"\"#end[%s]\" schließt den Abschnitt \"%s\" nicht ab.") \
  X(sREASON_PROPERTY_NOT_CLOSED_1s, u"Der Eintrag \"[%s]\" endet nicht mit \"[end]\".") \
  X(sREASON_SECTION_WITHOUT_NAME, u"Ein Abschnitt hat keinen Namen.") \
  X(sREASON_NO_DOCUMENT_END_1s, u"Das Dokument endet nicht mit \"#end[%s]\".") \
  X(sREASON_NO_RECORD_99, u"Der Endesatz 99 fehlt.") \
  X(sREASON_RECORD_99_COUNT_2dd, u"Der Endesatz 99 nennt %d Positionen, gelesen wurden %d.") \
  X(sREASON_ZERO_BYTES, u"Die Zeile enthält Nullbytes.") \
  X(sREASON_CONTROL_CHARACTERS, u"Die Zeile enthält Steuerzeichen, die in keiner GAEB-Datei stehen.") \
  X(sREASON_RECORD_NUMBER_JUMP_2ss, u"Die Satznummer springt von %s auf %s.") \
  X(sREASON_RECORD_CUT_1s, u"Der Satz ist abgeschnitten: Ihm fehlt die Satznummer %s.") \
  X(sERROR_BID_TOTAL_DIFFERS_2ss, u"Die Datei nennt als Summe des LV %s, die gelesenen Positionen ergeben %s.") \
  X(sERROR_BID_TOTAL_OUT_OF_RANGE_2ss, u"Die Datei nennt als Summe des LV %s, die gelesenen Positionen ergeben eine zu große Summe: Sie übersteigt %s, den größten Betrag, den das Programm rechnen kann.") \
  X(sERROR_BID_FIGURE_DIFFERS_3sss, u"Die Datei nennt als %s %s, die gelesenen Werte ergeben %s.") \
  X(sERROR_BID_TP_DIFFERS_4ssss, u"Die Datei nennt als GP %s, die gelesenen Werte ergeben %s (Menge %s, EP %s).") \
  X(sERROR_BID_FIGURE_WITHOUT_VALUE_2ss, u"Die Datei nennt als %s %s, die gelesenen Werte ergeben keinen Betrag.") \
  X(sERROR_DA2_TOO_DEEP_3ddd, u"Abschnitte tiefer als %d Ebenen wurden nicht gelesen: %d Abschnitte ab Zeile %d fehlen.") \
  X(sERROR_DA2_VALUE_TOO_LONG_4sddd, u"Der Eintrag \"[%s]\" in Zeile %d ist mit %d Zeichen zu lang und wurde nach %d Zeichen abgeschnitten.") \
  X(sERROR_XML_TEXT_TOO_DEEP_2dd, u"Der Text ist zu tief verschachtelt (mehr als %d Ebenen): %d Zeichen darin wurden nicht gelesen.") \
  X(sERROR_TEXT_TOO_LONG_3sdd, u"Der %s ist mit %d Zeichen zu lang und wurde nach %d Zeichen abgeschnitten.") \
  X(sVAL_LONG_TEXT, u"Langtext") \
  X(sVAL_SHORT_TEXT, u"Kurztext") \
  X(sVAL_DBD_TEXT, u"DBD-Text") \
  X(sVAL_PROJECT_DESCRIPTION, u"Text der Projektbeschreibung") \
  X(sMSG_AT_LINE_1d, u"(Zeile %d)") \
  X(sERROR_GAEB90_RECORD_LENGTH_3sdd, u"Zeilenart \"%s\": Zeilen mit %d statt höchstens 80 Zeichen, zuerst in Zeile %d.") \
  X(sERROR_GAEB90_RECORD_BYTES_2sd, u"Zeilenart \"%s\": Steuerzeichen außerhalb des Textbereichs der Codepage, zuerst in Zeile %d.") \
  X(sERROR_UNKNOWN_LINE_KIND_1s, u"Unbekannte Zeilenart: \"%s\"") \
  X(sERROR_MESSAGES_LEFT_OUT_1d, u"%d weitere Meldungen wurden ausgelassen: Die Datei enthält mehr Fehler, als das Programm zu einer GAEB-Datei ihrer Größe meldet.") \
  X(sERROR_TO_MUCH_LINES_SHORT_TEXT_2dd, u"Zu viele Zeilen im Kurztext (%d), max. %d") \
  X(sERROR_TO_MUCH_LINES_LONG_TEXT_2dd, u"Zu viele Zeilen im Langtext (%d), max. %d") \
  X(sERROR_PROJECTNAME_TO_LONG_1dd, u"Der Projektname ist zu lang (%d), max. %d") \
  X(sERROR_STRUKT_TO_MUCH_LINES_2dd, u"Zu viele Zeilen im Kurztext (%d), max. %d") \
  X(sERROR_Currency_Incomplete_2ss, u"Die Währung ist nicht vollständig. Kurz: \"%s\" Lang: \"%s\"") \
  X(sMSG_SEARCH_STL_POS_1s, u"Suche StL.- Position %s") \
  X(sERROR_AdditionKind_Not_Allowed, u"Es kann nur die Zuschlagsart \"Alle markierten Positionen bezuschlagen\" übergeben werden!") \
  X(sERROR_PRICE_ACCEPT_REJECT_NOT_POSSIBLE_1s, u"Eine %s zurückstellen oder beauftragen ist mit dieser Schnittstelle nicht möglich!") \
  X(sERROR_STRUCT_REMOVE_NOT_POSSIBLE, u"Eine Gliederungsstufe kann nicht als \"entfällt\" markiert werden.") \
  X(sERROR_HVABSTB_INVALID_UNIT_2ss, u"Ungültige Einheit \"%s\", gültig sind: %s") \
  X(sERROR_TLK_NR_TO_LONG_2sd, u"Die TLKNr \"%s\" ist zu lang (%d), max. 40 Zeichen!") \
  X(sERROR_COM_IS_CUTTED, u"Wurde gekürzt!") \
  X(sERROR_INVALID_VAR_NRS_1s, u"Es sind ungültige Textergänzungsnummern (1-99) enthalten: %s") \
  X(sERROR_VAR_CUTTED_1d, u"Es wurde(n) %d Textergänzung(en) auf mögliche 9 Zeilen abgeschnitten!") \
  X(sERROR_VALUE_TO_BIG_3sds, u"Der Wert %s ist zu lang (max. %d: %s)!") \
  X(sERROR_VALUE_ISCUTTED_1s, u"Der Wert %s wird abgeschnitten!") \
  X(sERROR_ID_DOUBLE_2ss, u"Die ID \"%s\" ist in der Ausschreibung mehrfach vergeben; geschrieben wurde die ID \"%s\".") \
  X(sERROR_ID_NO_NAME_2ss, u"Die ID \"%s\" der Ausschreibung ist keine gültige XML-ID; geschrieben wurde die ID \"%s\".") \
  X(sERROR_TEXT_CHARS_REPLACED_1s, u"Der Text \"%s\" enthielt Steuerzeichen, die in der Datei nicht stehen dürfen; sie wurden durch Leerzeichen ersetzt.") \
  X(sERROR_TEXT_NOT_IN_CODEPAGE_2ss, u"Der Text \"%s\" enthält Zeichen, die der Zeichensatz der Datei nicht kennt; in der Datei steht \"%s\".") \
  X(sERROR_VALUE_NOT_A_NUMBER_2ss, u"Der Wert \"%s\" (%s) ist keine Zahl und wurde nicht übernommen!") \
  X(sERROR_VALUE_TOO_LARGE_2ss, u"Der Wert \"%s\" (%s) ist zu groß und wurde nicht übernommen!") \
  X(sERROR_TP_TOO_LARGE_2ss, u"Der EP %s ergibt mit der Menge %s einen zu großen Gesamtpreis und wurde nicht übernommen!") \
  X(sERROR_TOTAL_OUT_OF_RANGE_1s, u"Die Summe ist zu groß: Sie übersteigt %s, den größten Betrag, den das Programm rechnen kann; die Datei wurde nicht geschrieben!") \
  X(sERROR_TP_OUT_OF_RANGE_3sss, u"Der Gesamtpreis ist zu groß: Der EP %s ergibt mit der Menge %s mehr als %s, den größten Betrag, den das Programm rechnen kann; die Datei wurde nicht geschrieben!") \
  X(sERROR_UP_OUT_OF_RANGE_1s, u"Der EP ist zu groß: Die Summe seiner Anteile übersteigt %s, den größten Betrag, den das Programm rechnen kann; die Datei wurde nicht geschrieben!") \
  X(sERROR_GROSS_OUT_OF_RANGE_1s, u"Das Brutto ist zu groß: Es übersteigt %s, den größten Betrag, den das Programm rechnen kann; die Datei wurde nicht geschrieben!") \
  X(sERROR_DISCOUNT_OUT_OF_RANGE_2ss, u"Der Nachlass %s ist zu groß: Er oder die Summe nach ihm übersteigt %s, den größten Betrag, den das Programm rechnen kann; die Datei wurde nicht geschrieben!") \
  X(sERROR_AMOUNT_TOO_LONG_3ssd, u"Der Wert %s (%s) hat mehr Stellen, als die Datei aufnehmen kann (max. %d); die Datei wurde nicht geschrieben!") \
  X(sVAL_EP, u"EP") \
  X(sVAL_GP, u"GP") \
  X(sVAL_QUANTITY, u"Menge") \
  X(sVAL_DISCOUNT, u"Nachlass") \
  X(sVAL_MWST, u"MwSt") \
  X(sVAL_SKONTO, u"Skonto") \
  X(sVAL_SKONTO_DAYS, u"Skonto Tage") \
  X(sVAL_MARKUP, u"Zuschlag") \
  X(sVAL_SUM, u"Summe") \
  X(sVAL_SUM_AFTER_DISCOUNT, u"Summe nach Nachlass") \
  X(sVAL_VAT_AMOUNT, u"MwSt.-Betrag") \
  X(sVAL_GROSS, u"Brutto") \
  X(sVAL_MARKUP_BASE, u"Zuschlagsbasis") \
  X(sVAL_TIME, u"Zeit") \
  X(sVAL_AWARD_NO, u"Vergabenummer") \
  X(sVAL_DV_NO, u"DV-Nummer") \
  X(sVAL_BIDDER_NO, u"Bieternummer") \
  X(sVAL_BQ_CAPTION, u"LV-Bezeichnung") \
  X(sVAL_CLIENT_NAME, u"Name des Auftraggebers") \
  X(sVAL_BIDDER_NAME, u"Name des Bieters") \
  X(sVAL_CURRENCY, u"Währung") \
  X(sVAL_CURRENCY_LABEL, u"Währungsbezeichnung") \
  X(sVAL_RECORD_COLUMNS_3sdd, u"Satz %s, Spalten %d bis %d") \
  X(sERROR_CONR_BIGGER_999, u"Nachtragsnummer ist größer als 999") \
  X(sERROR_VALUE_NEGATIVE_2ss, u"Der Wert %s darf nicht negativ sein (%s)!") \
  X(sERROR_VALUE_ABOVE_100_PERCENT_2ss, u"Der Wert %s darf nicht größer als 100 %% sein (%s)!") \
  X(sERROR_VALUE_NOT_BELOW_100_PERCENT_2ss, u"Der Wert %s muss kleiner als 100 %% sein (%s)!") \
  X(sERROR_DISCOUNT_PERCENT_NOT_TAKEN_1s, u"Der Nachlass \"%s\" wurde nicht übernommen: ein Nachlass in Prozent beträgt höchstens 100 %%.") \
  X(sERROR_DISCOUNT_TOTAL_NEGATIVE_NOT_TAKEN_1s, u"Der Nachlass \"%s\" wurde nicht übernommen: die Summe würde damit negativ.") \
  X(sERROR_DISCOUNT_OUT_OF_RANGE_NOT_TAKEN_2ss, u"Der Nachlass \"%s\" wurde nicht übernommen: Er oder die Summe nach ihm übersteigt %s, den größten Betrag, den das Programm rechnen kann.") \
  X(sERROR_VAT_NOT_TAKEN_1s, u"Die MwSt. \"%s\" wurde nicht übernommen: ein MwSt.-Satz liegt zwischen 0 und unter 100 %%.") \
  X(sERROR_NOTE_NO_FREE_KNR, u"Die Notiz kann nicht übergeben werden: keine freie Textergänzungsnummer bis 99!") \
  X(sCOMMENT_ERRORS_OCCURED, u"Folgende Fehler sind aufgetreten:") \
  X(sERROR_FILE_INVALID, u"Die Datei ist ungültig.") \
  X(sERROR_PERFORMDESCR_NR_DOUBLE_1s, u"Die Ausführungsbeschr. Nr. \"%s\" ist doppelt vorhanden.") \
  X(sERROR_PERFORMDESCR_DONT_EXISTS_1s, u"Die Ausführungsbeschr. Nr. \"%s\" existiert nicht.") \
  X(sERROR_REF_POS_DONT_EXISTS_1s, u"Die Bezugsposition \"%s\" existiert nicht innerhalb derselben Gliederungsstufe.") \
  X(sERROR_REF_POS_ID_NOT_IN_FILE_1s, u"Die Bezugsposition mit der ID \"%s\" ist in der Datei nicht vorhanden.") \
  X(sERROR_PERFORMDESCR_ID_NOT_IN_FILE_1s, u"Die Ausführungsbeschreibung mit der ID \"%s\" ist in der Datei nicht vorhanden.") \
  X(sERROR_MARKUP_POS_ID_NOT_IN_FILE_1s, u"Die zu bezuschlagende Position mit der ID \"%s\" ist in der Datei nicht vorhanden.") \
  X(sCOMMENT_BID_READ_5ddddd, u"Angebot eingelesen. Gelesene Einträge: %d, davon Positionen: %d. Nicht übernommen: %d, mehrfach zugeordnet: %d. Einträge des LVs nicht im Angebot: %d.") \
  X(sERROR_BID_PRICE_NOT_FOUND_1s, u"Nicht im Angebot gefunden, war %s, ist jetzt ohne Preis.") \
  X(sERROR_BID_PRICE_MISSING_1s, u"Das Angebot nennt keinen Preis, war %s, ist jetzt ohne Preis.") \
  X(sERROR_BID_ENTRY_REFUSED, u"Der Eintrag des Angebots wurde nicht übernommen, die Position ist jetzt ohne Preis.") \
  X(sERROR_BID_ENTRY_REFUSED_WAS_1s, u"Der Eintrag des Angebots wurde nicht übernommen, war %s, ist jetzt ohne Preis.") \
  X(sCOMMENT_BID_UNPRICED_NOT_FOUND_1d, u"Nicht im Angebot gefunden und wie zuvor ohne Preis: %d Position(en).") \
  X(sERROR_BID_ENTRIES_NOT_FOUND, u"Nicht im Angebot gefunden, die Angaben des Bieters sind jetzt leer.") \
  X(sERROR_BID_ENTRY_NOT_IN_BQ_2ss, u"%s %s des Angebots ist im LV nicht vorhanden und wurde nicht übernommen.") \
  X(sERROR_BID_ENTRY_READ_TWICE_1d, u"Die Nummer steht %d-mal im LV, die Werte des Angebots hat nur der erste Eintrag übernommen.") \
  X(sERROR_BID_NR_REPEATED_4ssss, u"%s %s ist im Angebot mehrfach vorhanden: Es gilt der erste Eintrag (%s), der weitere (%s) wurde nicht übernommen.") \
  X(sERROR_BID_OTHER_KIND_4ssss, u"%s %s des Angebots (%s) ist im LV eine %s und wurde nicht übernommen.") \
  X(sERROR_BID_OTHER_PROJECT_2ss, u"Das Angebot gehört zum Projekt \"%s\", geöffnet ist das Projekt \"%s\".") \
  X(sERROR_BID_OTHER_BQ_2ss, u"Das Angebot gehört zum LV \"%s\", geöffnet ist das LV \"%s\".") \
  X(sERROR_BID_OTHER_TAKEN_2ss, u"Die Werte des Angebots wurden trotzdem übernommen, mit dem Bieter \"%s\" und dem Nachlass auf das LV: %s.") \
  X(sVAL_NO_PRICE, u"ohne Preis") \
  X(sVAL_NO_DISCOUNT, u"keiner") \
  X(sERROR_VALUE_ROUNDED_3sss, u"Der Wert \"%s\" (%s) des Angebots hat mehr Nachkommastellen als das Projekt und wurde als %s übernommen.") \
  X(sERROR_TENDER_VALUE_ROUNDED_3sss, u"Der Wert \"%s\" (%s) der Ausschreibung hat mehr Nachkommastellen als das Projekt und wurde als %s übernommen.") \
  X(sERROR_UP_COUNT_TO_HIGH_2dd, u"Die Anzahl der Einheitspreisanteile ist mit %d zu hoch (max. %d).") \
  X(sERROR_UP_PART_TO_LONG_3sdd, u"Die Länge des Namens \"%s\" des Einheitspreisanteils ist mit %d Stellen zu lang (max. %d).") \
  X(sERROR_UP_DECS_GREATER_PROJ_DECS_3sdd, u"Die Nachkommastellen des EPs (%s)(%d) sind mehr als die für das Projekt eingestellt sind (%d).") \
  X(sERROR_QUANTITY_DECS_GREATER_PROJ_DECS_4sdsd, u"Die Nachkommastellen der Menge (%s)(%d) für die Einheit \"%s\" sind mehr als die für das Projekt eingestellt sind (%d).") \
  X(sERROR_IMAGES_IN_TEXTVAR, u"In den Textergänzungen sind Grafiken enthalten. Das liegt außerhalb des GAEB- Standards und kann nur von VELDMAR- Software oder dem Bieterprogramm von VELDMAR eingelesen werden. Die Grafiken wurden geschrieben.") \
  X(sERROR_BIDDER_VAR_NOT_ALLOWED, u"Bieterergänzungen sind für diesen Typ nicht erlaubt!") \
  X(sERROR_NO_LONGTEXT, u"Kein Langtext vorhanden!") \
  X(sMSG_NO_TEXT_NOT_SAVED, u"Kein Text, wurde nicht abgespeichert!") \
  X(sCAP_LOT, u"Los") \
  X(sCAP_GAEB_Filter_AllFiles, u"Alle Dateien") \
  X(sCAP_GAEB_Filter_DA80, u"GAEB DA 80 - Dateien") \
  X(sCAP_GAEB_Filter_DA81, u"GAEB DA 81 - Dateien") \
  X(sCAP_GAEB_Filter_DA82, u"GAEB DA 82 - Dateien") \
  X(sCAP_GAEB_Filter_DA83, u"GAEB DA 83 - Dateien") \
  X(sCAP_GAEB_Filter_DA84, u"GAEB DA 84 - Dateien") \
  X(sCAP_GAEB_Filter_DA85, u"GAEB DA 85 - Dateien") \
  X(sCAP_GAEB_Filter_DA86, u"GAEB DA 86 - Dateien") \
  X(sCAP_GAEB_Filter_DA87, u"GAEB DA 87 - Dateien") \
  X(sCAP_GAEB_Filter_DA88, u"GAEB DA 88 - Dateien") \
  X(sCAP_GAEB_Filter_DA89, u"GAEB DA 89 - Dateien") \
  X(sCAP_GAEB_Filter_AllGAEBFiles, u"GAEB- Dateien") \
  X(sERROR_NO_GAEB_FILE_1s, u"Die Datei \"%s\" enthält kein bekanntes GAEB- Format.") \
  X(sERROR_FILE_NOT_FOUND_1s, u"Die Datei \"%s\" wurde nicht gefunden.") \
  X(sERROR_FILE_IS_FOLDER_1s, u"\"%s\" ist ein Ordner und keine Datei.") \
  X(sERROR_FILE_NOT_REGULAR_1s, u"\"%s\" ist keine gewöhnliche Datei, sondern eine Pipe, ein Socket oder ein Gerät, und wird nicht gelesen.") \
  X(sERROR_FILE_NO_READ_PERMISSION_1s, u"Die Datei \"%s\" kann nicht gelesen werden: Es fehlt die Berechtigung zum Lesen.") \
  X(sERROR_FILE_NOT_READABLE_1s, u"Die Datei \"%s\" kann nicht gelesen werden.") \
  X(sERROR_NO_GAEB_FILE_DA84_1s, u"Die Datei \"%s\" enthält die Datenaustausch Phase 84.\r\nUm die Datei zu verarbeiten muss zuerst die zugehörige GAEB- Datei DA 81, 82, oder 83 geöffnet werden.") \
  X(sERROR_PROVIS_REJECT_NOT_POSSIBLE_1s, u"Eine Bedarfsposition kann mit \"%s\" nicht zurückgestellt werden. Ändern Sie evtl. die Positionsart auf Eventualposition.") \
  X(sERROR_PROVIS_ACCEPT_NOT_POSSIBLE_1s, u"Eine Eventualposition kann mit \"%s\" nicht als beauftragt gekennzeichnet werden. Ändern Sie evtl. die Positionsart auf Bedarfsposition.") \
  X(sCAP_POS_INVALID, u"Position entfällt") \
  X(sERORR_QuantitySplittCGUnitChanged, u"Die Einheit des Mengensplittings muss für alle Kostensystematiken gleich sein, Prozent oder Menge.") \
  X(sERROR_QuantitySplittNotAssigned, u"Dem Mengensplitting wurde weder Prozent noch Menge zugewiesen.") \
  X(sERROR_QuantitySplittCGPercentOverrun_n, u"Es dürfen maximal 100 Prozent für das Mengensplitting angegeben werden (%n).") \
  X(sERROR_QuantitySplittCGQuantityOverrun_nn, u"Die max. Menge der Position von %1:n wird mit %0:n beim Mengensplitting überschritten.") \
  X(sHint_QuantitySplittCGPercentUnderrun_n, u"Es werden nur %n Prozent der Positionsmenge mit Kostensystematiken belegt.") \
  X(sHint_QuantitySplittCGQuantityUnderrun_nn, u"Es werden nur %0:n von %1:n der Positionsmenge mit Kostensystematiken belegt.") \
  X(sERROR_QuantitySplittCGNotFound_s, u"Die Kostensystematik für \"%s\" existiert nicht.") \
  X(sERROR_QuantitySplittCGItemNotFound_2s, u"\"%1:s\" wurde in der Kostensystematik \"%0:s\" nicht gefunden") \
  X(sERROR_QuantitySplittCGNotValidForItem_s, u"Die Kostensystematik \"%s\" darf dieser Position nicht oder nur einmal zugewiesen werden.")
// clang-format on

[[nodiscard]] QString LangProjObjPrefix();  // "LangProjObj."
// The dot belongs to the prefix, so prefix and key are joined without a separator: "LangGAEB." and
// "sERROR_NO_UNIT" give "LangGAEB.sERROR_NO_UNIT". Since the two groups have different prefixes
// and namespaces, a key has to be unique only within its own list. Using one twice in the same
// list would define the same getter twice and stop the build. Moving a text to the other list
// changes its full key, and translations stored under the old one are no longer found.
[[nodiscard]] QString LangGAEBPrefix();     // "LangGAEB."

namespace LangProjObj {
// The German default fixes number, kind and order of the arguments. Go by its placeholders, not by
// the digit in the key: sERROR_OZ_FREE_IS_TO_LONG_2d takes two numbers although it ends in a
// single d. In the length and depth messages the found value comes first and the maximum second,
// so 16 and 14 for sERROR_OZ_MASK_TO_LONG_2dd read "mit 16 Stellen" and "max. 14". Swapped, they
// would still fit the template, and no fallback would catch it. The mask messages with two strings
// take the given mask first and the computed one second.
RUZU_LANG_PROJOBJ_TEXTS(RUZU_LANG_TEXT_DECL)
}  // namespace LangProjObj

namespace LangGAEB {
RUZU_LANG_GAEB_TEXTS(RUZU_LANG_TEXT_DECL)
}  // namespace LangGAEB

// One row of the text tables, for walks over a whole group (translation lists, checks).
using DevText = LangTextRow;
// The rows stand in the order of the list macro. The span points into a constexpr array, so it
// stays valid for the whole run, owns nothing and needs no start-up call before it is used. For
// the same reason a row cannot hold the translation now in effect; a walk that wants it has to ask
// for the text by its key.
[[nodiscard]] std::span<const DevText> LangProjObjTexts();
// Tell rows apart by key and not by German text, because two keys may share one default:
// sMSG_SEARCH_STL_1s and sMSG_SEARCH_STL_POS_1s both read "Suche StL.- Position %s", and a walk
// that merged equal texts would lose one of them. The captions from sCAP_GAEB_Filter_AllFiles to
// sCAP_GAEB_Filter_DA89 form an unbroken run of eleven rows, with phase 80 one row after the first
// and phase 89 ten rows after it. A text inserted between them would shift these distances;
// sCAP_GAEB_Filter_AllGAEBFiles follows directly after the run and is not a phase.
[[nodiscard]] std::span<const DevText> LangGAEBTexts();

// The text `key` of a group (prefix included in `full_key`) filled with `args`: the translation when
// it fits the arguments, else the German default filled; a default that does not fit comes back as is.
[[nodiscard]] QString FormatDevText(const QString& full_key, const QString& german, const std::vector<FormatArg>& args);
