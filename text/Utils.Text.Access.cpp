/*
 * Holds the shared base of the text accessors: line lists with an overridable line break, the
 * clipboard they use, and the registry from which CreateAccessor picks a class for an editor.
 * Classes are stored in rank order and asked in reverse, and the first to accept the editor makes
 * the accessor. The base accessor builds navigation, trimming and clipboard work from virtual
 * primitives such as SetSelStart, SelText, LineIndex and LineLength. Line edits pass from Lines()
 * through TTPStrings to the editor's list and then to Changed(), which in the cached accessors
 * also drops the search copy.
 */
#include "text/Utils.Text.Access.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

#include "foundation/Utils.StrFct.h"
#include "text/Utils.RTF.Std.h"
#include "text/internal/Cp1252.h"

using namespace Qt::StringLiterals;

// --- TStrings ----------------------------------------------------------------------------------------

void TStrings::Put(int index, const QString& s) {
  // Replacing the last line needs an Insert that accepts an index equal to Count(): of three
  // lines, deleting index 2 leaves two, and the insert at 2 appends.
  Delete(index);
  Insert(index, s);
}

int TStrings::Add(const QString& s) {
  const int index = Count();
  Insert(index, s);
  return index;
}

QString TStrings::LineBreak() const { return u"\r\n"_s; }

QString TStrings::Text() {
  const QString line_break = LineBreak();
  QString text;
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    text += Get(i);
    text += line_break;
  }
  return text;
}

void TStrings::SetText(const QString& text) {
  BeginUpdate();
  Clear();
  const QString line_break = LineBreak();
  // The CR LF break stands for all three usual line ends; any other break is matched literally.
  const bool any_break = line_break == u"\r\n"_s;
  qsizetype start = 0;
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    qsizetype break_len = 0;
    if (any_break) {
      const QChar c = text.at(i);
      if (c == u'\r') {
        // A CR takes a following LF with it, so the pair yields no extra empty line. The text a,
        // CR, LF, LF, b has a break of length 2 at position 1 and one of length 1 at position 3,
        // which gives the lines a, empty and b.
        break_len = i + 1 < n && text.at(i + 1) == u'\n' ? 2 : 1;
      } else if (c == u'\n') {
        break_len = 1;
      }
    } else if (!line_break.isEmpty() && QStringView(text).mid(i).startsWith(line_break)) {
      break_len = line_break.size();
    }
    if (break_len == 0) {
      ++i;
      continue;
    }
    Add(text.mid(start, i - start));
    i += break_len;
    start = i;
  }
  // After a final break start equals n and nothing is added; otherwise the unfinished last line is
  // added here.
  if (start < n) Add(text.mid(start));
  EndUpdate();
}

void TStrings::AddStrings(const QStringList& lines) {
  BeginUpdate();
  for (const QString& line : lines) Add(line);
  EndUpdate();
}

void TStrings::IndexError(int index) { throw EListError(index); }

QString TStringList::Get(int index) {
  if (index < 0 || index >= lines_.size()) IndexError(index);
  return lines_.at(index);
}

void TStringList::Put(int index, const QString& s) {
  if (index < 0 || index >= lines_.size()) IndexError(index);
  lines_[index] = s;
}

void TStringList::Insert(int index, const QString& s) {
  // Unlike the other index checks, this one allows an index equal to the size, because Add inserts
  // there.
  if (index < 0 || index > lines_.size()) IndexError(index);
  lines_.insert(index, s);
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= lines_.size()) IndexError(index);
  lines_.removeAt(index);
}

// --- EditorHandle --------------------------------------------------------------------------------------

QString EditorHandle::Demangle(const char* name) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  QString result = QString::fromUtf8(status == 0 && demangled != nullptr ? demangled : name);
  // The demangler allocates its result with malloc, so it is released with free, after fromUtf8
  // has copied it. After a failed call the pointer is null, which free accepts, and the raw name
  // is the result.
  std::free(demangled);
  // Our classes live in the global namespace; a qualified name keeps only its last part.
  const qsizetype colon = result.lastIndexOf(u"::"_s);
  // A template name stays whole, because its last :: may stand inside the arguments and cutting
  // there would leave only a piece of one.
  if (colon >= 0 && !result.contains(u'<')) result = result.mid(colon + 2);
  return result;
}

// --- Clipboard -----------------------------------------------------------------------------------------

