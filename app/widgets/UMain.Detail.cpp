/*
 * Shows the tree's current item on the detail page, or its long text below the grid, and writes
 * typed entries back into the chosen bidder's data. ShowCurrentItem is the hub: it posts the edits
 * belonging to FShownItem, reads the current item, fills the visible page and then remembers the
 * new item. Modified flags, FDiscountChanged and FTextParams->Modified() decide what PostItemEdits
 * stores, so entries have to be posted before a fill replaces them. FShowing is on during a fill,
 * which keeps selection and focus events from starting another one. A refused entry raises, and
 * the edits and FShownItem then stay as they were.
 */
#include "app/widgets/UMain.Detail.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/ULangMain.h"
#include "app/widgets/AlEdit.h"
#include "app/widgets/SbtEx.h"
#include "app/widgets/TPSpacer.h"
#include "app/widgets/UMain.Grid.h"
#include "app/widgets/UMain.Tree.h"
#include "app/widgets/Utils.Vcl.Fct.h"
#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/widgets/FormsEx.h"
#include "gaeb/LangDevTexts.h"
#include "model/Lang.ZVBDBcon.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "output/Lang.Report.BQ.h"
#include "persistence/RUZU.DB.Types.CO.h"
#include "text/RUZU.Lib.TextParams.StL.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/Utils.Text.Access.h"
#include "text/widgets/QtRichEditor.h"
#include "text/widgets/RichTextControl.h"

using namespace Qt::StringLiterals;
using text::widgets::RichTextControl;

// ---- Texts of an item ----

QString GetRefText(TBQItem* item) {
  // An item with both references shows the repeated item, since that test comes first. The empty
  // result for no item or no reference makes the callers hide their label.
  if (item == nullptr) return {};
  if (TBQItem* pos = item->RefPosition()) return LangProjObj::sCAP_REPEAT_POS_1s({FormatArg(pos->FNo().AsString())});
  if (TBQItem* perf = item->RefPerformDescr())
    return LangProjObj::sCAP_PERFORM_POS_1s({FormatArg(perf->FNo().AsString())});
  return {};
}

QString DetailKindText(TBQItem& item) {
  QStringList lines;
  if (item.GetIsRemovedConsiderParent(TBQItem::ckEstimate)) lines << ULangMain::sCAP_REMOVED();
  const QString kind1 = item.FPriceKind1Str().AsString();
  // The base or alternative number is shown only together with its kind; without a kind text it
  // would stand alone on a line and say nothing.
  if (!kind1.isEmpty()) lines << JoinWithBlank(kind1, item.FBaseAlterNo().AsString());
  lines << item.FPriceKind2Str().AsString();
  const int add_no = item.FAddNo().AsInteger();
  if (add_no >= 1) {
    lines << LangZVBDBcon::sCAP_ContractAddendum() + u' ' + QString::number(add_no) + u' ' +
                 TCOInfo::GetCOStateStr(item.AddState());
  }
  if (item.GetIsFlagSet(TBQItem::ifHourIt)) lines << ULangMain::sCAP_HOUR_POSITION();
  if (item.GetIsFlagSet(TBQItem::ifKeyIt)) lines << ULangMain::sCAP_KEY_POSITION();
  // Some of the texts added above can be empty. An empty string equals QString(), so this drops
  // them and the joined text has no blank lines.
  lines.removeAll(QString());
  return lines.join(u"\r\n"_s);
}

QString DetailDiscountText(TBQBiddData& bd, bool focused) {
  // A null discount gives an empty text, which keeps "no discount" apart from an entered 0.
  if (bd.FDiscount().IsNull()) return {};
  TDecs decs;
  bd.FDiscount().GetDecs(decs);
  TBQItem* item = bd.Item();
  // On a BQ or section the discount can be an amount of money; it is then formatted as Currency
  // and gets no percent sign. Without an item, or for an ordinary one, the value is treated as a
  // percentage.
  if (item != nullptr && item->IsBQorStruct() && bd.DiscountKind() != dkPercent)
    return decs.Fmt(Currency::FromDouble(bd.FDiscount().AsFloat()), !focused);
  QString text = decs.Fmt(bd.FDiscount().AsFloat(), !focused);
  // The sign belongs to the display form only. With the focus in the edit the user gets the bare
  // number, so 3 percent reads as the number alone while typing and with " %" after leaving.
  if (!text.isEmpty() && !focused) text += u" %"_s;
  return text;
}

TDetailEditable DetailEditable(const TItemEditInfo& info, bool is_bq_or_struct, bool notice_able,
                               bool write_test_failed) {
  TDetailEditable e;
  // A failed write test or a removed item ends here, before any permission is granted below.
  if (write_test_failed || info.IsRemoved) return e;
  // A markup item keeps its percentage in the quantity field, so that field is open for it even
  // without a free quantity. The single price and the price components exclude each other: for a
  // priced item with split prices UP is false and UPParts is true, and without the split it is the
  // other way round.
  e.Quantity = info.IsMarkupPos || (info.IsUPAble && info.IsFreeQuantity);
  e.UP = info.IsUPAble && !info.IsUPSplitt;
  e.UPParts = info.IsUPAble && info.IsUPSplitt;
  e.Discount = info.IsDiscountAble;
  e.DiscountKind = info.IsDiscountAble && is_bq_or_struct;
  e.Notice = notice_able;
  return e;
}

