/*
 * Drives a rich text control whose content lives in a QTextDocument, while callers count in the
 * positions and formats of a separate text model. Widget events are offered to the engine first
 * and then reach QTextEdit with the zoom taken out of the mouse position. Edits go to the Qt
 * document through cursors; loading and saving convert the content to or from a RichDocument, and
 * word search runs on a hidden copy. Positions pass through a PositionMap that is built on demand
 * and dropped when the document changes, so a position map, or a Qt position read before an edit,
 * must not be used after it.
 */
#include "text/widgets/QtRichEditor.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextLayout>

#include "foundation/ErrorLog.h"
#include "text/RTFEditWPT.h"
#include "text/RichDocument.h"
#include "text/Utils.RTF.Std.h"
#include "text/internal/ModelSelection.h"
#include "text/internal/PictureEvents.h"
#include "text/widgets/RichDocumentBridge.h"

using namespace Qt::StringLiterals;

namespace text::widgets {

namespace {

// The constructor copies this into the new editor, so a later change leaves existing editors as
// they are.
std::atomic<bool> g_kerning{true};

// Marking and hit testing share this one pattern, so what is underlined is also what reacts to the
// mouse. The last character has its own class without sentence punctuation and closing bracket: a
// comma or full stop behind an address stays outside the match. At least two characters must
// follow the prefix.
const QRegularExpression& URLPattern() {
  static const QRegularExpression pattern(u"(?:https?://|ftp://|mailto:|www\\.)[^\\s<>\"]+[^\\s<>\".,;:!?)]"_s,
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

// The document layout's offset of the text from the left edge.
constexpr int32_t kLeftOffsetTwips = 50;

}  // namespace

void SetRTFKerning(bool on) { g_kerning = on; }
bool RTFKerning() { return g_kerning; }

// The editor widget: routes the clipboard through the engine, refuses typing into protected text
// and moves the caret on a right click before the context menu opens. It also shows the text
// zoomed: the document keeps its own units (its layout, the scroll values and the wrap width are in
// document pixels) and only painting and the mouse are scaled.
class RichTextEdit final : public QTextEdit {
 public:
  // kWidget follows the viewport; under a zoom it has to be emulated with a fixed width, see
  // ApplyWrap.
  enum class Wrap : uint8_t { kNone, kWidget, kFixed };

  // Both connections are needed for the zoomed view: QTextEdit computes scroll ranges and scrolls
  // to the caret as if the zoom were 1. The first one is tied to the layout the document has now;
  // giving the editor another document or layout would need it made again.
  RichTextEdit(QtRichEditor& engine, QWidget* parent) : QTextEdit(parent), engine_(engine) {
    QObject::connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                     [this] { FixScrollBars(); });
    QObject::connect(this, &QTextEdit::cursorPositionChanged, this, [this] { KeepCursorVisible(); });
  }

  [[nodiscard]] qreal ZoomFactor() const { return zoom_; }
  [[nodiscard]] QtRichEditor& Engine() const { return engine_; }
  // The factor is stored first because ApplyWrap and FixScrollBars divide by it; it must therefore
  // not be zero, which SetZoom ensures. QTextEdit knows nothing of the zoom, so the repaint is
  // requested by hand.
  void SetZoomFactor(qreal zoom) {
    zoom_ = zoom;
    ApplyWrap();
    FixScrollBars();
    viewport()->update();
  }
  // Wrapping at the viewport's width or at `width` document pixels.
  void SetWrap(Wrap wrap, int width) {
    wrap_ = wrap;
    wrap_width_ = width;
    ApplyWrap();
  }
  // A point of the viewport in the unzoomed coordinates QTextEdit's own mapping expects.
  [[nodiscard]] QPoint Unzoomed(const QPointF& viewport_point) const { return (viewport_point / zoom_).toPoint(); }

 protected:
  // QTextEdit calls these three for copying, dragging, pasting and dropping. Overriding them
  // together keeps its own HTML conversion out of the way in both directions.
  QMimeData* createMimeDataFromSelection() const override { return engine_.MimeOfSelection(); }
  bool canInsertFromMimeData(const QMimeData* source) const override { return source && engine_.AcceptsMime(*source); }
  void insertFromMimeData(const QMimeData* source) override {
    if (source) engine_.InsertMime(*source);
  }
  // Every event is offered to the container first.
  bool event(QEvent* event) override {
    if (event != nullptr && engine_.DoEditorMessage(*event)) return true;
    return QTextEdit::event(event);
  }
  // Mouse, paint and other events of the viewport arrive here and not in event(), so the container
  // has to be asked in both places.
  bool viewportEvent(QEvent* event) override {
    if (event != nullptr && engine_.DoEditorMessage(*event)) return true;
    return QTextEdit::viewportEvent(event);
  }
  // The key passes DoKeyDown, then DoKeyPress, and then the checks for Return and protection,
  // before QTextEdit types it. The handlers can swallow the key by setting it to 0 or the
  // character to null, or can replace the character. A different key value that isn't 0 has no
  // effect, since the later steps read the event itself.
  void keyPressEvent(QKeyEvent* event) override {
    int key = event->key();
    engine_.DoKeyDown(key, event->modifiers());
    QChar character = event->text().isEmpty() ? QChar() : event->text().front();
    // Keys without text, such as the arrows, skip this step; so does a key that DoKeyDown has
    // already set to 0.
    if (key != 0 && !character.isNull()) engine_.DoKeyPress(character);
    if (key == 0 || (!event->text().isEmpty() && character.isNull())) {
      event->accept();  // a handler swallowed it
      return;
    }
    // Tested after the handlers, so they still see Return even when the window is going to get it.
    if (!engine_.WantReturns() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
      event->ignore();  // goes on to the window (its default button)
      return;
    }
    // True can also mean that RefusesKey has typed a soft hyphen itself; in both cases QTextEdit
    // must not see the key.
    if (engine_.RefusesKey(*event)) {
      event->accept();
      return;
    }
    if (!event->text().isEmpty() && character != event->text().front()) {
      // A handler replaced the character: the control types that one.
      QKeyEvent replaced(event->type(), event->key(), event->modifiers(), QString(character));
      QTextEdit::keyPressEvent(&replaced);
      return;
    }
    QTextEdit::keyPressEvent(event);
  }
  void keyReleaseEvent(QKeyEvent* event) override {
    int key = event->key();
    engine_.DoKeyUp(key, event->modifiers());
    if (key == 0) {
      event->accept();
      return;
    }
    QTextEdit::keyReleaseEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    // The points given to the engine are viewport points with the zoom still in them; URLAt and
    // CharAtPos take it out themselves. Only Forward below passes on an unzoomed position.
    if (engine_.URLMouse(QtRichEditor::URLAction::kMove, at, Qt::NoButton, event->modifiers())) {
      const QString url = engine_.URLAt(at);
      const int where = engine_.CharAtPos(TPoint{at.x(), at.y()});
      // A handler that returns true has set the cursor itself; otherwise the hand is shown.
      if (!engine_.OnURLSetCursor || !engine_.OnURLSetCursor(url, where, at.x(), at.y()))
        viewport()->setCursor(Qt::PointingHandCursor);
      showing_url_cursor_ = true;
    } else if (showing_url_cursor_) {
      // The flag limits this to the first move off an address, so a cursor set elsewhere isn't
      // overwritten on each move.
      viewport()->setCursor(Qt::IBeamCursor);
      showing_url_cursor_ = false;
    }
    Forward(event, [this](QMouseEvent* e) { QTextEdit::mouseMoveEvent(e); });
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The result is ignored on purpose of flow: a click on an address is reported and still
    // handled by QTextEdit as a normal click.
    engine_.URLMouse(QtRichEditor::URLAction::kUp, event->position().toPoint(), event->button(), event->modifiers());
    Forward(event, [this](QMouseEvent* e) { QTextEdit::mouseReleaseEvent(e); });
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    engine_.URLMouse(QtRichEditor::URLAction::kDoubleClick, event->position().toPoint(), event->button(),
                     event->modifiers());
    Forward(event, [this](QMouseEvent* e) { QTextEdit::mouseDoubleClickEvent(e); });
    // Called after QTextEdit has selected the word, so that a handler finds the new selection.
    engine_.DoDblClick();
  }
  void mousePressEvent(QMouseEvent* event) override {
    engine_.URLMouse(QtRichEditor::URLAction::kDown, event->position().toPoint(), event->button(), event->modifiers());
    // Applies only while the editor lacks the focus. With the focus already here, a right click
    // keeps the caret and selection, so the context menu can act on the selected text.
    if (event->button() == Qt::RightButton && event->modifiers() == Qt::NoModifier && !hasFocus() &&
        focusPolicy() != Qt::NoFocus) {
      setFocus(Qt::MouseFocusReason);
      setTextCursor(cursorForPosition(Unzoomed(event->position())));
    }
    const QPoint at = event->position().toPoint();
    engine_.DoMouseDown(event->button(), event->modifiers(), at.x(), at.y());
    Forward(event, [this](QMouseEvent* e) { QTextEdit::mousePressEvent(e); });
  }
  void resizeEvent(QResizeEvent* event) override {
    QTextEdit::resizeEvent(event);
    // Under a zoom, wrapping at the widget is a fixed pixel width that doesn't follow the viewport
    // by itself. At zoom 1 QTextEdit adjusts the wrapping on its own.
    if (zoom_ != 1.0) ApplyWrap();
    FixScrollBars();
  }
  // At zoom 1 QTextEdit paints. Otherwise the document layout is drawn directly with a scaled
  // painter, so what QTextEdit would add has to be put into the paint context here: caret, extra
  // selections and selection colours.
  void paintEvent(QPaintEvent* event) override {
    if (zoom_ == 1.0) {
      QTextEdit::paintEvent(event);
      return;
    }
    // QTextEdit asks for repaints of areas in unzoomed coordinates; a part repaint gets the whole
    // viewport repainted.
    if (event->rect() != viewport()->rect()) viewport()->update();
    QPainter painter(viewport());
    // Scaling comes before the translation, so the scroll offset counts in document pixels. With
    // zoom 2 and a scroll value of 100, the document row 150 lands at (150 - 100) * 2 = 100 in the
    // viewport.
    painter.scale(zoom_, zoom_);
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    painter.translate(-offset);
    QAbstractTextDocumentLayout::PaintContext context;
    // The visible part in document pixels: a viewport of 800 x 600 at zoom 2, scrolled down by
    // 100, gives a clip of 400 x 300 starting at (0, 100).
    context.clip = QRectF(offset, QSizeF(viewport()->size()) / zoom_);
    context.palette = palette();
    const QTextCursor cursor = textCursor();
    // Otherwise the context keeps its default position of -1, for which the layout draws no caret.
    if (hasFocus() && !isReadOnly()) context.cursorPosition = cursor.position();
    // The marks go in before the selection, so the highlight colours cover those of a marked
    // address.
    for (const ExtraSelection& mark : extraSelections()) context.selections.push_back({mark.cursor, mark.format});
    if (cursor.hasSelection()) {
      QAbstractTextDocumentLayout::Selection selection;
      selection.cursor = cursor;
      selection.format.setBackground(palette().brush(QPalette::Highlight));
      selection.format.setForeground(palette().brush(QPalette::HighlightedText));
      context.selections.push_back(selection);
    }
    painter.setClipRect(context.clip);
    document()->documentLayout()->draw(&painter, context);
  }

 private:
  // Hands a mouse event to QTextEdit with its position unzoomed.
  template <typename Handler>
  void Forward(QMouseEvent* event, Handler handler) {
    if (zoom_ == 1.0) {
      handler(event);
      return;
    }
    // Only the local position is scaled. The scene and global positions refer to the real window
    // and screen and must stay as they are.
    QMouseEvent unzoomed(event->type(), event->position() / zoom_, event->scenePosition(), event->globalPosition(),
                         event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
    handler(&unzoomed);
    // Qt looks at the original event to decide whether it goes on to the parent, so the handler's
    // answer on the copy is carried back.
    event->setAccepted(unzoomed.isAccepted());
  }
  // Turns wrap_, wrap_width_ and the zoom into QTextEdit's settings. It has to run again after a
  // change of any of them and, under a zoom, after a resize.
  void ApplyWrap() {
    switch (wrap_) {
      case Wrap::kNone:
        setLineWrapMode(NoWrap);
        break;
      case Wrap::kFixed:
        setLineWrapMode(FixedPixelWidth);
        setLineWrapColumnOrWidth(wrap_width_);
        break;
      case Wrap::kWidget:
        if (zoom_ == 1.0) {
          setLineWrapMode(WidgetWidth);
        } else {
          setLineWrapMode(FixedPixelWidth);
          // The width in document pixels that fills the viewport once scaled: 800 viewport pixels
          // at zoom 2 break the lines at 400.
          setLineWrapColumnOrWidth(static_cast<int>(viewport()->width() / zoom_));
        }
        break;
    }
  }
  // QTextEdit sizes its scroll ranges for an unzoomed view; the zoomed view shows less (or more)
  // of the document.
  void FixScrollBars() {
    // At zoom 1 the ranges are QTextEdit's business. The flag lets one more pass through after the
    // zoom goes back to 1, since the ranges still come from the zoomed view then.
    if (zoom_ == 1.0 && !was_zoomed_) return;
    was_zoomed_ = zoom_ != 1.0;
    const QSizeF size = document()->documentLayout()->documentSize();
    const int view_height = static_cast<int>(viewport()->height() / zoom_);
    const int view_width = static_cast<int>(viewport()->width() / zoom_);
    // The page step is set before the range because the engine's rangeChanged handler reads it to
    // update the visible scroll bar.
    verticalScrollBar()->setPageStep(view_height);
    // Example: a text 1000 pixels high in a viewport of 600 at zoom 2 shows 300 at a time, which
    // gives the range 0 to 700. A text that fits gives 0 to 0.
    verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(size.height())) - view_height));
    horizontalScrollBar()->setPageStep(view_width);
    horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(size.width())) - view_width));
  }
  // Scrolls by the least amount that shows the caret, vertically only. With 300 document pixels
  // visible from 100 on, a caret ending at 450 moves the scroll value to 150.
  void KeepCursorVisible() {
    if (zoom_ == 1.0) return;
    // cursorRect() is relative to the scrolled viewport; adding the scroll values gives document
    // coordinates that compare with top.
    const QRect rect = cursorRect().translated(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int top = verticalScrollBar()->value();
    const int view_height = static_cast<int>(viewport()->height() / zoom_);
    if (rect.top() < top)
      verticalScrollBar()->setValue(rect.top());
    else if (rect.bottom() > top + view_height)
      verticalScrollBar()->setValue(rect.bottom() - view_height);
  }

  QtRichEditor& engine_;
  bool showing_url_cursor_ = false;
  qreal zoom_ = 1.0;
  bool was_zoomed_ = false;  // the scroll ranges still need fixing after the zoom went back to 1
  Wrap wrap_ = Wrap::kWidget;
  // In document pixels; read only in kFixed mode.
  int wrap_width_ = 0;
};

