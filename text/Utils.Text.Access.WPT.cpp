/*
 * Lets callers read and edit a rich-text engine by line, position and selection. Text calls go to
 * FED, which starts as the borrowed engine and is switched by UnWrap to a private copy without
 * line wrapping. Calls that change the text end in Changed(), and that mark decides whether the
 * destructor writes the copy's document back; the read-only state is always the borrowed engine's.
 * Two adapter classes expose the engine's lines and the formats of its selection, and both work on
 * the accessor's current engine or the one it had when they were made.
 */
#include "text/Utils.Text.Access.WPT.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "foundation/ErrorLog.h"
#include "text/RTFEditWPT.h"
#include "text/Utils.RTF.Hlp.h"

using namespace Qt::StringLiterals;

namespace {

// The engine's lines as the accessor's editor lines; every change marks the accessor changed.
class TWPRtfStrings : public TStrings {
 public:
  // The engine is fetched through FParent on each call and not stored, so the list reaches the
  // copy once UnWrap has switched to it.
  explicit TWPRtfStrings(TTextAccessorWPT* parent) : FParent(parent) {}
  int Count() override { return Lines().Count(); }
  QString Get(int index) override { return Lines().Get(index); }
  void Put(int index, const QString& s) override {
    Lines().Put(index, s);
    FParent->Changed();
  }
  void Insert(int index, const QString& s) override {
    Lines().Insert(index, s);
    FParent->Changed();
  }
  int Add(const QString& s) override {
    const int index = Lines().Add(s);
    FParent->Changed();
    return index;
  }
  void Delete(int index) override {
    Lines().Delete(index);
    FParent->Changed();
  }
  void Clear() override {
    Lines().Clear();
    FParent->Changed();
  }
  void BeginUpdate() override { FLocked = true; }
  void EndUpdate() override {
    FLocked = false;
    FParent->Engine().Reformat();
  }

 private:
  TRTFLines& Lines() { return FParent->Engine().Lines(); }

  TTextAccessorWPT* const FParent;
  bool FLocked = false;  // while a caller holds the list in update state
};

// Selection attributes on the engine's cached selection formats.
class TWPTSelAttributes : public TTextSelAttributes {
 public:
  // Unlike the line list, this object binds to one engine when it is made, so UnWrap has to run
  // before the first SelAttributes() call; passing unwrap to the accessor's constructor gives that
  // order.
  TWPTSelAttributes(TTextAccessorWPT* tp) : TTextSelAttributes(tp), ed_(tp->Engine()) {}

  int32_t IdentFirst() override { return ed_.SelPar().IndentFirst(); }
  int32_t IdentLeft() override { return ed_.SelPar().IndentLeft(); }
  int32_t IdentRight() override { return ed_.SelPar().IndentRight(); }
  void SetIdentFirst(int32_t v) override { ed_.SelPar().SetIndentFirst(v); }
  void SetIdentLeft(int32_t v) override { ed_.SelPar().SetIndentLeft(v); }
  void SetIdentRight(int32_t v) override { ed_.SelPar().SetIndentRight(v); }
  bool Protected() override { return ed_.SelAttr().Protected(); }
  void SetProtected(bool v) override { ed_.SelAttr().SetProtected(v); }
  QString FontName() override { return ed_.SelAttr().Name(); }
  void SetFontName(const QString& v) override { ed_.SelAttr().SetName(v); }
  int FontSize() override { return ed_.SelAttr().Size(); }
  void SetFontSize(int v) override { ed_.SelAttr().SetSize(v); }
  bool GetFontStyle(TFontStyle style) override { return (ed_.SelAttr().Style() & style) != 0; }
  // The styles form one set of flags, so the set is read, one bit added or removed, and the whole
  // set written back; the other styles keep their state.
  void SetFontStyle(TFontStyle style, bool v) override {
    TRTFSelAttr& attr = ed_.SelAttr();
    const TFontStyles styles = attr.Style();
    attr.SetStyle(v ? static_cast<TFontStyles>(styles | style) : static_cast<TFontStyles>(styles & ~style));
  }

