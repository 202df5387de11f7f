/*
 * Manages the apostrophe-marked gaps of a text as a list of entries, each with a number, a bidder
 * flag, a value and a GUID. Entry and gap belong together by position, so the list has to be built
 * by Init, ReadFromFolder or AddVarNr before values are written into a text or taken from it.
 * SetPosOpts fills existing entries and adds none. Numbers may be left empty and are then derived
 * from the entries before them. The start number, the switch for saving options and the editor are
 * kept in the shared TextParamsConfig, not in the object.
 */
#include "text/RUZU.Lib.TextParams.Std.h"

#include <algorithm>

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

// A string text as the gap scan reads it: RTF becomes its plain text.
QString PlainOf(const QString& text) { return IsRTFText(text) ? RTFToText(text, false) : text; }

}  // namespace

const TTextParamsClass& TStdTextParams::Class() {
  static const TTextParamsClass cls{u"STT"_s, u"TStdTextParams"_s,
                                    [] { return std::unique_ptr<TTextParams>(new TStdTextParams()); }};
  return cls;
}

int TStdTextParams::GetVarStart() { return TextParamsConfig().std_var_start; }

void TStdTextParams::SetVarStart(int value) {
  // Clamped before the cast, since 300 would otherwise wrap to 44 in a uint8_t. As it is, 300
  // becomes 90 and 0 becomes 1.
  TextParamsConfig().std_var_start = static_cast<uint8_t>(std::clamp(value, 1, 90));
}

bool TStdTextParams::GetSavePosOpts() { return TextParamsConfig().std_save_pos_opts; }
void TStdTextParams::SetSavePosOpts(bool value) { TextParamsConfig().std_save_pos_opts = value; }
void TStdTextParams::RegisterEditor(TTextParamsEditProc proc) { TextParamsConfig().std_editor = std::move(proc); }

bool TStdTextParams::GetIsBidderEntry(int idx) { return InRange(idx) && FEntries[static_cast<size_t>(idx)].Bidder; }

QString TStdTextParams::GetEntry(int idx) {
  return InRange(idx) ? FEntries[static_cast<size_t>(idx)].Entry : QString();
}

void TStdTextParams::SetEntry(int idx, const QString& value) {
  if (!InRange(idx)) return;
  // Converted because an apostrophe in the value would be read as a gap border once the value
  // stands in the text.
  QString v = ApostrophesToQuotes(value);
  if (IsRTFText(v)) RemoveLastRTFPar(v);
  TEntry& e = FEntries[static_cast<size_t>(idx)];
  if (e.Entry == v) return;
  e.Entry = v;
  SetModified(true);
}

QString TStdTextParams::GetVarNr(int idx) {
  if (!InRange(idx)) return {};
  // Automatic numbers continue from the number before them.
  QString number;
  // Walks from the first entry because an automatic number depends on those before it; changing
  // one number therefore renumbers the automatic ones that follow. With start 1 the numbers "",
  // "5", "" read as 1, 5, 6.
  for (int i = 0; i <= idx; ++i) {
    const QString own = FEntries[static_cast<size_t>(i)].No.trimmed();
    if (!own.isEmpty()) {
      number = own;
    } else if (i == 0) {
      number = QString::number(GetVarStart());
    } else {
      // After a number that is no integer, counting falls back to the position: behind "x", the
      // entry at index 4 with start 1 gets 4 + 1 - 1 + 1 = 5.
      number = QString::number(ToIntOr(number, i + GetVarStart() - 1) + 1);
    }
  }
  return number;
}

void TStdTextParams::SetVarNr(int idx, const QString& value) {
  // An empty value returns the entry to automatic numbering.
  if (InRange(idx)) FEntries[static_cast<size_t>(idx)].No = value;
}

QString TStdTextParams::GetGUIDs(int idx) { return InRange(idx) ? FEntries[static_cast<size_t>(idx)].GUID : QString(); }

void TStdTextParams::SetGUIDs(int idx, const QString& value) {
  if (InRange(idx)) FEntries[static_cast<size_t>(idx)].GUID = value;
}

QString TStdTextParams::PosOpts() {
  if (!GetSavePosOpts()) return {};
  QStringList items;
  bool any = false;
  for (const TEntry& e : FEntries) {
    QString item = e.No + u';' + (e.Bidder ? u'1' : u'0');
    if (!e.GUID.isEmpty()) item += u';' + e.GUID;
    items << item;
    // A list with nothing but default entries, that is bidder entries without number and GUID,
    // yields an empty string. Once one entry differs, the others are written too, to hold their
    // positions: "V=;1|5;0".
    any = any || !e.No.isEmpty() || !e.Bidder || !e.GUID.isEmpty();
  }
  return any ? u"V="_s + items.join(u'|') : QString();
}

