/*
 * Reads and edits a QPlainTextEdit through the text accessor interface, with lines counted as
 * displayed and positions counted as if each paragraph break were CR LF. ToMemo and ToWidget
 * convert between these positions and the widget's, and DisplayLines works out the lines afresh on
 * each call, so no line table can go stale. When unwrapping, the accessor works on an unwrapped
 * copy, and its destructor carries text and selection back to the original memo.
 */
#include "text/widgets/Utils.Text.Access.Memo.h"

#include <typeinfo>

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

// Display lines of a memo: each paragraph and, with word wrap, each line its layout wraps to.
struct DisplayLine {
  QTextBlock block;
  int start = 0;   // widget position of the line's first character
  int length = 0;  // characters, without the break
};

// The result is a snapshot: its positions no longer fit once the text changes. An empty memo still
// gives one line of length 0.
std::vector<DisplayLine> DisplayLines(QPlainTextEdit& memo) {
  std::vector<DisplayLine> out;
  QTextDocument* doc = memo.document();
  const bool wraps = memo.lineWrapMode() != QPlainTextEdit::NoWrap;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    const QTextLayout* layout = b.layout();
    if (wraps) doc->documentLayout()->blockBoundingRect(b);  // lays the block out
    if (!wraps || !layout || layout->lineCount() <= 1) {
      // The block's length includes its separator, hence the -1.
      out.push_back({b, b.position(), b.length() - 1});
      continue;
    }
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      // textStart() counts from the block: a block at position 10 that wraps after 6 characters
      // gives lines at 10 and 16.
      out.push_back({b, b.position() + line.textStart(), line.textLength()});
    }
  }
  return out;
}

// Memo positions count CR LF; the widget counts one position per paragraph break.
int ToMemo(const QPlainTextEdit& memo, int widget_pos) {
  const QTextBlock b = memo.document()->findBlock(widget_pos);
  // The block number equals the number of breaks in front, each of which adds one position. In
  // "ab", break, "cd" the c is at widget position 3 in block 1, so at memo position 4.
  return widget_pos + (b.isValid() ? b.blockNumber() : memo.document()->blockCount() - 1);
}

int ToWidget(const QPlainTextEdit& memo, int memo_pos) {
  const QTextDocument* doc = memo.document();
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    const int start = b.position() + b.blockNumber();
    const int end = start + b.length() - 1;  // the CR of the break
    // CR and LF of a break both map to the end of their paragraph: in "ab", break, "cd" memo
    // positions 2 and 3 give widget position 2, and 4 gives 3. The last paragraph takes all that
    // lies beyond, clamped to the end of the text.
    if (memo_pos <= end + 1 || !b.next().isValid())
      return b.position() + std::clamp(memo_pos - start, 0, b.length() - 1);
  }
  return 0;
}

QString ToWidgetText(const QString& text) {
  QString s = text;
  // The pairs go first; otherwise each CR LF would turn into two breaks.
  return s.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
}

class TMemoStrings final : public TStrings {
 public:
  // The list asks the accessor for the memo on each call and keeps no widget itself, because
  // UnWrap can switch the memo after the list is made.
  explicit TMemoStrings(TTextAccessorMemo& tp) : FTP(tp) {}
  int Count() override {
    // DisplayLines reports one line even for an empty memo, so the empty case is told apart here.
    return static_cast<int>(FTP.Memo().document()->blockCount()) == 1 && FTP.Memo().document()->isEmpty()
               ? 0
               : static_cast<int>(DisplayLines(FTP.Memo()).size());
  }
  QString Get(int index) override {
    const std::vector<DisplayLine> lines = DisplayLines(FTP.Memo());
    if (index < 0 || index >= static_cast<int>(lines.size())) IndexError(index);
    const DisplayLine& l = lines[static_cast<size_t>(index)];
    // The line's start is a document position, while mid() needs an offset within the paragraph.
    return l.block.text().mid(l.start - l.block.position(), l.length);
  }
  void Put(int index, const QString& s) override {
    const std::vector<DisplayLine> lines = DisplayLines(FTP.Memo());
    if (index < 0 || index >= static_cast<int>(lines.size())) IndexError(index);
    const DisplayLine& l = lines[static_cast<size_t>(index)];
    QTextCursor c(FTP.Memo().document());
    c.setPosition(l.start);
    c.setPosition(l.start + l.length, QTextCursor::KeepAnchor);
    // Only the characters of the display line are replaced; the break behind it stays.
    c.insertText(ToWidgetText(s));
  }
  void Insert(int index, const QString& s) override {
    const std::vector<DisplayLine> lines = DisplayLines(FTP.Memo());
    QTextCursor c(FTP.Memo().document());
    if (index >= 0 && index < static_cast<int>(lines.size())) {
      c.setPosition(lines[static_cast<size_t>(index)].start);
      c.insertText(ToWidgetText(s) + u'\n');
    } else if (Count() == 0) {
      c.insertText(ToWidgetText(s));
    } else {
      // An index outside the lines, negative ones included, appends; the break goes in front of
      // the text so that no empty line is left behind it.
      c.movePosition(QTextCursor::End);
      c.insertText(u'\n' + ToWidgetText(s));
    }
  }
  void Delete(int index) override {
    const std::vector<DisplayLine> lines = DisplayLines(FTP.Memo());
    if (index < 0 || index >= static_cast<int>(lines.size())) IndexError(index);
    const DisplayLine& l = lines[static_cast<size_t>(index)];
    QTextCursor c(FTP.Memo().document());
    const bool last = index + 1 == static_cast<int>(lines.size());
    c.setPosition(last && l.start > 0 ? l.start - 1 : l.start);
    c.setPosition(last ? l.start + l.length : lines[static_cast<size_t>(index) + 1].start, QTextCursor::KeepAnchor);
    c.removeSelectedText();
  }
  void Clear() override { FTP.Memo().clear(); }