namespace {

// --- selection attributes ------------------------------------------------------------------------

// The character ranges [from, to) of Qt positions that one format covers inside the selection.
struct FormatRange {
  int from, to;
  QTextCharFormat format;
};

// Clips each text fragment to the selection: for 3 to 10 over fragments [0, 5) and [5, 12) the
// result is [3, 5) and [5, 10). Paragraph breaks lie in no fragment and give no range. The ranges
// are collected up front because setting a format rebuilds the fragments and would upset a running
// iteration.
std::vector<FormatRange> RangesOf(const QTextDocument& doc, int from, int to) {
  std::vector<FormatRange> out;
  for (QTextBlock b = doc.findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      const int a = std::max(from, f.position());
      const int e = std::min(to, f.position() + f.length());
      if (a < e) out.push_back({a, e, f.charFormat()});
    }
  }
  return out;
}

// `format` with the fields the model knows replaced by `model`; object properties stay.
QTextCharFormat WithModel(const QTextCharFormat& format, const CharFormat& model) {
  // merge() adds and overwrites properties but never removes one. Without clearing first, a
  // property that QtCharFormat leaves out, such as a background no longer wanted, would survive
  // from the old format.
  QTextCharFormat out = format;
  for (int id : {int(QTextFormat::FontFamilies), int(QTextFormat::FontPointSize), int(QTextFormat::FontWeight),
                 int(QTextFormat::FontItalic), int(QTextFormat::FontUnderline), int(QTextFormat::TextUnderlineStyle),
                 int(QTextFormat::FontStrikeOut), int(QTextFormat::TextVerticalAlignment),
                 int(QTextFormat::ForegroundBrush), int(QTextFormat::BackgroundBrush)})
    out.clearProperty(id);
  out.merge(QtCharFormat(model));
  return out;
}

// Brackets of the selection attributes, the same for character and paragraph formats: a read
// bracket answers from the format taken at its start; a write bracket collects the changes and
// applies them together at its end. Outside brackets reads and writes go straight to the text.
template <typename Format>
class FormatBatch {
 public:
  using Change = std::function<void(Format&)>;