namespace {

MemoryClipboard& MemoryClipboardInstance() {
  static MemoryClipboard clipboard;
  return clipboard;
}

TextClipboard* g_clipboard = nullptr;

std::vector<TTextAccessorClass>& Registry() {
  // Being static inside a function, the list exists as soon as the first class registers, whatever
  // order static objects are built in.
  static std::vector<TTextAccessorClass> registry;
  return registry;
}

// The lines of an accessor: every change goes to the editor's lines and marks the accessor changed.
class TTPStrings : public TStrings {
 public:
  // The editor's list is asked for on each call and not kept, so the accessor is free to hand out
  // a different one later.
  explicit TTPStrings(TTextAccessor* tp) : FTP(tp) {}
  int Count() override { return FTP->GetEditorLines().Count(); }
  QString Get(int index) override { return FTP->GetEditorLines().Get(index); }
  void Put(int index, const QString& s) override {
    FTP->GetEditorLines().Put(index, s);
    FTP->Changed();
  }
  void Insert(int index, const QString& s) override {
    FTP->GetEditorLines().Insert(index, s);
    FTP->Changed();
  }
  void Delete(int index) override {
    FTP->GetEditorLines().Delete(index);
    FTP->Changed();
  }
  void Clear() override { FTP->Clear(); }
  void BeginUpdate() override { FTP->GetEditorLines().BeginUpdate(); }
  void EndUpdate() override { FTP->GetEditorLines().EndUpdate(); }
  [[nodiscard]] QString LineBreak() const override { return FTP->GetEditorLines().LineBreak(); }

 private:
  TTextAccessor* const FTP;
};

}  // namespace

TextClipboard& AccessorClipboard() { return g_clipboard != nullptr ? *g_clipboard : MemoryClipboardInstance(); }

void SetAccessorClipboard(TextClipboard* clipboard) { g_clipboard = clipboard; }

// --- Registry ------------------------------------------------------------------------------------------------

void RegisterTextAccessor(const TTextAccessorClass& cls) {
  auto& registry = Registry();
  for (const TTextAccessorClass& c : registry) {
    if (c.name == cls.name) return;
  }
  // Finds the first entry of a higher rank, so equal ranks keep their order of registration. With
  // kStrings and kMemo present, kEdit lands between them; a second kMemo goes last and, as the
  // search runs backwards, is asked before the first.
  const auto at =
      std::find_if(registry.begin(), registry.end(), [&cls](const TTextAccessorClass& c) { return c.rank > cls.rank; });
  registry.insert(at, cls);
}

void UnregisterTextAccessor(const QString& name) {
  auto& registry = Registry();
  std::erase_if(registry, [&name](const TTextAccessorClass& c) { return c.name == name; });
}

std::vector<TTextAccessorClass> RegisteredTextAccessors() { return Registry(); }

// --- TTextAccessor ----------------------------------------------------------------------------------------------

TTextAccessor::TTextAccessor() : FLines(std::make_unique<TTPStrings>(this)) {}

TTextAccessor::~TTextAccessor() = default;

std::unique_ptr<TTextAccessor> TTextAccessor::CreateAccessor(const EditorHandle& ed, bool unwrap,
                                                             bool ensure_rich_format) {
  const auto& registry = Registry();
  for (auto it = registry.rbegin(); it != registry.rend(); ++it) {
    if (!it->CanHandle(ed)) continue;
    // The first class that accepts the editor decides: if it is a plain one the call fails here,
    // and classes further down are not tried.
    if (ensure_rich_format && !it->rich_format)
      throw Exception(u"Die Klasse \"%1\" ist kein Editor mit Formatierungen."_s.arg(it->name));
    return it->Create(ed, unwrap);
  }
  throw Exception(u"Die Klasse \"%1\" wird von %2 nicht unterstützt."_s.arg(ed.ClassName(), u"TTextAccessor"_s));
}

int TTextAccessor::ExactLineCount() { return Lines().Count(); }

void TTextAccessor::Changed() { FModified = true; }

std::unique_ptr<TTextSelAttributes> TTextAccessor::CreateSelAttributes() {
  return std::make_unique<TTextSelAttributes>(this);
}

TTextSelAttributes& TTextAccessor::SelAttributes() {
  // Made on demand and not in the constructor, where the virtual call would reach only the base
  // version.
  if (!FSelAttribtes) FSelAttribtes = CreateSelAttributes();
  return *FSelAttribtes;
}

TPoint TTextAccessor::CaretPos() {
  const int p = SelStart() + SelLength();
  const int y = LineFromChar(p);
  return TPoint{p - LineIndex(y), y};
}

bool TTextAccessor::IsEmpty() { return Lines().Count() <= 0; }

void TTextAccessor::GotoEnd() {
  const int n = Lines().Count();
  if (n <= 0) {
    SetSelStart(0);
    return;
  }
  // LineLength expects a character position, so the line's start is passed. Lines ab and cd with a
  // CR LF break give 4 + 2 = 6. A break after the last line stays beyond the caret, and ClearEnd
  // relies on that.
  const int i = LineIndex(n - 1);
  SetSelStart(i + LineLength(i));
}

void TTextAccessor::SelectAll() {
  SetSelStart(0);
  SetSelLength(TextLen());
}

void TTextAccessor::TrimRight() {
  TStrings& lines = Lines();
  // Runs backwards, so a deletion does not shift the lines still to be checked, and stops at the
  // first line with text: of a, empty, b, empty, empty the first three remain.
  for (int i = lines.Count() - 1; i >= 0; --i) {
    if (!lines.Get(i).isEmpty()) break;
    lines.Delete(i);
  }
}

bool TTextAccessor::CanPaste() { return !ReadOnly() && AccessorClipboard().HasText(); }

void TTextAccessor::PasteFromClipboard() { SetSelText(AccessorClipboard().GetText()); }