 private:
  TRTFEditor& ed_;  // the accessor's engine, fixed for its life
};

bool CanHandleWPT(const EditorHandle& ed) {
  return ed.As<TRTFContainer>() != nullptr || ed.As<TRTFEditor>() != nullptr;
}

std::unique_ptr<TTextAccessor> CreateWPT(const EditorHandle& ed, bool unwrap) {
  TRTFEditor* editor = ed.As<TRTFEditor>();
  // CanHandleWPT must have accepted the handle: that is what makes the container pointer non-null
  // when there is no engine pointer.
  if (editor == nullptr) editor = &ed.As<TRTFContainer>()->Editor();
  return std::make_unique<TTextAccessorWPT>(*editor, unwrap);
}

}  // namespace

TTextAccessorWPT::TTextAccessorWPT(TRTFEditor& editor, bool unwrap) : FEdIn(editor), FED(&editor) {
  if (unwrap) UnWrap();
}

TTextAccessorWPT::~TTextAccessorWPT() {
  if (!FCopy) return;
  // A destructor cannot report a failure: the editor keeps its text when the copy cannot be
  // written back, and the copy goes in any case.
  try {
    // Modified() is the accessor's own mark, not the engine's flag, so mere reading costs no
    // reload. The document goes first because SetRTF replaces the text to which the selection
    // positions refer.
    if (!FEdIn.ReadOnly() && Modified()) {
      FEdIn.SetRTF(FCopy->RTF());
      FEdIn.Reformat();
    }
    const int start = FCopy->SelStart();
    if (start >= 0) FEdIn.SetSelPosLen(start, FCopy->SelLength());
  } catch (...) {
    LogDroppedException("TTextAccessorWPT::~TTextAccessorWPT");
  }
}

const TTextAccessorClass& TTextAccessorWPT::Class() {
  static const TTextAccessorClass cls{u"TTextAccessorWPT"_s, TextAccessorRank::kWPT, true, CanHandleWPT, CreateWPT};
  return cls;
}

void TTextAccessorWPT::UnWrap() {
  // A second call keeps the existing copy and the edits in it. An engine that does not wrap is
  // edited directly.
  if (FCopy || !FEdIn.WrapsLines()) return;
  auto copy = std::make_unique<TRTFEditorWPT>(nullptr);
  copy->SetWordWrap(false);
  copy->SetAllowOle(FEdIn.AllowOle());
  copy->SetRTF(FEdIn.RTF());
  copy->SetModified(false);
  const int start = FEdIn.SelStart();
  if (start >= 0) copy->SetSelPosLen(start, FEdIn.SelLength());
  // The members change only once the copy is complete: if loading throws, FED still points at the
  // borrowed engine and the local pointer frees the copy.
  FCopy = std::move(copy);
  FED = FCopy.get();
}

TStrings& TTextAccessorWPT::GetEditorLines() {
  if (!FLines) FLines = std::make_unique<TWPRtfStrings>(this);
  return *FLines;
}

bool TTextAccessorWPT::IsEmpty() { return FED->IsEmpty(); }
bool TTextAccessorWPT::ReadOnly() { return FEdIn.ReadOnly(); }
void TTextAccessorWPT::SetReadOnly(bool value) { FEdIn.SetReadOnly(value); }
bool TTextAccessorWPT::AllowOLE() { return FED->AllowOle(); }
void TTextAccessorWPT::SetAllowOLE(bool value) { FED->SetAllowOle(value); }

QByteArray TTextAccessorWPT::NativeText() { return FED->RTF(); }

void TTextAccessorWPT::SetNativeText(const QByteArray& value) {
  FED->SetRTF(value);
  Changed();
}

QByteArray TTextAccessorWPT::SelNativeText() { return SelLength() <= 0 ? QByteArray() : FED->SelRTF(); }

void TTextAccessorWPT::SetSelNativeText(const QByteArray& value) {
  FED->SetSelRTF(value);
  Changed();
}

