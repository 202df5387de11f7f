/*
 * Keeps the K-numbers, values and GUIDs that belong to the apostrophe-marked gaps of a text, and
 * moves them between the entry lists, the text itself, an XML or property folder, an option string
 * and GAEB 90 lines. Gaps and entries meet by position, so the order of the long list FKNr and the
 * short list FKNrShort has to follow the text. The lists must be filled, through SetKNrs,
 * SetPosOpts, ReadFromFolder or Init, before the text operations can find a value. The third
 * character of a K-number then decides whether a gap takes part when a call is limited to the
 * bidder.
 */
#include "text/RUZU.Lib.TextParams.StL.h"

#include <algorithm>

#include "foundation/DateTime.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.AnsiStrings_.h"
#include "foundation/Utils.HierPars.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.XML.Simple.h"
#include "text/Utils.RTF.Hlp.h"
#include "text/Utils.RTF.Std.h"
#include "text/Utils.Text.Access.h"
#include "text/internal/TextGaps.h"

using namespace Qt::StringLiterals;
using namespace text::internal;

namespace {

QString RightTrimmed(const QString& s) {
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1).isSpace()) --n;
  return s.left(n);
}

// A K-number without a third character yields a null QChar, which matches none of the role
// characters: "601" gives "1", "60" gives null.
QChar Role(const QString& kno) { return kno.size() >= 3 ? kno.at(2) : QChar(); }

// GUIDs joined by "|" up to the last entry that has one.
QString JoinGUIDs(const std::vector<TStLParams::TEntry>& list) {
  QStringList guids;
  // Entries without a GUID inside the list still take a place, because SetPosOpts splits the
  // string again and assigns by position: a, none, b, none becomes "a||b".
  for (const auto& e : list) guids << e.GUID;
  while (!guids.isEmpty() && guids.back().isEmpty()) guids.removeLast();
  return guids.join(u'|');
}

}  // namespace

// The static is built on the first call and lives until the program ends, so the returned
// reference may be kept.
const TTextParamsClass& TStLParams::Class() {
  static const TTextParamsClass cls{u"STL"_s, u"TStLParams"_s,
                                    [] { return std::unique_ptr<TTextParams>(new TStLParams()); }};
  return cls;
}

void TStLParams::RegisterEditor(TTextParamsEditProc proc) { TextParamsConfig().stl_editor = std::move(proc); }
void TStLParams::RegisterGetKVarNrsProc(TGetKVarNrsProc proc) { TextParamsConfig().stl_get_kvar_nrs = std::move(proc); }
const TStLParams::TGetKVarNrsProc& TStLParams::GetKVarNrsProc() { return TextParamsConfig().stl_get_kvar_nrs; }

bool TStLParams::IsBlankGapText(const QString& text) {
  for (const QChar c : text) {
    // A single other character makes the gap count as filled: "__.__" is blank, "-" is not. A
    // no-break space is not in the list and therefore counts as content.
    if (c != u'\t' && c != u'\n' && c != u'\r' && c != u' ' && c != u'.' && c != u'_') return false;
  }
  return true;
}

// --- entries -----------------------------------------------------------------------------------------

bool TStLParams::GetIsBidderEntry(int idx) {
  if (!InRange(FKNr, idx)) return false;
  const QString& kno = FKNr[static_cast<size_t>(idx)].KNo;
  const QChar r = Role(kno);
  // The length must be exactly three, so "601", "602" and "60B" qualify while "60" and "60A" do
  // not. Role "1" counts here as well, which makes such an entry both a bidder entry and
  // switchable.
  return kno.size() == 3 && (r == u'1' || r == u'2' || r == u'B' || r == u'b');
}

bool TStLParams::GetIsEntrySwitchAble(int idx) { return InRange(FKNr, idx) && Role(FKNr[idx].KNo) == u'1'; }
bool TStLParams::GetIsPossibleBidder(int idx) { return GetIsEntrySwitchAble(idx); }

