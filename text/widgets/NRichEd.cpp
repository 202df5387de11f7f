#include "text/widgets/NRichEd.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPrinterInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "text/widgets/QtRichEditor.h"
#include "text/widgets/RichDocumentBridge.h"

using namespace Qt::StringLiterals;
using text::widgets::ModelBlockFormat;
using text::widgets::ModelCharFormat;
using text::widgets::QtBlockFormat;
using text::widgets::QtCharFormat;
using text::widgets::QtRichEditor;

namespace {

TUseRichEdit g_default_use = ureRTF23;

// Values of the extended attributes that neither Qt nor the model has a field for: kept as
// properties of the Qt formats so they read back.
enum ExtraProperty : int {
  kAnimation = QTextFormat::UserProperty + 100,
  kRevAuthor,
  kNumbering,
  kNumberingStyle,
  kTableStyle,
};

constexpr int kMaxTabs = 32;
constexpr qsizetype kMaxFaceName = 31;

TColor ColorOrAuto(TColor c, TColor automatic) { return c == clNone ? automatic : c; }

}  // namespace

// --- TNTextAttributes ----------------------------------------------------------------------------

void TNTextAttributes::BeginRead() { FReadCache = Current(); }
void TNTextAttributes::EndRead() { FReadCache.reset(); }
void TNTextAttributes::BeginWrite() { FWriteCache.emplace(); }
void TNTextAttributes::CancelWrite() { FWriteCache.reset(); }

void TNTextAttributes::PostWrite() {
  if (!FWriteCache) return;
  const std::vector<std::function<void(Record&)>> changes = std::move(*FWriteCache);
  FWriteCache.reset();
  Apply([&changes](Record& r) {
    for (const auto& c : changes) c(r);
  });
}

void TNTextAttributes::Assign(TNTextAttributes& source) {
  const Record r = source.Read();
  Write([r](Record& target) { target = r; });
}

TNTextAttributes::Record TNTextAttributes::Current() const {
  QtRichEditor& engine = FRichEdit.Engine();
  Record r;
  if (FType == atDefaultText) {
    const QFont font = engine.Document().defaultFont();
    r.format.font_name = font.family();
    r.format.size_half_points = static_cast<int>(font.pointSizeF() * 2);
    r.format.bold = font.bold();
    r.format.italic = font.italic();
    r.format.underline = font.underline();
    r.format.strike_out = font.strikeOut();
    return r;
  }
  const QTextCursor c = engine.Cursor();
  QTextCharFormat f = engine.Edit()->currentCharFormat();
  if (c.hasSelection()) {
    QTextCursor first(&engine.Document());
    first.setPosition(c.selectionStart() + 1);
    f = first.charFormat();
  }
  r.format = ModelCharFormat(f);
  r.animation = static_cast<uint8_t>(f.intProperty(kAnimation));
  r.rev_author = static_cast<uint8_t>(f.intProperty(kRevAuthor));
  return r;
}

void TNTextAttributes::Write(std::function<void(Record&)> change) {
  if (FWriteCache) {
    FWriteCache->push_back(std::move(change));
    return;
  }
  Apply(change);
}

