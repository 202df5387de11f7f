/*
 * Runs the modal dialog in which one text addition of an item is edited. The text-parameter
 * classes reach it through a registered function that builds a form, prepares it from the item's
 * text and executes it. Preparing shows the lead-in in a label and loads the entry's present text
 * into a rich-text editor; OK reads the editor back and writes the entry into the same parameter
 * object, while Cancel leaves that object alone. FParams and FIDX carry the target from
 * preparation to OK, so preparation has to come first. FSpeechLen and FPlainOnly decide which
 * characters count as the entry and in what form they are returned.
 */
#include "app/widgets/UStLEdit.h"

#include <algorithm>
#include <memory>

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/UProject.h"
#include "app/widgets/Utils.Vcl.Fct.h"
#include "foundation/Utils.LangText.h"
#include "model/ItemText.h"
#include "text/RTFContainer.h"
#include "text/RUZU.Lib.TextParams.DBD.h"
#include "text/RUZU.Lib.TextParams.StL.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/Utils.RTF.Std.h"
#include "text/Utils.Text.Access.h"
#include "text/widgets/QtRichEditor.h"
#include "text/widgets/RichTextControl.h"

using namespace Qt::StringLiterals;

namespace {

// Joins the unit's key prefix with the name of one text. The functions below call it at each use
// instead of keeping a result, so a text is looked up when it is needed.
QString Text(const char16_t* name, const char16_t* german) { return GetUnitLangText(u"ULangStLEdit."_s, name, german); }
QString sCAP_BIDDER_TEXT_EDIT() { return Text(u"sCAP_BIDDER_TEXT_EDIT", u"Bietertextergänzung bearbeiten"); }
QString sCAP_BIDDER_POSSIBLE_TEXT_EDIT() {
  return Text(u"sCAP_BIDDER_POSSIBLE_TEXT_EDIT", u"(Bieter-) Textergänzung bearbeiten");
}
QString sHINT_PLAIN_TEXT_ONLY() {
  return Text(u"sHINT_PLAIN_TEXT_ONLY",
              u"Das Angebot zu dieser Ausschreibung überträgt Textergänzungen nur als reinen Text: Fett, Kursiv "
              u"und Unterstrichen werden nicht übernommen, ein Apostroph wird zum Anführungszeichen.");
}
QString sWARN_BV_CONTAINS_PICTURES() {
  return Text(u"sWARN_BV_CONTAINS_PICTURES",
              u"Die Übergabe von Grafiken in Textergänzungen liegt außerhalb des GAEB- Standards. Die Übergabe ist "
              u"nur an Corvan möglich.");
}

bool g_picture_warning_shown = false;  // the picture warning was shown in this run

// SetEditWidth adds this margin twice to get the window's width, so the layout and that sum have
// to use the same value.
constexpr int kEditorMargin = 30;  // left and right of the editor

}  // namespace

bool TwnStLEdit::PictureWarningShown() { return g_picture_warning_shown; }
void TwnStLEdit::SetPictureWarningShown(bool value) { g_picture_warning_shown = value; }

// Blocks until the dialog closes. True means that OK stored the new text in `params`; on false
// nothing was written. The form keeps only a pointer to `params`, which is enough because it dies
// before this returns.
bool TwnStLEdit::EditParams(TTextParams& params, const QString& rtf, int idx, int edit_width) {
  TwnStLEdit form;
  form.Prepare(params, rtf, idx);
  form.SetEditWidth(edit_width);
  return form.exec() == QDialog::Accepted;
}

// The three parameter classes share one editor function; Prepare finds out by dynamic_cast which
// kind it was given.
void TwnStLEdit::RegisterEditors() {
  TStLParams::RegisterEditor(&TwnStLEdit::EditParams);
  TDBDParams::RegisterEditor(&TwnStLEdit::EditParams);
  TStdTextParams::RegisterEditor(&TwnStLEdit::EditParams);
}

void TwnStLEdit::UnregisterEditors() {
  TStLParams::RegisterEditor(nullptr);
  TDBDParams::RegisterEditor(nullptr);
  TStdTextParams::RegisterEditor(nullptr);
}