void TStLParams::SetLibNo(const QString& value) {
  FStLNo.SetLibNo(value);
  SetModified(true);
}

QString TStLParams::GetEntry(int idx) { return InRange(FKNr, idx) ? FKNr[static_cast<size_t>(idx)].Entry : QString(); }

void TStLParams::SetEntry(int idx, const QString& value) {
  if (!InRange(FKNr, idx)) return;
  // Apostrophes mark the gaps in the text, so a value that kept its own would shift the gap
  // borders once ReplaceEntries has written it there.
  QString v = ::ApostrophesToQuotes(value);
  if (IsRTFText(v)) RemoveLastRTFPar(v);
  TEntry& e = FKNr[static_cast<size_t>(idx)];
  // Compared after the conversion, since the stored value went through the same steps. Setting the
  // same raw value twice thus reports no second change.
  if (e.Entry == v) return;
  e.Entry = v;
  SetModified(true);
}

QString TStLParams::GetEntryShort(int idx) {
  return InRange(FKNrShort, idx) ? FKNrShort[static_cast<size_t>(idx)].Entry : QString();
}

void TStLParams::SetEntryShort(int idx, const QString& value) {
  if (!InRange(FKNrShort, idx)) return;
  // The short value gets the same apostrophe conversion as the long one, but no RTF paragraph is
  // removed from it.
  const QString v = ::ApostrophesToQuotes(value);
  TEntry& e = FKNrShort[static_cast<size_t>(idx)];
  if (e.Entry == v) return;
  e.Entry = v;
  SetModified(true);
}

QString TStLParams::GetKNr(int idx) { return GetFullKNr(idx).left(2); }
QString TStLParams::GetKNrShort(int idx) {
  return InRange(FKNrShort, idx) ? FKNrShort[static_cast<size_t>(idx)].KNo.left(2) : QString();
}
QString TStLParams::GetFullKNr(int idx) { return InRange(FKNr, idx) ? FKNr[static_cast<size_t>(idx)].KNo : QString(); }

QString TStLParams::GetGUIDs(int idx) { return InRange(FKNr, idx) ? FKNr[static_cast<size_t>(idx)].GUID : QString(); }
void TStLParams::SetGUIDs(int idx, const QString& value) {
  if (InRange(FKNr, idx)) FKNr[static_cast<size_t>(idx)].GUID = value;
}
QString TStLParams::GetGUIDsShort(int idx) {
  return InRange(FKNrShort, idx) ? FKNrShort[static_cast<size_t>(idx)].GUID : QString();
}
void TStLParams::SetGUIDsShort(int idx, const QString& value) {
  if (InRange(FKNrShort, idx)) FKNrShort[static_cast<size_t>(idx)].GUID = value;
}

int TStLParams::AddTo(std::vector<TEntry>& list, const QString& knr) {
  const QString head = RightTrimmed(knr.left(3));
  // The first two characters must still be two after trimming on the right: "60" and "601" pass,
  // "6" and "6 " are refused. Callers that pass the -1 on to a setter rely on its range check.
  if (head.size() < 2 || RightTrimmed(knr.left(2)).size() != 2) return -1;
  const QString two = knr.left(2);
  for (size_t i = 0; i < list.size(); ++i) {
    // The role plays no part in the comparison, and an existing entry stays as it is. With "601"
    // in the list, adding "60B" returns the index of "601" and its role remains "1".
    if (list[i].KNo.startsWith(two)) return static_cast<int>(i);
  }
  list.push_back(TEntry{knr, {}, {}});
  SetModified(true);
  return static_cast<int>(list.size()) - 1;
}

int TStLParams::AddKNr(const QString& knr) { return AddTo(FKNr, knr); }
int TStLParams::AddKNrShort(const QString& knr) { return AddTo(FKNrShort, knr); }

