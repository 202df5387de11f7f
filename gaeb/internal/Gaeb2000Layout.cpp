/*
 * Describes the sections and entries of a GAEB 2000 file in one constant table: for each, the
 * group it stands in, its name, the form of its value, its decimals, whether it is read or written
 * and the phases that carry it. Lookups index the table directly by enumerator, which a
 * compile-time check makes possible. Separate lists give the order in which the entries of an item
 * section are written. The remaining functions translate between texts of the file and the
 * program's values, mostly in pairs for reading and writing. Those that read a text trim it, and
 * letter case does not matter to them.
 */
#include "gaeb/internal/Gaeb2000Layout.h"

#include <algorithm>
#include <array>

#include "foundation/Utils.WStrFct.h"

namespace gaeb::internal {

namespace {

using G = Da2Group;
using F = Da2Form;

// Phase sets: bit n stands for phase 80 + n.
constexpr uint16_t Phases(int first, int last) {
  uint16_t bits = 0;
  // Phases(81, 83) sets bits 1, 2 and 3 and gives 0x0E. A phase below 80 would shift by a negative
  // count, which a constant expression rejects at compile time; one above 95 would be lost in the
  // 16 bits.
  for (int p = first; p <= last; ++p) bits |= static_cast<uint16_t>(1u << (p - 80));
  return bits;
}
constexpr uint16_t kAll = Phases(80, 89);
constexpr uint16_t kTender = Phases(81, 83);
// Two ranges are joined with |, since Phases covers only a run without gaps: 0x0E and 0x40 give
// 0x4E.
constexpr uint16_t kTenderAnd86 = Phases(81, 83) | Phases(86, 86);
constexpr uint16_t kContract = Phases(86, 89);
// The complement is taken on a promoted int, so its high bits are set; masking with kAll leaves
// 0x3EF, the ten phase bits without bit 4.
constexpr uint16_t kNot84 = kAll & ~Phases(84, 84);

// A row joins these bits with |, so reading and writing are independent: kLVSumme has W alone and
// is written but not read, kZertifikat has R alone.
constexpr uint8_t R = kDa2Read;
constexpr uint8_t W = kDa2Write;
constexpr uint8_t B = kDa2Back;

// The order of the parameters differs from that of Da2Row: `decs` comes last because rows of this
// kind hardly need it. Only kZuschlTMenge, a structured value with a quantity of three decimals,
// sets it, and has to spell out kAll to reach it.
constexpr Da2Row S(Da2 id, G group, QStringView name, F form, uint8_t use, uint16_t phases = kAll, uint8_t decs = 0) {
  return Da2Row{id, group, name, form, decs, use, phases};
}
// A number row must state its decimals, as `decs` has no default here. Take this function rather
// than S for a plain number, so that form and decimals stay together.
constexpr Da2Row N(Da2 id, G group, QStringView name, uint8_t decs, uint8_t use, uint16_t phases = kAll) {
  return Da2Row{id, group, name, F::kNumber, decs, use, phases};
}

// Rows in the order of the enumeration (checked below); within a group in the writer's order.
constexpr std::array<Da2Row, kDa2Count> kLayout = {{
    S(Da2::kGAEB, G::kFile, u"GAEB", F::kSection, R | W | B),
    // "GAEB"
    S(Da2::kGAEBInfo, G::kRoot, u"GAEBInfo", F::kSection, R | W | B),
    S(Da2::kPrjInfo, G::kRoot, u"PrjInfo", F::kSection, R | W),
    S(Da2::kLVKatalog, G::kRoot, u"LVKatalog", F::kSection, R | W, Phases(80, 80)),
    S(Da2::kVergabe, G::kRoot, u"Vergabe", F::kSection, R | W | B, Phases(81, 86) | Phases(88, 88)),
    S(Da2::kRechnung, G::kRoot, u"Rechnung", F::kSection, R | W, Phases(89, 89)),
    S(Da2::kRootZusText, G::kRoot, u"ZusText", F::kSection, R | W),
    // "GAEBInfo"
    S(Da2::kVersion, G::kGAEBInfo, u"Version", F::kCode, R | W),
    S(Da2::kVersMon, G::kGAEBInfo, u"VersMon", F::kText, R | W),
    S(Da2::kVersJahr, G::kGAEBInfo, u"VersJahr", F::kText, R | W),
    S(Da2::kInfoDatum, G::kGAEBInfo, u"Datum", F::kDate, R | W),
    S(Da2::kUhrzeit, G::kGAEBInfo, u"Uhrzeit", F::kTime, R | W),
    S(Da2::kProgSystem, G::kGAEBInfo, u"ProgSystem", F::kText, R | W),
    S(Da2::kProgName, G::kGAEBInfo, u"ProgName", F::kText, R | W),
    S(Da2::kZeichensatz, G::kGAEBInfo, u"Zeichensatz", F::kCode, R | W),
    S(Da2::kZertifikat, G::kGAEBInfo, u"Zertifikat", F::kFlag, R),
    // "PrjInfo"
    S(Da2::kPrjName, G::kPrjInfo, u"Name", F::kText, R | W),
    S(Da2::kPrjBez, G::kPrjInfo, u"Bez", F::kText, R | W),
    S(Da2::kPrjWae, G::kPrjInfo, u"Wae", F::kTextTrim, R | W),
    S(Da2::kPrjWaeBez, G::kPrjInfo, u"WaeBez", F::kTextTrim, R | W),
    S(Da2::kBeschreib, G::kPrjInfo, u"Beschreib", F::kText, R),
    S(Da2::kKommunikation, G::kPrjInfo, u"Kommunikation", F::kStruct, R | W, kNot84),
    S(Da2::kPrjZusText, G::kPrjInfo, u"ZusText", F::kSection, R),
    // main section
    S(Da2::kDP, G::kMain, u"DP", F::kCode, R | W | B),
    S(Da2::kLVKatInfo, G::kMain, u"LVKatInfo", F::kSection, R | W, Phases(80, 80)),
    S(Da2::kVergabeInfo, G::kMain, u"VergabeInfo", F::kSection, R | W, Phases(81, 86) | Phases(88, 88)),
    S(Da2::kReInfo, G::kMain, u"ReInfo", F::kSection, R | W, Phases(89, 89)),
    S(Da2::kMainZusText, G::kMain, u"ZusText", F::kSection, R | W),
    S(Da2::kAG, G::kMain, u"AG", F::kSection, R | W, kNot84),
    S(Da2::kAN, G::kMain, u"AN", F::kSection, R | W, Phases(84, 84) | Phases(86, 86)),
    S(Da2::kLV, G::kMain, u"LV", F::kSection, R | W | B),
    // info section
    S(Da2::kArt, G::kInfo, u"Art", F::kInteger, R | W, kTender),
    S(Da2::kSonderArt, G::kInfo, u"SonderArt", F::kCode, R | W, kTender),
    S(Da2::kWae, G::kInfo, u"Wae", F::kTextTrim, R | W),
    S(Da2::kWaeBez, G::kInfo, u"WaeBez", F::kTextTrim, R | W),
    S(Da2::kErDatum, G::kInfo, u"ErDatum", F::kDate, R | W, kTender),
    S(Da2::kErUhrzeit, G::kInfo, u"ErUhrzeit", F::kTime, R | W, kTender),
    S(Da2::kAbgabeOrt, G::kInfo, u"AbgabeOrt", F::kText, R | W, kTender),
    S(Da2::kZusEnde, G::kInfo, u"ZusEnde", F::kDate, R | W, kTender),
    S(Da2::kAusfBeginn, G::kInfo, u"AusfBeginn", F::kDate, R | W, kTenderAnd86),
    S(Da2::kAusfEnde, G::kInfo, u"AusfEnde", F::kDate, R | W, kTenderAnd86),
    S(Da2::kAuftrNr, G::kInfo, u"AuftrNr", F::kText, R | W, Phases(86, 86)),
    S(Da2::kAuftrDatum, G::kInfo, u"AuftrDatum", F::kDate, R | W, Phases(86, 86)),
    S(Da2::kAbnahmeArt, G::kInfo, u"AbnahmeArt", F::kText, R | W, kTenderAnd86),
    S(Da2::kAbnahmeDatum, G::kInfo, u"AbnahmeDatum", F::kDate, R | W, kTenderAnd86),
    S(Da2::kNaInfo, G::kInfo, u"NaInfo", F::kSection, W, Phases(88, 88)),
    S(Da2::kInfoZusText, G::kInfo, u"ZusText", F::kSection, R),
    // "NaInfo"
    S(Da2::kNaNachtrNr, G::kNaInfo, u"NachtrNr", F::kInteger, W),
    S(Da2::kNachtrPhase, G::kNaInfo, u"NachtrPhase", F::kText, W),
    S(Da2::kNaNachtrStatus, G::kNaInfo, u"NachtrStatus", F::kText, W),
    // "AG" and "AN"
    S(Da2::kVergNr, G::kAddress, u"VergNr", F::kText, R | W),
    S(Da2::kDVNr, G::kAddress, u"DVNr", F::kText, R | W),
    S(Da2::kArtStaat, G::kAddress, u"ArtStaat", F::kText, R),
    S(Da2::kNameStaat, G::kAddress, u"NameStaat", F::kText, R),
    S(Da2::kDebitorNr, G::kAddress, u"DebitorNr", F::kText, R),
    S(Da2::kKreditorNr, G::kAddress, u"KreditorNr", F::kText, R | W),
    S(Da2::kArtBranche, G::kAddress, u"ArtBranche", F::kCode, R),
    S(Da2::kBieterNr, G::kAddress, u"BieterNr", F::kText, R | W),
    S(Da2::kAddrZusText, G::kAddress, u"ZusText", F::kSection, R),
    S(Da2::kAdresse, G::kAddress, u"Adresse", F::kSection, R | W),
    // "Adresse"
    S(Da2::kName1, G::kAdresse, u"Name1", F::kText, R | W),
    S(Da2::kName2, G::kAdresse, u"Name2", F::kText, R | W),
    S(Da2::kName3, G::kAdresse, u"Name3", F::kText, R | W),
    S(Da2::kName4, G::kAdresse, u"Name4", F::kText, R | W),
    S(Da2::kStrasse, G::kAdresse, u"Strasse", F::kText, R | W),
    S(Da2::kPLZ, G::kAdresse, u"PLZ", F::kText, R | W),
    S(Da2::kOrt, G::kAdresse, u"Ort", F::kText, R | W),
    S(Da2::kLandBez, G::kAdresse, u"LandBez", F::kText, R | W),
    S(Da2::kILN, G::kAdresse, u"ILN", F::kText, R | W),
    S(Da2::kAnsprPartner, G::kAdresse, u"AnsprPartner", F::kText, R | W),
    S(Da2::kTelefon, G::kAdresse, u"Telefon", F::kText, R | W),
    S(Da2::kFax, G::kAdresse, u"Fax", F::kText, R | W),
    S(Da2::kEmail, G::kAdresse, u"Email", F::kText, R | W),
    S(Da2::kUStIdent, G::kAdresse, u"UStIdent", F::kText, R | W),
    S(Da2::kBank, G::kAdresse, u"Bank", F::kSection, R | W),
    S(Da2::kAdresseZusText, G::kAdresse, u"ZusText", F::kSection, R),
    // "Bank"
    S(Da2::kBankBez, G::kBank, u"Bez", F::kText, R | W),
    S(Da2::kBLZ, G::kBank, u"BLZ", F::kText, R | W),
    S(Da2::kKontoNr, G::kBank, u"KontoNr", F::kText, R | W),
    // "LV"
    S(Da2::kLVInfo, G::kLV, u"LVInfo", F::kSection, R | W | B),
    S(Da2::kLVBereich, G::kLV, u"LVBereich", F::kSection, R | W | B),
    S(Da2::kPosition, G::kLV, u"Position", F::kSection, R | W | B),
    S(Da2::kZuschlPosition, G::kLV, u"ZuschlPosition", F::kSection, R | W | B),
    S(Da2::kHinweis, G::kLV, u"Hinweis", F::kSection, R | W | B),
    S(Da2::kAusfBeschr, G::kLV, u"AusfBeschr", F::kSection, R | W | B),
    S(Da2::kUnterBeschr, G::kLV, u"UnterBeschr", F::kSection, R | W | B),
    // "LVInfo"
    S(Da2::kLVName, G::kLVInfo, u"Name", F::kText, R | W | B),
    S(Da2::kLVBez, G::kLVInfo, u"Bez", F::kRtf, R | W),
    S(Da2::kLVDatum, G::kLVInfo, u"Datum", F::kDate, R | W),
    S(Da2::kKurzLang, G::kLVInfo, u"KurzLang", F::kCode, W),
    S(Da2::kLVGlied, G::kLVInfo, u"LVGlied", F::kSection, R | W),
    S(Da2::kAnzEPAnteile, G::kLVInfo, u"AnzEPAnteile", F::kInteger, R | W),
    S(Da2::kBezEPAnteil, G::kLVInfo, u"BezEPAnteil", F::kText, R | W),
    S(Da2::kBezZeit, G::kLVInfo, u"BezZeit", F::kText, R | W),
    N(Da2::kUSt, G::kLVInfo, u"USt", 2, R | W),
    N(Da2::kLVNachlassProz, G::kLVInfo, u"NachlassProz", 2, R | W | B),
    N(Da2::kLVNachlassAbs, G::kLVInfo, u"NachlassAbs", 2, R | W | B),
    N(Da2::kLVSummePsch, G::kLVInfo, u"SummePsch", 2, R | W | B),
    N(Da2::kLVSumme, G::kLVInfo, u"Summe", 2, W),
    N(Da2::kLVSummeNachNL, G::kLVInfo, u"SummeNachNL", 2, W),
    N(Da2::kSummeBrutto, G::kLVInfo, u"SummeBrutto", 2, W),
    S(Da2::kLVNachtrNr, G::kLVInfo, u"NachtrNr", F::kInteger, R),
    // "LVGlied"
    S(Da2::kTyp, G::kLVGlied, u"Typ", F::kCode, R | W),
    S(Da2::kGliedBez, G::kLVGlied, u"Bez", F::kText, R | W),
    S(Da2::kLaenge, G::kLVGlied, u"Laenge", F::kInteger, R | W),
    // item properties
    S(Da2::kOZ, G::kItem, u"OZ", F::kText, R | W | B),
    S(Da2::kBez, G::kItem, u"Bez", F::kRtf, R | W),
    S(Da2::kBezTx, G::kItem, u"BezTx", F::kRtf, R | W),
    S(Da2::kZZGruppeNr, G::kItem, u"ZZGruppeNr", F::kInteger, R | W),
    S(Da2::kZZLfdNr, G::kItem, u"ZZLfdNr", F::kInteger, R | W),
    S(Da2::kZZVGruppeNr, G::kItem, u"ZZVGruppeNr", F::kInteger, R | W),
    S(Da2::kZZVLfdNr, G::kItem, u"ZZVLfdNr", F::kInteger, R | W),
    S(Da2::kBeauftragt, G::kItem, u"Beauftragt", F::kCode, R | W, kContract),
    S(Da2::kBedarf, G::kItem, u"Bedarf", F::kCode, R | W),
    S(Da2::kBedarfAuftr, G::kItem, u"BedarfAuftr", F::kFlag, R | W, kContract),
    S(Da2::kEntf, G::kItem, u"Entf", F::kFlag, R | W),
    S(Da2::kStPos, G::kItem, u"StPos", F::kFlag, R | W),
    S(Da2::kSPos, G::kItem, u"SPos", F::kFlag, R | W),
    S(Da2::kEPAufgl, G::kItem, u"EPAufgl", F::kFlag, R | W),
    S(Da2::kBezuschl, G::kItem, u"Bezuschl", F::kFlag, R | W),
    S(Da2::kNachtrNr, G::kItem, u"NachtrNr", F::kInteger, R | W),
    S(Da2::kNachtrStatus, G::kItem, u"NachtrStatus", F::kText, W, Phases(88, 88)),
    S(Da2::kBezugBeschr, G::kItem, u"BezugBeschr", F::kCode, R | W),
    S(Da2::kBezugOZ, G::kItem, u"BezugOZ", F::kText, R | W),
    S(Da2::kBezugAusfN, G::kItem, u"BezugAusfN", F::kText, R | W),
    S(Da2::kFrMenge, G::kItem, u"FrMenge", F::kFlag, R | W),
    S(Da2::kMengensplit, G::kItem, u"Mengensplit", F::kSection, R | W),
    N(Da2::kMenge, G::kItem, u"Menge", 3, R | W | B),
    S(Da2::kME, G::kItem, u"ME", F::kText, R | W),
    S(Da2::kKatZuord, G::kItem, u"KatZuord", F::kSection, R | W),
    N(Da2::kEP, G::kItem, u"EP", 3, R | W | B),
    N(Da2::kEPAnteil, G::kItem, u"EPAnteil", 3, R | W | B),
    N(Da2::kEPVon, G::kItem, u"EPVon", 3, R),
    N(Da2::kEPBis, G::kItem, u"EPBis", 3, R),
    N(Da2::kEPMittel, G::kItem, u"EPMittel", 3, R),
    N(Da2::kNachlassProz, G::kItem, u"NachlassProz", 2, R | W | B),
    N(Da2::kNachlassAbs, G::kItem, u"NachlassAbs", 2, R | W | B),
    N(Da2::kSummePsch, G::kItem, u"SummePsch", 2, R | W | B),
    N(Da2::kGB, G::kItem, u"GB", 2, R | W | B),
    N(Da2::kZeit, G::kItem, u"Zeit", 2, R | W),
    S(Da2::kBeschreibung, G::kItem, u"Beschreibung", F::kSection, R | W),
    S(Da2::kLeitBeschr, G::kItem, u"LeitBeschr", F::kFlag, W | B),
    S(Da2::kZuschlArt, G::kItem, u"ZuschlArt", F::kCode, R | W),
    S(Da2::kZuschlTMenge, G::kItem, u"ZuschlTMenge", F::kStruct, R | W, kAll, 3),
    N(Da2::kGBZuschl, G::kItem, u"GBZuschl", 2, W),
    N(Da2::kZuschlag, G::kItem, u"Zuschlag", 2, R | W | B),
    S(Da2::kUbNr, G::kItem, u"UbNr", F::kInteger, R | W | B),
    S(Da2::kAusfNr, G::kItem, u"AusfNr", F::kText, R | W | B),
    S(Da2::kAusfBez, G::kItem, u"AusfBez", F::kText, R | W | B),
    N(Da2::kSumme, G::kItem, u"Summe", 2, W),
    N(Da2::kSummeNachNL, G::kItem, u"SummeNachNL", 2, W),
    // "Mengensplit"
    N(Da2::kMengeProz, G::kMengensplit, u"MengeProz", 2, R | W),
    N(Da2::kSplitMenge, G::kMengensplit, u"Menge", 3, R | W),
    S(Da2::kSplitKatZuord, G::kMengensplit, u"KatZuord", F::kSection, R | W),
    // "KatZuord" in its section form
    S(Da2::kKatExtDat, G::kKatZuord, u"ExtDat", F::kStruct, R | W),
    S(Da2::kKatSchl, G::kKatZuord, u"KatSchl", F::kText, R | W),
    // "Beschreibung"
    S(Da2::kStLNr, G::kBeschreibung, u"StLNr", F::kTextTrim, R | W),
    S(Da2::kSTLBBau, G::kBeschreibung, u"STLBBau", F::kSection, R | W),
    S(Da2::kTLKNr, G::kBeschreibung, u"TLKNr", F::kText, R | W),
    S(Da2::kLangtextTA, G::kBeschreibung, u"LangtextTA", F::kFlag, R | W),
    S(Da2::kLangtextTB, G::kBeschreibung, u"LangtextTB", F::kFlag, R | W),
    S(Da2::kLangtext, G::kBeschreibung, u"Langtext", F::kRtf, R | W),
    S(Da2::kExtDat, G::kBeschreibung, u"ExtDat", F::kStruct, R | W),
    S(Da2::kKurztextTA, G::kBeschreibung, u"KurztextTA", F::kFlag, R | W),
    S(Da2::kKurztext, G::kBeschreibung, u"Kurztext", F::kRtf, R | W),
    S(Da2::kNotiz, G::kBeschreibung, u"_VELDMAR_Notiz", F::kText, W | B, Phases(84, 84)),
    // "STLBBau"
    S(Da2::kSTLBBauKat, G::kSTLBBau, u"STLBBauKat", F::kStruct, R | W),
    S(Da2::kSTLBBauIdent, G::kSTLBBau, u"STLBBauIdent", F::kStruct, R | W),
    // "ZusText"
    S(Da2::kText, G::kZusText, u"Text", F::kRtf, R | W),
    S(Da2::kTextRTF, G::kZusText, u"TextRTF", F::kRtf, R | W),
    S(Da2::kZusExtDat, G::kZusText, u"ExtDat", F::kStruct, R | W),
}};

// Compares the id of each row with its index. A row left out, doubled or swapped moves others from
// their places, and the first one out of place ends the check with false.
constexpr bool RowsInEnumOrder() {
  for (std::size_t i = 0; i < kLayout.size(); ++i) {
    if (static_cast<std::size_t>(kLayout[i].id) != i) return false;
  }
  return true;
}
// Da2Of and Names index the table by the enumerator's value and never look at `id`. Without this
// check a misplaced row would silently hand out the name, form and phases of another entry. A new
// enumerator therefore needs its row at the same place.
static_assert(RowsInEnumOrder(), "each row of the layout stands at the place of its enumerator");

// Entries of the item sections in the writer's order (the writer leaves out what a phase, version
// or item does not carry; "Bez" and "BezTx" of a section are alternatives by version).
constexpr Da2 kStructEntries[] = {Da2::kOZ,           Da2::kBez,         Da2::kBezTx,     Da2::kZZVGruppeNr,
                                  Da2::kZZVLfdNr,     Da2::kBeauftragt,  Da2::kBedarf,    Da2::kBedarfAuftr,
                                  Da2::kEntf,         Da2::kNachtrNr,    Da2::kHinweis,   Da2::kSumme,
                                  Da2::kNachlassProz, Da2::kNachlassAbs, Da2::kSummePsch, Da2::kSummeNachNL};
// The list names sections as well as plain entries: kMengensplit, kKatZuord, kBeschreibung and,
// last, kUnterBeschr, which has its own list below. kEPVon, kEPBis and kEPMittel do not appear,
// because their rows allow reading only.
constexpr Da2 kPositionEntries[] = {
    Da2::kOZ,           Da2::kZZGruppeNr,  Da2::kZZLfdNr,      Da2::kBeauftragt, Da2::kBedarf,     Da2::kBedarfAuftr,
    Da2::kEntf,         Da2::kStPos,       Da2::kSPos,         Da2::kEPAufgl,    Da2::kBezuschl,   Da2::kNachtrNr,
    Da2::kNachtrStatus, Da2::kBezugBeschr, Da2::kBezugOZ,      Da2::kBezugAusfN, Da2::kFrMenge,    Da2::kMengensplit,
    Da2::kMenge,        Da2::kME,          Da2::kKatZuord,     Da2::kEP,         Da2::kEPAnteil,   Da2::kNachlassProz,
    Da2::kGB,           Da2::kZeit,        Da2::kBeschreibung, Da2::kLeitBeschr, Da2::kUnterBeschr};
// The order is not that of a position: kKatZuord closes the list after kBeschreibung, while a
// position has it before its price. Quantity, unit and sub-descriptions do not occur here.
constexpr Da2 kMarkupEntries[] = {Da2::kOZ,           Da2::kZZGruppeNr,   Da2::kZZLfdNr,      Da2::kBeauftragt,
                                  Da2::kBedarf,       Da2::kBedarfAuftr,  Da2::kEntf,         Da2::kNachtrNr,
                                  Da2::kNachtrStatus, Da2::kBezugBeschr,  Da2::kBezugOZ,      Da2::kBezugAusfN,
                                  Da2::kZuschlArt,    Da2::kZuschlTMenge, Da2::kGBZuschl,     Da2::kZuschlag,
                                  Da2::kNachlassProz, Da2::kGB,           Da2::kBeschreibung, Da2::kKatZuord};
// A remark has no kOZ in this list, so its text is all there is to write.
constexpr Da2 kRemarkEntries[] = {Da2::kBeschreibung};
constexpr Da2 kPerformEntries[] = {Da2::kAusfNr, Da2::kAusfBez, Da2::kBeschreibung};
// The quantity and its unit follow the description here, whereas a position has them before it.
constexpr Da2 kSubDescrEntries[] = {Da2::kUbNr, Da2::kBeschreibung, Da2::kFrMenge, Da2::kMenge, Da2::kME};

// The strings are built once, on the first call, and kept for the rest of the run, so Da2Name can
// return references instead of making a new string each time. The initialisation of a local static
// is thread-safe in C++. Position i holds the name of the enumerator with value i, as in kLayout.
const std::array<QString, kDa2Count>& Names() {
  static const std::array<QString, kDa2Count> names = [] {
    std::array<QString, kDa2Count> result;
    for (std::size_t i = 0; i < kLayout.size(); ++i) {
      // The literals live for the whole run, so the strings can share them.
      result[i] = QString::fromRawData(kLayout[i].name.data(), kLayout[i].name.size());
    }
    return result;
  }();
  return names;
}

// Blanks count as a difference here, so callers trim the text first.
bool SameText(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Index of `value` in `list` without regard to case, -1 when absent.
template <std::size_t n>
int IndexIn(const QStringView (&list)[n], QStringView value) {
  // The first match wins. An empty value matches nothing, because none of the lists below holds an
  // empty text, and therefore ends at -1.
  for (std::size_t i = 0; i < n; ++i) {
    if (SameText(list[i], value)) return static_cast<int>(i);
  }
  return -1;
}

// The position in this list is part of the result: Da2RowialAwardKind returns the index plus one,
// so "IH" is 1, "RV" 2 and "RI" 3. Append new texts at the end, and widen the range in
// Da2RowialAwardText with them.
constexpr QStringView kSpecialAwards[] = {u"IH", u"RV", u"RI"};
// Da2BranchIndex returns the index as it is, 0 for "Handwerk" to 4 for "Sonstige", so a change of
// order changes the meaning of its results.
constexpr QStringView kBranches[] = {u"Handwerk", u"Industrie", u"Handel", u"Versorgungsunternehmen", u"Sonstige"};
constexpr QStringView kCatalogueKinds[] = {u"KatKgr", u"KatLkt", u"KatLB", u"KatKtr"};
// Counted from 1 by Da2CharSet and Da2CharSetText, because 0 stands for a blank or unknown text.
constexpr QStringView kCharSets[] = {u"ANSI", u"OEM", u"UNICODE"};
// Runs parallel to kVersionYears: the same index in both belongs to one version, so the two lists
// must grow together, along with the limit of 3 in the functions that read them.
constexpr QStringView kVersions[] = {u"1.0", u"1.1", u"1.2"};
constexpr QStringView kVersionYears[] = {u"1999", u"2000", u"2001"};

}  // namespace

// The span refers to the constant table itself, so it stays valid for the whole run, and a row's
// index in it is the value of its enumerator.
std::span<const Da2Row> Da2Layout() { return kLayout; }

// The index is not checked: `id` must be a real enumerator with a value below kDa2Count.
const Da2Row& Da2Of(Da2 id) { return kLayout[static_cast<std::size_t>(id)]; }

// The reference is to the shared string from Names and outlives the call. The same precondition on
// `id` holds as for Da2Of.
const QString& Da2Name(Da2 id) { return Names()[static_cast<std::size_t>(id)]; }

// The number follows the name directly, without a separator or padding: kBezEPAnteil with 3 gives
// "BezEPAnteil3".
QString Da2NumberedName(Da2 id, int number) { return Da2Name(id) + QString::number(number); }

bool Da2InPhase(Da2 id, int phase) {
  // Keeps the shift below from getting a negative count, and lets the 0 that Da2PhaseFromText
  // returns for an unusable text count as a phase that carries nothing.
  if (phase < 80 || phase > 89) return false;
  // For kVergabe the set is 0x17E (81 to 86 and 88). Phase 88 tests 0x100 and is found; phase 87
  // tests 0x80 and is not.
  return (Da2Of(id).phases & (1u << (phase - 80))) != 0;
}

// The spans point to constant arrays and stay valid after the call. They give the order only;
// whether a phase carries an entry has to be asked of Da2InPhase.
std::span<const Da2> Da2ItemEntries(Da2 item_section) {
  switch (item_section) {
    case Da2::kLVBereich:
      return kStructEntries;
    case Da2::kPosition:
      return kPositionEntries;
    case Da2::kZuschlPosition:
      return kMarkupEntries;
    case Da2::kHinweis:
      return kRemarkEntries;
    case Da2::kAusfBeschr:
      return kPerformEntries;
    case Da2::kUnterBeschr:
      return kSubDescrEntries;
    // A section that is no item section gets an empty span, so a loop over its entries simply does
    // nothing.
    default:
      return {};
  }
}

// The phase is not checked: any value but 80 and 89 gives kVergabe, even 87, which the phase set
// of kVergabe leaves out.
Da2 Da2MainSection(int phase) {
  if (phase == 80) return Da2::kLVKatalog;
  if (phase == 89) return Da2::kRechnung;
  return Da2::kVergabe;
}

// Expects one of the three results of Da2MainSection; any other id is treated like kVergabe. Phase
// 89 leads to kRechnung there and to kReInfo here.
Da2 Da2InfoSection(Da2 main_section) {
  if (main_section == Da2::kLVKatalog) return Da2::kLVKatInfo;
  if (main_section == Da2::kRechnung) return Da2::kReInfo;
  return Da2::kVergabeInfo;
}

std::span<const Da2> Da2MainReadOrder() {
  // Static, because the returned span refers to the array after the function has ended.
  static constexpr Da2 kOrder[] = {Da2::kVergabe, Da2::kLVKatalog, Da2::kRechnung};
  return kOrder;
}

int Da2PhaseFromText(QStringView dp) {
  const QStringView text = dp.trimmed();
  // After trimming, exactly an "8" and one ASCII digit must remain, so " 84 " is accepted, while
  // "D84", "8" and "840" give 0. Comparing with the range from u'0' to u'9' also keeps out digits
  // of other scripts, which would spoil the subtraction below.
  if (text.size() != 2 || text[0] != u'8' || text[1] < u'0' || text[1] > u'9') return 0;
  // For "83" the second character is three above u'0', which makes 80 + 3.
  return 80 + (text[1].unicode() - u'0');
}

// Decides from the beginning of a file whether it has this format: a "#begin" has to be followed
// somewhere by "[GAEB]". Nothing is parsed, so a true result does not mean that the file can be
// read.
bool Da2Recognise(QByteArrayView head) {
  // The smaller of both sizes is taken because first() must not be asked for more bytes than there
  // are. Markers beyond the limit are not seen.
  head = head.first(std::min<qsizetype>(head.size(), kDa2RecogniseBytes));
  int preamble = 0;
  const TEncoding* encoding = TEncoding::DetectPreamble(head, &preamble);
  // Without a preamble the bytes are taken as ANSI. The length is set back to 0 so that the slice
  // below drops no byte of the text.
  if (encoding == nullptr) {
    encoding = &TEncoding::ANSI();
    preamble = 0;
  }
  const QString text = encoding->GetString(head.sliced(preamble));
  const qsizetype begin = text.indexOf(u"#begin", 0, Qt::CaseInsensitive);
  if (begin < 0) return false;
  // Searching starts behind the first "#begin", so a "[GAEB]" standing before it does not count.
  // The two need not be adjacent; blanks or line breaks between them do no harm.
  return text.indexOf(u"[GAEB]", begin + 1, Qt::CaseInsensitive) >= 0;
}

bool Da2Flag(QStringView value) {
  const QStringView text = value.trimmed();
  // Only a single "J" or "j" means yes. An empty text, "N" and also "Ja" all give false, so a
  // missing flag cannot be told from a negative one.
  return text.size() == 1 && (text[0] == u'J' || text[0] == u'j');
}

QString Da2FlagText(bool value) { return value ? QStringLiteral("J") : QStringLiteral("N"); }

QString Da2VersionText(int version) {
  // Versions count from 1 and the list from 0, so 2 gives "1.1". Numbers outside 1 to 3 give an
  // empty text instead of reading past the array.
  return version >= 1 && version <= 3 ? kVersions[version - 1].toString() : QString();
}

QString Da2VersionYear(int version) {
  // Uses the same index as Da2VersionText, so version 2, which is "1.1" there, gives "2000" here.
  return version >= 1 && version <= 3 ? kVersionYears[version - 1].toString() : QString();
}

// One month serves all versions, which is why this function takes no version number.
QString Da2VersionMonth() { return QStringLiteral("11"); }

int Da2RowialAwardKind(QStringView value) {
  const QStringView text = value.trimmed();
  if (text.isEmpty()) return 0;
  const int index = IndexIn(kSpecialAwards, text);
  // Three outcomes stay distinct: 0 for a blank text, -1 for one that is not in the list, and 1 to
  // 3 for a known kind. "rv" is found at index 1 and gives 2.
  return index < 0 ? -1 : index + 1;
}

QString Da2RowialAwardText(int kind) {
  // Both 0 and -1 from Da2RowialAwardKind give an empty text, so an unknown kind does not come
  // back as the text that was read.
  return kind >= 1 && kind <= 3 ? kSpecialAwards[kind - 1].toString() : QString();
}

// Blank and unknown texts both give -1, since 0 is already a valid index ("Handwerk").
int Da2BranchIndex(QStringView value) { return IndexIn(kBranches, value.trimmed()); }

std::optional<TBQItem::TMarkupKind> Da2MarkupKind(QStringView value) {
  const QStringView text = value.trimmed();
  if (text.isEmpty()) return std::nullopt;
  // Only the first letter decides, so a written-out word is accepted like its initial.
  const QChar first = text[0].toUpper();
  if (first == u'A') return TBQItem::mkMarkupAll;
  if (first == u'P') return TBQItem::mkMarkupListed;
  // Any other initial lands here, not only the "Z" that Da2MarkupKindText writes. Just a blank
  // text yields no kind at all.
  return TBQItem::mkMarkupMarked;
}

QString Da2MarkupKindText(TBQItem::TMarkupKind kind) {
  switch (kind) {
    case TBQItem::mkMarkupAll:
      return QStringLiteral("A");
    case TBQItem::mkMarkupListed:
      return QStringLiteral("P");
    // Covers mkMarkupMarked and every kind without a letter of its own; reading "Z" back gives
    // mkMarkupMarked.
    default:
      return QStringLiteral("Z");
  }
}

char Da2ProvisKind(QStringView value) {
  const QStringView text = value.trimmed();
  // Stricter than Da2MarkupKind: the text must be one character long, so a word beginning with M
  // or E gives 0.
  if (text.size() != 1) return 0;
  const QChar c = text[0].toUpper();
  // The result is always the capital letter, whatever the case in the file, or the character with
  // code 0, which tests as false.
  return c == u'M' ? 'M' : c == u'E' ? 'E' : 0;
}

int Da2CatalogueKind(QStringView value) { return IndexIn(kCatalogueKinds, value.trimmed()); }

// Counts from 0 like Da2CatalogueKind, unlike the awards and character sets, which count from 1.
// The -1 of an unknown kind gives an empty text.
QString Da2CatalogueKindText(int kind) { return kind >= 0 && kind <= 3 ? kCatalogueKinds[kind].toString() : QString(); }

int Da2CharSet(QStringView value) {
  const int index = IndexIn(kCharSets, value.trimmed());
  // Moves the index up by one so that 0 is free for "not given or not known": "oem" at index 1
  // gives 2.
  return index < 0 ? 0 : index + 1;
}

QString Da2CharSetText(int char_set) {
  return char_set >= 1 && char_set <= 3 ? kCharSets[char_set - 1].toString() : QString();
}

Da2LevelType Da2LevelTypeOf(QStringView value) {
  // The whole word has to match, apart from case and surrounding blanks. Anything else, a blank
  // text included, ends as kOther, so the caller need not handle a failure separately.
  const QStringView text = value.trimmed();
  if (SameText(text, u"LVStufe")) return Da2LevelType::kLevel;
  if (SameText(text, u"Los")) return Da2LevelType::kLot;
  if (SameText(text, u"Position")) return Da2LevelType::kPosition;
  if (SameText(text, u"Index")) return Da2LevelType::kIndex;
  return Da2LevelType::kOther;
}

}  // namespace gaeb::internal