TwnStLEdit::TwnStLEdit(QWidget* parent)
    : TFormEx(parent),
      lbReturnHint(new QLabel(u"STRG+ RETURN für Zeilenumbruch"_s, this)),
      lbSpeech(new QLabel(this)),
      lbPlainText(new QLabel(sHINT_PLAIN_TEXT_ONLY(), this)),
      reVar(new text::widgets::RichTextControl(this)),
      btOk(new QPushButton(u"&Ok"_s, this)),
      btAbort(new QPushButton(u"&Abbrechen"_s, this)),
      RicheditPopup(new QMenu(this)),
      mniUndo(new QAction(u"&Rückgängig"_s, this)),
      mniCut(new QAction(u"&Ausschneiden"_s, this)),
      mniCopy(new QAction(u"&Kopieren"_s, this)),
      mniPaste(new QAction(u"&Einfügen"_s, this)),
      mniDelete(new QAction(u"&Löschen"_s, this)),
      mniSelectAll(new QAction(u"Alles &markieren"_s, this)),
      NPosVerw(new QAction(this)),
      mniPosLink(new QAction(u"&Positionsverweis..."_s, this)) {
  setObjectName(u"wnStLEdit"_s);
  setWindowTitle(u"Textergänzung bearbeiten"_s);
  lbReturnHint->setObjectName(u"lbReturnHint"_s);
  lbSpeech->setObjectName(u"lbSpeech"_s);
  lbSpeech->setWordWrap(true);
  // SetSpeech turns RTF into plain text to match this format.
  lbSpeech->setTextFormat(Qt::PlainText);  // accelerator characters and markup shown as they are
  lbSpeech->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbPlainText->setObjectName(u"lbPlainText"_s);
  lbPlainText->setWordWrap(true);
  reVar->setObjectName(u"reVar"_s);
  btOk->setObjectName(u"btOk"_s);
  btOk->setDefault(true);
  btAbort->setObjectName(u"btAbort"_s);

  TRTFEditor& editor = reVar->Editor();
  editor.SetAllowProtection(false);
  editor.SetScrollBars(ssVertical);
  // Pictures can enter the text only where the bid may carry them; btOkClick still warns about
  // them once.
  editor.SetAllowOle(BidderTextGraphicsAllowed());
  // A bid in the tender's format would lose a value's formatting: the editor takes none.
  FPlainOnly = BidderTextPlainOnly();
  reVar->setFocusPolicy(Qt::StrongFocus);
  if (text::widgets::QtRichEditor* engine = reVar->Engine()) {
    engine->SetPastesPlainText(FPlainOnly);
    QTextEdit* edit = engine->Edit();
    // The inner QTextEdit receives the keys, not this dialog. Without the filter, Return would
    // insert a paragraph there and never reach the default button.
    edit->installEventFilter(this);
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& at) {
      // The entries are enabled for the selection of this moment, just before the menu shows.
      RicheditPopupPopup();
      RicheditPopup->popup(edit->viewport()->mapToGlobal(at));
    });
  }
  // OK becomes available with the first change. Prepare disables it again after loading the text,
  // since loading may count as a change too.
  reVar->Container().OnChange = [this] { btOk->setEnabled(true); };

  // The popup menu of the editor.
  const struct {
    QAction* action;
    const char16_t* name;
  } items[] = {{mniUndo, u"mniUndo"},   {mniCut, u"mniCut"},        {mniCopy, u"mniCopy"},
               {mniPaste, u"mniPaste"}, {mniDelete, u"mniDelete"},  {mniSelectAll, u"mniSelectAll"},
               {NPosVerw, u"NPosVerw"}, {mniPosLink, u"mniPosLink"}};
  for (const auto& item : items) item.action->setObjectName(QString::fromUtf16(item.name));
  RicheditPopup->setObjectName(u"RicheditPopup"_s);
  RicheditPopup->addAction(mniUndo);
  RicheditPopup->addSeparator()->setObjectName(u"N1"_s);
  RicheditPopup->addActions({mniCut, mniCopy, mniPaste, mniDelete});
  RicheditPopup->addSeparator()->setObjectName(u"N2"_s);
  RicheditPopup->addAction(mniSelectAll);
  NPosVerw->setSeparator(true);
  RicheditPopup->addActions({NPosVerw, mniPosLink});
  mniSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  NPosVerw->setVisible(false);
  mniPosLink->setVisible(false);
  connect(mniUndo, &QAction::triggered, this, [this] { RunGuarded([this] { reVar->Undo(); }); });
  connect(mniCut, &QAction::triggered, this, [this] { RunGuarded([this] { reVar->CutToClipboard(); }); });
  connect(mniCopy, &QAction::triggered, this, [this] { RunGuarded([this] { reVar->CopyToClipboard(); }); });
  connect(mniPaste, &QAction::triggered, this, [this] { RunGuarded([this] { reVar->PasteFromClipboard(); }); });
  connect(mniDelete, &QAction::triggered, this, [this] { RunGuarded([this] { reVar->Editor().ClearSelection(); }); });
  connect(mniSelectAll, &QAction::triggered, this, [this] {
    RunGuarded([this] {
      TRTFEditor& ed = reVar->Editor();
      // Selects from the end of the lead-in to the end of the text; the max keeps the length from
      // going negative when the text is shorter than FSpeechLen.
      ed.SetSelPosLen(FSpeechLen, std::max(0, ed.TextLength() - FSpeechLen));
    });
  });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(lbReturnHint);
  buttons->addStretch(1);
  buttons->addWidget(btOk);
  buttons->addWidget(btAbort);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kEditorMargin, 23, kEditorMargin, 12);
  layout->addWidget(lbSpeech);
  layout->addWidget(reVar, 1);
  layout->addWidget(lbPlainText);
  layout->addLayout(buttons);
  reVar->setMinimumSize(361, 60);
  resize(421, 286);
  lbSpeech->setVisible(false);
  lbPlainText->setVisible(FPlainOnly);

  connect(btOk, &QPushButton::clicked, this, [this] { RunGuarded([this] { btOkClick(); }); });
  connect(btAbort, &QPushButton::clicked, this, &QDialog::reject);
  Loaded();
  CenterToAct();
}