 private:
  TTextAccessorMemo& FTP;
};

}  // namespace

// UnWrap comes last because it compares and then switches the two memo pointers set here.
TTextAccessorMemo::TTextAccessorMemo(QPlainTextEdit& memo, bool unwrap)
    : FMemoIn(&memo), FMemo(&memo), FLines(std::make_unique<TMemoStrings>(*this)) {
  if (unwrap) UnWrap();
}

TTextAccessorMemo::~TTextAccessorMemo() {
  if (!FCopy) return;
  // A read-only original keeps its text, but still receives the selection. The text goes first,
  // since setPlainText resets the cursor.
  if (!FMemoIn->isReadOnly()) FMemoIn->setPlainText(FCopy->toPlainText());
  QTextCursor c = FMemoIn->textCursor();
  const QTextCursor copy = FCopy->textCursor();
  // characterCount() includes the final separator, so "abc" counts 4 and its last position is 3.
  // The limit matters when the original kept a shorter text than the copy.
  c.setPosition(std::min(copy.selectionStart(), FMemoIn->document()->characterCount() - 1));
  c.setPosition(std::min(copy.selectionEnd(), FMemoIn->document()->characterCount() - 1), QTextCursor::KeepAnchor);
  FMemoIn->setTextCursor(c);
}

const TTextAccessorClass& TTextAccessorMemo::Class() {
  // Exactly the plain memo: a derived widget may keep its text elsewhere.
  static const TTextAccessorClass cls{u"TTextAccessorMemo"_s, TextAccessorRank::kMemo, false,
                                      [](const EditorHandle& ed) {
                                        QObject* object = ed.As<QObject>();
                                        return object != nullptr && typeid(*object) == typeid(QPlainTextEdit);
                                      },
                                      [](const EditorHandle& ed, bool unwrap) -> std::unique_ptr<TTextAccessor> {
                                        // The cast is unchecked and relies on the type test above
                                        // having accepted the handle.
                                        return std::make_unique<TTextAccessorMemo>(
                                            *static_cast<QPlainTextEdit*>(ed.As<QObject>()), unwrap);
                                      }};
  return cls;
}

EditorHandle TTextAccessorMemo::Editor() { return EditorHandle(FMemo); }

// Gives 1 for an empty memo, where the list's Count gives 0.
int TTextAccessorMemo::ExactLineCount() { return static_cast<int>(DisplayLines(*FMemo).size()); }

bool TTextAccessorMemo::ReadOnly() { return FMemoIn->isReadOnly(); }
// Goes to the original even while a copy is in use; the destructor reads this flag to decide
// whether the copy's text is written back.
void TTextAccessorMemo::SetReadOnly(bool value) { FMemoIn->setReadOnly(value); }

QString TTextAccessorMemo::Text() { return FMemo->toPlainText().replace(u'\n', u"\r\n"_s); }

void TTextAccessorMemo::SetText(const QString& value) {
  // With an unwrapped copy in use, the original shows the new text only once the accessor is
  // destroyed.
  FMemo->setPlainText(ToWidgetText(value));
  Changed();
}