namespace {

// The colour of an entry kind (0x00BBGGRR) as Qt takes it.
QColor EntryColor(TEntryColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Read-only edits have the button face, editable ones the window colour; only editable ones are tab
// stops.
void SetEditable(QLineEdit& edit, bool editable) {
  edit.setReadOnly(!editable);
  // ClickFocus still lets the user click into a read-only edit to select its text, and lets the
  // edit receive the Page Up and Page Down keys handled in eventFilter.
  edit.setFocusPolicy(editable ? Qt::StrongFocus : Qt::ClickFocus);
  QPalette palette = edit.palette();
  // The colour is taken from the application's palette and not from the edit's own, which an
  // earlier call may have changed already.
  palette.setColor(QPalette::Base, QApplication::palette().color(editable ? QPalette::Base : QPalette::Button));
  edit.setPalette(palette);
}

void SetRichEditable(RichTextControl& control, bool editable) {
  control.Editor().SetReadOnly(!editable);
  // Colour and focus policy can be set only while the control runs the Qt engine; the read-only
  // state above goes through the general editor interface and applies either way.
  if (text::widgets::QtRichEditor* engine = control.Engine()) {
    QPalette palette = engine->Edit()->palette();
    palette.setColor(QPalette::Base, QApplication::palette().color(editable ? QPalette::Base : QPalette::Button));
    engine->Edit()->setPalette(palette);
    engine->Edit()->setFocusPolicy(editable ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

template <typename Edit>
Edit* NewEdit(QWidget* parent, const char* name, int width = 0) {
  auto* edit = new Edit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  // The default width of 0 leaves the size to the layout.
  if (width > 0) edit->setFixedWidth(width);
  return edit;
}

TAlNumEdit* NewNumEdit(QWidget* parent, const char* name, int width) {
  TAlNumEdit* edit = NewEdit<TAlNumEdit>(parent, name, width);
  edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return edit;
}

RichTextControl* NewRichText(QWidget* parent, const char* name) {
  auto* control = new RichTextControl(parent);
  control->setObjectName(QString::fromLatin1(name));
  // Rich-text controls start read-only. The two long-text controls stay that way, as their
  // additions are changed through TextDblClick; the note is opened by SetRichEditable when the
  // item may carry one.
  control->Editor().SetReadOnly(true);
  return control;
}

// The QTextEdit of a visible rich-text control; nullptr while it runs another engine.
QTextEdit* TextEditOf(RichTextControl* control) {
  // Accepts a null control as well. Callers have to test the result, since there is no QTextEdit
  // under another engine.
  text::widgets::QtRichEditor* engine = control != nullptr ? control->Engine() : nullptr;
  return engine != nullptr ? engine->Edit() : nullptr;
}

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// What a legend needs to show its visible captions with their lines unbroken; 0 while it is hidden.
int LegendWidth(const QWidget& legend) {
  if (legend.isHidden()) return 0;
  int widest = 0;
  for (const QLabel* label : legend.findChildren<QLabel*>()) {
    // isVisibleTo asks whether the label would show if the legend did, so the measurement also
    // works while the window itself is not on screen yet.
    if (!label->isVisibleTo(&legend)) continue;
    const QFontMetrics metrics(label->font());
    const QMargins margins = label->contentsMargins();
    // The widest single line counts, not the whole caption, because captions contain line breaks.
    // With an average character width of 6 and no label margins, a line of 200 pixels asks for
    // 212; layout margins of 9 on both sides make the legend 230 wide.
    for (const QString& line : label->text().split(u'\n'))
      widest = std::max(widest, metrics.horizontalAdvance(line.trimmed()) + margins.left() + margins.right() +
                                    2 * label->margin() + 2 * metrics.averageCharWidth());
  }
  if (widest == 0) return 0;
  const QMargins margins = legend.layout() != nullptr ? legend.layout()->contentsMargins() : QMargins();
  return widest + margins.left() + margins.right();
}

}  // namespace

// ---- Construction ----

TMainDetail::TMainDetail(TwnMain& main) : FMain(main) {
  setObjectName(u"MainDetail"_s);
  // The detail page has to be built first: BuildTableText copies the legend captions from its
  // labels. ClearDetails comes last because it touches controls of both pages, through
  // SetTextWidth among others.
  BuildDetailPage();
  BuildTableText();
  acRECopy = new QAction(u"Kopieren"_s, &FMain);
  acRECopy->setObjectName(u"acRECopy"_s);
  connect(acRECopy, &QAction::triggered, this, [this] {
    RunGuardedCommand(&FMain, [this] {
      // One action serves three controls, so the one with the focus is looked up when the action
      // is triggered.
      for (RichTextControl* control : {reText, reTableText, reNotiz}) {
        if (QTextEdit* edit = TextEditOf(control); edit != nullptr && edit->hasFocus()) control->CopyToClipboard();
      }
    });
  });
  for (RichTextControl* control : {reText, reTableText, reNotiz}) {
    if (QTextEdit* edit = TextEditOf(control)) {
      edit->setContextMenuPolicy(Qt::ActionsContextMenu);
      edit->addAction(acRECopy);
      // Key and context-menu events are matched against the text edit and double clicks against
      // its viewport, so the filter is needed on both.
      edit->installEventFilter(this);
      edit->viewport()->installEventFilter(this);
    }
  }
  ColourLegend();
  ClearDetails();
}

TMainDetail::~TMainDetail() = default;

void TMainDetail::BuildDetailPage() {
  QWidget* page = FMain.tbsPos;
  // The page must already have a QVBoxLayout; the static_cast does not check it.
  auto* page_layout = static_cast<QVBoxLayout*>(page->layout());

  paDetailMain = new QWidget(page);
  paDetailMain->setObjectName(u"paDetailMain"_s);
  auto* main_layout = new QVBoxLayout(paDetailMain);
  main_layout->setContentsMargins(4, 4, 4, 4);
  main_layout->setSpacing(3);

  // Kind, number and short text.
  QZ_ToolBar1 = new QWidget(paDetailMain);
  QZ_ToolBar1->setObjectName(u"QZ_ToolBar1"_s);
  auto* bar1 = new QHBoxLayout(QZ_ToolBar1);
  bar1->setContentsMargins(0, 0, 0, 0);
  lbDVPosRecognition = NewLabel(QZ_ToolBar1, "lbDVPosRecognition", u"Kennung"_s);
  edKennung = NewEdit<QLineEdit>(QZ_ToolBar1, "edKennung", 120);
  edNr = NewEdit<QLineEdit>(QZ_ToolBar1, "edNr", 120);
  lbArt = NewLabel(QZ_ToolBar1, "lbArt", QString());
  for (QLineEdit* e : {edKennung, edNr}) SetEditable(*e, false);
  for (QWidget* w : std::initializer_list<QWidget*>{lbDVPosRecognition, edKennung, edNr, lbArt}) bar1->addWidget(w);
  bar1->addStretch(1);
  main_layout->addWidget(QZ_ToolBar1);
  meBez = NewEdit<QPlainTextEdit>(paDetailMain, "meBez");
  meBez->setReadOnly(true);
  meBez->setFixedHeight(QFontMetrics(meBez->font()).lineSpacing() * 2 + 10);
  main_layout->addWidget(meBez);

  // Quantity, unit price and total.
  QZ_ToolBar2 = new QWidget(paDetailMain);
  QZ_ToolBar2->setObjectName(u"QZ_ToolBar2"_s);
  auto* bar2 = new QHBoxLayout(QZ_ToolBar2);
  bar2->setContentsMargins(0, 0, 0, 0);
  lbDVQuantity = NewLabel(QZ_ToolBar2, "lbDVQuantity", u"Menge"_s);
  edMenge = NewNumEdit(QZ_ToolBar2, "edMenge", 115);
  edUnit = NewEdit<QLineEdit>(QZ_ToolBar2, "edUnit", 55);
  SetEditable(*edUnit, false);
  spQuantity = new TSpacer(QZ_ToolBar2);
  spQuantity->setObjectName(u"spQuantity"_s);
  lbDVUP = NewLabel(QZ_ToolBar2, "lbDVUP", u"EP"_s);
  edEP = NewNumEdit(QZ_ToolBar2, "edEP", 115);
  sbtInfoZuschlag = new TSpeedButtonEx(QZ_ToolBar2);
  sbtInfoZuschlag->setObjectName(u"sbtInfoZuschlag"_s);
  sbtInfoZuschlag->setText(u"Z"_s);
  sbtInfoZuschlag->setToolTip(u"Bezuschlagte Positionen"_s);
  lbDVTS1 = NewLabel(QZ_ToolBar2, "lbDVTS1", u"GP"_s);
  edGP = NewNumEdit(QZ_ToolBar2, "edGP", 125);
  SetEditable(*edGP, false);
  for (QWidget* w : std::initializer_list<QWidget*>{lbDVQuantity, edMenge, edUnit, spQuantity, lbDVUP, edEP,
                                                    sbtInfoZuschlag, lbDVTS1, edGP}) {
    bar2->addWidget(w);
  }
  bar2->addStretch(1);
  main_layout->addWidget(QZ_ToolBar2);
  connect(sbtInfoZuschlag, &QToolButton::clicked, this, [this] {
    RunGuardedCommand(&FMain, [this] {
      // The command is a replaceable function object; while none is set, a click does nothing.
      if (MainCommands().MarkupPositions) MainCommands().MarkupPositions(FMain);
    });
  });

  // Unit-price components: three columns, 1 to 3 above, 4 to 6 below.
  paEPParts = new QWidget(paDetailMain);
  paEPParts->setObjectName(u"paEPParts"_s);
  auto* parts_layout = new QVBoxLayout(paEPParts);
  parts_layout->setContentsMargins(0, 0, 0, 0);
  parts_layout->setSpacing(2);
  lbDVUPParts = NewLabel(paEPParts, "lbDVUPParts", u"EP- Anteile"_s);
  parts_layout->addWidget(lbDVUPParts);
  auto* parts_grid = new QGridLayout();
  parts_grid->setContentsMargins(0, 0, 0, 0);
  paEPParts1_3 = new QWidget(paEPParts);
  paEPParts1_3->setObjectName(u"paEPParts1_3"_s);
  paEPParts4_6 = new QWidget(paEPParts);
  paEPParts4_6->setObjectName(u"paEPParts4_6"_s);
  // One grid over both rows keeps the columns of the upper and the lower row aligned.
  parts_layout->addLayout(parts_grid);
  // Each component takes a label column and an edit column. Component 5 has i = 4, so it lands in
  // row 1 with its label in column 2 and its edit in column 3, right below component 2.
  for (int i = 0; i < 6; ++i) {
    QWidget* row = i < 3 ? paEPParts1_3 : paEPParts4_6;
    const QByteArray n = QByteArray::number(i + 1);
    FUPEdits[size_t(i)].Lable = NewLabel(row, QByteArray("lbEP" + n).constData(), QString());
    FUPEdits[size_t(i)].Edit = NewNumEdit(row, QByteArray("edEP" + n).constData(), 115);
    parts_grid->addWidget(FUPEdits[size_t(i)].Lable, i / 3, (i % 3) * 2);
    parts_grid->addWidget(FUPEdits[size_t(i)].Edit, i / 3, (i % 3) * 2 + 1);
  }
  // Column 6 holds nothing and takes the spare width, which keeps the six used columns together on
  // the left.
  parts_grid->setColumnStretch(6, 1);
  main_layout->addWidget(paEPParts);

  // Discount.
  paDiscount = new QWidget(paDetailMain);
  paDiscount->setObjectName(u"paDiscount"_s);
  auto* bar3 = new QHBoxLayout(paDiscount);
  bar3->setContentsMargins(0, 0, 0, 0);
  lbDVDiscount = NewLabel(paDiscount, "lbDVDiscount", u"Nachlass"_s);
  edDiscount = NewNumEdit(paDiscount, "edDiscount", 115);
  cbDVDiscount = new QComboBox(paDiscount);
  cbDVDiscount->setObjectName(u"cbDVDiscount"_s);
  cbDVDiscount->addItems({u"Prozent"_s, u"Absolut"_s, u"Pauschal"_s});
  lbDVTS2 = NewLabel(paDiscount, "lbDVTS2", u"GP"_s);
  edGPDiscounted = NewNumEdit(paDiscount, "edGPDiscounted", 125);
  SetEditable(*edGPDiscounted, false);
  for (QWidget* w : std::initializer_list<QWidget*>{lbDVDiscount, edDiscount, cbDVDiscount, lbDVTS2, edGPDiscounted})
    bar3->addWidget(w);
  bar3->addStretch(1);
  main_layout->addWidget(paDiscount);
  connect(cbDVDiscount, &QComboBox::currentIndexChanged, this, [this] {
    // Fills block the combo box's signals, so this flag records a choice by the user. The choice
    // is posted at once through ShowCurrentItem; FShowing prevents that from starting inside a
    // running fill.
    FDiscountChanged = true;
    if (!FShowing) RunGuardedCommand(&FMain, [this] { ShowCurrentItem(false); });
  });
  // A paste an edit refused or cut is named in the status bar, with the item and the field.
  const auto note_pastes = [this](TAlNumEdit* edit, std::function<QString()> name) {
    // The field name comes as a function, not as a text, because it is asked for when the paste
    // happens: the quantity label changes to the markup caption, and the component labels change
    // with the BQ.
    connect(edit, &TPasteEdit::PasteNote, this, [this, name = std::move(name)](const QString& note) {
      FMain.ShowStatusNote(FShownItem != nullptr ? TypedEntryWhere(*FShownItem, name()) + u": "_s + note : note);
    });
  };
  note_pastes(edMenge, [this] { return lbDVQuantity->text(); });
  note_pastes(edEP, [] { return ULangMain::sCAP_COL_PosUp(); });
  note_pastes(edDiscount, [] { return ULangMain::sCAP_COL_PosDiscount(); });
  for (const TUPEdit& part : FUPEdits) note_pastes(part.Edit, [label = part.Lable] { return label->text(); });
  lbStL = NewLabel(paDetailMain, "lbStL", QString());
  main_layout->addWidget(lbStL);
  page_layout->addWidget(paDetailMain);

  // Long text beside its legend; the note below.
  spNotiz = new QSplitter(Qt::Vertical, page);
  spNotiz->setObjectName(u"spNotiz"_s);
  spText = new QSplitter(Qt::Horizontal, spNotiz);
  spText->setObjectName(u"spText"_s);
  paText = new QWidget(spText);
  paText->setObjectName(u"paText"_s);
  auto* text_layout = new QVBoxLayout(paText);
  text_layout->setContentsMargins(0, 0, 0, 0);
  lbRepeatD = NewLabel(paText, "lbRepeatD", QString());
  text_layout->addWidget(lbRepeatD);
  reText = NewRichText(paText, "reText");
  text_layout->addWidget(reText, 1);
  paTableTextLegend_D = new QWidget(spText);
  paTableTextLegend_D->setObjectName(u"paTableTextLegend_D"_s);
  auto* legend_layout = new QVBoxLayout(paTableTextLegend_D);
  lbTVBV_AG_D = NewLabel(paTableTextLegend_D, "lbTVBV_AG_D", u"Textergänzung des Auftraggebers"_s);
  lbTVBV_ANempty_D =
      NewLabel(paTableTextLegend_D, "lbTVBV_ANempty_D",
               u"Textergänzung des Auftragnehmers (unbearbeitet). \nBearbeiten mit Doppelklick auf Textstelle."_s);
  lbTVBV_AN_D = NewLabel(paTableTextLegend_D, "lbTVBV_AN_D",
                         u"Textergänzung des Auftragnehmers.\nBearbeiten mit Doppelklick auf Textstelle."_s);
  for (QLabel* l : {lbTVBV_AG_D, lbTVBV_ANempty_D, lbTVBV_AN_D}) {
    l->setWordWrap(true);
    // Without this the label would not paint its own background, and the colours set by
    // ColourLegend could not be seen.
    l->setAutoFillBackground(true);
    legend_layout->addWidget(l);
  }
  legend_layout->addStretch(1);
  // A wider window widens the text; the legend keeps what its captions need (see SetTextWidth).
  spText->setStretchFactor(0, 1);
  spText->setStretchFactor(1, 0);
  paNotiz = new QWidget(spNotiz);
  paNotiz->setObjectName(u"paNotiz"_s);
  auto* notice_layout = new QVBoxLayout(paNotiz);
  notice_layout->setContentsMargins(0, 0, 0, 0);
  lbDVNotice = NewLabel(paNotiz, "lbDVNotice", u"Kommentar"_s);
  notice_layout->addWidget(lbDVNotice);
  reNotiz = NewRichText(paNotiz, "reNotiz");
  notice_layout->addWidget(reNotiz, 1);
  spNotiz->setStretchFactor(0, 3);
  spNotiz->setStretchFactor(1, 1);
  page_layout->addWidget(spNotiz, 1);
  // The signal reports moves of the handle, not setSizes, so TextMoved can set the sizes again
  // without calling itself.
  connect(spText, &QSplitter::splitterMoved, this, [this] { RunGuardedCommand(&FMain, [this] { TextMoved(); }); });

  for (QLineEdit* e :
       std::initializer_list<QLineEdit*>{edKennung, edNr, edUnit, edMenge, edEP, edGP, edDiscount, edGPDiscounted})
    e->installEventFilter(this);
  for (const TUPEdit& u : FUPEdits) u.Edit->installEventFilter(this);
  meBez->installEventFilter(this);
  cbDVDiscount->installEventFilter(this);
}

void TMainDetail::BuildTableText() {
  // What the grid page holds (the grid) goes above the text, split from it by spTableText.
  QLayout* page_layout = FMain.tbsGrid->layout();
  spTableText = new QSplitter(Qt::Vertical, FMain.tbsGrid);
  spTableText->setObjectName(u"spTableText"_s);
  // takeAt hands over the layout item, which has to be deleted here; its widget lives on as a
  // child of the splitter. spTableText may join the page's layout only after this loop, which
  // would otherwise take it out as well.
  while (page_layout->count() > 0) {
    QLayoutItem* item = page_layout->takeAt(0);
    if (QWidget* w = item->widget()) spTableText->addWidget(w);
    delete item;
  }
  paTableTextHeight = new QWidget(spTableText);
  paTableTextHeight->setObjectName(u"paTableTextHeight"_s);
  auto* height_layout = new QHBoxLayout(paTableTextHeight);
  height_layout->setContentsMargins(0, 0, 0, 0);
  spTableTextWidth = new QSplitter(Qt::Horizontal, paTableTextHeight);
  spTableTextWidth->setObjectName(u"spTableTextWidth"_s);
  height_layout->addWidget(spTableTextWidth);
  paTableText = new QWidget(spTableTextWidth);
  paTableText->setObjectName(u"paTableText"_s);
  auto* text_layout = new QVBoxLayout(paTableText);
  text_layout->setContentsMargins(0, 0, 0, 0);
  auto* caption = new QHBoxLayout();
  lbTVLongText = NewLabel(paTableText, "lbTVLongText", u"Langtext"_s);
  lbRepeatT = NewLabel(paTableText, "lbRepeatT", QString());
  caption->addWidget(lbTVLongText);
  caption->addWidget(lbRepeatT, 1);
  text_layout->addLayout(caption);
  reTableText = NewRichText(paTableText, "reTableText");
  text_layout->addWidget(reTableText, 1);
  paTableTextLegend = new QWidget(spTableTextWidth);
  paTableTextLegend->setObjectName(u"paTableTextLegend"_s);
  auto* legend_layout = new QVBoxLayout(paTableTextLegend);
  lbTVBV_AG = NewLabel(paTableTextLegend, "lbTVBV_AG", lbTVBV_AG_D->text());
  lbTVBV_ANempty = NewLabel(paTableTextLegend, "lbTVBV_ANempty", lbTVBV_ANempty_D->text());
  lbTVBV_AN = NewLabel(paTableTextLegend, "lbTVBV_AN", lbTVBV_AN_D->text());
  for (QLabel* l : {lbTVBV_AG, lbTVBV_ANempty, lbTVBV_AN}) {
    l->setWordWrap(true);
    l->setAutoFillBackground(true);
    legend_layout->addWidget(l);
  }
  legend_layout->addStretch(1);
  spTableTextWidth->setStretchFactor(0, 1);
  spTableTextWidth->setStretchFactor(1, 0);
  spTableText->addWidget(paTableTextHeight);
  spTableText->setStretchFactor(0, 3);
  // The number of widgets taken over from the page is not fixed, so the text pane is addressed as
  // the last one.
  spTableText->setStretchFactor(spTableText->count() - 1, 1);
  page_layout->addWidget(spTableText);
  connect(spTableTextWidth, &QSplitter::splitterMoved, this,
          [this] { RunGuardedCommand(&FMain, [this] { TextMoved(); }); });
}

void TMainDetail::ColourLegend() {
  // UpdateControls calls this again, so colours changed in the project reach the legends of both
  // pages.
  const TTextEntryColors& colors = FMain.Proj().TextEntryColors();
  const std::pair<QLabel*, TTextEntryKind> labels[] = {
      {lbTVBV_AG, tekOwner},
      {lbTVBV_AG_D, tekOwner},
      {lbTVBV_ANempty, tekBidderEmpty},
      {lbTVBV_ANempty_D, tekBidderEmpty},
      {lbTVBV_AN, tekBidder},
      {lbTVBV_AN_D, tekBidder},
  };
  for (const auto& [label, kind] : labels) {
    QPalette palette = label->palette();
    // The colour value has red in its lowest byte: 0x000080FF becomes red 255, green 128 and blue
    // 0.
    palette.setColor(QPalette::Window, EntryColor(colors[kind]));
    label->setPalette(palette);
  }
}

// ---- The tree and the current item ----

bool TMainDetail::DetailActive() const { return FMain.pcMain->currentWidget() == FMain.tbsPos; }

TBQItem* TMainDetail::GetCurrentItem() const { return ::GetCurrentItem(FMain); }

TBQBiddData* TMainDetail::BiddData(TBQItem* item, bool create) const {
  TDProject& proj = FMain.Proj();
  // There is no bid data without an item or while no bidder is chosen, so callers have to cope
  // with nullptr. Showing asks with the default for `create`, while PostItemEdits passes true
  // because it needs a place to store the entry.
  if (item == nullptr || proj.BidderID().IsNull()) return nullptr;
  return item->BiddDataList()->GetBiddData(TBQBiddData::bdlkStandard, create, proj.BidderID().Value());
}

bool TMainDetail::IsLocked(TBQItem* item) const {
  // The item must not be null; TextDblClick tests that earlier in the same condition.
  return FMain.Proj().WriteTestFailed() || item->GetIsRemovedConsiderParent(TBQItem::ckEstimate);
}

void TMainDetail::CurrentItemChanged() {
  // Setting the index back in the handler below changes the current node again; this test ends
  // that second call at once.
  if (FShowing) return;
  RunGuardedCommand(&FMain, [this] {
    try {
      ShowCurrentItem(true);
    } catch (...) {
      // The entries of the item shown could not be taken: its node becomes current again, the edit
      // with the faulty text keeps the focus.
      auto* tree = qobject_cast<TBQTreeModel*>(FMain.Tree->model());
      // FShownItem still names the old item here, because ShowCurrentItem assigns it only after
      // posting and filling have succeeded.
      if (tree != nullptr && FShownItem != nullptr) {
        const QScopedValueRollback<bool> guard(FShowing, true);
        FMain.Tree->setCurrentIndex(tree->IndexOf(FShownItem));
      }
      // Passing the exception on lets RunGuardedCommand treat the command as failed; the tree has
      // been set back by then.
      throw;
    }
  });
}

void TMainDetail::ShowCurrentItem(bool reload) {
  (void)reload;  // the picture box is never filled, so nothing is reloaded
  const QScopedValueRollback<bool> guard(FShowing, true);
  // Posting comes before anything is read or filled, since the fill overwrites the edits. If it
  // raises, nothing has been replaced yet.
  PostItemEdits();
  // Without an active project the item is null, and the calls below then clear the page.
  TBQItem* item = FMain.Proj().IsActive() ? GetCurrentItem() : nullptr;
  // This must stand between posting and filling. It resets the component edits' modified flags and
  // FUPmax, which PostUPParts still needs for the old item, and it sets FUPcount, which
  // ShowUPParts needs for the new one.
  SetCurrentLV(item != nullptr ? item->BQ() : nullptr);
  if (DetailActive()) {
    ShowItemDetails(item);
    if (QTextEdit* edit = TextEditOf(reNotiz)) {
      const bool tab = item != nullptr && FMain.Proj().IsItemNoticeAble(item) && !reNotiz->Editor().ReadOnly();
      edit->setFocusPolicy(tab ? Qt::StrongFocus : Qt::ClickFocus);
    }
  } else if (FMain.pcMain->currentWidget() == FMain.tbsGrid) {
    ShowTableText(item);
  }
  // Assigned last, so that after an exception FShownItem still names the item whose entries the
  // edits hold.
  FShownItem = item;

  // The tab of the detail page tells that it holds more than the grid shows.
  bool more = false;
  // Three things set the icon: split unit prices, a discount on a BQ or section that is not a
  // percentage, and a note. Without bid data the tab stays without an icon.
  if (TBQBiddData* bd = item != nullptr ? BiddData(item) : nullptr) {
    more = (item->IsUPAble() && item->IsUPSplitt()) ||
           (item->IsBQorStruct() && !bd->FDiscount().IsNull() && bd->DiscountKind() != dkPercent) ||
           (FMain.Proj().IsItemNoticeAble(item) && !bd->FNotice().IsNull());
  }
  const int tab = FMain.pcMain->indexOf(FMain.tbsPos);
  FMain.pcMain->setTabIcon(tab, more ? FMain.style()->standardIcon(QStyle::SP_MessageBoxInformation) : QIcon());
}

// ---- Showing ----

void TMainDetail::SetCurrentLV(TBQItem* bq) {
  // Moving between items of one BQ keeps names and visibility as they are; they are rebuilt only
  // when the BQ changes.
  if (bq == FCurrentLV) return;
  FCurrentLV = bq;
  paEPParts->setVisible(false);
  paEPParts4_6->setVisible(false);
  for (const TUPEdit& u : FUPEdits) {
    u.Lable->setVisible(false);
    u.Edit->setVisible(false);
    u.Edit->setModified(false);
  }
  FUPcount = 0;
  FUPmax = ukUP1;
  if (bq == nullptr) return;
  TBQUPNameList* names = bq->BQData()->UPNames();
  FUPcount = std::min(names->UPCount(), 6);
  // Fewer than two components means that prices are not split, so the hidden state set above
  // remains.
  if (FUPcount < 2) return;
  // The kinds must be consecutive values starting at ukUP1. With 4 components FUPmax is ukUP1 + 3,
  // edits 1 to 4 are shown, and paEPParts4_6 is shown too because 4 is more than 3.
  FUPmax = static_cast<TUPKind>(ukUP1 + FUPcount - 1);
  for (int i = 0; i < FUPcount; ++i) {
    const TUPEdit& u = FUPEdits[size_t(i)];
    u.Lable->setText(names->GetUPName_(static_cast<TUPKind>(ukUP1 + i)));
    u.Lable->setVisible(true);
    u.Edit->setVisible(true);
  }
  paEPParts4_6->setVisible(FUPcount > 3);
}

void TMainDetail::ClearDetails() {
  edKennung->clear();
  lbArt->clear();
  edNr->clear();
  meBez->clear();
  meBez->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  meBez->setToolTip(QString());
  edMenge->clear();
  SetEditable(*edMenge, false);
  edUnit->clear();
  edEP->clear();
  SetEditable(*edEP, false);
  paEPParts->setVisible(false);
  edGP->clear();
  edGPDiscounted->clear();
  // This discards text additions not yet posted, so callers that want to keep them must post
  // first.
  FTextParams.reset();
  reText->Editor().Clear();
  lbRepeatD->clear();
  lbRepeatD->setVisible(false);
  reNotiz->Editor().Clear();
  SetRichEditable(*reNotiz, false);
  lbDVQuantity->setText(ULangMain::sCAP_MENGE());
  SetTextWidth(FMain.Proj().TextWidth());
  lbStL->clear();
  sbtInfoZuschlag->setEnabled(false);
  edDiscount->clear();
  SetEditable(*edDiscount, false);
  {
    // Unblocked, the index change would run the combo box's handler, which starts ShowCurrentItem
    // whenever FShowing is off, as it is when a project closes.
    const QSignalBlocker block(cbDVDiscount);
    cbDVDiscount->setCurrentIndex(0);
  }
  cbDVDiscount->setEnabled(false);
  paTableTextLegend_D->setVisible(false);
  // An edit left marked as modified would be posted later as an emptied field and would clear the
  // stored value.
  for (QLineEdit* e : {edMenge, edEP, edDiscount}) e->setModified(false);
  reNotiz->Editor().SetModified(false);
  FDiscountChanged = false;
}

void TMainDetail::ShowItemDetails(TBQItem* item) {
  if (item == nullptr) {
    ClearDetails();
    return;
  }
  TDProject& proj = FMain.Proj();
  TBQBiddData* bd = BiddData(item);
  const TItemEditInfo info = ItemEditInfo(item);
  const bool removed = info.IsRemoved;
  // Whether the note is editable depends on the enabled state of paNotiz, so UpdateControls has to
  // set that before it starts a fill.
  const TDetailEditable editable = DetailEditable(
      info, item->IsBQorStruct(), proj.IsItemNoticeAble(item) && paNotiz->isEnabled(), proj.WriteTestFailed());

  edKennung->setText(item->FKindStr().AsString());
  lbArt->setText(DetailKindText(*item));
  edNr->setText(item->FNo().AsString());
  const QString cap_full = item->CapFull();
  meBez->setPlainText(cap_full);
  const bool several_lines = cap_full.contains(u'\n');
  meBez->setVerticalScrollBarPolicy(several_lines ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  meBez->setToolTip(several_lines ? item->FCap().AsString() : QString());

  // Quantity, or the markup percentage.
  if ((item->IsQuantityAble() || item->IsMarkupPos()) && bd != nullptr) {
    TOPFloatField quantity = bd->Quantity();
    TDecs decs;
    quantity.GetDecs(decs);
    // Only a free quantity switches to the plain form when the focus is in the edit; a fixed one
    // keeps its display form because it is not typed over.
    const bool plain = item->IsFreeQuantity() && edMenge->hasFocus();
    edMenge->setText(quantity.IsNull() ? QString() : decs.Fmt(quantity.AsFloat(), !plain));
    edUnit->setText(item->FUPUnit().AsString());
  } else {
    edMenge->clear();
    edUnit->clear();
  }
  SetEditable(*edMenge, editable.Quantity);
  edMenge->setModified(false);

  // Unit price.
  if (item->IsUPAble() && bd != nullptr) {
    edEP->setText(proj.FmtEPCurr(bd->FUP().AsCurrency(), bd->FUP().IsNull(), !edEP->hasFocus()));
    SetEditable(*edEP, editable.UP);
  } else if (item->IsMarkupPos() && bd != nullptr) {
    // A markup item shows its unit price in the currency format, and the edit is locked: what the
    // user types for it is the percentage in the quantity field.
    edEP->setText(proj.FmtCurr(bd->FUP().AsCurrency(), bd->FUP().IsNull(), true));
    SetEditable(*edEP, false);
  } else {
    edEP->clear();
    SetEditable(*edEP, false);
  }
  edEP->setModified(false);
  ShowUPParts(item);

  // Totals.
  auto total = [&](bool discounted) -> QString {
    // The tests run from the strongest reason to show no number to the weakest: removed, unit
    // price only, then a missing quantity or price. A markup item is not asked for a unit price.
    // The result for sections and BQs is a sum, and a text replaces it when it is out of range.
    if (bd == nullptr) return {};
    if (item->IsUPAble() || item->IsMarkupPos()) {
      if (removed) return ULangMain::sCAP_REMOVED();
      if (!bd->IsTPAble()) return ULangMain::sCAP_EP_ONLY();
      if (bd->Quantity().IsNull() || (item->IsUPAble() && bd->FUP().IsNull())) return {};
      const TOPCurrencyField tp = discounted ? bd->FTPDiscounted() : bd->FTP();
      return proj.FmtCurr(tp.AsCurrency(), tp.IsNull(), true);
    }
    if (item->IsBQorStruct()) {
      if (removed) return ULangMain::sCAP_REMOVED();
      const TOPCurrencyField sum = discounted ? bd->FTotalSumDiscounted() : bd->FTotalSum();
      if (bd->TotalOutOfRange(sum)) return LangReportLV::sCAP_TooLarge();
      return proj.FmtCurr(sum.AsCurrency(), sum.IsNull(), true);
    }
    return {};
  };
  edGP->setText(total(false));
  edGPDiscounted->setText(total(true));

  // Discount and its kind.
  if (item->IsDiscountAble() && bd != nullptr) {
    edDiscount->setText(DetailDiscountText(*bd, edDiscount->hasFocus()));
    SetEditable(*edDiscount, editable.Discount);
  } else {
    edDiscount->clear();
    SetEditable(*edDiscount, false);
  }
  edDiscount->setModified(false);
  {
    const QSignalBlocker block(cbDVDiscount);
    const bool kind_able = item->IsBQorStruct() && item->IsDiscountAble() && bd != nullptr;
    // The combo box index is used as TDiscountKind in both directions, so the order of its entries
    // must follow that enumeration. An ordinary item has no choice of kind and shows index 0,
    // percent.
    cbDVDiscount->setCurrentIndex(kind_able ? int(bd->DiscountKind()) : 0);
    // The focus has to be noted before the box is disabled, because a disabled widget loses it. It
    // then goes to the discount edit beside the box instead of wherever Qt would move it.
    const bool had_focus = cbDVDiscount->hasFocus();
    cbDVDiscount->setEnabled(kind_able && editable.DiscountKind);
    if (had_focus && !cbDVDiscount->isEnabled()) edDiscount->setFocus();
  }
  FDiscountChanged = false;

  // Long text, references, note.
  ShowLongText(item, *reText, *paTableTextLegend_D, {lbTVBV_AG_D, lbTVBV_ANempty_D, lbTVBV_AN_D});
  const QString ref = GetRefText(item);
  lbRepeatD->setText(ref);
  lbRepeatD->setVisible(!ref.isEmpty());
  const bool notice = editable.Notice && bd != nullptr;
  if (notice) {
    // PostItemEdits stores a note as RTF or as plain text depending on the project, so the stored
    // text itself tells which form to load.
    const QString text = bd->FNotice().AsString();
    if (TRTFEditor::IsRTF(text))
      reNotiz->Editor().SetRTFW(text);
    else
      reNotiz->Editor().SetText(text);
  } else {
    reNotiz->Editor().Clear();
  }
  SetRichEditable(*reNotiz, notice);
  // Loading the text is no edit by the user; with the flag left on, the next post would write the
  // note back.
  reNotiz->Editor().SetModified(false);

  lbDVQuantity->setText(item->IsMarkupPos() ? ULangMain::sCAP_ZUSCHLAG() : ULangMain::sCAP_MENGE());
  sbtInfoZuschlag->setEnabled(item->IsMarkupPos());
}

void TMainDetail::ShowUPParts(TBQItem* item) {
  TBQBiddData* bd = BiddData(item);
  // FUPcount comes from SetCurrentLV, which must have run for this item's BQ. Below 2 there are no
  // component edits to fill, even if the item says it is split.
  if (item == nullptr || bd == nullptr || !item->IsUPAble() || !item->IsUPSplitt() || FUPcount < 2) {
    paEPParts->setVisible(false);
    return;
  }
  TDProject& proj = FMain.Proj();
  // A failed write test locks the components as it locks every other edit of the view.
  const bool editable = DetailEditable(ItemEditInfo(item), false, false, FMain.Proj().WriteTestFailed()).UPParts;
  for (int k = ukUP1; k <= FUPmax; ++k) {
    TAlNumEdit* edit = FUPEdits[size_t(k - ukUP1)].Edit;
    Currency value;
    // A component the bid does not carry is formatted as null, so it differs from one priced at 0.
    const bool found = bd->GetUPVal_(static_cast<TUPKind>(k), value);
    edit->setText(proj.FmtEPCurr(value, !found, !edit->hasFocus()));
    SetEditable(*edit, editable);
    edit->setModified(false);
  }
  paEPParts->setVisible(true);
}

void TMainDetail::ShowLongText(TBQItem* item, RichTextControl& control, QWidget& legend,
                               const std::array<QLabel*, 3>& labels) {
  // The old additions are dropped before GetText is asked for new ones; changes in them must have
  // been posted by now. After the call FTextParams may still be empty, which the branches below
  // test.
  FTextParams.reset();
  TTextEntryKinds teks;
  const QByteArray rtf = FMain.Proj().GetText(item, FTextParams, true, teks);
  control.Editor().SetRTF(rtf);
  control.Editor().SetModified(false);
  if (FTextParams) {
    const QString display = FTextParams->Display();
    lbStL->setText(dynamic_cast<TStLParams*>(FTextParams.get()) != nullptr ? ULangMain::sCAP_STLNR() + u": "_s + display
                                                                           : display);
  } else {
    lbStL->clear();
  }
  if (FTextParams) {
    labels[0]->setVisible(teks.Contains(tekOwner));
    // Additions of both kinds, tekBidderEmpty and tekBidderNoSigns, count as not filled in and
    // share one legend label.
    labels[1]->setVisible(teks.Contains(tekBidderEmpty) || teks.Contains(tekBidderNoSigns));
    labels[2]->setVisible(teks.Contains(tekBidder));
    legend.setVisible(!teks.IsEmpty());
  } else {
    legend.setVisible(false);
  }
  // The width is set after the legend has been shown or hidden, because SetTextWidth measures the
  // visible captions and gives a hidden legend no room. Preliminary and sum remarks have a text
  // width of their own. The item must not be null here.
  const bool vorb = item->Kind() == ikPreRemark || item->Kind() == ikSumRemark;
  SetTextWidth(vorb ? FMain.Proj().TextVorbWidth() : FMain.Proj().TextWidth());
}

void TMainDetail::ShowTableText(TBQItem* item) {
  // Needed for the null item too: ShowLongText, which otherwise resets the additions, is not
  // reached in that case.
  FTextParams.reset();
  if (item == nullptr) {
    reTableText->Editor().Clear();
    lbRepeatT->clear();
    lbRepeatT->setVisible(false);
    SetTextWidth(FMain.Proj().TextWidth());
    paTableTextLegend->setVisible(false);
    return;
  }
  const QString ref = GetRefText(item);
  lbRepeatT->setText(ref);
  lbRepeatT->setVisible(!ref.isEmpty());
  ShowLongText(item, *reTableText, *paTableTextLegend, {lbTVBV_AG, lbTVBV_ANempty, lbTVBV_AN});
}

// ---- Posting ----

namespace {

// Runs `step`, which reads or takes what `edit` holds; when it raises, the focus goes to the edit,
// which keeps its text, and the exception travels on.
template <class Step>
auto FocusOnFailure(QLineEdit& edit, Step&& step) {
  try {
    return step();
  } catch (const Exception&) {
    // A hidden or disabled edit is left alone, since it could not take the focus in a useful way.
    if (edit.isVisible() && edit.isEnabled()) edit.setFocus();
    throw;
  }
}

}  // namespace

Currency TMainDetail::ReadUP(TBQItem& item, TAlNumEdit& edit, const QString& name, bool component, QStringList& notes) {
  return FocusOnFailure(edit, [&] {
    const QString text = edit.text().trimmed();
    QString note;
    Currency value;
    // A component reports its note while it is read; for the single price the note is asked for
    // separately. The notes are collected so that several fields end up in one status message and
    // do not replace each other.
    if (component) {
      value = ReadTypedUPComponent(FMain.Proj(), item, text, name, note);
    } else {
      value = ReadTypedUP(FMain.Proj(), item, text, name);
      note = TypedUPRoundedNote(FMain.Proj(), item, text, name);
    }
    if (!note.isEmpty()) notes.append(note);
    return value;
  });
}

bool TMainDetail::PostUPParts(TBQItem* item, TBQBiddData& bd) {
  if (item->IsUPSplitt()) {
    if (FUPcount < 2) return false;
    std::vector<TUP> ups;
    QStringList notes;
    std::vector<TAlNumEdit*> changed;
    // The list handed to SetUPs holds the unchanged components as well, read back from the bid.
    // With 10, 20 and 5 stored and the second edit changed to 25 it is 10, 25, 5; with the second
    // edit emptied it is 10 and 5.
    for (int k = ukUP1; k <= FUPmax; ++k) {
      TAlNumEdit& edit = *FUPEdits[size_t(k - ukUP1)].Edit;
      const auto kind = static_cast<TUPKind>(k);
      if (edit.isModified()) {
        changed.push_back(&edit);
        if (!edit.text().trimmed().isEmpty())
          ups.push_back(TUP::Create(kind, ReadUP(*item, edit, FUPEdits[size_t(k - ukUP1)].Lable->text(), true, notes)));
      } else {
        Currency value;
        if (bd.GetUPVal_(kind, value)) ups.push_back(TUP::Create(kind, value));
      }
    }
    if (changed.empty()) return false;
    // `before` is captured ahead of the change, so the old components can be put back when the new
    // total is out of range. Such a total is no fault of one field, so the focus goes to the first
    // changed one.
    FocusOnFailure(*changed.front(), [&, before = bd.UPs()] {
      bd.SetUPs(ups);
      RefuseTotalOutOfRange(*item, bd, [&] { bd.SetUPs(before); });
    });
    // The flags are cleared only after the new prices were accepted; a refused entry stays typed
    // and is tried again at the next post.
    for (TAlNumEdit* edit : changed) edit->setModified(false);
    if (!notes.isEmpty()) FMain.ShowStatusNote(notes.join(u' '));
    return true;
  }
  if (!edEP->isModified()) return false;
  QStringList notes;
  FocusOnFailure(*edEP, [&, before = bd.FUP().NullableCurrency()] {
    // An emptied edit clears the price to null and does not store 0. The restore step below keeps
    // the same difference.
    if (edEP->text().trimmed().isEmpty())
      bd.FUP().Clear();
    else
      bd.FUP().SetAsCurrency(ReadUP(*item, *edEP, ULangMain::sCAP_COL_PosUp(), false, notes));
    RefuseTotalOutOfRange(*item, bd, [&] {
      if (before)
        bd.FUP().SetAsCurrency(*before);
      else
        bd.FUP().Clear();
    });
  });
  edEP->setModified(false);
  if (!notes.isEmpty()) FMain.ShowStatusNote(notes.join(u' '));
  return true;
}

void TMainDetail::PostItemEdits() {
  // The entries belong to the item shown, not to the tree's current one: after a click in the tree
  // the current item is already the next one.
  TBQItem* item = FShownItem;
  if (item == nullptr || !FMain.Proj().IsActive()) return;
  TBQBiddData* bd = BiddData(item, true);
  if (bd == nullptr) return;
  bool stored = false;
  if (DetailActive()) {
    // The call stands before the "||" so that it runs whatever `stored` holds.
    if (item->IsUPAble()) stored = PostUPParts(item, *bd) || stored;
    if ((item->IsMarkupPos() || (item->IsQuantityAble() && item->IsFreeQuantity())) && edMenge->isModified()) {
      QString note;
      // The old quantity is kept for the case that the new one drives the total out of range. For
      // a markup item the same field is read as a percentage.
      FocusOnFailure(*edMenge, [&, before = bd->Quantity().NullableFloat()] {
        const QString text = edMenge->text().trimmed();
        if (text.isEmpty())
          bd->Quantity().Clear();
        else if (item->IsMarkupPos())
          bd->Quantity().SetAsFloat(ReadTypedMarkup(*item, *bd, text, note));
        else
          bd->Quantity().SetAsFloat(ReadTypedQuantity(*item, *bd, text, ULangMain::sCAP_MENGE(), note));
        RefuseTotalOutOfRange(*item, *bd, [&] {
          if (before)
            bd->Quantity().SetAsFloat(*before);
          else
            bd->Quantity().Clear();
        });
      });
      edMenge->setModified(false);
      if (!note.isEmpty()) FMain.ShowStatusNote(note);
      stored = true;
    }
    if (item->IsDiscountAble()) {
      if (edDiscount->isModified()) {
        const bool empty = edDiscount->text().trimmed().isEmpty();
        // Taken on the places the bid carries, for the kind it is to have.
        const bool kind_chosen = FDiscountChanged && item->IsBQorStruct() && cbDVDiscount->currentIndex() >= 0;
        // The number is read for the kind just picked, not the one still stored. If the user types
        // 500 and picks the absolute kind on a section, 500 is taken as an amount although the bid
        // still says percent; the kind itself is stored further down.
        const auto kind = kind_chosen ? static_cast<TDiscountKind>(cbDVDiscount->currentIndex()) : bd->DiscountKind();
        QString note;
        const double value = empty ? 0.0 : FocusOnFailure(*edDiscount, [&] {
          return ReadTypedDiscount(FMain.Proj(), *bd, kind, edDiscount->text(), note);
        });
        // An emptied discount becomes null, not 0.
        if (empty)
          bd->FDiscount().Clear();
        else
          bd->FDiscount().SetAsFloat(value);
        if (!note.isEmpty()) FMain.ShowStatusNote(note);
        edDiscount->setModified(false);
        stored = true;
        ::CheckOverlappingDiscount(FMain, item);
      }
      // Picking another kind and then the stored one again sets the flag but changes nothing;
      // comparing with the stored kind keeps that from counting as an entry.
      if (FDiscountChanged && item->IsBQorStruct() && cbDVDiscount->currentIndex() >= 0 &&
          cbDVDiscount->currentIndex() != int(bd->DiscountKind())) {
        bd->SetDiscountKind(static_cast<TDiscountKind>(cbDVDiscount->currentIndex()));
        stored = true;
      }
    }
    FDiscountChanged = false;
    if (!reNotiz->Editor().ReadOnly() && reNotiz->Editor().Modified()) {
      // An emptied editor clears the note to null. Its RTF would still contain markup and would
      // not be empty, so this is tested before the formats.
      if (reNotiz->Editor().IsEmpty())
        bd->FNotice().Clear();
      else if (FMain.Proj().IsExtended())
        bd->FNotice().SetAsString(QString::fromLatin1(reNotiz->Editor().RTF()));
      else
        bd->FNotice().SetAsString(reNotiz->Editor().Text());
      reNotiz->Editor().SetModified(false);
      stored = true;
    }
  }
  // This stands outside the detail-page block because text additions can be changed on the grid
  // page as well.
  if (FTextParams && FTextParams->Modified()) {
    bd->WriteParams(FTextParams.get());
    FTextParams->SetModified(false);
    stored = true;
  }
  // All changed fields go out with one post. When nothing changed, the item is not posted and the
  // views are not redrawn, which matters because this runs on every focus move between value
  // edits.
  if (stored) {
    item->PostWithOwnObjects();
    AfterPost(item);
  }
}

void TMainDetail::AfterPost(TBQItem* item) {
  UpdateCompletionMarks(FMain, item);
  // Totals of the item, its sections and the BQ changed: the grid and the tree draw them anew.
  FMain.Tree->viewport()->update();
  GridValuesChanged(FMain, item);
}

// ---- Text additions ----

void TMainDetail::TextDblClick(RichTextControl& control) {
  TBQItem* item = FShownItem;
  TDProject& proj = FMain.Proj();
  // Where no addition can be edited, a double click, or Enter in the text, just selects the word
  // at the caret.
  auto select_word = [&control] {
    TRTFEditor& editor = control.Editor();
    QString word;
    int start = 0, end = 0;
    if (editor.WordAt(editor.SelStart(), word, start, end)) editor.SetSelPosLen(start, end - start);
  };
  const TBQItem::TLibKinds libs = item != nullptr ? item->LibKinds() : TBQItem::TLibKinds();
  // Editing needs loaded additions, a project that allows it for this item, text from one of the
  // three listed libraries, and an item that is not locked. Testing the item first protects the
  // calls after it.
  if (item == nullptr || !FTextParams || !proj.IsBTEAllowed(item) ||
      !(libs.Contains(TBQItem::lkStd) || libs.Contains(TBQItem::lkSTLB) || libs.Contains(TBQItem::lkDBD)) ||
      IsLocked(item)) {
    select_word();
    return;
  }
  int idx = -1;
  {
    std::unique_ptr<TTextAccessor> ed = TTextAccessor::CreateAccessor(EditorHandle(&control.Container()), true, false);
    idx = FTextParams->IsEntrySelected(*ed);
  }
  if (idx < 0) {
    select_word();
    return;
  }
  // An addition that is not the bidder's is left alone; not even the word is selected.
  if (!FTextParams->GetIsBidderEntry(idx)) return;
  // A pending entry that is refused raises here, before the editor for the addition opens.
  PostItemEdits();
  {
    std::unique_ptr<TTextAccessor> ed = TTextAccessor::CreateAccessor(EditorHandle(&control.Container()), true, false);
    FTextParams->SelectEntry(*ed, idx, false);
  }
  // The editor starts from the text as the bidder reads it: the window's marking of the additions is
  // no part of a value.
  std::unique_ptr<TTextParams> shown_params;
  TTextEntryKinds kinds;
  const QString rtf = QString::fromLatin1(proj.GetText(item, shown_params, false, kinds));
  if (!FTextParams->Edit(rtf, idx, TextWidth())) return;
  // This posts the changed additions and then builds the text and FTextParams anew, so the old
  // object is gone and the pointer has to be tested again. The index `idx` is still used for the
  // new one.
  ShowCurrentItem(false);
  if (FTextParams) {
    // The edited entry stays selected in the text shown anew.
    std::unique_ptr<TTextAccessor> ed = TTextAccessor::CreateAccessor(EditorHandle(&control.Container()), true, false);
    FTextParams->SelectEntry(*ed, idx, false);
  }
  AfterPost(item);
}

// ---- Text width ----

int TMainDetail::TextWidth() const { return DetailActive() ? reText->width() : reTableText->width(); }

void TMainDetail::SetTextWidth(int value) {
  // A width of 0 or less is ignored and leaves both panes as they are.
  if (value <= 0) return;
  const std::pair<QSplitter*, QWidget*> panes[] = {{spText, paTableTextLegend_D},
                                                   {spTableTextWidth, paTableTextLegend}};
  for (const auto& [splitter, legend] : panes) {
    const QList<int> sizes = splitter->sizes();
    if (sizes.size() < 2) continue;
    const int total = sizes[0] + sizes[1];
    // A splitter not laid out yet has no width to divide.
    if (total <= 0) continue;
    // The text the bidder reads and fills in is at least `value` wide and takes what the legend
    // leaves: the legend gets the width of its captions, at most a third of the pane (its captions
    // wrap then).
    const int legend_width = std::min(LegendWidth(*legend), total / 3);
    // With a pane of 900 and a legend asking for 350, the legend's limit is 300, so the text gets
    // between 600 and 900: a value of 500 becomes 600, and 800 stays 800. A hidden legend has
    // width 0, and the text then fills the pane.
    const int text = std::clamp(value, total - legend_width, total);
    splitter->setSizes({text, total - text});
  }
}

void TMainDetail::TextMoved() {
  TBQItem* item = FShownItem;
  const int width = TextWidth();
  // The width is handed to the project together with the screen resolution it was measured at.
  const int ppi = FMain.logicalDpiX();
  if (item != nullptr && (item->Kind() == ikPreRemark || item->Kind() == ikSumRemark))
    FMain.Proj().SetTextVorbWidth(width, ppi);
  else
    FMain.Proj().SetTextWidth(width, ppi);
  // This carries the new width over to the other page's splitter and pushes the dragged one back
  // within the limits if the legend became too narrow or too wide.
  SetTextWidth(width);
}

// ---- Keys and focus ----

bool TMainDetail::IsUPEdit(const QObject* object) const {
  return std::any_of(FUPEdits.begin(), FUPEdits.end(), [object](const TUPEdit& u) { return u.Edit == object; });
}

// Page Up / Page Down select the previous / next node; Enter in an `edit` of a value posts it (or goes
// to the next node when there is nothing to post) and selects the edit's text.
bool TMainDetail::EditKeyDown(QLineEdit* edit, int key, Qt::KeyboardModifiers modifiers) {
  // Enter on the numeric keypad arrives with KeypadModifier and must count as plain Enter. Other
  // modifiers leave the key to the widget.
  if (modifiers != Qt::NoModifier && modifiers != Qt::KeypadModifier) return false;
  if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
    RunGuardedCommand(&FMain, [&] { ::SelectNextNode(FMain, key == Qt::Key_PageDown); });
    return true;
  }
  // A null `edit` means that the widget reacts to the paging keys only.
  if (!IsEnter(key) || edit == nullptr || !FMain.Tree->currentIndex().isValid()) return false;
  RunGuardedCommand(&FMain, [&] {
    if (edit->isReadOnly() || !edit->isModified())
      ::SelectNextNode(FMain, true);
    else
      ShowCurrentItem(false);
  });
  // This runs after a refused entry too, so the faulty text can be typed over at once. The key
  // counts as handled in both cases.
  edit->selectAll();
  return true;
}

bool TMainDetail::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (watched == cbDVDiscount) {
        // While the list is open, the keys belong to it and must not change the node.
        if (cbDVDiscount->view()->isVisible()) break;
        if (EditKeyDown(nullptr, key->key(), key->modifiers())) return true;
        break;
      }
      for (RichTextControl* control : {reText, reTableText}) {
        if (watched == TextEditOf(control) && IsEnter(key->key()) && key->modifiers() == Qt::NoModifier) {
          RunGuardedCommand(&FMain, [this, control] { TextDblClick(*control); });
          return true;
        }
      }
      if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
        // The edits named here react to Enter; the others pass null and get only the paging keys.
        // When EditKeyDown returns false, the edit handles the key itself.
        const bool enter = edit == edEP || edit == edDiscount || edit == edGPDiscounted || IsUPEdit(edit);
        return EditKeyDown(enter ? edit : nullptr, key->key(), key->modifiers());
      }
      if (watched == meBez) return EditKeyDown(nullptr, key->key(), key->modifiers());
      break;
    }
    case QEvent::MouseButtonDblClick:
      for (RichTextControl* control : {reText, reTableText}) {
        QTextEdit* edit = TextEditOf(control);
        if (edit != nullptr && watched == edit->viewport()) {
          // The editor selects the word first; the entry under it is looked up afterwards.
          QMetaObject::invokeMethod(
              this, [this, control] { RunGuardedCommand(&FMain, [this, control] { TextDblClick(*control); }); },
              Qt::QueuedConnection);
        }
      }
      break;
    case QEvent::ContextMenu:
      for (RichTextControl* control : {reText, reTableText, reNotiz}) {
        // The filter runs before the widget opens its menu, so the action already has the right
        // state when the menu shows it.
        if (watched == TextEditOf(control)) acRECopy->setEnabled(control->Editor().SelLength() > 0);
      }
      break;
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
      // Only focus moves inside the window count; another window taking the focus (a message box)
      // is no leaving of the edit.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // Focus moves made by a fill are skipped as well; they would otherwise start a second fill
      // inside the first.
      if (FShowing || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
      // Entering shows the edit form of the value, leaving posts it and shows the display form; the
      // discount kind posts when left.
      const bool value_edit = watched == edEP || watched == edDiscount || IsUPEdit(watched) ||
                              (watched == cbDVDiscount && event->type() == QEvent::FocusOut);
      // ShowCurrentItem picks the form by hasFocus(), which already tells the new state when the
      // event arrives. One call therefore posts the entry and shows the edit form on entering or
      // the display form on leaving.
      if (value_edit) RunGuardedCommand(&FMain, [this] { ShowCurrentItem(false); });
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

// ---- Main window events ----

void TMainDetail::PostEdits() { PostItemEdits(); }

void TMainDetail::ProjectBeforeClose() {
  FTextParams.reset();
  // These pointers lead into the project being closed and must not outlive it. Nothing is posted
  // here, so entries still in the edits are dropped.
  FShownItem = nullptr;
  FCurrentLV = nullptr;
  SetCurrentLV(nullptr);
  ClearDetails();
  reTableText->Editor().Clear();
  paTableTextLegend->setVisible(false);
}

void TMainDetail::ProjectBeforeOpen84() {
  // The entries were posted before the bid was chosen; what the edits hold is replaced by the bid.
  const QScopedValueRollback<bool> guard(FShowing, true);
  // With FShownItem still set, the next ShowCurrentItem would post the old edits into the newly
  // chosen bid.
  FShownItem = nullptr;
  ClearDetails();
}

bool TMainDetail::Navigate(TBQItem* item) {
  (void)item;
  return false;
}

void TMainDetail::UpdateControls(bool open, bool writable) {
  (void)open;
  // The enabled state has to be set before ShowCurrentItem below, because ShowItemDetails reads it
  // to decide whether the note can be edited.
  paNotiz->setEnabled(writable);
  lbDVNotice->setEnabled(writable);
  paNotiz->setVisible(FMain.Proj().IsNoticePossible());
  ColourLegend();
  const QScopedValueRollback<bool> guard(FShowing, true);
  // The inner call sets FShowing again; the rollback restores the former value and not false, so
  // the flag stays on until this method ends.
  ShowCurrentItem(true);
}

void TMainDetail::LanguageChanged() {
  try {
    // Captions and widths are handled in separate try blocks, so a failure in the first still lets
    // the labels be aligned.
    LayoutDiscountBox();
  } catch (const std::exception&) {
    // The combo box keeps its items.
  }
  try {
    int width = 0;
    // The four labels start their rows; giving them all the width of the longest caption lines up
    // the edits behind them.
    for (QLabel* label : {lbDVPosRecognition, lbDVQuantity, lbDVUP, lbDVDiscount})
      width = std::max(width, QFontMetrics(label->font()).horizontalAdvance(label->text()));
    for (QLabel* label : {lbDVPosRecognition, lbDVQuantity, lbDVUP, lbDVDiscount}) label->setFixedWidth(width);
    spQuantity->setFixedWidth(QFontMetrics(lbDVTS1->font()).horizontalAdvance(lbDVTS1->text()));
  } catch (const std::exception&) {
    // The design widths stay.
  }
}

void TMainDetail::LayoutDiscountBox() {
  // Emptying and refilling the box changes its index, which would otherwise look like a choice by
  // the user and start a post.
  const QSignalBlocker block(cbDVDiscount);
  const QString kept = cbDVDiscount->currentText();
  const QStringList items = {LangZVBDBcon::sCAP_DISCOUNT_PERCENT(), LangZVBDBcon::sCAP_DISCOUNT_ABSOLUTE(),
                             LangZVBDBcon::sCAP_DISCOUNT_LUMP()};
  cbDVDiscount->clear();
  cbDVDiscount->addItems(items);
  // indexOf gives -1 for a caption that is not in the list, which leaves the box without a
  // selection; PostItemEdits stores no kind for such an index.
  cbDVDiscount->setCurrentIndex(static_cast<int>(items.indexOf(kept)));
  const QFontMetrics metrics(FMain.font());
  int widest = 0;
  for (const QString& text : items) widest = std::max(widest, metrics.horizontalAdvance(text));
  // With a widest caption of 60, a scroll bar of 17 and a frame of 2, the box becomes 60 + 17 + 6
  // + 4 + 20 = 107 pixels wide.
  cbDVDiscount->setFixedWidth(widest + FMain.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 6 +
                              FMain.style()->pixelMetric(QStyle::PM_ComboBoxFrameWidth) * 2 + 20);
}

bool TMainDetail::PageChanging(QWidget* to) {
  QWidget* from = FMain.pcMain->currentWidget();
  // Other pages hold no entries of this class, so leaving them needs no post.
  if (from != FMain.tbsPos && from != FMain.tbsGrid) return true;
  bool posted = RunGuardedCommand(&FMain, [this] {
    const QScopedValueRollback<bool> guard(FShowing, true);
    // The old page is still the current one, so DetailActive gives the right answer while posting.
    // If an entry is refused, the method returns false and the edits keep their text.
    PostItemEdits();
  });
  if (!posted) return false;
  (void)to;
  const QScopedValueRollback<bool> guard(FShowing, true);
  if (from == FMain.tbsPos) {
    ClearDetails();
  } else {
    ShowTableText(nullptr);
  }
  // The edits are empty now. Without this line the ShowCurrentItem call in PageChanged would treat
  // them as still belonging to the old item.
  FShownItem = nullptr;
  return true;
}

void TMainDetail::PageChanged(QWidget* page) {
  (void)page;
  RunGuardedCommand(&FMain, [this] {
    const QScopedValueRollback<bool> guard(FShowing, true);
    // PageChanging has posted and forgotten the old item, so this call only fills the new page,
    // for whatever node is current in the tree.
    ShowCurrentItem(true);
  });
}
