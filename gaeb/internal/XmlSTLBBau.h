// The STLB-Bau building-data block of a DA XML description ("STLBBau") and the building-data
// complements of its long text. Reading fills a DBD parameter set: the catalogue ("STLBBauCtlg"),
// one identifier per "STLBBauID" (with its "STLBBauIDExtension"), the extension info with extra
// infos, errors and the quantity term, and the building price ("DBDPrice"). Prefixed names
// ("STLBBau:STLBBauExtension", "DBDBT:QtyMathTerm") are taken by their local name, in any letter
// case. Values that are no numbers leave their field as it was; nothing here raises on bad input.
#pragma once

#include <memory>
#include <vector>

#include <QString>

#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.con.h"
#include "text/RUZU.Lib.TextParams.DBD.h"
#include "text/Utils.XML.h"

namespace gaeb::internal {

// The building-data set of a "Description"; nullptr when it has no "STLBBau" with "STLBBauCtlg".
[[nodiscard]] std::unique_ptr<TDBDParams> ReadSTLBBau(XmlNode description);

// Puts the complements read from the long text (plain complement form) on the identifiers of
// `params`. With `by_art_chr_ident` (files of 3.1 and later) and every complement carrying an
// "ArtChrIdent", each complement goes to the identifier of that property; otherwise by its label
// number, and when one of those has no identifier, all of them in order onto the identifiers'
// text places (the bidder's only in a bid, `bid`). A complement placed takes its GUID along; a
// numeric complement makes its identifier numeric.
void PlaceDBDComplements(TDBDParams& params, const std::vector<TKNrPart>& complements, bool by_art_chr_ident, bool bid);

struct STLBBauWriteForm {
  bool outline_part = false;  // "OutlTextPart" is written (3.1 and later)
  bool zero_indexes = false;  // 0 of "ArtChIdx"/"ChVIdent" of a complement is written (before 3.0)
};

// Appends "STLBBau" with the catalogue and the identifiers of `params` to `description` (elements
// in the namespace of the description's document); the extension infos stay out, as the schema's
// block has no place for them (the item keeps them in its options). False when the catalogue's
// year and month form no date: `error` then holds the message; the block is written all the same,
// without "VersDate".
bool WriteSTLBBau(XmlNode description, const TDBDParams& params, const STLBBauWriteForm& form, QString& error);

}  // namespace gaeb::internal
