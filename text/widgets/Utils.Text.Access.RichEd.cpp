/*
 * Puts a rich edit control behind the general text accessor interface, passing text, RTF,
 * selection, line and clipboard calls to the control FMemo points at. That is the caller's control
 * until UnWrap builds a hidden copy and turns FMemo to it, while the read-only state stays with
 * the caller's control throughout. Methods such as SetText and AddLine report Changed(), and the
 * destructor asks Modified() to decide whether the copy's RTF goes back. The two adapters, for
 * lines and for selection attributes, hold a reference to the accessor and ask for Memo() on each
 * call, so they follow the switch to the copy.
 */
#include "text/widgets/Utils.Text.Access.RichEd.h"

#include "text/widgets/NRichEd.h"
#include "text/widgets/QtRichEditor.h"

using namespace Qt::StringLiterals;

namespace {

// The control's lines as the accessor's editor lines.
class TRichEdLines final : public TStrings {
 public:
  // Built in the accessor's initialiser list, before the accessor is complete, so it only stores
  // the reference. The accessor owns it, so the reference stays valid for its whole life.
  explicit TRichEdLines(TTextAccessorRichEd& tp) : FTP(tp) {}
  int Count() override { return FTP.Memo().Lines().Count(); }
  QString Get(int index) override { return FTP.Memo().Lines().Get(index); }
  void Put(int index, const QString& s) override { FTP.Memo().Lines().Put(index, s); }
  void Insert(int index, const QString& s) override { FTP.Memo().Lines().Insert(index, s); }
  void Delete(int index) override { FTP.Memo().Lines().Delete(index); }
  void Clear() override { FTP.Memo().Lines().Clear(); }

 private:
  TTextAccessorRichEd& FTP;
};

// Font and indents onto the control's selection and paragraph attributes.
class TRTFSelAttributes final : public TTextSelAttributes {
 public:
  // The accessor is handed to the base as a pointer and kept here by its concrete type, because
  // only that type offers Memo(). The object must not be used after the accessor is gone.
  explicit TRTFSelAttributes(TTextAccessorRichEd& tp) : TTextSelAttributes(&tp), ed_(tp) {}
  int32_t IdentFirst() override { return ed_.Memo().NParagraph().FirstIndent(); }
  int32_t IdentLeft() override { return ed_.Memo().NParagraph().LeftIndent(); }
  int32_t IdentRight() override { return ed_.Memo().NParagraph().RightIndent(); }
  void SetIdentFirst(int32_t v) override { ed_.Memo().NParagraph().SetFirstIndent(v); }
  void SetIdentLeft(int32_t v) override { ed_.Memo().NParagraph().SetLeftIndent(v); }
  void SetIdentRight(int32_t v) override { ed_.Memo().NParagraph().SetRightIndent(v); }
  bool Protected() override { return ed_.Memo().NSelAttributes().Protected(); }
  void SetProtected(bool v) override { ed_.Memo().NSelAttributes().SetProtected(v); }
  QString FontName() override { return ed_.Memo().NSelAttributes().Name(); }
  void SetFontName(const QString& v) override { ed_.Memo().NSelAttributes().SetName(v); }
  int FontSize() override { return ed_.Memo().NSelAttributes().Size(); }
  void SetFontSize(int v) override { ed_.Memo().NSelAttributes().SetSize(v); }
  bool GetFontStyle(TFontStyle style) override {
    TNTextAttributes& a = ed_.Memo().NSelAttributes();
    switch (style) {
      case fsBold:
        return a.Bold();
      case fsItalic:
        return a.Italic();
      case fsUnderline:
        return a.Underlined();
      case fsStrikeOut:
        return a.StrikeOut();
      // A style outside these four reads as not set, which matches SetFontStyle ignoring it.
      default:
        return false;
    }
  }
  void SetFontStyle(TFontStyle style, bool v) override {
    TNTextAttributes& a = ed_.Memo().NSelAttributes();
    switch (style) {
      case fsBold:
        a.SetBold(v);
        break;
      case fsItalic:
        a.SetItalic(v);
        break;
      case fsUnderline:
        a.SetUnderlined(v);
        break;
      case fsStrikeOut:
        a.SetStrikeOut(v);
        break;
      default:
        break;
    }
  }

