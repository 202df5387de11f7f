// The base of the RTF printouts (long text and short text): a write-only device of the device
// framework that owns the document composer, counts the BQ's items per kind and level (the print
// infos), resolves paragraph styles, formats prices and discount texts and finds the VAT rate of the
// summary. Prices are formatted with the program's format settings, never the process locale.
// Lengths are thousandths of a millimetre. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>

#include "foundation/Currency.h"
#include "foundation/Utils.ZVBtypes.h"
#include "gaeb/RUZU.Proj.BQ.Dev.h"
#include "output/Utils.RTF.Fct.h"

class TBQBiddData;
class TBQCalcData;

// One entry per kind and level of item found in the printed BQ.
struct TPrintInfo {
  TItemKind Kind = ikUnknown;
  int Level = 0;  // the structure level for ikStruct, 0 for the other kinds
  int Count = 0;
  QString Style;    // the paragraph style of such items' headings
  QString KindStr;  // the kind text of the first item counted
};

enum TCurrMaskKind : uint8_t { cmkUP, cmkUPSign, cmkTP, cmkTPSign };

// The band of the paper a printer can print on, in thousandths of a millimetre: where it starts below
// the paper's top edge and how high it is.
struct TPrinterArea {
  int32_t OffsetY = 0;
  int32_t Height = 0;
};

// The class description of the printout devices: they only write, and no file is offered to them
// for reading.
class TCustBQRTFDeviceClass : public TFileDeviceClass {
 public:
  using TFileDeviceClass::TFileDeviceClass;
  [[nodiscard]] bool Supports(TProjDevKind kind) const override { return kind == pdkWriteCascade; }
  [[nodiscard]] bool SupportsStream(Stream& /*stream*/) const override { return false; }
};

class TCustBQRTFDevice : public TFileDevice {
 public:
  explicit TCustBQRTFDevice(TProject* owner, const TProjectDeviceClass& cls = ClassType());
  ~TCustBQRTFDevice() override;
  static const TCustBQRTFDeviceClass& ClassType();

  // The composer's file name.
  [[nodiscard]] QString GetFileName() override { return FRTF.FileName(); }
  void SetFileName(const QString& value) override { FRTF.SetFileName(value); }

  // Opening reports paOpen; closing drops every section, reports paClose and forgets DataSection.
  // Setting the current value does nothing.
  [[nodiscard]] bool Active() const { return FRTF.Active(); }
  void SetActive(bool value);
  [[nodiscard]] TPageRect Page() const { return FRTF.Page(); }
  void SetPage(const TPageRect& page) { FRTF.SetPage(page); }
  // Moves the top and bottom margins of the page into the printer's printable band: the top margin
  // down to where the band starts, the bottom margin up to 0.2 mm above where it ends. Nothing without
  // a printer (nullptr) or for a band of 235 mm or less, which tells nothing of the paper.
  void AdjustPageToPrinter(const TPrinterArea* printer);
  [[nodiscard]] int StartPage() const { return FRTF.StartPage(); }
  void SetStartPage(int value) { FRTF.SetStartPage(value < 0 ? 0 : value); }
  [[nodiscard]] TRTFFiler& RTFFiler() { return FRTF; }

  // ---- Print infos ----
  // Kept in the order of the kinds, structures by level.
  [[nodiscard]] const std::vector<TPrintInfo>& PrintInfos() const { return FPrintInfos; }
  // Counts `root` and every item below it per kind and level, sets MaxProgress to their number and,
  // unless RTF_3, names the styles "heading 1", "heading 2", ...
  void CollectPrintInfos(TBQItem& root);
  // The level counts for ikStruct only; -1 when missing.
  [[nodiscard]] int IndexOfPrintInfo(TItemKind kind, int level) const;
  // A missing entry gives Kind ikUnknown, Level 0 and an empty Style; its other fields stay.
  void GetPrintInfo(TItemKind kind, int level, TPrintInfo& info) const;