void TStdTextParams::SetPosOpts(const QString& value) {
  if (value.isEmpty()) return;
  QString v;
  bool found = false;
  for (const QString& line : SplitLines(value)) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq >= 0 && line.left(eq).trimmed().compare(u"V"_s, Qt::CaseInsensitive) == 0) {
      v = line.mid(eq + 1);
      found = true;
      // The first "V" line wins; later ones are not looked at.
      break;
    }
  }
  if (!found) return;
  const QStringList items = v.split(u'|');
  // Stops at the shorter of the two lists: surplus items are dropped and surplus entries keep
  // their settings. On an empty list the call has no effect.
  for (qsizetype i = 0; i < items.size() && i < static_cast<qsizetype>(FEntries.size()); ++i) {
    const QStringList parts = items.at(i).split(u';');
    TEntry& e = FEntries[static_cast<size_t>(i)];
    e.No = parts.value(0).trimmed();
    // An item without a flag, such as "5" alone, makes the entry a non-bidder one, although new
    // entries from Init start as the bidder's.
    e.Bidder = parts.size() > 1 && ReadBool(parts.at(1));
    e.GUID = parts.value(2);
  }
}

void TStdTextParams::Assign(const TTextParams* source) {
  // A source of another class leaves the entries alone; the base part is assigned in either case.
  if (const auto* std = dynamic_cast<const TStdTextParams*>(source)) FEntries = std->FEntries;
  TTextParams::Assign(source);
}

void TStdTextParams::Clear() {
  TTextParams::Clear();
  FEntries.clear();
  SetModified(true);
}

int TStdTextParams::Init(const QString& text) {
  bool unpaired = false;
  const auto gaps = ScanGaps(LinesOfString(PlainOf(text)), GapScan::kLine, &unpaired);
  // Replaces the whole list, so earlier numbers, values and GUIDs are lost. New entries belong to
  // the bidder and are numbered automatically.
  FEntries.assign(gaps.size(), TEntry{true, {}, {}, {}});
  // The result is a flag for an unpaired apostrophe, not the number of gaps; EntryCount gives
  // that.
  return unpaired ? 1 : 0;
}

int TStdTextParams::Init(TTextAccessor& ed) {
  bool unpaired = false;
  const auto gaps = ScanGaps(LinesOfAccessor(ed), GapScan::kLine, &unpaired);
  FEntries.assign(gaps.size(), TEntry{true, {}, {}, {}});
  return unpaired ? 1 : 0;
}

int TStdTextParams::IsEntrySelected(const QString& text, int& sel_start, int& sel_length) {
  return GapAtSelection(PlainOf(text), GapScan::kLine, sel_start, sel_length);
}

int TStdTextParams::IsEntrySelected(TTextAccessor& ed) { return GapAtSelection(ed, GapScan::kLine); }

bool TStdTextParams::Qualifies(int idx, bool bidder_only) {
  if (bidder_only ? !GetIsBidderEntry(idx) : !GetIsEntryEditAble(idx)) return false;
  return FReplaceEmptys || !GetEntry(idx).isEmpty();
}

int TStdTextParams::ReplaceEntries(QString& text, bool bidder_only) {
  // The caller's string loses its RTF formatting here, even if no entry qualifies afterwards.
  text = PlainOf(text);
  return ReplaceGaps(
      text, GapScan::kLine, EntryCount(), [&](int i) { return Qualifies(i, bidder_only); },
      [this](int i) { return GetEntry(i); });
}

int TStdTextParams::ReplaceEntries(TTextAccessor& ed, bool bidder_only) {
  return ReplaceGaps(
      ed, GapScan::kLine, EntryCount(), [&](int i) { return Qualifies(i, bidder_only); },
      [this](int i) { return GetEntry(i); });
}

int TStdTextParams::ExtractEntries(TTextAccessor& ed, bool bidder_only) { return ExtractGaps(*this, ed, bidder_only); }

bool TStdTextParams::SelectEntry(TTextAccessor& ed, int idx, bool with_speech) {
  return SelectGap(ed, GapScan::kLine, idx, with_speech);
}

QString TStdTextParams::GetSpeech(const QString& text, int idx) { return SpeechOf(PlainOf(text), GapScan::kLine, idx); }

QString TStdTextParams::GetSpeech(TTextAccessor& ed, int idx) {
  const GapLines lines = LinesOfAccessor(ed);
  const auto gaps = ScanGaps(lines, GapScan::kLine);
  if (idx < 0 || idx >= static_cast<int>(gaps.size())) return {};
  const Gap& g = gaps[static_cast<size_t>(idx)];
  // Taken from the scanned lines, so the selection in the accessor stays as it was. The speech
  // covers just the line on which the gap opens.
  return lines[g.open_line].text.left(g.open_col);
}

