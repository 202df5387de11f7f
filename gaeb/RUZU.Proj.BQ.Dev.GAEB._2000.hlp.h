// Records the GAEB 2000 device fills while it reads an item's texts: the external files a text
// names and the texts of one "Beschreibung" section.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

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

  TBeschrRec();
  ~TBeschrRec();
  TBeschrRec(TBeschrRec&&) noexcept;
  TBeschrRec& operator=(TBeschrRec&&) noexcept;
};
