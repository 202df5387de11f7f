/*
 * Edits a tender's questions and answers in a grid and writes them back on OK. SetProject fills
 * the rows and records in FFixedIndex which of them belong to the tendering party. While the user
 * types, the delegate remembers the open editor so that CellText can see text not yet stored in a
 * cell. btOkClick first checks all rows, then clears the bidder's entries in the header and
 * rebuilds them from the grid, so a failed check leaves the header untouched.
 */
#include "app/widgets/UCommunication.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/Exceptions.h"
#include "foundation/Utils.LangText.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Head.h"

using namespace Qt::StringLiterals;

namespace {

QString Text(const char16_t* name, const char16_t* german) {
  return GetUnitLangText(u"ULangCommunication."_s, name, german);
}
QString sCAP_QUESTION() { return Text(u"sCAP_QUESTION", u"Frage"); }
QString sCAP_ANSWER() { return Text(u"sCAP_ANSWER", u"Antwort"); }
QString sERROR_NO_QUESTION_FOR_ANSWER() {
  return Text(u"sERROR_NO_QUESTION_FOR_ANSWER", u"Eine Antwort ohne Frage ist nicht möglich!");
}

constexpr int kMaxTyped = 80;            // characters the in-place editor takes
constexpr int kMarkRole = Qt::UserRole;  // on question cells: 1 a question of the tendering party

// Leading blanks stay: "  ab  " becomes "  ab". A text of blanks only becomes empty, which is how
// btOkClick recognises a blank cell.
QString TrimRight(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  return text.left(end);
}

}  // namespace

// The in-place editor takes at most 80 typed characters; a longer text already stored stays whole.
class TwnCommunication::Delegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // Remembered together with its cell for EditedText, since the view does not put the text into
    // the item before the edit is committed.
    editor_ = editor;
    index_ = index;
    (void)option;
    return editor;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* line = static_cast<QLineEdit*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    // The limit must be set before the text, because QLineEdit cuts a text that exceeds it. A
    // stored text of 120 characters gets a limit of 120, one of 10 characters gets 80.
    line->setMaxLength(std::max<int>(kMaxTyped, int(text.size())));
    line->setText(text);
  }

  // The open editor's text when it edits the cell (row, column).
  [[nodiscard]] bool EditedText(int row, int column, QString& text) const {
    // The pointer turns null when the view deletes the editor, and the index turns invalid when
    // its row is removed; in both cases the caller falls back to the stored item.
    if (editor_.isNull() || !index_.isValid() || index_.row() != row || index_.column() != column) return false;
    text = editor_->text();
    return true;
  }

 private:
  mutable QPointer<QLineEdit> editor_;  // the editor of the view, deleted by it
  // Persistent, so it keeps pointing at the edited cell when rows are added. Both fields are
  // mutable because createEditor is const.
  mutable QPersistentModelIndex index_;
};

TwnCommunication::TwnCommunication(QWidget* parent)
    : TFormEx(parent),
      sgCom(new QTableWidget(this)),
      btOk(new QPushButton(u"&Ok"_s, this)),
      btAbort(new QPushButton(u"&Abbrechen"_s, this)),
      FDelegate(new Delegate(this)) {
  setObjectName(u"wnCommunication"_s);
  setWindowTitle(u"Kommunikation"_s);
  sgCom->setObjectName(u"sgCom"_s);
  sgCom->setColumnCount(2);
  sgCom->verticalHeader()->setVisible(false);
  sgCom->verticalHeader()->setDefaultSectionSize(30);
  sgCom->horizontalHeader()->setDefaultSectionSize(375);
  sgCom->setSelectionMode(QAbstractItemView::SingleSelection);
  sgCom->setItemDelegate(FDelegate);
  sgCom->installEventFilter(this);
  btOk->setObjectName(u"btOk"_s);
  btAbort->setObjectName(u"btAbort"_s);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btOk);
  buttons->addWidget(btAbort);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(sgCom, 1);
  layout->addLayout(buttons);
  resize(824, 426);

  connect(btOk, &QPushButton::clicked, this, [this] { RunGuarded([this] { btOkClick(); }); });
  connect(btAbort, &QPushButton::clicked, this, &QDialog::reject);
  // OK becomes available with the first change of a cell. SetProject and AppendRowOnDown block the
  // grid's signals so that their own work does not count as one.
  connect(sgCom, &QTableWidget::itemChanged, this, [this] { btOk->setEnabled(true); });
  SetReadOnly(false);
  // Without a project the grid still gets its captions and one empty row.
  SetProject(nullptr);
  Loaded();
}

bool TwnCommunication::ShowDlg(THeadedProjObj& proj, bool allow_new_question, bool read_only, QWidget* parent) {
  TwnCommunication form(parent);
  form.SetProject(&proj);
  form.SetAllowNewQuestion(allow_new_question && !read_only);
  form.SetReadOnly(read_only);
  form.CenterToAct();
  return form.exec() == QDialog::Accepted;
}

// Gives each new row an item in both columns. SetProject and btOkClick use these items without a
// null check, so rows must be added through this method and not by setRowCount alone.
void TwnCommunication::SetRowCount(int rows) {
  const int before = sgCom->rowCount();
  sgCom->setRowCount(rows);
  for (int row = before; row < rows; ++row) {
    auto* question = new QTableWidgetItem;
    question->setData(kMarkRole, 0);
    sgCom->setItem(row, 0, question);
    sgCom->setItem(row, 1, new QTableWidgetItem);
  }
}