int TStLParams::IndexOf(const QString& var_nr) {
  const QString two = RightTrimmed(var_nr.left(2));
  for (size_t i = 0; i < FKNr.size(); ++i) {
    // Because the role is left out, "60B" finds an entry stored as "601". An empty or
    // one-character argument finds nothing among entries made by AddTo, whose numbers have two
    // characters at least.
    if (FKNr[i].KNo.left(2) == two) return static_cast<int>(i);
  }
  return -1;
}

int TStLParams::IndexOfShort(const QString& var_nr) {
  const QString two = RightTrimmed(var_nr.left(2));
  for (size_t i = 0; i < FKNrShort.size(); ++i) {
    if (FKNrShort[i].KNo.left(2) == two) return static_cast<int>(i);
  }
  return -1;
}

// The role is dropped here, so feeding the result back through SetKNrs would turn "601" into "60".
// FullKNrs is the form that keeps it.
QString TStLParams::KNrs() {
  QStringList out;
  for (const TEntry& e : FKNr) {
    if (!e.KNo.left(2).isEmpty()) out << e.KNo.left(2);
  }
  return out.join(u'\n');
}

void TStLParams::SetKNrs(const QString& lines) {
  FKNr.clear();
  // AddKNr leaves out lines that are too short and repeated numbers: "601", "60B" and "7" end up
  // as the single entry "601". Values and GUIDs of the former entries are gone after this.
  for (const QString& line : SplitLines(lines)) AddKNr(line);
}

QString TStLParams::KNrShorts() {
  QStringList out;
  for (const TEntry& e : FKNrShort) {
    if (!e.KNo.left(2).isEmpty()) out << e.KNo.left(2);
  }
  return out.join(u'\n');
}

void TStLParams::SetKNrShorts(const QString& lines) {
  FKNrShort.clear();
  for (const QString& line : SplitLines(lines)) AddKNrShort(line);
}

QString TStLParams::FullKNrs() {
  QStringList out;
  for (const TEntry& e : FKNr) out << e.KNo;
  return out.join(u'\n');
}

void TStLParams::DeleteEntry(bool short_list, int idx) {
  std::vector<TEntry>& list = short_list ? FKNrShort : FKNr;
  if (!InRange(list, idx)) return;
  // Later entries move down by one, so a loop that deletes several must run from the end, as
  // Reduce does.
  list.erase(list.begin() + idx);
  SetModified(true);
}

// --- number --------------------------------------------------------------------------------------------

void TStLParams::SetSTLNo(const TStLNo& no) {
  FStLNo = no;
  SetModified(true);
}

void TStLParams::SetLB(const QString& value) {
  if (value == FStLNo.FLB) return;
  FStLNo.SetLB(value);
  SetModified(true);
}

void TStLParams::SetMonth(const QString& value) {
  if (value == FStLNo.Month) return;
  FStLNo.Month = value;
  SetModified(true);
}

void TStLParams::SetYear(const QString& value) {
  if (value == FStLNo.Year) return;
  FStLNo.Year = value;
  SetModified(true);
}

void TStLParams::SetVersion(const QString& value) {
  FStLNo.FVersion = value;
  SetModified(true);
}

int TStLParams::YearFull() const {
  int32_t year = 0;
  if (!TryStrToInt(FStLNo.Year.trimmed(), year)) return -1;
  // A year outside 0 to 99 is taken as already complete and returned unchanged.
  if (year < 0 || year > 99) return year;
  const int window = ProgramFormatSettings().TwoDigitYearCenturyWindow;
  const int current = DecodeDate(Now()).year;
  // Places the year in the century of current - window, then moves it up by 100 if it falls before
  // that year. With window 50 in 2024 the border is 1974: 80 gives 1980 and stays, 30 gives 1930
  // and becomes 2030. With window 0 there is no second step.
  int full = year + 100 * ((current - window) / 100);
  if (window > 0 && full < current - window) full += 100;
  return full;
}

void TStLParams::SetAsGAEBNo(const QString& value) {
  FStLNo.SetGAEBNo(value);
  SetModified(true);
}