void TNTextAttributes::Apply(const std::function<void(Record&)>& change) {
  QtRichEditor& engine = FRichEdit.Engine();
  if (FType == atDefaultText) {
    Record r = Current();
    change(r);
    QFont font = engine.Document().defaultFont();
    if (!r.format.font_name.isEmpty()) font.setFamily(r.format.font_name);
    if (r.format.size_half_points > 0) font.setPointSizeF(r.format.size_half_points / 2.0);
    font.setBold(r.format.bold);
    font.setItalic(r.format.italic);
    font.setUnderline(r.format.underline);
    font.setStrikeOut(r.format.strike_out);
    engine.Document().setDefaultFont(font);
    return;
  }
  TRTFSelAttr& attr = engine.SelAttr();
  // The engine's selection attributes apply a change to every run of the selection; the extra
  // values ride on the same formats.
  const Record before = Current();
  Record after = before;
  change(after);
  attr.BeginWrite();
  if (after.format.bold != before.format.bold) attr.SetBold(after.format.bold);
  if (after.format.italic != before.format.italic) attr.SetItalic(after.format.italic);
  if (after.format.underline != before.format.underline) attr.SetUnderline(after.format.underline);
  if (after.format.strike_out != before.format.strike_out) attr.SetStrikeOut(after.format.strike_out);
  if (after.format.protect != before.format.protect) attr.SetProtected(after.format.protect);
  if (after.format.font_name != before.format.font_name) attr.SetName(after.format.font_name);
  if (after.format.size_half_points != before.format.size_half_points) attr.SetSize(after.format.size_half_points / 2);
  if (after.format.color != before.format.color) attr.SetColor(after.format.color);
  if (after.format.back_color != before.format.back_color) attr.SetBackColor(after.format.back_color);
  attr.EndWrite();
  if (after.format.vertical != before.format.vertical || after.animation != before.animation ||
      after.rev_author != before.rev_author) {
    QTextCharFormat extra;
    extra.setProperty(kAnimation, after.animation);
    extra.setProperty(kRevAuthor, after.rev_author);
    extra.setVerticalAlignment(after.format.vertical > 0   ? QTextCharFormat::AlignSuperScript
                               : after.format.vertical < 0 ? QTextCharFormat::AlignSubScript
                                                           : QTextCharFormat::AlignNormal);
    QTextCursor c = engine.Cursor();
    if (c.hasSelection())
      c.mergeCharFormat(extra);
    else
      engine.Edit()->mergeCurrentCharFormat(extra);
  }
}

bool TNTextAttributes::Bold() { return Read().format.bold; }
void TNTextAttributes::SetBold(bool v) {
  Write([v](Record& r) { r.format.bold = v; });
}
bool TNTextAttributes::Italic() { return Read().format.italic; }
void TNTextAttributes::SetItalic(bool v) {
  Write([v](Record& r) { r.format.italic = v; });
}
bool TNTextAttributes::Underlined() { return Read().format.underline; }
void TNTextAttributes::SetUnderlined(bool v) {
  Write([v](Record& r) { r.format.underline = v; });
}
bool TNTextAttributes::StrikeOut() { return Read().format.strike_out; }
void TNTextAttributes::SetStrikeOut(bool v) {
  Write([v](Record& r) { r.format.strike_out = v; });
}
bool TNTextAttributes::Protected() { return Read().format.protect; }
void TNTextAttributes::SetProtected(bool v) {
  Write([v](Record& r) { r.format.protect = v; });
}
TColor TNTextAttributes::Color() { return ColorOrAuto(Read().format.color, clWindowText); }
void TNTextAttributes::SetColor(TColor v) {
  const TColor c = v == clWindowText || v == clDefault ? clNone : v;
  Write([c](Record& r) { r.format.color = c; });
}
TColor TNTextAttributes::BackColor() { return ColorOrAuto(Read().format.back_color, clWindow); }
void TNTextAttributes::SetBackColor(TColor v) {
  const TColor c = v == clNone || v == clDefault || v == clWindow ? clNone : v;
  Write([c](Record& r) { r.format.back_color = c; });
}
QString TNTextAttributes::Name() { return Read().format.font_name; }
void TNTextAttributes::SetName(const QString& v) {
  const QString name = v.left(kMaxFaceName);
  Write([name](Record& r) { r.format.font_name = name; });
}
int TNTextAttributes::Size() {
  const Record r = Read();
  return r.format.size_half_points > 0 ? r.format.size_half_points / 2
                                       : static_cast<int>(FRichEdit.Engine().Document().defaultFont().pointSize());
}
void TNTextAttributes::SetSize(int v) {
  Write([v](Record& r) { r.format.size_half_points = v * 2; });
}
TSubscriptStyle TNTextAttributes::SubscriptStyle() {
  const int8_t v = Read().format.vertical;
  return v > 0 ? sstSuperscript : v < 0 ? sstSubscript : sstNone;
}
void TNTextAttributes::SetSubscriptStyle(TSubscriptStyle v) {
  const int8_t vertical = v == sstSuperscript ? 1 : v == sstSubscript ? -1 : 0;
  Write([vertical](Record& r) { r.format.vertical = vertical; });
}
TAnimationType TNTextAttributes::Animation() { return static_cast<TAnimationType>(Read().animation); }
void TNTextAttributes::SetAnimation(TAnimationType v) {
  Write([v](Record& r) { r.animation = v; });
}
uint8_t TNTextAttributes::RevAuthorIndex() { return Read().rev_author; }
void TNTextAttributes::SetRevAuthorIndex(uint8_t v) {
  Write([v](Record& r) { r.rev_author = v; });
}