  template <typename CurrentFn, typename ApplyFn>
  void Hook(bool read, bool end, CurrentFn current, ApplyFn apply) {
    if (read) {
      cached_.reset();
      if (!end) cached_ = current();
      return;
    }
    if (end) {
      // The list is taken over and the bracket closed before applying, so a write made during
      // apply goes straight to the text and no old change is left over if apply throws. The
      // collected changes run in order on each format, which takes a single pass over the
      // selection.
      std::vector<Change> changes;
      changes.swap(pending_);
      writing_ = false;
      apply(Change([&changes](Format& f) {
        for (const auto& c : changes) c(f);
      }));
    } else {
      writing_ = true;
    }
  }
  // Looks at the read bracket only: changes still waiting in an open write bracket are not visible
  // to a read.
  template <typename CurrentFn>
  Format Read(CurrentFn current) const {
    return cached_ ? *cached_ : current();
  }
  template <typename ApplyFn>
  void Write(Change change, ApplyFn apply) {
    if (writing_)
      pending_.push_back(std::move(change));
    else
      apply(change);
  }

 private:
  std::optional<Format> cached_;  // the format of an open read bracket
  bool writing_ = false;
  // Kept in the order of the writes, so a later change of the same attribute wins.
  std::vector<Change> pending_;  // changes of an open write bracket
};

// Selection attributes on the Qt formats, bracketed by a FormatBatch.
class QtSelAttr final : public text::internal::ModelSelAttr {
 public:
  explicit QtSelAttr(QtRichEditor* ed) : ModelSelAttr(ed), ed_(*ed) {}

 protected:
  // The base class calls this at both ends of its brackets; ReadFormat and WriteFormat then go
  // through the same batch_ and follow its state.
  void CacheHook(bool read, bool end) override {
    batch_.Hook(
        read, end, [this] { return Current(); }, [this](const auto& change) { Apply(change); });
  }
  CharFormat ReadFormat() override {
    return batch_.Read([this] { return Current(); });
  }
  void WriteFormat(std::function<void(CharFormat&)> change) override {
    batch_.Write(std::move(change), [this](const auto& c) { Apply(c); });
  }
  QString DefaultFont() override { return ed_.Document().defaultFont().family(); }
  int DefaultHalfPoints() override {
    // Sizes are counted in half points here: a font of 10.5 points gives 21.
    return static_cast<int>(std::lround(ed_.Document().defaultFont().pointSizeF() * 2));
  }

 private:
  CharFormat Current() const {
    QTextCursor c = ed_.Cursor();
    if (c.hasSelection()) {
      QTextCursor first(&ed_.Document());
      // A cursor reports the format of the character before it, so one position past the start
      // reads the first selected character: for a selection from 4 to 9, position 5 gives
      // character 4.
      first.setPosition(c.selectionStart() + 1);
      return ModelCharFormat(first.charFormat());
    }
    return ModelCharFormat(ed_.Edit()->currentCharFormat());
  }
  // Without a selection the change goes to the format for the next typed text. With one, each
  // range keeps its own format apart from what the change touches, so mixed text stays mixed.
  void Apply(const std::function<void(CharFormat&)>& change) {
    QTextEdit* edit = ed_.Edit();
    QTextCursor c = edit->textCursor();
    if (!c.hasSelection()) {
      CharFormat f = ModelCharFormat(edit->currentCharFormat());
      change(f);
      edit->setCurrentCharFormat(WithModel(edit->currentCharFormat(), f));
      return;
    }
    // This cursor only holds the edit block open: all ranges become one undo step, and the
    // document reports the change once at the end.
    QTextCursor edit_block(&ed_.Document());
    edit_block.beginEditBlock();
    for (const FormatRange& r : RangesOf(ed_.Document(), c.selectionStart(), c.selectionEnd())) {
      CharFormat f = ModelCharFormat(r.format);
      change(f);
      QTextCursor part(&ed_.Document());
      part.setPosition(r.from);
      part.setPosition(r.to, QTextCursor::KeepAnchor);
      // Sets the format instead of merging it, as the properties cleared by WithModel must really
      // go. Formatting moves no characters, so the ranges collected before stay valid during the
      // loop.
      part.setCharFormat(WithModel(r.format, f));
    }
    edit_block.endEditBlock();
  }

  QtRichEditor& ed_;
  FormatBatch<CharFormat> batch_;
};

// The paragraph counterpart of QtSelAttr. It goes through a Paragraph because the conversion
// functions work on one.
class QtSelPar final : public text::internal::ModelSelPar {
 public:
  explicit QtSelPar(QtRichEditor* ed) : ModelSelPar(ed), ed_(*ed) {}

 protected:
  void CacheHook(bool read, bool end) override {
    batch_.Hook(
        read, end, [this] { return Current(); }, [this](const auto& change) { Apply(change); });
  }
  ParaFormat ReadFormat() override {
    return batch_.Read([this] { return Current(); });
  }
  void WriteFormat(std::function<void(ParaFormat&)> change) override {
    batch_.Write(std::move(change), [this](const auto& c) { Apply(c); });
  }

 private:
  // Reads the paragraph that holds the moving end of the selection, which need not be its first
  // one.
  ParaFormat Current() const {
    Paragraph p;
    ModelBlockFormat(ed_.Cursor().blockFormat(), p);
    return p.format;
  }
  // Changes the paragraphs from the one at the selection's start to the one at its end, both
  // included; a bare caret gives one paragraph. Filler blocks are left out, as they are no
  // paragraphs of the model.
  void Apply(const std::function<void(ParaFormat&)>& change) {
    QTextDocument& doc = ed_.Document();
    const QTextCursor c = ed_.Cursor();
    QTextCursor edit_block(&doc);
    edit_block.beginEditBlock();
    const QTextBlock last = doc.findBlock(c.selectionEnd());
    for (QTextBlock b = doc.findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
      if (!IsFillerBlock(b)) {
        Paragraph p;
        // The present format is read into p first, so that settings the change doesn't touch are
        // written back with it.
        ModelBlockFormat(b.blockFormat(), p);
        change(p.format);
        QTextCursor bc(b);
        bc.setBlockFormat(QtBlockFormat(p));
      }
      if (b == last) break;
    }
    edit_block.endEditBlock();
  }

  QtRichEditor& ed_;
  FormatBatch<ParaFormat> batch_;
};

// --- lines of the layout -------------------------------------------------------------------------

class QtLines final : public TRTFLines {
 public:
  explicit QtLines(QtRichEditor& ed) : ed_(ed) {}

  int Count() override {
    int n = 0;
    QTextBlock last;
    ForEachBlock([&](const QTextBlock& b, int lines) {
      n += lines;
      last = b;
      return true;
    });
    // A block's length includes its break, so 1 means empty. The paragraphs "a", "b" and an empty
    // one count as 2 lines, and an empty text as 0.
    if (n > 0 && last.isValid() && last.length() <= 1) --n;  // a final empty paragraph is no line
    return n;
  }
  // The layout counts a soft break as part of its line, so it is cut off here. Pictures stand in
  // the text as replacement characters and are dropped. An index out of range throws from Find.
  QString Get(int index) override {
    const Line l = Find(index);
    QString s = l.block.text().mid(l.start, l.length);
    if (s.endsWith(QChar(QChar::LineSeparator))) s.chop(1);
    s.remove(QChar::ObjectReplacementCharacter);
    return s;
  }
  // Replaces what stands on the line but keeps its ending, so the following line isn't joined to
  // it.
  void Put(int index, const QString& text) override {
    const Line l = Find(index);
    QTextCursor c(l.block);
    c.setPosition(l.block.position() + l.start);
    c.setPosition(l.block.position() + l.start + LengthWithoutBreak(l), QTextCursor::KeepAnchor);
    c.insertText(text);
  }
  // A line that is a whole paragraph goes with its paragraph break; a line of a wrapped paragraph
  // goes alone, including a soft break at its end.
  void Delete(int index) override {
    const Line l = Find(index);
    QTextCursor c(l.block);
    if (l.block.layout()->lineCount() <= 1) {
      // The whole paragraph with its break; the last paragraph takes the break in front of it.
      const QTextBlock next = l.block.next();
      if (next.isValid()) {
        c.setPosition(l.block.position());
        c.setPosition(next.position(), QTextCursor::KeepAnchor);
      } else {
        const QTextBlock prev = l.block.previous();
        // For "ab" at 0 and a last paragraph "cd" at 3, this selects 2 to 5: the break after "ab"
        // and the text "cd". A sole paragraph is only emptied, since a QTextDocument keeps at
        // least one block.
        c.setPosition(prev.isValid() ? prev.position() + prev.length() - 1 : l.block.position());
        c.setPosition(l.block.position() + l.block.length() - 1, QTextCursor::KeepAnchor);
      }
    } else {
      c.setPosition(l.block.position() + l.start);
      c.setPosition(l.block.position() + l.start + l.length, QTextCursor::KeepAnchor);
    }
    c.removeSelectedText();
  }
  void Insert(int index, const QString& text) override {
    // Compares with LineTotal and not with Count, so that the empty last paragraph can be
    // addressed and text put in front of it.
    if (index >= 0 && index < LineTotal()) {
      const Line l = Find(index);
      QTextCursor c(l.block);
      c.setPosition(l.block.position() + l.start);
      // Within a paragraph a soft break ends the new line, which keeps the paragraph whole. In
      // front of its first line the text becomes a paragraph of its own.
      if (l.line > 0) {
        c.insertText(text + QChar(QChar::LineSeparator));
      } else {
        c.insertText(text);
        c.insertBlock();
      }
      return;
    }
    QTextCursor c(&ed_.Document());
    // An index past the end appends a paragraph; a negative one puts the text in front of
    // everything.
    if (index > 0) {
      c.movePosition(QTextCursor::End);
      c.insertBlock();
      c.insertText(text);
    } else {
      c.insertText(text);
      c.insertBlock();
    }
  }
  int Add(const QString& text) override {
    // LineTotal is one past the last index, so Insert takes its appending branch.
    Insert(std::max(LineTotal(), 1), text);
    return Count() - 1;
  }
  void Clear() override { ed_.SetText(QString()); }

