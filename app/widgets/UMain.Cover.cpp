/*
 * Builds the cover sheet page of the main window, shows the header data of the open bid file in it
 * and takes the user's edits back into that header. ShowBidderData carries header values into the
 * controls, and PostBidderData carries edited texts back when a field, a sub page or the page is
 * left, on Enter in a VAT edit and before a default is saved or loaded. The modified flags of the
 * edits and the bank delegate's edit count record what the user touched, so filling a control
 * resets them. Some header values appear in two edits, which is why a post that changed something
 * refills the page. The discount command at the end works on the bidder's bid data instead of the
 * header.
 */
#include "app/widgets/UMain.Cover.h"

#include <array>
#include <functional>
#include <optional>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/UGlobals.h"
#include "app/ULangMain.h"
#include "app/widgets/AlEdit.h"
#include "app/widgets/QZToolBar.h"
#include "app/widgets/SbtEx.h"
#include "app/widgets/UBQDiscountEdit.h"
#include "app/widgets/UMain.Grid.h"
#include "foundation/DateTime.h"
#include "foundation/ErrorLog.h"
#include "foundation/Exceptions.h"
#include "foundation/FileText.h"
#include "foundation/FormatSettings.h"
#include "foundation/widgets/FormsEx.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Head.h"
#include "model/BidValueRules.h"
#include "model/ItemValues.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "text/Utils.RTF.Std.h"

using namespace Qt::StringLiterals;

namespace {

// Maximum lengths of the bank grid's in-place editor by column: bank, BLZ, account.
constexpr std::array<int, 3> kBankMaxLength = {80, 30, 20};

// The bank grid's delegate: the in-place editor takes the column's maximum length when it is made
// and says when it cut a paste to it (PasteNoted, with the column's title), and every text the user
// commits counts as an edit (the grid's edit count).
class BankDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Qt asks for a new editor each time a cell is opened, so the limit and the title are taken from
  // the cell's column at that moment.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                        const QModelIndex& index) const override {
    auto* line = new TPasteEdit(parent);
    line->setFrame(false);
    // Column 1 gets 30 characters, for example; a column outside the table keeps Qt's own limit
    // instead of reading past the array.
    if (index.column() >= 0 && index.column() < int(kBankMaxLength.size()))
      line->setMaxLength(kBankMaxLength[size_t(index.column())]);
    // Read now and captured by value below, because a model index is good only for the duration of
    // this call.
    const QString title = index.model()->headerData(index.column(), Qt::Horizontal).toString();
    // The editor is the connection's context object, so the connection ends with it. PasteNoted is
    // tested when a note arrives, not here, so it may be assigned after the delegate was made.
    QObject::connect(line, &TPasteEdit::PasteNote, line, [this, title](const QString& note) {
      if (PasteNoted) PasteNoted(title + u": "_s + note);
    });
    return line;
  }
  // Qt calls this when an in-place editor commits, not when code sets an item's text, so filling
  // the grid doesn't raise the count. A commit that leaves the text as it was still counts;
  // PostBanks finds out by comparing with the stored banks.
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    QStyledItemDelegate::setModelData(editor, model, index);
    ++edits;
  }

  // Mutable because Qt declares setModelData const.
  mutable int edits = 0;  // reset when the grid is filled or posted
  std::function<void(const QString&)> PasteNoted;
};

// The bank grid; takes a text still in its in-place editor on request.
class BankGrid final : public QTableWidget {
 public:
  using QTableWidget::QTableWidget;
  // commitData is protected in Qt's item views; this opens it to PostBanks. It runs the delegate's
  // setModelData, so the commit also raises the edit count.
  void CommitEditor(QWidget* editor) { commitData(editor); }
};

// The cast is unchecked: pass only a grid whose delegate is a BankDelegate, as BuildContractorPage
// sets it.
BankDelegate* BankDelegateOf(QTableWidget& grid) { return static_cast<BankDelegate*>(grid.itemDelegate()); }

// The in-place editor of the grid while it has the focus, else nullptr.
QLineEdit* OpenBankEditor(QTableWidget& grid) {
  // The focus may be in a line edit anywhere in the program, so the editor counts only when it
  // lies inside this grid's viewport.
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  return editor != nullptr && grid.viewport()->isAncestorOf(editor) ? editor : nullptr;
}

// A cell that was never filled has no item; it reads as empty text.
QString CellText(const QTableWidget& grid, int row, int column) {
  const QTableWidgetItem* item = grid.item(row, column);
  return item != nullptr ? item->text() : QString();
}

void SetCellText(QTableWidget& grid, int row, int column, const QString& text) {
  if (QTableWidgetItem* item = grid.item(row, column)) {
    // An existing item is reused; a new one passes into the table's ownership with setItem.
    item->setText(text);
  } else {
    grid.setItem(row, column, new QTableWidgetItem(text));
  }
}

// A control made of several widgets counts as one: focus in the bank grid's in-place editor is
// still within the grid. A null widget is within nothing.
bool Within(const QWidget* widget, const QWidget* control) {
  return widget != nullptr && (widget == control || control->isAncestorOf(widget));
}

// Read-only edits show the button face, editable ones the window colour.
void SetEditable(QWidget& control, bool editable) {
  // A control that is neither a line edit nor a memo, such as the bank grid, gets only the colour
  // here; its edit triggers are set in UpdateBidderDataFields.
  if (auto* line = qobject_cast<QLineEdit*>(&control)) line->setReadOnly(!editable);
  if (auto* memo = qobject_cast<QPlainTextEdit*>(&control)) memo->setReadOnly(!editable);
  QPalette palette = control.palette();
  // The colours come from the application's palette, not from the control's own, which an earlier
  // call may already have changed. That lets the state be switched back and forth as often as
  // needed.
  const QPalette standard = QApplication::palette(&control);
  palette.setColor(QPalette::Base, editable ? standard.color(QPalette::Base) : standard.color(QPalette::Button));
  control.setPalette(palette);
}

// Fills an edit from the header and clears its modified flag.
void Show(QLineEdit* edit, const QString& text) {
  // With the flag cleared, Take passes over the edit, so a value that was only shown, even one cut
  // to the edit's maximum length, is not written back to the header.
  edit->setText(text);
  edit->setModified(false);
}

// Plain text of header texts that may be RTF, one per line.
QString PlainLines(const QStringList& texts) {
  QStringList lines;
  // RTF is recognised text by text, so one list may mix RTF and plain entries.
  for (const QString& text : texts) lines.append(IsRTFText(text) ? RTFToText(text, true) : text);
  return lines.join(u'\n');
}

// A null date shows as an empty edit; it must not reach the formatter, which would need a value.
QString DateText(const TPHDateTime& value) { return value.IsNull() ? QString() : DateToStr(value.AsDate()); }
QString DateTimeText(const TPHDateTime& value) { return value.IsNull() ? QString() : DateTimeToStr(value.Value()); }

// Takes the text of a user-edited edit when it differs from the stored value; the flag is cleared in
// any case. True when `store` ran.
bool Take(QLineEdit* edit, const QString& stored, const std::function<void(const QString&)>& store) {
  // The flag is cleared before `store` runs, so a store that throws is not repeated with the same
  // text at the next post. A text changed from "Maier" to "Meier" and back is flagged but equal to
  // the stored one, and nothing is stored.
  if (!edit->isModified()) return false;
  edit->setModified(false);
  if (edit->text() == stored) return false;
  store(edit->text());
  return true;
}

}  // namespace

