// Life cycle of a persistent record: slots, field access, edit, post, cancel and delete, stamps.
#include "persistence/OP.Core.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "foundation/DateTime.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.WStrFct.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Filter.h"
#include "persistence/internal/CoreHelpers.h"

using persistence::internal::FreeSlot;
using persistence::internal::kSlotsInline;
using persistence::internal::ObjectFlagScope;

// ---------------------------------------------------------------------------------------------
// Persistent record object

TOPObject::TOPObject(TOPContext* context, const TOPClass& cls) : TOPObjectBase(context), FInfos(cls.Infos()) {
  if (!FInfos) throw EOPError(QStringLiteral("Class %1 has no persistence metadata.").arg(cls.ClassName()));
  const size_t n = static_cast<size_t>(FInfos->Count());
  // The block is cleared whether it is used or not, so memory meant for this object cannot reach
  // another one built later on the same thread.
  persistence::internal::PendingBlock& pending = persistence::internal::PendingSlotBlock();
  const bool use_pending = pending.data && pending.size == static_cast<size_t>(FInfos->FBlockBytes);
  unsigned char* given = pending.data;
  pending = {};
  if (use_pending) {
    FSlots = given;
    std::memset(FSlots, 0, FInfos->FBlockBytes);
    FFlags |= 1u << kSlotsInline;
  } else {
    // A class without slot bytes still requests 8, so a null result can only mean that memory ran
    // out.
    FSlots = static_cast<unsigned char*>(std::calloc(FInfos->FBlockBytes ? FInfos->FBlockBytes : 8, 1));
    if (!FSlots) throw std::bad_alloc();
  }
  // One flag byte per field lies behind FFlagsOffset. It is copied after the zeroing, which would
  // otherwise wipe the initial flags.
  if (n) std::memcpy(FSlots + FInfos->FFlagsOffset, FInfos->FInitialFlags.data(), n);
  SetIsFlagSet(fIsNew, true);
}

TOPObject::~TOPObject() { FreeSlots(); }

void TOPObject::FreeSlots() {
  if (!FSlots) return;
  // Only slots that hold pointers need individual release; the others vanish with the block.
  for (int i : FInfos->FPointerSlots) {
    const TOPFieldInfo& info = FInfos->GetItem(i);
    FreeSlot(info.DataType(), *reinterpret_cast<uint64_t*>(FSlots + info.Offset()));
  }
  // An inline block was handed in from outside and must not go to free; only the block from calloc
  // does.
  if (!(FFlags & (1u << kSlotsInline))) std::free(FSlots);
  FSlots = nullptr;
}

QString TOPObject::TableName() const { return FInfos->TableName(); }

TOPObject* TOPObject::GetNext() { return FNextSibling; }
TOPObject* TOPObject::GetPrevious() { return FPrevSibling; }

int TOPObject::Index() const { return Parent() ? Parent()->IndexOf(this) : -1; }

int TOPObject::FieldCount() const { return FInfos->Count(); }

TOPField TOPObject::GetFieldByIdx(int index) {
  // An index out of range gives an empty field that tests as false, not an exception.
  return index >= 0 && index < FInfos->Count() ? TOPField(this, index) : TOPField();
}

TOPField TOPObject::GetFieldByName(const QString& name) {
  const TOPFieldInfo* info = FInfos->Find(name);
  return info ? TOPField(this, info->Index()) : TOPField();
}

TOPField TOPObject::FieldByName(const QString& name) { return TOPField(this, FInfos->FieldByName(name).Index()); }

std::vector<TOPField> TOPObject::GetFields(const QStringList& names) {
  std::vector<TOPField> out;
  out.reserve(names.size());
  // Unknown names yield empty fields, so the result has the same length and order as names.
  for (const QString& n : names) out.push_back(GetFieldByName(n));
  return out;
}

std::vector<TOPField> TOPObject::GetFieldsDataKind(TOPFieldDataKind kind) {
  std::vector<TOPField> out;
  for (int i : FInfos->FieldsOfKind(kind)) out.emplace_back(this, i);
  return out;
}

