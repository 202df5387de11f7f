/*
 * Holds the identifiers, values, text positions and building price of a catalogue text, moves them
 * between their stored forms, and finds or rewrites the matching places in a text. The shared
 * state is FDBDRec: an entry index is a place in its IDs, and a negative PropID makes an
 * identifier a complement. The readers fill this record from record 79, option lines, folders, RTF
 * bookmarks or GAEB 90 marks, and the writers produce those forms from it. Positions are lines and
 * columns from 1 that fit one state of the text, so they must be read from, or adjusted to, the
 * text being worked on.
 */
#include "text/RUZU.Lib.TextParams.DBD.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include "foundation/Utils.HierPars.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.XML.Simple.h"
#include "text/Utils.RTF.Hlp.h"
#include "text/Utils.RTF.Std.h"
#include "text/Utils.Text.Access.FmtEditor.h"
#include "text/Utils.Text.Access.Strings.h"
#include "text/Utils.Text.Access.h"
#include "text/internal/Cp1252.h"
#include "text/internal/TextGaps.h"

using namespace Qt::StringLiterals;
using namespace text::internal;

namespace {

const QString kCRLF = u"\r\n"_s;

// The characters handed to WrapText and SplitFirstLine as places to break a line. The set is built
// on the first call and then shared; it is constant afterwards, so handing out a reference is
// enough.
const TSysCharSet& BreakSet() {
  static const TSysCharSet set = [] {
    TSysCharSet s = MakeCharSet(" !)+,-./:;?}");
    s.set(173);
    return s;
  }();
  return set;
}

// A missing or unreadable number counts as 0, so the readers below need no check for absent
// attributes and options. Where absence has to be told from 0 they call ToIntOr with -1 instead.
int ToInt(const QString& s) { return ToIntOr(s, 0); }
// Clamped before the cast because the sign of PropID decides whether an entry is a complement:
// "40000" becomes 32767, while a bare cast would wrap it to a negative number and so to a
// complement.
int16_t ToInt16(const QString& s) { return static_cast<int16_t>(std::clamp(ToInt(s), -32768, 32767)); }

// "0.##" with "," as decimal separator, whatever the locale.
QString CommaNumber(double v) {
  QString s = QString::number(v, 'f', 2);
  // Trailing zeros are cut only behind a decimal point, then the point itself if nothing is left
  // after it: 12.50 becomes "12.5" and in the end "12,5", 3.00 becomes "3." and then "3".
  if (s.contains(u'.')) {
    while (s.endsWith(u'0')) s.chop(1);
    if (s.endsWith(u'.')) s.chop(1);
  }
  // A small negative value rounds to "-0.00" and would leave "-0" after the cutting, so the sign
  // is dropped here.
  if (s == u"-0"_s) s = u"0"_s;
  return s.replace(u'.', u',');
}

// Takes a comma or a point as the decimal separator. Text that is not a number gives 0, and so
// does one with thousands separators: "1.234,5" turns into "1.234.5", which does not parse.
double CommaToDouble(const QString& s) {
  bool ok = false;
  const double v = s.trimmed().replace(u',', u'.').toDouble(&ok);
  return ok ? v : 0.0;
}

// The shortest digits that read back to the same double, so the XML form loses nothing of a price.
// The option lines use CommaNumber instead, which rounds to two decimals.
QString DotNumber(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

double DotToDouble(const QString& s) {
  bool ok = false;
  const double v = s.trimmed().toDouble(&ok);
  return ok ? v : 0.0;
}

// Cuts blanks and control characters at the end only; blanks at the front stay. SetGAEBText uses
// it on the catalogue name, which the record pads with blanks on the right.
QString RightTrimmed(const QString& s) {
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1) <= u' ') --n;
  return s.left(n);
}

QString Wrap(const QString& text, int width, bool trim) {
  QString out;
  WrapText(text, width, BreakSet(), out, !trim, trim);
  return out;
}

QStringList Lines(const QString& text) { return SplitLines(text); }

}  // namespace

// --- TDBDId -------------------------------------------------------------------------------------------

TDBDId::TDBDId() { FID.SetCanExtend(true); }

// Works on a clone, so making it extendable does not touch the caller's identifier. Extendable
// identifiers are what SetTextInfo is used with throughout this code, which is why the
// constructors all set the flag.
TDBDId::TDBDId(const TDBDIdentifier& id) : FID(id.Clone()) { FID.SetCanExtend(true); }

TDBDId::TDBDId(const TDBDIdentifierEx& id) : Text(id.Text), KNr(id.KNr), FID(id.ID.Clone()) { FID.SetCanExtend(true); }

void TDBDId::SetIDEx(const TDBDIdentifierEx& id) {
  FID = id.ID;
  Text = id.Text;
  KNr = id.KNr;
}

// The K-number is kept beside the identifier and not in it, so it is added to the text info here
// and taken out again in SetTextInfo. Leaving out either half would lose it on a round trip.
TDBDTextInfo TDBDId::TextInfo() const {
  TDBDTextInfo info = FID.GetTextInfo();
  info.KNr = KNr;
  return info;
}

void TDBDId::SetTextInfo(const TDBDTextInfo& info) {
  FID.SetTextInfo(info);
  KNr = info.KNr;
}

// --- construction and class ---------------------------------------------------------------------------

TDBDParams::TDBDParams() { FDBDRec.IsComplete = true; }

// The handler goes first, so nothing that runs in the rest of the destruction can report a change
// of an object that is already being taken down.
TDBDParams::~TDBDParams() { OnModify = nullptr; }

// One descriptor for the whole program, made on the first call. It carries a factory, so code that
// knows only the descriptor can create a set of this class.
const TTextParamsClass& TDBDParams::Class() {
  static const TTextParamsClass cls{u"DBD"_s, u"TDBDParams"_s,
                                    [] { return std::unique_ptr<TTextParams>(new TDBDParams()); }};
  return cls;
}

namespace {
// Kept inside a function so that it exists as soon as somebody asks for it: an editor can be
// registered from start-up code without depending on the order in which static objects are
// created.
TTextParamsEditProc& DBDEditor() {
  static TTextParamsEditProc proc;
  return proc;
}
}  // namespace

void TDBDParams::RegisterEditor(TTextParamsEditProc proc) { DBDEditor() = std::move(proc); }

// False has three causes: no editor has been registered, the entry is out of range or not a
// complement, or the editor itself returned false. The checks run in that order, so an empty
// procedure is never called.
bool TDBDParams::Edit(const QString& rtf, int idx, int edit_width) {
  const TTextParamsEditProc& editor = DBDEditor();
  return editor && GetIsEntryEditAble(idx) && editor(*this, rtf, idx, edit_width);
}

// --- entries ------------------------------------------------------------------------------------------

bool TDBDParams::GetIsBidderEntry(int idx) {
  // Validity is asked before the bidder flag. An index out of range or an invalid identifier
  // simply counts as not the bidder's, so callers can pass any index.
  if (!InRange(idx)) return false;
  const TDBDIdentifier& id = FDBDRec.IDs[static_cast<size_t>(idx)].ID;
  return id.GetIsValid() && id.GetIsBidder();
}

bool TDBDParams::GetIsEntryEditAble(int idx) {
  // The sign of PropID is the whole test: a complement has a negative one, and its absolute value
  // is the number GetVarNr gives out. PropID -3 is editable and has the number "3"; PropID 3 is
  // not editable.
  return InRange(idx) && FDBDRec.IDs[static_cast<size_t>(idx)].ID.PropID < 0;
}

QString TDBDParams::GetEntry(int idx) { return InRange(idx) ? FDBDRec.IDs[static_cast<size_t>(idx)].Text : QString(); }

void TDBDParams::SetEntry(int idx, const QString& value) {
  if (!InRange(idx)) return;
  QString v = value;
  // An RTF value that ends with a paragraph mark right before its closing brace would bring an
  // extra empty paragraph into the text it is put in. The mark goes and the brace stays: of "\par
  // }" the first five characters are removed, of "\par}" the first four.
  if (v.endsWith(u"\\par }"_s)) {
    v.remove(v.size() - 6, 5);
  } else if (v.endsWith(u"\\par}"_s)) {
    v.remove(v.size() - 5, 4);
  }
  QString& stored = FDBDRec.IDs[static_cast<size_t>(idx)].Text;
  // Compared after the paragraph mark is gone, so storing the same RTF value again does not mark
  // the set as modified.
  if (stored == v) return;
  stored = v;
  SetModified(true);
}

QString TDBDParams::GetVarNr(int idx) {
  return GetIsEntryEditAble(idx) ? QString::number(-FDBDRec.IDs[static_cast<size_t>(idx)].ID.PropID) : QString();
}

QString TDBDParams::GetGUIDs(int idx) {
  return InRange(idx) ? FDBDRec.IDs[static_cast<size_t>(idx)].ID.FGUID : QString();
}

void TDBDParams::SetGUIDs(int idx, const QString& value) {
  if (InRange(idx)) FDBDRec.IDs[static_cast<size_t>(idx)].ID.FGUID = value;
}

// The filter that the entry loops share: complements, and with bidder_only just those of the
// bidder. Matching, extracting and reducing all rely on it agreeing with ClearEntries about which
// entries take part.
bool TDBDParams::Qualifies(int idx, bool bidder_only) {
  return GetIsEntryEditAble(idx) && (!bidder_only || GetIsBidderEntry(idx));
}

void TDBDParams::Clear() {
  FDBDRec.Clear();
  FIsSetFromText = false;
  SetModified(true);
}

// A source of the same class brings the whole record and the two flags; from a source of another
// class only the base class takes what it can. FMarkGAEB90Vars has to come along because
// BuildGAEB90Text works on a copy made this way.
void TDBDParams::Assign(const TTextParams* source) {
  if (const auto* dbd = dynamic_cast<const TDBDParams*>(source)) {
    FDBDRec.Clone(dbd->FDBDRec);
    FIsSetFromText = dbd->FIsSetFromText;
    FMarkGAEB90Vars = dbd->FMarkGAEB90Vars;
    SetModified(true);
  }
  TTextParams::Assign(source);
}

// Takes over values from another set by complement number and returns how many were stored. The
// own entries are cleared first, so after a null source or a source without a match they are
// empty, not left at their old values.
int TDBDParams::AssignEqual(TTextParams* source, bool bidder_only) {
  ClearEntries(bidder_only);
  if (source == nullptr) return 0;
  int count = 0;
  if (auto* dbd = dynamic_cast<TDBDParams*>(source)) {
    for (int i = 0; i < EntryCount(); ++i) {
      if (!Qualifies(i, bidder_only)) continue;
      // Both sets number their complements by PropID, so the lookup uses it directly; an entry
      // that the source lacks keeps the empty value from the clearing above.
      const int k = dbd->FindID(FDBDRec.IDs[static_cast<size_t>(i)].ID.PropID);
      if (k < 0) continue;
      SetEntry(i, dbd->GetEntry(k));
      ++count;
    }
    return count;
  }
  // A set of another class is matched by the number it reports as text. The places of all its
  // usable entries are remembered as well, for the pairing by order below.
  std::vector<int> sources;
  bool any_number = false;
  for (int j = 0; j < source->EntryCount(); ++j) {
    if (!source->GetIsEntryEditAble(j) || (bidder_only && !source->GetIsBidderEntry(j))) continue;
    sources.push_back(j);
    bool ok = false;
    const int n = source->GetVarNr(j).trimmed().toInt(&ok);
    if (!ok) continue;
    any_number = true;
    // The sign of the source's number does not matter: "3" and "-3" both lead to PropID -3.
    const int own = FindID(-std::abs(n));
    if (own >= 0 && Qualifies(own, bidder_only)) {
      SetEntry(own, source->GetEntry(j));
      ++count;
    }
  }
  // Numbers were there but none fitted, so the source counts differently and the entries are
  // paired by order. With own numbers 1 and 2 and source numbers 11 and 12, entry 1 gets the value
  // of 11 and entry 2 that of 12. A source without any number is not guessed at.
  if (any_number && count == 0) {
    size_t k = 0;
    for (int i = 0; i < EntryCount() && k < sources.size(); ++i) {
      if (!Qualifies(i, bidder_only)) continue;
      SetEntry(i, source->GetEntry(sources[k++]));
      ++count;
    }
  }
  return count;
}

int TDBDParams::AssignTextParts(const TTextParts& parts, bool bidder_only) {
  // A part can only go to an entry of its own side, bidder or planner. This holds in all three
  // attempts, so a planner's text never lands in a bidder's entry or the other way round.
  const auto matches = [&](int i, const TTextPart& p) { return p.Complement && p.Bidder == GetIsBidderEntry(i); };
  const auto prop_id = [&](int i) { return static_cast<int32_t>(FDBDRec.IDs[static_cast<size_t>(i)].ID.PropID); };
  const int n = EntryCount();
  // First by identifier, then by K-number text, then in order. A part gives its body to one entry. A
  // bid carries only the complements the bidder filled in, numbered anew: the entries it leaves out
  // stay empty, and the next attempt is taken only when an entry or a part of the bid stays unpaired.
  for (int attempt = 0; attempt < 3; ++attempt) {
    ClearEntries(bidder_only);
    // The pairing is only noted here, as pointers into `parts`; values are written once an attempt
    // has been accepted. A rejected attempt therefore leaves nothing behind in the entries.
    std::vector<const TTextPart*> found(static_cast<size_t>(n), nullptr);
    std::vector<bool> used(parts.size(), false);
    // Gives each entry that is still open the first unused part that fits. Calling it twice
    // refines the result: the second call sees the entries and parts left over from the first and
    // does not change pairs already made.
    const auto pair = [&](const std::function<bool(int, const TTextPart&)>& fits) {
      for (int i = 0; i < n; ++i) {
        if (found[static_cast<size_t>(i)] != nullptr || !Qualifies(i, bidder_only)) continue;
        for (size_t k = 0; k < parts.size(); ++k) {
          if (used[k] || !matches(i, parts[k]) || !fits(i, parts[k])) continue;
          used[k] = true;
          found[static_cast<size_t>(i)] = &parts[k];
          break;
        }
      }
    };
    if (attempt == 0) {
      // The identifier a part names by its property number, then by its number.
      pair([&](int i, const TTextPart& p) { return p.ArtChrIdent != 0 && p.ArtChrIdent == prop_id(i); });
      // The part's number may carry either sign: 3 fits PropID -3 through the negation, and -3
      // fits it directly. It runs second, so an exact identifier always wins over a number.
      pair([&](int i, const TTextPart& p) { return p.KNr == prop_id(i) || -p.KNr == prop_id(i); });
    } else if (attempt == 1) {
      pair([&](int i, const TTextPart& p) {
        bool ok = false;
        const int knr = FDBDRec.IDs[static_cast<size_t>(i)].KNr.trimmed().toInt(&ok);
        return ok && p.KNr == knr;
      });
    } else {
      // The cursor only moves forward: a part passed over for one entry is not offered to a later
      // one. Parts taken here are not marked as used, which does not matter since the third
      // attempt is accepted in any case.
      size_t next = 0;
      for (int i = 0; i < n; ++i) {
        if (!Qualifies(i, bidder_only)) continue;
        while (next < parts.size() && !matches(i, parts[next])) ++next;
        if (next < parts.size()) found[static_cast<size_t>(i)] = &parts[next++];
      }
    }
    // An attempt is good if it served every entry or used every part that counts. A bid with one
    // part for three entries is thus accepted at once when its identifier fits, and the other two
    // entries stay empty; a part left over while an entry is open leads to the next attempt.
    bool every_entry = true;
    for (int i = 0; i < n; ++i)
      every_entry = every_entry && (found[static_cast<size_t>(i)] != nullptr || !Qualifies(i, bidder_only));
    bool every_part = true;
    for (size_t k = 0; k < parts.size(); ++k)
      every_part = every_part && (used[k] || !parts[k].Complement || (bidder_only && !parts[k].Bidder));
    if (every_entry || every_part || attempt == 2) {
      int count = 0;
      for (int i = 0; i < n; ++i) {
        if (found[static_cast<size_t>(i)] == nullptr) continue;
        SetEntry(i, found[static_cast<size_t>(i)]->Body);
        ++count;
      }
      return count;
    }
  }
  return 0;
}

