// The item's texts beyond its RTF long text: the full caption over Cap and CapEx, the description
// line, the position options (an INI text of small keyed values), the links to standard-text
// parameter sets, named item values, the VAT that applies and the text widths.
#include "model/RUZU.DB.Project.BQ.h"

#include <memory>

#include "foundation/Utils.MemIni.h"
#include "model/Lang.ZVBDBcon.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "model/internal/SectionLists.h"
#include "text/RTFContainer.h"
#include "text/RUZU.Lib.TextParams.DBD.h"
#include "text/RUZU.Lib.TextParams.StL.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/Utils.Text.Access.h"

namespace {

// Type names of the three parameter kinds, which also name their option sections.
QString TypeStd() { return QStringLiteral("STT"); }
QString TypeSTLB() { return QStringLiteral("STL"); }
QString TypeDBD() { return QStringLiteral("DBD"); }

// The VAT of the BQ's properties, null when there is none.
TDouble BQPropsVAT(TBQItem* root) {
  // A missing BQ, missing data or missing properties all end as null, the same as an unset VAT. A
  // stored 0 is a value of its own and is returned as 0.
  TBQOptBQData* data = root ? root->BQData() : nullptr;
  TBQprops* props = data ? data->Props() : nullptr;
  if (!props || props->FVAT().IsNull()) return {};
  return TDouble(props->FVAT().AsFloat());
}

// An empty library type matches no kind, so an item without a library link fails each of these
// tests. Case is ignored.
bool TypeIs(const QString& lib_type, const QString& type) {
  return !lib_type.isEmpty() && lib_type.compare(type, Qt::CaseInsensitive) == 0;
}

// A StuttLB number: digit, ".", two digits, ".", four digits.
bool IsStuttLBNo(const QString& text) {
  // Blanks around the number are dropped before the length test. "1.23.4567" passes: nine
  // characters, dots at index 1 and 4, digits everywhere else. "12.3.4567" fails because index 1
  // is no dot.
  const QString t = text.trimmed();
  if (t.size() != 9 || t[1] != u'.' || t[4] != u'.') return false;
  for (int i : {0, 2, 3, 5, 6, 7, 8})
    if (t[i] < u'0' || t[i] > u'9') return false;
  return true;
}

// Joins non-empty parts with `sep`.
void Join(QString& text, const QString& part, const QString& sep = QStringLiteral(" ")) {
  // An empty part adds no separator either, so callers can pass optional parts without testing
  // them first.
  if (part.isEmpty()) return;
  if (!text.isEmpty()) text += sep;
  text += part;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Captions

QString TBQItem::CapFull() const {
  QString result = FCap().AsString();
  const QString cap_ex = FCapEx().AsString();
  if (cap_ex.isEmpty()) return result;
  // CapEx may hold RTF, so it is reduced to plain text first. The line break goes in only when
  // both halves have text; RTF that yields no text leaves Cap without a trailing break.
  const QString plain = TRTFContainer::RTFToText(cap_ex, false);
  if (!result.isEmpty() && !plain.isEmpty()) result += QStringLiteral("\r\n");
  return result + plain;
}

// Splits the text over the two caption fields: Cap takes the start of the first line, CapEx
// everything after it. An empty text empties both. The fields are set but not posted here.
void TBQItem::SetCapFull(const QString& text) {
  TStringList lines;
  lines.SetText(text);
  QString first;
  if (lines.Count() > 0) {
    const QString line = lines.Get(0);
    // AdjustStr decides how much of the line Cap takes, and its length marks where the remainder
    // starts. That remainder becomes the first line of CapEx, so CapFull later shows a line break
    // at the split.
    first = FCap().AdjustStr(line);
    const QString rest = line.mid(first.size());
    // A remainder of blanks alone is dropped together with its line; otherwise CapEx would start
    // with a blank line.
    if (rest.size() > 0 && !rest.trimmed().isEmpty())
      lines.Put(0, rest);
    else
      lines.Delete(0);
  }
  QStringList remaining;
  for (int i = 0; i < lines.Count(); ++i) remaining << lines.Get(i);
  FCap().SetAsString(first);
  FCapEx().SetAsString(remaining.join(QStringLiteral("\r\n")));
}

// Builds the line from left to right with Join, so the order of the tests is the order of the
// captions. Flags and price kinds are read for the given calculation kind, other parts from the
// item itself.
QString TBQItem::GetDescrStr(TCalcKind calc_kind) {
  QString result;
  if (GetIsRemoved(calc_kind)) Join(result, QStringLiteral("*") + LangZVBDBcon::sCAP_PosRemoved());
  // A null addendum number counts as 0, and neither 0 nor a negative number is shown.
  const int32_t add_no = FAddNo().IsNull() ? 0 : FAddNo().AsInteger();
  if (add_no > 0) {
    // The addendum state is always unknown here, and its caption empty.
    Join(result, LangZVBDBcon::sCAP_ContractAddendum() + QStringLiteral(" ") + QString::number(add_no));
  }
  if (Kind() == ikPerformMain) Join(result, LangZVBDBcon::sCAP_PerformDescription());
  if (IsSumDescr()) {
    Join(result, LangZVBDBcon::sCAP_PosSumDescription());
  } else if (IsMarkupPos()) {
    // The markup kind goes in front of what has been collected so far, so a removed markup item
    // starts with its kind and the removed mark follows. Parts added further down still come after
    // both.
    QString front = QStringLiteral("*") + FKindStr().AsString();
    Join(front, result);
    result = front;
  }
  if (Kind() == ikPosition && GetIsFlagSet(ifMarkuped))
    Join(result, QStringLiteral("*") + LangZVBDBcon::sCAP_MarkupCalcPosList());
  const QString kind1 = FPriceKind1Str().AsString();
  if (!kind1.isEmpty()) {
    // The base number follows the caption, and an alternate adds its own number after a dot: base
    // 2 with alternate 1 ends in "2.1", base 2 alone in "2".
    QString part = QStringLiteral("*") + kind1 + QStringLiteral(" ") + QString::number(FBaseNo().AsInteger());
    if (GetPriceKinds(calc_kind).Contains(ipkAlternate))
      part += QStringLiteral(".") + QString::number(FAlterNo().AsInteger());
    Join(result, part);
  }
  const QString kind2 = FPriceKind2Str().AsString();
  if (!kind2.isEmpty()) Join(result, QStringLiteral("*") + kind2);
  QString lib;
  if (GetIsLibPos(lkSTLB))
    lib = LangZVBDBcon::sCAP_STLNoList() + QStringLiteral(": ") + FLibCap().AsString();
  else if (GetIsLibPos(lkDBD))
    lib = FLibCap().AsString();
  else if (GetIsLibPos(lkStuttLB))
    lib = LangZVBDBcon::sCAP_STL_STUTLB_List() + QStringLiteral(": ") + FLibCap().AsString();
  // Two blanks set the library part off from the captions before it.
  Join(result, lib, QStringLiteral("  "));
  return result;
}

// ---------------------------------------------------------------------------------------------------
// Position options

std::unique_ptr<TMemIniFile> TBQItem::CreatePosOptsIni() const {
  // The INI object has no file name and works as a parsed copy of the field. Changes made to it
  // reach the item only through WritePosOptsIni.
  auto ini = std::make_unique<TMemIniFile>(QString());
  const QString text = FPosOpts().AsString();
  if (!text.isEmpty()) ini->SetStrings(text.split(u'\n'));
  return ini;
}

void TBQItem::WritePosOptsIni(const TMemIniFile& ini) {
  // Trailing line breaks are cut, so the stored text does not grow with repeated writing, and an
  // INI without sections is stored as an empty text.
  QString text = ini.GetStrings().join(u'\n');
  while (text.endsWith(u'\n') || text.endsWith(u'\r')) text.chop(1);
  FPosOpts().SetAsString(text);
}

QString TBQItem::GetPosOpt(const QString& section, const QString& key) const {
  // A null field is answered without parsing. A missing key and an empty value look alike to the
  // caller, which fits SetPosOpt, where an empty value removes the key.
  if (FPosOpts().IsNull()) return {};
  return CreatePosOptsIni()->ReadString(section, key, QString());
}

// Reads, changes and writes back the whole option text, so the other sections are kept. An empty
// value deletes the key.
void TBQItem::SetPosOpt(const QString& section, const QString& key, const QString& value) {
  std::unique_ptr<TMemIniFile> ini = CreatePosOptsIni();
  if (!value.isEmpty()) {
    ini->WriteString(section, key, value);
  } else {
    ini->DeleteKey(section, key);
    // When the last key of a section goes, the section goes too, so no bare header stays in the
    // stored text.
    if (ini->ReadSection(section).isEmpty()) ini->EraseSection(section);
  }
  WritePosOptsIni(*ini);
}

// Returns the section as name=value lines, each ended by CR LF, the form that SetPosOptsSec takes
// apart again. A missing section gives an empty text.
QString TBQItem::GetPosOptsSec(const QString& section) const {
  QString result;
  for (const QString& line : CreatePosOptsIni()->ReadSectionValues(section)) result += line + QStringLiteral("\r\n");
  return result;
}

void TBQItem::SetPosOptsSec(const QString& section, const QString& text) {
  std::unique_ptr<TMemIniFile> ini = CreatePosOptsIni();
  // The section is replaced, not merged: keys that the new text lacks are gone, and an empty text
  // removes the section.
  ini->EraseSection(section);
  TStringList lines;
  lines.SetText(text);
  for (int i = 0; i < lines.Count(); ++i) {
    const QString line = lines.Get(i);
    const qsizetype eq = line.indexOf(u'=');
    // Needs a name before the first "=": "x" (no sign) and "=x" (sign at 0) are skipped. "a=b=c"
    // is stored as name "a" with value "b=c", and "a=" is not stored.
    if (eq <= 0) continue;
    const QString name = line.left(eq);
    const QString value = line.mid(eq + 1);
    if (!value.isEmpty()) ini->WriteString(section, name, value);
  }
  WritePosOptsIni(*ini);
}

TInt64 TBQItem::AddressID() const {
  return TInt64::FromString(GetPosOpt(QStringLiteral("ADDR"), QStringLiteral("ID")));
}

void TBQItem::SetAddressID(TInt64 id) { SetPosOpt(QStringLiteral("ADDR"), QStringLiteral("ID"), id.ToString()); }

// The TLK number lives in the position options and not in the library type, so an item can carry
// it beside a link to another library.
QString TBQItem::TLKNo() const { return GetPosOpt(QStringLiteral("TLK"), QStringLiteral("No")); }

void TBQItem::SetTLKNo(const QString& no) { SetPosOpt(QStringLiteral("TLK"), QStringLiteral("No"), no); }

// ---------------------------------------------------------------------------------------------------
// Libraries and text parameters

bool TBQItem::IsDBDElement() const {
  // Answers for grouping items and remarks only; a position is not an element here even if the key
  // is set.
  const TItemKind kind = Kind();
  return (kind == ikBQ || kind == ikStruct || kind == ikRemark) &&
         !GetPosOpt(QStringLiteral("DBD-BIM"), QStringLiteral("BIMKey")).isEmpty();
}

bool TBQItem::GetIsLibPos(TLibKind kind) const {
  // An item that cannot have a library link answers false for every kind, even when old type or
  // TLK values are still stored.
  if (!IsLibAble()) return false;
  const QString lib_type = FLibType().AsString();
  switch (kind) {
    case lkStd:
      return TypeIs(lib_type, TypeStd());
    case lkSTLB:
      return TypeIs(lib_type, TypeSTLB());
    case lkDBD:
      return TypeIs(lib_type, TypeDBD());
    case lkStuttLB:
      // This is a narrower case of lkSTLB: an item of that type captioned "1.23.4567" answers true
      // to both kinds.
      return TypeIs(lib_type, TypeSTLB()) && IsStuttLBNo(FLibCap().AsString());
    case lkTLK:
      return !TLKNo().isEmpty();
  }
  return false;
}

bool TBQItem::IsLibValidSTLB() {
  if (!IsLibSTLB()) return false;
  std::unique_ptr<TTextParams> params = CreateTextParams();
  // The cast gives null both when no parameters could be built and when they are of another class,
  // so one test covers both.
  const auto* stl = dynamic_cast<const TStLParams*>(params.get());
  if (!stl) return false;
  const TStLType type = stl->Typ();
  return type == stSTLB || type == stSTLK || type == stSTLBZ;
}

// Collects every kind that applies. The kinds do not exclude each other, so callers must not
// expect a single one.
TBQItem::TLibKinds TBQItem::LibKinds() const {
  TLibKinds kinds;
  for (TLibKind kind : {lkStd, lkSTLB, lkDBD, lkStuttLB, lkTLK})
    if (GetIsLibPos(kind)) kinds.Include(kind);
  return kinds;
}

// Collects from the item's fields all that FinishTextParams needs, since that step works on the
// draft alone. Params stays null when the item cannot have a library link or its type gives no
// parameter object.
TBQItem::TTextParamsDraft TBQItem::DraftTextParams(bool with_text) {
  TTextParamsDraft draft;
  if (!IsLibAble()) return draft;
  draft.Params = TTextParams::CreateForType(FLibType().AsString());
  if (!draft.Params) return draft;
  draft.Params->SetLibNo(FLibCap().AsString());
  draft.PosOpts = GetPosOptsSec(draft.Params->PosOptsSection());
  // The long text is read only when the caller wants it and the parameter object says it needs a
  // text.
  if (with_text && draft.Params->NeedsTextInit() != TTextParams::ntiNone) draft.Text = FText().AsAnsiString();
  return draft;
}

std::unique_ptr<TTextParams> TBQItem::FinishTextParams(TTextParamsDraft draft,
                                                       const std::function<QString()>* plain_text) {
  std::unique_ptr<TTextParams> params = std::move(draft.Params);
  if (!params) return nullptr;
  // The text comes from the caller's function when one is given, otherwise from the RTF in the
  // draft. The function is not called when the parameters need no text.
  const auto init_text = [&] {
    if (plain_text)
      params->Init((*plain_text)());
    else
      params->InitRTF(draft.Text);
  };
  const TTextParams::TNeedsTextInit init = params->NeedsTextInit();
  // The parameter object tells whether it wants the text before or after the options. Keep both
  // tests around SetPosOpts, as the order matters to it.
  if (init == TTextParams::ntiBeforePostOpts) init_text();
  params->SetPosOpts(draft.PosOpts);
  if (init == TTextParams::ntiAfterPosOpts) init_text();
  return params;
}

std::unique_ptr<TTextParams> TBQItem::CreateTextParams() { return FinishTextParams(DraftTextParams(true), nullptr); }

// Passes false so that the item's RTF is not read; the caller's function supplies plain text
// instead.
std::unique_ptr<TTextParams> TBQItem::CreateTextParams(const std::function<QString()>& plain_text) {
  return FinishTextParams(DraftTextParams(false), &plain_text);
}

bool TBQItem::HasBTE() {
  if (!IsBTEAble()) return false;
  std::unique_ptr<TTextParams> params = CreateTextParams();
  return params && params->BidderEntryCount() > 0;
}

bool TBQItem::WriteTextParams(TTextParams* params) {
  // Null parameters remove the link. The three library sections are erased while others such as
  // ADDR and TLK stay, and this works even on an item that can no longer have a link.
  if (!params) {
    if (!FPosOpts().IsNull()) {
      std::unique_ptr<TMemIniFile> ini = CreatePosOptsIni();
      for (const QString& section : {TypeDBD(), TypeSTLB(), TypeStd()}) ini->EraseSection(section);
      WritePosOptsIni(*ini);
    }
    FLibType().Clear();
    FLibCap().Clear();
    return true;
  }
  if (!IsLibAble()) return false;
  FLibType().SetAsString(params->TypeName());
  FLibCap().SetAsString(params->Display());
  // Where the item takes no bidder entries, the bidder mark is removed from each entry. This
  // changes the caller's object and must happen before PosOpts is read below. The fields are set
  // but not posted.
  if (auto* std_params = dynamic_cast<TStdTextParams*>(params); std_params && !IsBTEAble()) {
    for (int i = 0; i < std_params->EntryCount(); ++i) {
      TStdTextParams::TEntry entry = std_params->TrueEntry(i);
      entry.Bidder = false;
      std_params->SetTrueEntry(i, entry);
    }
  }
  SetPosOptsSec(params->PosOptsSection(), params->PosOpts());
  return true;
}

bool TBQItem::WriteTextParamsVals(TTextParams* params, bool bidder_only) {
  if (!params || !IsLibAble()) return false;
  // Leaves early, before the item's own parameters are built, when only bidder entries count, none
  // was modified and empty ones are not to be replaced.
  if (!params->ReplaceEmptys() && bidder_only && !params->BidderEntrysModified()) return false;
  std::unique_ptr<TTextParams> own = CreateTextParams();
  if (!own) return false;
  own->Fetch();
  // The values are carried over to the item's own parameter object, as that one belongs to this
  // item's text. The test after it stops when the transfer changed no bidder entry.
  own->AssignEqual(params, bidder_only);
  if (!params->ReplaceEmptys() && bidder_only && !own->BidderEntrysModified()) return false;
  own->SetReplaceEmptys(params->ReplaceEmptys());
  QByteArray rtf = FText().AsAnsiString();
  // Works on a copy of the text. When nothing was replaced the method returns false with the
  // item's fields unchanged; text and options are written only after this point.
  if (own->ReplaceEntries(rtf, bidder_only) <= 0) return false;
  FText().SetAsAnsiString(rtf);
  if (own->NeedsPosOptsUpdate()) SetPosOptsSec(own->PosOptsSection(), own->PosOpts());
  return true;
}

void TBQItem::ClearLib(TLibKinds kinds) {
  TOPProvider* provider = Provider();
  // The flag is shared by the whole recursion: the first item that changes starts the one
  // transaction, and it is closed here. When no item matches, none is started.
  bool started = false;
  try {
    ClearLibOf(kinds, provider, started);
    if (started) provider->TransactionCommit();
  } catch (...) {
    if (started) provider->TransactionRollback();
    throw;
  }
}

void TBQItem::ClearLibOf(TLibKinds kinds, TOPProvider* provider, bool& started) {
  // A BQ or group only passes the call on to its children; its own fields are not touched.
  if (IsBQorStruct()) {
    for (TBQItem* child = FirstChild(); child; child = child->NextSibling())
      child->ClearLibOf(kinds, provider, started);
    return;
  }
  bool editing = false;
  // Called before each change. The transaction starts once per ClearLib and Edit runs once per
  // item, so an item with two matching kinds is posted once. Without a provider the item is still
  // edited.
  const auto begin_change = [&] {
    if (!started && provider) {
      provider->TransactionStart();
      started = true;
    }
    if (!editing) {
      Edit();
      editing = true;
    }
  };
  const auto clear_section = [&](const QString& section) {
    FLibType().Clear();
    FLibCap().Clear();
    if (!FPosOpts().IsNull()) {
      std::unique_ptr<TMemIniFile> ini = CreatePosOptsIni();
      ini->EraseSection(section);
      WritePosOptsIni(*ini);
    }
  };
  for (TLibKind kind : {lkStd, lkSTLB, lkDBD, lkStuttLB, lkTLK}) {
    // The test reads the fields as they are now. Once lkSTLB has cleared the type, lkStuttLB no
    // longer matches and is skipped, while lkTLK is still found because its number is in the
    // options.
    if (!kinds.Contains(kind) || !GetIsLibPos(kind)) continue;
    begin_change();
    switch (kind) {
      case lkStd:
        clear_section(TypeStd());
        break;
      case lkSTLB:
      case lkStuttLB:
        clear_section(TypeSTLB());
        break;
      case lkDBD:
        clear_section(TypeDBD());
        break;
      case lkTLK:
        SetTLKNo(QString());
        break;
    }
  }
  if (editing) Post();
}

// ---------------------------------------------------------------------------------------------------
// Item values

QString TBQItem::GetItemValue(const QString& name) {
  // Values are looked up by the item's ID, so a new item or one without an ID has none.
  if (IsNew() || FID().IsNull()) return {};
  TOPPtr<TBQItemValue> value = TBQItemValue::FindItem(Context(), name, false, FID().AsLargeInt());
  return value ? value->Value() : QString();
}

void TBQItem::SetItemValue(const QString& name, const QString& value) {
  // A new item is posted first, because the value record is found by the item's ID.
  if (IsNew()) Post();
  // The flag is true only for a non-empty value. When no record comes back there is nothing to
  // clear and the method ends.
  TOPPtr<TBQItemValue> record = TBQItemValue::FindItem(Context(), name, !value.isEmpty(), FID().AsLargeInt());
  if (!record) return;
  record->SetValue(value);
  record->Post();
}

// ---------------------------------------------------------------------------------------------------
// VAT and widths

TDouble TBQItem::GetRelevantVAT(TCalcKind calc_kind) {
  TBQItem* root = BQ();
  TProject* project = Project();
  // For contract and billed quantities the contract of this BQ decides alone. If no contract
  // matches, or its VAT is null, the answer is null and does not fall back to the BQ or the
  // project.
  if (calc_kind == ckContract || calc_kind == ckBilled) {
    if (!root || !project || root->FID().IsNull()) return {};
    TBQObj* content = BQObj();
    TOPObjList* contracts = content ? model::internal::UntypedList(content->Contracts()) : nullptr;
    if (!contracts) return {};
    const int64_t bq_id = root->FID().AsLargeInt();
    for (TOPObject* contract = contracts->FirstChild(); contract; contract = contract->NextSibling()) {
      const TOPField bq = contract->GetFieldByName(QStringLiteral("BQID"));
      // The first contract with this BQ's ID wins; contracts without an ID are passed over.
      if (!bq || bq.IsNull() || bq.AsLargeInt() != bq_id) continue;
      const TOPField vat = contract->GetFieldByName(QStringLiteral("VAT"));
      if (!vat || vat.IsNull()) return {};
      return TDouble(vat.AsFloat());
    }
    return {};
  }
  // Other calculation kinds take the BQ's VAT before the project's. Only null falls through: a BQ
  // with 0 in a project with 19 gives 0.
  if (const TDouble props = BQPropsVAT(root); !props.IsNull()) return props;
  if (project && !project->FVAT().IsNull()) return TDouble(project->FVAT().AsFloat());
  return {};
}

double TBQItem::ValidTextWidth() {
  // The field holds thousandths, so 115000 gives 115.0. Null, zero and negative widths fall back
  // to the BQ content's width for this kind of item, and without content to a fixed one.
  if (!FTextWidth().IsNull() && FTextWidth().AsInteger() > 0) return FTextWidth().AsInteger() / 1000.0;
  if (TBQObj* content = BQObj()) return content->GetItemTextWidth(Kind());
  return Kind() == ikPreRemark ? 170 : 115;
}

double TBQItem::ValidImageWidth() {
  // Same scale as the text width: 70000 gives 70.0, and null or non-positive values use the
  // fallbacks.
  if (!FImageWidth().IsNull() && FImageWidth().AsInteger() > 0) return FImageWidth().AsInteger() / 1000.0;
  if (TBQObj* content = BQObj()) return content->GetWidth(TBQObj::wkImage);
  return 70;
}

double TBQItem::ValidNoticeWidth() {
  // There is no width per item here: the content decides, with a fixed value when there is none.
  if (TBQObj* content = BQObj()) return content->GetWidth(TBQObj::wkNotice);
  return 120;
}