// ---- Registration ----

BQDiscountDialogFunc& BQDiscountDialog() {
  // A function-local static is built on the first call, so it can be filled or read at any point
  // of the start-up. Until RegisterCoverSheet runs it is empty, which the discount command checks
  // before it calls it.
  static BQDiscountDialogFunc dialog;
  return dialog;
}

// Sets the discount dialog, the factory of this page and the discount command. The command looks
// the page up each time it runs and does nothing when there is no cover sheet page.
void RegisterCoverSheet() {
  BQDiscountDialog() = [](QWidget*, const QString& bq, TDouble& value) {
    return TwnBQDiscountEdit::ShowDlg(value, bq);
  };
  RegisterMainPage(MainPageKind::kBidderData, [](TwnMain& main) { return std::make_unique<CoverSheetPage>(main); });
  MainCommands().BQDiscountEdit = [](TwnMain& main) {
    if (auto* page = dynamic_cast<CoverSheetPage*>(main.Page(MainPageKind::kBidderData)))
      page->sbtMTBBQDiscountEditClick();
  };
}

// The dialog edits a percentage, so a discount kept as an amount is not offered in it: 5 with
// is_percent true gives 5, 5 with is_percent false gives null, and null stays null.
TDouble OfferedBQDiscount(const TDouble& discount, bool is_percent) {
  return discount.IsNull() || !is_percent ? TDouble() : discount;
}

// ---- Construction ----

CoverSheetPage::CoverSheetPage(TwnMain& main) : FMain(main) {
  // The controls must exist before the other two steps: the focus handler walks FExitControls, and
  // UpdateBidderDataFields touches the edits without checking them.
  BuildControls();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) { FocusChanged(old, now); });
  UpdateBidderDataFields();
}

CoverSheetPage::~CoverSheetPage() = default;

namespace {

// A max_length of 0 leaves Qt's default limit. The object name has to be set before AddRow, which
// builds the label's name from it.
QLineEdit* NewEdit(QWidget* parent, const char* name, int max_length) {
  auto* edit = new TPasteEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  if (max_length > 0) edit->setMaxLength(max_length);
  return edit;
}

TAlNumEdit* NewVATEdit(QWidget* parent, const char* name) {
  auto* edit = new TAlNumEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->SetValueKind(vkFloat);
  return edit;
}

QPlainTextEdit* NewMemo(QWidget* parent, const char* name) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(QString::fromLatin1(name));
  memo->setMaximumHeight(90);
  memo->setTabChangesFocus(true);
  return memo;
}

// With an icon the caption is not used and the tool tip alone tells what the button does; an
// `icon` below 0 gives a text button. The number is a QStyle::StandardPixmap.
TSpeedButtonEx* NewButton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                          int icon = -1) {
  auto* button = new TSpeedButtonEx(parent);
  button->setObjectName(QString::fromLatin1(name));
  if (icon >= 0) {
    button->setIcon(parent->style()->standardIcon(QStyle::StandardPixmap(icon)));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  } else {
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  }
  if (!hint.isEmpty()) button->setToolTip(hint);
  return button;
}

// A caption label for `field` in a form layout, named after it ("lb" + the field's name).
void AddRow(QFormLayout* form, const QString& caption, QWidget* field) {
  // The buddy is more than a keyboard shortcut here: FieldCaption finds a field's caption for
  // messages by searching for the label whose buddy the field is.
  auto* label = new QLabel(caption, form->parentWidget());
  label->setObjectName(u"lb"_s + field->objectName());
  label->setBuddy(field);
  form->addRow(label, field);
}

// A field followed by a unit label or a button, in one row.
QWidget* Pair(QWidget* parent, QWidget* first, QWidget* second) {
  // Both widgets become children of the box, so they move and are destroyed with it.
  auto* box = new QWidget(parent);
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  first->setParent(box);
  second->setParent(box);
  layout->addWidget(first, 1);
  layout->addWidget(second);
  return box;
}

QFormLayout* NewForm(QWidget* page) {
  auto* form = new QFormLayout(page);
  // Set explicitly because the default policy depends on the platform's style, and on some the
  // edits would stay at their preferred width.
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  return form;
}

}  // namespace

