// The questions and answers of a tender in a two-column grid: one row per entry of the header's
// communication, questions left, answers right. Questions of the tendering party are fixed; the
// bidder answers them and, when allowed, adds questions of his own in new rows. Read-only mode shows
// the entries without editing. Rows are tied to entries through an index list made when the grid is
// filled, so answers reach their questions whatever order the stored entries have. GUI thread only.
#pragma once

#include <vector>

#include <QString>

#include "foundation/widgets/FormsEx.h"

class QPushButton;
class QTableWidget;
class THeadedProjObj;

class TwnCommunication : public TFormEx {
  Q_OBJECT

 public:
  // Shows the communication of `proj` modally; new questions only with `allow_new_question` and not
  // `read_only`. True when the user confirmed with OK (the entries were then written back).
  static bool ShowDlg(THeadedProjObj& proj, bool allow_new_question, bool read_only, QWidget* parent = nullptr);

  explicit TwnCommunication(QWidget* parent = nullptr);

  // Fills the grid from the header's communication (borrowed for the dialog's life); OK disabled.
  void SetProject(THeadedProjObj* proj);
  [[nodiscard]] THeadedProjObj* Project() const { return FProjHeader; }
  [[nodiscard]] bool AllowNewQuestion() const { return FAllowNewQuestion; }
  void SetAllowNewQuestion(bool value) { FAllowNewQuestion = value; }
  [[nodiscard]] bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);

  // The grid row of entry captions is the header; grid row r + 1 of the design is table row r.
  QTableWidget* sgCom;
  QPushButton* btOk;
  QPushButton* btAbort;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Checks the rows and writes them back; raises the "answer without question" error with the cursor
  // on that question (the dialog stays open).
  void btOkClick();
  // Down in the last row appends a row when new questions are allowed and the row holds text.
  bool AppendRowOnDown();
  // The text of a cell, with the open editor's text for the cell being edited.
  [[nodiscard]] QString CellText(int row, int column) const;
  void SetRowCount(int rows);

  class Delegate;  // the grid's in-place editor: at most 80 characters typed

  Delegate* FDelegate;                    // child of this
  THeadedProjObj* FProjHeader = nullptr;  // borrowed
  bool FAllowNewQuestion = false;
  bool FReadOnly = false;
  // For each table row filled from an entry of the tendering party: its position among those
  // entries (which ClearUserInput keeps in order); -1 for the bidder's rows and new ones.
  std::vector<int> FFixedIndex;
};