QString TStLParams::GetTNr(int idx) const {
  return idx >= 1 && idx <= FStLNo.T.size() ? FStLNo.T.at(idx - 1) : QString();
}

void TStLParams::SetTNr(int idx, const QString& value) {
  // A missing part reads as empty, so setting an empty value beyond the end returns here and does
  // not lengthen the list. Part 3 set on an empty list, however, yields two empty parts before it.
  if (idx < 1 || GetTNr(idx) == value) return;
  while (FStLNo.T.size() < idx) FStLNo.T << QString();
  FStLNo.T[idx - 1] = value;
}

// --- copies --------------------------------------------------------------------------------------------

void TStLParams::Assign(const TTextParams* source) {
  if (const auto* stl = dynamic_cast<const TStLParams*>(source)) {
    // Clear also runs TTextParams::Clear, so it must come before the base Assign at the end, or it
    // would act on what that has copied. A source of another class leaves the number and both
    // lists untouched.
    Clear();
    FStLNo = stl->FStLNo;
    FKNr = stl->FKNr;
    FKNrShort = stl->FKNrShort;
  }
  TTextParams::Assign(source);
}

int TStLParams::AssignEqual(TTextParams* source, bool bidder_only) {
  const int count = TTextParams::AssignEqual(source, bidder_only);
  if (auto* stl = dynamic_cast<TStLParams*>(source); stl != nullptr && !bidder_only) {
    // A short number of the source that does not exist here gives index -1, which SetEntryShort
    // ignores, so no entry is added. The returned count comes from the base class and leaves the
    // short entries out.
    for (const TEntry& e : stl->FKNrShort) SetEntryShort(IndexOfShort(e.KNo), e.Entry);
  }
  return count;
}

void TStLParams::Clear() {
  TTextParams::Clear();
  FStLNo.SetLibNo(QString());
  FKNr.clear();
  FKNrShort.clear();
  SetModified(true);
}

void TStLParams::MarkBidders() {
  for (int i = 0; i < EntryCount(); ++i) {
    // A filled switchable entry becomes firmly the bidder's: "601" with the value "12" turns into
    // "60B" and is no longer switchable. With "...." as its value it stays "601".
    if (GetIsBidderEntry(i) && !IsBlankGapText(GetBidderEntry(i))) FKNr[static_cast<size_t>(i)].KNo = GetKNr(i) + u'B';
  }
}

int TStLParams::Init(const QString& text) {
  // For other number types the existing entries must survive, so the return comes before the lists
  // are cleared.
  if (FStLNo.FTyp != stStutLB) return 0;
  const QString plain = IsRTFText(text) ? RTFToText(text, false) : text;
  // Counts one gap fewer than there are apostrophes, with zero as the lower bound: no or one
  // apostrophe gives 0, two give 1, five give 4 and thus the numbers "60" to "63".
  const int gaps = std::max(static_cast<int>(plain.count(u'\'')) - 1, 0);
  FKNr.clear();
  FKNrShort.clear();
  // K-numbers have two digits: the gaps after the 40th get no entry (a third digit would read as a
  // role, and "100" to "109" would all read as "10").
  const int made = std::min(gaps, 40);
  for (int k = 0; k < made; ++k) FKNr.push_back(TEntry{QString::number(60 + k), {}, {}});
  if (made > 0) SetModified(true);
  return made;
}

// --- text operations -------------------------------------------------------------------------------------

bool TStLParams::Qualifies(int idx, bool bidder_only) {
  if (bidder_only ? !GetIsBidderEntry(idx) : !GetIsEntryEditAble(idx)) return false;
  // FReplaceEmptys lets an empty entry through as well, so that it can overwrite what stands in
  // the gap. Without it, gaps without a value keep their text.
  return FReplaceEmptys || !GetEntry(idx).isEmpty();
}