// Fills the form for entry `idx`. `params` is kept by address and written in btOkClick, so it must
// outlive the dialog.
void TwnStLEdit::Prepare(TTextParams& params, const QString& rtf, int idx) {
  FParams = &params;
  FIDX = idx;
  // EditorKey replaces a typed apostrophe for these two kinds; for others it does so only when the
  // bid is plain text.
  FStL = dynamic_cast<TStLParams*>(&params) != nullptr || dynamic_cast<TStdTextParams*>(&params) != nullptr;

  // The item text in a hidden editor: the lead-in, then the entry's text with the bidder's values.
  std::unique_ptr<TRTFContainer> hidden = CreateRTFEditorForText(rtf);
  std::unique_ptr<TTextAccessor> ed = TTextAccessor::CreateAccessor(EditorHandle(hidden.get()), true, false);
  SetSpeech(params.GetSpeech(*ed, idx));
  // The bidder's values have to be in the hidden text before the entry is selected, or the
  // selection would lack them.
  PutInAdditions(*ed, params);
  const bool selected = params.SelectEntry(*ed, idx, false);
  // An entry that can't be selected or is empty opens an empty editor.
  SetEditText(selected && ed->SelLength() > 0 ? ed->SelNativeTextW() : QString());

  QString caption = windowTitle();
  if (params.GetIsBidderEntry(idx))
    caption = sCAP_BIDDER_TEXT_EDIT();
  else if (params.GetIsEntrySwitchAble(idx))
    caption = sCAP_BIDDER_POSSIBLE_TEXT_EDIT();
  // Adds the entry's number in brackets, except where the parameters use dummy entries.
  if (!params.DummyEntries()) caption += u" ("_s + params.GetVarNr(idx) + u')';
  setWindowTitle(caption);
  // Has to stay behind SetEditText, whose filling of the editor may fire OnChange and enable the
  // button.
  btOk->setEnabled(false);
}

void TwnStLEdit::SetEditText(const QString& text) {
  TRTFEditor& editor = reVar->Editor();
  editor.SetAllowProtection(false);
  // The text may be RTF or plain, and each needs its own setter; RTF set as plain text would show
  // its control words.
  if (IsRTFText(text))
    editor.SetRTFW(text);
  else
    editor.SetText(text);
  // Text taken from the item may bring protected passages along; the protection is lifted over the
  // whole text so that the bidder can change it.
  editor.SelectAll();
  editor.SelAttr().SetProtected(false);
}

// Returns the entry as it is to be stored: RTF, or plain text when FPlainOnly is set. It works on
// a hidden copy, so the selection and attributes in the visible editor stay as they are.
QString TwnStLEdit::EditText() {
  std::unique_ptr<TRTFContainer> hidden = CreateRTFEditorWithRTF(reVar->Editor().RTF());
  TRTFEditor& editor = hidden->Editor();
  editor.SelectAll();
  editor.SelAttr().SetProtected(false);
  // Up to the end of the last line: a final paragraph mark is not part of the entry.
  const int lines = editor.Lines().Count();
  if (lines <= 0) return {};
  const TRTFEditor::LineSpan last = editor.LineAt(lines - 1);
  // With FSpeechLen 0 and a last line that starts at 10 and has 5 characters, end is 15 and
  // characters 0 to 14 are selected.
  const int end = last.start + last.length;
  if (end <= FSpeechLen) return {};
  editor.SetSelPosLen(FSpeechLen, end - FSpeechLen);
  if (editor.SelLength() <= 0) return {};
  // The replacement also catches apostrophes that were pasted or already in the text, which
  // EditorKey never sees.
  return FPlainOnly ? editor.SelText().replace(u'\'', u'"') : editor.SelRTFW();
}

