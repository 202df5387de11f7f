// The header records 00 to 08 of a GAEB 90 file read into a device's header store, shared by the
// tender reader and the bid read-back so both take every field from the same columns.
#pragma once

#include <QString>

#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.h"

class TGaeb90Device;

namespace gaeb::internal {

class Gaeb90RecordView;

// What the header records leave for the summary of the BQ text, and for the reader to name.
struct Gaeb90HeaderMarks {
  bool short_text = false;
  QString version;  // columns 72-73
  // The characters of the project description (the records 02 after the first, joined by CR LF) as
  // the file has them: above kMaxPlainTextChars the description was cut there.
  qsizetype description_chars = 0;
};

// Records 00, 01, 02, 03, 04 and 08 into the header store; the phase of a record 00, else gkUnknown.
// Other records change nothing. The project description takes the lines of records 02 up to
// kMaxPlainTextChars characters, each appended in place.
TGAEBKind ReadGaeb90HeaderFields(TGaeb90Device& dev, const Gaeb90RecordView& rec, Gaeb90HeaderMarks& marks);

// Under ReadToProject, after ReadGaeb90HeaderFields: record 02 names the project when it is the one
// that named the header's project (`names_project`), record 03 gives the client, record 08 the
// currency. Nothing without ReadToProject or project.
void ApplyGaeb90HeaderToProject(TGaeb90Device& dev, int type, bool names_project);

}  // namespace gaeb::internal
