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
  for (int i = 0; i <= idx; ++i) {
    const QString own = FEntries[static_cast<size_t>(i)].No.trimmed();
    if (!own.isEmpty()) {
      number = own;
    } else if (i == 0) {
      number = QString::number(GetVarStart());
    } else {
      number = QString::number(ToIntOr(number, i + GetVarStart() - 1) + 1);
    }
  }
  return number;
}

void TStdTextParams::SetVarNr(int idx, const QString& value) {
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
      break;
    }
  }
  if (!found) return;
  const QStringList items = v.split(u'|');
  for (qsizetype i = 0; i < items.size() && i < static_cast<qsizetype>(FEntries.size()); ++i) {
    const QStringList parts = items.at(i).split(u';');
    TEntry& e = FEntries[static_cast<size_t>(i)];
    e.No = parts.value(0).trimmed();
    e.Bidder = parts.size() > 1 && ReadBool(parts.at(1));
    e.GUID = parts.value(2);
  }
}

void TStdTextParams::Assign(const TTextParams* source) {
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
  FEntries.assign(gaps.size(), TEntry{true, {}, {}, {}});
  return unpaired ? 1 : 0;
}

int TStdTextParams::Init(TTextAccessor& ed) {
  bool unpaired = false;
  const auto gaps = ScanGaps(LinesOfAccessor(ed), GapScan::kLine, &unpaired);
  FEntries.assign(gaps.size(), TEntry{true, {}, {}, {}});
  return unpaired ? 1 : 0;
}

int TStdTextParams::IsEntrySelected(const QString& text, int& sel_start, int& sel_length) {
  const GapLines lines = LinesOfString(PlainOf(text));
  const auto gaps = ScanGaps(lines, GapScan::kLine);
  const int found = GapAtSelection(lines, gaps, sel_start, sel_length);
  if (found >= 0) {
    const Gap& g = gaps[static_cast<size_t>(found)];
    sel_start = SpanStart(lines, g) + 2;
    sel_length = SpanEnd(lines, g) - SpanStart(lines, g) - 2;
  }
  return found;
}

int TStdTextParams::IsEntrySelected(TTextAccessor& ed) {
  const GapLines lines = LinesOfAccessor(ed);
  return GapAtSelection(lines, ScanGaps(lines, GapScan::kLine), ed.SelStart(), ed.SelLength());
}

bool TStdTextParams::Qualifies(int idx, bool bidder_only) {
  if (bidder_only ? !GetIsBidderEntry(idx) : !GetIsEntryEditAble(idx)) return false;
  return FReplaceEmptys || !GetEntry(idx).isEmpty();
}

int TStdTextParams::ReplaceEntries(QString& text, bool bidder_only) {
  text = PlainOf(text);
  const GapLines lines = LinesOfString(text);
  const auto gaps = ScanGaps(lines, GapScan::kLine);
  int count = 0;
  for (int i = static_cast<int>(std::min(gaps.size(), FEntries.size())) - 1; i >= 0; --i) {
    if (!Qualifies(i, bidder_only)) continue;
    const Gap& g = gaps[static_cast<size_t>(i)];
    const int open = OpenPos(lines, g);
    text.replace(open + 1, ClosePos(lines, g) - open - 1, PlainOf(GetEntry(i)));
    ++count;
  }
  return count;
}

int TStdTextParams::ReplaceEntries(TTextAccessor& ed, bool bidder_only) {
  const GapLines lines = LinesOfAccessor(ed);
  const auto gaps = ScanGaps(lines, GapScan::kLine);
  int count = 0;
  for (int i = static_cast<int>(std::min(gaps.size(), FEntries.size())) - 1; i >= 0; --i) {
    if (!Qualifies(i, bidder_only)) continue;
    const Gap& g = gaps[static_cast<size_t>(i)];
    const int open = OpenPos(lines, g);
    ed.SetSelStart(open + 1);
    ed.SetSelLength(ClosePos(lines, g) - open - 1);
    ed.SetSelNativeTextW(GetEntry(i));
    ++count;
  }
  return count;
}