void TTextAccessor::CutToClipboard() {
  if (SelLength() <= 0) return;
  AccessorClipboard().SetContent(SelText(), QByteArray());
  if (!ReadOnly()) SetSelText(QString());
}

void TTextAccessor::CopyToClipboard() {
  if (SelLength() > 0) AccessorClipboard().SetContent(SelText(), QByteArray());
}

bool TTextAccessor::AppendGraphic(const RtfGraphic&, int32_t, int32_t, const QString&) { return false; }

TStrings& TTextAccessor::Lines() { return *FLines; }

QString TTextAccessor::NativeTextW() { return text::internal::DecodeCp1252(NativeText()); }

void TTextAccessor::SetNativeTextW(const QString& value) {
  // RTF is an 8-bit format and can be encoded; plain text goes to SetText as Unicode, because code
  // page 1252 cannot hold every character.
  if (IsRTFText(value)) {
    SetNativeText(text::internal::EncodeCp1252(value));
  } else {
    SetText(value);
  }
}

QString TTextAccessor::SelNativeTextW() { return text::internal::DecodeCp1252(SelNativeText()); }

void TTextAccessor::SetSelNativeTextW(const QString& value) {
  if (IsRTFText(value)) {
    SetSelNativeText(text::internal::EncodeCp1252(value));
  } else {
    SetSelText(value);
  }
}

QString TTextAccessor::GetTextRange(int from, int to) {
  if (from >= to) return {};
  const int start = SelStart();
  const int length = SelLength();
  QString result;
  SetSelStart(from);
  // The range is read by borrowing the selection. If the caret did not land on from, the text has
  // no such position and the result stays empty. Below, the start is restored before the length,
  // because SetSelStart empties the selection.
  if (SelStart() == from) {
    SetSelLength(to - from);
    result = SelText();
  }
  SetSelStart(start);
  SetSelLength(length);
  return result;
}

void TTextAccessor::ClearEnd() {
  GotoEnd();
  SetSelLength(kSelectToEnd);
  // The test avoids a write, and the changed mark that comes with it, when nothing follows the
  // last line.
  if (SelLength() > 0) {
    SetSelText(QString());
    GotoEnd();
  }
}

bool TTextAccessor::GotoLine(int line_idx) {
  const int i = LineIndex(line_idx);
  if (i >= 0) SetSelStart(i);
  return i >= 0;
}

bool TTextAccessor::GotoLineEnd() {
  const int l = LineFromChar(SelStart());
  if (l >= 0) {
    const int i = LineIndex(l);
    SetSelStart(i + LineLength(i));
  }
  return l >= 0;
}

bool TTextAccessor::SelectLine(int line_idx) {
  const int i = LineIndex(line_idx);
  if (i >= 0) {
    SetSelStart(i);
    // The line's break is left out; an empty line gives an empty selection and still answers true.
    SetSelLength(LineLength(i));
  }
  return i >= 0;
}

// --- TTextAccessorCached -------------------------------------------------------------------------------------

QByteArray TTextAccessorCached::NativeText() { return text::internal::EncodeCp1252(Text()); }

QByteArray TTextAccessorCached::SelNativeText() { return text::internal::EncodeCp1252(SelText()); }

void TTextAccessorCached::SetNativeText(const QByteArray& value) { SetText(RTFToTextA(value, false)); }

void TTextAccessorCached::SetSelNativeText(const QByteArray& value) { SetSelText(RTFToTextA(value, false)); }

void TTextAccessorCached::Changed() {
  // A descendant has to call this after changing the text, or Find goes on searching the old copy.
  TTextAccessor::Changed();
  FIsChacheValid = false;
  FCache.clear();
}

int TTextAccessorCached::Find(const QString& find, int start_pos) {
  if (!FIsChacheValid) {
    FCache = Text();
    FIsChacheValid = true;
  }
  // PosStrEx counts from 1 and answers 0 for no match, so 1 is added going in and taken off coming
  // out: b in abcb from position 2 is searched from 3, found at 4 and returned as 3, and no match
  // gives -1.
  return PosStrEx(find, FCache, start_pos + 1) - 1;
}

// --- TTextAccessorThis ---------------------------------------------------------------------------------------------

TTextAccessorThis::TTextAccessorThis(TTextAccessor& tp, bool unwrap) : FTP(tp) {
  if (unwrap) UnWrap();
}

const TTextAccessorClass& TTextAccessorThis::Class() {
  static const TTextAccessorClass cls{u"TTextAccessorThis"_s, TextAccessorRank::kThis, false,
                                      [](const EditorHandle& ed) { return ed.As<TTextAccessor>() != nullptr; },
                                      [](const EditorHandle& ed, bool unwrap) -> std::unique_ptr<TTextAccessor> {
                                        return std::make_unique<TTextAccessorThis>(*ed.As<TTextAccessor>(), unwrap);
                                      }};
  return cls;
}

void TTextAccessorThis::Changed() {
  // Both accessors are marked: Modified() reads the wrapped one's state, and its own Changed() may
  // have a search copy to drop.
  TTextAccessor::Changed();
  FTP.Changed();
}