// Measured on the CR LF text, to match the units of SelStart: "ab", break, "cd" gives 6.
int TTextAccessorMemo::TextLen() { return static_cast<int>(Text().size()); }

int TTextAccessorMemo::SelStart() { return ToMemo(*FMemo, FMemo->textCursor().selectionStart()); }

void TTextAccessorMemo::SetSelStart(int value) {
  QTextCursor c = FMemo->textCursor();
  c.setPosition(ToWidget(*FMemo, value));
  // textCursor() returns a copy, so the move takes effect only when it is set back. Moving without
  // KeepAnchor also drops the selection.
  FMemo->setTextCursor(c);
}

int TTextAccessorMemo::SelLength() {
  const QTextCursor c = FMemo->textCursor();
  // Both ends are converted because each break inside the selection counts twice.
  return ToMemo(*FMemo, c.selectionEnd()) - ToMemo(*FMemo, c.selectionStart());
}

void TTextAccessorMemo::SetSelLength(int value) {
  const int start = SelStart();
  if (value == kSelectToEnd) value = kSelectToEnd - start;
  QTextCursor c = FMemo->textCursor();
  c.setPosition(ToWidget(*FMemo, start));
  // Zero or less leaves just the cursor at the start. The sum is formed in 64 bits so that a huge
  // length cannot overflow before it is cut to the text's end. A length that ends between CR and
  // LF leaves the break unselected.
  if (value > 0)
    c.setPosition(ToWidget(*FMemo, static_cast<int>(std::min<int64_t>(int64_t{start} + value, TextLen()))),
                  QTextCursor::KeepAnchor);
  FMemo->setTextCursor(c);
}

QString TTextAccessorMemo::SelText() {
  QString s = FMemo->textCursor().selectedText();
  // Qt puts U+2029 in place of paragraph breaks in selectedText().
  s.replace(QChar(QChar::ParagraphSeparator), u"\r\n"_s);
  return s;
}

void TTextAccessorMemo::SetSelText(const QString& value) {
  FMemo->textCursor().insertText(ToWidgetText(value));
  Changed();
}

void TTextAccessorMemo::AddLine(const QString& line) {
  FLines->Add(line);
  // The list does not report its own changes, so this is done here.
  Changed();
}

int TTextAccessorMemo::LineFromChar(int char_idx) {
  const int pos = char_idx == -1 ? SelStart() : char_idx;
  if (pos < 0) return -1;
  const int widget = ToWidget(*FMemo, pos);
  const std::vector<DisplayLine> lines = DisplayLines(*FMemo);
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool last_of_block = i + 1 == lines.size() || lines[i + 1].block != lines[i].block;
    if (widget < lines[i].start + lines[i].length + (last_of_block ? 1 : 0)) return static_cast<int>(i);
  }
  return lines.empty() ? -1 : static_cast<int>(lines.size()) - 1;
}

int TTextAccessorMemo::LineIndex(int line_idx) {
  // -1 stands for the line on which the selection starts.
  if (line_idx == -1) line_idx = LineFromChar(-1);
  const std::vector<DisplayLine> lines = DisplayLines(*FMemo);
  if (line_idx < 0 || line_idx >= static_cast<int>(lines.size())) return -1;
  return ToMemo(*FMemo, lines[static_cast<size_t>(line_idx)].start);
}

int TTextAccessorMemo::LineLength(int char_idx) {
  // The argument is a character position, not a line number; -1 again means the selection's start.
  const int line = LineFromChar(char_idx);
  if (line < 0) return 0;
  return DisplayLines(*FMemo)[static_cast<size_t>(line)].length;
}

void TTextAccessorMemo::UnWrap() {
  // Does nothing when a copy is already in use or the memo does not wrap; without a copy the
  // destructor has nothing to carry back.
  if (FMemo != FMemoIn || FMemoIn->lineWrapMode() == QPlainTextEdit::NoWrap) return;
  FCopy = std::make_unique<QPlainTextEdit>();
  FCopy->setLineWrapMode(QPlainTextEdit::NoWrap);
  FCopy->setPlainText(FMemoIn->toPlainText());
  const QTextCursor in = FMemoIn->textCursor();
  QTextCursor c = FCopy->textCursor();
  // Wrapping adds no characters, so the positions fit the copy unchanged. The anchor goes to the
  // start, so the cursor ends up at the selection's end whichever way it was made.
  c.setPosition(in.selectionStart());
  c.setPosition(in.selectionEnd(), QTextCursor::KeepAnchor);
  FCopy->setTextCursor(c);
  FMemo = FCopy.get();
}