 private:
  TTextAccessorRichEd& ed_;
};

}  // namespace

// Tries the object itself before its children, and looks one level deep only: a control inside a
// nested container is not found. An object that is no widget is refused before its children are
// looked at.
TCustomNRichEdit* TTextAccessorRichEd::ControlOf(QObject* object) {
  if (!object) return nullptr;
  if (auto* edit = dynamic_cast<TCustomNRichEdit*>(object)) return edit;
  if (!object->isWidgetType()) return nullptr;
  for (QObject* child : object->children())
    if (auto* edit = dynamic_cast<TCustomNRichEdit*>(child)) return edit;
  return nullptr;
}

TTextAccessorRichEd::TTextAccessorRichEd(TCustomNRichEdit& edit, bool unwrap)
    : FMemoIn(&edit), FMemo(&edit), FLines(std::make_unique<TRichEdLines>(*this)) {
  // Runs in the body because UnWrap needs FMemoIn, FMemo and FForm already initialised.
  if (unwrap) UnWrap();
}

// Without a copy the edits went straight into the caller's control and nothing is left to do.
// Otherwise the text goes back before the selection, since the offsets were taken in the copy's
// text. The caller's control must still be alive here.
TTextAccessorRichEd::~TTextAccessorRichEd() {
  if (!FForm) return;
  // A read-only control keeps its own text, even if the copy was changed through the accessor; the
  // selection is still carried over.
  if (!FMemoIn->ReadOnly() && Modified()) FMemoIn->SetRTF(FForm->RTF());
  FMemoIn->SetSelStart(FForm->SelStart());
  FMemoIn->SetSelLength(FForm->SelLength());
}

const TTextAccessorClass& TTextAccessorRichEd::Class() {
  static const TTextAccessorClass cls{u"TTextAccessorRichEd"_s, TextAccessorRank::kRichEd, true,
                                      [](const EditorHandle& ed) { return ControlOf(ed.As<QObject>()) != nullptr; },
                                      [](const EditorHandle& ed, bool unwrap) -> std::unique_ptr<TTextAccessor> {
                                        // Dereferences ControlOf without a check, so it may only
                                        // be called with a handle the test above has accepted.
                                        return std::make_unique<TTextAccessorRichEd>(*ControlOf(ed.As<QObject>()),
                                                                                     unwrap);
                                      }};
  return cls;
}

// Handed out as a QObject pointer, the type Class() reads back with As. After unwrapping it names
// the hidden copy, which dies with the accessor.
EditorHandle TTextAccessorRichEd::Editor() { return EditorHandle(static_cast<QObject*>(FMemo)); }
int TTextAccessorRichEd::ExactLineCount() { return FMemo->Lines().Count(); }
QByteArray TTextAccessorRichEd::NativeText() { return FMemo->RTF(); }

void TTextAccessorRichEd::SetNativeText(const QByteArray& value) {
  FMemo->SetRTF(value);
  Changed();
}

QByteArray TTextAccessorRichEd::SelNativeText() { return FMemo->SelRTF(); }

void TTextAccessorRichEd::SetSelNativeText(const QByteArray& value) {
  FMemo->SetSelRTF(value);
  Changed();
}

QString TTextAccessorRichEd::Text() { return FMemo->NText(); }

void TTextAccessorRichEd::SetText(const QString& value) {
  FMemo->SetNText(value);
  Changed();
}

int TTextAccessorRichEd::TextLen() { return static_cast<int>(FMemo->NText().size()); }
int TTextAccessorRichEd::SelStart() { return FMemo->SelStart(); }
void TTextAccessorRichEd::SetSelStart(int value) { FMemo->SetSelStart(value); }
int TTextAccessorRichEd::SelLength() { return FMemo->SelLength(); }

// kSelectToEnd is reduced by the start, so that start plus length gives the constant itself and
// not a larger number: with a start of 5 the length is kSelectToEnd - 5. The start must therefore
// be set before the length.
void TTextAccessorRichEd::SetSelLength(int value) {
  if (value == kSelectToEnd) value = kSelectToEnd - SelStart();
  FMemo->SetSelLength(value);
}

QString TTextAccessorRichEd::SelText() { return FMemo->SelText(); }

void TTextAccessorRichEd::SetSelText(const QString& value) {
  FMemo->SetSelText(value);
  Changed();
}