QString TTextAccessorWPT::Text() { return FED->Text(); }

void TTextAccessorWPT::SetText(const QString& value) {
  FED->SetText(value);
  Changed();
}

int TTextAccessorWPT::TextLen() { return FED->TextLength(); }
int TTextAccessorWPT::SelStart() { return FED->SelStart(); }
void TTextAccessorWPT::SetSelStart(int value) { FED->SetSelStart(value); }
int TTextAccessorWPT::SelLength() { return FED->SelLength(); }

void TTextAccessorWPT::SetSelLength(int value) { FED->SetSelLength(value); }

QString TTextAccessorWPT::SelText() { return SelLength() < 1 ? QString() : FED->SelText(); }

void TTextAccessorWPT::SetSelText(const QString& value) {
  if (value.isEmpty()) {
    FED->ClearSelection();
  } else {
    FED->SetSelText(value);
  }
  Changed();
}

void TTextAccessorWPT::AddLine(const QString& line) {
  FED->Lines().Add(line);
  Changed();
}

void TTextAccessorWPT::Clear() {
  FED->Clear();
  Changed();
}

int TTextAccessorWPT::Find(const QString& find, int start_pos) { return FED->Find(find, start_pos, false); }

void TTextAccessorWPT::GotoEnd() { FED->SetSelStart(FED->TextLength()); }

int TTextAccessorWPT::LineFromChar(int char_idx) { return char_idx < 0 ? -1 : FED->LineFromChar(char_idx); }

int TTextAccessorWPT::LineIndex(int line_idx) {
  // Only -1 stands for the caret's line; any other negative index answers -1 before LineAt is
  // asked.
  if (line_idx == -1) line_idx = FED->LineFromChar(FED->SelStart());
  if (line_idx < 0) return -1;
  return FED->LineAt(line_idx).start;
}

int TTextAccessorWPT::LineLength(int char_idx) {
  const int line = LineFromChar(char_idx);
  return line < 0 ? 0 : FED->LineAt(line).length;
}

void TTextAccessorWPT::SetFont(const QString& name, uint16_t size) {
  if (auto* wpt = dynamic_cast<TRTFEditorWPT*>(FED)) {
    RichDocument& doc = wpt->Document();
    // An empty name or a size of 0 leaves the matching document default as it was. default_size
    // holds twice the given size: 12 is stored as 24.
    if (!name.isEmpty()) doc.default_font = name;
    if (size > 0) doc.default_size = size * 2;
  }
  TRTFSelAttr& attr = FED->SelAttr();
  attr.BeginWrite();
  attr.SetName(name);
  attr.SetSize(size);
  attr.EndWrite();
}

void TTextAccessorWPT::TrimRight() {
  const bool was_modified = FED->Modified();
  // The engine's modified flag serves as a probe: cleared first, it tells afterwards whether
  // trimming changed anything. The earlier state is then merged back, so a document modified
  // before stays modified even when nothing was trimmed.
  FED->SetModified(false);
  FED->TrimRight();
  const bool changed = FED->Modified();
  FED->SetModified(was_modified || changed);
  if (changed) Changed();
}