std::vector<TOPField> TOPObject::GetFieldsGroup(int group) {
  std::vector<TOPField> out;
  for (int i = 0; i < FInfos->Count(); ++i) {
    const TOPFieldInfo& info = FInfos->GetItem(i);
    // A negative group stands for all groups, but fields that are not real data stay out in either
    // case.
    if (info.IsReallyData() && (group < 0 || info.LoadGroup() == group)) out.emplace_back(this, i);
  }
  return out;
}

std::vector<TOPField> TOPObject::GetFieldsUnloadedGroup(int group) {
  std::vector<TOPField> out;
  for (TOPField& f : GetFieldsGroup(group))
    if (!f.IsLoaded()) out.push_back(f);
  return out;
}

std::vector<TOPField> TOPObject::FieldsModified() {
  std::vector<TOPField> out;
  for (int i = 0; i < FInfos->Count(); ++i) {
    TOPField f(this, i);
    if (f.IsReallyData() && f.IsModified()) out.push_back(f);
  }
  return out;
}

void TOPObject::ForEachField(const std::function<bool(TOPField&)>& proc) {
  for (int i = 0; i < FInfos->Count(); ++i) {
    TOPField f(this, i);
    if (!proc(f)) return;
  }
}

QString TOPObject::FieldsAsString() {
  QStringList lines;
  for (int i = 0; i < FInfos->Count(); ++i) {
    TOPField f(this, i);
    if (!f.IsNull()) lines << f.Name() + u'=' + f.AsString();
  }
  return lines.join(u'\n');
}

QVariant TOPObject::GetFieldValues(const QString& names) {
  QVariantList values;
  // Names are separated by semicolons and may have blanks around them, as in "A; B". Unknown names
  // are skipped, so the list can be shorter than the request. One name still gives a list with one
  // entry, and no hit gives an invalid variant.
  for (const QString& n : names.split(u';', Qt::SkipEmptyParts)) {
    TOPField f = GetFieldByName(n.trimmed());
    if (f) values << f.AsVariant();
  }
  return values.isEmpty() ? QVariant() : QVariant(values);
}

bool TOPObject::Matches(const QString& fields, const QVariant& values, TOPLocateOptions options) {
  // Builds a comparer for this one test. For searching many siblings, Locate is cheaper because it
  // reuses a single comparer.
  return TOPFieldsLocateComparer(ClassInfo(), fields, values, options).Match(this);
}

bool TOPObject::GetDisplayLabel(const TOPFieldInfo& info, QString& label) const {
  (void)info;
  label.clear();
  return false;
}

QString TOPObject::GetDisplayLabel(const QString& name) const {
  QString label;
  const TOPFieldInfo* info = FInfos->Find(name);
  // Falls back to the field name when the field is unknown or no override supplies a label.
  return info && GetDisplayLabel(*info, label) ? label : name;
}

void TOPObject::CheckWritable() {
  if (IsReadOnly()) throw EOPObjIsReadOnlyError(QStringLiteral("Object \"%1\" is read only.").arg(TableName()));
}

void TOPObject::Edit() {
  // A new object has no stored record to lock, and a locked one is already being edited, so
  // repeated calls do nothing.
  if (IsNew() || IsLocked()) return;
  CheckWritable();
  NotifyLinks(BeforeEdit);
  // If locking throws, AfterEdit is not sent, so observers can take that event as the sign that
  // editing has begun.
  if (TOPProvider* prov = Provider()) prov->LockObject(this);
  NotifyLinks(AfterEdit);
}

void TOPObject::Post() {
  TOPProvider* prov = Provider();
  // Without a provider there is nowhere to store, and the call ends silently before any event.
  if (!prov) return;
  CheckWritable();
  NotifyLinks(BeforePost);
  DoBeforePost();
  // Both values are taken after DoBeforePost, which may still change fields, and before
  // StoreObject, after which the object's state may no longer show what was new or changed.
  const bool new_or_modified = IsNew() || IsModified();
  const bool resort = IsNew() || IsSortChanged() || GetIsSortingNeeded();
  prov->StoreObject(this);
  if (resort && Parent()) Parent()->Sort();
  DoAfterPost(new_or_modified);
  NotifyLinks(AfterPost);
}