// Both go to the caller's control even after unwrapping, because the destructor asks that one
// whether the text may go back.
bool TTextAccessorRichEd::ReadOnly() { return FMemoIn->ReadOnly(); }
void TTextAccessorRichEd::SetReadOnly(bool value) { FMemoIn->SetReadOnly(value); }
bool TTextAccessorRichEd::AllowOLE() { return FMemo->AllowOLE(); }
void TTextAccessorRichEd::SetAllowOLE(bool value) { FMemo->SetAllowOLE(value); }

void TTextAccessorRichEd::AddLine(const QString& line) {
  FMemo->AddLine(line);
  Changed();
}

void TTextAccessorRichEd::Clear() {
  FMemo->Clear();
  Changed();
}

int TTextAccessorRichEd::Find(const QString& find, int start_pos) {
  return FMemo->Engine().Find(find, start_pos, false);
}

// An index of -1 stands for the start of the selection.
int TTextAccessorRichEd::LineFromChar(int char_idx) {
  return FMemo->Engine().LineFromChar(char_idx == -1 ? SelStart() : char_idx);
}

// -1 stands for the line of the selection's start. The second check catches other negative numbers
// as well as a line that could not be found.
int TTextAccessorRichEd::LineIndex(int line_idx) {
  if (line_idx == -1) line_idx = LineFromChar(-1);
  if (line_idx < 0) return -1;
  return FMemo->Engine().LineAt(line_idx).start;
}

// Takes a character index, not a line number, and -1 again means the selection's start. Without a
// line the length is 0.
int TTextAccessorRichEd::LineLength(int char_idx) {
  const int line = LineFromChar(char_idx);
  return line < 0 ? 0 : FMemo->Engine().LineAt(line).length;
}

void TTextAccessorRichEd::TrimRight() { FMemo->TrimRight(); }

void TTextAccessorRichEd::SetFont(const QString& name, uint16_t size) {
  // Both attribute sets get the font, the selection's and the control's default. The batch sends
  // name and size together at PostWrite.
  for (TNTextAttributes* attributes : {&FMemo->NSelAttributes(), &FMemo->NDefAttributes()}) {
    attributes->BeginWrite();
    attributes->SetName(name);
    attributes->SetSize(size);
    attributes->PostWrite();
  }
}

// Selects everything, because paragraph attributes act on the selection, and leaves it selected.
// Each flag is then narrowed to a side whose indent is not 0: asked for both sides with a left
// indent of 300 and a right one of 0, only the left is written. If neither is left, nothing is
// written at all.
void TTextAccessorRichEd::RemoveContinuousIndents(bool left, bool right) {
  if (!left && !right) return;
  FMemo->Engine().SelectAll();
  TNParaAttributes& par = FMemo->NParagraph();
  par.BeginRead();
  if (right) right = par.RightIndent() != 0;
  if (left) left = par.LeftIndent() != 0;
  par.EndRead();
  if (!left && !right) return;
  par.BeginWrite();
  if (right) par.SetRightIndent(0);
  if (left) par.SetLeftIndent(0);
  par.PostWrite();
}

bool TTextAccessorRichEd::CanPaste() { return FMemo->CanPaste(); }
void TTextAccessorRichEd::CutToClipboard() { FMemo->Engine().CutToClipboard(); }
void TTextAccessorRichEd::CopyToClipboard() { FMemo->Engine().CopyToClipboard(); }
void TTextAccessorRichEd::PasteFromClipboard() { FMemo->Engine().PasteFromClipboard(); }

std::unique_ptr<TTextSelAttributes> TTextAccessorRichEd::CreateSelAttributes() {
  return std::make_unique<TRTFSelAttributes>(*this);
}

// A second call returns at once, as a new copy would throw away the edits in the first. Without
// word wrap the control's lines are already unbroken and no copy is needed. FMemo is turned over
// last, when the copy has its text and selection.
void TTextAccessorRichEd::UnWrap() {
  if (FForm || !FMemoIn->WordWrap()) return;
  FForm = TCustomNRichEdit::CreateEditor(FMemoIn->RTF());
  FForm->SetSelStart(FMemoIn->SelStart());
  FForm->SetSelLength(FMemoIn->SelLength());
  FMemo = FForm.get();
}