// Puts all controls into the main window's tab, which must already have a layout. The order
// matters: the sub pages are built first, because the tables, the search for paste edits and
// FExitControls below copy pointers that the page builders fill in.
void CoverSheetPage::BuildControls() {
  QWidget* page = FMain.tbsBidderData;
  auto* scroll = new QScrollArea(page);
  scroll->setObjectName(u"sbBidderData"_s);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  page->layout()->addWidget(scroll);
  auto* client = new QWidget(scroll);
  client->setObjectName(u"paBidderData"_s);
  scroll->setWidget(client);
  auto* outer = new QVBoxLayout(client);

  gbBINeededFields = new QGroupBox(u"Unbedingt erforderliche Felder für den GAEB- Datenaustausch"_s, client);
  gbBINeededFields->setObjectName(u"gbBINeededFields"_s);
  auto* needed = NewForm(gbBINeededFields);
  // The lengths given here for the name and the currency are start values; UpdateBidderDataFields
  // sets them again by the format of the open file.
  edBidderName = NewEdit(gbBINeededFields, "edBidderName", 40);
  edBidderPLZ = NewEdit(gbBINeededFields, "edBidderPLZ", 20);
  edCurrShort = NewEdit(gbBINeededFields, "edCurrShort", 4);
  edVAT = NewVATEdit(gbBINeededFields, "edVAT");
  auto* vat_unit = new QLabel(u"%"_s, gbBINeededFields);
  vat_unit->setObjectName(u"lbVATPercent"_s);
  AddRow(needed, u"Name Bieter"_s, edBidderName);
  AddRow(needed, u"PLZ Bieter"_s, edBidderPLZ);
  AddRow(needed, u"Währung"_s, edCurrShort);
  // The edit sits in a box with its unit, so AddRow would make the box the label's buddy. The
  // label is made by hand with the edit itself as buddy, which FieldCaption needs.
  QWidget* vat_row = Pair(gbBINeededFields, edVAT, vat_unit);
  auto* vat_label = new QLabel(u"MwSt."_s, gbBINeededFields);
  vat_label->setObjectName(u"lbedVAT"_s);
  vat_label->setBuddy(edVAT);
  needed->addRow(vat_label, vat_row);
  outer->addWidget(gbBINeededFields);

  lbBIOptional = new QLabel(u"Weitere (optionale) Angaben:"_s, client);
  lbBIOptional->setObjectName(u"lbBIOptional"_s);
  outer->addWidget(lbBIOptional);
  auto* bar = new QWidget(client);
  bar->setObjectName(u"QZ_ToolBar3"_s);
  auto* bar_layout = new TQZ_ToolBar(bar);
  bar_layout->SetWrap(true);
  sbtBDAG = NewButton(bar, "sbtBDAG", u"Auftraggeber"_s, QString());
  sbtBDAN = NewButton(bar, "sbtBDAN", u"Auftragnehmer"_s, QString());
  sbtBDProject = NewButton(bar, "sbtBDProject", u"Projekt"_s, QString());
  sbtBDFile = NewButton(bar, "sbtBDFile", u"Datei"_s, QString());
  for (TSpeedButtonEx* b : {sbtBDAG, sbtBDAN, sbtBDProject, sbtBDFile}) bar_layout->AddControl(b);
  outer->addWidget(bar);

  pcBidderData = new QStackedWidget(client);
  pcBidderData->setObjectName(u"pcBidderData"_s);
  tbsBDEmpty = new QWidget(pcBidderData);
  tbsBDEmpty->setObjectName(u"tbsBDEmpty"_s);
  pcBidderData->addWidget(tbsBDEmpty);
  pcBidderData->addWidget(BuildContractorPage());
  pcBidderData->addWidget(BuildClientPage());
  pcBidderData->addWidget(BuildProjectPage());
  pcBidderData->addWidget(BuildFilePage());
  // No sub page is open at first, so ShowBidderData fills just the four fields at the top until
  // the user presses one of the four buttons.
  pcBidderData->setCurrentWidget(tbsBDEmpty);
  outer->addWidget(pcBidderData);
  outer->addStretch(1);

  // Copies the pointers, so it must come after the four page builders; before them the sub page
  // pointers are not set yet.
  const std::pair<TSpeedButtonEx*, QWidget*> sub_pages[] = {
      {sbtBDAG, tbsBDAG}, {sbtBDAN, tbsBDAN}, {sbtBDProject, tbsBDProject}, {sbtBDFile, tbsBDFile}};
  // Plain names, not structured bindings: lambdas capture these (Clang 14 cannot capture bindings).
  for (const auto& entry : sub_pages) {
    QWidget* sub_page = entry.second;
    connect(entry.first, &QToolButton::clicked, this,
            [this, sub_page] { RunGuardedCommand(&FMain, [this, sub_page] { ShowSubPage(sub_page); }); });
  }
  const std::pair<TSpeedButtonEx*, void (CoverSheetPage::*)()> defaults[] = {
      {sbtDefCur, &CoverSheetPage::sbtDefCurClick},
      {sbtDefVAT, &CoverSheetPage::sbtDefVATClick},
      {sbtDefSaveAdr, &CoverSheetPage::sbtDefSaveAdrClick},
      {sbtDefLoadAdr, &CoverSheetPage::sbtDefLoadAdrClick}};
  for (const auto& entry : defaults) {
    void (CoverSheetPage::*click)() = entry.second;
    connect(entry.first, &QToolButton::clicked, this,
            [this, click] { RunGuardedCommand(&FMain, [this, click] { (this->*click)(); }); });
  }

  // A paste a field refused, or cut to what the bid file takes, is named in the status bar.
  for (TPasteEdit* edit : client->findChildren<TPasteEdit*>()) {
    // The caption is looked up when the note arrives. A field without one shows the note alone.
    connect(edit, &TPasteEdit::PasteNote, this, [this, edit](const QString& note) {
      const QString field = FieldCaption(*edit);
      FMain.ShowStatusNote(field.isEmpty() ? note : field + u": "_s + note);
    });
  }
  // The grid's in-place editors come and go with each edit, so the search above can't find them;
  // their notes arrive through the delegate.
  BankDelegateOf(*sgANBanks)->PasteNoted = [this](const QString& note) { FMain.ShowStatusNote(note); };

  // A VAT rate is checked where it is typed: Enter checks it as leaving the edit does, Escape brings
  // back the rate before.
  for (TAlNumEdit* vat : {edVAT, edProjVAT}) {
    vat->installEventFilter(this);
    // Enter leaves the focus in the edit, so FocusChanged would not post the rate.
    connect(vat, &QLineEdit::returnPressed, this, [this] { RunGuardedCommand(&FMain, [this] { PostBidderData(); }); });
  }

  // Leaving one of these controls posts the page. The grid is listed as a whole, so moving between
  // its cells is not leaving it. A new editable field must be added here as well as to
  // PostBidderData and to its Show method.
  FExitControls = {edBidderName, edBidderPLZ, edCurrShort, edVAT,     edANName1,    edAnName2,
                   edANName3,    edANName4,   edANStreet,  edANPLZ,   edANCity,     edANCountry,
                   edANILN,      edANContact, edANTel,     edANFax,   edANEMail,    edANVATID,
                   edANDVNo,     edANAwardNo, sgANBanks,   edProjCur, edProjCurLbl, edProjVAT};
}

QString CoverSheetPage::FieldCaption(const QWidget& field) const {
  // The names 2 to 4 share the row caption of name 1; the city that of the postcode ("Ort").
  const QWidget* captioned = &field;
  if (&field == edAnName2 || &field == edANName3 || &field == edANName4) captioned = edANName1;
  if (&field == edANCity) captioned = edANPLZ;
  // The currency label edit, for example, shares the currency's row and is no label's buddy, so it
  // ends with an empty caption.
  for (const QLabel* label : FMain.tbsBidderData->findChildren<QLabel*>()) {
    if (label->buddy() == captioned) return label->text();
  }
  return {};
}

// Builds the sub page of the contractor's address and banks. Whether its fields can be edited is
// not decided here but in UpdateBidderDataFields, as it depends on the open file.
QWidget* CoverSheetPage::BuildContractorPage() {
  tbsBDAN = new QWidget(pcBidderData);
  tbsBDAN->setObjectName(u"tbsBDAN"_s);
  QFormLayout* form = NewForm(tbsBDAN);
  edANName1 = NewEdit(tbsBDAN, "edANName1", 40);
  edAnName2 = NewEdit(tbsBDAN, "edAnName2", 40);
  edANName3 = NewEdit(tbsBDAN, "edANName3", 40);
  edANName4 = NewEdit(tbsBDAN, "edANName4", 40);
  edANStreet = NewEdit(tbsBDAN, "edANStreet", 40);
  edANPLZ = NewEdit(tbsBDAN, "edANPLZ", 20);
  edANCity = NewEdit(tbsBDAN, "edANCity", 40);
  edANCountry = NewEdit(tbsBDAN, "edANCountry", 40);
  edANILN = NewEdit(tbsBDAN, "edANILN", 20);
  edANContact = NewEdit(tbsBDAN, "edANContact", 40);
  edANTel = NewEdit(tbsBDAN, "edANTel", 20);
  edANFax = NewEdit(tbsBDAN, "edANFax", 20);
  edANEMail = NewEdit(tbsBDAN, "edANEMail", 256);
  edANVATID = NewEdit(tbsBDAN, "edANVATID", 80);
  edANDVNo = NewEdit(tbsBDAN, "edANDVNo", 8);
  edANAwardNo = NewEdit(tbsBDAN, "edANAwardNo", 15);
  sbtDefSaveAdr =
      NewButton(tbsBDAN, "sbtDefSaveAdr", QString(), u"Als Standard speichern"_s, QStyle::SP_DialogSaveButton);
  sbtDefLoadAdr =
      NewButton(tbsBDAN, "sbtDefLoadAdr", QString(), u"Standardadresse eintragen"_s, QStyle::SP_DialogOpenButton);
  auto* buttons = new QWidget(tbsBDAN);
  auto* buttons_layout = new QHBoxLayout(buttons);
  buttons_layout->setContentsMargins(0, 0, 0, 0);
  sbtDefSaveAdr->setParent(buttons);
  sbtDefLoadAdr->setParent(buttons);
  buttons_layout->addWidget(sbtDefSaveAdr);
  buttons_layout->addWidget(sbtDefLoadAdr);
  buttons_layout->addStretch(1);
  form->addRow(buttons);
  AddRow(form, u"Name"_s, edANName1);
  form->addRow(QString(), edAnName2);
  form->addRow(QString(), edANName3);
  form->addRow(QString(), edANName4);
  AddRow(form, u"Straße"_s, edANStreet);
  auto* place = new QWidget(tbsBDAN);
  auto* place_layout = new QHBoxLayout(place);
  place_layout->setContentsMargins(0, 0, 0, 0);
  edANPLZ->setParent(place);
  edANCity->setParent(place);
  place_layout->addWidget(edANPLZ, 1);
  place_layout->addWidget(edANCity, 3);
  // Named after the city but with the postcode edit as buddy; FieldCaption maps the city to the
  // postcode for this reason.
  auto* place_label = new QLabel(u"Ort"_s, tbsBDAN);
  place_label->setObjectName(u"lbedANCity"_s);
  place_label->setBuddy(edANPLZ);
  form->addRow(place_label, place);
  AddRow(form, u"Land"_s, edANCountry);
  AddRow(form, u"ILN"_s, edANILN);
  AddRow(form, u"Kontakt"_s, edANContact);
  AddRow(form, u"Telefon"_s, edANTel);
  AddRow(form, u"Fax"_s, edANFax);
  AddRow(form, u"E-Mail"_s, edANEMail);
  AddRow(form, u"Ust.-Identnr."_s, edANVATID);
  AddRow(form, u"DV-Nr."_s, edANDVNo);
  AddRow(form, u"Vergabenr."_s, edANAwardNo);

  // The three columns are bank, BLZ and account in the order that kBankMaxLength, ShowContractor
  // and PostBanks rely on; changing it means changing all of them.
  sgANBanks = new BankGrid(1, 3, tbsBDAN);
  sgANBanks->setObjectName(u"sgANBanks"_s);
  sgANBanks->setHorizontalHeaderLabels(
      {ULangMain::sCAP_BANK(), ULangMain::sCAP_BANK_ID(), ULangMain::sCAP_BANK_ACCOUNT()});
  sgANBanks->verticalHeader()->setVisible(false);
  sgANBanks->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  sgANBanks->setColumnWidth(1, 110);
  sgANBanks->setColumnWidth(2, 140);
  sgANBanks->setMinimumHeight(110);
  sgANBanks->setSelectionMode(QAbstractItemView::SingleSelection);
  // setItemDelegate does not take ownership, so the grid is made the delegate's parent.
  sgANBanks->setItemDelegate(new BankDelegate(sgANBanks));
  // The filter adds a row when Down is pressed in the last one.
  sgANBanks->installEventFilter(this);
  AddRow(form, u"Bankverbindung"_s, sgANBanks);
  return tbsBDAN;
}