// --- the record ---------------------------------------------------------------------------------------

void TDBDParams::SetYear(int32_t value) {
  FDBDRec.Year = value;
  SetModified(true);
}
void TDBDParams::SetMonth(int32_t value) {
  FDBDRec.Month = value;
  SetModified(true);
}
void TDBDParams::SetTLG(int32_t value) {
  FDBDRec.TLG = value;
  SetModified(true);
}
void TDBDParams::SetLB(const QString& value) {
  FDBDRec.LB = value;
  SetModified(true);
}
void TDBDParams::SetKatalog(const QString& value) {
  FDBDRec.Katalog = value;
  SetModified(true);
}
void TDBDParams::SetLBNr(const QString& value) {
  FDBDRec.LBNr = value;
  SetModified(true);
}
void TDBDParams::SetIsComplete(bool value) {
  FDBDRec.IsComplete = value;
  SetModified(true);
}
void TDBDParams::SetExtInfos(const std::vector<TDBDExtInfo>& value) {
  FDBDRec.ExtInfos = value;
  SetModified(true);
}

void TDBDParams::SetIDCount(int count) {
  if (count == IDCount()) return;
  FDBDRec.SetIDCount(count);
  SetModified(true);
}

// Hands out a clone, so changing the result does not change the record; it has to be put back with
// SetIds. An index out of range gives a default identifier instead of failing.
TDBDIdentifier TDBDParams::GetIDs(int idx) const {
  return InRange(idx) ? FDBDRec.IDs[static_cast<size_t>(idx)].ID.Clone() : TDBDIdentifier();
}

void TDBDParams::SetIds(int idx, const TDBDIdentifier& id) {
  if (!InRange(idx)) return;
  FDBDRec.IDs[static_cast<size_t>(idx)].ID = id.Clone();
  SetModified(true);
}

TDBDIdentifierEx TDBDParams::GetIDsEx(int idx) const {
  return InRange(idx) ? FDBDRec.IDs[static_cast<size_t>(idx)].Clone() : TDBDIdentifierEx();
}

void TDBDParams::SetIDsEx(int idx, const TDBDIdentifierEx& id) {
  if (!InRange(idx)) return;
  FDBDRec.IDs[static_cast<size_t>(idx)] = id.Clone();
  SetModified(true);
}

TDBDTextInfo TDBDParams::IDTextInfo(int idx) const {
  TDBDTextInfo info = GetIDsEx(idx).GetTextInfo();
  // The index travels with the info because the lists made from it are sorted by line: it is the
  // way back to the entry. It loses its meaning once IDs is rebuilt or shortened.
  info.IDX = idx;
  return info;
}

void TDBDParams::SetIDTextInfo(int idx, const TDBDTextInfo& info) {
  if (!InRange(idx)) return;
  // The detour over TDBDId gives a copy that can be extended, so positions can be set even on an
  // identifier that has none yet. SetIDsEx then writes it back and marks the set as modified.
  TDBDId id(GetIDsEx(idx));
  id.SetTextInfo(info);
  SetIDsEx(idx, id.IDEx());
}

void TDBDParams::AddId(const TDBDIdentifier& id) {
  SetIDCount(IDCount() + 1);
  SetIds(IDCount() - 1, id);
}

// Takes the signed PropID, so complement 3 is looked up as -3. With duplicates the first one is
// found; -1 means there is none.
int TDBDParams::FindID(int id) const {
  for (int i = 0; i < IDCount(); ++i) {
    if (FDBDRec.IDs[static_cast<size_t>(i)].ID.PropID == id) return i;
  }
  return -1;
}

std::vector<TDBDIdentifier> TDBDParams::AllIDS() const {
  std::vector<TDBDIdentifier> ids;
  for (int i = 0; i < IDCount(); ++i) ids.push_back(GetIDs(i));
  return ids;
}

void TDBDParams::SetAllIDS(const std::vector<TDBDIdentifier>& ids) {
  SetIDCount(0);
  for (const TDBDIdentifier& id : ids) AddId(id);
}

QString TDBDParams::GetTNr(int idx) const {
  // Counts from 1, while the identifier counts its parts from 0. The first identifier with a
  // filled part at this level answers for the whole set.
  if (idx < 1) return {};
  for (const TDBDIdentifierEx& e : FDBDRec.IDs) {
    const QString t = e.ID.GetT(idx - 1);
    if (!t.isEmpty()) return t;
  }
  return {};
}

QString TDBDParams::GetKNr(int idx) {
  return idx >= 0 && idx < EntryCount() ? FDBDRec.IDs[static_cast<size_t>(idx)].KNr : QString();
}

void TDBDParams::SetKNr(int idx, const QString& value) {
  if (idx >= 0 && idx < EntryCount()) FDBDRec.IDs[static_cast<size_t>(idx)].KNr = value;
}

// --- label and record 79 ------------------------------------------------------------------------------

QString TDBDParams::GetKennung(bool plus_tlg) const {
  // Builds the label shown for a set, for example "STLB-Bau 2020-04 012 TA TB" for April 2020,
  // section 012 and complements of both sides; plus_tlg adds the TLG number at the end. The month
  // is filled to two digits.
  QString s = FDBDRec.Katalog + u' ' + QString::number(FDBDRec.Year) + u'-' +
              QString::number(FDBDRec.Month).rightJustified(2, u'0') + u' ' + FDBDRec.LBNr;
  if (FDBDRec.Katalog.compare(u"STLB-BauZ"_s, Qt::CaseInsensitive) == 0) {
    // An identifier with n outline parts supplies the last of them for level n. Identifiers with
    // the parts "01" and "01", "03" give ".01.03"; one with no part or more than three gives
    // nothing, and of two at the same level the later one counts.
    QString t[3];
    for (const TDBDIdentifierEx& e : FDBDRec.IDs) {
      const qsizetype n = e.ID.T.size();
      if (n >= 1 && n <= 3) t[n - 1] = e.ID.T[n - 1];
    }
    for (const QString& part : t) {
      if (!part.isEmpty()) s += u'.' + part;
    }
  }
  // TA stands for at least one complement that is not the bidder's, TB for at least one that is.
  // Both can appear, and identifiers that are not complements add neither.
  bool ta = false, tb = false;
  for (const TDBDIdentifierEx& e : FDBDRec.IDs) {
    if (!e.ID.GetIsComplement()) continue;
    if (e.ID.GetIsValid() && e.ID.GetIsBidder()) {
      tb = true;
    } else {
      ta = true;
    }
  }
  if (ta) s += u" TA"_s;
  if (tb) s += u" TB"_s;
  if (plus_tlg) s += u' ' + QString::number(FDBDRec.TLG);
  return s;
}

QString TDBDParams::GAEBText() const {
  // Every line starts with the record number and the catalogue name in exactly ten places, so the
  // fields begin at offset 12, where SetGAEBText cuts them out. "STLB-Bau" is filled with two
  // blanks; a longer name is cut.
  const QString head = u"79"_s + FDBDRec.Katalog.left(10).leftJustified(10, u' ');
  QString s = head + u"VJ "_s + QString::number(FDBDRec.Year) + u" VM "_s +
              QString::number(FDBDRec.Month).rightJustified(2, u'0') + u" LB "_s +
              FDBDRec.LBNr.rightJustified(3, u'0') + u" TLG "_s + QString::number(FDBDRec.TLG) + kCRLF;
  for (const TDBDIdentifierEx& e : FDBDRec.IDs) {
    s += head + u"BM "_s + QString::number(e.ID.PropID) + u" BMI "_s + QString::number(e.ID.PropIdx) + u" AP "_s +
         QString::number(e.ID.PropValue) + kCRLF;
  }
  return s;
}

// Reads what GAEBText writes. The set is cleared before anything is checked, so text that does not
// start with record 79 leaves an empty set. Reading stops at the first missing field and keeps
// what was read up to there.
void TDBDParams::SetGAEBText(const QString& text) {
  ModifyEventOff off(*this);
  Clear();
  QStringList lines = Lines(text);
  if (lines.isEmpty() || !lines[0].startsWith(u"79"_s)) return;
  const QString cat = RightTrimmed(lines[0].mid(2, 10));
  if (cat.isEmpty()) return;
  QStringList kept;
  for (const QString& line : lines) {
    // Only the lines of the first line's catalogue are joined. They are turned to upper case
    // because the keywords are searched in upper case.
    if (line.startsWith(u"79"_s) && RightTrimmed(line.mid(2, 10)).compare(cat, Qt::CaseInsensitive) == 0) {
      kept << line.mid(12, 62).trimmed().toUpper();
    }
  }
  // One text, so a value at a line end never runs into the keyword of the next line.
  const QString all = kept.join(u'\n');
  qsizetype pos = 0;
  // Finds the keyword from the current place on and takes the word behind it. The search never
  // goes back, so the fields must come in the order they are written in, and a "BM" already read
  // is not found again for the next identifier.
  const auto next = [&](const QString& key, QString& value) {
    const qsizetype k = all.indexOf(key, pos);
    if (k < 0) return false;
    qsizetype p = k + key.size();
    while (p < all.size() && all.at(p) <= u' ') ++p;
    const qsizetype b = p;
    while (p < all.size() && all.at(p) > u' ') ++p;
    value = all.mid(b, p - b);
    pos = p;
    return !value.isEmpty();
  };
  FDBDRec.Katalog = cat;
  QString v;
  if (!next(u"VJ"_s, v)) return;
  FDBDRec.Year = ToInt(v);
  // Set as soon as a year was found, so a record that breaks off after it still counts as read
  // from text.
  FIsSetFromText = true;
  if (!next(u"VM"_s, v)) return;
  FDBDRec.Month = ToInt(v);
  if (!next(u"LB"_s, v)) return;
  FDBDRec.LBNr = v;
  if (!next(u"TLG"_s, v)) return;
  FDBDRec.TLG = ToInt(v);
  QString bm, bmi, ap;
  // One identifier per complete group of three: "BM -3 BMI 0 AP 0" gives PropID -3 with index and
  // value 0. A group that breaks off ends the loop without adding an identifier.
  while (next(u"BM"_s, bm) && next(u"BMI"_s, bmi) && next(u"AP"_s, ap)) {
    TDBDIdentifier id;
    id.PropID = ToInt16(bm);
    id.PropIdx = ToInt16(bmi);
    id.PropValue = ToInt16(ap);
    AddId(id);
  }
}

// --- building price -----------------------------------------------------------------------------------

void TDBDParams::EnsurePrice() {
  if (FDBDRec.Prices.empty()) FDBDRec.Prices.emplace_back();
}

// The writing access: it creates the price record when there is none, which also turns the set
// into a building price. The getters ask IsBaupreis instead and answer with a default, so that
// reading a field does not switch the price on.
TDBDPrice& TDBDParams::Price() {
  EnsurePrice();
  return FDBDRec.Prices.front();
}

void TDBDParams::SetIsBaupreis(bool value) {
  if (value == IsBaupreis()) return;
  if (value) {
    EnsurePrice();
  } else {
    FDBDRec.Prices.clear();
  }
  SetModified(true);
}

TDBDPrice TDBDParams::BPPriceRec() const { return IsBaupreis() ? FDBDRec.Prices.front() : TDBDPrice(); }

void TDBDParams::SetBPPriceRec(const TDBDPrice& value) {
  Price() = value;
  SetModified(true);
}

namespace {
template <typename T>
void SetPriceField(TDBDParams& p, T& field, const T& value, bool created) {
  // A record that this very call has created counts as a change even if the value equals the
  // default: setting 0 on a set without a price still makes it a building price and must be
  // reported.
  if (!created && field == value) return;
  field = value;
  p.SetModified(true);
}
}  // namespace