int TStdTextParams::ExtractEntries(TTextAccessor& ed, bool bidder_only) {
  // Every entry of the asked role takes its gap's text; an empty gap empties it.
  int count = 0;
  for (int i = 0; i < EntryCount(); ++i) {
    if (bidder_only ? !GetIsBidderEntry(i) : !GetIsEntryEditAble(i)) continue;
    SetEntry(i, SelectEntry(ed, i, false) ? ed.SelNativeTextW() : QString());
    ++count;
  }
  return count;
}

bool TStdTextParams::SelectEntry(TTextAccessor& ed, int idx, bool with_speech) {
  const GapLines lines = LinesOfAccessor(ed);
  const auto gaps = ScanGaps(lines, GapScan::kLine);
  if (idx < 0 || idx >= static_cast<int>(gaps.size())) return false;
  const Gap& g = gaps[static_cast<size_t>(idx)];
  if (with_speech) {
    ed.SetSelStart(SpanStart(lines, g));
    ed.SetSelLength(SpanEnd(lines, g) - SpanStart(lines, g));
  } else {
    ed.SetSelStart(OpenPos(lines, g) + 1);
    ed.SetSelLength(ClosePos(lines, g) - OpenPos(lines, g) - 1);
  }
  return true;
}

QString TStdTextParams::GetSpeech(const QString& text, int idx) {
  const GapLines lines = LinesOfString(PlainOf(text));
  const auto gaps = ScanGaps(lines, GapScan::kLine);
  if (idx < 0 || idx >= static_cast<int>(gaps.size())) return {};
  const Gap& g = gaps[static_cast<size_t>(idx)];
  return lines[g.open_line].text.left(g.open_col);
}

QString TStdTextParams::GetSpeech(TTextAccessor& ed, int idx) {
  const GapLines lines = LinesOfAccessor(ed);
  const auto gaps = ScanGaps(lines, GapScan::kLine);
  if (idx < 0 || idx >= static_cast<int>(gaps.size())) return {};
  const Gap& g = gaps[static_cast<size_t>(idx)];
  return lines[g.open_line].text.left(g.open_col);
}

void TStdTextParams::Reduce(TTextAccessor& ed, bool bidder_only) {
  if (bidder_only && !BidderEntrysModified()) {
    ed.Clear();
    Clear();
    return;
  }
  ReplaceEntries(ed, bidder_only);
  const GapLines lines = LinesOfAccessor(ed);
  const auto gaps = ScanGaps(lines, GapScan::kLine);
  auto has_value = [&](int i) { return !(bidder_only ? GetBidderEntry(i) : GetEntry(i)).isEmpty(); };
  QStringList blocks;
  for (int i = 0; i < static_cast<int>(std::min(gaps.size(), FEntries.size())); ++i) {
    if (!has_value(i)) continue;
    const Gap& g = gaps[static_cast<size_t>(i)];
    ed.SetSelStart(SpanStart(lines, g));
    ed.SetSelLength(SpanEnd(lines, g) - SpanStart(lines, g));
    blocks << ed.SelNativeTextW();
  }
  ed.Clear();
  for (qsizetype b = 0; b < blocks.size(); ++b) {
    ed.GotoEndOfControl();
    if (b > 0) {
      ed.SetSelText(u"\r\n"_s);
      ed.GotoEndOfControl();
    }
    ed.SetSelNativeTextW(blocks.at(b));
  }
  for (int i = EntryCount() - 1; i >= 0; --i) {
    if (!has_value(i)) DeleteEntry(i);
  }
}

TTextParts TStdTextParams::GetTextParts(TTextAccessor& ed, bool short_text) {
  TTextParts parts;
  if (ed.IsEmpty() && ed.TextLen() == 0) return parts;
  if (short_text) {
    TTextPart whole;
    whole.Body = ed.Text();
    parts.push_back(whole);
    return parts;
  }
  const GapLines lines = LinesOfAccessor(ed);
  const auto gaps = ScanGaps(lines, GapScan::kLine);
  auto plain = [&](int from, int to) {  // lines [from, to] as a plain part when not empty
    QStringList text;
    for (int l = from; l <= to; ++l) text << lines[static_cast<size_t>(l)].text;
    const QString body = text.join(u"\r\n"_s);
    if (body.isEmpty()) return;
    TTextPart p;
    p.Body = body;
    parts.push_back(p);
  };
  int next_line = 0;
  for (size_t i = 0; i < gaps.size(); ++i) {
    const Gap& g = gaps[i];
    plain(next_line, g.open_line - 1);
    TTextPart p;
    p.Complement = true;
    p.Bidder = GetIsBidderEntry(static_cast<int>(i));
    p.KNr = ToIntOr(GetVarNr(static_cast<int>(i)), 0);
    p.GUID = GetGUIDs(static_cast<int>(i));
    p.Caption = lines[g.open_line].text.left(g.open_col);
    p.Body = GapValue(lines, g);
    p.Tail = lines[g.close_line].text.mid(g.close_col + 1);
    parts.push_back(p);
    next_line = g.close_line + 1;
  }
  plain(next_line, static_cast<int>(lines.size()) - 1);
  return parts;
}