// Builds the sub page of the client's address. It is for reading only: its edits get no maximum
// length, are locked at the end and are not part of PostBidderData.
QWidget* CoverSheetPage::BuildClientPage() {
  tbsBDAG = new QWidget(pcBidderData);
  tbsBDAG->setObjectName(u"tbsBDAG"_s);
  QFormLayout* form = NewForm(tbsBDAG);
  meAGName = NewMemo(tbsBDAG, "meAGName");
  AddRow(form, u"Name"_s, meAGName);
  const std::pair<QLineEdit**, std::pair<const char*, QString>> fields[] = {
      {&edAGStreet, {"edAGStreet", u"Straße"_s}}, {&edAGPLZ, {"edAGPLZ", u"PLZ"_s}},
      {&edAGCity, {"edAGCity", u"Ort"_s}},        {&edAGCountry, {"edAGCountry", u"Land"_s}},
      {&edAGILN, {"edAGILN", u"ILN"_s}},          {&edAGContact, {"edAGContact", u"Kontakt"_s}},
      {&edAGTel, {"edAGTel", u"Telefon"_s}},      {&edAGFax, {"edAGFax", u"Fax"_s}},
      {&edAGEMail, {"edAGEMail", u"E-Mail"_s}},   {&edAGVATID, {"edAGVATID", u"Ust.-Identnr."_s}},
      {&edAGDVNo, {"edAGDVNo", u"DV-Nr."_s}},     {&edAGAwardNo, {"edAGAwardNo", u"Vergabenr."_s}},
  };
  // Each entry holds the address of a member pointer, so the loop both creates the edit and stores
  // it in the page.
  for (const auto& [edit, what] : fields) {
    *edit = NewEdit(tbsBDAG, what.first, 0);
    AddRow(form, what.second, *edit);
  }
  meAGInfo = NewMemo(tbsBDAG, "meAGInfo");
  AddRow(form, u"Info"_s, meAGInfo);
  // Runs after all fields are made, so that one search locks every line edit and memo of this sub
  // page, including a field added above later.
  for (QWidget* w : tbsBDAG->findChildren<QWidget*>()) {
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) SetEditable(*w, false);
  }
  return tbsBDAG;
}

// Builds the sub page of the project. Currency, currency label and VAT rate can be edited and are
// switched by UpdateBidderDataFields; the other fields are locked once at the end.
QWidget* CoverSheetPage::BuildProjectPage() {
  tbsBDProject = new QWidget(pcBidderData);
  tbsBDProject->setObjectName(u"tbsBDProject"_s);
  QFormLayout* form = NewForm(tbsBDProject);
  edProjProject = NewEdit(tbsBDProject, "edProjProject", 0);
  meProjDescr = NewMemo(tbsBDProject, "meProjDescr");
  edProjCur = NewEdit(tbsBDProject, "edProjCur", 4);
  edProjCurLbl = NewEdit(tbsBDProject, "edProjCurLbl", 50);
  edProjVAT = NewVATEdit(tbsBDProject, "edProjVAT");
  sbtDefCur = NewButton(tbsBDProject, "sbtDefCur", QString(), u"Als Standard speichern"_s, QStyle::SP_DialogSaveButton);
  sbtDefVAT = NewButton(tbsBDProject, "sbtDefVAT", QString(), u"Als Standard speichern"_s, QStyle::SP_DialogSaveButton);
  AddRow(form, u"Projekt"_s, edProjProject);
  AddRow(form, u"Beschr."_s, meProjDescr);
  auto* cur = new QWidget(tbsBDProject);
  auto* cur_layout = new QHBoxLayout(cur);
  cur_layout->setContentsMargins(0, 0, 0, 0);
  edProjCur->setParent(cur);
  edProjCurLbl->setParent(cur);
  sbtDefCur->setParent(cur);
  cur_layout->addWidget(edProjCur, 1);
  cur_layout->addWidget(edProjCurLbl, 3);
  cur_layout->addWidget(sbtDefCur);
  auto* cur_label = new QLabel(u"Währung"_s, tbsBDProject);
  cur_label->setObjectName(u"lbedProjCur"_s);
  cur_label->setBuddy(edProjCur);
  form->addRow(cur_label, cur);
  auto* vat = new QWidget(tbsBDProject);
  auto* vat_layout = new QHBoxLayout(vat);
  vat_layout->setContentsMargins(0, 0, 0, 0);
  edProjVAT->setParent(vat);
  sbtDefVAT->setParent(vat);
  auto* vat_unit = new QLabel(u"%"_s, vat);
  vat_unit->setObjectName(u"lbProjVATPercent"_s);
  vat_layout->addWidget(edProjVAT, 1);
  vat_layout->addWidget(vat_unit);
  vat_layout->addWidget(sbtDefVAT);
  auto* vat_label = new QLabel(u"MwSt."_s, tbsBDProject);
  vat_label->setObjectName(u"lbedProjVAT"_s);
  vat_label->setBuddy(edProjVAT);
  form->addRow(vat_label, vat);

  auto* kind = new QWidget(tbsBDProject);
  auto* kind_layout = new QHBoxLayout(kind);
  kind_layout->setContentsMargins(0, 0, 0, 0);
  edProjAwardKind = NewEdit(kind, "edProjAwardKind", 0);
  edProjAwardSpecialKind = NewEdit(kind, "edProjAwardSpecialKind", 0);
  kind_layout->addWidget(edProjAwardKind, 1);
  kind_layout->addWidget(edProjAwardSpecialKind, 1);
  auto* kind_label = new QLabel(u"Art"_s, tbsBDProject);
  kind_label->setObjectName(u"lbedProjAwardKind"_s);
  form->addRow(kind_label, kind);
  const std::pair<QLineEdit**, std::pair<const char*, QString>> fields[] = {
      {&edProjSubmission, {"edProjSubmission", u"Eröffnung"_s}},
      {&edProjSubmissionLocation, {"edProjSubmissionLocation", u"Eröffn.Ort"_s}},
      {&edProjEvalEnd, {"edProjEvalEnd", u"Zuschlag-\nfrist"_s}},
      {&edAccept, {"edAccept", u"Abnahme"_s}},
      {&edProjLVDate, {"edProjLVDate", u"LV- Datum"_s}},
      {&edProjLVBegin, {"edProjLVBegin", u"LV- Beginn"_s}},
      {&edProjLVEnd, {"edProjLVEnd", u"LV- Ende"_s}},
  };
  for (const auto& [edit, what] : fields) {
    *edit = NewEdit(tbsBDProject, what.first, 0);
    AddRow(form, what.second, *edit);
  }
  // A new display field on this sub page has to be added to this list; unlike on the client's sub
  // page, the editable fields next to it rule out locking everything.
  for (QWidget* w :
       {static_cast<QWidget*>(edProjProject), static_cast<QWidget*>(meProjDescr),
        static_cast<QWidget*>(edProjAwardKind), static_cast<QWidget*>(edProjAwardSpecialKind),
        static_cast<QWidget*>(edProjSubmission), static_cast<QWidget*>(edProjSubmissionLocation),
        static_cast<QWidget*>(edProjEvalEnd), static_cast<QWidget*>(edAccept), static_cast<QWidget*>(edProjLVDate),
        static_cast<QWidget*>(edProjLVBegin), static_cast<QWidget*>(edProjLVEnd)}) {
    SetEditable(*w, false);
  }
  return tbsBDProject;
}