int TStLParams::IsEntrySelected(const QString& text, int& sel_start, int& sel_length) {
  // For RTF input the selection refers to the plain text made from it, not to positions in the RTF
  // source.
  return GapAtSelection(IsRTFText(text) ? RTFToText(text, false) : text, GapScan::kLine, sel_start, sel_length);
}

int TStLParams::IsEntrySelected(TTextAccessor& ed) { return GapAtSelection(ed, GapScan::kLine); }

int TStLParams::ReplaceEntries(QString& text, bool bidder_only) {
  return ReplaceGaps(
      text, GapScan::kPair, EntryCount(), [&](int i) { return Qualifies(i, bidder_only); },
      [this](int i) { return GetEntry(i); });
}

int TStLParams::ReplaceEntries(TTextAccessor& ed, bool bidder_only) {
  return ReplaceGaps(
      ed, GapScan::kPair, EntryCount(), [&](int i) { return Qualifies(i, bidder_only); },
      [this](int i) { return GetEntry(i); });
}

bool TStLParams::SelectEntry(TTextAccessor& ed, int idx, bool with_speech) {
  return SelectGap(ed, GapScan::kPair, idx, with_speech);
}

int TStLParams::ExtractEntries(TTextAccessor& ed, bool bidder_only) { return ExtractGaps(*this, ed, bidder_only); }

QString TStLParams::GetSpeech(const QString& text, int idx) { return SpeechOf(text, GapScan::kPair, idx); }

QString TStLParams::GetSpeech(TTextAccessor& ed, int idx) {
  if (!SelectEntry(ed, idx, false)) return {};
  // Steps back by one from the start of the selected gap so that the character in front of it
  // stays out of the speech. With the line starting at 100 and the selection at 113, open is 112
  // and the speech covers the 12 characters from 100 to 111.
  const int open = ed.SelStart() - 1;
  const int line_start = ed.LineIndex(ed.LineFromChar(open));
  if (line_start < 0 || line_start >= open) return {};
  // Reading goes through the selection, so afterwards the speech is selected in the accessor and
  // not the gap.
  ed.SetSelStart(line_start);
  ed.SetSelLength(open - line_start);
  return ed.SelNativeTextW();
}

void TStLParams::Reduce(TTextAccessor& ed, bool bidder_only) {
  // Without a modified bidder entry there is nothing to hand over, so both the text and the long
  // entries are emptied. The short list stays.
  if (bidder_only && !BidderEntrysModified()) {
    ed.Clear();
    FKNr.clear();
    return;
  }
  // The values go into the text first, while gaps and entries still match by position. Dropping
  // lines or entries earlier would break that match.
  ReplaceEntries(ed, bidder_only);
  auto has_value = [&](int i) { return !(bidder_only ? GetBidderEntry(i) : GetEntry(i)).isEmpty(); };
  if (!KeepGapLines(ed, GapScan::kPair, EntryCount(), has_value)) return;
  // Runs downwards because has_value reads the live list by index: a deletion at i moves just the
  // entries already checked.
  for (int i = EntryCount() - 1; i >= 0; --i) {
    if (!has_value(i)) DeleteEntry(false, i);
  }
}

TTextParts TStLParams::GetTextParts(TTextAccessor& ed, bool short_text) {
  return GapTextParts(ed, [this, short_text](int i, TTextPart& p) {
    p.Bidder = !short_text && GetIsBidderEntry(i);
    // A missing K-number or one that is no number becomes 0.
    p.KNr = ToIntOr(short_text ? GetKNrShort(i) : GetKNr(i), 0);
    p.GUID = short_text ? GetGUIDsShort(i) : GetGUIDs(i);
  });
}