void TOPObject::Cancel() {
  // A new object has no stored state to return to and stays as it is.
  if (IsNew()) return;
  NotifyLinks(BeforeCancel);
  if (TOPProvider* prov = Provider()) prov->UnlockObject(this, false);
  ReloadFields();
  NotifyLinks(AfterCancel);
}

void TOPObject::Refresh() {
  if (IsNew()) return;
  // Pending changes are stored first, as reloading would discard them. A read-only object is left
  // out because Post would throw.
  if (IsModified() && !IsReadOnly()) Post();
  NotifyLinks(BeforeRefresh);
  DoRefresh();
  NotifyLinks(AfterRefresh);
}

void TOPObject::ReloadFields() {
  TOPProvider* prov = Provider();
  // Fields are only marked for loading again, not fetched here. If the provider cannot refresh,
  // the current values stay.
  if (prov && prov->GetCanRefresh()) UnLoadFields(false);
}

void TOPObject::UnLoadFields(bool include_id) {
  for (int i = 0; i < FInfos->Count(); ++i) {
    TOPField f(this, i);
    // The ID normally stays, because it identifies the record whose other fields are to be fetched
    // again.
    if (!include_id && FInfos->GetItem(i).DataKind() == fdkID) continue;
    f.UnLoad();
  }
}

void TOPObject::FetchAllData() {
  if (TOPProvider* prov = Provider()) prov->LoadFields(this, -1);
}

void TOPObject::LoadField(TOPField& field) {
  // A new object has no record to read from, so the field gets its initial value instead.
  if (IsNew()) {
    InitNewField(field);
    return;
  }
  // Loads the whole group the field belongs to, so its neighbours in the group need no further
  // request.
  if (TOPProvider* prov = Provider()) prov->LoadFields(this, field.Info().LoadGroup());
}

void TOPObject::FieldChanged(TOPField* field) {
  // Observers are told last, when the modified marks on this object and its ancestors are set and
  // calculated fields no longer hold outdated results. A null field means that no single field is
  // responsible.
  SetIsFlagSet(fModified, true);
  MarkParentsChildModified();
  Calculate();
  NotifyLinks(Changed, field);
}

void TOPObject::Calculate() {
  if (GetIsFlagSet(fPreventCalculate)) return;
  unsigned char* flags = FSlots + FInfos->FFlagsOffset;
  // Clears only the loaded bit, so the calculated fields count as not loaded and their old results
  // are no longer taken as valid.
  for (int i : FInfos->FieldsOfKind(fdkCalculated)) flags[i] &= static_cast<unsigned char>(~(1u << TOPField::ffLoaded));
}

void TOPObject::SetFieldText(TOPField& field, const QString& text) { field.SetAsString(text); }

void TOPObject::GetFieldText(const TOPField& field, bool display, QString& text) {
  TOPDecs decs;
  // A float without known decimals, like any null value, falls through to the plain text at the
  // end.
  if (field.DataType() == fdtFloat && !field.IsNull() && GetFieldDecs(field, decs)) {
    text = decs.Fmt(field.AsFloat(), display);
    return;
  }
  if (field.DataType() == fdtCurrency && !field.IsNull()) {
    // Currency values are formatted even if no decimals are supplied; TOPDecs{2, 4} then takes
    // their place.
    if (!GetFieldDecs(field, decs)) decs = TOPDecs{2, 4};
    TCurrencyFormat fmt;
    if (display && GetFieldCurrFmt(field, fmt))
      text = decs.Fmt(field.AsCurrency(), fmt.CurrencyString, fmt.CurrencyFormat);
    else
      text = decs.Fmt(field.AsCurrency(), display);
    return;
  }
  text = field.AsString();
}

bool TOPObject::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  // The question climbs from parent to parent, so an override in any ancestor can decide for
  // everything below it. Only the top object without a global object uses the program settings: 2
  // currency decimals give TOPDecs{2, 2}, while a float gets no answer.
  if (TOPObject* p = ParentObj()) return p->GetFieldDecs(field, decs);
  if (TOPObject* g = GlobalObj()) return g->GetFieldDecs(field, decs);
  if (field.DataType() == fdtCurrency) {
    const uint8_t d = ProgramFormatSettings().CurrencyDecimals;
    decs = TOPDecs{d, d};
    return true;
  }
  return false;
}

