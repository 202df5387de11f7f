// The detail view of the main window (page tbsPos) and the long text below the item grid (page
// tbsGrid): one BQ item with all the bidder may enter for it (quantity or markup percentage, unit
// price or its components, discount and discount kind, note, text additions), its long text with
// the entries coloured by kind and the legend of those colours.
//
// The item shown is the current item of the tree (or of the grid row while the grid page is active
// and the grid has the focus). Entries are read only when their control reports a change, with
// ProgramFormatSettings(); an empty text stores null. Entries go into the item they were typed for
// (the item shown), never into an item selected meanwhile. Locked items (removed in the estimate by
// themselves or a parent, or any item after a failed write test) show their values and take nothing.
// Main (GUI) thread only; every handler runs inside RunGuardedCommand.
#pragma once

#include <array>
#include <memory>

#include <QObject>
#include <QString>

#include "app/UProject.h"
#include "app/widgets/UMain.Grid.h"
#include "app/widgets/UMain.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QWidget;
class TAlNumEdit;
class TBQBiddData;
class TSpacer;
class TSpeedButtonEx;
class TTextParams;
namespace text::widgets {
class RichTextControl;
}

// "Wiederholungsbeschreibung zu <no>, jedoch" for an item that repeats a position, "Gemäß
// Ausführungsbeschreibung <no>" for one that refers to a performance description, else empty.
[[nodiscard]] QString GetRefText(TBQItem* item);

// The lines of the kind label (lbArt), joined with CR LF: the removal text, the first price kind with
// the base or alternative number, the second price kind, the contract addendum, hourly work and key
// item; empty lines are left out.
[[nodiscard]] QString DetailKindText(TBQItem& item);

// The discount as the detail view shows it: an amount for a BQ or section whose kind is not percent,
// else a percentage with " %" unless the edit is focused; decimals of the discount field, thousands
// separators unless focused; empty when null.
[[nodiscard]] QString DetailDiscountText(TBQBiddData& bd, bool focused);

// Which entries of the detail view take typed values. Nothing of a locked item (removed in the
// estimate by itself or a parent, or any item after a failed write test; the unit-price components
// included); the quantity of a markup item or of a position with a free quantity; the unit price of
// a position whose price is not split, else its components; the discount of a discountable item and
// the discount kind of a BQ or section; the note where the item may carry one and notes are enabled.
struct TDetailEditable {
  bool Quantity = false;
  bool UP = false;
  bool UPParts = false;
  bool Discount = false;
  bool DiscountKind = false;
  bool Notice = false;
};
[[nodiscard]] TDetailEditable DetailEditable(const TItemEditInfo& info, bool is_bq_or_struct, bool notice_able,
                                             bool write_test_failed);

class TMainDetail final : public QObject, public TMainPage {
  Q_OBJECT

 public:
  // Builds the controls on the main window's pages tbsPos and tbsGrid (below the grid).
  explicit TMainDetail(TwnMain& main);
  ~TMainDetail() override;

  // ---- Operations ----
  // The item of the tree's current node while the tree has the focus or the grid page is not active;
  // else the item of the grid's current row (the BQ or section a sum row totals); nullptr when none.
  [[nodiscard]] TBQItem* GetCurrentItem() const;
  // Posts the pending entries of the item shown, then shows the current item (reload: also the
  // pictures, which this program never shows).
  void ShowCurrentItem(bool reload);
  // The item shown on the detail page / below the grid; nullptr when none.
  [[nodiscard]] TBQItem* ShownItem() const { return FShownItem; }
  // Takes over the pending entries of the item shown. Raises a conversion error (the focus goes to
  // the offending edit, which keeps its text); entries read before the error are stored.
  void PostItemEdits();
  // The width of the text column in pixels: of reText on the detail page, else of reTableText.
  [[nodiscard]] int TextWidth() const;
  // Gives both text columns at least `value` pixels and at least what their legends leave: a legend
  // gets the width of its captions, at most a third of its pane.
  void SetTextWidth(int value);

  // ---- TMainPage ----
  void PostEdits() override;
  void ProjectBeforeClose() override;
  void ProjectBeforeOpen84() override;
  bool Navigate(TBQItem* item) override;
  void UpdateControls(bool open, bool writable) override;
  void LanguageChanged() override;
  bool PageChanging(QWidget* to) override;
  void PageChanged(QWidget* page) override;
  // Posts the entries of the item shown and shows the new current item; when the entries cannot be
  // taken, the tree goes back to the item shown and the message is shown.
  void CurrentItemChanged() override;