QByteArray TStLParams::BuildRTF(TTextAccessor& ed, bool& ta, bool& tb, bool short_text) {
  QStringList knrs;
  // The short text is marked without roles, so its gaps end up as "TA" below.
  for (const TEntry& e : short_text ? FKNrShort : FKNr) knrs << (short_text ? e.KNo.left(2) : e.KNo);
  const GapLines lines = LinesOfAccessor(ed);
  // Each gap takes the next K-number of the list that differs from the one before; when the list is
  // used up the marking ends.
  std::vector<GapMark> marks;
  qsizetype next = 0;
  for (const Gap& g : ScanGaps(lines, GapScan::kLine)) {
    while (next < knrs.size() && next > 0 && knrs.at(next) == knrs.at(next - 1)) ++next;
    if (next >= knrs.size()) break;
    // With the list 60, 60, 61 the first gap gets 60, the second skips the repetition and gets 61,
    // and a third gap ends the loop without a mark.
    const QString knr = knrs.at(next++);
    const QChar role = Role(knr);
    QString kind = u"TA"_s;
    if (role == u'1') {
      const int idx = IndexOf(knr);
      const bool filled = idx >= 0 && GetIsBidderEntry(idx) && !GetEntry(idx).isEmpty();
      // A switchable gap goes to the bidder when its entry has a value or when the text still
      // shows a placeholder. Fixed text in the gap with no entry value keeps it "TA".
      if (filled || IsBlankGapText(GapValue(lines, g))) kind = u"TB"_s;
    } else if (role == u'2' || role == u'B' || role == u'b') {
      kind = u"TB"_s;
    }
    (kind == u"TB"_s ? tb : ta) = true;
    // The flags ta and tb are set to true at most and not reset here, so the caller has to
    // initialise them.
    marks.push_back(GapMark{g, knr.left(2), kind});
  }
  return MarkGapsRTF(ed, lines, marks);
}

// --- stored forms ------------------------------------------------------------------------------------------

bool TStLParams::Written(int idx, bool bidder_only) {
  return !bidder_only || GetIsBidderEntry(idx) || GetIsEntrySwitchAble(idx);
}

bool TStLParams::ReadFromFolder(const TTextParamsFolder& folder) {
  // Lives until the function returns and so spans the SetModified calls made by Clear and the
  // setters below.
  ModifyEventOff off(*this);
  if (folder.xml != nullptr) {
    TXMLNode* stl = folder.xml->SelectNode(TypeName().toLower());
    // Returns before Clear, so a folder without this element leaves the object as it was.
    if (stl == nullptr) return false;
    Clear();
    SetLibNo(RightTrimmed(stl->GetAttrValue(u"ln")));
    for (TXMLNode* v = stl->FirstChild(); v != nullptr; v = v->NextSibling()) {
      if (!v->IsElement()) continue;
      const bool is_short = v->NodeName() == u"vs"_s;
      if (!is_short && v->NodeName() != u"v"_s) continue;
      const int idx = is_short ? AddKNrShort(v->GetAttrValue(u"n")) : AddKNr(v->GetAttrValue(u"n"));
      // A number that is too short is skipped with its value. A repeated one yields the index of
      // the first, whose GUID and value are then overwritten.
      if (idx < 0) continue;
      TXMLNode* t = v->SelectNode(u"t");
      if (is_short) {
        SetGUIDsShort(idx, v->GetAttrValue(u"g"));
        if (t != nullptr) SetEntryShort(idx, t->NodeValue());
      } else {
        SetGUIDs(idx, v->GetAttrValue(u"g"));
        if (t != nullptr) SetEntry(idx, t->NodeValue());
      }
    }
    // The number decides on success: entries may have been read and the result is still false when
    // it is empty.
    return !LibNo().isEmpty();
  }
  if (folder.entry != nullptr) {
    Clear();
    SetLibNo(RightTrimmed(folder.entry->GetPropVal(u"SNr"_s)));
    for (TCustomEntry* p : folder.entry->GetPropList(u"KNr"_s)) {
      const QStringList v = p->GetAsStruct();
      // The index may be -1 here; the two setters below ignore it. Fields absent from the struct
      // come back from value() as empty strings.
      const int idx = AddKNr(v.value(0));
      SetEntry(idx, v.value(1));
      SetGUIDs(idx, v.value(2));
    }
    for (TCustomEntry* p : folder.entry->GetPropList(u"KNrs"_s)) {
      const QStringList v = p->GetAsStruct();
      const int idx = AddKNrShort(v.value(0));
      SetEntryShort(idx, v.value(1));
      SetGUIDsShort(idx, v.value(2));
    }
    return !LibNo().isEmpty();
  }
  return false;
}

