/*
 * Drives the question-and-answer dialog against a header held in memory and checks what its grid
 * shows, locks and writes back. Each test puts its entries into the header first. It then either
 * registers a WhenModal callback that operates the dialog while ShowDlg blocks, or builds the
 * dialog directly and configures it through Open. Afterwards the header is read back as a list of
 * Entry values, so content, ownership flag and order are compared together. Messages raised on the
 * way collect in the fixture through a global error presenter.
 */
#include "app/widgets/UCommunication.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "app/widgets/tests/MainTestApp.h"
#include "app/widgets/tests/ModalTest.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Head.h"

using namespace Qt::StringLiterals;

namespace {

struct Entry {
  QString question, answer;
  bool user;
  bool operator==(const Entry&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Entry's namespace;
// failed list comparisons then print readable entries, with "UD" marking the user's own.
void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << e.question.toStdString() << " | " << e.answer.toStdString() << (e.user ? " | UD}" : "}");
}

// A header in memory with its communication; verbs: Add an entry, Entries as stored, Cell / Type in
// the dialog's grid (table row r is grid row r + 1), Errors the messages the dialog raised.
class CommunicationTest : public testing::Test {
 protected:
  CommunicationTest() {
    MainTestApp();
    // The presenter is global and captures this fixture, so the destructor has to reset it before
    // errors_ goes away.
    TFormEx::SetErrorPresenter([this](QWidget*, const QString& message) { errors_ << message; });
  }
  ~CommunicationTest() override { TFormEx::SetErrorPresenter(nullptr); }

  TCommunication& Com() { return header_.ProjInfo().Communication(); }
  void Add(const QString& question, const QString& answer, bool user) { Com().Add(question, answer, user); }
  std::vector<Entry> Entries() {
    std::vector<Entry> entries;
    for (int i = 0; i < Com().Count(); ++i)
      entries.push_back({Com().Question(i), Com().Answer(i), Com().UserQuestion(i)});
    return entries;
  }
  static QString Cell(const TwnCommunication& dialog, int row, int column) {
    return dialog.sgCom->item(row, column)->text();
  }
  // Sets the item directly and not through the cell editor, so neither the editor's length limit
  // nor the item's edit flag holds the text back.
  static void Type(TwnCommunication& dialog, int row, int column, const QString& text) {
    dialog.sgCom->item(row, column)->setText(text);
  }
  void Open(TwnCommunication& dialog, bool allow_new, bool read_only) {
    dialog.SetProject(&header_);
    // Read-only wins: asking for both new questions and read-only passes false here.
    dialog.SetAllowNewQuestion(allow_new && !read_only);
    dialog.SetReadOnly(read_only);
  }