int32_t TDBDParams::BPRepId() const { return IsBaupreis() ? FDBDRec.Prices.front().GroupID : 0; }
void TDBDParams::SetBPRepId(int32_t value) {
  // Asked in a statement of its own before Price() runs, because that call creates the record and
  // the answer would then always be false. The setters below keep the same order.
  const bool created = !IsBaupreis();
  SetPriceField(*this, Price().GroupID, value, created);
}
int32_t TDBDParams::BPRepIdx() const { return IsBaupreis() ? FDBDRec.Prices.front().GroupIndex : 0; }
void TDBDParams::SetBPRepIdx(int32_t value) {
  const bool created = !IsBaupreis();
  SetPriceField(*this, Price().GroupIndex, value, created);
}
QString TDBDParams::RegionCap() const { return IsBaupreis() ? FDBDRec.Prices.front().Caption : QString(); }
void TDBDParams::SetRegionCap(const QString& value) {
  const bool created = !IsBaupreis();
  SetPriceField(*this, Price().Caption, value, created);
}
QString TDBDParams::RegionID() const { return IsBaupreis() ? FDBDRec.Prices.front().RegionID : QString(); }
void TDBDParams::SetRegionID(const QString& value) {
  const bool created = !IsBaupreis();
  SetPriceField(*this, Price().RegionID, value, created);
}
QString TDBDParams::BPcurrency() const { return IsBaupreis() ? FDBDRec.Prices.front().Currency : QString(); }
void TDBDParams::SetBPcurrency(const QString& value) {
  const bool created = !IsBaupreis();
  SetPriceField(*this, Price().Currency, value, created);
}
double TDBDParams::BPprice() const { return IsBaupreis() ? FDBDRec.Prices.front().Price.Value() : 0.0; }
void TDBDParams::SetBPprice(double value) {
  const bool created = !IsBaupreis();
  TDouble& f = Price().Price;
  // A null price is not the same as 0, so writing 0 over a null value is stored and reported as a
  // change. The factor below follows the same rule.
  if (!created && !f.IsNull() && f.Value() == value) return;
  f = TDouble(value);
  SetModified(true);
}
double TDBDParams::BPfactor() const { return IsBaupreis() ? FDBDRec.Prices.front().Factor.Value() : 0.0; }
void TDBDParams::SetBPfactor(double value) {
  const bool created = !IsBaupreis();
  TDouble& f = Price().Factor;
  if (!created && !f.IsNull() && f.Value() == value) return;
  f = TDouble(value);
  SetModified(true);
}

// --- position options ---------------------------------------------------------------------------------

namespace dbd_posopts {

// The extension infos go into the option lines as "EXC" (their number) and per info k "EX"k
// ("valid|complete|extra infos|errors|work category caption|group caption|quantity term"), "EXI"k_j
// ("caption|type|link") and "EXE"k_j ("type|message"). A field never holds a raw "|" or line break,
// and blanks at its ends survive the trimming of the option lines.
QString EscapeField(const QString& value) {
  // Turns a field into text that can stand between "|" signs on one line. Blanks are replaced only
  // at the two ends, since trimming stops at the first other character: " a|b " becomes
  // "\sa\pb\s".
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value.at(i);
    if (c == u'\\') {
      out += u"\\\\"_s;
    } else if (c == u'|') {
      out += u"\\p"_s;
    } else if (c == u'\n') {
      out += u"\\n"_s;
    } else if (c == u'\r') {
      out += u"\\r"_s;
    } else if (c == u'\t') {
      out += u"\\t"_s;
    } else if (c == u' ' && (i == 0 || i == value.size() - 1)) {
      out += u"\\s"_s;
    } else {
      out += c;
    }
  }
  return out;
}

// The reverse of EscapeField. It is lenient with foreign text: a single backslash at the very end
// stays as it is, and an unknown letter after a backslash stands for itself.
QString UnescapeField(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value.at(i);
    if (c != u'\\' || i + 1 == value.size()) {
      out += c;
      continue;
    }
    const QChar e = value.at(++i);
    if (e == u'p')
      out += u'|';
    else if (e == u'n')
      out += u'\n';
    else if (e == u'r')
      out += u'\r';
    else if (e == u't')
      out += u'\t';
    else if (e == u's')
      out += u' ';
    else
      out += e;  // "\\" and anything unknown: the character itself
  }
  return out;
}

QString JoinFields(std::initializer_list<QString> fields) {
  QStringList escaped;
  for (const QString& f : fields) escaped << EscapeField(f);
  return escaped.join(u'|');
}

QStringList SplitFields(const QString& value) {
  // The cut can come before the unescaping because no escaped field contains a raw "|". Empty
  // fields are kept, so the places of the later ones do not move: "a||c" gives three fields.
  QStringList fields = value.split(u'|');
  for (QString& f : fields) f = UnescapeField(f);
  return fields;
}

// Counts read from the lines are held to this, so a damaged line cannot make a huge set.
constexpr int kMaxExtCount = 10000;

int CountOf(const QString& text) { return std::clamp(ToIntOr(text.trimmed(), 0), 0, kMaxExtCount); }

// The "EX" line carries the numbers of extra infos and errors, because the reader looks lines up
// by name and must know how many to ask for. One info with two extras gives EXC, EX0, EXI0_0 and
// EXI0_1. Without infos nothing is written at all.
void WriteExtInfos(const std::vector<TDBDExtInfo>& infos, QStringList& lines) {
  if (infos.empty()) return;
  lines << u"EXC="_s + QString::number(infos.size());
  for (size_t k = 0; k < infos.size(); ++k) {
    const TDBDExtInfo& info = infos[k];
    const QString n = QString::number(k);
    lines << u"EX"_s + n + u'=' +
                 JoinFields({info.IsValid ? u"1"_s : u"0"_s, info.IsComlete ? u"1"_s : u"0"_s,
                             QString::number(info.ExtraInfos.size()), QString::number(info.Errors.size()),
                             info.WCtgCaption, info.GroupCaption, info.QuantityLine});
    for (size_t j = 0; j < info.ExtraInfos.size(); ++j) {
      const TDBDExtraInfo& extra = info.ExtraInfos[j];
      lines << u"EXI"_s + n + u'_' + QString::number(j) + u'=' + JoinFields({extra.Caption, extra.sType, extra.Link});
    }
    for (size_t j = 0; j < info.Errors.size(); ++j) {
      const TDBDError& error = info.Errors[j];
      lines << u"EXE"_s + n + u'_' + QString::number(j) + u'=' + JoinFields({error.sType, error.sMessage});
    }
  }
}

// `read` gives the value of a name ("" when missing); no "EXC" line gives no infos.
std::vector<TDBDExtInfo> ReadExtInfos(const std::function<QString(const QString&)>& read) {
  // Rebuilds the infos from the counts in "EXC" and in the third and fourth field of each "EX"
  // line. A line that is missing is skipped, so the result can be shorter than the count; a field
  // that is missing reads as empty.
  std::vector<TDBDExtInfo> infos;
  const int count = CountOf(read(u"EXC"_s));
  for (int k = 0; k < count; ++k) {
    const QString n = QString::number(k);
    const QString head = read(u"EX"_s + n);
    if (head.isEmpty()) continue;
    const QStringList f = SplitFields(head);
    TDBDExtInfo info;
    info.IsValid = ToIntOr(f.value(0).trimmed(), 0) != 0;
    info.IsComlete = ToIntOr(f.value(1).trimmed(), 0) != 0;
    info.WCtgCaption = f.value(4);
    info.GroupCaption = f.value(5);
    info.QuantityLine = f.value(6);
    const int extras = CountOf(f.value(2));
    for (int j = 0; j < extras; ++j) {
      const QString line = read(u"EXI"_s + n + u'_' + QString::number(j));
      if (line.isEmpty()) continue;
      const QStringList e = SplitFields(line);
      info.ExtraInfos.push_back({e.value(0), e.value(1), e.value(2)});
    }
    const int errors = CountOf(f.value(3));
    for (int j = 0; j < errors; ++j) {
      const QString line = read(u"EXE"_s + n + u'_' + QString::number(j));
      if (line.isEmpty()) continue;
      const QStringList e = SplitFields(line);
      info.Errors.push_back({e.value(0), e.value(1)});
    }
    infos.push_back(std::move(info));
  }
  return infos;
}

}  // namespace dbd_posopts

// Writes the set as "name=value" lines for SetPosOpts. Empty values are left out, which reads back
// as empty or 0. "K" is only for those who show the label: SetPosOpts does not read it, since it
// follows from the other fields. The values of the entries are not part of this form.
QString TDBDParams::PosOpts() {
  QStringList lines;
  const auto add = [&lines](const QString& name, const QString& value) {
    if (!name.isEmpty() && !value.isEmpty()) lines << name + u'=' + value;
  };
  add(u"KAT"_s, FDBDRec.Katalog);
  add(u"M"_s, QString::number(FDBDRec.Month));
  add(u"Y"_s, QString::number(FDBDRec.Year));
  add(u"LBNR"_s, FDBDRec.LBNr);
  add(u"LB"_s, FDBDRec.LB);
  add(u"K"_s, GetKennung(false));
  add(u"TLG"_s, QString::number(FDBDRec.TLG));
  add(u"C"_s, FDBDRec.IsComplete ? u"1"_s : u"0"_s);
  add(u"IDC"_s, QString::number(IDCount()));
  for (int i = 0; i < IDCount(); ++i) {
    const TDBDIdentifier& id = FDBDRec.IDs[static_cast<size_t>(i)].ID;
    const QString n = QString::number(i);
    QStringList v{QString::number(id.PropID), QString::number(id.PropIdx), QString::number(id.PropValue)};
    if (id.GetIsValid() && id.GetIsExtended()) {
      const TDBDIdentifier::TDBDPosition& p = id.Pos.front();
      v << QString::number(p.LineBeginSpeech) << QString::number(p.ColBeginCompl) << QString::number(p.BeginCompl)
        << QString::number(p.EndCompl) << QString::number(p.EndPost) << QString::number(p.ColBeginPost)
        << (p.IsBidder ? u"1"_s : u"0"_s) << QString::number(p.ColEndPost);
    }
    add(u"ID"_s + n, v.join(u'|'));
    if (!id.T.isEmpty()) add(u"T"_s + n, id.T.join(u'|'));
    if (id.OutlTextPart) add(u"OA"_s + n, u"1"_s);
    if (id.DataType != ctString) add(u"OC"_s + n, QString::number(static_cast<int>(id.DataType)));
    add(u"G"_s + n, id.FGUID);
    // The number a GAEB 90 text marks the complement's lines with, which its bid writes them with.
    add(u"KN"_s + n, FDBDRec.IDs[static_cast<size_t>(i)].KNr);
  }
  if (IsBaupreis()) {
    add(u"RI"_s, QString::number(BPRepId()));
    add(u"RX"_s, QString::number(BPRepIdx()));
    add(u"BP"_s, CommaNumber(BPprice()));
    add(u"BF"_s, CommaNumber(BPfactor()));
    add(u"BPC"_s, BPcurrency());
    add(u"RGID"_s, RegionID());
    add(u"RGCap"_s, RegionCap());
  }
  dbd_posopts::WriteExtInfos(FDBDRec.ExtInfos, lines);
  return lines.join(u'\n');
}

// Reads what PosOpts writes, after emptying the set. The names are looked up and not read in
// order, so the lines may come in any order and unknown ones do no harm.
void TDBDParams::SetPosOpts(const QString& value) {
  ModifyEventOff off(*this);
  Clear();
  QHash<QString, QString> pairs;
  for (const QString& line : Lines(value)) {
    // Cut at the first "=", so a value may contain further ones. A line without a name is ignored,
    // and if a name comes twice the later line counts.
    const qsizetype eq = line.indexOf(u'=');
    if (eq > 0) pairs.insert(line.left(eq).trimmed().toUpper(), line.mid(eq + 1));
  }
  // Any value that is not blank marks the set as read from text, so text without a known option
  // leaves FIsSetFromText false. GUIDs and K-numbers are fetched past this helper and do not
  // count.
  const auto read = [&](const QString& name) {
    const QString v = pairs.value(name.toUpper());
    if (!v.trimmed().isEmpty()) FIsSetFromText = true;
    return v;
  };
  FDBDRec.Katalog = read(u"KAT"_s).trimmed();
  FDBDRec.Month = ToInt(read(u"M"_s));
  FDBDRec.Year = ToInt(read(u"Y"_s));
  FDBDRec.LBNr = read(u"LBNR"_s).trimmed();
  FDBDRec.LB = read(u"LB"_s).trimmed();
  FDBDRec.IsComplete = ToInt(read(u"C"_s)) != 0;
  // Without a count there are no identifiers. The upper limit keeps a damaged count from running
  // on, and an index without an "ID" line is skipped, so later identifiers move up in the record.
  const int count = ToIntOr(read(u"IDC"_s), -1);
  for (int i = 0; i < count && i < 32768; ++i) {
    const QString n = QString::number(i);
    const QString raw = read(u"ID"_s + n);
    if (raw.isEmpty()) continue;
    std::vector<int> parts;
    for (const QString& p : raw.split(u'|')) parts.push_back(ToInt(p));
    TDBDIdentifier id;
    id.PropID = static_cast<int16_t>(std::clamp(parts[0], -32768, 32767));
    id.OutlTextPart = ToInt(read(u"OA"_s + n).split(u'|').value(0)) != 0;
    const int oc = ToInt(read(u"OC"_s + n));
    id.DataType = oc == 1 ? ctFloat : oc == 2 ? ctInteger : ctString;
    if (parts.size() >= 2) {
      // More than three fields mean that positions follow, so the identifier is extended before
      // they are filled in. ReadFromFolder keeps the same order: PropID, extension, then index and
      // value.
      if (id.GetIsValid() && parts.size() > 3) id.SetExtended(true);
      id.PropIdx = static_cast<int16_t>(std::clamp(parts[1], -32768, 32767));
    }
    if (parts.size() >= 3) id.PropValue = static_cast<int16_t>(std::clamp(parts[2], -32768, 32767));
    if (id.GetIsValid() && id.GetIsExtended()) {
      TDBDIdentifier::TDBDPosition& p = id.Pos.front();
      int32_t* fields[] = {&p.LineBeginSpeech, &p.ColBeginCompl, &p.BeginCompl,
                           &p.EndCompl,        &p.EndPost,       &p.ColBeginPost};
      // Lines from a form with fewer fields stop early and leave the rest at its default; fields
      // beyond the last known place are ignored.
      for (size_t k = 3; k < parts.size() && k <= 10; ++k) {
        if (k <= 8) {
          *fields[k - 3] = parts[k];
        } else if (k == 9) {
          p.IsBidder = parts[k] != 0;
        } else {
          p.ColEndPost = parts[k];
        }
      }
    }
    id.FGUID = pairs.value(u"G"_s + n);
    const QString t = read(u"T"_s + n);
    if (!t.isEmpty()) id.T = t.split(u'|');
    AddId(id);
    // Written to the last record and not to record i: after a skipped "ID" line the two differ,
    // while the names in the text still follow i.
    FDBDRec.IDs.back().KNr = pairs.value(u"KN"_s + n).trimmed();
  }
  FDBDRec.TLG = ToInt(read(u"TLG"_s));
  FDBDRec.Prices.clear();
  // The setters create the price record with the first value they get, so text without price lines
  // leaves a set that is no building price. PosOpts always writes RI and RX for a price, so even
  // one made of zeros comes back.
  const auto set = [&](const QString& name, const std::function<void(const QString&)>& apply) {
    const QString v = read(name).trimmed();
    if (!v.isEmpty()) apply(v);
  };
  set(u"RI"_s, [this](const QString& v) { SetBPRepId(ToInt(v)); });
  set(u"RX"_s, [this](const QString& v) { SetBPRepIdx(ToInt(v)); });
  set(u"BP"_s, [this](const QString& v) { SetBPprice(CommaToDouble(v)); });
  set(u"BF"_s, [this](const QString& v) { SetBPfactor(CommaToDouble(v)); });
  set(u"BPC"_s, [this](const QString& v) { SetBPcurrency(v); });
  set(u"RGID"_s, [this](const QString& v) { SetRegionID(v); });
  set(u"RGCAP"_s, [this](const QString& v) { SetRegionCap(v); });
  FDBDRec.ExtInfos = dbd_posopts::ReadExtInfos(read);
  SetModified(true);
}

