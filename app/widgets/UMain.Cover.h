// The cover sheet of the main window (page tbsBidderData): the fields a bid must carry (bidder name
// and postcode, currency, VAT), the bidder's full address with bank accounts, and read-only views of
// the client's address, the project data and the file information, all taken from the controller's
// BQ header. An edit counts as changed only when the user edited it (QLineEdit::isModified) and its
// text differs from the header; posting writes the header, marks the project modified and refills
// the page. Also the BQ discount of the "%" tool button. Object names are the window's fixed
// component names. Main (GUI) thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>

#include "app/widgets/UMain.h"
#include "foundation/Utils.ZVBtypes.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTableWidget;
class TAlNumEdit;
class TSpeedButtonEx;

// The dialog that asks for the BQ discount in percent: shows `value` (null: empty), true on OK with
// `value` replaced by the entry (null for an empty entry); `bq` names the BQ in its messages ("LV
// 1"). The BQ discount dialog, set by RegisterCoverSheet; tests replace it.
using BQDiscountDialogFunc = std::function<bool(QWidget* parent, const QString& bq, TDouble& value)>;
[[nodiscard]] BQDiscountDialogFunc& BQDiscountDialog();

// Registers the cover sheet as the main window's bidder-data page and the "%" command. Start-up only.
void RegisterCoverSheet();

// The discount offered by the "%" command: the percentage of the bid data, null when the discount
// is null or no percentage.
[[nodiscard]] TDouble OfferedBQDiscount(const TDouble& discount, bool is_percent);

class CoverSheetPage : public QObject, public TMainPage {
 public:
  // Builds the page's controls on main.tbsBidderData.
  explicit CoverSheetPage(TwnMain& main);
  ~CoverSheetPage() override;

  // UpdateBidderDataFields: maximum lengths, read-only states and colours.
  void UpdateBidderDataFields();
  // Fills the main fields and the visible sub-page from the header; clears the edits' modified flags.
  void ShowBidderData();
  // Stores the changed entries into the header (only with an open project). A VAT text that is no
  // number, or no rate, raises (EConvertError for no number) with the focus in its edit, which shows
  // the rate before again; entries before it are stored.
  void PostBidderData();
  // The sub-page buttons: post, show the sub-page, fill it.
  void ShowSubPage(QWidget* page);
  // The default buttons.
  void sbtDefCurClick();
  void sbtDefVATClick();
  void sbtDefSaveAdrClick();
  void sbtDefLoadAdrClick();
  // The "%" tool button: the discount of the first BQ in percent for the current bidder.
  void sbtMTBBQDiscountEditClick();

  // TMainPage
  void PostEdits() override { PostBidderData(); }
  void UpdateControls(bool open, bool writable) override;
  bool PageChanging(QWidget* to) override;
  void PageChanged(QWidget* page) override;

  // ---- Controls (owned by the page tbsBidderData through Qt's parents) ----
  QGroupBox* gbBINeededFields = nullptr;
  QLineEdit *edBidderName = nullptr, *edBidderPLZ = nullptr, *edCurrShort = nullptr;
  TAlNumEdit* edVAT = nullptr;
  QLabel* lbBIOptional = nullptr;
  TSpeedButtonEx *sbtBDAG = nullptr, *sbtBDAN = nullptr, *sbtBDProject = nullptr, *sbtBDFile = nullptr;
  QStackedWidget* pcBidderData = nullptr;
  QWidget *tbsBDEmpty = nullptr, *tbsBDAN = nullptr, *tbsBDAG = nullptr, *tbsBDProject = nullptr, *tbsBDFile = nullptr;
  // Contractor (the bidder).
  QLineEdit *edANName1 = nullptr, *edAnName2 = nullptr, *edANName3 = nullptr, *edANName4 = nullptr,
            *edANStreet = nullptr, *edANPLZ = nullptr, *edANCity = nullptr, *edANCountry = nullptr, *edANILN = nullptr,
            *edANContact = nullptr, *edANTel = nullptr, *edANFax = nullptr, *edANEMail = nullptr, *edANVATID = nullptr,
            *edANDVNo = nullptr, *edANAwardNo = nullptr;
  QTableWidget* sgANBanks = nullptr;
  TSpeedButtonEx *sbtDefSaveAdr = nullptr, *sbtDefLoadAdr = nullptr;
  // Client.
  QPlainTextEdit *meAGName = nullptr, *meAGInfo = nullptr;
  QLineEdit *edAGStreet = nullptr, *edAGPLZ = nullptr, *edAGCity = nullptr, *edAGCountry = nullptr, *edAGILN = nullptr,
            *edAGContact = nullptr, *edAGTel = nullptr, *edAGFax = nullptr, *edAGEMail = nullptr, *edAGVATID = nullptr,
            *edAGDVNo = nullptr, *edAGAwardNo = nullptr;
  // Project.
  QLineEdit *edProjProject = nullptr, *edProjCur = nullptr, *edProjCurLbl = nullptr;
  QPlainTextEdit* meProjDescr = nullptr;
  TAlNumEdit* edProjVAT = nullptr;
  TSpeedButtonEx *sbtDefCur = nullptr, *sbtDefVAT = nullptr;
  QLineEdit *edProjAwardKind = nullptr, *edProjAwardSpecialKind = nullptr, *edProjSubmission = nullptr,
            *edProjSubmissionLocation = nullptr, *edProjEvalEnd = nullptr, *edAccept = nullptr, *edProjLVDate = nullptr,
            *edProjLVBegin = nullptr, *edProjLVEnd = nullptr;
  // File.
  QLineEdit *edFileFile = nullptr, *edFileDevTitle = nullptr, *edFileDA = nullptr, *edFileVersion = nullptr,
            *edFileVersionDate = nullptr, *edFileCreateTimeStamp = nullptr, *edFileProgSys = nullptr,
            *edFileProg = nullptr, *edFileCertified = nullptr, *edFileCharSet = nullptr;

  // Edits made in the bank grid since it was last filled or posted (the grid's Tag).
  [[nodiscard]] int BankEditCount() const;

 protected:
  // The bank grid's Down key in its last row; Escape in a VAT edit brings back the rate before.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  QWidget* BuildContractorPage();
  QWidget* BuildClientPage();
  QWidget* BuildProjectPage();
  QWidget* BuildFilePage();
  void ShowContractor();
  void ShowClient();
  void ShowProject();
  void ShowFile();
  // The caption of a field of the page, as its row shows it; empty when it has none.
  [[nodiscard]] QString FieldCaption(const QWidget& field) const;
  // One VAT edit: stores a changed number as the header's and the bidder's VAT; true when changed. A
  // text that is no number, or a rate outside 0 to below 100, raises with the focus in the edit, which
  // shows the rate before again.
  bool PostVAT(TAlNumEdit& edit);
  bool PostBanks();
  // The focus left `old` for `now`: the control it left posts (the controls' OnExit).
  void FocusChanged(QWidget* old, QWidget* now);
  void MarkModified();
  [[nodiscard]] bool Open() const;
  [[nodiscard]] QString VATText() const;

  TwnMain& FMain;
  // The controls whose leaving posts the bidder data; a control counts with its children (the bank
  // grid with its in-place editor).
  std::vector<QWidget*> FExitControls;
  bool FPosting = false;  // PostBidderData runs: focus moves it makes post nothing
};
