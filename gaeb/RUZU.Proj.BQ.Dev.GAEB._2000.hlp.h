// Records the GAEB 2000 device fills while it reads an item's texts: the external files a text
// names and the texts of one "Beschreibung" section; and the index of a bid's sections by number
// while a bid is read back into the open tender.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

#include "gaeb/internal/BidIndex.h"

class TCustomEntry;
class TTextParams;

// Versions of the format; the order matches the version table of the layout.
enum TGAEB2000Version : uint8_t { gvUnknown, gv10, gv11, gv12 };

// Scoped: the model has a member fkUnknown of its own.
enum class TFileKind : uint8_t { fkUnknown, fkNotFound, fkNothing, fkGraphic, fkRTF };

// One "ExtDat" entry. The file's bytes are held only while the record lives.
struct TExtFile {
  QString Name;      // as given, slashes turned into backslashes
  QString Expanded;  // the full path inside the GAEB file's folder; empty when not found or refused
  QString Beschr;    // the description as plain text
  QString Error;     // why a found file could not be loaded
  TFileKind Kind = TFileKind::fkNothing;
  bool Refused = false;  // the name leads outside the GAEB file's folder; never opened
  QByteArray Stream;     // the bytes of a picture or RTF file
};

struct TBeschrRec {
  std::unique_ptr<TTextParams> Params;
  QString Short;
  QByteArray Long;  // RTF
  QString Notiz;
  QString TLKnr;
  std::vector<TExtFile> ExtFiles;
  // The lengths of a long text and a short text that were cut to the readers' bounds; 0 when whole.
  // LongKept: the characters kept of a long text in RTF (cut at a point where it stays whole); -1
  // for plain text, which is kept up to the bound.
  qsizetype LongCut = 0;
  qsizetype ShortCut = 0;
  qsizetype LongKept = -1;

  TBeschrRec();
  ~TBeschrRec();
  TBeschrRec(TBeschrRec&&) noexcept;
  TBeschrRec& operator=(TBeschrRec&&) noexcept;
};

// ---- The bid index ----------------------------------------------------------------------------------
// Each record points to its section in the parser's tree (not owned); the index is finished before
// the tree is freed at the end of the read-back.

class TD84data : public gaeb::internal::BidRecord {
 public:
  [[nodiscard]] TCustomEntry* Entry() const { return FEntry; }
  void SetEntry(TCustomEntry* entry) { FEntry = entry; }

 private:
  TCustomEntry* FEntry = nullptr;
};

// An "UnterBeschr" of a position; the chain keeps them in file order.
class TUBData : public TD84data, public gaeb::internal::BidChain<TUBData> {
 public:
  // The section's "UbNr" as written.
  [[nodiscard]] QString ReportUbNr() const;
};

// A "Position" or "ZuschlPosition".
class TPosData : public gaeb::internal::BidPosRecord<TUBData, TD84data> {
 public:
  // The number as the file gives it, dotted ("01.0010."); set by the reader.
  [[nodiscard]] QString ReportNo(const QString&) const { return FNo; }
  void SetNo(const QString& no) { FNo = no; }
  [[nodiscard]] TItemKind ReportKind() const;  // ikMarkup for a "ZuschlPosition"
  // Its "EP", else "GB", else "Zuschlag" (gaeb::internal::BidEntryValue).
  [[nodiscard]] QString ReportValue() const;

 private:
  QString FNo;
};

// One "Beschreibung" of an "AusfBeschr"; the chain holds the texts of one description.
class TABData : public TD84data, public gaeb::internal::BidChain<TABData> {};

// An "LVBereich".
class TStructData : public TD84data {
 public:
  // Only sections that carry a discount are reported.
  [[nodiscard]] bool IsAnalyzed() const;
};

class TD84Helper final : public gaeb::internal::BidIndex<TPosData, TABData, TStructData> {};