QWidget* CoverSheetPage::BuildFilePage() {
  tbsBDFile = new QWidget(pcBidderData);
  tbsBDFile->setObjectName(u"tbsBDFile"_s);
  QFormLayout* form = NewForm(tbsBDFile);
  const std::pair<QLineEdit**, std::pair<const char*, QString>> fields[] = {
      {&edFileFile, {"edFileFile", u"Datei"_s}},
      {&edFileDevTitle, {"edFileDevTitle", u"GAEB- Art"_s}},
      {&edFileDA, {"edFileDA", u"Daten"_s}},
      {&edFileVersion, {"edFileVersion", u"Version"_s}},
      {&edFileVersionDate, {"edFileVersionDate", u"Ausgabe"_s}},
      {&edFileCreateTimeStamp, {"edFileCreateTimeStamp", u"Erstellt"_s}},
      {&edFileProgSys, {"edFileProgSys", u"Programm-\nsystem"_s}},
      {&edFileProg, {"edFileProg", u"Programm"_s}},
      {&edFileCertified, {"edFileCertified", u"Zertifikat"_s}},
      {&edFileCharSet, {"edFileCharSet", u"Zeichensatz"_s}},
  };
  for (const auto& [edit, what] : fields) {
    *edit = NewEdit(tbsBDFile, what.first, 0);
    AddRow(form, what.second, *edit);
    SetEditable(**edit, false);
  }
  return tbsBDFile;
}

// ---- State ----

bool CoverSheetPage::Open() const { return FMain.Proj().IsActive(); }