// --- TNParaAttributes ----------------------------------------------------------------------------

void TNParaAttributes::BeginRead() { FReadCache = Current(); }
void TNParaAttributes::EndRead() { FReadCache.reset(); }
void TNParaAttributes::BeginWrite() { FWriteCache.emplace(); }
void TNParaAttributes::CancelWrite() { FWriteCache.reset(); }

void TNParaAttributes::PostWrite() {
  if (!FWriteCache) return;
  const std::vector<std::function<void(Record&)>> changes = std::move(*FWriteCache);
  FWriteCache.reset();
  Apply([&changes](Record& r) {
    for (const auto& c : changes) c(r);
  });
}

void TNParaAttributes::Assign(TNParaAttributes& source) {
  const Record r = source.Read();
  Write([r](Record& target) { target = r; });
}

TNParaAttributes::Record TNParaAttributes::Current() const {
  const QTextBlockFormat f = FRichEdit.Engine().Cursor().blockFormat();
  Paragraph p;
  ModelBlockFormat(f, p);
  Record r;
  r.format = p.format;
  r.numbering = static_cast<uint8_t>(f.intProperty(kNumbering));
  r.numbering_style = static_cast<uint8_t>(f.intProperty(kNumberingStyle));
  r.table_style = static_cast<uint8_t>(f.intProperty(kTableStyle));
  return r;
}

void TNParaAttributes::Write(std::function<void(Record&)> change) {
  if (FWriteCache) {
    FWriteCache->push_back(std::move(change));
    return;
  }
  Apply(change);
}

void TNParaAttributes::Apply(const std::function<void(Record&)>& change) {
  QtRichEditor& engine = FRichEdit.Engine();
  QTextDocument& doc = engine.Document();
  const QTextCursor sel = engine.Cursor();
  QTextCursor edit_block(&doc);
  edit_block.beginEditBlock();
  const QTextBlock last = doc.findBlock(sel.selectionEnd());
  for (QTextBlock b = doc.findBlock(sel.selectionStart()); b.isValid(); b = b.next()) {
    const QTextBlockFormat old = b.blockFormat();
    Paragraph p;
    ModelBlockFormat(old, p);
    Record r{p.format, static_cast<uint8_t>(old.intProperty(kNumbering)),
             static_cast<uint8_t>(old.intProperty(kNumberingStyle)),
             static_cast<uint8_t>(old.intProperty(kTableStyle))};
    change(r);
    p.format = r.format;
    QTextBlockFormat f = QtBlockFormat(p);
    f.setProperty(kNumbering, r.numbering);
    f.setProperty(kNumberingStyle, r.numbering_style);
    f.setProperty(kTableStyle, r.table_style);
    QTextCursor(b).setBlockFormat(f);
    if (b == last) break;
  }
  edit_block.endEditBlock();
}