bool TOPObject::GetFieldCurrFmt(const TOPField& field, TCurrencyFormat& fmt) {
  if (TOPObject* p = ParentObj()) return p->GetFieldCurrFmt(field, fmt);
  if (TOPObject* g = GlobalObj()) return g->GetFieldCurrFmt(field, fmt);
  fmt.CurrencyString = ProgramFormatSettings().CurrencyString;
  fmt.CurrencyFormat = ProgramFormatSettings().CurrencyFormat;
  return true;
}

bool TOPObject::RoundFieldCurrency(const TOPField& field, Currency& value) {
  TOPDecs decs;
  // Without decimals value stays untouched. The field itself is not changed in any case; the
  // caller has to store the rounded value.
  if (!GetFieldDecs(field, decs)) return false;
  value = decs.Round(field.AsCurrency());
  return true;
}

bool TOPObject::RoundFieldFloat(const TOPField& field, double& value) {
  TOPDecs decs;
  if (!GetFieldDecs(field, decs)) return false;
  value = decs.Round(field.AsFloat());
  return true;
}

void TOPObject::InitNew() {
  // Passing false keeps references that are already set and fills only the null ones.
  bool changed = InitReference(false);
  if (Parent()) {
    // A new object squeezed between two neighbours whose values touch gets room by renumbering
    // its siblings; otherwise it would stay without a sort value and sort to the front.
    if (NextSortID(this, FPrevSibling, FNextSibling) == nsrResort) Parent()->ReSortSortID(this);
    changed = true;
  }
  // Reported once for all fields together, after the references and the sort value are in place.
  if (changed) FieldChanged(nullptr);
}

bool TOPObject::InitReference(bool force) {
  // The search up the ancestors is skipped for classes without a field of this kind.
  TOPObject* global = FInfos->FieldDataKinds().Contains(fdkGlobal) ? GlobalObj() : nullptr;
  return InitReferenceFields(ParentObj(), global, force);
}

bool TOPObject::InitReferenceFields(TOPObject* parent_obj, TOPObject* global_obj, bool force) {
  bool r = false;
  const TOPFieldDataKinds kinds = FInfos->FieldDataKinds();
  if (kinds.Contains(fdkGlobal)) {
    // A given global object wins. Otherwise the parent supplies the value: from its own global
    // field if it is the same hierarchic class, from its ID if it is itself global, else from its
    // global field or its own global object.
    if (global_obj) {
      r = CopyReferenceFields(global_obj, fdkID, force, fdkGlobal);
    } else if (parent_obj) {
      const TOPObjectInfos& pinfos = parent_obj->ObjectInfos();
      if (&parent_obj->ClassInfo() == &ClassInfo() && AsHier())
        r = CopyReferenceFields(parent_obj, fdkGlobal, force, fdkGlobal);
      else if (pinfos.IsGlobalObject())
        r = CopyReferenceFields(parent_obj, fdkID, force, fdkGlobal);
      else if (pinfos.FieldDataKinds().Contains(fdkGlobal))
        r = CopyReferenceFields(parent_obj, fdkGlobal, force, fdkGlobal);
      else if (TOPObject* g = parent_obj->GlobalObj())
        r = CopyReferenceFields(g, fdkID, force, fdkGlobal);
    }
    // With no usable source the fields that may be overwritten are set to null, not left in an
    // undefined state.
    if (!r) r = CopyReferenceFields(nullptr, fdkID, force, fdkGlobal);
  }
  if (kinds.Contains(fdkParent) && CopyReferenceFields(parent_obj, fdkID, force, fdkParent)) r = true;
  return r;
}