QByteArray TStdTextParams::BuildRTF(TTextAccessor& ed, bool& ta, bool& tb, bool short_text) {
  if (short_text) {
    ed.TrimRight();
    return ed.NativeText();
  }
  const GapLines lines = LinesOfAccessor(ed);
  const auto gaps = ScanGaps(lines, GapScan::kLine);
  const int n = static_cast<int>(std::min(gaps.size(), FEntries.size()));
  // From the last gap to the first, and inside a gap from its end, so earlier positions hold.
  for (int i = n - 1; i >= 0; --i) {
    const Gap& g = gaps[static_cast<size_t>(i)];
    const QString nr = GetVarNr(i);
    const QString kind = GetIsBidderEntry(i) ? u"TB"_s : u"TA"_s;
    (GetIsBidderEntry(i) ? tb : ta) = true;
    ReplaceRange(ed, SpanEnd(lines, g), 0, BookmarkEnd(kind + nr));
    ReplaceRange(ed, ClosePos(lines, g), 1, BookmarkEnd(u"Feld"_s + nr));
    ReplaceRange(ed, OpenPos(lines, g), 1, BookmarkStart(u"Feld"_s + nr));
    ReplaceRange(ed, SpanStart(lines, g), 0, BookmarkStart(kind + nr));
  }
  ed.TrimRight();
  QByteArray rtf = ed.NativeText();
  if (n > 0) ResolveBookmarkPlaceholders(rtf);
  return rtf;
}

bool TStdTextParams::ReadFromFolder(const TTextParamsFolder& folder) {
  ModifyEventOff off(*this);
  if (folder.xml != nullptr) {
    TXMLNode* stt = folder.xml->SelectNode(TypeName().toLower());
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
  if (short_text || FEntries.empty()) return TTextParams::BuildGAEB90Text(text, short_text, bidder_only, length);
  if (length < 1 || length > 55) length = 55;
  QString source = PlainOf(text);
  if (bidder_only) source = ReduceToGaps(source, GapScan::kLine);
  const std::unique_ptr<TAnsiStringList> wrapped = WrapToAnsiLines(source, length);
  QList<AnsiString> out;
  int gap = 0;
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
        break;  // further apostrophes on this line are text
      }
    }
    AnsiString prefix = "26   ";
    if (marked) {
      QString nr = GetVarNr(gap).left(2);
      while (nr.size() < 2) nr.prepend(u'0');
      AnsiString mark = nr.toLatin1() + (GetIsBidderEntry(gap) ? "B" : "A");
      while (mark.size() < 3) mark += ' ';
      prefix = "26" + mark;
    }
    if (closed) ++gap;
    const AnsiString full = prefix + line;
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
    if (n < 1 || n > 99) invalid << nr;
  }
  return invalid.join(u';');
}

int TStdTextParams::AddVarNr(const QString& nr, bool bidder) {
  FEntries.push_back(TEntry{bidder, nr, {}, {}});
  return static_cast<int>(FEntries.size()) - 1;
}

void TStdTextParams::DeleteEntry(int idx) {
  if (!InRange(idx)) return;
  FEntries.erase(FEntries.begin() + idx);
  SetModified(true);
}

TStdTextParams::TEntry TStdTextParams::TrueEntry(int idx) const {
  return InRange(idx) ? FEntries[static_cast<size_t>(idx)] : TEntry{};
}

void TStdTextParams::SetTrueEntry(int idx, const TEntry& entry) {
  if (InRange(idx)) FEntries[static_cast<size_t>(idx)] = entry;
}