void TwnCommunication::SetProject(THeadedProjObj* proj) {
  const QSignalBlocker blocker(sgCom);
  FProjHeader = proj;
  FFixedIndex.clear();
  sgCom->setRowCount(0);
  sgCom->setHorizontalHeaderLabels({sCAP_QUESTION(), sCAP_ANSWER()});
  const TCommunication* com = proj != nullptr ? &proj->ProjInfo().Communication() : nullptr;
  const int count = com != nullptr ? com->Count() : 0;
  // At least one row, so that a communication without entries still offers a place to type.
  SetRowCount(std::max(count, 1));
  int fixed = 0;
  for (int i = 0; i < count; ++i) {
    const bool user = com->UserQuestion(i);
    QTableWidgetItem* question = sgCom->item(i, 0);
    question->setText(com->Question(i));
    sgCom->item(i, 1)->setText(com->Answer(i));
    question->setData(kMarkRole, user ? 0 : 1);
    // Counts the tendering party's entries only. For the order party, bidder, party the list
    // becomes 0, -1, 1: the positions those entries have once the bidder's are cleared.
    FFixedIndex.push_back(user ? -1 : fixed++);
    if (!user) {
      // A question of the tendering party: neither selectable nor editable, in the colour of fixed cells.
      question->setFlags(Qt::ItemIsEnabled);
      question->setBackground(palette().brush(QPalette::Button));
    }
  }
  // The cursor starts in the answer column, as the question cell may not be selectable.
  sgCom->setCurrentCell(0, 1);
  // Comes last: a freshly filled grid has nothing to save.
  btOk->setEnabled(false);
}

void TwnCommunication::SetReadOnly(bool value) {
  FReadOnly = value;
  // Editing starts on typing, F2, a double click or a click on the current cell.
  sgCom->setEditTriggers(value ? QAbstractItemView::NoEditTriggers
                               : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
}

QString TwnCommunication::CellText(int row, int column) const {
  QString text;
  // Text in an open editor wins over the item, which still holds the state before the edit.
  if (FDelegate->EditedText(row, column, text)) return text;
  const QTableWidgetItem* item = sgCom->item(row, column);
  return item != nullptr ? item->text() : QString();
}

bool TwnCommunication::eventFilter(QObject* watched, QEvent* event) {
  if (watched == sgCom && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The filter runs before the grid handles the key, so the new row already exists when the grid
    // moves the cursor down. The key itself is passed on.
    if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier) AppendRowOnDown();
  }
  return TFormEx::eventFilter(watched, event);
}

bool TwnCommunication::AppendRowOnDown() {
  if (!FAllowNewQuestion || FReadOnly) return false;
  const int last = sgCom->rowCount() - 1;
  if (sgCom->currentRow() != last) return false;
  if (CellText(last, 0).isEmpty() && CellText(last, 1).isEmpty()) return false;
  const QSignalBlocker blocker(sgCom);
  // The last index plus 2 is one row more than before: with 3 rows, last is 2 and the new count is
  // 4.
  SetRowCount(last + 2);
  return true;
}

void TwnCommunication::btOkClick() {
  if (FProjHeader == nullptr) return;
  const int rows = sgCom->rowCount();
  // This pass only reads. All rows have to pass before the header is changed by the second loop.
  for (int row = 0; row < rows; ++row) {
    // The bidder cannot edit these questions, so an empty one must not block his answer.
    if (sgCom->item(row, 0)->data(kMarkRole).toInt() != 0) continue;
    if (TrimRight(CellText(row, 1)).isEmpty() || !TrimRight(CellText(row, 0)).isEmpty()) continue;
    sgCom->setCurrentCell(row, 0);
    // Focus is set only where the grid can take it; the cursor is on the missing question either
    // way.
    if (sgCom->isVisible() && sgCom->isEnabled()) sgCom->setFocus();
    throw Exception(sERROR_NO_QUESTION_FOR_ANSWER());
  }
  // Closes an open editor so that its text is in the cell.
  sgCom->setCurrentItem(nullptr);

  TCommunication& com = FProjHeader->ProjInfo().Communication();
  // Removes the bidder's entries, which the loop adds again from the grid. It must precede Count()
  // and the use of FFixedIndex, whose positions refer to the remaining entries.
  com.ClearUserInput();
  const int fixed_count = com.Count();
  for (int row = 0; row < rows; ++row) {
    // Rows past the end of the index list were not filled from an entry, such as those appended
    // with Down, and count as the bidder's.
    const int fixed = row < int(FFixedIndex.size()) ? FFixedIndex[size_t(row)] : -1;
    if (fixed >= 0 && fixed < fixed_count) {
      com.SetAnswer(fixed, sgCom->item(row, 1)->text());  // as typed, trailing blanks included
      continue;
    }
    const QString question = TrimRight(sgCom->item(row, 0)->text());
    const QString answer = TrimRight(sgCom->item(row, 1)->text());
    // A row with both cells blank is dropped, so the bidder deletes a question of his own by
    // emptying its row.
    if (!question.isEmpty() || !answer.isEmpty()) com.Add(question, answer, true);
  }
  accept();
}