 private:
  struct Line {
    QTextBlock block;
    int line = 0;  // line number inside the block
    // Both count characters inside the block; length includes a soft break at the end of the line.
    int start = 0, length = 0;
  };

  template <typename F>
  void ForEachBlock(F&& f) {
    QTextDocument& doc = ed_.Document();
    doc.documentLayout()->documentSize();  // lays the whole text out
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
      if (IsFillerBlock(b)) continue;
      // A block without laid out lines still counts as one, so that each paragraph can be reached
      // by an index.
      const int lines = std::max(b.layout() ? b.layout()->lineCount() : 0, 1);
      if (!f(b, lines)) return;
    }
  }
  // Unlike Count, this includes an empty last paragraph.
  int LineTotal() {
    int n = 0;
    ForEachBlock([&](const QTextBlock&, int lines) {
      n += lines;
      return true;
    });
    return n;
  }
  Line Find(int index) {
    Line found;
    bool ok = false;
    int first = 0;
    if (index >= 0) {
      ForEachBlock([&](const QTextBlock& b, int lines) {
        if (index < first + lines) {
          found.block = b;
          found.line = index - first;
          const QTextLayout* layout = b.layout();
          if (layout && layout->lineCount() > found.line) {
            const QTextLine tl = layout->lineAt(found.line);
            found.start = tl.textStart();
            found.length = tl.textLength();
          } else {
            found.length = b.length() - 1;
          }
          ok = true;
          return false;
        }
        first += lines;
        return true;
      });
    }
    if (!ok) throw EListError(u"Listenindex außerhalb des gültigen Bereichs (%1)"_s.arg(index));
    return found;
  }
  static int LengthWithoutBreak(const Line& l) {
    const QString s = l.block.text().mid(l.start, l.length);
    return s.endsWith(QChar(QChar::LineSeparator)) ? l.length - 1 : l.length;
  }

  QtRichEditor& ed_;
};

}  // namespace

// --- QtRichEditor ------------------------------------------------------------------------------