void TStdTextParams::Reduce(TTextAccessor& ed, bool bidder_only) {
  if (bidder_only && !BidderEntrysModified()) {
    ed.Clear();
    Clear();
    return;
  }
  // Values are written while gaps and entries still match by position; lines and entries without a
  // value are removed after that.
  ReplaceEntries(ed, bidder_only);
  auto has_value = [&](int i) { return !(bidder_only ? GetBidderEntry(i) : GetEntry(i)).isEmpty(); };
  KeepGapLines(ed, GapScan::kLine, EntryCount(), has_value);
  // Counts down so that a deletion does not move entries that still have to be checked.
  for (int i = EntryCount() - 1; i >= 0; --i) {
    if (!has_value(i)) DeleteEntry(i);
  }
}

TTextParts TStdTextParams::GetTextParts(TTextAccessor& ed, bool short_text) {
  if (short_text) {
    if (ed.IsEmpty() && ed.TextLen() == 0) return {};
    TTextPart whole;
    // The short text is not split at its gaps but returned as one part without number or bidder
    // flag.
    whole.Body = ed.Text();
    return {whole};
  }
  return GapTextParts(ed, [this](int i, TTextPart& p) {
    p.Bidder = GetIsBidderEntry(i);
    p.KNr = ToIntOr(GetVarNr(i), 0);
    p.GUID = GetGUIDs(i);
  });
}

QByteArray TStdTextParams::BuildRTF(TTextAccessor& ed, bool& ta, bool& tb, bool short_text) {
  if (short_text) {
    // Trims the accessor's own content, so the caller's text changes too.
    ed.TrimRight();
    return ed.NativeText();
  }
  const GapLines lines = LinesOfAccessor(ed);
  const auto gaps = ScanGaps(lines, GapScan::kLine);
  std::vector<GapMark> marks;
  // Gaps beyond the last entry get no mark, and entries beyond the last gap are ignored.
  for (int i = 0; i < static_cast<int>(std::min(gaps.size(), FEntries.size())); ++i) {
    (GetIsBidderEntry(i) ? tb : ta) = true;
    marks.push_back(GapMark{gaps[static_cast<size_t>(i)], GetVarNr(i), GetIsBidderEntry(i) ? u"TB"_s : u"TA"_s});
  }
  return MarkGapsRTF(ed, lines, marks);
}

bool TStdTextParams::ReadFromFolder(const TTextParamsFolder& folder) {
  ModifyEventOff off(*this);
  if (folder.xml != nullptr) {
    TXMLNode* stt = folder.xml->SelectNode(TypeName().toLower());
    // Leaves the existing entries in place when the folder holds no such element. An element
    // without children, in contrast, empties the list and counts as success.
    if (stt == nullptr) return false;
    FEntries.clear();
    for (TXMLNode* v = stt->FirstChild(); v != nullptr; v = v->NextSibling()) {
      if (!v->IsElement() || v->NodeName() != u"v"_s) continue;
      TEntry e;
      e.No = v->GetAttrValue(u"n");
      e.Bidder = ReadBool(v->GetAttrValue(u"b"));
      e.GUID = v->GetAttrValue(u"g");
      if (TXMLNode* t = v->SelectNode(u"t")) e.Entry = t->NodeValue();
      FEntries.push_back(e);
    }
    return true;
  }
  if (folder.entry != nullptr) {
    const std::vector<TCustomEntry*> props = folder.entry->GetPropList(u"VNr"_s);
    if (props.empty()) return false;
    FEntries.clear();
    for (TCustomEntry* p : props) {
      const QStringList values = p->GetAsStruct();
      // The stored order is number, flag, value, GUID, while TEntry starts with the flag. The flag
      // must be exactly "1" here; the XML branch goes through ReadBool.
      FEntries.push_back(TEntry{values.value(1) == u"1"_s, values.value(0), values.value(2), values.value(3)});
    }
    return true;
  }
  return false;
}

void TStdTextParams::WriteToFolder(const TTextParamsFolder& folder, bool bidder_only) {
  if (folder.xml != nullptr) {
    DeleteFromFolder(folder);
    TXMLNode* stt = TXMLNode::CreateElement(*folder.xml, TypeName().toLower());
    for (const TEntry& e : FEntries) {
      // Skipped entries leave no placeholder, so after a bidder-only write the stored positions no
      // longer match the gaps of the full text.
      if (bidder_only && !e.Bidder) continue;
      TXMLNode* v = TXMLNode::CreateElement(*stt, u"v");
      v->SetAttrValue(u"n", e.No);
      v->SetAttrValue(u"b", e.Bidder ? u"1" : u"0");
      if (!e.GUID.isEmpty()) v->SetAttrValue(u"g", e.GUID);
      if (!e.Entry.isEmpty()) TXMLNode::CreateElement(*v, u"t", e.Entry);
    }
  } else if (folder.entry != nullptr) {
    for (const TEntry& e : FEntries) {
      if (bidder_only && !e.Bidder) continue;
      folder.entry->AddPropStruct(u"VNr"_s, {e.No, e.Bidder ? u"1"_s : u"0"_s, e.Entry, e.GUID});
    }
  }
}