// --- folder forms -------------------------------------------------------------------------------------

void TDBDParams::WriteToFolder(const TTextParamsFolder& folder, bool bidder_only) {
  // Writes into the XML node if the folder has one, otherwise into the entry. For the bidder only
  // his own complements go out and no price. In XML an earlier form is deleted first, so writing
  // twice does not leave two "dbd" elements.
  if (folder.xml != nullptr) {
    DeleteFromFolder(folder);
    TXMLNode* dbd = TXMLNode::CreateElement(*folder.xml, u"dbd");
    dbd->SetAttrValue(u"cat", FDBDRec.Katalog);
    dbd->SetAttrValue(u"y", QString::number(FDBDRec.Year));
    dbd->SetAttrValue(u"m", QString::number(FDBDRec.Month));
    dbd->SetAttrValue(u"wcn", FDBDRec.LBNr);
    dbd->SetAttrValue(u"wc", FDBDRec.LB);
    dbd->SetAttrValue(u"twg", QString::number(FDBDRec.TLG));
    dbd->SetAttrValue(u"c", FDBDRec.IsComplete ? u"1"_s : u"0"_s);
    if (!bidder_only && IsBaupreis()) {
      TXMLNode* cp = TXMLNode::CreateElement(*dbd, u"cp");
      cp->SetAttrValue(u"cp", DotNumber(BPprice()));
      cp->SetAttrValue(u"cpf", DotNumber(BPfactor()));
      cp->SetAttrValue(u"rid", QString::number(BPRepId()));
      cp->SetAttrValue(u"rx", QString::number(BPRepIdx()));
      if (!BPcurrency().isEmpty()) cp->SetAttrValue(u"cpc", BPcurrency());
      if (!RegionID().isEmpty()) cp->SetAttrValue(u"rgid", RegionID());
      if (!RegionCap().isEmpty()) cp->SetAttrValue(u"rgcap", RegionCap());
    }
    for (int i = 0; i < IDCount(); ++i) {
      if (bidder_only && !GetIsBidderEntry(i)) continue;
      const TDBDIdentifierEx& e = FDBDRec.IDs[static_cast<size_t>(i)];
      TXMLNode* x = TXMLNode::CreateElement(*dbd, u"id");
      x->SetAttrValue(u"pi", QString::number(e.ID.PropID));
      x->SetAttrValue(u"px", QString::number(e.ID.PropIdx));
      x->SetAttrValue(u"pv", QString::number(e.ID.PropValue));
      if (e.ID.GetIsValid() && e.ID.GetIsExtended()) {
        const TDBDIdentifier::TDBDPosition& p = e.ID.Pos.front();
        x->SetAttrValue(u"lbs", QString::number(p.LineBeginSpeech));
        x->SetAttrValue(u"cbc", QString::number(p.ColBeginCompl));
        x->SetAttrValue(u"lbc", QString::number(p.BeginCompl));
        x->SetAttrValue(u"lec", QString::number(p.EndCompl));
        x->SetAttrValue(u"lep", QString::number(p.EndPost));
        x->SetAttrValue(u"cbp", QString::number(p.ColBeginPost));
      }
      if (GetIsBidderEntry(i)) x->SetAttrValue(u"ib", u"1");
      if (e.ID.OutlTextPart) x->SetAttrValue(u"oa", u"1");
      if (e.ID.GetIsValid() && e.ID.DataType != ctString) {
        x->SetAttrValue(u"dt", QString::number(static_cast<int>(e.ID.DataType)));
      }
      if (!e.ID.FGUID.isEmpty()) x->SetAttrValue(u"g", e.ID.FGUID);
      // The value is an element of its own and not an attribute; when it is empty the element is
      // left out, and the reader then finds an empty value.
      if (!e.Text.isEmpty()) TXMLNode::CreateElement(*x, u"t", e.Text);
    }
  } else if (folder.entry != nullptr) {
    TCustomEntry& f = *folder.entry;
    f.AddProp(u"KAT"_s, FDBDRec.Katalog);
    f.AddProp(u"Y"_s, QString::number(FDBDRec.Year));
    f.AddProp(u"M"_s, QString::number(FDBDRec.Month));
    f.AddProp(u"LBNR"_s, FDBDRec.LBNr);
    f.AddProp(u"LB"_s, FDBDRec.LB);
    f.AddProp(u"TLG"_s, QString::number(FDBDRec.TLG));
    f.AddProp(u"C"_s, FDBDRec.IsComplete ? u"1"_s : u"0"_s);
    if (!bidder_only && IsBaupreis()) {
      f.AddProp(u"BP"_s, QString())->SetAsFloat(BPprice());
      f.AddProp(u"BF"_s, QString())->SetAsFloat(BPfactor());
      f.AddProp(u"RI"_s, QString::number(BPRepId()));
      f.AddProp(u"RX"_s, QString::number(BPRepIdx()));
      if (!BPcurrency().isEmpty()) f.AddProp(u"BPC"_s, BPcurrency());
      if (!RegionID().isEmpty()) f.AddProp(u"RGID"_s, RegionID());
      if (!RegionCap().isEmpty()) f.AddProp(u"RGCap"_s, RegionCap());
    }
    for (int i = 0; i < IDCount(); ++i) {
      if (bidder_only && !GetIsBidderEntry(i)) continue;
      const TDBDIdentifierEx& e = FDBDRec.IDs[static_cast<size_t>(i)];
      // Here the value is the fourth field, unlike in the option lines. Positions follow as fields
      // 4 to 9 and the bidder flag as field 10; the reader takes more than four fields as the sign
      // that they are there.
      QStringList v{QString::number(e.ID.PropID), QString::number(e.ID.PropIdx), QString::number(e.ID.PropValue),
                    e.Text};
      if (e.ID.GetIsValid() && e.ID.GetIsExtended()) {
        const TDBDIdentifier::TDBDPosition& p = e.ID.Pos.front();
        v << QString::number(p.LineBeginSpeech) << QString::number(p.ColBeginCompl) << QString::number(p.BeginCompl)
          << QString::number(p.EndCompl) << QString::number(p.EndPost) << QString::number(p.ColBeginPost)
          << (p.IsBidder ? u"1"_s : u"0"_s);
      }
      f.AddPropStruct(u"ID"_s, v);
      const QString n = QString::number(i);
      if (e.ID.OutlTextPart) f.AddPropStruct(u"OA"_s, {n, u"1"_s});
      if (e.ID.GetIsValid() && e.ID.DataType != ctString) {
        f.AddPropStruct(u"OC"_s, {n, QString::number(static_cast<int>(e.ID.DataType))});
      }
      if (!e.ID.FGUID.isEmpty()) f.AddPropStruct(u"G"_s, {n, e.ID.FGUID});
    }
  }
}

namespace {
TComplementType TypeOf(int n) { return n == 1 ? ctFloat : n == 2 ? ctInteger : ctString; }
}  // namespace

// Everything is read into a local record, and the set is replaced only if that record is valid. A
// folder without usable data therefore returns false and leaves the set as it was.
bool TDBDParams::ReadFromFolder(const TTextParamsFolder& folder) {
  TDBDRec rec;
  if (folder.xml != nullptr) {
    TXMLNode* dbd = folder.xml->SelectNode(u"dbd");
    // An element without attributes is only a wrapper, so the data is looked for one level deeper.
    // If there is nothing inside either, the read fails.
    if (dbd != nullptr && dbd->FirstAttr() == nullptr) dbd = dbd->SelectNode(u"dbd");
    if (dbd == nullptr) return false;
    rec.Katalog = dbd->GetAttrValue(u"cat");
    rec.Year = ToInt(dbd->GetAttrValue(u"y"));
    rec.Month = ToInt(dbd->GetAttrValue(u"m"));
    rec.LBNr = dbd->GetAttrValue(u"wcn");
    rec.LB = dbd->GetAttrValue(u"wc");
    rec.TLG = ToInt(dbd->GetAttrValue(u"twg"));
    rec.IsComplete = ToInt(dbd->GetAttrValue(u"c")) != 0;
    for (TXMLNode* x = dbd->FirstChild(); x != nullptr; x = x->NextSibling()) {
      if (!x->IsElement()) continue;
      if (x->NodeName() == u"cp"_s) {
        // The price is read from the attributes the writer puts there.
        TDBDPrice p;
        p.Price = TDouble(DotToDouble(x->GetAttrValue(u"cp")));
        p.Factor = TDouble(DotToDouble(x->GetAttrValue(u"cpf")));
        p.GroupID = ToInt(x->GetAttrValue(u"rid"));
        p.GroupIndex = ToInt(x->GetAttrValue(u"rx"));
        p.Currency = x->GetAttrValue(u"cpc");
        p.RegionID = x->GetAttrValue(u"rgid");
        p.Caption = x->GetAttrValue(u"rgcap");
        rec.Prices = {p};
        continue;
      }
      if (x->NodeName() != u"id"_s) continue;
      TDBDIdentifierEx e;
      e.ID.PropID = ToInt16(x->GetAttrValue(u"pi"));
      // A missing type reads as -1, which like any other value out of range leaves the default
      // type in place. "0" is thus told apart from no attribute.
      const int dt = ToIntOr(x->GetAttrValue(u"dt"), -1);
      if (dt >= 0 && dt <= 2) e.ID.DataType = TypeOf(dt);
      // The writer puts "lbs" only on identifiers that carry positions, so its presence decides
      // whether the identifier is extended. Without that step there is no position to fill in
      // below.
      const bool extended = e.ID.GetIsValid() && x->SelectAttr(u"lbs") != nullptr;
      if (extended) e.ID.SetExtended(true);
      e.ID.PropIdx = ToInt16(x->GetAttrValue(u"px"));
      e.ID.PropValue = ToInt16(x->GetAttrValue(u"pv"));
      if (extended) {
        TDBDIdentifier::TDBDPosition& p = e.ID.Pos.front();
        const std::pair<const char16_t*, int32_t*> fields[] = {{u"lbs", &p.LineBeginSpeech}, {u"cbc", &p.ColBeginCompl},
                                                               {u"lbc", &p.BeginCompl},      {u"lec", &p.EndCompl},
                                                               {u"lep", &p.EndPost},         {u"cbp", &p.ColBeginPost}};
        // Reads the positions in their written order and stops at the first attribute that is
        // missing, so those behind it keep their defaults even if they are present.
        for (const auto& [name, field] : fields) {
          if (x->SelectAttr(name) == nullptr) break;
          *field = ToInt(x->GetAttrValue(name));
        }
      }
      if (ReadBool(x->GetAttrValue(u"ib"))) e.ID.SetIsBidder(true);
      e.ID.OutlTextPart = x->GetAttrValue(u"oa") == u"1"_s;
      e.ID.FGUID = x->GetAttrValue(u"g").trimmed();
      if (TXMLNode* t = x->SelectNode(u"t")) e.Text = t->NodeValue();
      rec.IDs.push_back(e);
    }
  } else if (folder.entry != nullptr) {
    const TCustomEntry& f = *folder.entry;
    rec.Katalog = f.GetPropVal(u"KAT"_s);
    rec.Year = ToInt(f.GetPropVal(u"Y"_s));
    rec.Month = ToInt(f.GetPropVal(u"M"_s));
    rec.LBNr = f.GetPropVal(u"LBNR"_s);
    rec.LB = f.GetPropVal(u"LB"_s);
    rec.TLG = ToInt(f.GetPropVal(u"TLG"_s));
    rec.IsComplete = ToInt(f.GetPropVal(u"C"_s)) != 0;
    // The price property decides whether there is a building price. If only the factor is missing
    // it counts as 1.0, which leaves the price unchanged, and not as 0.
    if (TCustomEntry* bp = f.FindProperty(u"BP"_s)) {
      TDBDPrice p;
      p.Price = TDouble(bp->AsFloat());
      TCustomEntry* bf = f.FindProperty(u"BF"_s);
      p.Factor = TDouble(bf != nullptr ? bf->AsFloat() : 1.0);
      p.GroupID = ToInt(f.GetPropVal(u"RI"_s));
      p.GroupIndex = ToInt(f.GetPropVal(u"RX"_s));
      p.Currency = f.GetPropVal(u"BPC"_s);
      p.RegionID = f.GetPropVal(u"RGID"_s);
      p.Caption = f.GetPropVal(u"RGCap"_s);
      rec.Prices = {p};
    }
    // Collected before the identifiers are read, so that each gets its data type before it is
    // extended. Structs with a type outside 0 to 2 or a negative place are dropped.
    std::map<int, int> types;
    for (TCustomEntry* oc : f.GetPropList(u"OC"_s)) {
      const int k = ToIntOr(oc->GetStructIdx(0), -1);
      const int t = ToIntOr(oc->GetStructIdx(1), -1);
      if (k >= 0 && t >= 0 && t <= 2) types[k] = t;
    }
    for (TCustomEntry* s : f.GetPropList(u"ID"_s)) {
      const QStringList v = s->GetAsStruct();
      TDBDIdentifierEx e;
      e.ID.PropID = ToInt16(v.value(0));
      if (auto it = types.find(static_cast<int>(rec.IDs.size())); it != types.end()) e.ID.DataType = TypeOf(it->second);
      const bool extended = e.ID.GetIsValid() && v.size() > 4;
      if (extended) e.ID.SetExtended(true);
      e.ID.PropIdx = ToInt16(v.value(1));
      e.ID.PropValue = ToInt16(v.value(2));
      e.Text = v.value(3);
      if (extended) {
        TDBDIdentifier::TDBDPosition& p = e.ID.Pos.front();
        p.LineBeginSpeech = ToInt(v.value(4));
        p.ColBeginCompl = ToInt(v.value(5));
        p.BeginCompl = ToInt(v.value(6));
        p.EndCompl = ToInt(v.value(7));
        p.EndPost = ToInt(v.value(8));
        p.ColBeginPost = ToInt(v.value(9));
        p.IsBidder = ReadBool(v.value(10));
      }
      rec.IDs.push_back(e);
    }
    // These structs name an identifier by its place, so they can be applied only when all
    // identifiers are read. A place outside the list is ignored.
    const auto in_range = [&rec](int k) { return k >= 0 && k < static_cast<int>(rec.IDs.size()); };
    for (TCustomEntry* oa : f.GetPropList(u"OA"_s)) {
      const int k = ToIntOr(oa->GetStructIdx(0), -1);
      if (in_range(k)) rec.IDs[static_cast<size_t>(k)].ID.OutlTextPart = ToInt(oa->GetStructIdx(1)) != 0;
    }
    for (TCustomEntry* g : f.GetPropList(u"G"_s)) {
      const int k = ToIntOr(g->GetStructIdx(0), -1);
      if (in_range(k)) rec.IDs[static_cast<size_t>(k)].ID.FGUID = g->GetStructIdx(1).trimmed();
    }
  } else {
    return false;
  }
  if (!rec.IsValid()) return false;
  FDBDRec = rec;
  SetModified(true);
  return true;
}

