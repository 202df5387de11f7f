// The GAEB 90 device: fixed-column records of 80 characters in the DOS code page (gaeb/internal/
// Gaeb90Layout.h holds the record table). Recognises a file by its content ("00" or "T" first),
// reads tenders of phases 81, 82, 83, 85 and 86 into a new BQ of the device's project, answers its
// class questions and checks a BQ before it is written, and reads a bid of phase 84 back into the
// open tender. Writes a BQ in phases 81, 82, 83, 85 and 86
// and a bid in phase 84: every record goes to memory first, and the target file (or the caller's
// stream) receives the whole file only when the run ended without a critical message, so a failed
// or refused write leaves the old file as it was.
//
// Registered after the GAEB DA XML and GAEB 2000 devices: its content probe is weak (any stream
// beginning with "T" passes), so it must be asked last. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <QString>
#include <QVariant>

#include "foundation/Utils.TextDev.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.h"

class TGaeb90Device;
namespace gaeb::internal {
class Gaeb90LineReader;
class Gaeb90LineWriter;
}  // namespace gaeb::internal

// The class questions of the GAEB 90 device.
class TGaeb90DeviceClass : public TCustomGAEBdeviceClass {
 public:
  TGaeb90DeviceClass();
  [[nodiscard]] std::unique_ptr<TProjectDevice> Create(TProject* owner) const override;
  [[nodiscard]] QString Title() const override { return QStringLiteral("GAEB 90"); }
  // "OzZero", "OzFree", "HVAB_StB", "DBDInfo", "DBDVars" in any letter case; pkUnknown otherwise.
  [[nodiscard]] TPropertyKind PropKind(const QString& name) const override;
  [[nodiscard]] bool HasVisibleProperty(const QString& name) const override;
  // Reading a tender and the cascade of writes.
  [[nodiscard]] bool Supports(TProjDevKind kind) const override;
  // True when the stream begins with "T" (any case) or "00"; false also when it cannot be read.
  // Weak: only safe as the last probe. The position is left where reading stopped.
  [[nodiscard]] bool SupportsStream(Stream& stream) const override;
  [[nodiscard]] bool SupportsGAEB(TGAEBKind kind) const override { return kind >= gkD81 && kind <= gkD86; }
  // "D81" .. "D86"; empty for other phases.
  [[nodiscard]] QString Extension(TGAEBKind kind) const override;
  // "GAEB DA 83 - Dateien|*.D83"; empty for other phases.
  [[nodiscard]] QString Filter(TGAEBKind kind) const override;
  // "GAEB- Dateien|*.D81;*.D82;*.D83;*.D85;*.D86": no bids.
  [[nodiscard]] QString LVReadFilter() const override;
  [[nodiscard]] bool Needs32Bit() const override { return false; }
  [[nodiscard]] uint16_t LaunchYear() const override { return 1990; }
  // 4: a discount travels as the factor 1 - discount / 100 with 6 places.
  [[nodiscard]] int DiscountPercentPlaces() const override { return 4; }
  // 2: record 30 holds the components as unsigned 8.2.
  [[nodiscard]] int UPComponentPlaces() const override { return 2; }
  // gkD81 .. gkD86 for "81" .. "86" (blanks around ignored), gkUnknown otherwise.
  [[nodiscard]] static TGAEBKind GAEBArtFromGAEBKurz(const QString& text);
};

class TGaeb90Device : public TCustomGAEBdevice {
 public:
  // The largest file read. A tender of 50,000 positions with long texts has about 50 MB of records;
  // a record of 82 bytes may make an item of about 3 KB of memory, so the items of a file keep to
  // MaxBQItems of its size.
  static constexpr int64_t kMaxFileBytes = int64_t{128} << 20;
  static constexpr int kOZWidth = 9;
  static constexpr int kStLNoWidth = 17;
  static constexpr int kMaxUPNames = 4;

  explicit TGaeb90Device(TProject* owner);
  ~TGaeb90Device() override;
  static const TGaeb90DeviceClass& ClassType();

  // ---- Options (names compared without regard to case) ----
  [[nodiscard]] QVariant GetPropVal(const QString& name) override;
  void SetPropVal(const QString& name, const QVariant& value) override;
  [[nodiscard]] bool HVAB_StB() const { return FHVAB_StB; }
  // True also sets the free numbering mask "1122PPPPI".
  void SetHVAB_StB(bool value);
  // The free numbering mask as text.
  [[nodiscard]] QString OzFrei() const { return OZfree().GetMask(); }
  void SetOzFrei(const QString& mask) { SetOZfree(TOZ::Create(mask)); }
  // The device's numbering mask as text.
  [[nodiscard]] QString OzMaske() const { return OZ().GetMask(); }
  bool WriteDBDInfo = false;
  bool MarkDBDVars = true;
  // Absolute discounts travel negated: written negative, read back positive.
  bool DiscountAbsNegativ = true;

  // ---- File ----
  [[nodiscard]] QString GetFileName() override { return FTextFiler->FileName(); }
  // Raises "Operation bei geöffneter Datei nicht möglich!" while the file is open.
  void SetFileName(const QString& value) override { FTextFiler->SetFileName(value); }

