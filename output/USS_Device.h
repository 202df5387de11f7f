// The spreadsheet export: a write-only device of the device framework that turns the walk over one
// BQ into the rows of a new workbook of a spreadsheet driver (output/RUZU.Doc.SpreadSheet.h): a
// header row, one row per item with a column per chosen field, bold rows for the BQ and its sections,
// sum rows after each section and, after the BQ, its sum, VAT and gross rows.
//
// Values go into the cells typed: numbers as numbers, texts as string cells exactly as the item holds
// them (line breaks made uniform, tabs as blanks); nothing of a tender becomes a formula. Each BQ
// goes into a workbook of its own, shown when its walk ends. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QVariant>

#include "gaeb/RUZU.Proj.BQ.Dev.h"
#include "model/ItemText.h"
#include "output/RUZU.Doc.SpreadSheet.h"
#include "persistence/RUZU.DB.Types.UP.h"

class ItemValues;
class TBQBiddData;
class TBQCalcData;

// The exportable fields, one row each in their fixed order: the kind (its name, as the settings
// store it, is the kind's name), the column's width in digit widths, its alignment and wrapping, the
// format of its cells (TSS_Device::GetFieldFmt), and the getter of its default caption (the price parts put the
// component's name after it). A new column is a row here, its caption in output/ULangLvToSpreadSheet.h and its value in
// TSS_Device::GetFieldValue.
// clang-format off
#define RUZU_EXPORT_FIELDS(X) \
  X(efkGliederung,      10, taLeftJustify,  false, kText,     sCAP_SS_COL_PosRecognition) \
  X(efkPosArt,          11, taLeftJustify,  false, kText,     sCAP_SS_COL_PosKind) \
  X(efkStLB,            15, taLeftJustify,  false, kText,     sCAP_SS_COL_STLNo) \
  X(efkNr,              10, taLeftJustify,  false, kText,     sCAP_SS_COL_PosNo) \
  X(efkBez,             70, taLeftJustify,  true,  kGeneral,  sCAP_SS_COL_PosCaption) \
  X(efkText,            50, taLeftJustify,  true,  kGeneral,  sCAP_SS_COL_PosText) \
  X(efkComment,         50, taLeftJustify,  true,  kGeneral,  sCAP_SS_COL_Comment) \
  X(efkMenge,           12, taRightJustify, false, kQuantity, sCAP_SS_COL_Quantity) \
  X(efkEinheit,         10, taRightJustify, false, kText,     sCAP_SS_COL_Unit) \
  X(efkEP,              15, taRightJustify, false, kUP,       sCAP_SS_COL_UP) \
  X(efkEP1,             15, taRightJustify, false, kUP,       sCAP_SS_COL_UP) \
  X(efkEP2,             15, taRightJustify, false, kUP,       sCAP_SS_COL_UP) \
  X(efkEP3,             15, taRightJustify, false, kUP,       sCAP_SS_COL_UP) \
  X(efkEP4,             15, taRightJustify, false, kUP,       sCAP_SS_COL_UP) \
  X(efkEP5,             15, taRightJustify, false, kUP,       sCAP_SS_COL_UP) \
  X(efkEP6,             15, taRightJustify, false, kUP,       sCAP_SS_COL_UP) \
  X(efkGP,              15, taRightJustify, false, kTP,       sCAP_SS_COL_Total) \
  X(efkDiscount,        10, taRightJustify, false, kDiscount, sCAP_SS_COL_Discount) \
  X(efkDiscountKind,    11, taLeftJustify,  false, kText,     sCAP_SS_COL_DiscountKind) \
  X(efkGPafterDiscount, 15, taRightJustify, false, kTP,       sCAP_SS_COL_TotalAfterDiscount)
// clang-format on

#define RUZU_EXPORT_FIELD_KIND(kind, ...) kind,
enum TExpFieldKind : uint8_t { RUZU_EXPORT_FIELDS(RUZU_EXPORT_FIELD_KIND) };
#undef RUZU_EXPORT_FIELD_KIND
#define RUZU_EXPORT_FIELD_ONE(...) +1
inline constexpr int kExpFieldKindCount = 0 RUZU_EXPORT_FIELDS(RUZU_EXPORT_FIELD_ONE);
#undef RUZU_EXPORT_FIELD_ONE