// --- complement positions -----------------------------------------------------------------------------

std::vector<TDBDTextInfo> TDBDParams::GetTextInfos(TIDKinds kinds) const {
  // `kinds` is a set of bits, one per kind. Unless ikNonEditAble is asked for, everything that is
  // not a complement is passed over; with it, numeric entries come along as well. Each info
  // carries the index of its entry.
  std::vector<TDBDTextInfo> infos;
  const bool non_edit = (kinds & (1u << ikNonEditAble)) != 0;
  for (int i = 0; i < IDCount(); ++i) {
    const TDBDIdentifier& id = FDBDRec.IDs[static_cast<size_t>(i)].ID;
    if (!id.GetIsValid() || (!non_edit && !id.GetIsComplement())) continue;
    const bool bidder = id.GetIsBidder();
    const bool take = ((kinds & (1u << ikBidder)) && bidder) ||
                      ((kinds & (1u << ikOwner)) && id.GetIsPlannerComplement()) ||
                      (non_edit && id.GetIsNumericEntry());
    if (take) infos.push_back(IDTextInfo(i));
  }
  return infos;
}

std::vector<TDBDTextInfo> TDBDParams::SortedTextInfos(TIDKinds kinds) const {
  std::vector<TDBDTextInfo> infos = GetTextInfos(kinds);
  // By the line where the lead-in begins, which is the order in the text. The sort is stable, so
  // entries that begin on the same line keep the order of the record.
  std::stable_sort(infos.begin(), infos.end(),
                   [](const TDBDTextInfo& a, const TDBDTextInfo& b) { return a.LineBeginSpeech < b.LineBeginSpeech; });
  return infos;
}

int TDBDParams::SetPos(const TDBDTextInfo& pos) {
  // The info carries the positive complement number and the record the negative one. An identifier
  // that is not yet valid is accepted only with a numeric type; every refusal returns -1 and
  // changes nothing.
  const int idx = FindID(-pos.ID);
  if (idx < 0 || !pos.Complement) return -1;
  TDBDIdentifier& id = FDBDRec.IDs[static_cast<size_t>(idx)].ID;
  if (!id.GetIsValid() && pos.DataType == ctString) return -1;
  id.SetTextInfo(pos);
  SetModified(true);
  return idx;
}

// Stores only where an entry stands. Side, number and data type are taken from the record and not
// from `info`, so a caller that moves positions cannot change what the entry is. It does not mark
// the set as modified.
void TDBDParams::StoreTextPositions(const TDBDTextInfo& info) {
  if (!InRange(info.IDX)) return;
  TDBDIdentifier& id = FDBDRec.IDs[static_cast<size_t>(info.IDX)].ID;
  if (!id.GetIsValid()) return;
  id.SetExtended(true);
  TDBDTextInfo full = info;
  full.Complement = id.GetIsComplement();
  full.Bidder = id.GetIsBidder();
  full.ID = -id.PropID;
  full.DataType = id.DataType;
  id.SetTextInfo(full);
  TDBDIdentifier::TDBDPosition& p = id.Pos.front();
  // Set directly after SetTextInfo. Negative columns become 0, the value that EntryRange reads as
  // the end of the line.
  p.ColBeginPost = std::max(info.ColBeginPost, 0);
  p.ColEndPost = std::max(info.ColEndPost, 0);
}

// Takes the extension off the identifiers again. The GAEB 90 methods call it last, when the
// positions have served to cut and wrap the text.
void TDBDParams::PackIdentifiers() {
  for (TDBDIdentifierEx& e : FDBDRec.IDs) {
    if (e.ID.GetIsValid() && e.ID.GetIsExtended()) e.ID.SetExtended(false);
  }
}

// --- editors ------------------------------------------------------------------------------------------

bool TDBDParams::EntryRange(TTextAccessor& ed, int idx, bool with_speech, int& start, int& end) {
  // Turns the stored lines and columns into the offsets [start, end) that the editor selects by:
  // the value alone, or with_speech from the lead-in to the end of the text behind the value. It
  // fails if the entry is no complement or its first line is not in the text; then the offsets
  // must not be used.
  if (!InRange(idx) || !FDBDRec.IDs[static_cast<size_t>(idx)].ID.GetIsComplement()) return false;
  const TDBDTextInfo ti = IDTextInfo(idx);
  if (ti.LineBeginSpeech < 0) return false;
  TStrings& lines = ed.GetEditorLines();
  const int count = lines.Count();
  // Start columns name the first character, end columns the last one taken.
  const auto pos = [&](int line, int col, bool end_of_line, bool inclusive = false) {
    // Lines and columns outside the text are drawn to its edge, and a column of 0 means the end of
    // the line. For "Typ: abc m" on a line starting at offset 20, with the value from column 6 and
    // the rest from column 9, the start is 20 + 5 = 25 and the end 20 + 8 = 28: "abc".
    line = std::clamp(line, 1, std::max(count, 1));
    if (count == 0) return 0;
    const int len = static_cast<int>(lines.Get(line - 1).size());
    const int c = end_of_line || col <= 0 ? len : std::clamp(inclusive ? col : col - 1, 0, len);
    return ed.LineIndex(line - 1) + c;
  };
  const int first_line = with_speech ? ti.LineBeginSpeech : ti.LineBeginCompl;
  if (first_line < 1 || first_line > count) return false;
  start =
      with_speech ? pos(ti.LineBeginSpeech, 1, false) : pos(ti.LineBeginCompl, std::max(ti.ColBeginCompl, 1), false);
  if (with_speech) {
    end = pos(ti.LineEndPost, ti.ColEndPost, ti.ColEndPost <= 0, true);
  } else {
    end = pos(ti.LineEndCompl, ti.ColBeginPost - 1, ti.ColBeginPost <= 0, true);
  }
  // Positions that contradict each other give an empty range at the start, never a negative
  // length.
  end = std::max(end, start);
  return true;
}

bool TDBDParams::SelectEntry(TTextAccessor& ed, int idx, bool with_speech) {
  int start = 0, end = 0;
  if (!EntryRange(ed, idx, with_speech, start, end)) return false;
  ed.SetSelStart(start);
  ed.SetSelLength(end - start);
  return true;
}

QString TDBDParams::GetSpeech(TTextAccessor& ed, int idx) {
  int s0 = 0, e0 = 0, s1 = 0, e1 = 0;
  // The lead-in lies between the start of the whole entry and the start of the value. If both fall
  // together there is none, and the selection is left alone; otherwise it stays on the lead-in.
  if (!EntryRange(ed, idx, true, s0, e0) || !EntryRange(ed, idx, false, s1, e1) || s1 <= s0) return {};
  ed.SetSelStart(s0);
  ed.SetSelLength(s1 - s0);
  return ed.SelText();
}

// The same for plain text without an editor: the whole lines before the value, then the part of
// its first line left of the value's column. With the value in column 1 or 0 that last line adds
// nothing.
QString TDBDParams::GetSpeech(const QString& text, int idx) {
  if (!InRange(idx)) return {};
  const TDBDTextInfo ti = IDTextInfo(idx);
  const QStringList lines = Lines(text);
  if (ti.LineBeginSpeech < 1 || ti.LineBeginSpeech > lines.size()) return {};
  QStringList out;
  for (int l = ti.LineBeginSpeech; l <= ti.LineBeginCompl && l <= lines.size(); ++l) {
    if (l == ti.LineBeginCompl) {
      if (ti.ColBeginCompl > 1) out << lines[l - 1].left(ti.ColBeginCompl - 1);
    } else {
      out << lines[l - 1];
    }
  }
  return out.join(kCRLF);
}

int TDBDParams::IsEntrySelected(TTextAccessor& ed) {
  const int sel_start = ed.SelStart();
  const int sel_end = sel_start + std::max(ed.SelLength(), 0);
  for (const TDBDTextInfo& ti : SortedTextInfos(Kinds({ikBidder, ikOwner, ikNonEditAble}))) {
    int start = 0, end = 0;
    if (!EntryRange(ed, ti.IDX, true, start, end)) continue;
    // Touching is enough: a caret directly before the first or behind the last character counts as
    // inside. If several entries are touched, the first in the text is given.
    if (sel_end >= start && sel_start <= end) return ti.IDX;
  }
  return -1;
}

int TDBDParams::IsEntrySelected(const QString& text, int& sel_start, int& sel_length) {
  const GapLines lines = LinesOfString(text);
  const int count = static_cast<int>(lines.size());
  const int sel_end = sel_start + std::max(sel_length, 0);
  for (const TDBDTextInfo& ti : SortedTextInfos(Kinds({ikBidder, ikOwner}))) {
    if (ti.LineBeginSpeech < 1 || ti.LineBeginSpeech > count) continue;
    // The selection here counts from 1, while the line starts count from 0; hence the one added to
    // both ends.
    const int start = lines[static_cast<size_t>(ti.LineBeginSpeech - 1)].start + 1;
    int end = static_cast<int>(text.size()) + 1;
    if (ti.LineEndPost >= 1 && ti.LineEndPost <= count) {
      const GapLine& l = lines[static_cast<size_t>(ti.LineEndPost - 1)];
      end = l.start + 1 + (ti.ColEndPost > 0 ? std::min<int>(ti.ColEndPost, l.text.size()) : l.text.size());
    }
    if (sel_end >= start && sel_start <= end) {
      sel_start = start + std::max(ti.ColBeginCompl - 1, 0);
      sel_length = std::max(end - sel_start, 0);
      return ti.IDX;
    }
  }
  return -1;
}

int TDBDParams::ExtractEntries(TTextAccessor& ed, bool bidder_only) {
  int count = 0;
  for (int i = 0; i < EntryCount(); ++i) {
    // Reads the values back from the text. An entry whose place is not found or is empty is set to
    // empty and counted too, so the result is the number of entries handled. SelectEntry has to
    // run first: the length and text that follow are those of its selection.
    if (!Qualifies(i, bidder_only)) continue;
    // Native text: a rich editor gives the value with its formatting.
    SetEntry(i, SelectEntry(ed, i, false) && ed.SelLength() > 0 ? ed.SelNativeTextW() : QString());
    ++count;
  }
  return count;
}

// Puts the stored values into their places and keeps the positions in step, so the entries can be
// selected again afterwards. Empty values are skipped unless ReplaceEmptys says otherwise. The
// result counts the places actually replaced.
int TDBDParams::ReplaceEntries(TTextAccessor& ed, bool bidder_only) {
  int count = 0;
  const TIDKinds kinds = bidder_only ? Kinds({ikBidder}) : Kinds({ikBidder, ikOwner});
  std::vector<TDBDTextInfo> infos = SortedTextInfos(kinds);
  // From the last complement to the first, so the places of earlier ones stay.
  for (auto it = infos.rbegin(); it != infos.rend(); ++it) {
    const QString value = GetEntry(it->IDX);
    if (value.isEmpty() && !ReplaceEmptys()) continue;
    const int before = ed.GetEditorLines().Count();
    if (!SelectEntry(ed, it->IDX, false)) continue;
    const int sel = ed.SelStart();
    // The length of everything outside the selection. It is needed because the length of an RTF
    // value says nothing about the characters it adds: with 100 characters and 3 selected, 97 are
    // kept, and a text of 105 afterwards means the value took 8.
    const int kept = ed.TextLen() - ed.SelLength();
    // A value in RTF (the addition editor's, a DA XML bid's) goes in as native text: a rich editor
    // keeps its formatting, a plain one takes its plain text. Its end is where the text grew to.
    ed.SetSelNativeTextW(value);
    const int delta = ed.GetEditorLines().Count() - before;
    TDBDTextInfo ti = *it;
    const int end_pos = sel + (ed.TextLen() - kept);
    const int end_line = ed.LineFromChar(end_pos);
    // The editor counts lines from 0, the positions from 1. The end is kept at or behind the
    // beginning, so an empty value does not turn the range around.
    ti.LineEndCompl = std::max(ti.LineBeginCompl, end_line + 1);
    ti.LineEndPost = std::max(ti.LineEndCompl, ti.LineEndPost + delta);
    // The column directly behind the value: an end at offset 28 in a line starting at 20 gives 9,
    // the place where the rest of the line begins.
    ti.ColBeginPost = end_pos - ed.LineIndex(end_line) + 1;
    StoreTextPositions(ti);
    if (delta != 0) {
      // The entries further down have been replaced already, and their stored lines are out of
      // date once this value adds or removes lines. Those that begin above or on the same line
      // stay where they are.
      for (int k = 0; k < IDCount(); ++k) {
        if (k == ti.IDX) continue;
        TDBDTextInfo other = IDTextInfo(k);
        if (other.Complement && other.LineBeginSpeech > ti.LineBeginSpeech) {
          other.MovePos(delta);
          StoreTextPositions(other);
        }
      }
    }
    ++count;
  }
  return count;
}