bool TOPObject::CopyReferenceFields(TOPObject* source, TOPFieldDataKind source_kind, bool force,
                                    TOPFieldDataKind own_kind) {
  const std::vector<int>& own = FInfos->FieldsOfKind(own_kind);
  const size_t src_count = source ? source->ObjectInfos().FieldsOfKind(source_kind).size() : own.size();
  // Fields are paired by position, so the counts must agree. An ID made of two fields cannot fill
  // a single reference field; then nothing is copied and the result is false.
  if (own.empty() || own.size() != src_count) return false;
  if (source && source->IsNew()) source->Post();  // the source needs its IDs first
  for (size_t k = 0; k < own.size(); ++k) {
    TOPField mine(this, own[k]);
    // A value that is kept still counts as success, so true does not mean that anything was
    // written.
    if (!force && !mine.IsNull()) continue;
    {
      const bool was_loading = mine.IsLoading();
      // The value is assigned in the loading state, and the previous state is restored on the
      // exception path as well. The field would otherwise remain marked as loading.
      mine.SetIsFlagSet(TOPField::ffLoading, true);
      try {
        if (source) {
          const TOPField from(source, source->ObjectInfos().FieldsOfKind(source_kind)[k]);
          mine.AssignValue(from);
        } else {
          mine.Clear();
        }
      } catch (...) {
        mine.SetIsFlagSet(TOPField::ffLoading, was_loading);
        throw;
      }
      mine.SetIsFlagSet(TOPField::ffLoading, was_loading);
    }
    // Set by hand after the loading state has ended, so that the reference counts as a change to
    // be stored.
    mine.SetIsFlagSet(TOPField::ffModified, true);
  }
  return true;
}

namespace {
// Writes a stamp in the loading state like CopyReferenceFields does, then marks the field as
// modified. If set throws, the old state returns and the mark is not made.
void AssignStamp(TOPField& field, const std::function<void(TOPField&)>& set) {
  const bool was_loading = field.IsLoading();
  field.SetIsFlagSet(TOPField::ffLoading, true);
  try {
    set(field);
  } catch (...) {
    field.SetIsFlagSet(TOPField::ffLoading, was_loading);
    throw;
  }
  field.SetIsFlagSet(TOPField::ffLoading, was_loading);
  field.SetIsFlagSet(TOPField::ffModified, true);
}
}  // namespace

void TOPObject::StampCreated(TOPField date_field, TOPField user_field) {
  if (date_field) date_field.SetAsDateTime(Now());
  // The user name comes from the context, so an object without one gets the date only.
  if (user_field && Context()) user_field.SetAsString(Context()->UserName());
}

void TOPObject::StampChanged(TOPField date_field, TOPField user_field) {
  // An unchanged object gets no stamp, as the stamp itself would turn it into a modified one.
  if (!IsModified()) return;
  // A stamp field that was already changed explicitly keeps that value.
  if (date_field && !date_field.IsModified()) AssignStamp(date_field, [](TOPField& f) { f.SetAsDateTime(Now()); });
  TOPContext* ctx = Context();
  if (ctx && user_field && !user_field.IsModified()) {
    const QString user = ctx->UserName();
    AssignStamp(user_field, [&user](TOPField& f) { f.SetAsString(user); });
  }
}

TOPPtr<TOPObject> TOPObject::Clone() {
  TOPPtr<TOPObject> copy(static_cast<TOPObject*>(ClassInfo().Create(nullptr, Context()).release()));
  // Loads all groups before copying, since fields that are not loaded are skipped below. The ID is
  // copied too; MakeNew is what makes the copy a separate record.
  FetchAllData();
  for (int i = 0; i < FInfos->Count(); ++i) {
    TOPField from(this, i);
    if (!from.IsReallyData() || !from.IsLoaded()) continue;
    TOPField to(copy.get(), i);
    to.Assign(&from);
  }
  return copy;  // a failed copy is freed by the holder on the way out
}