  // ---- Styles ----
  // The composer's style of that name, made with the list's defaults when missing.
  TStyleSheet* FindStyleSheet(const QString& name);
  // The paragraph prefix StyleStr + " " + Format + " "; empty for no style.
  [[nodiscard]] static QByteArray StyleSheetRTF(const TStyleSheet* style);
  QByteArray StyleRTF(const QString& name);
  QByteArray KindStyleRTF(TItemKind kind, int level);
  QByteArray ItemStyleRTF(TBQItem& item);

  // ---- Texts ----
  // Width times "_" for a blank printout; empty for a null value; else the value in the mask of a
  // unit or total price, with or without currency sign (SetCurrMasks fills the masks).
  [[nodiscard]] QByteArray FormatPrice(bool is_null, int width, Currency value, bool unit_price, bool sign) const;
  // A total as printed: `printed` (RTF-escaped), or for a total beyond the money range (`too_large`)
  // the words saying so, never 0; a blank printout keeps `printed`, its underscores.
  [[nodiscard]] QByteArray TotalOrTooLarge(bool too_large, const QByteArray& printed) const;
  // The discount line of a position, section or BQ, RTF-escaped; empty without discount.
  QByteArray DiscountText(TBQItem& item, bool no_caption, bool sign);
  // The description line for the device's calculation kind, with the TLK number when WriteTLK.
  QString ItemDescr(TBQItem& item);
  [[nodiscard]] static QString KindText(TItemKind kind, int level, TBQItem* item);
  [[nodiscard]] static QString ItemKindStr(TBQItem& item);
  // The VAT rate of the summary: the bidder's in bidder mode, else the BQ's, else the project's.
  // Null when none applies. Nothing in this program sets a contract, so no contract is asked.
  TDouble GetVAT(TBQItem& item);
  // Takes the masks of the item's project currency.
  void SetCurrMasks(TBQItem& item);

  // Opens the body of a section that follows another section and would begin with a table row (the
  // summary's sums table): a paragraph of one point before the row. A word processor that reads the
  // row as the continuation of the previous section's last table would otherwise drop the section
  // break with the section's page header; the preview shows the paragraph as a point of space.
  [[nodiscard]] static QByteArray SectionBodyLead() { return QByteArrayLiteral("{\\pard\\plain\\fs2\\par}\r\n"); }

  // Writes the composed document to the target stream when one is set, else to the file (replaced
  // only when the whole document was written), reporting sMSG_WriteFile before and sMSG_Ready after;
  // then closes the composer. Raises when inactive or when the write fails.
  void WriteDocument();

  // ---- Failures ----
  // Raise Exception("Datei ist nicht geöffnet!") unless Active.
  void CheckActive() const;
  // DataSection; raises Exception(sERROR_SectionNotActive) when none is set.
  [[nodiscard]] TSection& GetDataSection() const;

  // ---- Options ----
  bool RTF_3 = true;  // style names of headings are the kind texts; else "heading N"
  TFontInfo DefFont{"Arial", {}, 0, 0, 10, 4065};
  int DefTextFontSize = 10;         // points
  int HeaderHeight = -1;            // thousandths of a mm below the page header for the summary's title
  TSection* DataSection = nullptr;  // the section of the BQ body; owned by the composer
  bool ShowPrintInfo = false;
  bool WriteTLK = true;
  bool SignLine = false;
  QString SignLineText;              // plain text or RTF
  bool Blank = false;                // prices print as underscores
  std::array<QString, 4> CurrMasks;  // by TCurrMaskKind; empty until the BQ begins
  QString ContractID;

 private:
  [[nodiscard]] QString PriceText(bool is_null, int width, Currency value, bool unit_price, bool sign) const;

  std::vector<TPrintInfo> FPrintInfos;  // sorted by kind, structures by level
  TRTFFiler FRTF;
};