TParaAlignment TNParaAttributes::Alignment() { return Read().format.alignment; }
void TNParaAttributes::SetAlignment(TParaAlignment v) {
  Write([v](Record& r) { r.format.alignment = v; });
}
int32_t TNParaAttributes::FirstIndent() { return Read().format.indent_first; }
void TNParaAttributes::SetFirstIndent(int32_t v) {
  Write([v](Record& r) { r.format.indent_first = v; });
}
int32_t TNParaAttributes::LeftIndent() { return Read().format.indent_left; }
void TNParaAttributes::SetLeftIndent(int32_t v) {
  Write([v](Record& r) { r.format.indent_left = v; });
}
int32_t TNParaAttributes::RightIndent() { return Read().format.indent_right; }
void TNParaAttributes::SetRightIndent(int32_t v) {
  Write([v](Record& r) { r.format.indent_right = v; });
}
int32_t TNParaAttributes::SpaceBefore() { return Read().format.space_before; }
void TNParaAttributes::SetSpaceBefore(int32_t v) {
  Write([v](Record& r) { r.format.space_before = v; });
}
int32_t TNParaAttributes::SpaceAfter() { return Read().format.space_after; }
void TNParaAttributes::SetSpaceAfter(int32_t v) {
  Write([v](Record& r) { r.format.space_after = v; });
}
TNNumbering TNParaAttributes::Numbering() { return static_cast<TNNumbering>(Read().numbering); }
void TNParaAttributes::SetNumbering(TNNumbering v) {
  // No numbering takes the indent away; a numbering needs room for its mark.
  Write([v](Record& r) {
    r.numbering = v;
    r.format.indent_left = v == nsNone ? 0 : std::max(r.format.indent_left, 200);
  });
}
TNNumberingStyle TNParaAttributes::NumberingStyle() { return static_cast<TNNumberingStyle>(Read().numbering_style); }
void TNParaAttributes::SetNumberingStyle(TNNumberingStyle v) {
  Write([v](Record& r) { r.numbering_style = v; });
}
TParaTableStyle TNParaAttributes::TableStyle() { return static_cast<TParaTableStyle>(Read().table_style); }
void TNParaAttributes::SetTableStyle(TParaTableStyle v) {
  Write([v](Record& r) { r.table_style = v; });
}
int TNParaAttributes::TabCount() { return static_cast<int>(Read().format.tabs.size()); }
void TNParaAttributes::SetTabCount(int v) {
  const size_t n = static_cast<size_t>(std::clamp(v, 0, kMaxTabs));
  Write([n](Record& r) { r.format.tabs.resize(n); });
}
int32_t TNParaAttributes::Tab(int index) {
  const TTabs tabs = Read().format.tabs;
  return index >= 0 && index < static_cast<int>(tabs.size()) ? tabs[static_cast<size_t>(index)].Twips : 0;
}
void TNParaAttributes::SetTab(int index, int32_t twips) {
  if (index < 0 || index >= kMaxTabs) return;
  Write([index, twips](Record& r) {
    if (r.format.tabs.size() <= static_cast<size_t>(index)) r.format.tabs.resize(static_cast<size_t>(index) + 1);
    r.format.tabs[static_cast<size_t>(index)].Twips = twips;
  });
}
TTabs TNParaAttributes::Tabs() { return Read().format.tabs; }
void TNParaAttributes::SetTabs(const TTabs& v) {
  TTabs tabs(v.begin(), v.begin() + std::min<size_t>(v.size(), kMaxTabs));
  Write([tabs](Record& r) { r.format.tabs = tabs; });
}
TTab TNParaAttributes::GetTabStyle(int index) {
  const TTabs tabs = Read().format.tabs;
  return index >= 0 && index < static_cast<int>(tabs.size()) ? tabs[static_cast<size_t>(index)] : TTab{};
}
void TNParaAttributes::SetTabStyle(int index, const TTab& v) {
  if (index < 0 || index >= kMaxTabs) return;
  Write([index, v](Record& r) {
    if (r.format.tabs.size() <= static_cast<size_t>(index)) r.format.tabs.resize(static_cast<size_t>(index) + 1);
    r.format.tabs[static_cast<size_t>(index)] = v;
  });
}

// --- TRichEditStrings ----------------------------------------------------------------------------

int TRichEditStrings::Count() {
  // The engine's lines already leave a final empty line out.
  return FRichEdit.Engine().Lines().Count();
}

QString TRichEditStrings::Get(int index) { return FRichEdit.Engine().Lines().Get(index); }

