/*
 * Keeps persistent objects in memory in place of a database, as lists of row objects per table.
 * Storing copies an object's loaded fields into its row, found by the id fields; loading goes the
 * other way, through Select, which filters, sorts and pages the rows, and FillFrom, which copies
 * them into separate objects. Callers therefore work on copies, and the rows change only through
 * the provider. Transactions work on a stack of full table copies. The contexts at the end supply
 * such a provider or hold settings in memory.
 */
#include "testsupport/StoringProvider.h"

#include <algorithm>
#include <map>
#include <optional>

#include <QRegularExpression>

#include "persistence/OP.Fields.h"
#include "persistence/OP.Filter.h"

namespace testsupport {

namespace {

bool IsText(TOPFieldDataType t) { return t == fdtString || t == fdtAnsiString || t == fdtMemo || t == fdtAnsiMemo; }
// Booleans compare as integers, so a filter value for them has to be written as a number such as
// 1; a word does not parse and matches nothing.
bool IsInt(TOPFieldDataType t) { return t == fdtSmallInt || t == fdtInteger || t == fdtInt64 || t == fdtBool; }
bool IsFloat(TOPFieldDataType t) { return t == fdtFloat || t == fdtCurrency; }

// A text value as an example object writes it ('it''s') becomes the plain text again.
QString Unquote(const QString& value, QChar quote) {
  if (value.size() < 2 || value.front() != quote || value.back() != quote) return value;
  QString inner = value.mid(1, value.size() - 2);
  inner.replace(QString(2, quote), QString(quote));
  return inner;
}

// Negative, 0 or positive; nothing when the value does not read as the field's type.
std::optional<int> CompareWith(const TOPField& field, const QString& raw, bool case_insensitive, QChar quote) {
  const TOPFieldDataType t = field.DataType();
  const QString value = Unquote(raw, quote);
  if (IsText(t)) {
    return field.AsString().compare(value, case_insensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
  }
  if (IsInt(t)) {
    bool ok = false;
    const qlonglong v = value.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    const int64_t own = field.AsLargeInt();
    return own < v ? -1 : (own > v ? 1 : 0);
  }
  if (IsFloat(t)) {
    bool ok = false;
    const double v = value.trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    const double own = field.AsFloat();
    return own < v ? -1 : (own > v ? 1 : 0);
  }
  // Dates and times: both sides in the ISO text form, which sorts like the values.
  return Unquote(field.AsSQLText(), quote).compare(value);
}

// Translates the pattern into a regular expression that must cover the whole text: "ab%_" becomes
// "ab.*.", which matches "abc" but not "ab". Other characters are escaped, so a dot in the pattern
// stands for a dot.
bool LikeMatches(const QString& text, const QString& pattern, bool case_insensitive) {
  QString expression;
  for (const QChar c : pattern) {
    if (c == u'%') {
      expression += QStringLiteral(".*");
    } else if (c == u'_') {
      expression += u'.';
    } else {
      expression += QRegularExpression::escape(QString(c));
    }
  }
  const QRegularExpression re(
      QRegularExpression::anchoredPattern(expression),
      case_insensitive ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption);
  return re.match(text).hasMatch();
}

bool ItemMatches(TOPObject& row, const IOPFilterItem& item, QChar quote) {
  const TOPField field = row.GetFieldByName(item.GetName());
  // A field the row does not have fails every criterion, even the test for null.
  if (!field) return false;
  const bool ci = item.GetCaseKind() == fcCaseInSensitive;
  const TOPFilterCriteria criteria = item.GetCriteria();
  switch (criteria) {
    case fcIsNull:
      return field.IsNull();
    case fcNotIsNull:
      return !field.IsNull();
    case fcExists:
      return false;
    default:
      break;
  }
  if (field.IsNull()) return false;  // a comparison with nothing holds for no row
  const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
  switch (criteria) {
    case fcContains:
      return field.AsString().contains(Unquote(item.GetValue(), quote), cs);
    case fcStartsWith:
      return field.AsString().startsWith(Unquote(item.GetValue(), quote), cs);
    case fcLike:
      return LikeMatches(field.AsString(), Unquote(item.GetValue(), quote), ci);
    case fcIn: {
      // One readable entry that equals the field is enough: for an integer field holding 2, "1,
      // 2,x" matches at the second entry. Entries that do not parse are passed over. The split
      // knows no quoting, so entries must not contain commas.
      for (const QString& part : item.GetValue().split(u',')) {
        const std::optional<int> r = CompareWith(field, part.trimmed(), ci, quote);
        if (r && *r == 0) return true;
      }
      return false;
    }
    default:
      break;
  }
  const std::optional<int> r = CompareWith(field, item.GetValue(), ci, quote);
  // A value that does not parse matches no row, not even with fcNotEqual.
  if (!r) return false;
  switch (criteria) {
    case fcEqual:
      return *r == 0;
    case fcNotEqual:
      return *r != 0;
    case fcLesser:
      return *r < 0;
    case fcLesserEqual:
      return *r <= 0;
    case fcGreater:
      return *r > 0;
    case fcGreaterEqual:
      return *r >= 0;
    default:
      return false;
  }
}

// One operand of the filter expression: a single criterion or the bracket of one numbered group.
struct Term {
  TOPFilterOperator op = foAnd;  // joins the term to the one before it
  std::vector<IOPFilterItemPtr> items;
  bool group = false;
};

bool Evaluate(TOPObject& row, const std::vector<Term>& terms, QChar quote);

bool TermMatches(TOPObject& row, const Term& term, QChar quote) {
  if (!term.group) return ItemMatches(row, *term.items.front(), quote);
  // The group's items become single terms with their own operators, so Evaluate applies the same
  // precedence inside the bracket as outside it.
  std::vector<Term> inner;
  for (const IOPFilterItemPtr& item : term.items) inner.push_back({item->GetOperator_(), {item}, false});
  return Evaluate(row, inner, quote);
}

// AND binds tighter than OR, as in the statements a back end would build.
bool Evaluate(TOPObject& row, const std::vector<Term>& terms, QChar quote) {
  if (terms.empty()) return true;
  bool any = false;
  bool chain = true;
  for (size_t i = 0; i < terms.size(); ++i) {
    // An OR closes the current chain of ANDs and begins a new one. For a OR b AND c, `any` takes
    // the result of a, `chain` then becomes b AND c, and the return joins the two. The operator of
    // the first term is not looked at.
    if (i > 0 && terms[i].op == foOr) {
      any = any || chain;
      chain = true;
    }
    chain = chain && TermMatches(row, terms[i], quote);
  }
  return any || chain;
}

// Items with group 0 stand alone; items sharing another number are gathered into one term at the
// place of the first of them, even when they are not adjacent. Groups 0, 1, 0, 1 give three terms:
// item 0, items 1 and 3, item 2. The map holds indexes because pointers into the vector would not
// survive its growth.
std::vector<Term> TermsOf(const IOPFilter& filter) {
  std::vector<Term> terms;
  std::map<uint32_t, size_t> group_terms;
  for (int i = 0; i < filter.GetCount(); ++i) {
    IOPFilterItemPtr item = filter.GetItem(i);
    const uint32_t group = item->GetGroup();
    if (group == 0) {
      terms.push_back({item->GetOperator_(), {item}, false});
      continue;
    }
    const auto it = group_terms.find(group);
    if (it != group_terms.end()) {
      terms[it->second].items.push_back(item);
    } else {
      group_terms[group] = terms.size();
      // A group is joined to what precedes it by AND; its first item's operator has no effect, as
      // Evaluate ignores it inside the bracket too.
      terms.push_back({foAnd, {item}, true});
    }
  }
  return terms;
}

TOPField FieldOfKind(TOPObject& obj, TOPFieldDataKind kind) {
  const std::vector<int>& fields = obj.ObjectInfos().FieldsOfKind(kind);
  return fields.empty() ? TOPField() : obj.GetFieldByIdx(fields.front());
}

// Leaves the object as one that matches its row: neither new nor modified, so changes made
// afterwards can be told apart.
void MarkStored(TOPObject& obj) {
  for (int i = 0; i < obj.FieldCount(); ++i) obj.GetFieldByIdx(i).SetIsFlagSet(TOPField::ffModified, false);
  obj.SetIsModified(false);
  obj.SetIsNew(false);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

StoringProvider::StoringProvider(TOPContext* context) : TOPProvider(context) {}

StoringProvider::~StoringProvider() = default;

// Creates the table on first use. The rows sit behind a shared pointer, so the reference stays
// valid when other tables are added, but not after a rollback, which replaces the tables.
StoringProvider::Rows& StoringProvider::TableRows(const QString& table) {
  std::shared_ptr<Rows>& rows = tables_[table.toUpper()];
  if (!rows) rows = std::make_shared<Rows>();
  return *rows;
}

const StoringProvider::Rows* StoringProvider::FindTable(const QString& table) const {
  const auto it = tables_.find(table.toUpper());
  return it == tables_.end() ? nullptr : it->get();
}

int StoringProvider::RowCount(const QString& table) const {
  const Rows* rows = FindTable(table);
  return rows ? static_cast<int>(rows->size()) : 0;
}

// Every id field has to be set and equal, so an object with a null id has no row, and with two id
// fields one match is not enough. The row stays owned by its table; the pointer is good until the
// row is deleted or a rollback replaces the tables.
TOPObject* StoringProvider::FindRow(const TOPObjectInfos& infos, TOPObject& obj) const {
  const std::vector<int>& ids = infos.FieldsOfKind(fdkID);
  const Rows* rows = FindTable(infos.TableName());
  if (ids.empty() || !rows) return nullptr;
  for (const TOPPtr<TOPObject>& row : *rows) {
    bool same = true;
    for (int i : ids) {
      const TOPField own = obj.GetFieldByIdx(i);
      const TOPField stored = row->GetFieldByName(own.Name());
      if (!stored || own.IsNull() || CompareFieldValues(own, stored, false) != 0) {
        same = false;
        break;
      }
    }
    if (same) return row.get();
  }
  return nullptr;
}

// With `only_unloaded`, fields already loaded keep their values, so a later load does not
// overwrite what the caller changed. Fields missing from the row are left alone.
void StoringProvider::FillFrom(TOPObject& target, TOPObject& row, bool only_unloaded) {
  for (int i = 0; i < target.FieldCount(); ++i) {
    TOPField field = target.GetFieldByIdx(i);
    if (!field.IsReallyData() || (only_unloaded && field.IsLoaded())) continue;
    const TOPField stored = row.GetFieldByName(field.Name());
    if (!stored) continue;
    field.AssignLoading(&stored);
    field.SetIsFlagSet(TOPField::ffLoaded, true);
    field.SetIsFlagSet(TOPField::ffModified, false);
  }
}

void StoringProvider::StoreObject(TOPObject* obj) {
  // Has to come before FindRow, which matches by id and finds no row for a null one.
  InitIDsNew(obj, false);
  const TOPObjectInfos& infos = obj->ObjectInfos();
  TOPObject* row = FindRow(infos, *obj);
  if (!row) {
    TOPPtr<TOPObject> fresh(static_cast<TOPObject*>(obj->ClassInfo().Create(nullptr, nullptr).release()));
    fresh->SetIsNew(false);
    // The pointer is taken before the move; it stays valid because the move passes on ownership
    // and leaves the object in place.
    row = fresh.get();
    TableRows(infos.TableName()).push_back(std::move(fresh));
  }
  for (int i = 0; i < obj->FieldCount(); ++i) {
    const TOPField field = obj->GetFieldByIdx(i);
    // Fields the object never loaded are left out, so storing a partly loaded object keeps the
    // row's other values.
    if (!field.IsReallyData() || !field.IsLoaded()) continue;
    TOPField stored = row->GetFieldByName(field.Name());
    if (stored) stored.AssignLoading(&field);
  }
  MarkStored(*obj);
  ++store_count_;
}

// Works on the table of `cls`, not on the class of the rows: classes that share a table name see
// the same rows. No filter selects all of them. The pointers returned refer to the table's own
// rows, so callers must copy from them and not keep them past a change of the table.
std::vector<TOPObject*> StoringProvider::Select(const TOPClass& cls, const IOPFilterPtr& filter) const {
  std::vector<TOPObject*> result;
  const TOPObjectInfos* infos = cls.Infos();
  const Rows* rows = infos ? FindTable(infos->TableName()) : nullptr;
  if (!rows) return result;
  const QChar quote = GetDataQuoteChar();
  const std::vector<Term> terms = filter ? TermsOf(*filter) : std::vector<Term>();
  for (const TOPPtr<TOPObject>& row : *rows)
    if (Evaluate(*row, terms, quote)) result.push_back(row.get());

  TOPSortRec order;
  // The filter's own sort fields take precedence over the main sort index. A calculated index is
  // not used; the rows then stay in the order they were first stored.
  if (filter && !filter->GetSortFields().isEmpty()) {
    order = StrToSortRec(filter->GetSortFields());
  } else if (const TOPIndexInfo* main = infos->IndexInfos().MainSortIndex(); main && !main->IsCalculated()) {
    order = main->SortRec();
  }
  if (!order.Entries.empty()) {
    // Later entries count only when the earlier ones compare equal, and a stable sort keeps full
    // ties in stored order, which makes the results repeatable.
    std::stable_sort(result.begin(), result.end(), [&order](TOPObject* a, TOPObject* b) {
      for (const TOPSortEntry& e : order.Entries) {
        const TOPField fa = a->GetFieldByName(e.Name);
        const TOPField fb = b->GetFieldByName(e.Name);
        if (!fa || !fb) continue;
        const int r = CompareFieldValues(fa, fb, !e.CaseSensitiv);
        if (r != 0) return e.Descending ? r > 0 : r < 0;
      }
      return false;
    });
  }
  // Paging follows sorting, and skipping comes before the limit: of 10 rows, a start of 8 with at
  // most 5 gives the last 2. A start beyond the end gives none, and 0 switches either setting off.
  if (filter && filter->GetStartAtRow() > 0) {
    const size_t skip = std::min<size_t>(filter->GetStartAtRow(), result.size());
    result.erase(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(skip));
  }
  if (filter && filter->GetMaxRows() > 0 && result.size() > filter->GetMaxRows()) result.resize(filter->GetMaxRows());
  return result;
}

// `row` only supplies the id, so a freshly loaded copy serves as well as a stored row. The class
// must have object infos, as they are used unchecked.
bool StoringProvider::HasChildRows(const TOPClass& cls, TOPObject& row) const {
  const TOPObjectInfos* infos = cls.Infos();
  const std::vector<int>& parents = infos->FieldsOfKind(fdkParent);
  const TOPField id = FieldOfKind(row, fdkID);
  const Rows* rows = FindTable(infos->TableName());
  if (parents.empty() || !id || id.IsNull() || !rows) return false;
  const QString parent_name = infos->GetItem(parents.front()).Name();
  return std::any_of(rows->begin(), rows->end(), [&](const TOPPtr<TOPObject>& other) {
    const TOPField parent = other->GetFieldByName(parent_name);
    return parent && !parent.IsNull() && CompareFieldValues(parent, id, false) == 0;
  });
}

int StoringProvider::LoadList(TOPObjList* list, const IOPFilterPtr& filter) {
  const TOPClass* cls = filter && filter->GetOPClass() ? filter->GetOPClass() : list->PersistObjectClass();
  if (!cls || !list->PersistObjectClass()) return 0;
  int count = 0;
  for (TOPObject* row : Select(*cls, filter)) {
    TOPObject* obj = list->AddLoading();
    // Filling comes before the child check, which reads the id from the new object.
    FillFrom(*obj, *row, false);
    MarkStored(*obj);
    if (TOPObjHier* hier = obj->AsHier(); hier && HasChildRows(obj->ClassInfo(), *obj)) hier->SetHasChildren(true);
    ++count;
  }
  return count;
}

// Finds the children by a filter on the parent field, with the id written as an integer. An object
// that is not hierarchical, has no id value or has no parent field gets none.
int StoringProvider::LoadChildren(TOPObject* obj) {
  TOPObjHier* hier = obj ? obj->AsHier() : nullptr;
  const TOPField id = hier ? FieldOfKind(*obj, fdkID) : TOPField();
  const std::vector<int>& parents = obj ? obj->ObjectInfos().FieldsOfKind(fdkParent) : std::vector<int>();
  if (!id || id.IsNull() || parents.empty()) return 0;
  IOPFilterPtr filter = CreateOPFilter();
  filter->Add(obj->ObjectInfos().GetItem(parents.front()), QString::number(id.AsLargeInt()), fcCaseSensitive, foAnd,
              fcEqual);
  int count = 0;
  for (TOPObject* row : Select(obj->ClassInfo(), filter)) {
    TOPObject* child = hier->AddLoading();
    FillFrom(*child, *row, false);
    MarkStored(*child);
    if (HasChildRows(child->ClassInfo(), *child)) child->AsHier()->SetHasChildren(true);
    ++count;
  }
  return count;
}

bool StoringProvider::LoadFields(TOPObject* obj, int group) {
  (void)group;
  // The group is ignored: all fields not yet loaded are filled at once. Without a row they stay
  // unloaded, and the result is still true.
  if (TOPObject* row = FindRow(obj->ObjectInfos(), *obj)) FillFrom(*obj, *row, true);
  return true;
}

// Returns a separate object, so changes to it reach the table only through StoreObject; null when
// the class has no id field or no row has the id.
TOPPtr<TOPObject> StoringProvider::Fetch(const TOPClass& cls, int64_t id) const {
  const TOPObjectInfos* infos = cls.Infos();
  const std::vector<int>& ids = infos ? infos->FieldsOfKind(fdkID) : std::vector<int>();
  if (ids.empty()) return nullptr;
  IOPFilterPtr filter = CreateOPFilter();
  filter->Add(infos->GetItem(ids.front()), QString::number(id), fcCaseSensitive, foAnd, fcEqual);
  const std::vector<TOPObject*> rows = Select(cls, filter);
  if (rows.empty()) return nullptr;
  TOPPtr<TOPObject> obj(static_cast<TOPObject*>(cls.Create(nullptr, Context()).release()));
  FillFrom(*obj, *rows.front(), false);
  MarkStored(*obj);
  return obj;
}

// Clones every row. Copying the map alone would share the row lists, and StoreObject, which writes
// into rows in place, would then change the snapshot too.
StoringProvider::Tables StoringProvider::CopyTables(const Tables& tables) {
  Tables copy;
  for (auto it = tables.begin(); it != tables.end(); ++it) {
    auto rows = std::make_shared<Rows>();
    for (const TOPPtr<TOPObject>& row : *it.value()) {
      TOPPtr<TOPObject> twin = row->Clone();
      twin->SetIsNew(false);
      rows->push_back(std::move(twin));
    }
    copy.insert(it.key(), rows);
  }
  return copy;
}

// Transactions nest: start, store A, start, store B, then a rollback removes B and a second one
// removes A. Counters are not part of the snapshot, so ids handed out are not reused after a
// rollback.
void StoringProvider::TransactionStart() { snapshots_.push_back(CopyTables(tables_)); }

void StoringProvider::TransactionCommit() {
  // Only the newest snapshot is dropped, so rolling back an outer transaction still undoes what an
  // inner one committed.
  if (!snapshots_.empty()) snapshots_.pop_back();
}

void StoringProvider::TransactionRollback() {
  if (snapshots_.empty()) return;
  tables_ = std::move(snapshots_.back());
  snapshots_.pop_back();
}

void StoringProvider::DeleteObject(TOPObject* obj) {
  TOPObject* row = FindRow(obj->ObjectInfos(), *obj);
  if (!row) return;
  Rows& rows = TableRows(obj->ObjectInfos().TableName());
  // The search cannot fail, because FindRow took the pointer from this same table. Only the row
  // goes; the caller's object is untouched.
  rows.erase(std::find_if(rows.begin(), rows.end(), [row](const TOPPtr<TOPObject>& r) { return r.get() == row; }));
}

// Uses Select, so the filter's start row and row limit also bound what is deleted. A filter with a
// class but no criteria empties the table; one without a class deletes nothing.
void StoringProvider::Delete(const IOPFilterPtr& filter) {
  const TOPClass* cls = filter ? filter->GetOPClass() : nullptr;
  if (!cls || !cls->Infos()) return;
  const std::vector<TOPObject*> doomed = Select(*cls, filter);
  Rows& rows = TableRows(cls->Infos()->TableName());
  std::erase_if(rows, [&doomed](const TOPPtr<TOPObject>& r) {
    return std::find(doomed.begin(), doomed.end(), r.get()) != doomed.end();
  });
}

int StoringProvider::ObjCount(const IOPFilterPtr& filter) {
  const TOPClass* cls = filter ? filter->GetOPClass() : nullptr;
  return cls ? static_cast<int>(Select(*cls, filter).size()) : 0;
}

void StoringProvider::Enum(const TOPObjEnumEvent& proc, const IOPFilterPtr& filter) {
  const TOPClass* cls = filter ? filter->GetOPClass() : nullptr;
  if (!cls || !cls->CanCreate()) return;
  for (TOPObject* row : Select(*cls, filter)) {
    TOPPtr<TOPObject> obj(static_cast<TOPObject*>(cls->Create(nullptr, Context()).release()));
    FillFrom(*obj, *row, false);
    MarkStored(*obj);
    bool stop = false;
    // The object belongs to this loop and goes at the end of the round, so the callback must not
    // keep the pointer. It must not delete rows either, since the remaining pointers refer to
    // them.
    proc(obj.get(), stop);
    if (stop) return;
  }
}

int StoringProvider::QueryDirect(const QString& query, TOPObjList* list) {
  (void)list;
  // The statement is only recorded, not run, and the list stays as it is.
  statements_ << query;
  return 0;
}

bool StoringProvider::GetQueryDescriptor(TScriptDescr& descr) const {
  descr = {};
  descr.QuoteChar = QStringLiteral("'");
  descr.QuotePrefix = QStringLiteral("\"");
  descr.QuoteSuffix = QStringLiteral("\"");
  // The wildcards have to agree with LikeMatches, which has the same two characters built in.
  descr.WildCardAll = QStringLiteral("%");
  descr.WildCardOne = QStringLiteral("_");
  return true;
}

void StoringProvider::GetUniqueID(TOPField& field) {
  const TOPFieldDataType t = field.Info().DataType();
  if (t != fdtInteger && t != fdtInt64) {
    TOPProvider::GetUniqueID(field);
    return;
  }
  // One counter serves all tables, so the numbers it gives out differ across tables as well.
  field.SetAsLargeInt(++next_id_);
}

// ---------------------------------------------------------------------------------------------------

StoringContext::StoringContext() { SetProvider(std::make_unique<StoringProvider>(this)); }

StoringContext::~StoringContext() = default;

TOPPtr<StoringContext> StoringContext::Create() { return TOPPtr<StoringContext>(new StoringContext()); }

// The clone gets a new provider with empty tables; stored rows are not carried over.
TOPPtr<TOPContext> StoringContext::Clone() const { return TOPPtr<TOPContext>(new StoringContext()); }

ServicesContext::~ServicesContext() = default;

TOPPtr<ServicesContext> ServicesContext::Create() { return TOPPtr<ServicesContext>(new ServicesContext()); }

TOPPtr<TOPContext> ServicesContext::Clone() const { return TOPPtr<TOPContext>(new ServicesContext()); }

QString ServicesContext::Key(TDBPropNameSpace name_space, const QString& name) {
  // Upper case makes names case-insensitive, and the number keeps equal names in different name
  // spaces apart: "Width" in name space 3 becomes "3/WIDTH".
  return QString::number(name_space) + u'/' + name.toUpper();
}

bool ServicesContext::ReadSetting(TDBPropNameSpace name_space, const QString& name, QString& value) {
  const auto it = settings_.find(Key(name_space, name));
  // A missing setting clears `value`; only the result tells it from one stored as empty text.
  value = it == settings_.end() ? QString() : *it;
  return it != settings_.end();
}

void ServicesContext::WriteSetting(TDBPropNameSpace name_space, const QString& name, const QString& value) {
  settings_.insert(Key(name_space, name), value);
}

QString ServicesContext::Setting(TDBPropNameSpace name_space, const QString& name) const {
  return settings_.value(Key(name_space, name));
}

}  // namespace testsupport