  // ---- Numbers ----
  // The numbering field of the item, padded with blanks to 9 characters (never cut).
  [[nodiscard]] QString GetItemOZ(TBQItem* item) override;
  // The GAEB form of a standard-text number, padded with blanks to 17 characters (never cut).
  [[nodiscard]] QString GetStLNo(TTextParams* params) override;
  // The base's, then version 06/1990 and the code page "CP 858".
  void InitGAEBInfo() override;
  // Keeps the types DIN 276, locality and work category; the write IDs are the first system of
  // each of those types that shall be written (for DIN 276 one of sub-type 1).
  void AssignCGs(TCGList& cgs, TCGTypes types, bool only_one_per_cg) override;
  [[nodiscard]] const std::array<TInt64, 3>& CGWriteIDs() const { return FCGWriteIDs; }

  // ---- Checks before writing ----
  // In phases 83 to 86: more than 4 unit-price component names are a critical error.
  void CheckBQ(TBQItem& bq) override;
  // Markup kinds other than "marked positions", toggled price kinds in phase 86 without
  // AdjustProvis, removed sections outside phase 84: critical errors.
  void CheckItem(TBQItem& item) override;

  // ---- Reading ----
  // The phase of a GAEB 90 file of phases 81 to 86 (its header records read into the header store);
  // gkUnknown for anything else, while the device's file is open, and when reading fails. A file of
  // this format larger than kMaxFileBytes raises EGAEBFileDamaged naming the limit.
  TGAEBKind ReadHeader(const QString& file_name) override;
  // The same on a stream, read from its current position, which is restored before reading.
  TGAEBKind ReadHeader(Stream& stream) override;
  // Reads the tender named by the file name (or the set stream) into a new BQ of the project and
  // returns its root, owned by the project's BQ list; nullptr for phase 84 and unknown phases.
  // Messages collected on the way go to OnVerifyError at the end. A file larger than kMaxFileBytes,
  // and one with more items than MaxBQItems of its size (at the first record beyond), raise
  // EGAEBFileDamaged; nothing of it stays in the project.
  TBQItem* ReadBQ() override;
  using TProjectDevice::ReadBQ;

  void Clear() override;

  // ---- Reading a bid back ----
  // One visit of the read walk over the open tender, in phase 84 only: the begin of the BQ root reads
  // the whole bid into an index (in bidder mode for a new bidder, whose ID BidderID() gives
  // afterwards); each item then takes the values and texts of its record; the end of the root reports
  // into ReadErrors() what no item took and what several took.
  void ReadItem(TBQItem& item, bool begin) override;

  // ---- Writing ----
  // One visit of the write walk: by DPKind a BQ record group (81, 82, 83, 85, 86) or a bid record
  // group (84); other phases write nothing. The begin of the BQ root verifies the BQ (a critical
  // finding stops the walk before anything is written) and opens the line writer; the end of the
  // root writes record 99, and only without a critical message the records reach the target.
  void WriteItem(TBQItem& item, bool begin) override;
  // Counts the record and, unless WriteTest is set, writes it: DOS code page, padded to column 74,
  // numbered in columns 75-80, ended with CR LF. Requires the line writer open (a write walk).
  void WriteRecord(const QString& record);
  // The names as the records carry them: the project's name (record 02, right-trimmed, as far as a
  // reader takes it: 60 columns), the BQ's number (the client's award number of record 00, else its
  // DV number, each in its columns) and caption (record 01: the root's caption, 40 columns); a
  // project number the format has no place for.
  [[nodiscard]] QString BidNameOf(TBidName which, THeadedProjObj& header, TBQItem& bq) override;
  [[nodiscard]] int BidNameLength(TBidName which) const override;
  // A text as a record holds it (gaeb::internal::Gaeb90CarriedText): no control character, tab or
  // DEL, in the DOS code page.
  [[nodiscard]] QString CarriedFileText(const QString& text) const override;

 private:
  class Parser;
  friend class Parser;
  class Writer;
  friend class Writer;
  class ReadBack;
  friend class ReadBack;
  struct ReadBackDeleter {
    void operator()(ReadBack* read_back) const;
  };
  // Reports and frees the index of a read-back still present.
  void Finish84();
  // Frees a writer where its class is complete.
  struct WriterDeleter {
    void operator()(Writer* writer) const;
  };

  void SetOpen(bool open);
  // The next line, decoded; nothing at the end of the file.
  [[nodiscard]] bool ReadRecord(QString& line);
  TBQItem* ParseBQ();

  int32_t FSatzNr = 0;
  const std::unique_ptr<TTextFiler> FTextFiler;
  std::unique_ptr<gaeb::internal::Gaeb90LineReader> FLineReader;  // while the file is open
  bool FHVAB_StB = false;
  std::array<TInt64, 3> FCGWriteIDs{};  // DIN 276, locality, work category
  // The state of one write walk, from the begin of the BQ root to its end.
  std::unique_ptr<Writer, WriterDeleter> FWriter;
  // The index of one bid read-back, from the begin of the BQ root to its end.
  std::unique_ptr<ReadBack, ReadBackDeleter> FReadBack;
};