void TStLParams::WriteToFolder(const TTextParamsFolder& folder, bool bidder_only) {
  if (folder.xml != nullptr) {
    // The old element has to go first, or the folder would hold two and reading might find the
    // outdated one.
    DeleteFromFolder(folder);
    TXMLNode* stl = TXMLNode::CreateElement(*folder.xml, TypeName().toLower());
    stl->SetAttrValue(u"ln", LibNo());
    auto write = [stl](const TEntry& e, QStringView name) {
      TXMLNode* v = TXMLNode::CreateElement(*stl, name);
      v->SetAttrValue(u"n", e.KNo);
      if (!e.GUID.isEmpty()) v->SetAttrValue(u"g", e.GUID);
      if (!e.Entry.isEmpty()) TXMLNode::CreateElement(*v, u"t", e.Entry);
    };
    for (int i = 0; i < EntryCount(); ++i) {
      if (Written(i, bidder_only)) write(FKNr[static_cast<size_t>(i)], u"v");
    }
    // Short entries carry no bidder role, so a bidder-only write leaves them out.
    if (!bidder_only) {
      for (const TEntry& e : FKNrShort) write(e, u"vs");
    }
  } else if (folder.entry != nullptr) {
    folder.entry->AddProp(u"SNr"_s, LibNo());
    for (int i = 0; i < EntryCount(); ++i) {
      const TEntry& e = FKNr[static_cast<size_t>(i)];
      // The order number, value, GUID is what ReadFromFolder expects by position; change both
      // together.
      if (Written(i, bidder_only)) folder.entry->AddPropStruct(u"KNr"_s, {e.KNo, e.Entry, e.GUID});
    }
    if (!bidder_only) {
      for (const TEntry& e : FKNrShort) folder.entry->AddPropStruct(u"KNrs"_s, {e.KNo, e.Entry, e.GUID});
    }
  }
}

bool TStLParams::Edit(const QString& rtf, int idx, int edit_width) {
  const TTextParamsEditProc& editor = TextParamsConfig().stl_editor;
  return editor && GetIsEntryEditAble(idx) && editor(*this, rtf, idx, edit_width);
}

QString TStLParams::PosOpts() {
  QStringList lines;
  auto add = [&lines](const QString& name, const QString& value) {
    // Empty values get no line. Two long entries "601" and "61" without GUIDs give "K=601|61", and
    // no "G" line follows.
    if (!value.isEmpty()) lines << name + u'=' + value;
  };
  add(u"StL"_s, LibNo());
  QStringList shorts, longs;
  for (const TEntry& e : FKNrShort) shorts << e.KNo.left(2);
  for (const TEntry& e : FKNr) longs << e.KNo;
  add(u"KS"_s, shorts.join(u'|'));
  add(u"K"_s, longs.join(u'|'));
  add(u"V"_s, FStLNo.FVersion);
  add(u"GS"_s, JoinGUIDs(FKNrShort));
  add(u"G"_s, JoinGUIDs(FKNr));
  return lines.join(u'\n');
}

