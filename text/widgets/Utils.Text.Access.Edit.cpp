#include "text/widgets/Utils.Text.Access.Edit.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

namespace {

// The edit's text as a list of one line, or none when it is empty.
class TEditStrings final : public TStrings {
 public:
  explicit TEditStrings(TTextAccessorEdit& tp, QLineEdit& edit) : FTP(tp), edit_(edit) {}
  int Count() override { return edit_.text().isEmpty() ? 0 : 1; }
  QString Get(int index) override { return index == 0 ? edit_.text() : QString(); }
  void Insert(int index, const QString& s) override {
    if (index == 0) edit_.setText(s);
  }
  void Delete(int index) override {
    if (index == 0) edit_.clear();
  }
  void Clear() override { edit_.clear(); }

 private:
  [[maybe_unused]] TTextAccessorEdit& FTP;  // the accessor that owns the list
  QLineEdit& edit_;
};

}  // namespace

// The list gets `*this` while the accessor is still being built, so its constructor may only store
// the reference.
TTextAccessorEdit::TTextAccessorEdit(QLineEdit& edit)
    : FEdit(edit), FLines(std::make_unique<TEditStrings>(*this, edit)) {}

TTextAccessorEdit::~TTextAccessorEdit() = default;

const TTextAccessorClass& TTextAccessorEdit::Class() {
  static const TTextAccessorClass cls{
      u"TTextAccessorEdit"_s, TextAccessorRank::kEdit, false,
      [](const EditorHandle& ed) {
        QObject* object = ed.As<QObject>();
        return object != nullptr && qobject_cast<QLineEdit*>(object) != nullptr;
      },
      [](const EditorHandle& ed, bool) -> std::unique_ptr<TTextAccessor> {
        // The cast result is used unchecked: the test above must have accepted the handle first.
        // That test also takes classes derived from QLineEdit.
        return std::make_unique<TTextAccessorEdit>(*qobject_cast<QLineEdit*>(ed.As<QObject>()));
      }};
  return cls;
}

EditorHandle TTextAccessorEdit::Editor() { return EditorHandle(&FEdit); }
bool TTextAccessorEdit::ReadOnly() { return FEdit.isReadOnly(); }
void TTextAccessorEdit::SetReadOnly(bool value) { FEdit.setReadOnly(value); }
QString TTextAccessorEdit::Text() { return FEdit.text(); }

void TTextAccessorEdit::SetText(const QString& value) {
  FEdit.setText(value);
  Changed();
}

int TTextAccessorEdit::TextLen() { return static_cast<int>(FEdit.text().size()); }

// The cursor may stand at the end of a selection: with characters 2 to 5 selected and the cursor
// at 5, the start is 2.
int TTextAccessorEdit::SelStart() { return FEdit.hasSelectedText() ? FEdit.selectionStart() : FEdit.cursorPosition(); }

void TTextAccessorEdit::SetSelStart(int value) { FEdit.setCursorPosition(std::clamp(value, 0, TextLen())); }

int TTextAccessorEdit::SelLength() { return FEdit.hasSelectedText() ? FEdit.selectionLength() : 0; }

void TTextAccessorEdit::SetSelLength(int value) {
  const int start = SelStart();
  if (value == kSelectToEnd) value = kSelectToEnd - start;
  // Limits the length to what follows the start: with 10 characters and start 4, a value of 50
  // becomes 6, and a negative one becomes 0, which only places the cursor.
  value = std::clamp(value, 0, TextLen() - start);
  if (value == 0)
    FEdit.setCursorPosition(start);
  else
    FEdit.setSelection(start, value);
}

QString TTextAccessorEdit::SelText() { return FEdit.selectedText(); }

void TTextAccessorEdit::SetSelText(const QString& value) {
  // insert() replaces the selection, or inserts at the cursor when nothing is selected.
  FEdit.insert(value);
  Changed();
}

void TTextAccessorEdit::AddLine(const QString& line) {
  if (!FEdit.text().isEmpty()) return;
  FEdit.setText(line);
  Changed();
}

// One line: every position of the text is on line 0.
int TTextAccessorEdit::LineFromChar(int char_idx) { return char_idx >= -1 && char_idx <= TextLen() ? 0 : -1; }
// Both 0 and -1 name the single line, which starts at 0; other indexes give -1.
int TTextAccessorEdit::LineIndex(int line_idx) { return line_idx == 0 || line_idx == -1 ? 0 : -1; }
int TTextAccessorEdit::LineLength(int) { return TextLen(); }
