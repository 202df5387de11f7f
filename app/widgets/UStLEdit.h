// The editor of one entry of a standard text (STLB-Bau complements, DBD building-data entries, text
// additions of position texts): the entry's lead-in as a label, the entry's text in a small rich-text
// editor, OK and Cancel. It is the registered editor of all three kinds of parameter sets; only OK
// changes the entry. Enter confirms, Ctrl+Enter types a paragraph break; in STLB-Bau and text-addition
// sets a typed apostrophe becomes a double quote. Pictures come in only where the open tender's
// format carries pictures in texts, and taking them over is confirmed once per run; where it carries no
// formatting (GAEB 90) the entry is plain text, pasted formatting is dropped, an apostrophe (which marks
// additions there) becomes a double quote in every kind of set, and a note says so. GUI thread only.
#pragma once

#include <QString>

#include "foundation/widgets/FormsEx.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class TTextParams;

namespace text::widgets {
class RichTextControl;
}

class TwnStLEdit : public TFormEx {
  Q_OBJECT

 public:
  // The registered editor: edits entry `idx` of `params` in the item text `rtf`; `edit_width` is the
  // editor's width in pixels (0 or less keeps the designed one). True when the user confirmed.
  static bool EditParams(TTextParams& params, const QString& rtf, int idx, int edit_width);
  // Registers EditParams for the three kinds of parameter sets / removes it. Start-up and exit only.
  static void RegisterEditors();
  static void UnregisterEditors();
  // Whether the picture warning was shown in this run (tests reset it).
  [[nodiscard]] static bool PictureWarningShown();
  static void SetPictureWarningShown(bool value);

  explicit TwnStLEdit(QWidget* parent = nullptr);

  // Loads the entry: lead-in, the entry's text with the bidder's values, caption; OK disabled.
  void Prepare(TTextParams& params, const QString& rtf, int idx);
  // The edited text as RTF without the final paragraph mark (plain text where the tender's format carries
  // no formatting); empty when nothing is left.
  [[nodiscard]] QString EditText();
  // Loads RTF, or any other text as plain text, unprotected.
  void SetEditText(const QString& text);
  [[nodiscard]] int EditWidth() const;
  void SetEditWidth(int width);
  [[nodiscard]] QString Speech() const;
  // Shows the plain text of the RTF (or text) `speech` above the editor; empty hides the label.
  void SetSpeech(const QString& speech);

  QLabel* lbReturnHint;
  QLabel* lbSpeech;
  QLabel* lbPlainText;  // shown where the tender's format carries no formatting
  text::widgets::RichTextControl* reVar;
  QPushButton* btOk;
  QPushButton* btAbort;
  QMenu* RicheditPopup;
  QAction *mniUndo, *mniCut, *mniCopy, *mniPaste, *mniDelete, *mniSelectAll, *NPosVerw, *mniPosLink;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The picture warning (once per run), then the entry is written and the window closes with OK.
  void btOkClick();
  void RicheditPopupPopup();
  // Handles a key of the editor; true when it is consumed.
  bool EditorKey(QKeyEvent& key);

  TTextParams* FParams = nullptr;  // borrowed for one showing
  int FIDX = -1;
  int FSpeechLen = 0;       // characters of the editor that belong to the lead-in: none, it has its label
  bool FStL = false;        // a STLB-Bau or text-addition set
  bool FPlainOnly = false;  // the open tender's format carries no formatting: the entry is plain text
  bool FInReturn = false;
  bool FShown = false;
};