  // Dialogs get a pointer or reference to this header; as a fixture member it outlives the dialogs
  // local to a test.
  THeadedProjObj header_;
  QStringList errors_;
};

TEST_F(CommunicationTest, ReadOnlyWithoutEntriesShowsCaptionsAndOneEmptyRow) {
  // The start values are the opposite of what is expected, so the test fails if the callback never
  // runs.
  bool ok_enabled = true;
  int rows = -1;
  QStringList captions, cells;
  bool editable = true;
  WhenModal<TwnCommunication>([&](TwnCommunication& dialog) {
    rows = dialog.sgCom->rowCount();
    captions = {dialog.sgCom->horizontalHeaderItem(0)->text(), dialog.sgCom->horizontalHeaderItem(1)->text()};
    cells = {Cell(dialog, 0, 0), Cell(dialog, 0, 1)};
    editable = dialog.sgCom->editTriggers() != QAbstractItemView::NoEditTriggers;
    ok_enabled = dialog.btOk->isEnabled();
    dialog.btAbort->click();
  });
  EXPECT_FALSE(TwnCommunication::ShowDlg(header_, false, true));
  EXPECT_EQ(captions, (QStringList{u"Frage"_s, u"Antwort"_s}));
  EXPECT_EQ(rows, 1);
  // Two empty strings, not an empty list: the single row has an item in both cells although
  // nothing is stored.
  EXPECT_EQ(cells, (QStringList{QString(), QString()}));
  EXPECT_FALSE(editable);
  EXPECT_FALSE(ok_enabled);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(CommunicationTest, AnswersAreStoredAsTypedAndNewQuestionsAsTheUsers) {
  Add(u"Ist eine Besichtigung möglich?"_s, QString(), false);
  Add(u"Eigene Frage"_s, u"Eigene Antwort"_s, true);
  WhenModal<TwnCommunication>([&](TwnCommunication& dialog) {
    EXPECT_EQ(dialog.sgCom->rowCount(), 2);
    // OK stays disabled until a cell changes.
    EXPECT_FALSE(dialog.btOk->isEnabled());
    Type(dialog, 0, 1, u"ja  "_s);  // trailing blanks of an answer to a fixed question stay
    EXPECT_TRUE(dialog.btOk->isEnabled());
    dialog.sgCom->setCurrentCell(1, 1);
    QTest::keyClick(dialog.sgCom, Qt::Key_Down);  // the last row holds text: a new row
    ASSERT_EQ(dialog.sgCom->rowCount(), 3);
    // Unlike the answer to the fixed question above, a new entry loses its trailing blanks: "Neue
    // Frage  " is stored as "Neue Frage", and its answer likewise.
    Type(dialog, 2, 0, u"Neue Frage  "_s);
    Type(dialog, 2, 1, u"Neue Antwort "_s);
    dialog.btOk->click();
  });
  EXPECT_TRUE(TwnCommunication::ShowDlg(header_, true, false));
  EXPECT_TRUE(errors_.isEmpty());
  EXPECT_EQ(Entries(), (std::vector<Entry>{{u"Ist eine Besichtigung möglich?"_s, u"ja  "_s, false},
                                           {u"Eigene Frage"_s, u"Eigene Antwort"_s, true},
                                           {u"Neue Frage"_s, u"Neue Antwort"_s, true}}));
}

TEST_F(CommunicationTest, AnswerWithoutQuestionIsRefusedWithTheCursorOnThatQuestion) {
  Add(u"Frage 1"_s, QString(), false);
  WhenModal<TwnCommunication>([&](TwnCommunication& dialog) {
    dialog.sgCom->setCurrentCell(0, 1);
    QTest::keyClick(dialog.sgCom, Qt::Key_Down);  // the last row holds the question: a new row
    ASSERT_EQ(dialog.sgCom->rowCount(), 2);
    EXPECT_EQ(dialog.sgCom->currentRow(), 1);
    QTest::keyClick(dialog.sgCom, Qt::Key_Down);  // the new row is empty: no further row
    EXPECT_EQ(dialog.sgCom->rowCount(), 2);
    Type(dialog, 1, 0, u"   "_s);  // blanks only
    Type(dialog, 1, 1, u"Antwort ohne Frage"_s);
    // Moves the cursor off the faulty row, so the position checked below can only come from the
    // refusal itself.
    dialog.sgCom->setCurrentCell(0, 1);
    dialog.btOk->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.sgCom->currentRow(), 1);
    EXPECT_EQ(dialog.sgCom->currentColumn(), 0);
    // The refused OK left the dialog open; ShowDlg returns only once it is cancelled.
    dialog.btAbort->click();
  });
  EXPECT_FALSE(TwnCommunication::ShowDlg(header_, true, false));
  EXPECT_EQ(errors_, QStringList{u"Eine Antwort ohne Frage ist nicht möglich!"_s});
  EXPECT_EQ(Entries(), (std::vector<Entry>{{u"Frage 1"_s, QString(), false}}));  // nothing written
}

TEST_F(CommunicationTest, AnswersReachTheirQuestionsWhenTheUsersEntryStandsFirst) {
  // A bid read back may store a question of the bidder before those of the tendering party; rows are
  // tied to entries by their place among the fixed entries, not by the row number.
  Add(u"Frage Bieter"_s, u"Antwort Bieter"_s, true);
  Add(u"Frage 1"_s, QString(), false);
  Add(u"Frage 2"_s, QString(), false);
  TwnCommunication dialog;
  Open(dialog, false, false);
  ASSERT_EQ(dialog.sgCom->rowCount(), 3);
  // Grid rows 1 and 2 hold the fixed questions, which end up as entries 0 and 1 because the user's
  // entry is stored after them. Matching by row number would therefore be off by one.
  Type(dialog, 1, 1, u"Antwort 1"_s);
  Type(dialog, 2, 1, u"Antwort 2"_s);
  dialog.btOk->click();
  // The dialog was never run modally, so its result code stands in for ShowDlg's return value.
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Entries(), (std::vector<Entry>{{u"Frage 1"_s, u"Antwort 1"_s, false},
                                           {u"Frage 2"_s, u"Antwort 2"_s, false},
                                           {u"Frage Bieter"_s, u"Antwort Bieter"_s, true}}));
}

TEST_F(CommunicationTest, FixedQuestionsAreLockedAndNewRowsOnlyWhenAllowed) {
  Add(u"Frage 1"_s, u"Antwort"_s, false);
  struct Case {
    const char* name;
    bool allow_new, read_only;
    // The grid starts with one row, so 2 means the Down key appended one and 1 means it did not.
    int rows_after_down;
  };
  const Case cases[] = {
      {"new questions allowed", true, false, 2},
      {"answers only", false, false, 1},
      {"read-only", true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwnCommunication dialog;
    Open(dialog, c.allow_new, c.read_only);
    const Qt::ItemFlags question = dialog.sgCom->item(0, 0)->flags();
    EXPECT_FALSE(question & Qt::ItemIsEditable);
    EXPECT_FALSE(question & Qt::ItemIsSelectable);
    // Holds in the read-only case too: the answer item keeps its editable flag, and editing is
    // blocked by the grid's edit triggers instead.
    EXPECT_TRUE(dialog.sgCom->item(0, 1)->flags() & Qt::ItemIsEditable);
    dialog.sgCom->setCurrentCell(0, 1);
    QTest::keyClick(dialog.sgCom, Qt::Key_Down);
    EXPECT_EQ(dialog.sgCom->rowCount(), c.rows_after_down);
  }
}

TEST_F(CommunicationTest, EditorTakesEightyCharactersButKeepsALongerStoredAnswer) {
  const QString long_answer(120, u'x');
  Add(u"Frage 1"_s, QString(), false);
  Add(u"Frage 2"_s, long_answer, false);
  TwnCommunication dialog;
  Open(dialog, false, false);
  dialog.show();
  // The limit is 80 or the stored length, whichever is larger: an empty answer gives 80, the one
  // of 120 characters gives 120. QLineEdit cuts text beyond its maximum, so a fixed 80 would
  // shorten the stored answer as soon as its cell is edited.
  const struct {
    int row;
    int max_length;
    QString text;
  } cases[] = {{0, 80, QString()}, {1, 120, long_answer}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    dialog.sgCom->setCurrentCell(c.row, 1);
    dialog.sgCom->editItem(dialog.sgCom->item(c.row, 1));
    auto* editor = dialog.sgCom->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->maxLength(), c.max_length);
    EXPECT_EQ(editor->text(), c.text);
    // Escape closes the editor without committing its text.
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    // The view deletes a closed editor by a deferred delete, which processEvents may leave pending
    // when called outside an event loop. Sending it explicitly makes sure the next round's
    // findChild does not return the old editor.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(Com().Answer(1), long_answer);
}

}  // namespace