// Runs the same replacement on a list of lines. The text is assigned only if something was
// replaced, so untouched text keeps its own line breaks.
int TDBDParams::ReplaceEntries(QString& text, bool bidder_only) {
  TStringList lines(SplitLines(text));
  TTextAccessorStrings ed(lines);
  const int n = ReplaceEntries(ed, bidder_only);
  if (n > 0) text = ed.Text();
  return n;
}

// Shrinks the text to the complements that have a value, one after the other, and the record to
// their identifiers. The values are put in first, so that the blocks taken out afterwards contain
// them.
void TDBDParams::Reduce(TTextAccessor& ed, bool bidder_only) {
  bool any = false;
  for (int i = 0; i < EntryCount(); ++i) any = any || (Qualifies(i, bidder_only) && !GetEntry(i).isEmpty());
  // A bid without any value has nothing to hand on, so text and identifiers are both emptied.
  if (bidder_only && !any) {
    ed.Clear();
    SetIDCount(0);
    return;
  }
  ReplaceEntries(ed, bidder_only);
  std::vector<TDBDIdentifierEx> kept;
  std::vector<QString> texts;   // plain, for the lines
  std::vector<QString> blocks;  // native: a value keeps its formatting
  for (const TDBDTextInfo& ti : SortedTextInfos(Kinds({ikBidder, ikOwner}))) {
    if (!Qualifies(ti.IDX, bidder_only) || GetEntry(ti.IDX).isEmpty()) continue;
    // Each block is taken twice: as native text to be put back with its formatting, and as plain
    // text to count its lines. RTF source could not serve for the counting. All are taken before
    // the editor is cleared, since the positions refer to the old text.
    const bool selected = SelectEntry(ed, ti.IDX, true);
    texts.push_back(selected ? ed.SelText() : QString());
    blocks.push_back(selected && ed.SelLength() > 0 ? ed.SelNativeTextW() : QString());
    kept.push_back(GetIDsEx(ti.IDX));
  }
  ed.Clear();
  int line = 1;
  for (size_t k = 0; k < kept.size(); ++k) {
    TDBDTextInfo ti = kept[k].GetTextInfo();
    ti.MovePos(line - ti.LineBeginSpeech);
    kept[k].ID.SetTextInfo(ti);
    // The value stands in the text now, so the copy in the entry is dropped.
    kept[k].Text.clear();
    ed.GotoEndOfControl();
    if (k > 0) {
      ed.SetSelText(kCRLF);
      ed.GotoEndOfControl();
    }
    if (!blocks[k].isEmpty()) ed.SetSelNativeTextW(blocks[k]);
    line += static_cast<int>(SplitLines(texts[k]).size());
  }
  FDBDRec.IDs = kept;
  SetModified(true);
}

// Cuts the text into plain parts and complements in text order, which AssignTextParts can hand to
// another set. It depends on positions that fit the text in the editor; a short text is given as
// one plain part.
TTextParts TDBDParams::GetTextParts(TTextAccessor& ed, bool short_text) {
  TTextParts parts;
  if (ed.IsEmpty()) return parts;
  const QString text = ed.Text();
  if (short_text) {
    TTextPart p;
    p.Body = text;
    parts.push_back(p);
    return parts;
  }
  // The ranges are accessor positions: the parts are taken through them, never as offsets into Text.
  TStrings& lines = ed.GetEditorLines();
  const int count = lines.Count();
  const int text_end = count == 0 ? 0 : ed.LineIndex(count - 1) + static_cast<int>(lines.Get(count - 1).size());
  int pos = 0;
  for (const TDBDTextInfo& ti : SortedTextInfos(Kinds({ikBidder, ikOwner, ikNonEditAble}))) {
    int s0 = 0, e0 = 0, s1 = 0, e1 = 0;
    // An entry that begins before the end of the last one overlaps it and is left out; otherwise
    // the same characters would appear in two parts.
    if (!EntryRange(ed, ti.IDX, true, s0, e0) || !EntryRange(ed, ti.IDX, false, s1, e1) || s0 < pos) continue;
    if (s0 > pos) {
      TTextPart plain;
      // The line breaks next to a complement only separate it from the plain text, so they are
      // removed here at the end, and after the last complement at the beginning.
      plain.Body = ed.GetTextRange(pos, s0);
      while (plain.Body.endsWith(u'\n') || plain.Body.endsWith(u'\r')) plain.Body.chop(1);
      parts.push_back(plain);
    }
    TTextPart c;
    c.Caption = ed.GetTextRange(s0, s1);
    c.Body = ed.GetTextRange(s1, e1);
    if (e0 > e1) c.Tail = ed.GetTextRange(e1, e0);
    // The number goes out positive and the identifier negative, exactly as PropID holds it.
    // AssignTextParts tries the latter first.
    c.KNr = ti.ID;
    c.ArtChrIdent = -ti.ID;
    c.Complement = true;
    c.Bidder = ti.Bidder;
    c.DataType = ti.DataType;
    c.GUID = GetGUIDs(ti.IDX);
    parts.push_back(c);
    pos = e0;
  }
  if (pos < text_end) {
    TTextPart plain;
    plain.Body = ed.GetTextRange(pos, text_end);
    while (plain.Body.startsWith(u'\n') || plain.Body.startsWith(u'\r')) plain.Body.remove(0, 1);
    parts.push_back(plain);
  }
  return parts;
}

QByteArray TDBDParams::BuildRTF(TTextAccessor& ed, bool& ta, bool& tb, bool short_text) {
  // Gives the RTF with two nested bookmarks per complement: TA or TB with the number around the
  // whole, Feld with the number around the value. AdjustToRTF finds the places again by these
  // names. `ta` and `tb` tell which sides occur.
  ta = false;
  tb = false;
  QByteArray rtf = ed.NativeText();
  QByteArray cleaned = rtf;
  RemoveRTFBookmarksA(cleaned);
  // Bookmarks from an earlier run have to go, or each complement would end up with two sets. The
  // editor is loaded again only if there were any, which spares it the conversion.
  if (cleaned != rtf) {
    ed.SetNativeText(cleaned);
    rtf = cleaned;
  }
  if (short_text) return rtf;
  const std::vector<TDBDTextInfo> infos = SortedTextInfos(Kinds({ikBidder, ikOwner, ikNonEditAble}));
  bool any = false;
  for (auto it = infos.rbegin(); it != infos.rend(); ++it) {
    const TDBDTextInfo& ti = *it;
    if (!ti.Complement || ti.LineBeginSpeech < 1) continue;
    TStrings& lines = ed.GetEditorLines();
    while (lines.Count() < ti.LineEndPost) ed.AddLine(QString());
    if (ti.LineBeginCompl >= 1 && ti.LineBeginCompl <= lines.Count()) {
      // The value may begin behind the end of its line. The line is filled with blanks up to
      // there, so that the bookmark stands in the right column.
      const QString l = lines.Get(ti.LineBeginCompl - 1);
      if (l.size() < ti.ColBeginCompl - 1) lines.Put(ti.LineBeginCompl - 1, l.leftJustified(ti.ColBeginCompl - 1));
    }
    const QString name = (ti.Bidder ? u"TB"_s : u"TA"_s) + QString::number(ti.ID);
    const QString field = u"Feld"_s + QString::number(ti.ID);
    (ti.Bidder ? tb : ta) = true;
    const auto at = [&](int line, int col, bool end_of_line, bool inclusive = false) {
      const int count = lines.Count();
      line = std::clamp(line, 1, std::max(count, 1));
      const int len = count == 0 ? 0 : static_cast<int>(lines.Get(line - 1).size());
      const int c = end_of_line || col <= 0 ? len : std::clamp(inclusive ? col : col - 1, 0, len);
      return (count == 0 ? 0 : ed.LineIndex(line - 1)) + c;
    };
    // All four places first, then inserted from the last: an insertion moves only later places.
    const int post_end = at(ti.LineEndPost, ti.ColEndPost, ti.ColEndPost <= 0, true);
    // Each place is held at or before the one behind it. The marks therefore nest properly even
    // when positions contradict each other: whole start, value start, value end, whole end.
    const int value_end = std::min(at(ti.LineEndCompl, ti.ColBeginPost - 1, ti.ColBeginPost <= 0, true), post_end);
    const int value_start = std::min(at(ti.LineBeginCompl, std::max(ti.ColBeginCompl, 1), false), value_end);
    const int speech_start = std::min(at(ti.LineBeginSpeech, 1, false), value_start);
    // At equal places the order decides as well: for an empty value the end mark goes in first and
    // the start mark is then put before it.
    ReplaceRange(ed, post_end, 0, BookmarkEnd(name));
    ReplaceRange(ed, value_end, 0, BookmarkEnd(field));
    ReplaceRange(ed, value_start, 0, BookmarkStart(field));
    ReplaceRange(ed, speech_start, 0, BookmarkStart(name));
    any = true;
  }
  rtf = ed.NativeText();
  // The inserted marks are placeholders that the editor treats as text; only in the finished RTF
  // do they become bookmark groups.
  if (any) ResolveBookmarkPlaceholders(rtf);
  return rtf;
}

namespace {

// A bookmark group "{\bkmkstart name}" or "{\bkmkend name}" (also after "\*") of an RTF text.
struct BookmarkGroup {
  qsizetype pos = 0, len = 0;
  bool start = false;
  QByteArray name;
};

std::vector<BookmarkGroup> BookmarkGroups(const QByteArray& rtf) {
  std::vector<BookmarkGroup> groups;
  static const QRegularExpression re(uR"(\{(?:\\\*)?\\bkmk(start|end)\s*([^}\s]*)\s*\})"_s);
  // Latin-1 gives one character per byte, so the offsets found in the string are valid in the byte
  // array too. AdjustToRTF replaces by them.
  const QString s = QString::fromLatin1(rtf);
  for (auto it = re.globalMatch(s); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // A brace escaped by a backslash (itself not escaped) is text, not a group.
    qsizetype k = m.capturedStart(0), backslashes = 0;
    while (k > 0 && s.at(k - 1) == u'\\') {
      ++backslashes;
      --k;
    }
    // "\{" is a brace in the text, so one backslash before the group rules it out. Two backslashes
    // are a backslash in the text, and the brace after them does open a group.
    if (backslashes % 2 == 1) continue;
    groups.push_back({m.capturedStart(0), m.capturedLength(0), m.captured(1) == u"start"_s, m.captured(2).toLatin1()});
  }
  return groups;
}

}  // namespace

