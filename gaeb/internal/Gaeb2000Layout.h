// The layout of GAEB 2000 files: every section and property the device reads or writes, declared
// once with its value form, and the value maps of the coded properties. The reader, the writer and
// the bid read-back reach a name only through this table. Within one group the rows stand in the
// order in which the writer emits them; the item sections list their entries in that order too.
// Names are matched without regard to letter case when read (the parser compares so).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include "model/RUZU.DB.Project.BQ.h"

namespace gaeb::internal {

// ---- Sections and properties ----------------------------------------------------------------------

// Where an entry stands: the section kind that holds it.
enum class Da2Group : uint8_t {
  kFile,          // the root section itself
  kRoot,          // children of "GAEB"
  kGAEBInfo,      // "GAEBInfo"
  kPrjInfo,       // "PrjInfo"
  kMain,          // "LVKatalog", "Vergabe" or "Rechnung"
  kInfo,          // "LVKatInfo", "VergabeInfo" or "ReInfo"
  kNaInfo,        // "NaInfo" inside the info section
  kAddress,       // "AG" and "AN"
  kAdresse,       // "Adresse" inside an address
  kBank,          // "Bank" inside "Adresse"
  kLV,            // "LV"
  kLVInfo,        // "LVInfo"
  kLVGlied,       // "LVGlied" inside "LVInfo"
  kItem,          // item sections: "LVBereich", "Position", "ZuschlPosition", "Hinweis", "AusfBeschr", "UnterBeschr"
  kMengensplit,   // "Mengensplit" inside a position
  kKatZuord,      // "KatZuord" in its section form (from version 1.1 on)
  kBeschreibung,  // "Beschreibung" of an item
  kSTLBBau,       // "STLBBau" inside "Beschreibung"
  kZusText,       // "ZusText" (pre-remarks, closing remarks, address texts)
};

enum class Da2Form : uint8_t {
  kSection,
  kText,      // plain text, taken as written
  kTextTrim,  // text whose trailing blanks are dropped when read
  kRtf,       // RTF or plain text
  kFlag,      // "J" is true (either case), anything else false
  kInteger,
  kNumber,  // decimal number with a decimal comma; `decs` decimals written
  kDate,    // dd.mm.yyyy
  kTime,    // hh:mm
  kStruct,  // elements separated by "|"
  kCode,    // one of the codes of a value map below
};

// Who uses an entry: read from a tender, written, read back from a bid.
inline constexpr uint8_t kDa2Read = 1;
inline constexpr uint8_t kDa2Write = 2;
inline constexpr uint8_t kDa2Back = 4;

// One value per section or property. Entries that carry the same name in different groups are
// separate rows ("Name" of "PrjInfo" and "Name" of "LVInfo").
enum class Da2 : uint8_t {
  kGAEB,
  // "GAEB"
  kGAEBInfo,
  kPrjInfo,
  kLVKatalog,
  kVergabe,
  kRechnung,
  kRootZusText,
  // "GAEBInfo"
  kVersion,
  kVersMon,
  kVersJahr,
  kInfoDatum,
  kUhrzeit,
  kProgSystem,
  kProgName,
  kZeichensatz,
  kZertifikat,
  // "PrjInfo"
  kPrjName,
  kPrjBez,
  kPrjWae,
  kPrjWaeBez,
  kBeschreib,
  kKommunikation,
  kPrjZusText,
  // main section
  kDP,
  kLVKatInfo,
  kVergabeInfo,
  kReInfo,
  kMainZusText,
  kAG,
  kAN,
  kLV,
  // info section
  kArt,
  kSonderArt,
  kWae,
  kWaeBez,
  kErDatum,
  kErUhrzeit,
  kAbgabeOrt,
  kZusEnde,
  kAusfBeginn,
  kAusfEnde,
  kAuftrNr,
  kAuftrDatum,
  kAbnahmeArt,
  kAbnahmeDatum,
  kNaInfo,
  kInfoZusText,
  // "NaInfo"
  kNaNachtrNr,
  kNachtrPhase,
  kNaNachtrStatus,
  // "AG" and "AN"
  kVergNr,
  kDVNr,
  kArtStaat,
  kNameStaat,
  kDebitorNr,
  kKreditorNr,
  kArtBranche,
  kBieterNr,
  kAddrZusText,
  kAdresse,
  // "Adresse"
  kName1,
  kName2,
  kName3,
  kName4,
  kStrasse,
  kPLZ,
  kOrt,
  kLandBez,
  kILN,
  kAnsprPartner,
  kTelefon,
  kFax,
  kEmail,
  kUStIdent,
  kBank,
  kAdresseZusText,
  // "Bank"
  kBankBez,
  kBLZ,
  kKontoNr,
  // "LV"
  kLVInfo,
  kLVBereich,
  kPosition,
  kZuschlPosition,
  kHinweis,
  kAusfBeschr,
  kUnterBeschr,
  // "LVInfo"
  kLVName,
  kLVBez,
  kLVDatum,
  kKurzLang,
  kLVGlied,
  kAnzEPAnteile,
  kBezEPAnteil,
  kBezZeit,
  kUSt,
  kLVNachlassProz,
  kLVNachlassAbs,
  kLVSummePsch,
  kLVSumme,
  kLVSummeNachNL,
  kSummeBrutto,
  kLVNachtrNr,
  // "LVGlied"
  kTyp,
  kGliedBez,
  kLaenge,
  // item properties
  kOZ,
  kBez,
  kBezTx,
  kZZGruppeNr,
  kZZLfdNr,
  kZZVGruppeNr,
  kZZVLfdNr,
  kBeauftragt,
  kBedarf,
  kBedarfAuftr,
  kEntf,
  kStPos,
  kSPos,
  kEPAufgl,
  kBezuschl,
  kNachtrNr,
  kNachtrStatus,
  kBezugBeschr,
  kBezugOZ,
  kBezugAusfN,
  kFrMenge,
  kMengensplit,
  kMenge,
  kME,
  kKatZuord,
  kEP,
  kEPAnteil,
  kEPVon,
  kEPBis,
  kEPMittel,
  kNachlassProz,
  kNachlassAbs,
  kSummePsch,
  kGB,
  kZeit,
  kBeschreibung,
  kLeitBeschr,
  kZuschlArt,
  kZuschlTMenge,
  kGBZuschl,
  kZuschlag,
  kUbNr,
  kAusfNr,
  kAusfBez,
  kSumme,
  kSummeNachNL,
  // "Mengensplit"
  kMengeProz,
  kSplitMenge,
  kSplitKatZuord,
  // "KatZuord" section
  kKatExtDat,
  kKatSchl,
  // "Beschreibung"
  kStLNr,
  kSTLBBau,
  kTLKNr,
  kLangtextTA,
  kLangtextTB,
  kLangtext,
  kExtDat,
  kKurztextTA,
  kKurztext,
  kNotiz,
  // "STLBBau"
  kSTLBBauKat,
  kSTLBBauIdent,
  // "ZusText"
  kText,
  kTextRTF,
  kZusExtDat,
  kCount_
};
inline constexpr std::size_t kDa2Count = static_cast<std::size_t>(Da2::kCount_);

struct Da2Row {
  Da2 id;
  Da2Group group;
  QStringView name;  // as written; a trailing number follows for kBezEPAnteil and kEPAnteil
  Da2Form form;
  uint8_t decs;     // numbers: decimals written
  uint8_t use;      // kDa2Read | kDa2Write | kDa2Back
  uint16_t phases;  // bit n: phase 80 + n may carry it when written
};

// The whole table in declaration order.
[[nodiscard]] std::span<const Da2Row> Da2Layout();
[[nodiscard]] const Da2Row& Da2Of(Da2 id);
// The name as a shared string, for entry lookups without a copy per call.
[[nodiscard]] const QString& Da2Name(Da2 id);
// A numbered name: "EPAnteil" + 3, "BezEPAnteil" + 1.
[[nodiscard]] QString Da2NumberedName(Da2 id, int number);
// True for phase 80..89 when the entry may be written in it.
[[nodiscard]] bool Da2InPhase(Da2 id, int phase);

// The entries of each item section in the order the writer emits them.
[[nodiscard]] std::span<const Da2> Da2ItemEntries(Da2 item_section);

// ---- Main sections by phase -----------------------------------------------------------------------

// "LVKatalog" / "LVKatInfo" in phase 80, "Rechnung" / "ReInfo" in 89, else "Vergabe" / "VergabeInfo".
[[nodiscard]] Da2 Da2MainSection(int phase);
[[nodiscard]] Da2 Da2InfoSection(Da2 main_section);
// The order in which a reader looks for the main section.
[[nodiscard]] std::span<const Da2> Da2MainReadOrder();
// "DP" trimmed and compared without regard to case with "80".."89": the phase, or 0.
[[nodiscard]] int Da2PhaseFromText(QStringView dp);

// ---- Recognition --------------------------------------------------------------------------------

// How many bytes from the start recognition looks at.
inline constexpr int kDa2RecogniseBytes = 1024;
// True when `head` (the first bytes of a file, at most kDa2RecogniseBytes are looked at) decoded by
// its byte-order mark (cp1252 without one) holds "#begin" and after it "[GAEB]", in any letter case.
[[nodiscard]] bool Da2Recognise(QByteArrayView head);

// ---- Value maps -----------------------------------------------------------------------------------

// "J" or "j" (blanks around ignored); "N", "ja", an empty value or anything else is false.
[[nodiscard]] bool Da2Flag(QStringView value);
[[nodiscard]] QString Da2FlagText(bool value);  // "J" / "N"

// Versions of the format in the order of TGAEB2000Version (0 unknown, 1 "1.0", 2 "1.1", 3 "1.2"),
// with the year written beside them ("VersMon" is always "11"). Outside 1..3 both texts are empty.
[[nodiscard]] QString Da2VersionText(int version);  // "", "1.0", "1.1", "1.2"
[[nodiscard]] QString Da2VersionYear(int version);  // "", "1999", "2000", "2001"
[[nodiscard]] QString Da2VersionMonth();            // "11"

// "SonderArt": "IH" 1, "RV" 2, "RI" 3 (either case); empty 0, anything else -1.
[[nodiscard]] int Da2RowialAwardKind(QStringView value);
[[nodiscard]] QString Da2RowialAwardText(int kind);  // empty outside 1..3

// "ArtBranche": index of "Handwerk", "Industrie", "Handel", "Versorgungsunternehmen", "Sonstige"
// without regard to case; -1 for anything else.
[[nodiscard]] int Da2BranchIndex(QStringView value);

// "ZuschlArt" by its first character: "A" all, "P" listed, anything else marked; nothing for an
// empty value (the kind stays as it is). Written: "A", "P", "Z".
[[nodiscard]] std::optional<TBQItem::TMarkupKind> Da2MarkupKind(QStringView value);
[[nodiscard]] QString Da2MarkupKindText(TBQItem::TMarkupKind kind);

// "Bedarf" (trimmed, either case): 'M' with total, 'E' without, 0 for anything else.
[[nodiscard]] char Da2ProvisKind(QStringView value);

// Catalogue kinds of assignments: "KatKgr" 0 (DIN 276), "KatLkt" 1, "KatLB" 2, "KatKtr" 3, compared
// without regard to case; -1 for anything else (an empty kind with a label is a free catalogue).
[[nodiscard]] int Da2CatalogueKind(QStringView value);
[[nodiscard]] QString Da2CatalogueKindText(int kind);

// "Zeichensatz": 1 "ANSI", 2 "OEM", 3 "UNICODE" (trimmed, either case); 0 for anything else.
[[nodiscard]] int Da2CharSet(QStringView value);
[[nodiscard]] QString Da2CharSetText(int char_set);

// "Typ" of "LVGlied" (trimmed, either case).
enum class Da2LevelType : uint8_t { kOther, kLevel, kLot, kPosition, kIndex };
[[nodiscard]] Da2LevelType Da2LevelTypeOf(QStringView value);

}  // namespace gaeb::internal