// The kind's name as stored in the settings ("efkNr"); the kind of a name, compared exactly.
[[nodiscard]] QString ExpFieldKindName(TExpFieldKind kind);
[[nodiscard]] std::optional<TExpFieldKind> ExpFieldKindFromName(const QString& name);
// The column's default caption ("Nr."); for a price part the caption of the unit price ("EP").
[[nodiscard]] QString ExpFieldKindCaption(TExpFieldKind kind);
// efkEP1 .. efkEP6.
[[nodiscard]] inline bool IsUPPartField(TExpFieldKind kind) { return kind >= efkEP1 && kind <= efkEP6; }

struct TExpFieldItem {
  TExpFieldKind Kind = efkGliederung;
  QString Caption;  // the column header
};
using TExpFieldItems = std::vector<TExpFieldItem>;

// The description of the export devices: they only write, in a cascade over the BQ.
class TCustomSS_DeviceClass : public TProjectDeviceClass {
 public:
  using TProjectDeviceClass::TProjectDeviceClass;
  [[nodiscard]] bool Supports(TProjDevKind kind) const override { return kind == pdkWriteCascade; }
};

class TCustomSS_Device : public TProjectDevice {
 public:
  explicit TCustomSS_Device(TProject* owner, const TProjectDeviceClass& cls = ClassType());
  // Finishes a pending export (a failure to show the workbook is lost here: callers that want it call
  // FinishExport first), then clears the message.
  ~TCustomSS_Device() override;
  static const TCustomSS_DeviceClass& ClassType();

  [[nodiscard]] const QString& DriverName() const { return FDriverName; }
  void SetDriverName(const QString& name) { FDriverName = name; }
  // The usable drivers in registry order, joined by CR LF.
  [[nodiscard]] static QString GetDriverNames();

  // Reports "<driver> starten", makes a new facade and opens it, reports "Daten übertragen", hides the
  // program and creates the workbook. Raises Exception("<driver> konnte nicht gestartet werden!") or,
  // after closing the facade, Exception("Das Arbeitsblatt konnte nicht erstellt werden!").
  virtual void StartExport();
  // With an active facade reports "Daten anzeigen" and shows the workbook (writes and opens its
  // file); the facade is freed in every case, also when showing raises. A file that was written is
  // listed in ExportedFiles, also when the desktop could not open it (the failure is raised then).
  void FinishExport();
  // The files the exports of this device wrote, in order, and whether the desktop opened each.
  struct TExportedFile {
    QString path;
    bool opened = false;
    QString failure;  // why the desktop did not open it (a German sentence); empty when it did
  };
  [[nodiscard]] const std::vector<TExportedFile>& ExportedFiles() const { return FExportedFiles; }
  // The facade of the export running; nullptr between exports.
  [[nodiscard]] TSpreadSheet* SS() const { return FSS.get(); }

 protected:
  QString FWorkSheetTitle;  // the caption of the BQ being exported

 private:
  QString FDriverName;
  std::unique_ptr<TSpreadSheet> FSS;
  std::vector<TExportedFile> FExportedFiles;
};

class TSS_Device : public TCustomSS_Device {
 public:
  // Which of the rows after a section or BQ.
  enum TSumKind : uint8_t { skSum, skVAT, skGross };

  explicit TSS_Device(TProject* owner, const TProjectDeviceClass& cls = ClassType());
  ~TSS_Device() override;
  static const TCustomSS_DeviceClass& ClassType();

  // ---- Fields: position 0 is column 1 ----
  [[nodiscard]] int FieldCount() const { return static_cast<int>(FFields.size()); }
  void SetFieldCount(int count);
  [[nodiscard]] QString GetFieldCap(int index) const { return FFields.at(static_cast<size_t>(index)).Caption; }
  void SetFieldCap(int index, const QString& caption) { FFields.at(static_cast<size_t>(index)).Caption = caption; }
  [[nodiscard]] TExpFieldKind GetFieldKind(int index) const { return FFields.at(static_cast<size_t>(index)).Kind; }
  void SetFieldKind(int index, TExpFieldKind kind) { FFields.at(static_cast<size_t>(index)).Kind = kind; }
  void AddField(TExpFieldKind kind, const QString& caption) { FFields.push_back({kind, caption}); }