int TwnStLEdit::EditWidth() const { return reVar->width(); }

// A width of 0 or less keeps the default size. Otherwise the window gets the editor's width and
// both margins: 400 gives 400 + 2 * 30 = 460.
void TwnStLEdit::SetEditWidth(int width) {
  if (width <= 0) return;
  reVar->setMinimumWidth(width);
  resize(width + 2 * kEditorMargin, height());
  CenterToAct();
}

QString TwnStLEdit::Speech() const { return lbSpeech->text(); }

void TwnStLEdit::SetSpeech(const QString& speech) {
  const QString text = IsRTFText(speech) ? RTFToText(speech, true) : speech;
  // The lead-in stands in the label and not in the editor, so the entry starts at offset 0 there.
  FSpeechLen = 0;
  lbSpeech->setText(text);
  lbSpeech->setVisible(!text.isEmpty());
}

void TwnStLEdit::showEvent(QShowEvent* event) {
  TFormEx::showEvent(event);
  // Only the first show selects the text and moves the focus; a later one keeps the user's
  // selection.
  if (FShown) return;
  FShown = true;
  TRTFEditor& editor = reVar->Editor();
  editor.SetSelPosLen(FSpeechLen, std::max(0, editor.TextLength() - FSpeechLen));
  if (text::widgets::QtRichEditor* engine = reVar->Engine()) engine->Edit()->setFocus();
}

// Offers key presses of the inner editor to EditorKey first. If that throws, `consumed` stays
// false and the key takes its normal way.
bool TwnStLEdit::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && reVar->Engine() != nullptr && watched == reVar->Engine()->Edit()) {
    bool consumed = false;
    RunGuarded([&] { consumed = EditorKey(*static_cast<QKeyEvent*>(event)); });
    if (consumed) return true;
  }
  return TFormEx::eventFilter(watched, event);
}

// Returns true when the key was dealt with and must not reach the editor. Plain Return means OK,
// Ctrl+Return breaks the line, and Return with other modifiers is left to the editor.
bool TwnStLEdit::EditorKey(QKeyEvent& key) {
  const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
  // Return on the number pad carries the keypad modifier; without removing it, that key would not
  // count as unmodified.
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  if (enter && !FInReturn) {
    if (modifiers == Qt::NoModifier) {
      // btOkClick can open a message box with its own event loop, so the flag keeps a second
      // Return from clicking OK again meanwhile. The destructor clears it even when an exception
      // leaves the block.
      FInReturn = true;
      const struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
      } reset{FInReturn};
      if (btOk->isEnabled()) btOk->click();
      // Consumed even while OK is disabled, so an unchanged text doesn't get a line break instead.
      return true;
    }
    if (modifiers == Qt::ControlModifier) {
      reVar->Editor().TypeText(u"\r"_s);
      return true;
    }
    return false;
  }
  // A GAEB 90 text marks every addition with apostrophes, as STLB-Bau and text-addition texts do.
  if ((FStL || FPlainOnly) && key.text() == u"'"_s) {
    reVar->Editor().TypeText(u"\""_s);
    return true;
  }
  return false;
}

void TwnStLEdit::RicheditPopupPopup() {
  TRTFEditor& editor = reVar->Editor();
  // The commands that change or copy text are offered only when the selection starts behind the
  // lead-in.
  const bool after_speech = editor.SelStart() >= FSpeechLen;
  const bool selected = editor.SelLength() > 0 && after_speech;
  mniUndo->setEnabled(editor.CanUndo());
  mniCut->setEnabled(selected);
  mniCopy->setEnabled(selected);
  mniDelete->setEnabled(selected);
  mniPaste->setEnabled(after_speech && reVar->CanPaste());
  mniPosLink->setEnabled(after_speech);
}

void TwnStLEdit::btOkClick() {
  if (FParams == nullptr) return;
  if (!g_picture_warning_shown && reVar->Editor().GraphicCount() > 0) {
    // Set before the box opens, so the warning counts as shown whichever button closes it. Cancel
    // returns to the editor with nothing stored, and the next OK stores without asking.
    g_picture_warning_shown = true;
    const std::unique_ptr<QMessageBox> box = CreateCenteredMessageDialog(
        sWARN_BV_CONTAINS_PICTURES(), mtWarning, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    if (box->exec() != QMessageBox::Ok) return;
  }
  // Stored before accept(): if SetEntry throws, the dialog isn't accepted and EditParams can't
  // report success.
  FParams->SetEntry(FIDX, EditText());
  accept();
}