void TRichEditStrings::Put(int index, const QString& text) {
  if (index < 0 || index >= Count()) return;
  FRichEdit.Engine().Lines().Put(index, text);
}

void TRichEditStrings::Insert(int index, const QString& text) {
  if (index < 0) return;
  TRTFLines& lines = FRichEdit.Engine().Lines();
  // The control's own lines include a final empty one that Count leaves out.
  const int counted = Count();
  const bool final_empty = FRichEdit.Engine().Document().lastBlock().length() <= 1 && counted > 0;
  const int all = counted + (final_empty ? 1 : 0);
  if (index < all) {
    lines.Insert(index, text);
    return;
  }
  // Past the end: only behind a last line that is there and not empty.
  if (index - 1 >= all || lines.Get(index - 1).isEmpty()) return;
  lines.Insert(index, text);
}

void TRichEditStrings::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  FRichEdit.Engine().Lines().Delete(index);
}

int TRichEditStrings::Add(const QString& text) {
  FRichEdit.AddLine(text);
  return Count() - 1;
}

void TRichEditStrings::Clear() { FRichEdit.Clear(); }

// --- TCustomNRichEdit ----------------------------------------------------------------------------

void TCustomNRichEdit::SetDefaultUseRichEdit(TUseRichEdit use) { g_default_use = use; }

TCustomNRichEdit::TCustomNRichEdit(QWidget* parent)
    : QWidget(parent),
      FCreateNew(g_default_use),
      FContainer(std::make_unique<TRTFContainer>(&QtRichEditor::Create)),
      FNSelAttributes(*this, atSelected),
      FNDefAttributes(*this, atDefaultText),
      FNParagraph(*this),
      FRichEditStrings(*this),
      FLayout(new QVBoxLayout(this)) {
  FLayout->setContentsMargins(0, 0, 0, 0);
  FLayout->addWidget(Engine().Host());
  setFocusProxy(Engine().Edit());
  Engine().SetAllowSoftBreak(true);
  Engine().SetAllowProtection(false);
  Engine().OnURLMouse = [this](QtRichEditor::URLAction action, const QString& url, Qt::MouseButton button,
                               Qt::KeyboardModifiers shift, int x, int y) {
    switch (action) {
      case QtRichEditor::URLAction::kMove:
        if (OnURLMouseMove) OnURLMouseMove(url, shift, x, y);
        break;
      case QtRichEditor::URLAction::kDown:
        if (OnURLMouseDown) OnURLMouseDown(url, button, shift, x, y);
        break;
      case QtRichEditor::URLAction::kUp:
        if (OnURLMouseUp) OnURLMouseUp(url, button, shift, x, y);
        break;
      case QtRichEditor::URLAction::kDoubleClick:
        if (OnURLDblClick) OnURLDblClick(url, button, shift, x, y);
        break;
    }
  };
}

bool TCustomNRichEdit::AutoURLDetect() { return Engine().AutoURLDetect(); }
void TCustomNRichEdit::SetAutoURLDetect(bool v) { Engine().SetAutoURLDetect(v); }

TCustomNRichEdit::~TCustomNRichEdit() { FContainer.reset(); }

QtRichEditor& TCustomNRichEdit::Engine() { return static_cast<QtRichEditor&>(FContainer->Editor()); }

bool TCustomNRichEdit::AllowOLE() { return Engine().AllowOle(); }
void TCustomNRichEdit::SetAllowOLE(bool v) { Engine().SetAllowOle(v); }
bool TCustomNRichEdit::AllowProtection() { return Engine().AllowProtection(); }
void TCustomNRichEdit::SetAllowProtection(bool v) { Engine().SetAllowProtection(v); }
bool TCustomNRichEdit::AllowSoftBreak() { return Engine().AllowSoftBreak(); }
void TCustomNRichEdit::SetAllowSoftBreak(bool v) { Engine().SetAllowSoftBreak(v); }
bool TCustomNRichEdit::WordWrap() { return Engine().WordWrap(); }
void TCustomNRichEdit::SetWordWrap(bool v) { Engine().SetWordWrap(v); }
bool TCustomNRichEdit::ReadOnly() { return Engine().ReadOnly(); }
void TCustomNRichEdit::SetReadOnly(bool v) { Engine().SetReadOnly(v); }

