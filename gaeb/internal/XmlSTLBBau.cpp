/*
 * Carries the STLBBau block between a description element and a TDBDParams set. ReadSTLBBau builds
 * a new set from the catalogue, then the identifiers, then the extension. PlaceDBDComplements
 * needs a set that already has its identifiers, because it looks them up by property or by number
 * to attach each complement. WriteSTLBBau goes the other way and emits the catalogue and
 * identifiers only. The small helpers turn element texts into field values and hold numbers to the
 * range of their field.
 */
#include "gaeb/internal/XmlSTLBBau.h"

#include <algorithm>
#include <limits>

#include "foundation/DateTime.h"
#include "gaeb/internal/XmlElements.h"

using namespace Qt::StringLiterals;

namespace gaeb::internal {

namespace stlbbau_detail {

// Every text other than "yes" counts as no, the empty one included.
bool IsYes(const QString& text) { return text.trimmed().compare(u"Yes"_s, Qt::CaseInsensitive) == 0; }

// An identifier field of 16 bits: the number truncated, held within the field's range.
int16_t Field16(const QString& text) {
  const int64_t value = ValGetTrunc(text);
  // The clamp comes before the narrowing cast, so 40000 becomes 32767 instead of wrapping to a
  // negative number.
  return static_cast<int16_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

int32_t Int32Of(const QString& text) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(ValGetTrunc(text), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The first element of that local name below `element`, at any depth; null when none.
XmlNode Descendant(XmlNode element, QStringView name, int depth = 0) {
  // The call at depth 0 looks at the children, so names are found down to nine levels below the
  // start; the limit also bounds the recursion on deeply nested input.
  if (depth > 8) return {};
  for (XmlNode c = element.FirstChild(); c; c = c.NextSibling()) {
    if (c.Type() != XmlNodeType::kElement) continue;
    if (GAEBNameIs(c, name)) return c;
    if (XmlNode found = Descendant(c, name, depth + 1)) return found;
  }
  return {};
}

void ReadCatalogue(XmlNode ctlg, TDBDParams& params) {
  params.SetKatalog(GAEBChildText(ctlg, u"CtlgName").trimmed());
  const QString vers = GAEBChildText(ctlg, u"VersDate").trimmed();
  if (!vers.isEmpty()) {
    const GAEBDateParts parts = GAEBStrToDateParts(vers, gdkYearMonth);
    // A part that comes back as 0 leaves the set's own value: a result of year 2020 and month 0
    // changes the year alone.
    if (parts.year != 0) params.SetYear(parts.year);
    if (parts.month != 0) params.SetMonth(parts.month);
  }
  params.SetLBNr(GAEBChildText(ctlg, u"WCtg").trimmed());
  const QString group = GAEBChildText(ctlg, u"Group");
  // Tested first because Int32Of cannot report a failure; a group that is no number leaves TLG
  // untouched.
  double number = 0;
  if (ValGetNumber(group, number)) params.SetTLG(Int32Of(group));
}

TDBDIdentifier ReadIdentifier(XmlNode element) {
  TDBDIdentifier id;
  id.PropID = Field16(GAEBChildText(element, u"ArtChrIdent"));
  id.PropIdx = Field16(GAEBChildText(element, u"ArtChIdx"));
  id.PropValue = Field16(GAEBChildText(element, u"ChVIdent"));
  id.OutlTextPart = IsYes(GAEBChildText(element, u"OutlTextPart"));
  if (XmlNode ext = GAEBChild(element, u"STLBBauIDExtension")) {
    TDBDIdExtension extension;
    extension.PropertyCaption = GAEBAttr(ext, u"PropertyCaption");
    extension.PropertyValueCaption = GAEBAttr(ext, u"PropertyValueCaption");
    extension.IsRequired = IsYes(GAEBAttr(ext, u"IsRequired"));
    id.Ext.push_back(std::move(extension));
  }
  return id;
}

void ReadExtension(XmlNode stlb, XmlNode ext, TDBDParams& params) {
  params.SetIsComplete(IsYes(GAEBAttr(ext, u"IsComplete")));
  TDBDExtInfo info;
  info.IsComlete = params.IsComplete();
  info.IsValid = IsYes(GAEBAttr(ext, u"IsValid"));
  info.WCtgCaption = GAEBAttr(ext, u"WCtgCaption");
  info.GroupCaption = GAEBAttr(ext, u"GroupCaption");
  for (XmlNode extra : GAEBChildren(ext, u"ExtraInfo"))
    info.ExtraInfos.push_back({GAEBAttr(extra, u"Caption"), GAEBAttr(extra, u"Type"), GAEBAttr(extra, u"Link")});
  for (XmlNode error : GAEBChildren(ext, u"Error"))
    info.Errors.push_back({GAEBAttr(error, u"Type"), GAEBAttr(error, u"Message")});
  // The quantity term stands in the block, in some files inside the extension.
  XmlNode term = Descendant(stlb, u"QtyMathTerm");
  info.QuantityLine = term ? term.Text() : QString();
  params.SetExtInfos({info});

  XmlNode price = GAEBChild(ext, u"DBDPrice");
  double basis = 0;
  // Without a numeric BasisPrice the whole price is skipped, its currency and caption included.
  if (price && ValGetNumber(GAEBAttr(price, u"BasisPrice"), basis)) {
    params.SetBPprice(basis);
    double level = 1;
    // A Level that is no number counts as factor 1, whatever the failed call left in the variable.
    if (!ValGetNumber(GAEBAttr(price, u"Level"), level)) level = 1;
    params.SetBPfactor(level);
    params.SetBPRepId(Int32Of(GAEBAttr(price, u"GrpID")));
    params.SetBPRepIdx(-1);
    params.SetBPcurrency(GAEBAttr(price, u"Currency"));
    params.SetRegionCap(GAEBAttr(price, u"Caption"));
  }
}

// The complement's place, stored on the identifier it names; its GUID goes along.
int Store(TDBDParams& params, const TKNrPart& complement, int32_t id) {
  TDBDTextInfo pos = complement.Pos;
  pos.ID = id;
  pos.Complement = true;
  const int idx = params.SetPos(pos);
  // A negative index means the place was not stored. The GUID is then dropped, and the index goes
  // back to the caller, where the pass by label number relies on it.
  if (idx >= 0 && !complement.GUID.isEmpty()) params.SetGUIDs(idx, BracedGUID(complement.GUID));
  return idx;
}

// A numeric complement makes the identifier of its property numeric.
void TakeNumericType(TDBDParams& params, const TKNrPart& complement) {
  if (complement.Pos.DataType == ctString || complement.ArtChrIdent == 0) return;
  const int k = params.FindID(complement.ArtChrIdent);
  if (k < 0) return;
  // The type is changed on a local copy, so it reaches the set only through SetIds.
  TDBDIdentifier id = params.GetIDs(k);
  id.DataType = complement.Pos.DataType;
  params.SetIds(k, id);
}

}  // namespace stlbbau_detail

std::unique_ptr<TDBDParams> ReadSTLBBau(XmlNode description) {
  using namespace stlbbau_detail;
  XmlNode stlb = GAEBChild(description, u"STLBBau");
  XmlNode ctlg = GAEBChild(stlb, u"STLBBauCtlg");
  if (ctlg.IsNull()) return nullptr;
  auto params = std::make_unique<TDBDParams>();
  ReadCatalogue(ctlg, *params);
  for (XmlNode element : GAEBChildren(stlb, u"STLBBauID")) params->AddId(ReadIdentifier(element));
  if (XmlNode ext = GAEBChild(stlb, u"STLBBauExtension")) ReadExtension(stlb, ext, *params);
  // Comes last, so that a set just read counts as unmodified whatever the setters before it did to
  // the flag.
  params->SetModified(false);
  return params;
}

void PlaceDBDComplements(TDBDParams& params, const std::vector<TKNrPart>& complements, bool by_art_chr_ident,
                         bool bid) {
  using namespace stlbbau_detail;
  if (complements.empty()) return;
  const bool all_idents =
      std::all_of(complements.begin(), complements.end(), [](const TKNrPart& c) { return c.ArtChrIdent != 0; });
  // One complement without an ArtChrIdent sends all of them through the label numbers below.
  if (by_art_chr_ident && all_idents) {
    for (const TKNrPart& c : complements) {
      TakeNumericType(params, c);
      // Property idents are passed negated, 120 as -120, while label numbers lose their sign
      // below, 7 and -7 both becoming 7; the sign of the ID thus keeps the two kinds apart.
      Store(params, c, -c.ArtChrIdent);
    }
    return;
  }
  // By label number; a number without identifier numbers them all by the text places instead.
  bool all_stored = true;
  for (const TKNrPart& c : complements) {
    const int32_t number = c.Pos.ID < 0 ? -c.Pos.ID : c.Pos.ID;
    if (Store(params, c, number) < 0) {
      all_stored = false;
      break;
    }
  }
  if (!all_stored) {
    const TDBDParams::TIDKinds kinds =
        bid ? TDBDParams::Kinds({TDBDParams::ikBidder})
            : TDBDParams::Kinds({TDBDParams::ikBidder, TDBDParams::ikOwner, TDBDParams::ikNonEditAble});
    const std::vector<TDBDTextInfo> infos = params.GetTextInfos(kinds);
    // Starts again at the first complement, so those stored before the break are stored once more
    // under the new IDs. The shorter list ends the pairing: with three text places and five
    // complements, the last two are not stored here.
    for (size_t k = 0; k < infos.size() && k < complements.size(); ++k) Store(params, complements[k], infos[k].ID);
  }
  // Reached when some complement lacks its ArtChrIdent; TakeNumericType passes over those and
  // still sets the type for the others.
  if (by_art_chr_ident) {
    for (const TKNrPart& c : complements) TakeNumericType(params, c);
  }
}

bool WriteSTLBBau(XmlNode description, const TDBDParams& params, const STLBBauWriteForm& form, QString& error) {
  const auto add = [](XmlNode parent, QStringView name, const QString& text) {
    XmlNode element = parent.AppendNewChild(XmlNodeType::kElement, name);
    element.SetText(text);
    return element;
  };
  XmlNode stlb = description.AppendNewChild(XmlNodeType::kElement, u"STLBBau");
  XmlNode ctlg = stlb.AppendNewChild(XmlNodeType::kElement, u"STLBBauCtlg");
  add(ctlg, u"CtlgName", params.Katalog());
  bool ok = true;
  // The catalogue knows only year and month, so day 1 completes the date. A failure sets the
  // message and the result but does not stop the writing.
  if (const std::optional<TDateTime> date = TryEncodeDate(params.Year(), params.Month(), 1)) {
    add(ctlg, u"VersDate", GAEBDateToStr(gdkYearMonth, *date));
  } else {
    ok = false;
    error = u"Ungültiges Argument für Datumskodierung DBD-Katalog: J: "_s + QString::number(params.Year()) + u" M: "_s +
            QString::number(params.Month());
  }
  if (!params.LBNr().isEmpty()) add(ctlg, u"WCtg", params.LBNr());
  add(ctlg, u"Group", QString::number(params.TLG()));
  for (int i = 0; i < params.IDCount(); ++i) {
    const TDBDIdentifier id = params.GetIDs(i);
    XmlNode element = stlb.AppendNewChild(XmlNodeType::kElement, u"STLBBauID");
    add(element, u"ArtChrIdent", QString::number(id.PropID));
    const bool valid = id.GetIsValid();
    for (const auto& [name, value] : {std::pair{u"ArtChIdx", id.PropIdx}, std::pair{u"ChVIdent", id.PropValue}}) {
      // A valid identifier with index 0 and value 5 gets only ChVIdent unless zero_indexes is set;
      // one that is not valid gets both elements, zeros included.
      if (!valid || value != 0 || form.zero_indexes) add(element, name, QString::number(value));
    }
    if (form.outline_part && id.OutlTextPart) add(element, u"OutlTextPart", u"Yes"_s);
  }
  return ok;
}

}  // namespace gaeb::internal