void TOPObject::MakeNew(bool childs_too) {
  if (childs_too) {
    TOPObjectBase* sub = nullptr;
    for (int i = 0; EnumSubs(i, sub, true); ++i) {
      if (!sub) continue;
      if (TOPObject* o = sub->AsObject()) {
        o->MakeNew(true);
      } else if (TOPObjList* list = sub->AsList()) {
        // Only loaded list entries are converted; the list is not loaded for this.
        for (TOPObject* c = list->GetFirstChildIfLoaded(); c; c = c->FNextSibling) c->MakeNew(true);
      }
    }
  }
  // Must come before fIsNew is set, because LoadField gives a new object initial values and no
  // longer reads the stored ones.
  FetchAllData();
  for (int i = 0; i < FInfos->Count(); ++i) {
    TOPField f(this, i);
    const TOPFieldDataKind kind = FInfos->GetItem(i).DataKind();
    // The ID and the parent reference belong to the old record and are dropped. All other loaded
    // data is marked as modified so that it is written in full for the new one.
    if (kind == fdkID || kind == fdkParent) {
      f.UnLoad();
    } else if (f.IsReallyData() && f.IsLoaded()) {
      f.SetIsFlagSet(TOPField::ffModified, true);
    }
  }
  SetIsFlagSet(fIsNew, true);
  SetIsFlagSet(fModified, true);
}

TOPObject* TOPObject::DoubleObj(bool childs_too) {
  TOPPtr<TOPObject> copy = Clone();
  copy->MakeNew(childs_too);
  // The copy gets its place and parent before it is posted, and AfterDouble can still adjust it
  // before anything is stored.
  copy->MoveDirect(FNextSibling, Parent());
  AfterDouble(copy.get());
  copy->Post();
  TOPObject* result = copy.release();  // owned by the parent now (by the caller without one)
  result->PostChilds();
  return result;
}

void TOPObject::Detach() {
  if (!Parent()) return;
  // Saved while the ancestors can still be reached. Without a parent, Context() reads this
  // object's own FContext, which might be empty or outdated.
  FContext = Context();
  SetParent(nullptr);
}

void TOPObject::PostWithOwnObjects() {
  // The object is stored before its sub-objects, so that its ID exists when they refer to it.
  if (IsNew() || IsModified() || IsLocked()) Post();
  PostOwnObjects();
}

void TOPObject::PostWithChilds() {
  PostWithOwnObjects();
  PostChilds();
}

namespace {
void PostSubObjects(TOPObjectBase* owner) {
  TOPObjectBase* sub = nullptr;
  // Sub-objects not yet allocated have nothing to post and are not created here. A node that is
  // neither record nor list is searched in turn for records below it.
  for (int i = 0; owner->EnumSubs(i, sub, false); ++i) {
    if (!sub) continue;
    if (TOPObject* o = sub->AsObject()) {
      o->PostWithChilds();
    } else if (TOPObjList* list = sub->AsList()) {
      // One sort after the whole list is posted gives the order that sorting after every
      // single post would give, without the quadratic cost.
      bool posted = false;
      {
        ObjectFlagScope no_sort(list, TOPObjectBase::fPreventSort, true);
        for (TOPObject* c = list->GetFirstChildIfLoaded(); c; c = c->NextSibling()) {
          c->PostWithChilds();
          posted = true;
        }
      }
      // Has to follow the end of the scope above, since sorting has no effect while fPreventSort
      // is set.
      if (posted) list->Sort();
    } else {
      PostSubObjects(sub);
    }
  }
}
}  // namespace

void TOPObject::PostOwnObjects() { PostSubObjects(this); }

void TOPObject::PostChilds() {
  TOPObjHier* hier = AsHier();
  // Only hierarchic objects have children of this kind, and only those already in memory are
  // visited.
  if (!hier || !hier->FFirstChild) return;
  {
    ObjectFlagScope no_sort(this, fPreventSort, true);
    for (TOPObject* c = hier->FFirstChild; c; c = c->FNextSibling) {
      // An unchanged child is not stored again, but the walk still goes below it, because a
      // grandchild may have changes.
      if (c->IsNew() || c->IsModified() || c->IsLocked()) c->PostWithOwnObjects();
      c->PostChilds();
    }
  }
  Sort();
}

// Safe to call from several threads: std::call_once lets one of them build the comparer while the
// others wait. If building throws, the next call tries again.
std::shared_ptr<TOPObjSortComparer> TOPObject::GetComparer(const TOPClass& cls) {
  // The class comparer depends on the metadata only: built once per class.
  std::call_once(cls.comparer_once_, [&cls] { cls.comparer_ = std::make_shared<TOPObjSortComparer>(cls); });
  return cls.comparer_;
}