bool TStdTextParams::Edit(const QString& rtf, int idx, int edit_width) {
  const TTextParamsEditProc& editor = TextParamsConfig().std_editor;
  return editor && GetIsEntryEditAble(idx) && editor(*this, rtf, idx, edit_width);
}

AnsiString TStdTextParams::BuildGAEB90Text(const QString& text, bool short_text, bool bidder_only, int length) {
  // Without entries there are no numbers to mark lines with, so the base class builds them, as it
  // does for the short text.
  if (short_text || FEntries.empty()) return TTextParams::BuildGAEB90Text(text, short_text, bidder_only, length);
  if (length < 1 || length > 55) length = 55;
  QString source = PlainOf(text);
  if (bidder_only) source = ReduceToGaps(source, GapScan::kLine);
  const std::unique_ptr<TAnsiStringList> wrapped = WrapToAnsiLines(source, length);
  QList<AnsiString> out;
  int gap = 0;
  // Carried from line to line, since a gap may be wrapped over several lines and each of them
  // needs its mark.
  bool inside = false;
  for (int i = 0; i < wrapped->Count(); ++i) {
    const AnsiString line = wrapped->Strings(i);
    bool marked = inside;
    bool closed = false;
    for (const char c : line) {
      if (c != '\'') continue;
      if (!inside) {
        inside = true;
        marked = true;
      } else {
        inside = false;
        closed = true;
        // At most one gap is closed per line: in "a 'b' c 'd'" the second pair neither opens nor
        // closes one.
        break;  // further apostrophes on this line are text
      }
    }
    AnsiString prefix = "26   ";
    if (marked) {
      // Brought to two digits: "5" becomes "05", and "123" is cut to "12". GetInvalidGAEB90Nrs
      // lists the numbers that do not fit.
      QString nr = GetVarNr(gap).left(2);
      while (nr.size() < 2) nr.prepend(u'0');
      AnsiString mark = nr.toLatin1() + (GetIsBidderEntry(gap) ? "B" : "A");
      while (mark.size() < 3) mark += ' ';
      prefix = "26" + mark;
    }
    // Moves on after the prefix is built, so the line with the closing apostrophe still carries
    // the number of its own gap.
    if (closed) ++gap;
    const AnsiString full = prefix + line;
    // Position 4 is the letter behind "26" and the two digits; unmarked lines have a blank there
    // and drop out of a bidder-only result.
    if (!bidder_only || (full.size() > 4 && full.at(4) == 'B')) out << full;
  }
  return out.join("\r\n");
}

QString TStdTextParams::ExtractGAEB_90_84_Vars(const QString& gaeb_lines) {
  return ExtractBidLines(*this, gaeb_lines, false);
}

QString TStdTextParams::GetInvalidGAEB90Nrs(bool bidder_only) {
  QStringList invalid;
  for (int i = 0; i < EntryCount(); ++i) {
    if (bidder_only && !GetIsBidderEntry(i)) continue;
    const QString nr = GetVarNr(i);
    const int n = ToIntOr(nr, 0);
    // A number that cannot be read counts as 0 and is reported too. The text as returned by
    // GetVarNr is listed, so "x" and "100" give "x;100".
    if (n < 1 || n > 99) invalid << nr;
  }
  return invalid.join(u';');
}

int TStdTextParams::AddVarNr(const QString& nr, bool bidder) {
  // Appended without a check for duplicates; an empty number makes the entry an automatic one.
  FEntries.push_back(TEntry{bidder, nr, {}, {}});
  return static_cast<int>(FEntries.size()) - 1;
}

void TStdTextParams::DeleteEntry(int idx) {
  if (!InRange(idx)) return;
  FEntries.erase(FEntries.begin() + idx);
  SetModified(true);
}

TStdTextParams::TEntry TStdTextParams::TrueEntry(int idx) const {
  // Returns a copy with the number as stored, which is empty for an automatic one where GetVarNr
  // would give the derived number.
  return InRange(idx) ? FEntries[static_cast<size_t>(idx)] : TEntry{};
}

void TStdTextParams::SetTrueEntry(int idx, const TEntry& entry) {
  // Stores the entry as it is, without the apostrophe conversion and the change report of
  // SetEntry.
  if (InRange(idx)) FEntries[static_cast<size_t>(idx)] = entry;
}