QByteArray TCustomNRichEdit::RTF() { return Engine().RTF(); }
void TCustomNRichEdit::SetRTF(const QByteArray& rtf) { StreamIn(rtf, false); }
QByteArray TCustomNRichEdit::SelRTF() { return Engine().SelRTF(); }
void TCustomNRichEdit::SetSelRTF(const QByteArray& rtf) { StreamIn(rtf, true); }
QString TCustomNRichEdit::NText() { return Engine().Text(); }
void TCustomNRichEdit::SetNText(const QString& text) { Engine().SetText(text); }

void TCustomNRichEdit::StreamIn(const QByteArray& bytes, bool selection) {
  if (bytes.isEmpty()) {
    if (selection)
      Engine().SetSelText(QString());
    else
      Engine().Clear();
    return;
  }
  // RichDocument reads bytes that are no RTF as plain text in the ANSI code page.
  if (selection)
    Engine().SetSelRTF(bytes);
  else
    Engine().SetRTF(bytes);
}

int TCustomNRichEdit::SelStart() { return Engine().SelStart(); }
void TCustomNRichEdit::SetSelStart(int v) { Engine().SetSelStart(v); }
int TCustomNRichEdit::SelLength() { return Engine().SelLength(); }
void TCustomNRichEdit::SetSelLength(int v) { Engine().SetSelLength(v); }
QString TCustomNRichEdit::SelText() { return Engine().SelText(); }
void TCustomNRichEdit::SetSelText(const QString& v) { Engine().SetSelText(v); }
void TCustomNRichEdit::SetSelPosLen(int pos, int len) { Engine().SetSelPosLen(pos, len); }
QString TCustomNRichEdit::GetTextRange(int from, int to) { return Engine().GetTextRange(from, to); }

void TCustomNRichEdit::AddLine(const QString& s) {
  const bool has_line = Lines().Count() > 0;
  QTextCursor c(&Engine().Document());
  c.movePosition(QTextCursor::End);
  if (has_line) c.insertBlock();
  c.insertText(s);
}

void TCustomNRichEdit::Clear() { Engine().Clear(); }

bool TCustomNRichEdit::WordAt(int pos, QString& word, int& start, int& end) {
  return Engine().WordAt(pos, word, start, end);
}

QString TCustomNRichEdit::WordAt(int pos) {
  QString word;
  int start = 0, end = 0;
  return WordAt(pos, word, start, end) ? word : QString();
}

bool TCustomNRichEdit::SelectNextWord() { return Engine().SelectNextWord(); }

void TCustomNRichEdit::TrimRight() {
  // Trailing blanks and empty paragraphs go; a picture at the end stops the trim.
  Engine().TrimRight();
}

bool TCustomNRichEdit::CanPaste() { return Engine().CanPaste(); }

void TCustomNRichEdit::Print(const QString& caption, QPrinter* printer) {
  Engine().Print(caption, 0, 0, 0, 0, printer);
}

bool TCustomNRichEdit::FormatToPrinterTwips(int32_t width_twips, QPrinter* printer) {
  if (!printer && QPrinterInfo::availablePrinters().isEmpty()) return false;
  Engine().SetEditWidthTwips(width_twips, true);
  return true;
}

bool TCustomNRichEdit::ClipBoardHasRTF() {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  return mime && (mime->hasFormat(u"text/rtf"_s) || mime->hasFormat(u"application/rtf"_s) ||
                  mime->hasFormat(u"text/richtext"_s));
}

std::unique_ptr<TCustomNRichEdit> TCustomNRichEdit::CreateEditor(const QByteArray& rtf) {
  auto editor = std::make_unique<TCustomNRichEdit>();
  editor->SetAllowOLE(true);
  editor->SetWordWrap(false);
  if (!rtf.isEmpty()) editor->SetRTF(rtf);
  return editor;
}