void TTextAccessorWPT::RemoveContinuousIndents(bool left, bool right) {
  if (!left && !right) return;
  // The indents of every line's paragraph, read first so that lines of one paragraph get one value.
  struct LineIndents {
    int start;
    int32_t left;
    int32_t right;
  };
  // Indents are read and written by moving the caret, so the caller's selection is saved here and
  // put back at the end, even when no indent changes.
  const int start = FED->SelStart();
  const int length = FED->SelLength();
  std::vector<LineIndents> lines;
  const int count = FED->LineCount();
  TRTFSelPar& par = FED->SelPar();
  for (int i = 0; i < count; ++i) {
    const int pos = FED->LineAt(i).start;
    FED->SetSelStart(pos);
    lines.push_back(LineIndents{pos, par.IndentLeft(), par.IndentRight()});
  }
  if (lines.empty()) return;
  // Per side: the smallest indent, and the common one (0 as soon as two differ).
  int32_t min_left = std::numeric_limits<int32_t>::max(), min_right = min_left;
  int32_t common_left = lines.front().left, common_right = lines.front().right;
  for (const LineIndents& l : lines) {
    min_left = std::min(min_left, l.left);
    min_right = std::min(min_right, l.right);
    // 0 also marks differing indents, and it sticks, because a later nonzero indent differs from
    // it too: 300, 400, 300 end with a common value of 0 and a minimum of 300.
    if (l.left != common_left) common_left = 0;
    if (l.right != common_right) common_right = 0;
  }
  // Where indents differ and the smallest is 0 or less, there is nothing to take off and the side
  // is dropped. A negative indent shared by all lines passes this test and is reset to 0.
  if (common_left == 0 && min_left <= 0) left = false;
  if (common_right == 0 && min_right <= 0) right = false;
  if (left || right) {
    for (const LineIndents& l : lines) {
      FED->SetSelStart(l.start);
      // Indents 200, 400 and 300 become 0, 200 and 100; if all are 300, all become 0. The saved
      // values matter for a paragraph of two lines: with a minimum of 200, its 400 is set to 200
      // twice, where a fresh read would take it on to 0.
      if (left) par.SetIndentLeft(common_left != 0 ? 0 : l.left - min_left);
      if (right) par.SetIndentRight(common_right != 0 ? 0 : l.right - min_right);
    }
    FED->Reformat();
    Changed();
  }
  FED->SetSelPosLen(start, length);
}

bool TTextAccessorWPT::AppendGraphic(const RtfGraphic& graphic, int32_t tmm_height, int32_t tmm_width,
                                     const QString& name) {
  if (graphic.Empty()) return false;
  // For a picture of 200 by 100 pixels and a width of 5000, the height becomes 5000 * 100 / 200 =
  // 2500. The product is formed in 64 bits because it can exceed 32. Two negative sizes match
  // neither branch and reach the engine unchanged.
  if (tmm_height < 0 && tmm_width >= 0) {
    tmm_height = static_cast<int32_t>(static_cast<int64_t>(tmm_width) * graphic.height / graphic.width);
  } else if (tmm_width < 0 && tmm_height >= 0) {
    tmm_width = static_cast<int32_t>(static_cast<int64_t>(tmm_height) * graphic.width / graphic.height);
  }
  if (!FED->AppendGraphic(graphic, tmm_height, tmm_width, name)) return false;
  Changed();
  return true;
}

bool TTextAccessorWPT::CanPaste() {
  TextClipboard& clipboard = AccessorClipboard();
  if (clipboard.HasRTF() || clipboard.HasText()) return true;
  if (!AllowOLE()) return false;
  return clipboard.HasPicture();
}

void TTextAccessorWPT::PasteFromClipboard() {
  if (ReadOnly()) return;
  TextClipboard& clipboard = AccessorClipboard();
  // RTF is preferred because it carries formatting that plain text lacks. Both setters replace the
  // selection and mark the accessor changed.
  if (clipboard.HasRTF()) {
    SetSelNativeText(clipboard.GetRTF());
  } else if (clipboard.HasText()) {
    SetSelText(clipboard.GetText());
  }
}

void TTextAccessorWPT::CutToClipboard() {
  // Copying comes first because the deletion removes the selected text; on a read-only editor the
  // cut is just a copy.
  CopyToClipboard();
  if (SelLength() > 0 && !ReadOnly()) SetSelText(QString());
}

void TTextAccessorWPT::CopyToClipboard() {
  // With nothing selected, the clipboard keeps its present content.
  if (SelLength() > 0) AccessorClipboard().SetContent(SelText(), SelNativeText());
}

std::unique_ptr<TTextSelAttributes> TTextAccessorWPT::CreateSelAttributes() {
  return std::make_unique<TWPTSelAttributes>(this);
}