void TStLParams::SetPosOpts(const QString& value) {
  if (value.isEmpty()) return;
  // Clear wipes the number, so it is saved and put back. A "StL" line in the value is not read;
  // the number present before the call stays in force.
  const QString number = LibNo();
  Clear();
  FStLNo.SetLibNo(number);
  // GUIDs are held back until the loop ends: they are assigned by position, and a later "K" or
  // "KS" line would rebuild the list and lose them.
  QString guids, guids_short;
  for (const QString& line : SplitLines(value)) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) continue;
    const QString name = line.left(eq).trimmed();
    const QString v = line.mid(eq + 1);
    if (name == u"KS"_s) {
      SetKNrShorts(QString(v).replace(u'|', u'\n'));
    } else if (name == u"K"_s) {
      SetKNrs(QString(v).replace(u'|', u'\n'));
    } else if (name == u"V"_s) {
      FStLNo.FVersion = v.trimmed();
    } else if (name == u"G"_s) {
      guids = v;
    } else if (name == u"GS"_s) {
      guids_short = v;
    }
  }
  SetGUIDsAr(guids.split(u'|'));
  SetGUIDsShortAr(guids_short.split(u'|'));
}

AnsiString TStLParams::BuildGAEB90Text(const QString& text, bool short_text, bool bidder_only, int length) {
  const int limit = short_text ? 70 : 55;
  if (bidder_only && (short_text || BidderEntryCount() == 0)) return {};
  // The limits leave room for the marks: a long line is 2 + 3 + 55 characters, a short one 2 + 70
  // + 2, 60 and 74 in total.
  if (length < 1 || length > limit) length = limit;
  const QString plain = IsRTFText(text) ? RTFToText(text, false) : text;
  const QString source = bidder_only ? ReduceToGaps(plain, GapScan::kPair) : plain;
  // Gaps of the unreduced text, for the mark of a switchable entry that is no bidder entry.
  const GapLines unreduced = LinesOfString(plain);
  const auto unreduced_gaps = ScanGaps(unreduced, GapScan::kPair);
  auto mark = [&](int g) -> AnsiString {
    if (short_text) {
      const QString nr = GetKNrShort(g);
      return nr.isEmpty() ? AnsiString() : nr.rightJustified(2, u'0').toLatin1();
    }
    const QString nr = GetKNr(g);
    // Three blanks take the place of number and letter, so the text still starts in the same
    // column.
    if (nr.isEmpty()) return "   ";
    bool bidder = GetIsBidderEntry(g);
    // Reached with a true result just for numbers longer than three characters, since
    // GetIsBidderEntry already accepts exactly three with role "1".
    if (!bidder && GetIsEntrySwitchAble(g)) {
      bidder = g < static_cast<int>(unreduced_gaps.size()) &&
               IsBlankGapText(GapValue(unreduced, unreduced_gaps[static_cast<size_t>(g)]));
    }
    return nr.rightJustified(2, u'0').toLatin1() + (bidder ? "B" : "A");
  };
  const std::unique_ptr<TAnsiStringList> wrapped = WrapToAnsiLines(source, length);
  QList<AnsiString> out;
  int gap = 0;
  bool open = false;
  for (int i = 0; i < wrapped->Count(); ++i) {
    const AnsiString line = wrapped->Strings(i);
    const qsizetype apostrophes = line.count('\'');
    AnsiString full;
    if (open || apostrophes > 0) {
      // The mark stands behind the padded text in the short form and in front of it in the long
      // form: number "601" gives "2660B" followed by the line.
      full = short_text ? "25" + line.leftJustified(70, ' ') + mark(gap) : "26" + mark(gap) + line;
    } else {
      full = (short_text ? "25" : "26   ") + line;
    }
    if (open) {
      // A line that continues a gap closes it at its first apostrophe and counts one gap, whatever
      // further apostrophes it holds.
      if (apostrophes > 0) {
        open = false;
        ++gap;
      }
    } else if (apostrophes >= 2) {
      ++gap;
    } else if (apostrophes == 1) {
      open = true;
    }
    // Position 4 is the letter behind "26" and the two digits, so lines marked "A" or without a
    // mark drop out.
    if (!bidder_only || (full.size() > 4 && full.at(4) == 'B')) out << full;
  }
  return out.join("\r\n");
}

QString TStLParams::ExtractGAEB_90_84_Vars(const QString& gaeb_lines) {
  return ExtractBidLines(*this, gaeb_lines, true);
}