  // ---- Controls (owned by the pages through Qt's parents) ----
  // Detail page.
  QWidget* paDetailMain = nullptr;
  QLineEdit *edKennung = nullptr, *edNr = nullptr, *edUnit = nullptr;
  QPlainTextEdit* meBez = nullptr;
  TAlNumEdit *edEP = nullptr, *edGP = nullptr, *edMenge = nullptr, *edDiscount = nullptr, *edGPDiscounted = nullptr;
  QLabel *lbArt = nullptr, *lbStL = nullptr, *lbDVPosRecognition = nullptr, *lbDVQuantity = nullptr, *lbDVUP = nullptr,
         *lbDVTS1 = nullptr, *lbDVDiscount = nullptr, *lbDVTS2 = nullptr, *lbDVUPParts = nullptr;
  TSpeedButtonEx* sbtInfoZuschlag = nullptr;
  TSpacer* spQuantity = nullptr;
  QWidget *QZ_ToolBar1 = nullptr, *QZ_ToolBar2 = nullptr, *paDiscount = nullptr;
  QComboBox* cbDVDiscount = nullptr;
  QWidget *paEPParts = nullptr, *paEPParts1_3 = nullptr, *paEPParts4_6 = nullptr;
  struct TUPEdit {
    QLabel* Lable = nullptr;
    TAlNumEdit* Edit = nullptr;
  };
  std::array<TUPEdit, 6> FUPEdits{};  // ukUP1 .. ukUP6
  QSplitter *spNotiz = nullptr, *spText = nullptr;
  QWidget *paText = nullptr, *paNotiz = nullptr;
  QLabel *lbRepeatD = nullptr, *lbDVNotice = nullptr;
  text::widgets::RichTextControl *reText = nullptr, *reNotiz = nullptr;
  QWidget* paTableTextLegend_D = nullptr;
  QLabel *lbTVBV_AG_D = nullptr, *lbTVBV_ANempty_D = nullptr, *lbTVBV_AN_D = nullptr;
  // Grid page: the grid above, split by spTableText from the panel paTableTextHeight below it, where
  // the text stands beside its legend, split by spTableTextWidth.
  QSplitter *spTableText = nullptr, *spTableTextWidth = nullptr;
  QWidget *paTableTextHeight = nullptr, *paTableText = nullptr, *paTableTextLegend = nullptr;
  QLabel *lbTVLongText = nullptr, *lbRepeatT = nullptr;
  text::widgets::RichTextControl* reTableText = nullptr;
  QLabel *lbTVBV_AG = nullptr, *lbTVBV_ANempty = nullptr, *lbTVBV_AN = nullptr;
  QAction* acRECopy = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildDetailPage();
  void BuildTableText();
  [[nodiscard]] bool DetailActive() const;
  // The current bidder's bid data of the item; with `create` made when missing (to take an entry).
  [[nodiscard]] TBQBiddData* BiddData(TBQItem* item, bool create = false) const;
  [[nodiscard]] bool IsUPEdit(const QObject* object) const;
  [[nodiscard]] bool IsLocked(TBQItem* item) const;
  void SetCurrentLV(TBQItem* bq);
  void ShowItemDetails(TBQItem* item);
  void ShowUPParts(TBQItem* item);
  void ShowTableText(TBQItem* item);
  // The long text of the item into `control`, the set into FTextParams, the legend's labels.
  void ShowLongText(TBQItem* item, text::widgets::RichTextControl& control, QWidget& legend,
                    const std::array<QLabel*, 3>& labels);
  void ClearDetails();
  bool PostUPParts(TBQItem* item, TBQBiddData& bd);
  // The unit price typed into `edit` (ReadTypedUP), or with `component` a unit-price component
  // (ReadTypedUPComponent); when places were dropped, a note naming it `name` joins `notes`. A text
  // that is no amount raises EConvertError with the focus moved to the edit.
  [[nodiscard]] Currency ReadUP(TBQItem& item, TAlNumEdit& edit, const QString& name, bool component,
                                QStringList& notes);
  void AfterPost(TBQItem* item);
  void TextDblClick(text::widgets::RichTextControl& control);
  bool EditKeyDown(QLineEdit* edit, int key, Qt::KeyboardModifiers modifiers);
  void TextMoved();
  void ColourLegend();
  void LayoutDiscountBox();

  TwnMain& FMain;
  std::unique_ptr<TTextParams> FTextParams;  // set of the long text shown (either page)
  TBQItem* FShownItem = nullptr;             // item whose values the edits hold; borrowed from the project
  TBQItem* FCurrentLV = nullptr;             // BQ of the item shown; borrowed
  int FUPcount = 0;
  TUPKind FUPmax = ukUP1;
  bool FDiscountChanged = false;
  bool FShowing = false;  // ShowCurrentItem runs: focus and selection changes it causes are ignored
};
