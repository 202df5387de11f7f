/*
 * Implements what the kinds of parameter sets share: a registry of factories, and entry handling
 * written against virtual functions such as EntryCount, GetEntry and GetVarNr that each kind
 * supplies. A kind must be registered before CreateForType or Clone can build it. Entries move
 * between sets by number, not by index, with IndexOf translating a number into a position. Texts
 * given as bytes are loaded into an editor or decoded, then passed to the virtual overloads. The
 * GAEB 2000 functions at the end need no set; they rewrite the caller's text and report positions
 * in the result.
 */
#include "text/RUZU.Lib.TextParams.h"

#include <algorithm>

#include "foundation/FormatSettings.h"
#include "foundation/Utils.AnsiStrings_.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.XML.Simple.h"
#include "text/Utils.RTF.Std.h"
#include "text/Utils.Text.Access.h"
#include "text/internal/Cp1252.h"

using namespace Qt::StringLiterals;

namespace {

// Built on first use, so a registration that runs during static initialization finds it ready
// whatever the order of the source files.
std::vector<TTextParamsClass>& Registry() {
  static std::vector<TTextParamsClass> registry;
  return registry;
}

// Folds a to z only: "stt" equals "STT", while umlauts must match exactly.
bool AsciiEqualNoCase(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
    if (x >= u'a' && x <= u'z') x -= 32;
    if (y >= u'a' && y <= u'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

// An integer text; false for anything else.
bool ToInt(const QString& text, int32_t& value) { return TryStrToInt(text, value); }

}  // namespace

// A second registration under the same class name is dropped silently and the first stays. The
// factory must be set, because CreateForType and Clone call it unchecked and an empty
// std::function throws.
void RegisterTextParamsClass(const TTextParamsClass& cls) {
  auto& registry = Registry();
  for (const TTextParamsClass& c : registry) {
    if (c.class_name == cls.class_name) return;
  }
  registry.push_back(cls);
}

void UnregisterTextParamsClass(const QString& class_name) {
  std::erase_if(Registry(), [&class_name](const TTextParamsClass& c) { return c.class_name == class_name; });
}

std::vector<TTextParamsClass> RegisteredTextParamsClasses() { return Registry(); }

TextParamsSettings& TextParamsConfig() {
  static TextParamsSettings settings;
  return settings;
}

// --- TTextParams ---------------------------------------------------------------------------------------

TTextParams::~TTextParams() {
  // The derived part is already destroyed here, so a handler may use the reference to identify the
  // set or to reach base data, but must not call the pure virtual functions.
  if (OnDestroy) OnDestroy(*this);
}

// The pointer leads into the registry's vector, so it holds only until the next registration or
// removal.
const TTextParamsClass* TTextParams::FindForType(const QString& type_name) {
  if (type_name.isEmpty()) return nullptr;
  for (const TTextParamsClass& c : Registry()) {
    if (AsciiEqualNoCase(c.type_name, type_name)) return &c;
  }
  return nullptr;
}

const TTextParamsClass* TTextParams::FindForClass(const QString& class_name) {
  if (class_name.isEmpty()) return nullptr;
  for (const TTextParamsClass& c : Registry()) {
    if (AsciiEqualNoCase(c.class_name, class_name)) return &c;
  }
  return nullptr;
}

std::unique_ptr<TTextParams> TTextParams::CreateForType(const QString& type_name) {
  const TTextParamsClass* cls = FindForType(type_name);
  return cls != nullptr ? cls->create() : nullptr;
}

bool TTextParams::IsTypeMatch(const QString& type_name) const { return AsciiEqualNoCase(TypeName(), type_name); }

// Setting true fires OnModify each time, even when the set was already modified; setting false is
// silent.
void TTextParams::SetModified(bool value) {
  FModified = value;
  if (value && OnModify) OnModify(*this);
}

std::unique_ptr<TTextParams> TTextParams::Clone() {
  const TTextParamsClass* cls = FindForClass(ClassName());
  if (cls == nullptr) return nullptr;
  std::unique_ptr<TTextParams> copy = cls->create();
  copy->Assign(this);
  // Comes after Assign, so that the copy starts unmodified whatever Assign did to the flag.
  copy->SetModified(false);
  return copy;
}

// Handles just the null source; copying the data is left to the override of each kind.
void TTextParams::Assign(const TTextParams* source) {
  if (source == nullptr) Clear();
}

void TTextParams::ClearEntries(bool bidder_only) {
  if (bidder_only) {
    ClearBidderEntries();
    return;
  }
  // The count is read once, so SetEntry must not add or remove entries. Entries that are not
  // editable keep their text on this path, whereas ClearBidderEntries does not ask for
  // editability.
  const int n = EntryCount();
  for (int i = 0; i < n; ++i) {
    if (GetIsEntryEditAble(i)) SetEntry(i, QString());
  }
}

void TTextParams::ClearBidderEntries() {
  const int n = EntryCount();
  for (int i = 0; i < n; ++i) {
    if (GetIsBidderEntry(i)) SetEntry(i, QString());
  }
}

int TTextParams::AssignEqual(TTextParams* source, bool bidder_only) {
  // Clearing precedes the null check, so a null source still empties the entries and gives 0. It
  // also means the source must be a different set.
  ClearEntries(bidder_only);
  if (source == nullptr) return 0;
  int count = 0;
  const int n = source->EntryCount();
  for (int i = 0; i < n; ++i) {
    if (bidder_only && !source->GetIsBidderEntry(i)) continue;
    // When two source entries carry the same number, both go to the same own entry: the later text
    // stands and both are counted.
    const int own = IndexOf(source->GetVarNr(i));
    if (own >= 0 && GetIsEntryEditAble(own)) {
      SetEntry(own, source->GetEntry(i));
      ++count;
    }
  }
  return count;
}

int TTextParams::AssignTextParts(const TTextParts& parts, bool bidder_only) {
  ClearEntries(bidder_only);
  int count = 0;
  const int n = EntryCount();
  for (int i = 0; i < n; ++i) {
    if (!GetIsEntryEditAble(i) || (bidder_only && !GetIsBidderEntry(i))) continue;
    int32_t number = 0;
    // The number must be a plain integer here; unlike the argument of IndexOf, no final "A" or "B"
    // is dropped.
    if (!ToInt(GetVarNr(i).trimmed(), number)) continue;
    const bool bidder = GetIsBidderEntry(i);
    for (const TTextPart& part : parts) {
      // The first matching part wins. A bidder entry numbered 60 takes the body of the first
      // complement with Bidder set and KNr 60; a part numbered 60 of the tendering party is passed
      // over.
      if (part.Complement && part.Bidder == bidder && part.KNr == number) {
        SetEntry(i, part.Body);
        ++count;
        break;
      }
    }
  }
  return count;
}

bool TTextParams::Edit(const QString&, int, int) { return false; }

int TTextParams::IndexOf(const QString& var_nr) {
  QString nr = var_nr.trimmed();
  if (!nr.isEmpty()) {
    const QChar last = nr.back();
    // One letter goes at most: "60B" becomes 60, but "60AB" becomes "60A", which is no integer and
    // gives -1.
    if (last == u'A' || last == u'a' || last == u'B' || last == u'b') nr.chop(1);
  }
  int32_t wanted = 0;
  if (!ToInt(nr, wanted)) return -1;
  const int n = EntryCount();
  for (int i = 0; i < n; ++i) {
    int32_t number = 0;
    if (GetIsEntryEditAble(i) && ToInt(GetVarNr(i).trimmed(), number) && number == wanted) return i;
  }
  return -1;
}

AnsiString TTextParams::BuildGAEB90Text(const QString& text, bool short_text, bool bidder_only, int length) {
  if (bidder_only) return {};
  const int limit = short_text ? 70 : 55;
  // A length outside 1 to the limit means the full width: 0 or 80 gives 70 for a short text and 55
  // for a long one. The line prefix is not included in this length.
  if (length < 1 || length > limit) length = limit;
  const std::unique_ptr<TAnsiStringList> lines = WrapToAnsiLines(text, length);
  AnsiString out;
  for (int i = 0; i < lines->Count(); ++i) {
    out += short_text ? AnsiString("25") : AnsiString("26   ");
    out += lines->Strings(i);
    out += "\r\n";
  }
  return out;
}

int TTextParams::Init(const QString&) { return 0; }

int TTextParams::InitRTF(const QByteArray& rtf) { return Init(RTFToTextA(rtf, false)); }

// Both this and InitRTF end in the virtual text overload, so a kind that overrides that one is
// served by all three.
int TTextParams::Init(TTextAccessor& ed) { return Init(ed.Text()); }

QString TTextParams::GetBidderEntry(int idx) { return GetIsBidderEntry(idx) ? GetEntry(idx) : QString(); }

void TTextParams::SetBidderEntry(int idx, const QString& value) {
  if (GetIsBidderEntry(idx)) SetEntry(idx, value);
}

int TTextParams::BidderEntryCount() {
  int count = 0;
  const int n = EntryCount();
  for (int i = 0; i < n; ++i) count += GetIsBidderEntry(i) ? 1 : 0;
  return count;
}

// Judges by content, not by the Modified flag: one bidder entry that is not empty is enough.
bool TTextParams::BidderEntrysModified() {
  const int n = EntryCount();
  for (int i = 0; i < n; ++i) {
    if (GetIsBidderEntry(i) && !GetEntry(i).isEmpty()) return true;
  }
  return false;
}

// An unknown number becomes index -1, which relies on GetEntry answering an empty text outside its
// range.
QString TTextParams::GetEntryStr(const QString& var_nr) { return GetEntry(IndexOf(var_nr)); }

void TTextParams::SetEntryStr(const QString& var_nr, const QString& value) { SetEntry(IndexOf(var_nr), value); }

QString TTextParams::GetPlainEntry(int idx) {
  QString entry = GetEntry(idx);
  if (OnGetPlainTextEntry) OnGetPlainTextEntry(*this, entry);
  return entry;
}

void TTextParams::SetPlainEntry(int idx, const QString& value) {
  QString entry = value;
  // The handler that converts on reading also runs on writing, so it must cope with text that is
  // already plain.
  if (OnGetPlainTextEntry) OnGetPlainTextEntry(*this, entry);
  SetEntry(idx, entry);
}

bool TTextParams::GetIsTextInEntry(int idx) {
  for (const QChar c : GetPlainEntry(idx)) {
    // "'...'" or "__" counts as an unfilled gap, while a single "-" counts as text.
    if (c.unicode() > 32 && c != u'\'' && c != u'.' && c != u'_') return true;
  }
  return false;
}

QString TTextParams::VarNrs() {
  QStringList numbers;
  const int n = EntryCount();
  for (int i = 0; i < n; ++i) {
    const QString nr = GetVarNr(i);
    // Entries without a number are left out, so the lines need not line up with the entry indexes.
    if (!nr.isEmpty()) numbers << nr;
  }
  return numbers.join(u'\n');
}

QStringList TTextParams::GUIDsAr() {
  QStringList guids;
  const int n = EntryCount();
  // Empty GUIDs in the middle stay to keep positions equal to entry indexes, and just the trailing
  // ones are cut: "", "x", "" gives "", "x". SetGUIDsAr fills the missing tail with empty texts
  // again.
  for (int i = 0; i < n; ++i) guids << GetGUIDs(i);
  while (!guids.isEmpty() && guids.back().isEmpty()) guids.removeLast();
  return guids;
}

void TTextParams::SetGUIDsAr(const QStringList& guids) {
  const int n = EntryCount();
  for (int i = 0; i < n; ++i) SetGUIDs(i, i < guids.size() ? guids.at(i) : QString());
}

QStringList TTextParams::GUIDsShortAr() {
  QStringList guids;
  const int n = EntryShortCount();
  for (int i = 0; i < n; ++i) guids << GetGUIDsShort(i);
  while (!guids.isEmpty() && guids.back().isEmpty()) guids.removeLast();
  return guids;
}

void TTextParams::SetGUIDsShortAr(const QStringList& guids) {
  const int n = EntryShortCount();
  for (int i = 0; i < n; ++i) SetGUIDsShort(i, i < guids.size() ? guids.at(i) : QString());
}

int TTextParams::ExtractEntries(const QByteArray& rtf, bool bidder_only) {
  // Declared before the accessor that works on it, so the editor is destroyed after the accessor.
  auto editor = CreateRTFEditorWithRTF(rtf);
  auto ed = TTextAccessor::CreateAccessor(EditorHandle(editor.get()), true, false);
  return ExtractEntries(*ed, bidder_only);
}

int TTextParams::ReplaceEntries(QByteArray& rtf, bool bidder_only) {
  if (IsRTFTextA(rtf)) {
    auto editor = CreateRTFEditor();
    auto ed = TTextAccessor::CreateAccessor(EditorHandle(editor.get()), true, false);
    ed->SetNativeText(rtf);
    const int count = ReplaceEntries(*ed, bidder_only);
    // The caller's bytes are replaced only when a gap was filled; otherwise they stay exactly as
    // passed, without a round trip through the editor or the code page.
    if (count > 0) rtf = ed->NativeText();
    return count;
  }
  QString text = text::internal::DecodeCp1252(rtf);
  const int count = ReplaceEntries(text, bidder_only);
  if (count > 0) rtf = text::internal::EncodeCp1252(text);
  return count;
}

void TTextParams::DeleteFromFolder(const TTextParamsFolder& folder) {
  if (folder.xml == nullptr) return;
  const QString name = TypeName().toLower();
  // Matches are collected first, because deleting a node during the walk would lose its link to
  // the next sibling.
  std::vector<TXMLNode*> found;
  for (TXMLNode* child = folder.xml->FirstChild(); child != nullptr; child = child->NextSibling()) {
    if (child->IsElement() && child->NodeName() == name) found.push_back(child);
  }
  for (auto it = found.rbegin(); it != found.rend(); ++it) delete *it;
}

// --- GAEB 2000 complement marks ---------------------------------------------------------------------------

std::vector<TTextParams::TTextVarInfo> TTextParams::GAEB2000TextVarInfos(QString& text, bool mark) {
  std::vector<TTextVarInfo> infos;
  qsizetype search = 0;
  while (true) {
    const qsizetype open = text.indexOf(u'[', search);
    if (open < 0) break;
    // Moved on before the checks, so each "continue" below resumes behind this bracket and the
    // loop ends. The text is not touched until all four brackets are found.
    search = open + 1;
    if (open + 3 >= text.size() || text.at(open + 1) != u'T' ||
        (text.at(open + 2) != u'A' && text.at(open + 2) != u'B') || !text.at(open + 3).isDigit())
      continue;
    qsizetype digits_end = open + 3;
    while (digits_end < text.size() && text.at(digits_end).isDigit()) ++digits_end;
    const qsizetype value_open = text.indexOf(u'[', digits_end);
    if (value_open < 0) continue;
    const qsizetype value_close = text.indexOf(u']', value_open + 1);
    if (value_close < 0) continue;
    const qsizetype close = text.indexOf(u']', value_close + 1);
    if (close < 0) continue;

    // With `mark`, "[TA12 ab[cd]ef]" gives No "12", lead " ab", value "cd" and tail "ef", and the
    // text becomes " ab'cd'ef".
    TTextVarInfo info;
    info.Bidder = text.at(open + 2) == u'B';
    info.No = text.mid(open + 3, digits_end - open - 3);
    QString value = text.mid(value_open + 1, value_close - value_open - 1);
    const QString lead = text.mid(digits_end, value_open - digits_end);
    const QString tail = text.mid(value_close + 1, close - value_close - 1);
    QString open_mark, close_mark;
    if (mark) {
      // The value between apostrophes; an apostrophe already there is kept once, apostrophes inside
      // the value become double quotes.
      const bool starts_quoted = value.startsWith(u'\'');
      // The size test keeps a value of one lone apostrophe from counting as both opening and
      // closing mark, which would chop an already empty text.
      const bool ends_quoted = !value.isEmpty() && value.endsWith(u'\'') && value.size() > (starts_quoted ? 1 : 0);
      if (starts_quoted) value.remove(0, 1);
      if (ends_quoted) value.chop(1);
      value.replace(u'\'', u'"');
      open_mark = u"'"_s;
      close_mark = u"'"_s;
    }
    const QString replaced = lead + open_mark + value + close_mark + tail;
    text.replace(open, close - open + 1, replaced);
    qsizetype after = open + replaced.size();
    // Text that follows directly is pushed to a new line, so the complement ends its own line; at
    // the end of the text nothing is added.
    if (after < text.size() && text.at(after) != u'\r' && text.at(after) != u'\n') text.insert(after, u"\r\n"_s);

    // 1-based positions of the complement's start, the value's first and last character and its end
    const int start = static_cast<int>(open) + 1;
    const int var_begin = start + static_cast<int>(lead.size());
    // The span includes the added apostrophes: in " ab'cd'ef" at the start of a text it runs from
    // 4 to 7 and the complement from 1 to 9. An empty value without marks gives an end one before
    // its begin.
    const int var_end = var_begin + static_cast<int>(open_mark.size() + value.size() + close_mark.size()) - 1;
    const int end = static_cast<int>(open + replaced.size());
    TTextPosInfo p;
    GetTextPosInfo(text, start, p);
    info.LineSpeechBegin = p.Line;
    info.ColumnSpeechBegin = p.Col;
    GetTextPosInfo(text, var_begin, p);
    info.LineVarBegin = p.Line;
    info.ColumnVarBegin = p.Col;
    GetTextPosInfo(text, var_end, p);
    info.LineVarEnd = p.Line;
    info.ColumnVarEnd = p.Col;
    GetTextPosInfo(text, end, p);
    info.LineSpeechEnd = p.Line;
    info.ColumnSpeechEnd = p.Col;
    infos.push_back(info);
    // Continues behind the replaced text, so brackets left inside it are not scanned again. Later
    // changes lie behind this point and leave the reported positions valid.
    search = after;
  }
  return infos;
}

// The marks are removed from the caller's text here too. Complements TA12 and TB3 give "12A" and
// "3B".
QString TTextParams::GAEB2000TextKNr(QString& text, bool mark) {
  QStringList numbers;
  for (const TTextVarInfo& info : GAEB2000TextVarInfos(text, mark)) {
    if (!info.No.isEmpty()) numbers << info.No + (info.Bidder ? u"B"_s : u"A"_s);
  }
  return numbers.join(u"\r\n"_s);
}