// Sets lengths and locks by the state of the file. With no open file, or after a failed write
// test, every field handled here is locked. A writable file of either kind opens the name,
// currency, VAT, DV and award numbers; the rest of the address and the banks need an extended one.
void CoverSheetPage::UpdateBidderDataFields() {
  TDProject& proj = FMain.Proj();
  const bool open = proj.IsActive();
  const bool extended = proj.IsExtended();
  const bool writable = open && !proj.WriteTestFailed();
  // GAEB 90 carries longer names and currency codes than the other formats.
  const bool long_fields = open && !extended;
  // Lowering a maximum length cuts a longer text already in the edit, which is one reason to
  // refill the fields afterwards.
  edBidderName->setMaxLength(long_fields ? 60 : 40);
  edANName1->setMaxLength(long_fields ? 60 : 40);
  edCurrShort->setMaxLength(long_fields ? 6 : 4);
  edProjCur->setMaxLength(long_fields ? 6 : 4);
  for (QLineEdit* edit : {edBidderName, edCurrShort, static_cast<QLineEdit*>(edVAT), edANName1, edANDVNo, edANAwardNo,
                          edProjCur, edProjCurLbl, static_cast<QLineEdit*>(edProjVAT)}) {
    SetEditable(*edit, writable);
  }
  for (QLineEdit* edit : {edBidderPLZ, edAnName2, edANName3, edANName4, edANStreet, edANPLZ, edANCity, edANCountry,
                          edANILN, edANContact, edANTel, edANFax, edANEMail, edANVATID}) {
    SetEditable(*edit, writable && extended);
  }
  const bool banks = writable && extended;
  // The grid has no read-only flag, so the triggers lock it. eventFilter reads the same setting to
  // decide whether Down may add a row.
  sgANBanks->setEditTriggers(banks ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
  SetEditable(*sgANBanks, banks);
  // Saving the address as default changes the settings and not the bid, so an open file is enough;
  // loading it writes into the bid.
  sbtDefSaveAdr->setEnabled(open);
  for (TSpeedButtonEx* b : {sbtDefLoadAdr, sbtDefCur, sbtDefVAT}) b->setEnabled(writable);
}

void CoverSheetPage::UpdateControls(bool /*open*/, bool /*writable*/) {
  // The limits come first: with the old limit of 40, a name of 55 characters from a newly opened
  // GAEB 90 file would be cut when shown, although 60 are allowed.
  UpdateBidderDataFields();
  ShowBidderData();
}

// Only a move away from this page posts; for other moves the answer is true at once. Otherwise the
// caller gets what the guarded command reports about the post.
bool CoverSheetPage::PageChanging(QWidget* to) {
  if (FMain.pcMain->currentWidget() != FMain.tbsBidderData || to == FMain.tbsBidderData) return true;
  return RunGuardedCommand(&FMain, [this] { PostBidderData(); });
}

void CoverSheetPage::PageChanged(QWidget* page) {
  // Refills on arrival, so header values changed while another page was in front are shown.
  if (page == FMain.tbsBidderData) RunGuardedCommand(&FMain, [this] { ShowBidderData(); });
}

// ---- Showing ----

QString CoverSheetPage::VATText() const {
  // An unset rate shows as empty, not as 0. PostVAT and Escape use the same text to bring a rate
  // back, so it looks as it did before typing.
  const TPHFloat& vat = FMain.Proj().ProjHeader().LVInfo().VAT();
  if (vat.IsNull()) return {};
  return FMain.Proj().Project()->GetDecs_(TProject::dkVAT, QString(), 0).Fmt(vat.Value(), false);
}

// Fills the top fields and the visible sub page only; a hidden one may hold old texts until
// ShowSubPage brings it up. Texts typed but not posted are overwritten, so callers that want to
// keep them call PostBidderData first.
void CoverSheetPage::ShowBidderData() {
  THeadedProjObj& header = FMain.Proj().ProjHeader();
  TProjAddress& an = header.AN();
  Show(edBidderName, an.Name1());
  Show(edBidderPLZ, an.PLZ());
  Show(edCurrShort, header.ProjInfo().Cur());
  Show(edVAT, VATText());
  QWidget* visible = pcBidderData->currentWidget();
  if (visible == tbsBDAG) ShowClient();
  if (visible == tbsBDAN) ShowContractor();
  if (visible == tbsBDProject) ShowProject();
  if (visible == tbsBDFile) ShowFile();
}

void CoverSheetPage::ShowClient() {
  TProjAddress& ag = FMain.Proj().ProjHeader().AG();
  QStringList names;
  for (const QString& name : {ag.Name1(), ag.Name2(), ag.Name3(), ag.Name4()}) {
    // Empty name parts are left out, so the memo has no blank lines between the names.
    if (!name.isEmpty()) names.append(name);
  }
  meAGName->setPlainText(names.join(u'\n'));
  Show(edAGStreet, ag.Strasse());
  Show(edAGPLZ, ag.PLZ());
  Show(edAGCity, ag.Ort());
  Show(edAGCountry, ag.Land());
  Show(edAGILN, ag.ILN());
  Show(edAGContact, ag.Kontakt());
  Show(edAGTel, ag.Telefon());
  Show(edAGFax, ag.Fax());
  Show(edAGEMail, ag.EMail());
  Show(edAGVATID, ag.USTID());
  Show(edAGDVNo, ag.DVNr());
  Show(edAGAwardNo, ag.VergNr());
  QStringList infos;
  for (int i = 0; i < ag.Infos().Count(); ++i) infos.append(ag.Infos().Text(i));
  meAGInfo->setPlainText(PlainLines(infos));
}

void CoverSheetPage::ShowContractor() {
  TProjAddress& an = FMain.Proj().ProjHeader().AN();
  Show(edANName1, an.Name1());
  Show(edAnName2, an.Name2());
  Show(edANName3, an.Name3());
  Show(edANName4, an.Name4());
  Show(edANStreet, an.Strasse());
  Show(edANPLZ, an.PLZ());
  Show(edANCity, an.Ort());
  Show(edANCountry, an.Land());
  Show(edANILN, an.ILN());
  Show(edANContact, an.Kontakt());
  Show(edANTel, an.Telefon());
  Show(edANFax, an.Fax());
  Show(edANEMail, an.EMail());
  Show(edANVATID, an.USTID());
  Show(edANDVNo, an.DVNr());
  Show(edANAwardNo, an.VergNr());
  const TBanks& banks = an.Banks();
  const int count = banks.Count();
  // At least one row stays, so that a first bank can be typed into a bid that has none.
  sgANBanks->setRowCount(std::max(count, 1));
  // setRowCount keeps the items of the rows that remain. Without this, a bid with no banks would
  // still show the first bank of the one before.
  for (int c = 0; c < 3; ++c) SetCellText(*sgANBanks, 0, c, QString());
  for (int i = 0; i < count; ++i) {
    SetCellText(*sgANBanks, i, 0, banks.Name(i));
    SetCellText(*sgANBanks, i, 1, banks.BLZ(i));
    SetCellText(*sgANBanks, i, 2, banks.Konto(i));
  }
  // The grid now agrees with the header; commits counted before the refill were overwritten by it
  // and must not trigger a post.
  BankDelegateOf(*sgANBanks)->edits = 0;
}

void CoverSheetPage::ShowProject() {
  THeadedProjObj& header = FMain.Proj().ProjHeader();
  TProjInfo& info = header.ProjInfo();
  TLVInfo& lv = header.LVInfo();
  // Joins only the parts that are there, so a project without a number doesn't start with a blank.
  // The acceptance field below is put together the same way.
  QStringList project;
  for (const QString& part : {info.No(), info.Cap()}) {
    if (!part.isEmpty()) project.append(part);
  }
  Show(edProjProject, project.join(u' '));
  QStringList descr;
  for (int i = 0; i < info.Descrip().Count(); ++i) descr.append(info.Descrip().Text(i));
  meProjDescr->setPlainText(PlainLines(descr));
  Show(edProjCur, info.Cur());
  Show(edProjCurLbl, info.CurLbl());
  Show(edProjVAT, VATText());
  Show(edProjAwardKind, lv.AwardKindStr());
  Show(edProjAwardSpecialKind, lv.AwardSpecialKindStr());
  Show(edProjSubmission, DateTimeText(lv.Submission()));
  Show(edProjSubmissionLocation, lv.SubmLocation().Value());
  Show(edProjEvalEnd, DateText(lv.EvalEnd()));
  Show(edProjLVDate, DateText(lv.CreateDate()));
  Show(edProjLVBegin, DateText(lv.LVBegin()));
  Show(edProjLVEnd, DateText(lv.LVEnd()));
  QStringList accept;
  for (const QString& part : {DateText(lv.AcceptDate()), lv.AcceptType().Value()}) {
    if (!part.isEmpty()) accept.append(part);
  }
  Show(edAccept, accept.join(u' '));
}

void CoverSheetPage::ShowFile() {
  TDProject& proj = FMain.Proj();
  const TGAEBInfo info(&proj.ProjHeader().Header());
  Show(edFileFile, QDir::toNativeSeparators(proj.FileName()));
  Show(edFileDevTitle, info.DeviceTitle());
  Show(edFileDA, info.DA().isEmpty() ? QString() : u"DA "_s + info.DA());
  Show(edFileVersion, info.Version());
  // With month "05" and year "2009" this gives "05/2009"; with only one of them it stands alone,
  // without a slash.
  QStringList date;
  for (const QString& part : {info.VersMonth(), info.VersYear()}) {
    if (!part.isEmpty()) date.append(part);
  }
  Show(edFileVersionDate, date.join(u'/'));
  Show(edFileCreateTimeStamp, DateTimeText(info.CreateStamp()));
  Show(edFileProgSys, info.ProgSystem());
  Show(edFileProg, info.ProgName());
  Show(edFileCertified, info.Certificated() ? u"Ja"_s : QString());
  Show(edFileCharSet, info.CharSet());
}

// Posting comes first: a refused VAT rate throws here, and the old sub page stays in front. Only
// after the switch does ShowBidderData see the new page as the visible one and fill it.
void CoverSheetPage::ShowSubPage(QWidget* page) {
  PostBidderData();
  pcBidderData->setCurrentWidget(page);
  ShowBidderData();
}

// ---- Posting ----

void CoverSheetPage::MarkModified() { FMain.Proj().Project()->SetIsModified(true); }

// Counts the commits since the last fill or post. A text still open in the in-place editor is not
// included until it is committed.
int CoverSheetPage::BankEditCount() const { return BankDelegateOf(*sgANBanks)->edits; }

// Writes the edited fields of all sub pages, hidden ones too, into the header; untouched edits are
// skipped by their flags. It may throw out of PostVAT. Does nothing without an open file.
void CoverSheetPage::PostBidderData() {
  // A post can move the focus, as PostVAT does after refusing a rate, and a focus change can start
  // a post. The flag stops the second one from running inside the first.
  if (!Open() || FPosting) return;
  FPosting = true;
  // Resets the flag on every way out, including an exception from PostVAT; otherwise no later post
  // would run.
  struct Done {
    bool& posting;
    ~Done() { posting = false; }
  } done{FPosting};
  TDProject& proj = FMain.Proj();
  THeadedProjObj& header = proj.ProjHeader();
  TProjAddress& an = header.AN();
  TProjInfo& info = header.ProjInfo();
  bool changed = false;
  // Each store marks the project modified; the refill at the end makes the twin fields agree.
  const auto take = [&](QLineEdit* edit, const QString& stored, const std::function<void(const QString&)>& store) {
    if (Take(edit, stored, store)) {
      MarkModified();
      changed = true;
    }
  };
  take(edBidderName, an.Name1(), [&](const QString& t) { an.SetName1(t); });
  take(edBidderPLZ, an.PLZ(), [&](const QString& t) { an.SetPLZ(t); });
  bool shown_in_grid = false;  // the currency is in every amount of the grid, the VAT rate in its VAT rows
  take(edCurrShort, info.Cur(), [&](const QString& t) {
    proj.SetProjCurr(t, info.CurLbl());
    shown_in_grid = true;
  });
  // A refused rate throws here: the texts taken above stay in the header, and those below keep
  // their modified flags and wait for the next post.
  const bool vat = PostVAT(*edVAT);
  // The same header value as edBidderName. Normally only one of the two was edited and the other
  // is skipped; if both carry the flag, this one is compared with the name just stored and wins.
  take(edANName1, an.Name1(), [&](const QString& t) { an.SetName1(t); });
  take(edAnName2, an.Name2(), [&](const QString& t) { an.SetName2(t); });
  take(edANName3, an.Name3(), [&](const QString& t) { an.SetName3(t); });
  take(edANName4, an.Name4(), [&](const QString& t) { an.SetName4(t); });
  take(edANStreet, an.Strasse(), [&](const QString& t) { an.SetStrasse(t); });
  take(edANPLZ, an.PLZ(), [&](const QString& t) { an.SetPLZ(t); });
  take(edANCity, an.Ort(), [&](const QString& t) { an.SetOrt(t); });
  take(edANCountry, an.Land(), [&](const QString& t) { an.SetLand(t); });
  take(edANILN, an.ILN(), [&](const QString& t) { an.SetILN(t); });
  take(edANContact, an.Kontakt(), [&](const QString& t) { an.SetKontakt(t); });
  take(edANTel, an.Telefon(), [&](const QString& t) { an.SetTelefon(t); });
  take(edANFax, an.Fax(), [&](const QString& t) { an.SetFax(t); });
  take(edANEMail, an.EMail(), [&](const QString& t) { an.SetEMail(t); });
  take(edANVATID, an.USTID(), [&](const QString& t) { an.SetUSTID(t); });
  take(edANDVNo, an.DVNr(), [&](const QString& t) { an.SetDVNr(t); });
  take(edANAwardNo, an.VergNr(), [&](const QString& t) { an.SetVergNr(t); });
  // `|=` evaluates PostBanks in any case; with `changed || PostBanks()` the banks would be left
  // out whenever an earlier field had changed.
  changed |= PostBanks();
  take(edProjCur, info.Cur(), [&](const QString& t) { info.SetCur(t); });
  take(edProjCurLbl, info.CurLbl(), [&](const QString& t) { info.SetCurLbl(t); });
  // Kept in a variable of its own for the same reason: inside the `||` below, the second VAT edit
  // could be skipped.
  const bool project_vat = PostVAT(*edProjVAT);
  shown_in_grid = shown_in_grid || vat || project_vat;
  changed = changed || shown_in_grid;
  // Without a change there is nothing to bring into line, and the edits keep their cursor and
  // selection.
  if (!changed) return;
  ShowBidderData();
  if (shown_in_grid) GridValuesChanged(FMain, nullptr);
}

// Takes a VAT rate from either edit. True means the stored rate changed; false means nothing was
// edited or the rate is the same; a refused text throws after the old rate is back in the edit.
bool CoverSheetPage::PostVAT(TAlNumEdit& edit) {
  if (!edit.isModified()) return false;
  TDProject& proj = FMain.Proj();
  TPHFloat& vat = proj.ProjHeader().LVInfo().VAT();
  const QString text = TypedNumberText(edit.text(), ProgramFormatSettings());
  double number = 0;
  // An empty text passes as a number, so that a rate can be removed: `number` stays 0 for the
  // check, and further down null is stored instead of 0.
  const bool is_number = text.isEmpty() || TryStrToFloat(text, number, ProgramFormatSettings());
  // A rate of 100 % or more, or below 0, is no VAT: a gross at or beyond twice the net, or below it;
  // judged as typed and as the rate is kept (99,999 is kept as 100,00).
  const TDecs places = proj.VATPlaces();
  if (!is_number || !IsVATRateMeant(number, places)) {
    // The message names what was typed; the rate before stays and the edit shows it again, selected,
    // so that the next key replaces it. Nothing refused waits to be refused again.
    const QString typed = edit.text().trimmed();
    // Must follow the copy of the typed text, which it overwrites. It also clears the modified
    // flag before the focus moves.
    Show(&edit, VATText());
    try {
      edit.setFocus();
      edit.selectAll();
    } catch (...) {
      // Where the focus goes does not matter next to the error itself.
      LogDroppedException("CoverSheetPage::PostVAT: the focus");
    }
    if (!is_number) throw EConvertError(TypedNoNumberMessage(FieldCaption(edit), typed));
    // Judges the number as typed, without places. If it passes here, only the rounding made it
    // fail: 99,999 is below 100, but on two places it becomes 100,00. The message then names both
    // values.
    if (IsVATRateMeant(number)) {
      throw Exception(ULangMain::sMSG_VATOutOfRangeRounded_2ss(
          {FormatArg(foundation::QuotedText(typed)), FormatArg(KeptVATRateShown(number, places))}));
    }
    throw Exception(ULangMain::sMSG_VATOutOfRange_1s({FormatArg(foundation::QuotedText(typed))}));
  }
  edit.setModified(false);
  // Compares numbers, not texts: "19,0" over a stored 19 is no change. Empty counts as a change
  // only if a rate is stored, and 0 typed where none is stored is one, since 0 and unset differ.
  const bool changed = text.isEmpty() ? !vat.IsNull() : (vat.IsNull() || number != vat.Value());
  if (!changed) return false;
  // The rate is taken on the places every bid file carries; the user learns when it was rounded.
  if (proj.SetVAT(text.isEmpty() ? TDouble() : TDouble(number)))
    FMain.ShowStatusNote(ULangMain::sMSG_VATRounded_1s({VATText()}));
  MarkModified();
  return true;
}

bool CoverSheetPage::PostBanks() {
  // A text still in the in-place editor belongs to the grid's entries.
  if (QLineEdit* editor = OpenBankEditor(*sgANBanks)) {
    // Has to come before the count is read: the commit is what raises it for a cell that is still
    // being edited.
    static_cast<BankGrid*>(sgANBanks)->CommitEditor(editor);
  }
  BankDelegate* delegate = BankDelegateOf(*sgANBanks);
  if (delegate->edits <= 0) return false;
  delegate->edits = 0;
  TBanks& banks = FMain.Proj().ProjHeader().AN().Banks();
  bool changed = false;
  int stored = 0;
  for (int row = 0; row < sgANBanks->rowCount(); ++row) {
    const QString cells[3] = {CellText(*sgANBanks, row, 0), CellText(*sgANBanks, row, 1), CellText(*sgANBanks, row, 2)};
    if (cells[0].isEmpty() && cells[1].isEmpty() && cells[2].isEmpty()) continue;
    // Counts filled rows, not grid rows, so blank rows close up: with rows 0 and 2 filled and row
    // 1 blank, the banks go to index 0 and 1.
    const int index = stored++;
    if (banks.Name(index) != cells[0]) {
      banks.SetName(index, cells[0]);
      changed = true;
    }
    if (banks.BLZ(index) != cells[1]) {
      banks.SetBLZ(index, cells[1]);
      changed = true;
    }
    if (banks.Konto(index) != cells[2]) {
      banks.SetKonto(index, cells[2]);
      changed = true;
    }
  }
  // Drops what is left at the end: if one of three banks was blanked, the loop wrote indexes 0 and
  // 1, `stored` is 2, and the old third entry is cut off.
  if (stored != banks.Count()) {
    banks.SetCount(stored);
    changed = true;
  }
  if (changed) MarkModified();
  return changed;
}

// Handles two keys: Escape in a VAT edit and Down in the last row of the bank grid. Returning true
// keeps the event from the watched widget.
bool CoverSheetPage::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == edVAT || watched == edProjVAT) && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    auto* vat = static_cast<QLineEdit*>(watched);
    // Clears the modified flag along with the text, so leaving the edit afterwards posts nothing.
    Show(vat, VATText());
    vat->selectAll();
    return true;
  }
  if (watched == sgANBanks && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const int row = sgANBanks->currentRow();
    // Only a plain Down on the last row of an editable grid counts. currentRow is -1 when no cell
    // is current, which the test for `row >= 0` rules out.
    if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier && row >= 0 &&
        row == sgANBanks->rowCount() - 1 && sgANBanks->editTriggers() != QAbstractItemView::NoEditTriggers) {
      // The cell being edited counts with the text in its editor.
      const QLineEdit* editor = OpenBankEditor(*sgANBanks);
      bool filled = false;
      for (int c = 0; c < 3 && !filled; ++c) {
        const QString text =
            editor != nullptr && c == sgANBanks->currentColumn() ? editor->text() : CellText(*sgANBanks, row, c);
        filled = !text.isEmpty();
      }
      // Rows count from 0, so with the last row at 1 the grid goes from two rows to three. A
      // wholly empty last row adds none, so blank rows don't pile up. The event is not consumed,
      // and the grid itself can still act on the key.
      if (filled) sgANBanks->setRowCount(row + 2);
    }
  }
  return QObject::eventFilter(watched, event);
}