// Reads the positions of the complements from the bookmarks of an RTF text and returns the text
// without them. The result is the number of complete complements, or negative if bookmarks are
// left over. Plain text is looked at only with try_plain; then the result is 0 and the text stays
// as it is.
int TDBDParams::AdjustToRTF(QString& text, bool try_plain) {
  if (IsRTFText(text)) {
    QByteArray rtf = text.toLatin1();
    const std::vector<BookmarkGroup> groups = BookmarkGroups(rtf);
    static const QRegularExpression complement_name(u"^(TA|TB|Feld)(\\d+)$"_s,
                                                    QRegularExpression::CaseInsensitiveOption);
    int complement_groups = 0;
    for (const BookmarkGroup& g : groups) {
      if (complement_name.match(QString::fromLatin1(g.name)).hasMatch()) ++complement_groups;
    }
    // Markers of this call: plain letters and digits, so they pass through the editor unchanged.
    const QString guid = GUIDToStrEx(NewGUID(), true).remove(u'-');
    struct Marker {
      QString text;
      int nr;
      int kind;  // 0 speech start, 1 value start, 2 value end, 3 post end
      bool bidder;
    };
    std::vector<Marker> markers;
    std::vector<std::pair<qsizetype, const BookmarkGroup*>> replaced;
    int complete = 0;
    for (int i = 0; i < IDCount(); ++i) {
      const TDBDIdentifier& id = FDBDRec.IDs[static_cast<size_t>(i)].ID;
      if (!id.GetIsComplement()) continue;
      const QByteArray nr = QByteArray::number(-id.PropID);
      // The four groups must follow each other in the text: start of the whole, start of the
      // value, end of the value, end of the whole, the last with the same letters as the first. If
      // one is missing, the complement keeps its old positions and its groups count as surplus.
      const BookmarkGroup* found[4] = {};
      bool bidder = false;
      for (const BookmarkGroup& g : groups) {
        const QByteArray name = g.name.toUpper();
        if (found[0] == nullptr) {
          if (g.start && (name == "TA" + nr || name == "TB" + nr)) {
            found[0] = &g;
            bidder = name.startsWith("TB");
          }
        } else if (found[1] == nullptr) {
          if (g.start && name == "FELD" + nr) found[1] = &g;
        } else if (found[2] == nullptr) {
          if (!g.start && name == "FELD" + nr) found[2] = &g;
        } else if (found[3] == nullptr) {
          if (!g.start && name == (bidder ? "TB" : "TA") + nr) found[3] = &g;
        }
      }
      if (found[3] == nullptr) continue;
      ++complete;
      for (int k = 0; k < 4; ++k) {
        // The number and the kind stand between letters, so no marker is the beginning of another:
        // the one for complement 1 cannot be found inside that for complement 12.
        const QString m = u"Q"_s + guid + u"N"_s + QString::fromLatin1(nr) + u"K"_s + QString::number(k) + u"Z"_s;
        markers.push_back({m, -id.PropID, k, bidder});
        // Markers are noted by index, because the list still grows and may move its elements. The
        // groups are complete by now, so pointers to them stay good.
        replaced.emplace_back(static_cast<qsizetype>(markers.size() - 1), found[k]);
      }
    }
    // From the last group to the first: a replacement changes the length of the RTF, and this way
    // the offsets of the groups still to come remain right.
    std::sort(replaced.begin(), replaced.end(),
              [](const auto& a, const auto& b) { return a.second->pos > b.second->pos; });
    for (const auto& [m, g] : replaced) rtf.replace(g->pos, g->len, markers[static_cast<size_t>(m)].text.toLatin1());
    // The groups of the complements are plain text by now, so this removes only the other
    // bookmarks.
    RemoveRTFBookmarksA(rtf);
    const int surplus = complement_groups - 4 * complete;
    // A complement has four groups. Twelve groups with three complete complements give 3; with
    // only two complete there are four left over and the result is -1, with eight left over -2.
    // One to three left over also give -1.
    const int result = surplus == 0 ? complete : surplus < 4 ? -1 : -(surplus / 4);
    if (markers.empty()) {
      text = QString::fromLatin1(rtf);
      return result;
    }
    // Offsets in the RTF say nothing about lines and columns, so the text is loaded into an
    // editor, where the markers can be found as text.
    TFmtEdit editor;
    TTextAccessor& ed = editor.ED();
    ed.SetNativeText(rtf);
    // Markers in text order, each removed before the next is placed, so positions are final.
    std::map<int, std::array<std::pair<int, int>, 4>> places;  // nr -> (line from 1, column from 1)
    std::map<int, std::array<bool, 4>> at_line_end;
    std::map<int, bool> bidders;
    std::vector<size_t> open(markers.size());
    for (size_t k = 0; k < open.size(); ++k) open[k] = k;
    while (!open.empty()) {
      int best = -1;
      size_t best_k = 0;
      for (size_t k = 0; k < open.size(); ++k) {
        // Looks for the leftmost marker still open in each round. Everything removed later lies
        // behind it, so the line and column noted for it do not change any more.
        const int p = ed.Find(markers[open[k]].text, 0);
        if (p >= 0 && (best < 0 || p < best)) {
          best = p;
          best_k = k;
        }
      }
      if (best < 0) break;
      const Marker& m = markers[open[best_k]];
      ReplaceRange(ed, best, static_cast<int>(m.text.size()), QString());
      const int line = ed.LineFromChar(best);
      const int line_start = ed.LineIndex(line);
      const int col = best - line_start + 1;
      places[m.nr][static_cast<size_t>(m.kind)] = {line + 1, col};
      bidders[m.nr] = m.bidder;
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(best_k));
    }
    // Whether a mark stood at the end of its line, once every marker is gone.
    for (const auto& [nr, p] : places) {
      for (size_t k = 0; k < 4; ++k) {
        const int line = p[k].first - 1;
        at_line_end[nr][k] =
            line >= 0 && line < ed.GetEditorLines().Count() && p[k].second > ed.GetEditorLines().Get(line).size();
      }
    }
    for (const auto& [nr, p] : places) {
      const int idx = FindID(-nr);
      if (idx < 0 || p[0].first == 0 || p[3].first == 0) continue;
      TDBDIdentifierEx e;
      e.ID.PropID = static_cast<int16_t>(-nr);
      e.ID.SetCanExtend(true);
      TDBDTextInfo ti;
      ti.Complement = true;
      ti.Bidder = bidders[nr];
      ti.ID = nr;
      ti.LineBeginSpeech = p[0].first;
      ti.LineBeginCompl = p[1].first;
      ti.ColBeginCompl = p[1].second;
      ti.LineEndCompl = p[2].first;
      // A mark at the end of its line is stored as column 0, which EntryRange reads as "to the end
      // of the line", so the range does not depend on the line's exact length.
      ti.ColBeginPost = at_line_end[nr][2] ? 0 : p[2].second;
      ti.LineEndPost = p[3].first;
      // The end column names the last character taken, while the mark stands behind it: a mark in
      // column 11 gives 10.
      ti.ColEndPost = at_line_end[nr][3] ? 0 : p[3].second - 1;
      e.ID.SetTextInfo(ti);
      FDBDRec.IDs[static_cast<size_t>(idx)] = e;
      SetModified(true);
    }
    text = QString::fromLatin1(ed.NativeText());
    return result;
  }
  if (!try_plain) return 0;
  QString plain = text;
  for (const TTextVarInfo& v : GAEB2000TextVarInfos(plain, false)) {
    bool ok = false;
    const int n = v.No.trimmed().toInt(&ok);
    if (!ok) continue;
    // The sign of the number in the text does not matter, as in AssignEqual. Variables without a
    // number or without a matching entry are passed over.
    const int idx = FindID(-std::abs(n));
    if (idx < 0) continue;
    TDBDIdentifier& id = FDBDRec.IDs[static_cast<size_t>(idx)].ID;
    TDBDTextInfo ti = id.GetTextInfo();
    ti.Complement = true;
    ti.Bidder = v.Bidder;
    ti.ID = std::abs(n);
    ti.LineBeginSpeech = v.LineSpeechBegin;
    ti.LineBeginCompl = v.LineVarBegin;
    ti.ColBeginCompl = v.ColumnVarBegin;
    ti.LineEndCompl = v.LineVarEnd;
    ti.LineEndPost = v.LineSpeechEnd;
    id.SetCanExtend(true);
    id.SetTextInfo(ti);
    FDBDRec.IDs[static_cast<size_t>(idx)].KNr = v.No;
    SetModified(true);
  }
  return 0;
}

// --- GAEB 90 ------------------------------------------------------------------------------------------

void TDBDParams::TDBDText::TDBDTextPart::AddLines(const QStringList& lines, bool clear) {
  if (clear) Txt.clear();
  Txt << lines;
}

void TDBDParams::TDBDText::TDBDTextPart::Clear() {
  Txt.clear();
  TI.clear();
  iBegin = 0;
  iEnd = 0;
}

QString TDBDParams::TDBDText::TDBDTextPart::GetText() const { return Txt.join(kCRLF); }

TDBDParams::TDBDText::TDBDTextPart::TDBDCompl TDBDParams::TDBDText::TDBDTextPart::GetCompl() const {
  TDBDCompl c;
  if (!IsCompl()) {
    c.Body = GetText();
    return c;
  }
  const TDBDTextInfo& ti = TI.front();
  const auto line = [this](int l) { return l >= 1 && l <= Txt.size() ? Txt[l - 1] : QString(); };
  QStringList speech;
  // Without a column the value has its line to itself, and the lead-in ends on the line above.
  // With one, the two share the line, and the lead-in is filled with blanks up to the column if
  // the line is too short.
  const int speech_last = ti.ColBeginCompl < 1 ? ti.LineBeginCompl - 1 : ti.LineBeginCompl;
  for (int l = ti.LineBeginSpeech; l <= speech_last; ++l) {
    QString s = line(l);
    if (l == ti.LineBeginCompl) s = s.left(ti.ColBeginCompl - 1).leftJustified(ti.ColBeginCompl - 1);
    speech << s;
  }
  c.Speech = speech.join(kCRLF);
  QStringList body;
  for (int l = ti.LineBeginCompl; l <= ti.LineEndCompl; ++l) {
    QString s = line(l);
    int cut_from = 0;
    if (l == ti.LineBeginCompl && ti.ColBeginCompl > 0) cut_from = ti.ColBeginCompl - 1;
    if (l == ti.LineEndCompl && ti.ColBeginPost > 0) {
      // If the value begins and ends on the same line, its start column counts as well: from
      // column 6 to a rest in column 9 there are 3 characters. On a later line everything left of
      // the rest belongs to the value.
      const int len =
          (l == ti.LineBeginCompl && ti.ColBeginCompl > 0) ? ti.ColBeginPost - ti.ColBeginCompl : ti.ColBeginPost - 1;
      s = s.mid(cut_from).left(std::max(len, 0)).leftJustified(std::max(len, 0));
    } else {
      s = s.mid(cut_from);
    }
    body << s;
  }
  c.Body = body.join(kCRLF);
  QStringList post;
  // With a column the rest begins on the last line of the value, otherwise on the line below it.
  const int post_first = ti.ColBeginPost > 0 ? ti.LineEndCompl : ti.LineEndCompl + 1;
  for (int l = post_first; l <= ti.LineEndPost; ++l) {
    QString s = line(l);
    if (l == ti.LineEndCompl && ti.ColBeginPost > 0) s = s.mid(ti.ColBeginPost - 1);
    post << s;
  }
  c.Post = post.join(kCRLF);
  return c;
}

void TDBDParams::TDBDText::TDBDTextPart::BreakPlain(int width) {
  if (Txt.isEmpty()) return;
  Txt = SplitLines(Wrap(GetText(), width, false));
  // A block that wraps to nothing keeps one empty line, so the line does not disappear from the
  // text.
  if (Txt.isEmpty()) Txt << QString();
}

// Wraps the three pieces one after the other into new lines and works out the positions anew from
// the lines as they come to stand. They have to be taken apart first, because wrapping the block
// as a whole would lose the places where the value begins and ends.
void TDBDParams::TDBDText::TDBDTextPart::BreakCompl(int width) {
  if (!IsCompl()) return;
  const TDBDCompl c = GetCompl();
  TDBDTextInfo ti = TI.front();
  ti.LineBeginSpeech = 1;
  QStringList out = c.Speech.isEmpty() ? QStringList() : SplitLines(Wrap(c.Speech, width, false));
  // A lead-in that ends with its line leaves the value the start of a line of its own, as in the text.
  if (!out.isEmpty() && c.Speech.endsWith(kCRLF) && !out.last().isEmpty()) out << QString();
  ti.LineBeginCompl = std::max(static_cast<int>(out.size()), 1);
  if (out.isEmpty()) {
    ti.ColBeginCompl = 0;
  } else if (ti.ColBeginCompl > 0) {
    // The value goes on directly behind the lead-in: after "Typ: " with its 5 characters it begins
    // in column 6. If that lies beyond the width, it starts on a new line, for which the column is
    // 0.
    ti.ColBeginCompl = static_cast<int>(out.last().size()) + 1;
    if (ti.ColBeginCompl > width) {
      ++ti.LineBeginCompl;
      ti.ColBeginCompl = 0;
    }
  } else {
    ++ti.LineBeginCompl;
  }
  const auto append = [&](const QString& piece, bool on_last_line) {
    if (!on_last_line || out.isEmpty()) {
      if (!piece.isEmpty()) out << SplitLines(Wrap(piece, width, false));
      return;
    }
    QString first = piece, rest;
    // The piece first fills what is left of the last line, 5 characters if 50 of 55 are taken;
    // what remains is wrapped at the full width. At least one character is always allowed.
    SplitFirstLine(first, rest, std::max(width - static_cast<int>(out.last().size()), 1), false, BreakSet());
    out.last() += first;
    if (!rest.isEmpty()) out << SplitLines(Wrap(rest, width, false));
  };
  append(c.Body, ti.ColBeginCompl >= 1);
  ti.LineEndCompl = static_cast<int>(out.size());
  if (ti.ColBeginPost > 0) {
    ti.ColBeginPost = out.isEmpty() ? 0 : static_cast<int>(out.last().size()) + 1;
    if (ti.ColBeginPost > width) ti.ColBeginPost = 0;
  }
  append(c.Post, ti.ColBeginPost >= 1);
  ti.LineEndPost = static_cast<int>(out.size());
  Txt = out;
  TI = {ti};
}

// Cuts the text into complements and the plain stretches between them. With a width the blocks are
// wrapped as well and the new positions stored in `params`; then the old text no longer fits them,
// and the one from GetText has to be used.
TDBDParams::TDBDText TDBDParams::TDBDText::Create(TDBDParams& params, const QString& text, int width) {
  TDBDText t;
  const QStringList lines = SplitLines(text);
  const int n = static_cast<int>(lines.size());
  int e = 0;
  for (TDBDTextInfo ti : params.SortedTextInfos(Kinds({ikBidder, ikOwner}))) {
    if (e >= 0 && e < ti.LineBeginSpeech - 1) {
      TDBDTextPart plain;
      plain.iBegin = e;
      plain.iEnd = ti.LineBeginSpeech - 2;
      t.Items.push_back(plain);
    }
    TDBDTextPart part;
    part.iBegin = ti.LineBeginSpeech - 1;
    part.iEnd = ti.LineEndPost - 1;
    ti.MovePos(1 - ti.LineBeginSpeech);
    part.TI = {ti};
    t.Items.push_back(part);
    // Runs after MovePos, so LineEndPost is relative and equals the number of lines in the block.
    e = ti.LineEndPost + part.iBegin;
  }
  if (e < n) {
    TDBDTextPart plain;
    plain.iBegin = std::max(e, 0);
    plain.iEnd = n - 1;
    t.Items.push_back(plain);
  }
  for (TDBDTextPart& p : t.Items) {
    const int len = std::max(p.iEnd - p.iBegin + 1, 0);
    p.Txt.clear();
    for (int k = 0; k < len; ++k) {
      const int src = p.iBegin + k;
      // Positions may reach beyond the text; the lines that do not exist become empty ones, so the
      // block has the length its positions claim.
      p.Txt << (src >= 0 && src < n ? lines[src] : QString());
    }
  }
  if (width > 0) {
    t.BreakLines(width);
    t.Adjust(params);
  }
  return t;
}

void TDBDParams::TDBDText::BreakLines(int width) {
  if (width < 1) return;
  for (TDBDTextPart& p : Items) {
    if (p.IsCompl()) {
      p.BreakCompl(width);
    } else {
      p.BreakPlain(width);
    }
  }
}

void TDBDParams::TDBDText::Adjust(TDBDParams& params) const {
  int s = 0;
  for (const TDBDTextPart& p : Items) {
    if (p.IsCompl()) {
      TDBDTextInfo ti = p.TI.front();
      ti.MovePos(s);
      if (ti.IDX >= 0 && ti.IDX < params.IDCount()) params.StoreTextPositions(ti);
    }
    s += static_cast<int>(p.Txt.size());
  }
}

QString TDBDParams::TDBDText::GetText() const {
  QStringList parts;
  for (const TDBDTextPart& p : Items) parts << p.GetText();
  return parts.join(kCRLF);
}