  // ---- The rules per field, for the item being written (Current) ----
  // False and a null value when the field has nothing for the item. A sum row's total beyond the money
  // range, and a VAT or gross the range cannot hold, is the text "zu groß" (LangReportLV::sCAP_TooLarge),
  // as the printouts print it, never an empty cell.
  bool GetFieldValue(int index, QVariant& value);
  bool GetSumValue(int index, TSumKind kind, QVariant& value);
  [[nodiscard]] QString GetFieldFmt(int index);  // the column's mask; "" for none
  [[nodiscard]] QString GetCellFmt(int index);   // the cell's mask, the column's where it has none of its own
  [[nodiscard]] int GetFieldWidth(int index) const;
  [[nodiscard]] TAlignment GetFieldAlign(int index) const;
  [[nodiscard]] bool GetFieldWrap(int index) const;
  // The unit-price component of a price-part field; ukUP1 for every other kind.
  [[nodiscard]] static TUPKind EFKtoUPK(TExpFieldKind kind);

  void WriteItem(TBQItem& item, bool begin) override;
  void StartExport() override;

  // The item of the WriteItem call running; nullptr outside one.
  [[nodiscard]] TBQItem* Current() const { return FCurrent; }
  void SetCurrent(TBQItem* item) { FCurrent = item; }
  // The next row to write (1-based).
  [[nodiscard]] int Row() const { return FRow; }

 private:
  void WriteItemRow();
  void WriteSumRows();
  void WriteSumRow(TSumKind kind);
  // Puts the value into the current row, cutting a text at the driver's limit with one message.
  void PutValue(int index, const QVariant& value);
  // The values of Current: the bidder's in bidder mode, else the calculation kind's. Requires Current.
  [[nodiscard]] ItemValues Values();
  // Bidder mode (the rows show a bidder's data); the bid data of `item` then, else nullptr.
  [[nodiscard]] bool BidderSource() const { return FSourceFixed ? FBidderSource : IsWriteBidderData(); }
  [[nodiscard]] TBQBiddData* BiddData(TBQItem& item);
  // The item's long text as its cell takes it (line breaks uniform, tabs as blanks).
  [[nodiscard]] QString LongText();
  // Starts converting the long texts of the BQ ahead, on worker threads, each with an editor of its
  // own for the texts with additions, while the walk goes on; LongText takes them from there. Texts
  // and additions are read from the items on this thread, a window ahead of the walk.
  void PrepareLongTexts(TBQItem& bq);
  // What LongText makes the item's text additions of, with the bid's entries in bidder mode; the draft
  // holds no set where the item's text has no additions. Owner's thread.
  [[nodiscard]] ItemAdditionsDraft TextAdditions(TBQItem& item);
  [[nodiscard]] QString ItemNameForMessages() const;
  [[nodiscard]] TDecs ProjectDecs(int decs_kind);
  [[nodiscard]] QString BQCurrency() const;

  TExpFieldItems FFields;
  std::vector<QString> FFieldFmts;  // the column masks of the export running
  class LongTexts;
  std::unique_ptr<LongTexts> FLongTexts;  // converting ahead during one BQ's walk; nullptr otherwise
  TBQCalcData* FCD = nullptr;             // the data of Current, once asked
  TBQBiddData* FBD = nullptr;
  bool FDataKnown = false;
  // Whose data the rows show, fixed from StartExport until the BQ's walk ends: the device's own
  // question looks the bidder up in the project header by name at every item.
  bool FSourceFixed = false;
  bool FBidderSource = false;  // bidder mode: FBidder's data; else the calculation kind's
  int64_t FBidder = 0;
  TBQItem::TCalcKind FCalcKind = TBQItem::ckEstimate;
  int FRow = 1;
  TBQItem* FCurrent = nullptr;
  bool FWasSum = false;
  int FMaxText = 0;  // the driver's longest cell text; 0 for no limit
};