QtRichEditor::QtRichEditor(TRTFContainer* container) : TRTFEditor(container) {
  // The host holds the text and a separate scroll bar side by side. It starts without a parent; a
  // Qt parent that gets it later may delete it before this object goes, hence the tests of host_
  // further down.
  host_ = new QWidget;
  auto* layout = new QHBoxLayout(host_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  edit_ = new RichTextEdit(*this, host_);
  edit_->setFrameShape(QFrame::NoFrame);
  // Hidden but still in use: this bar keeps the scroll position, and scroll_bar_ mirrors it.
  edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit_->setAcceptRichText(true);
  edit_->setTabChangesFocus(false);
  scroll_bar_ = new QScrollBar(Qt::Vertical, host_);
  scroll_bar_->setSingleStep(10);
  scroll_bar_->setEnabled(false);
  scroll_bar_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(edit_, 1);
  layout->addWidget(scroll_bar_);

  QTextDocument& doc = Document();
  doc.setDocumentMargin(TwipsToPixels(kLeftOffsetTwips, 96));
  // This works on a single document, so Print has to repeat it for its copy.
  RegisterZeroSizeObjects(doc);
  kerning_ = RTFKerning();
  QFont font = doc.defaultFont();
  font.setKerning(kerning_);
  doc.setDefaultFont(font);

  // The own scroll bar follows the editor's hidden one.
  QScrollBar* inner = edit_->verticalScrollBar();
  // The page step is taken over here too, so it must be set on the inner bar before its range
  // changes.
  QObject::connect(inner, &QScrollBar::rangeChanged, scroll_bar_, [this, inner](int min, int max) {
    scroll_bar_->setRange(min, max);
    scroll_bar_->setPageStep(inner->pageStep());
    scroll_bar_->setEnabled(max > min);
  });
  QObject::connect(inner, &QScrollBar::valueChanged, scroll_bar_, &QScrollBar::setValue);
  // The two bars set each other without looping, because setValue() emits only when the value
  // really changes.
  QObject::connect(scroll_bar_, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);

  // The map describes the text at the time it was built; a change makes its positions stale, and
  // Map() builds a new one when next asked.
  QObject::connect(&doc, &QTextDocument::contentsChanged, host_, [this] { map_.reset(); });
  QObject::connect(edit_, &QTextEdit::textChanged, host_, [this] {
    // The marks are extra selections and not formats, so setting them doesn't change the document
    // and doesn't lead back here.
    if (auto_url_detect_) MarkURLs();
    if (FContainer) FContainer->DoChange();
  });
  // Connected to both signals, since a plain caret move leaves the selection unchanged. An action
  // that changes both can call the handler more than once.
  auto selection_changed = [this] {
    if (OnSelChange) OnSelChange();
  };
  QObject::connect(edit_, &QTextEdit::selectionChanged, host_, selection_changed);
  QObject::connect(edit_, &QTextEdit::cursorPositionChanged, host_, selection_changed);
  ApplyEditWidth();
}

// The widgets, the edit and its document go with host_; if that is gone already, Document() must
// not be touched. The document's signals are cut first, so that tearing it down doesn't call back
// to reset map_.
QtRichEditor::~QtRichEditor() {
  if (host_) {
    QObject::disconnect(&Document(), nullptr, host_, nullptr);
    delete host_.data();
  }
}

std::unique_ptr<TRTFEditor> QtRichEditor::Create(TRTFContainer* container) {
  return std::make_unique<QtRichEditor>(container);
}

QTextEdit* QtRichEditor::Edit() const { return edit_; }
QTextDocument& QtRichEditor::Document() const { return *edit_->document(); }
// Returns a copy: moving it leaves the visible caret alone until setTextCursor(), while edits made
// through it change the document at once.
QTextCursor QtRichEditor::Cursor() const { return edit_->textCursor(); }

// The reference is good only until the next change of the text, which deletes the map. Ask again
// after an edit.
const PositionMap& QtRichEditor::Map() {
  if (!map_) map_ = std::make_unique<PositionMap>(Document());
  return *map_;
}

// The two flags pick one of four events: saving alone is OnSaving, saving and done is OnSaved,
// done alone is OnLoaded and neither is OnLoading.
void QtRichEditor::Notify(bool saving, bool done) {
  if (!FContainer) return;
  const std::function<void()>& event = saving ? (done ? FContainer->OnSaved : FContainer->OnSaving)
                                              : (done ? FContainer->OnLoaded : FContainer->OnLoading);
  if (!event) return;
  try {
    event();
  } catch (...) {  // the notifications never stop a load or save
    LogDroppedException("QtRichEditor::Notify");
  }
}

TRTFLines& QtRichEditor::Lines() {
  if (!lines_) lines_ = std::make_unique<QtLines>(*this);
  return *lines_;
}

bool QtRichEditor::ReadOnly() { return edit_->isReadOnly(); }
void QtRichEditor::SetReadOnly(bool value) { edit_->setReadOnly(value); }

// A negative from writes the whole text, otherwise from and to are model positions. With prepare
// the picture events run before writing and may exchange pictures; copying to the clipboard passes
// false and leaves them out.
QByteArray QtRichEditor::WriteRTF(int from, int to, bool prepare) {
  using namespace text::internal;
  RichDocument doc = RichDocumentFromQt(Document());
  if (prepare && PicturesNeedPreparing(embedded_graphics_only_, OnCompressImage)) {
    // The model shares its picture objects with the Qt formats: a replaced one is found by address.
    std::vector<std::pair<const TWPOImage*, std::shared_ptr<const TWPOImage>>> replaced;
    PreparePicturesForSaving(doc, embedded_graphics_only_, OnSaveImage, OnCompressImage,
                             [&replaced](const TWPOImage& old, const std::shared_ptr<const TWPOImage>& now) {
                               replaced.emplace_back(&old, now);
                             });
    if (!replaced.empty()) {
      ChangePictures(Document(), [&replaced](const TWPOImage& picture) -> std::shared_ptr<const TWPOImage> {
        for (const auto& [old, now] : replaced)
          if (old == &picture) return now;
        // Null leaves the picture as it is.
        return nullptr;
      });
    }
  }
  return from < 0 ? doc.SaveRTF() : doc.SaveRTF(from, to);
}

// The closing notification is sent on failure too, so a handler that reacts to the start of saving
// always gets its counterpart; the exception then goes on to the caller.
QByteArray QtRichEditor::RTF() {
  Notify(true, false);
  QByteArray rtf;
  try {
    rtf = WriteRTF(-1, -1, true);
  } catch (...) {
    Notify(true, true);
    throw;
  }
  Notify(true, true);
  return rtf;
}

// Parsing and fetching the linked pictures come before the first notification, so a parse failure
// raises no load events.
void QtRichEditor::SetRTF(const QByteArray& value) {
  RichDocument doc;
  doc.LoadRTF(value);  // a failure leaves the text as it was
  text::internal::LoadReferencedPictures(doc, OnLoadImage);
  Notify(false, false);
  RichDocumentToQt(doc, Document());
  // A load can't be undone: stepping back would bring up the text from before it.
  Document().clearUndoRedoStacks();
  edit_->moveCursor(QTextCursor::Start);
  Notify(false, true);
}

// Joins the paragraphs with CR LF, without one at the end, turns soft breaks into CR LF as well
// and drops pictures. Since a break takes two characters here, an index into this string is not a
// model position.
QString QtRichEditor::Text() {
  Notify(true, false);
  QString text;
  bool first = true;
  for (QTextBlock b = Document().begin(); b.isValid(); b = b.next()) {
    if (IsFillerBlock(b)) continue;
    if (!first) text += u"\r\n"_s;
    first = false;
    QString s = b.text();
    s.remove(QChar::ObjectReplacementCharacter);
    s.replace(QChar(QChar::LineSeparator), u"\r\n"_s);
    text += s;
  }
  Notify(true, true);
  return text;
}

void QtRichEditor::SetText(const QString& value) {
  // LoadText works on a model of the present document and not on an empty one as in SetRTF, so
  // what it doesn't touch carries over.
  RichDocument doc = RichDocumentFromQt(Document());
  doc.LoadText(value);
  Notify(false, false);
  RichDocumentToQt(doc, Document());
  edit_->moveCursor(QTextCursor::Start);
  Notify(false, true);
}

// Tells whether the selection is still the one Select made: the cursor stands where it was put,
// and the map still exists, meaning that the text hasn't changed since. SelStart and SelLength
// then return the numbers that were set instead of mapping back from Qt positions, which need not
// give the same ones.
bool QtRichEditor::SelectionAsSet() {
  const QTextCursor c = Cursor();
  return !map_ ? false : c.anchor() == set_selection_.qt_anchor && c.position() == set_selection_.qt_position;
}

int QtRichEditor::SelStart() {
  if (SelectionAsSet()) return set_selection_.start;
  return Map().ToModel(Cursor().selectionStart());
}

int QtRichEditor::SelLength() {
  if (SelectionAsSet()) return set_selection_.length;
  const QTextCursor c = Cursor();
  // Subtracts model positions, since a distance in Qt positions can differ from one in the model.
  return Map().ToModel(c.selectionEnd()) - Map().ToModel(c.selectionStart());
}

// Positions outside the text are clamped, start first and then the length to what remains: with 10
// characters, start 8 and length 5 select 2. The anchor goes to the start, so the caret ends up
// behind the selection.
void QtRichEditor::Select(int start, int length) {
  const int total = Map().ModelLength();
  start = std::clamp(start, 0, total);
  length = std::clamp(length, 0, total - start);
  QTextCursor c = Cursor();
  c.setPosition(Map().ToQt(start));
  if (length >= 1) c.setPosition(Map().ToQt(start + length, true), QTextCursor::KeepAnchor);
  edit_->setTextCursor(c);
  set_selection_ = {start, length, c.anchor(), c.position()};
}

void QtRichEditor::SetSelStart(int value) { Select(value, 0); }

void QtRichEditor::SetSelLength(int value) { Select(SelStart(), value); }

// The order matters: SetSelLength extends from the current start, and SetSelStart drops any
// length.
void QtRichEditor::SetSelPosLen(int pos, int len) {
  SetSelStart(pos);
  SetSelLength(len);
  edit_->ensureCursorVisible();
}

QString QtRichEditor::GetTextRange(int from, int to) { return Map().TextRange(from, to); }

QString QtRichEditor::SelText() {
  const int start = SelStart();
  QString text = GetTextRange(start, start + SelLength());
  // The model has a single CR for a paragraph break, callers get CR LF.
  return text.replace(u'\r', u"\r\n"_s);
}

void QtRichEditor::SetSelText(const QString& value) {
  const int start = SelStart();
  QString text = value;
  // CR LF is reduced before the lone CR; the other way round each CR LF would become two breaks.
  text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
  QTextCursor c = Cursor();
  c.insertText(text);
  // Inserting has reset the map, so this measures the end in the new text. The start lies in front
  // of the change and keeps its value, and the inserted text ends up selected.
  const int end = Map().ToModel(c.position());
  SetSelPosLen(start, end - start);
}

QByteArray QtRichEditor::SelRTF() {
  const int start = SelStart();
  return WriteRTF(start, start + SelLength(), true);
}

void QtRichEditor::SetSelRTF(const QByteArray& value) {
  RichDocument content;
  // Parsed completely before the selection is touched, so a failure leaves the text alone.
  content.LoadRTF(value);
  text::internal::LoadReferencedPictures(content, OnLoadImage);
  ReplaceSelection(content);
}

void QtRichEditor::ReplaceSelection(const RichDocument& content) {
  const int start = SelStart();
  // The content is built in a temporary document first, because a Qt cursor can only insert a
  // fragment taken from one. As in SetSelText, the inserted part is selected afterwards.
  QTextDocument source;
  RichDocumentToQt(content, source);
  QTextCursor from(&source);
  from.movePosition(QTextCursor::Start);
  // The block Qt keeps in front of a leading table is none of the content's paragraphs.
  if (IsFillerBlock(source.begin())) from.setPosition(source.begin().next().position());
  from.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  QTextCursor c = Cursor();
  c.insertFragment(from.selection());
  EnsurePictureResources(Document());
  const int end = Map().ToModel(c.position());
  SetSelPosLen(start, end - start);
}

std::unique_ptr<TRTFSelAttr> QtRichEditor::CreateSelAttr() { return std::make_unique<QtSelAttr>(this); }
std::unique_ptr<TRTFSelPar> QtRichEditor::CreateSelPar() { return std::make_unique<QtSelPar>(this); }

// X is the column in model characters from the start of the laid out line, Y the line's index over
// the whole text without filler blocks.
TPoint QtRichEditor::CaretPos() {
  Document().documentLayout()->documentSize();
  const QTextCursor c = Cursor();
  const int pos = c.position();
  int line = 0;
  for (QTextBlock b = Document().begin(); b.isValid(); b = b.next()) {
    if (IsFillerBlock(b)) continue;
    const QTextLayout* layout = b.layout();
    const int lines = std::max(layout ? layout->lineCount() : 0, 1);
    // The second test also catches a caret inside a skipped filler block, which then counts for
    // the next real block.
    if (b.contains(pos) || b.position() + b.length() > pos) {
      int in_block = 0, start = b.position();
      if (layout && layout->lineCount() > 0) {
        const QTextLine tl = layout->lineForTextPosition(pos - b.position());
        if (tl.isValid()) {
          in_block = tl.lineNumber();
          start = b.position() + tl.textStart();
        }
      }
      return TPoint{Map().ToModel(pos) - Map().ToModel(start), line + in_block};
    }
    line += lines;
  }
  return TPoint{0, line};
}

void QtRichEditor::SetCaretPos(TPoint value) {
  // Moves the caret to the start of the line first; the code below reads the line from there. A
  // negative Y means the line the caret is on.
  if (!GotoBeginOfLine(value.Y)) return;
  QTextCursor c = Cursor();
  const QTextBlock b = c.block();
  const QTextLine tl = b.layout() ? b.layout()->lineForTextPosition(c.position() - b.position()) : QTextLine();
  int length = tl.isValid() ? tl.textLength() : b.length() - 1;
  if (length > 0 && b.text().at(tl.isValid() ? tl.textStart() + length - 1 : length - 1) == QChar::LineSeparator)
    --length;
  const int start = SelStart();
  const int line_end = Map().ToModel(c.position() + length);
  // The column is held within the line: X = 9 on a line of 5 characters goes behind the fifth, but
  // before a soft break.
  SetSelStart(std::min(start + std::max(value.X, 0), line_end));
}

// Calls f for the lines in order until it returns false, with spans in model positions. A
// reference to the map is held throughout, so f must not change the text.
void QtRichEditor::ForEachLine(const std::function<bool(int, LineSpan)>& f) {
  Document().documentLayout()->documentSize();
  const PositionMap& map = Map();
  int index = 0;
  for (QTextBlock b = Document().begin(); b.isValid(); b = b.next()) {
    if (IsFillerBlock(b)) continue;
    const QTextLayout* layout = b.layout();
    const QString text = b.text();
    const int n = std::max(layout ? layout->lineCount() : 0, 1);
    for (int i = 0; i < n; ++i) {
      int start = 0, length = static_cast<int>(text.size());
      if (layout && layout->lineCount() > 0) {
        const QTextLine tl = layout->lineAt(i);
        start = tl.textStart();
        length = tl.textLength();
      }
      // A soft line break ends its line without belonging to its length.
      if (length > 0 && text.at(start + length - 1) == QChar::LineSeparator) --length;
      const int model_start = map.ToModel(b.position() + start);
      const int model_end = map.ToModel(b.position() + start + length);
      if (!f(index++, LineSpan{model_start, model_end - model_start})) return;
    }
  }
}

// Counts an empty last paragraph, unlike Count of the line list: an empty text has 1 line here and
// 0 there.
int QtRichEditor::LineCount() {
  int n = 0;
  ForEachLine([&n](int, LineSpan) {
    ++n;
    return true;
  });
  return n;
}

// A line that doesn't exist gives a default LineSpan.
TRTFEditor::LineSpan QtRichEditor::LineAt(int line) {
  LineSpan found;
  if (line < 0) return found;
  ForEachLine([&](int index, LineSpan span) {
    if (index != line) return true;
    found = span;
    return false;
  });
  return found;
}

int QtRichEditor::LineFromChar(int pos) {
  int found = -1;
  if (pos < 0) return found;
  ForEachLine([&](int index, LineSpan span) {
    // The end of a line counts as part of it. Where a wrapped line ends at 5 and the next starts
    // at 5, position 5 therefore belongs to the first of them. Without a match the result is -1.
    if (pos < span.start || pos > span.start + span.length) return true;
    found = index;
    return false;
  });
  return found;
}

bool QtRichEditor::GotoBeginOfLine(int line) {
  if (line < 0) line = CaretPos().Y;
  Document().documentLayout()->documentSize();
  int first = 0;
  for (QTextBlock b = Document().begin(); b.isValid(); b = b.next()) {
    if (IsFillerBlock(b)) continue;
    const QTextLayout* layout = b.layout();
    const int lines = std::max(layout ? layout->lineCount() : 0, 1);
    if (line < first + lines) {
      int start = b.position();
      if (layout && layout->lineCount() > line - first) start += layout->lineAt(line - first).textStart();
      QTextCursor c = Cursor();
      c.setPosition(start);
      edit_->setTextCursor(c);
      // False if the caret is reported on another line than the one asked for, just as for a line
      // past the end.
      return CaretPos().Y == line;
    }
    first += lines;
  }
  return false;
}

bool QtRichEditor::IsEmpty() { return RichDocumentFromQt(Document()).IsEmpty(); }

void QtRichEditor::SetWordWrap(bool value) {
  if (value == word_wrap_) return;
  word_wrap_ = value;
  ApplyEditWidth();
}

// Without a set width, this is the viewport's width less the left offset, converted with the
// logical resolution.
int32_t QtRichEditor::EditWidthTwips() {
  if (edit_width_twips_ != 0) return edit_width_twips_;
  const int pixels = edit_->viewport()->width() - TwipsToPixels(kLeftOffsetTwips, 96);
  return PixelsToTwips(pixels, GetLogPixX());
}

// Zero or less goes back to wrapping at the viewport.
void QtRichEditor::SetEditWidthTwips(int32_t twips, bool) {
  edit_width_twips_ = twips;
  ApplyEditWidth();
}

void QtRichEditor::ApplyEditWidth() {
  // The edit width is a width of the document: the zoom shows it larger or smaller but never
  // moves a line break.
  if (!word_wrap_)
    edit_->SetWrap(RichTextEdit::Wrap::kNone, 0);
  else if (edit_width_twips_ <= 0)
    edit_->SetWrap(RichTextEdit::Wrap::kWidget, 0);
  else
    edit_->SetWrap(RichTextEdit::Wrap::kFixed,
                   TwipsToPixels(edit_width_twips_, GetLogPixX()) + TwipsToPixels(kLeftOffsetTwips, 96));
}

void QtRichEditor::SetZoom(int value) {
  // The zoom is in percent, 150 giving a factor of 1.5. The lower limit of 1 keeps the widget from
  // dividing by zero.
  if (value <= 0) value = 1;
  if (value == zoom_) return;
  zoom_ = value;
  edit_->SetZoomFactor(zoom_ / 100.0);
}

void QtRichEditor::SetViewOptions(TViewOptions value) {
  TRTFEditor::SetViewOptions(value);
  QTextOption option = Document().defaultTextOption();
  QTextOption::Flags flags = option.flags();
  // Only the three flags handled here are cleared, so an option can be switched off while other
  // text options stay.
  flags &= ~(QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators |
             QTextOption::ShowDocumentTerminator);
  // The options are bit numbers and not masks. Several of them share one Qt flag, so showing
  // spaces alone shows tabs too.
  auto has = [value](TViewOption o) { return (value & (1u << o)) != 0; };
  if (has(voShowSPC) || has(voShowTAB) || has(voShowHardSPC)) flags |= QTextOption::ShowTabsAndSpaces;
  if (has(voShowCR) || has(voShowLF) || has(voShowFF)) flags |= QTextOption::ShowLineAndParagraphSeparators;
  if (has(voShowEndOfDocumentLine)) flags |= QTextOption::ShowDocumentTerminator;
  option.setFlags(flags);
  Document().setDefaultTextOption(option);
}

bool QtRichEditor::Modified() { return Document().isModified(); }
void QtRichEditor::SetModified(bool value) { Document().setModified(value); }

bool QtRichEditor::UseKerning() { return kerning_; }
void QtRichEditor::SetUseKerning(bool value) {
  kerning_ = value;
  QFont font = Document().defaultFont();
  font.setKerning(value);
  Document().setDefaultFont(font);
}

// Adds fragment lengths and not fragments, because neighbouring pictures of equal format form one
// fragment with a character for each.
int QtRichEditor::GraphicCount() {
  int n = 0;
  for (QTextBlock b = Document().begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat()) n += it.fragment().length();
  return n;
}

bool QtRichEditor::CanUndo() { return Document().isUndoAvailable(); }
void QtRichEditor::Undo() { edit_->undo(); }
void QtRichEditor::SelectAll() { edit_->selectAll(); }

// Copies text and selection into a hidden container, so that the model engine's word and search
// code can be used here. The cast relies on a new container having a TRTFEditorWPT as its editor.
// What happens in the copy doesn't reach the control; callers have to take results over
// themselves, and each call converts the whole text.
std::unique_ptr<TRTFContainer> QtRichEditor::Headless() {
  auto hidden = std::make_unique<TRTFContainer>();
  auto& engine = static_cast<TRTFEditorWPT&>(hidden->Editor());
  engine.Document() = RichDocumentFromQt(Document());
  engine.SetSelPosLen(SelStart(), SelLength());
  return hidden;
}

bool QtRichEditor::SelectNextWord() {
  auto hidden = Headless();
  const bool found = hidden->Editor().SelectNextWord();
  // The copy's selection is taken over in either case, found or not.
  SetSelPosLen(hidden->Editor().SelStart(), hidden->Editor().SelLength());
  return found;
}

bool QtRichEditor::WordAt(int pos, QString& word, int& start, int& end) {
  return Headless()->Editor().WordAt(pos, word, start, end);
}

int QtRichEditor::Find(const QString& find, int start_pos, bool select) {
  // Selecting in the copy would be lost, so it is switched off there and done on the control.
  const int found = Headless()->Editor().Find(find, start_pos, false);
  if (found >= 0 && select) SetSelPosLen(found, static_cast<int>(find.size()));
  return found;
}

void QtRichEditor::TrimRight() {
  RichDocument doc = RichDocumentFromQt(Document());
  if (!doc.TrimRight()) return;
  // Read before the text is rebuilt, which moves the cursor. If 10 characters shrink to 7, a
  // selection of 4 from 5 on is cut to 2, and one starting at 9 becomes a caret at 7.
  const int start = SelStart(), length = SelLength();
  RichDocumentToQt(doc, Document());
  SetSelPosLen(std::min(start, doc.Length()), std::max(0, std::min(length, doc.Length() - start)));
}

bool QtRichEditor::Reset(const QString& font_name, int font_size) {
  auto hidden = Headless();
  const bool changed = hidden->Editor().Reset(font_name, font_size);
  // Comes back by way of SetRTF, so the load events run, the undo history is cleared and the caret
  // goes to the start.
  SetRTF(hidden->Editor().RTF());
  return changed;
}

void QtRichEditor::TypeText(const QString& text) {
  if (text.isEmpty()) {
    ClearSelection();
    return;
  }
  QTextCursor c = Cursor();
  if (IsProtected(c.selectionStart(), c.selectionEnd())) return;
  // Uses the editor's current format, so attributes set without a selection apply to this text.
  c.insertText(text, edit_->currentCharFormat());
  edit_->setTextCursor(c);
  edit_->ensureCursorVisible();
}

void QtRichEditor::Clear() { SetText(QString()); }

bool QtRichEditor::AppendGraphic(const RtfGraphic& graphic, int32_t tmm_height, int32_t tmm_width,
                                 const QString& name) {
  if (graphic.Empty()) return false;
  // Only if both sizes are negative are they derived from the picture's pixels.
  if (tmm_height < 0 && tmm_width < 0) {
    tmm_height = PixelsToTMM(graphic.height, GetLogPixY());
    tmm_width = PixelsToTMM(graphic.width, GetLogPixX());
  }
  auto image = std::make_shared<TWPOImage>(graphic);
  image->Name = name.toLatin1();
  image->WidthTwips = TMMToTwips(tmm_width);
  image->HeightTwips = TMMToTwips(tmm_height);
  QTextCursor c(&Document());
  c.movePosition(QTextCursor::End);
  // The default formats keep the new paragraph from inheriting those of the last one.
  c.insertBlock(QTextBlockFormat(), QTextCharFormat());
  InsertPicture(c, std::move(image), CharFormat{});
  return true;
}

// Fills in a picture that arrives later, in each place that waits for this id. A graphic that
// can't be written is ignored, so those places go on waiting.
void QtRichEditor::GraphicArrived(const QString& id, const RtfGraphic& graphic) {
  if (!text::internal::IsWritablePicture(graphic)) return;
  ChangePictures(Document(), [&](const TWPOImage& picture) -> std::shared_ptr<const TWPOImage> {
    return text::internal::WaitsFor(picture, id) ? text::internal::WithGraphic(picture, graphic) : nullptr;
  });
}

// cursorRect() knows no zoom, so its result is scaled up: a caret at 50 shows at 75 with a zoom of
// 150 percent. A position outside the text gives a default point.
TPoint QtRichEditor::PosAtChar(int pos) {
  if (pos < 0 || pos > TextLength()) return {};
  QTextCursor c(&Document());
  c.setPosition(Map().ToQt(pos));
  const QRect r = edit_->cursorRect(c);
  const qreal zoom = edit_->ZoomFactor();
  return TPoint{static_cast<int32_t>(std::lround(r.left() * zoom)), static_cast<int32_t>(std::lround(r.top() * zoom))};
}

int QtRichEditor::CharAtPos(TPoint point) {
  // This finds the caret position nearest to the point, which may lie behind the character that
  // was hit; URLAt corrects for that.
  const QTextCursor c = edit_->cursorForPosition(edit_->Unzoomed(QPointF(point.X, point.Y)));
  return Map().ToModel(c.position());
}

int32_t QtRichEditor::GetClientWidth() { return host_ ? edit_->viewport()->width() : 0; }
int32_t QtRichEditor::GetWidth() { return host_ ? host_->width() : 0; }
// Resizes the host by what surrounds the viewport: with a host of 320 around a viewport of 300, a
// client width of 400 makes it 420.
void QtRichEditor::SetClientWidth(int32_t value) {
  if (!host_) return;
  // The frame and the scroll bar stay as they are around the new client width.
  host_->resize(std::max<int32_t>(value, 0) + host_->width() - edit_->viewport()->width(), host_->height());
}
void QtRichEditor::SetWidth(int32_t value) {
  if (host_) host_->resize(std::max<int32_t>(value, 0), host_->height());
}
TRect QtRichEditor::GetBoundsRect() {
  if (!host_) return {};
  const QRect g = host_->geometry();
  // Computed from the width, since QRect::right() is one less than left plus width.
  return TRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}
void QtRichEditor::SetBoundsRect(const TRect& rect) {
  if (host_) host_->setGeometry(rect.Left, rect.Top, std::max(rect.Width(), 0), std::max(rect.Height(), 0));
}
void QtRichEditor::PaintTo(QPainter& painter, int32_t x, int32_t y) {
  if (host_) host_->render(&painter, QPoint(x, y));
}

QtRichEditor* QtRichEditor::OfWidget(QObject* object) {
  if (object == nullptr) return nullptr;
  // dynamic_cast is needed because RichTextEdit has no Q_OBJECT macro for qobject_cast to tell it
  // by. The loop covers the host, whose direct child the edit is.
  if (auto* edit = dynamic_cast<RichTextEdit*>(object)) return &edit->Engine();
  for (QObject* child : object->children())
    if (auto* edit = dynamic_cast<RichTextEdit*>(child)) return &edit->Engine();
  return nullptr;
}

void QtRichEditor::WorkHidden() {
  if (host_) host_->hide();
}

// In document pixels, independent of the zoom.
int QtRichEditor::TopPositon() const { return edit_->verticalScrollBar()->value(); }
void QtRichEditor::SetTopPositon(int value) { edit_->verticalScrollBar()->setValue(value); }

// --- addresses -----------------------------------------------------------------------------------

void QtRichEditor::SetAutoURLDetect(bool value) {
  if (value == auto_url_detect_) return;
  auto_url_detect_ = value;
  // Without tracking, move events arrive only while a button is down and the hand cursor wouldn't
  // show on hovering.
  edit_->viewport()->setMouseTracking(value);
  MarkURLs();
}

// Rebuilds the whole list, so it also removes the marks once detection is off. They lie over the
// text without entering its formats, the undo history or the saved RTF. Each block is searched on
// its own, so an address never runs across a paragraph break.
void QtRichEditor::MarkURLs() {
  QList<QTextEdit::ExtraSelection> marks;
  if (auto_url_detect_) {
    QTextCharFormat link;
    link.setForeground(QColor(0, 0, 255));
    link.setFontUnderline(true);
    for (QTextBlock b = Document().begin(); b.isValid(); b = b.next()) {
      for (auto it = URLPattern().globalMatch(b.text()); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QTextCursor c(b);
        c.setPosition(b.position() + static_cast<int>(m.capturedStart()));
        c.setPosition(b.position() + static_cast<int>(m.capturedEnd()), QTextCursor::KeepAnchor);
        marks.push_back({c, link});
      }
    }
  }
  edit_->setExtraSelections(marks);
}

QString QtRichEditor::URLAt(const QPoint& viewport_point) const {
  const QPoint point = edit_->Unzoomed(viewport_point);
  const QTextCursor at = edit_->cursorForPosition(point);
  // The character under the point, not the caret position nearest to it.
  const QRect caret = edit_->cursorRect(at);
  // A click on the right half of character 4 gives the caret position 5, with the point to the
  // left of that caret, so the character is 4. On its left half the caret is 4 already.
  const int pos = point.x() < caret.x() && at.position() > 0 ? at.position() - 1 : at.position();
  const QTextBlock b = Document().findBlock(pos);
  if (!b.isValid()) return {};
  const int offset = pos - b.position();
  for (auto it = URLPattern().globalMatch(b.text()); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // The end is exclusive, so the empty space behind an address at the end of a line doesn't
    // belong to it.
    if (offset >= m.capturedStart() && offset < m.capturedEnd()) return m.captured();
  }
  return {};
}

// True means that detection is on and an address lies under the point, whether or not a handler is
// set. OnURLMouse gets each action, OnURLMouseClick the release only.
bool QtRichEditor::URLMouse(URLAction action, const QPoint& viewport_point, Qt::MouseButton button,
                            Qt::KeyboardModifiers shift) {
  if (!auto_url_detect_) return false;
  const QString url = URLAt(viewport_point);
  if (url.isEmpty()) return false;
  if (OnURLMouse) OnURLMouse(action, url, button, shift, viewport_point.x(), viewport_point.y());
  if (action == URLAction::kUp && OnURLMouseClick)
    OnURLMouseClick(url, button, shift, viewport_point.x(), viewport_point.y());
  return true;
}

// --- protection ----------------------------------------------------------------------------------

bool QtRichEditor::IsProtected(int qt_from, int qt_to) {
  if (!allow_protection_) return false;
  QTextDocument& doc = Document();
  if (qt_from == qt_to) {
    // Typing between two protected characters changes protected text.
    if (qt_from <= 0) return false;
    QTextCursor before(&doc), after(&doc);
    // A cursor gives the format of the character before it: this one reads the left neighbour, the
    // one a position further the right neighbour.
    before.setPosition(qt_from);
    // At the end of the text this is clamped back to qt_from. There is no right neighbour then,
    // and the position test below lets the typing through.
    after.setPosition(std::min(qt_from + 1, doc.characterCount() - 1));
    return ModelCharFormat(before.charFormat()).protect && ModelCharFormat(after.charFormat()).protect &&
           after.position() > qt_from;
  }
  // One protected character is enough to protect the whole range.
  for (const FormatRange& r : RangesOf(doc, qt_from, qt_to))
    if (ModelCharFormat(r.format).protect) return true;
  return false;
}

bool QtRichEditor::RefusesKey(const QKeyEvent& event) {
  // In a read-only editor QTextEdit refuses the edits itself.
  if (edit_->isReadOnly()) return false;

  // Ctrl and minus type a soft hyphen. The keypad modifier is masked out so that the minus key
  // there works as well.
  if (allow_soft_break_ && event.key() == Qt::Key_Minus &&
      (event.modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
    TypeText(QString(QChar(0x00AD)));
    return true;  // handled: the key types nothing else
  }
  if (!allow_protection_) return false;
  const QTextCursor c = Cursor();
  const bool edits = !event.text().isEmpty() || event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete ||
                     event.matches(QKeySequence::Cut) || event.matches(QKeySequence::Paste);
  if (!edits || event.matches(QKeySequence::Copy)) return false;
  // Lets shortcuts with Ctrl that produce no text pass, apart from those that change it: cut,
  // paste, Backspace and Delete.
  if (event.modifiers() & Qt::ControlModifier && event.text().isEmpty() && !event.matches(QKeySequence::Cut) &&
      !event.matches(QKeySequence::Paste) && event.key() != Qt::Key_Backspace && event.key() != Qt::Key_Delete)
    return false;
  int from = c.selectionStart(), to = c.selectionEnd();
  // Without a selection these keys hit a neighbour: with the caret at 7, Backspace tests [6, 7)
  // and Delete [7, 8).
  if (from == to && event.key() == Qt::Key_Backspace) from = std::max(0, from - 1);
  if (from == to && event.key() == Qt::Key_Delete) to = from + 1;
  return IsProtected(from, to);
}

// --- clipboard -----------------------------------------------------------------------------------

QMimeData* QtRichEditor::MimeOfSelection() {
  // The caller takes ownership. The picture events are left out here, so copying changes nothing
  // in the document.
  auto* mime = new QMimeData;
  const int start = SelStart();
  mime->setData(u"text/rtf"_s, WriteRTF(start, start + SelLength(), false));
  mime->setText(SelText());
  return mime;
}

bool QtRichEditor::AcceptsMime(const QMimeData& mime) const {
  if (edit_->isReadOnly()) return false;
  return mime.hasFormat(u"text/rtf"_s) || mime.hasFormat(u"application/rtf"_s) || mime.hasText() ||
         (allow_ole_ && mime.hasImage());
}

// Takes the first form that fits: plain text if only that is wanted, then RTF, text and finally an
// image. Protected text at the selection refuses them all.
void QtRichEditor::InsertMime(const QMimeData& mime) {
  if (edit_->isReadOnly()) return;
  const QTextCursor c = Cursor();
  if (IsProtected(c.selectionStart(), c.selectionEnd())) return;
  // If neither RTF format is there, this names one that is missing, and the hasFormat tests below
  // fail as they should.
  const QString rtf_format = mime.hasFormat(u"text/rtf"_s) ? u"text/rtf"_s : u"application/rtf"_s;
  if (pastes_plain_text_ && (mime.hasText() || mime.hasFormat(rtf_format))) {
    SetSelText(mime.hasText() ? mime.text() : RTFToTextA(mime.data(rtf_format), false));
    return;
  }
  if (mime.hasFormat(rtf_format)) {
    RichDocument content;
    content.LoadRTF(mime.data(rtf_format));
    text::internal::LoadReferencedPictures(content, OnLoadImage);
    // Pictures are then taken out of the content before it reaches the document, while the text
    // around them is kept.
    if (!allow_ole_) {
      for (Paragraph& p : content.paragraphs)
        std::erase_if(p.inlines, [](const Inline& in) { return in.kind == InlineKind::kPicture; });
    }
    ReplaceSelection(content);
    return;
  }
  if (mime.hasText()) {
    SetSelText(mime.text());
    return;
  }
  if (allow_ole_ && mime.hasImage()) {
    const QImage image = qvariant_cast<QImage>(mime.imageData());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // An image that is null or can't be encoded leaves the text unchanged.
    if (image.isNull() || !image.save(&buffer, "PNG")) return;
    const RtfGraphic graphic = RtfGraphic::FromBytes(png);
    if (graphic.Empty()) return;
    auto picture = std::make_shared<TWPOImage>(graphic);
    // 15 twips to a pixel is 1440 twips an inch at 96 pixels an inch: 200 pixels become 3000
    // twips.
    picture->WidthTwips = graphic.width * 15;
    picture->HeightTwips = graphic.height * 15;
    QTextCursor cursor = Cursor();
    InsertPicture(cursor, std::move(picture), ModelCharFormat(edit_->currentCharFormat()));
    // The insertion worked on a copy of the cursor, so the caret is moved explicitly.
    edit_->setTextCursor(cursor);
  }
}

bool QtRichEditor::CanPaste() {
  if (edit_->isReadOnly()) return false;
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  return mime && !mime->formats().isEmpty() && AcceptsMime(*mime);
}

void QtRichEditor::CopyToClipboard() {
  if (SelLength() <= 0 && GraphicCount() == 0) return;
  // The clipboard takes ownership of the object.
  QApplication::clipboard()->setMimeData(MimeOfSelection());
}

void QtRichEditor::CutToClipboard() {
  // Copies even from read-only or protected text; only the removal below is refused.
  CopyToClipboard();
  if (edit_->isReadOnly()) return;
  const QTextCursor c = Cursor();
  if (IsProtected(c.selectionStart(), c.selectionEnd())) return;
  ClearSelection();
}

void QtRichEditor::PasteFromClipboard() {
  if (!CanPaste()) return;
  if (const QMimeData* mime = QApplication::clipboard()->mimeData()) InsertMime(*mime);
}

// --- printing ------------------------------------------------------------------------------------

void QtRichEditor::Print(const QString& caption, int32_t left, int32_t top, int32_t right, int32_t bottom,
                         QPrinter* printer) {
  std::unique_ptr<QPrinter> own;
  // Falls back to the default printer and does nothing if none is installed. own keeps that
  // printer alive until printing is done.
  if (!printer) {
    if (QPrinterInfo::availablePrinters().isEmpty()) return;
    own = std::make_unique<QPrinter>(QPrinterInfo::defaultPrinter());
    printer = own.get();
  }
  // A copy, so the control's layout (wrap width, zoom) stays as it is.
  std::unique_ptr<QTextDocument> copy(Document().clone());
  // The clone has a layout and resources of its own, so both steps done for the control's document
  // are needed again.
  RegisterZeroSizeObjects(*copy);
  EnsurePictureResources(*copy);
  printer->setDocName(caption);
  // The margins come in twips, 20 to a point: 1440 gives 72 points, one inch.
  printer->setPageMargins(QMarginsF(left / 20.0, top / 20.0, right / 20.0, bottom / 20.0), QPageLayout::Point);
  copy->print(printer);
}

}  // namespace text::widgets