void CoverSheetPage::FocusChanged(QWidget* old, QWidget* now) {
  // Only moves inside the main window count: a message box or another program taking the focus
  // leaves the entry where it is.
  if (FPosting || old == nullptr || now == nullptr || now->window() != &FMain) return;
  for (QWidget* control : FExitControls) {
    // Both tests are needed: going from the grid to its in-place editor starts and ends within the
    // same control and must not post.
    if (Within(old, control) && !Within(now, control)) {
      RunGuardedCommand(&FMain, [this] { PostBidderData(); });
      // One post covers all fields, so the search ends with the control that was left.
      return;
    }
  }
}

// ---- Defaults ----

void CoverSheetPage::sbtDefCurClick() {
  // Posts first, so that a currency just typed becomes the default, not the one before it.
  PostBidderData();
  FMain.Proj().SaveDefCur();
  SaveSettings();
}

void CoverSheetPage::sbtDefVATClick() {
  // A refused rate throws here, so neither the default nor the settings are touched.
  PostBidderData();
  FMain.Proj().SaveDefVAT();
  SaveSettings();
}

void CoverSheetPage::sbtDefSaveAdrClick() {
  // Asked before anything is posted: answering no leaves both the typed texts and the default as
  // they are.
  if (!MainDialogs().Confirm(&FMain, ULangMain::sASK_OVERWRITE_DEFAULT_WITH_ADDRESS())) return;
  PostBidderData();
  FMain.Proj().SaveDefAdr();
  SaveSettings();
}