QString TDBDParams::TDBDText::GetGAEB90Text(bool bidder_only) const {
  QStringList out;
  int n = 0;
  for (const TDBDTextPart& p : Items) {
    if (p.IsCompl()) {
      bool ok = false;
      // The K-number is used if it is a number, otherwise the number after the previous one. It is
      // determined before the bidder filter, so a complement has the same number in the full text
      // and in the bid.
      const int k = p.TI.front().KNr.trimmed().toInt(&ok);
      n = ok ? k : n + 1;
    }
    if (bidder_only && !p.IsBidderCompl()) continue;
    QString prefix = u"26   "_s;
    if (p.IsCompl()) {
      // The five characters in front of the text are "26", two digits and the letter: complement 3
      // of the bidder gives "2603B". Plain lines keep the three blanks.
      prefix[4] = p.IsBidderCompl() ? u'B' : u'A';
      // A number of three digits has no place: the columns stay blank (see GetInvalidGAEB90Nrs).
      if (n >= 0 && n <= 99) prefix.replace(2, 2, QString::number(n).rightJustified(2, u'0'));
    }
    for (const QString& line : p.Txt) out << prefix + line;
  }
  return out.join(kCRLF);
}

int TDBDParams::TDBDText::GetTEOverCount(int lines) const {
  return static_cast<int>(std::count_if(
      Items.begin(), Items.end(), [lines](const TDBDTextPart& p) { return p.IsCompl() && p.Txt.size() > lines; }));
}

// Puts each value between apostrophes, which is how a GAEB 90 text shows where it begins and ends.
// Other apostrophes in the complement's lines become double quotes, as a reader takes the first
// one as the beginning. "Typ: abc" with the value in column 6 becomes "Typ: 'abc'".
QString TDBDParams::TDBDText::MarkVarsForGaeb90(TDBDParams& params, const QString& text) {
  const std::vector<TDBDTextInfo> infos = params.SortedTextInfos(Kinds({ikBidder, ikOwner}));
  if (infos.empty()) return text;
  QStringList lines = SplitLines(text);
  const auto bump_post = [&params](int idx) {
    // Read again from the set each time, because an entry can be moved twice, once for the opening
    // and once for the closing apostrophe. Column 0 is the end of the line and does not move.
    TDBDTextInfo ti = params.IDTextInfo(idx);
    if (ti.ColBeginPost <= 0) return;
    ti.ColBeginPost += 1;
    params.StoreTextPositions(ti);
  };
  const auto quote_all = [](QString& s, int keep_a, int keep_b) {
    for (int k = 0; k < s.size(); ++k) {
      if (s[k] == u'\'' && k != keep_a && k != keep_b) s[k] = u'"';
    }
  };
  for (const TDBDTextInfo& ti : infos) {
    if (ti.LineBeginCompl < 1 || ti.LineBeginCompl > lines.size()) continue;
    while (lines.size() < ti.LineEndPost) lines << QString();
    if (ti.LineBeginSpeech > 0 && ti.LineBeginSpeech < ti.LineBeginCompl) {
      for (int l = ti.LineBeginSpeech; l < ti.LineBeginCompl; ++l) lines[l - 1].replace(u'\'', u'"');
    }
    const int col = std::max(ti.ColBeginCompl, 1);
    // Referred to only after the list has been filled up, since adding lines may move the strings
    // it holds.
    QString& first = lines[ti.LineBeginCompl - 1];
    if (first.size() < col - 1) first = first.leftJustified(col - 1);
    if (first.size() < col || first[col - 1] != u'\'') {
      first.insert(col - 1, u'\'');
      // The opening apostrophe pushes the rest along only when the value ends on the same line.
      if (ti.LineBeginCompl == ti.LineEndCompl) bump_post(ti.IDX);
    }
    if (ti.LineBeginCompl == ti.LineEndCompl) {
      quote_all(first, col - 1, static_cast<int>(first.size()) - 1);
      if (col >= first.size() || first.back() != u'\'') {
        first += u'\'';
        bump_post(ti.IDX);
      }
    } else {
      // A value over several lines has its opening mark on the first line and its closing one at
      // the end of the last; in between, every apostrophe is replaced.
      quote_all(first, col - 1, -1);
      for (int l = ti.LineBeginCompl + 1; l < ti.LineEndCompl && l <= lines.size(); ++l) {
        lines[l - 1].replace(u'\'', u'"');
      }
      if (ti.LineEndCompl >= 1 && ti.LineEndCompl <= lines.size()) {
        QString& last = lines[ti.LineEndCompl - 1];
        quote_all(last, static_cast<int>(last.size()) - 1, -1);
        if (last.isEmpty() || last.back() != u'\'') {
          last += u'\'';
          bump_post(ti.IDX);
        }
      }
    }
  }
  return lines.join(u"\r\n"_s);
}

// Wraps a value that starts behind a lead-in of speech_len characters. With a length of 55 and a
// lead-in of 15 the first line gets 40 characters and the others 55. At most ten lines are kept;
// the rest is dropped.
QString TDBDParams::BreakVar(const QString& var, int speech_len, int length) {
  QString text = var;
  if (speech_len > 0) {
    QString first = text, rest;
    SplitFirstLine(first, rest, std::max(length - speech_len, 1), true, BreakSet());
    text = rest.isEmpty() ? first : first + kCRLF + rest;
  }
  QStringList lines = SplitLines(Wrap(text, length, true));
  while (lines.size() > 10) lines.removeLast();
  return lines.join(kCRLF);
}

AnsiString TDBDParams::BuildGAEB90Text(const QString& text, bool short_text, bool bidder_only, int length) {
  FLastVariablesCutted = 0;
  // Short texts, and texts whose complements are not to be marked, go to the base class.
  if (short_text || !FMarkGAEB90Vars) return TTextParams::BuildGAEB90Text(text, short_text, bidder_only, length);
  // Marking and wrapping store new positions in the set they are given. They work on a copy, so
  // this set still fits the caller's text afterwards.
  TDBDParams copy;
  copy.Assign(this);
  const int width = length >= 1 && length <= 55 ? length : 55;
  const QString marked = TDBDText::MarkVarsForGaeb90(copy, text);
  // Wrapped after the marking, because the apostrophes take up places in the line too. The width
  // is 55 at most; a length out of range also gives 55.
  const TDBDText parts = TDBDText::Create(copy, marked, width);
  FLastVariablesCutted = parts.GetTEOverCount(9);
  copy.PackIdentifiers();
  const QString lines = parts.GetGAEB90Text(bidder_only);
  return lines.isEmpty() ? AnsiString() : EncodeCp1252(lines + kCRLF);
}

// Unlike BuildGAEB90Text this works on the set itself: the positions are stored for the wrapped
// text, so the caller has to go on with the text returned here. FLastVariablesCutted gives the
// number of complements with more than nine lines.
QString TDBDParams::AdjustGAEB90Text(const QString& text, int max_length) {
  const int width = max_length >= 1 && max_length <= 55 ? max_length : 55;
  const TDBDText parts = TDBDText::Create(*this, text, width);
  FLastVariablesCutted = parts.GetTEOverCount(9);
  PackIdentifiers();
  return parts.GetText();
}

// Finds the complements from the marks in front of the lines, given separately in `knrs`, one per
// line of the text, such as "03B". The runs are given to the entries in text order; the number is
// stored as the K-number and is not used to look up the entry.
QString TDBDParams::CorrectGAEB90Text(const QString& text, const QString& knrs) {
  const std::vector<TDBDTextInfo> infos = SortedTextInfos(Kinds({ikBidder, ikOwner}));
  if (infos.empty()) return text;
  QStringList lines = SplitLines(text);
  const QStringList marks = SplitLines(knrs);
  const int count = static_cast<int>(lines.size());
  // The complement number and letter of line i; 0 when the line belongs to none.
  const auto mark_of = [&marks](int i, QChar& letter) {
    if (i < 0 || i >= marks.size()) return 0;
    letter = marks[i].size() > 2 ? marks[i].at(2).toUpper() : QChar();
    if (letter != u'A' && letter != u'B') return 0;
    return std::max(ToInt(marks[i].left(2)), 0);
  };
  bool changed = false;
  size_t next = 0;
  std::vector<TDBDTextInfo> rebuilt;
  for (int i = 0; i < count && next < infos.size();) {
    QChar letter;
    const int n = mark_of(i, letter);
    if (n < 1) {
      ++i;
      continue;
    }
    // Neighbouring lines with the same number and letter are one complement. A change of either
    // begins the next.
    int last = i;
    QChar other;
    while (last + 1 < count && mark_of(last + 1, other) == n && other == letter) ++last;
    TDBDTextInfo ti = infos[next++];
    ti.Complement = true;
    ti.Bidder = letter == u'B';
    ti.LineBeginSpeech = i + 1;
    ti.LineEndPost = last + 1;
    // Until an apostrophe is found, the whole run counts as the value.
    ti.LineBeginCompl = i + 1;
    ti.ColBeginCompl = 1;
    ti.LineEndCompl = last + 1;
    ti.ColBeginPost = 0;
    ti.ColEndPost = 0;
    ti.KNr = QString::number(n);
    for (int l = i; l <= last; ++l) {
      // The first apostrophe in the run opens the value and is taken out, so its place becomes the
      // value's first column: in "Typ: 'abc'" it stands at offset 5, the value begins in column 6,
      // and the text left is "Typ: abc". Without a closing one the value goes to the end of the
      // run.
      const qsizetype q = lines[l].indexOf(u'\'');
      if (q < 0) continue;
      ti.LineBeginCompl = l + 1;
      ti.ColBeginCompl = static_cast<int>(q) + 1;
      lines[l].remove(q, 1);
      changed = true;
      for (int c = l; c <= last; ++c) {
        const QString& line = lines[c];
        const bool closes = line.endsWith(u'\'') && (c > l || line.size() > q);
        if (!closes && c < last) continue;
        ti.LineEndCompl = c + 1;
        if (closes) lines[c].chop(1);
        break;
      }
      break;
    }
    rebuilt.push_back(ti);
    i = last + 1;
  }
  for (TDBDTextInfo& ti : rebuilt) {
    const int l = ti.LineBeginCompl - 1;
    if (ti.ColBeginCompl > 1 && l > 0 && l < count && lines[l].size() < ti.ColBeginCompl - 1) {
      QChar letter;
      const qsizetype q = lines[l].indexOf(u'\'');
      if (mark_of(l, letter) > 0 && q >= 0) {
        ti.ColBeginCompl = static_cast<int>(q) + 1;
      } else {
        lines[l] = lines[l].leftJustified(ti.ColBeginCompl - 1);
        changed = true;
      }
    }
    TDBDIdentifierEx e;
    const TDBDIdentifier& old = FDBDRec.IDs[static_cast<size_t>(ti.IDX)].ID;
    e.ID.PropID = old.PropID;
    e.ID.DataType = old.DataType;
    e.ID.SetCanExtend(true);
    // Number and data type come from the record; the mark supplied only the side and the K-number.
    // The identifier is built anew, so nothing of the old positions remains.
    ti.ID = -old.PropID;
    ti.DataType = old.DataType;
    e.ID.SetTextInfo(ti);
    e.KNr = ti.KNr;
    FDBDRec.IDs[static_cast<size_t>(ti.IDX)] = e;
    changed = true;
  }
  // If nothing was recognised the caller gets the very same text back, with its own line breaks.
  if (!changed) return text;
  if (!rebuilt.empty()) SetModified(true);
  int max_post = 0;
  for (const TDBDTextInfo& ti : rebuilt) max_post = std::max(max_post, ti.LineEndPost);
  QString out = lines.join(kCRLF);
  if (count == max_post && !lines.isEmpty() && lines.last().isEmpty()) out += kCRLF;
  return out;
}

QString TDBDParams::GetInvalidGAEB90Nrs(bool bidder_only) {
  QStringList out;
  for (const TDBDTextInfo& ti : SortedTextInfos(bidder_only ? Kinds({ikBidder}) : Kinds({ikBidder, ikOwner}))) {
    bool ok = false;
    const int k = ti.KNr.trimmed().toInt(&ok);
    // The mark has two places for the number, so those from 100 on are listed, one per line.
    // Without a usable K-number the complement's own number is tested.
    const int n = ok ? k : ti.ID;
    if (n >= 100) out << QString::number(n);
  }
  return out.join(kCRLF);
}

// Takes the bidder's values out of the record lines of a bid and returns the lines that were not
// used. If the set has no bidder complements, the lines come back unchanged and the entries are
// not touched.
QString TDBDParams::ExtractGAEB_90_84_Vars(const QString& gaeb_lines) {
  const std::vector<TDBDTextInfo> bidders = SortedTextInfos(Kinds({ikBidder}));
  if (bidders.empty()) return gaeb_lines;
  ClearEntries(true);
  QStringList lines = SplitLines(gaeb_lines);
  QStringList rest;
  size_t next = 0;
  int k = 0;
  while (k < lines.size()) {
    const QString& l = lines[k];
    bool ok = false;
    const int nr = l.mid(2, 2).trimmed().toInt(&ok);
    // The number stands in the third and fourth place and the letter in the fifth. Lines that do
    // not fit, and those left when all entries are served, go to the rest.
    const bool bidder_line = ok && l.size() >= 5 && l.at(4).toUpper() == u'B';
    if (!bidder_line || next >= bidders.size()) {
      rest << l;
      ++k;
      continue;
    }
    QStringList run;
    while (k < lines.size()) {
      bool ok2 = false;
      const QString& m = lines[k];
      // A value may run over several lines, which carry the same number. The five leading
      // characters are cut from each.
      if (!(m.size() >= 5 && m.at(4).toUpper() == u'B' && m.mid(2, 2).trimmed().toInt(&ok2) == nr && ok2)) break;
      run << m.mid(5);
      ++k;
    }
    const QString joined = run.join(kCRLF);
    // The value is what lies between the first two apostrophes: "2603B'ab" and "2603Bcd'" give
    // "ab" and "cd" on two lines. Text before the first one is the lead-in and is dropped. Without
    // a closing one everything up to the end counts; without any, the value is empty.
    const qsizetype a = joined.indexOf(u'\'');
    QString value;
    if (a >= 0) {
      const qsizetype b = joined.indexOf(u'\'', a + 1);
      value = b < 0 ? joined.mid(a + 1) : joined.mid(a + 1, b - a - 1);
    }
    // The values go to the entries in text order, whatever the number in the lines, and a run
    // without a value still uses up its entry.
    SetEntry(bidders[next++].IDX, value);
  }
  return rest.join(kCRLF);
}