void CoverSheetPage::sbtDefLoadAdrClick() {
  if (!MainDialogs().Confirm(&FMain, ULangMain::sASK_OVERWRITE_ADDRESS_WITH_DEFAULT())) return;
  // Clears the modified flags and the bank edit count before the address is replaced. Otherwise a
  // text typed earlier would still count as an edit and could be posted over the loaded address.
  PostBidderData();
  FMain.Proj().LoadDefAdr(false);
  // The bid now carries another address: closing must ask before it is lost.
  MarkModified();
  ShowBidderData();
}

// ---- BQ discount ----

void CoverSheetPage::sbtMTBBQDiscountEditClick() {
  // Entries still open in the tree, grid or detail view are posted first, because the discount is
  // judged against the values in the bid. A page that doesn't exist is skipped.
  for (MainPageKind kind : {MainPageKind::kTreeAndGrid, MainPageKind::kDetail}) {
    if (TMainPage* page = FMain.Page(kind)) page->PostEdits();
  }
  TDProject& proj = FMain.Proj();
  TBQItem* bq = proj.BQ();
  if (bq == nullptr || proj.BidderID().IsNull() || !BQDiscountDialog()) return;
  TBQBiddDataList& list = *bq->BiddDataList();
  const int64_t bidder = proj.BidderID().Value();
  TDouble value;
  // This lookup can come back empty; the dialog then starts without a value.
  if (TBQBiddData* bid = list.GetBiddData(TBQBiddData::bdlkStandard, false, bidder)) {
    value = OfferedBQDiscount(bid->FDiscount().IsNull() ? TDouble() : TDouble(bid->FDiscount().AsFloat()),
                              bid->DiscountKind() == dkPercent);
  }
  if (!BQDiscountDialog()(&FMain, TItemErrors::ItemPrefix(*bq), value)) return;
  TBQBiddData* bid = list.GetBiddData(bidder);
  QString note;
  // Stays empty when the user cleared the discount. The field is then cleared below too, which is
  // not the same as a discount of 0.
  std::optional<double> taken;
  if (!value.IsNull()) {
    // Taken on the places the bid carries, and judged as typed and as taken against the LV's total.
    taken = RoundTypedDiscount(proj, *bid, dkPercent, value.Value(), note);
    // Stands before the first write to the bid data, so an exception from here leaves the old kind
    // and value in place.
    RefuseDiscount(proj,
                   JudgeEnteredDiscount(ItemValues(*bq, bid, nullptr, TBQItem::ckEstimate), dkPercent, value.Value()),
                   TItemErrors::ItemPrefix(*bq), value.ToString());
  }
  // The dialog's value is a percentage, so the kind must change with it: without this, a bid that
  // held an amount would read the new 5 as an amount.
  bid->SetDiscountKind(dkPercent);
  if (taken)
    bid->FDiscount().SetAsFloat(*taken);
  else
    bid->FDiscount().Clear();
  bid->Post();
  MarkModified();
  // The grid and the detail view show the new totals.
  FMain.UpdateControls();
  GridValuesChanged(FMain, nullptr);
  // Holds text only when RoundTypedDiscount had something to tell about the value it took.
  if (!note.isEmpty()) FMain.ShowStatusNote(note);
}
