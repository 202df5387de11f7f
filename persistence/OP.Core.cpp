#include "persistence/OP.Core.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/DateTime.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.WStrFct.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Filter.h"

namespace persistence::internal {
void FreeSlot(TOPFieldDataType type, uint64_t& slot);
}  // namespace persistence::internal

using persistence::internal::FreeSlot;

namespace {

bool IsNumeric(TOPFieldDataType t) {
  switch (t) {
    case fdtSmallInt:
    case fdtInteger:
    case fdtInt64:
    case fdtFloat:
    case fdtCurrency:
    case fdtDateTime:
    case fdtDate:
    case fdtTime:
    case fdtBool:
      return true;
    default:
      return false;
  }
}

bool IsSmallSlot(TOPFieldDataType t) { return t == fdtInteger || t == fdtSmallInt || t == fdtBool; }

bool OwnsHeap(TOPFieldDataType t) {
  return t == fdtString || t == fdtAnsiString || t == fdtBlob || t == fdtMemo || t == fdtAnsiMemo || t == fdtBin;
}

// The field of `obj` that `info` describes; looked up by name when `obj` is of another class.
TOPField FieldOf(TOPObject* obj, const TOPFieldInfo* info) {
  if (&obj->ObjectInfos() == info->Infos()) return TOPField(obj, info->Index());
  return obj->GetFieldByName(info->Name());
}

// Sets a flag for the lifetime of the scope and restores its former state.
class ObjectFlagScope {
 public:
  ObjectFlagScope(TOPObjectBase* obj, int flag, bool value) : obj_(obj), flag_(flag), old_(obj->GetIsFlagSet(flag)) {
    obj_->SetIsFlagSet(flag_, value);
  }
  ~ObjectFlagScope() { obj_->SetIsFlagSet(flag_, old_); }
  ObjectFlagScope(const ObjectFlagScope&) = delete;
  ObjectFlagScope& operator=(const ObjectFlagScope&) = delete;

 private:
  TOPObjectBase* obj_;
  int flag_;
  bool old_;
};

std::mutex& IDLock() {
  static std::mutex lock;
  return lock;
}
uint64_t g_id_counter = 0;  // guarded by IDLock(); never reset while the process runs

}  // namespace

QString DataTypeName(TOPFieldDataType type) {
  static const char* const kNames[] = {"fdtUnknown",  "fdtString",   "fdtAnsiString", "fdtSmallInt",
                                       "fdtInteger",  "fdtInt64",    "fdtFloat",      "fdtCurrency",
                                       "fdtDateTime", "fdtDate",     "fdtTime",       "fdtBlob",
                                       "fdtMemo",     "fdtAnsiMemo", "fdtBin",        "fdtBool"};
  return QString::fromLatin1(kNames[type <= fdtBool ? type : 0]);
}

// ---------------------------------------------------------------------------------------------
// Class references

TOPClass::TOPClass(const char16_t* name, const TOPClass* parent, Factory factory, bool is_object,
                   std::vector<TOPDeclaration> class_decls, std::vector<TOPFieldDecl> own_fields)
    : name_(QString::fromUtf16(name)),
      parent_(parent),
      factory_(factory),
      depth_(parent ? parent->depth_ + 1 : 0),
      class_decls_(std::move(class_decls)),
      own_fields_(std::move(own_fields)) {
  if (is_object) infos_ = std::make_unique<TOPObjectInfos>(this);
}

TOPClass::~TOPClass() = default;

bool TOPClass::InheritsFrom(const TOPClass& other) const {
  for (const TOPClass* c = this; c; c = c->parent_)
    if (c == &other) return true;
  return false;
}

TOPPtr<TOPObjectBase> TOPClass::Create(std::nullptr_t, TOPContext* context) const {
  if (!factory_) throw EOPError(QStringLiteral("Cannot create an object of the abstract class %1.").arg(name_));
  return TOPPtr<TOPObjectBase>(factory_(context));
}

TOPObjectBase* TOPClass::Create(TOPObjectBase* parent, TOPContext* context) const {
  if (!parent) throw EOPInvalidParent(QStringLiteral("Cannot create an object of class %1 under no parent.").arg(name_));
  TOPPtr<TOPObjectBase> obj = Create(nullptr, context);
  obj->SetParent(parent);  // a failure frees the new object
  return obj.release();
}

const TOPClass& TOPObjectBase::ClassType() {
  static const TOPClass cls(u"TOPObjectBase", nullptr, nullptr, false, {}, {});
  return cls;
}
const TOPClass& TOPObject::ClassType() {
  static const TOPClass cls(u"TOPObject", &TOPObjectBase::ClassType(), nullptr, true, {}, {});
  return cls;
}
const TOPClass& TOPObjHier::ClassType() {
  static const TOPClass cls(u"TOPObjHier", &TOPObject::ClassType(), nullptr, true, {}, {});
  return cls;
}
const TOPClass& TOPObjList::ClassType() {
  static const TOPClass cls(u"TOPObjList", &TOPObjectBase::ClassType(),
                            [](TOPContext* c) -> TOPObjectBase* { return new TOPObjList(c); }, false, {}, {});
  return cls;
}
const TOPClass& TOPObjListUni::ClassType() {
  static const TOPClass cls(u"TOPObjListUni", &TOPObjList::ClassType(),
                            [](TOPContext* c) -> TOPObjectBase* { return new TOPObjListUni(c); }, false, {}, {});
  return cls;
}
const TOPClass& TOPContextSection::ClassType() {
  static const TOPClass cls(u"TOPContextSection", &TOPObjectBase::ClassType(),
                            [](TOPContext* c) -> TOPObjectBase* { return new TOPContextSection(c); }, false, {}, {});
  return cls;
}
const TOPClass& TOPContext::ClassType() {
  static const TOPClass cls(u"TOPContext", &TOPObjectBase::ClassType(), nullptr, false, {}, {});
  return cls;
}
const TOPClass& TOPContextNull::ClassType() {
  static const TOPClass cls(u"TOPContextNull", &TOPContext::ClassType(), nullptr, false, {}, {});
  return cls;
}

// ---------------------------------------------------------------------------------------------
// Field infos

int32_t TOPFieldInfo::LoadGroup() const {
  switch (FField.DataKind) {
    case fdkData:
      return FField.LoadGroup;
    case fdkCalculated:
    case fdkPermeable:
      return -1;
    default:
      return 0;
  }
}

bool TOPFieldInfo::IsBlob() const {
  return FField.DataType == fdtBlob || FField.DataType == fdtMemo || FField.DataType == fdtAnsiMemo;
}

bool TOPFieldInfo::IsStringType() const {
  return FField.DataType == fdtString || FField.DataType == fdtAnsiString || FField.DataType == fdtBin;
}

bool TOPFieldInfo::IsInCaseInsensitivIndex() const {
  const TOPIndexInfos& idx = FInfos->IndexInfos();
  for (int i = 0; i < idx.Count(); ++i) {
    const TOPIndexInfo& ii = idx.GetItem(i);
    if (!ii.Kind().Contains(ikCaseSensitive) && ii.FindField(Name()) >= 0) return true;
  }
  return false;
}

uint32_t TOPFieldInfo::BufferSize() const {
  switch (FField.DataType) {
    case fdtString:
      return 2 * FField.DataSize;
    case fdtAnsiString:
      return FField.DataSize;
    case fdtSmallInt:
    case fdtBool:
      return 2;
    case fdtInteger:
    case fdtDate:
    case fdtTime:
      return 4;
    case fdtInt64:
    case fdtFloat:
    case fdtCurrency:
    case fdtDateTime:
      return 8;
    case fdtBin:
      return DBDataSize();
    default:
      return 0;
  }
}

QString TOPFieldInfo::DisplayLabel() const { return Name(); }

QString TOPFieldInfo::FieldClassName() const {
  static const char* const kNames[] = {"TOPField",         "TOPStringField",   "TOPAnsiStringField", "TOPSmallIntField",
                                       "TOPIntegerField",  "TOPLargeIntField", "TOPFloatField",      "TOPCurrencyField",
                                       "TOPDateTimeField", "TOPDateField",     "TOPTimeField",       "TOPBlobField",
                                       "TOPMemoField",     "TOPAnsiMemoField", "TOPBytesField",      "TOPBooleanField"};
  return QString::fromLatin1(kNames[FField.DataType <= fdtBool ? FField.DataType : 0]);
}

TOPField TOPFieldInfo::GetField(TOPObject* instance) const { return FieldOf(instance, this); }

// ---------------------------------------------------------------------------------------------
// Index infos

bool TOPIndexField::Descending() const { return FParent->Kind().Contains(ikDescending); }
bool TOPIndexField::CaseSensitiv() const { return FParent->Kind().Contains(ikCaseSensitive); }

QString TOPIndexInfo::Name() const {
  if (FName.isEmpty() && FPosition == 0) return QStringLiteral("IndID");
  return FName;
}

QStringList TOPIndexInfo::FieldNames() const {
  QStringList names;
  for (const TOPIndexField& f : FFields) names << f.Name();
  return names;
}

TOPSortRec TOPIndexInfo::SortRec() const {
  TOPSortRec rec;
  for (const TOPIndexField& f : FFields) rec.Add(f.Name(), f.Descending(), f.CaseSensitiv());
  return rec;
}

int TOPIndexInfo::FindField(const QString& name) const {
  for (size_t i = 0; i < FFields.size(); ++i)
    if (FFields[i].Name().compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

void TOPIndexInfo::AddField(const TOPFieldInfo* field, uint16_t field_idx) {
  for (TOPIndexField& f : FFields) {
    if (f.FField == field) {
      f.FIdx = field_idx;
      return;
    }
  }
  FFields.emplace_back(this, field, field_idx);
}

int TOPIndexInfos::RealCount() const {
  int n = 0;
  for (const auto& i : FItems) n += i->IsCalculated() ? 0 : 1;
  return n;
}

const TOPIndexInfo& TOPIndexInfos::GetRealItem(int index) const {
  if (index < 0 || index >= Count()) throw EListError(index);
  return *FItems[index];
}

const TOPIndexInfo* TOPIndexInfos::RealMainSortIndex() const {
  return FMainSortIndex && !FMainSortIndex->IsCalculated() ? FMainSortIndex : nullptr;
}

void TOPIndexInfos::AddFieldToIndex(const TOPFieldInfo* field, uint16_t index_idx, uint16_t field_idx) {
  for (auto& i : FItems) {
    if (i->Idx() == index_idx) {
      i->AddField(field, field_idx);
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Sort records

TOPSortEntry TOPSortEntry::Create(const QString& text) {
  TOPSortEntry e;
  const qsizetype open = text.indexOf(u'(');
  if (open < 0) {
    e.Name = text;
    return e;
  }
  e.Name = text.left(open);
  for (qsizetype i = open + 1; i < text.size() && text[i] != u')'; ++i) {
    const QChar c = text[i];
    if (c == u'C' || c == u'c') e.CaseSensitiv = true;
    if (c == u'D' || c == u'd') e.Descending = true;
  }
  return e;
}

QString SortRecToStr(const TOPSortRec& rec) {
  QStringList parts;
  for (const TOPSortEntry& e : rec.Entries) {
    QString s = e.Name;
    if (e.CaseSensitiv || e.Descending) {
      s += u'(';
      if (e.CaseSensitiv) s += u'C';
      if (e.CaseSensitiv && e.Descending) s += u',';
      if (e.Descending) s += u'D';
      s += u')';
    }
    parts << s;
  }
  return parts.join(u';');
}

QString SortRecNames(const TOPSortRec& rec) {
  QStringList parts;
  for (const TOPSortEntry& e : rec.Entries) parts << e.Name;
  return parts.join(u';');
}

TOPSortRec StrToSortRec(const QString& text) {
  TOPSortRec rec;
  for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) rec.Entries.push_back(TOPSortEntry::Create(part));
  return rec;
}

// ---------------------------------------------------------------------------------------------
// Object infos

TOPObjectInfos::TOPObjectInfos(const TOPClass* parent) : FParent(parent) {
  if (FParent) InitInfos();
}

void TOPObjectInfos::InitInfos() {
  // 1. Class declarations, in declared order.
  uint16_t next_index = 0;
  for (const TOPDeclaration& d : FParent->ClassDecls()) {
    switch (d.kind) {
      case TOPDeclaration::kIndex: {
        TOPIndexKinds kind = d.index_kinds;
        if (next_index == 0) kind.Include(ikUnique);
        auto info = std::make_unique<TOPIndexInfo>(next_index++, QString::fromUtf16(d.text), kind);
        if (kind.Contains(ikMainSort)) FIndexInfos.FMainSortIndex = info.get();
        FIndexInfos.FItems.push_back(std::move(info));
        break;
      }
      case TOPDeclaration::kTable:
        FTableName = QString::fromUtf16(d.text);
        break;
      case TOPDeclaration::kGlobal:
        FIsGlobalObject = true;
        break;
      case TOPDeclaration::kProxy:
        FIsProxy = true;
        break;
      default:
        break;
    }
  }
  // 2. Default table name: the class name without its first letter.
  if (FTableName.isEmpty()) FTableName = FParent->ClassName().mid(1);
  // 3. Fields: the class's own first, then those of its ancestors.
  FBlockStart.assign(FParent->Depth() + 1, 0);
  int slot = 0;  // field index; byte offsets are laid out below
  for (const TOPClass* cls = FParent; cls; cls = cls->ClassParent()) {
    FBlockStart[cls->Depth()] = slot;
    for (const TOPFieldDecl& decl : cls->OwnFields()) {
      TOPFieldRec rec;
      rec.Name = QString::fromUtf16(decl.member).mid(1);
      rec.DataType = decl.type;
      rec.Offset = slot++;
      auto info = std::make_unique<TOPFieldInfo>(this, static_cast<int>(FItems.size()), std::move(rec));
      TOPFieldRec& r = info->FField;
      for (const TOPDeclaration& d : decl.decls) {
        switch (d.kind) {
          case TOPDeclaration::kFieldName:
            if (d.text && *d.text) r.Name = QString::fromUtf16(d.text);
            break;
          case TOPDeclaration::kSize:
            if (r.DataType == fdtString || r.DataType == fdtAnsiString || r.DataType == fdtBin)
              r.DataSize = static_cast<uint32_t>(d.a);
            break;
          case TOPDeclaration::kLoadKind:
            r.LoadKind = static_cast<TOPFieldLoadKind>(d.a);
            break;
          case TOPDeclaration::kLoadGroup:
            r.LoadGroup = static_cast<int32_t>(d.a);
            break;
          case TOPDeclaration::kDataKind:
            r.DataKind = static_cast<TOPFieldDataKind>(d.a);
            break;
          case TOPDeclaration::kFieldIndex:
            FIndexInfos.AddFieldToIndex(info.get(), static_cast<uint16_t>(d.a), static_cast<uint16_t>(d.b));
            break;
          case TOPDeclaration::kCodePage:
            r.AnsiCodePage = static_cast<uint32_t>(d.a);
            break;
          case TOPDeclaration::kKeepBackup:
            r.KeepBackup = true;
            break;
          default:
            break;
        }
      }
      if (r.DataKind == fdkID || r.DataKind == fdkGlobal) r.Required = true;
      if (r.DataKind == fdkCalculated || r.DataKind == fdkID || r.DataKind == fdkParent || r.DataKind == fdkGlobal ||
          r.DataKind == fdkPermeable)
        r.LoadGroup = 0;
      FFieldDataKinds.Include(r.DataKind);
      FItems.push_back(std::move(info));
    }
  }
  // 4. Indexes ordered by number, their fields by position.
  auto& items = FIndexInfos.FItems;
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a->Idx() < b->Idx(); });
  for (size_t i = 0; i < items.size(); ++i) {
    items[i]->FPosition = static_cast<int>(i);
    std::stable_sort(items[i]->FFields.begin(), items[i]->FFields.end(),
                     [](const TOPIndexField& a, const TOPIndexField& b) { return a.Idx() < b.Idx(); });
  }
  // Slot block: 8-byte slots first, then the 4-byte ones, then one flag byte per field.
  int offset = 0;
  for (auto& f : FItems)
    if (!IsSmallSlot(f->DataType())) f->FField.Offset = std::exchange(offset, offset + 8);
  for (auto& f : FItems)
    if (IsSmallSlot(f->DataType())) f->FField.Offset = std::exchange(offset, offset + 4);
  FFlagsOffset = offset;
  FBlockBytes = (offset + static_cast<int>(FItems.size()) + 7) / 8 * 8;
  // Lookups used on every object.
  FFieldIndex.reserve(static_cast<qsizetype>(FItems.size()));
  FInitialFlags.assign(FItems.size(), 0);
  for (const auto& f : FItems) {
    FFieldIndex.insert(f->Name().toUpper(), f.get());
    FByKind[f->DataKind()].push_back(f->Index());
    if (IsNumeric(f->DataType())) FInitialFlags[f->Index()] = 1u << TOPField::ffNull;
    if (OwnsHeap(f->DataType())) FPointerSlots.push_back(f->Index());
    if (FSortField < 0 && f->DataKind() == fdkSortID &&
        (f->DataType() == fdtSmallInt || f->DataType() == fdtInteger || f->DataType() == fdtInt64 ||
         f->DataType() == fdtFloat || f->DataType() == fdtCurrency))
      FSortField = f->Index();
  }
}

const TOPFieldInfo* TOPObjectInfos::Find(int index) const {
  return index >= 0 && index < Count() ? FItems[index].get() : nullptr;
}

const TOPFieldInfo* TOPObjectInfos::Find(const QString& name) const { return FFieldIndex.value(name.toUpper()); }

const TOPFieldInfo& TOPObjectInfos::FieldByName(const QString& name) const {
  const TOPFieldInfo* f = Find(name);
  if (!f) throw EOPFieldInfoNotFound(QStringLiteral("FieldInfo \"%1\" not found.").arg(name));
  return *f;
}

QString TOPObjectInfos::DBFieldsStr() const {
  static const char* const kDef[] = {"",
                                     "TWideStringField",
                                     "TStringField",
                                     "TSmallIntField",
                                     "TIntegerField",
                                     "TLargeIntField",
                                     "TFloatField",
                                     "TCurrencyField",
                                     "TDateTimeField",
                                     "TDateField",
                                     "TTimeField",
                                     "TBlobField",
                                     "TWideMemoField",
                                     "TMemoField",
                                     "TBytesField",
                                     "TBooleanField"};
  QStringList lines;
  for (const auto& f : FItems) {
    const TOPFieldDataType t = f->DataType();
    if (t == fdtUnknown || t > fdtBool) continue;
    lines << QStringLiteral("object %1: %2").arg(f->Name(), QString::fromLatin1(kDef[t]));
    lines << QStringLiteral("  FieldName = '%1'").arg(f->Name());
    if (f->DataKind() == fdkCalculated) lines << QStringLiteral("  FieldKind=fkInternalCalc");
    if (f->DataKind() == fdkCalculated || f->DataKind() == fdkID) lines << QStringLiteral("  ReadOnly=TRUE");
    if (f->DataKind() == fdkData && f->Required()) lines << QStringLiteral("  Required=TRUE");
    if (t == fdtString || t == fdtAnsiString || t == fdtBin) lines << QStringLiteral("  Size = %1").arg(f->DataSize());
    lines << QStringLiteral("end");
  }
  return lines.join(QStringLiteral("\r\n"));
}

std::unique_ptr<TOPObjectInfos> TOPObjectInfos::CreateDataInfos() const {
  auto copy = std::make_unique<TOPObjectInfos>(nullptr);
  copy->FParent = FParent;
  copy->FTableName = FTableName;
  copy->FIsGlobalObject = FIsGlobalObject;
  copy->FIsProxy = FIsProxy;
  for (const auto& f : FItems) {
    if (!f->IsReallyData()) continue;
    auto info = std::make_unique<TOPFieldInfo>(copy.get(), copy->Count(), f->Rec());
    copy->FFieldIndex.insert(info->Name().toUpper(), info.get());
    copy->FItems.push_back(std::move(info));
  }
  for (const auto& ii : FIndexInfos.FItems) {
    auto idx = std::make_unique<TOPIndexInfo>(ii->Idx(), ii->FName, ii->Kind());
    idx->FPosition = ii->FPosition;
    for (const TOPIndexField& f : ii->Fields())
      if (const TOPFieldInfo* mine = copy->Find(f.Name())) idx->AddField(mine, f.Idx());
    if (FIndexInfos.FMainSortIndex == ii.get()) copy->FIndexInfos.FMainSortIndex = idx.get();
    copy->FIndexInfos.FItems.push_back(std::move(idx));
  }
  return copy;
}

// ---------------------------------------------------------------------------------------------
// Observers

TOPLink::~TOPLink() { RemoveAllLinks(); }

void TOPLink::Notify(TOPObjectBase* obj, TOPLinkNotify kind, void* context) {
  (void)context;
  if (kind == Destroy) RemoveObject(obj);
}

void TOPLink::AddObject(TOPObjectBase* obj) { FLink = new TLink{FLink, obj}; }

void TOPLink::RemoveObject(TOPObjectBase* obj) {
  TLink** p = &FLink;
  while (*p) {
    if ((*p)->Link == obj) {
      TLink* dead = *p;
      *p = dead->Next;
      delete dead;
    } else {
      p = &(*p)->Next;
    }
  }
}

void TOPLink::EnumObjects(const TEnumLinksFunc& func) const {
  for (TLink* l = FLink; l;) {
    TLink* next = l->Next;
    if (!func(l->Link)) return;
    l = next;
  }
}

int TOPLink::LinkCount() const {
  int n = 0;
  for (TLink* l = FLink; l; l = l->Next) ++n;
  return n;
}

void TOPLink::NotiyObjects(TOPObjectNotify kind) {
  for (TLink* l = FLink; l;) {
    TLink* next = l->Next;
    l->Link->ObjectNotify(kind);
    l = next;
  }
}

void TOPLink::RemoveAllLinks() {
  while (FLink) FLink->Link->RemoveLink(this);
}

void TOPLinkDelegate::Notify(TOPObjectBase* obj, TOPLinkNotify kind, void* context) {
  if (OnNotify) OnNotify(this, obj, kind, context);
  TOPLink::Notify(obj, kind, context);
}

// ---------------------------------------------------------------------------------------------
// Persistent object base

TOPObjectBase::~TOPObjectBase() {
  delete FOwned;
  // Reached through Free() only; the chain is already empty then.
  while (FLink) {
    TLink* l = FLink;
    FLink = l->Next;
    l->Link->RemoveObject(this);
    delete l;
  }
}

void TOPObjectBase::operator delete(TOPObjectBase* p, std::destroying_delete_t) {
  const uint32_t pooled = p->FBlockSize;
  p->~TOPObjectBase();
  if (pooled)
    persistence::internal::FreeRecord(p, pooled);
  else
    ::operator delete(p);
}

QString TOPObjectBase::ClassName() const { return ClassInfo().ClassName(); }

void TOPObjectBase::Free() {
  if (GetIsFlagSet(fDestroying)) return;
  SetIsFlagSet(fDestroying, true);
  NotifyLinks(DestroyBegin);
  Clear();
  SetParent(nullptr);
  NotifyLinks(Destroy);
  // Observers that did not drop the object themselves lose it here, so no chain keeps a
  // pointer to freed memory.
  while (FLink) {
    TLink* l = FLink;
    FLink = l->Next;
    l->Link->RemoveObject(this);
    delete l;
  }
  delete this;
}

namespace persistence::internal {
void SetPooledSize(TOPObjectBase* obj, size_t size) { obj->FBlockSize = static_cast<uint32_t>(size); }

PendingBlock& PendingSlotBlock() {
  thread_local PendingBlock block;
  return block;
}
}  // namespace persistence::internal

namespace {
constexpr int kSlotsInline = 15;  // internal flag bit: the slot block lives in the object's allocation
}

void TOPObjectBase::SetIsFlagSet(int index, bool value) {
  if (index < 0 || index > 14) return;
  FFlags = value ? (FFlags | (1u << index)) : (FFlags & ~(1u << index));
}

void TOPObjectBase::SetParent(TOPObjectBase* value) {
  if (value == FParent) return;
  if (value == this) throw EOPInvalidParent(QStringLiteral("TOPObjectBase.SetParent Value = Self"));
  if (value)
    value->InsertItem(this);
  else
    FParent->RemoveItem(this);
}

TOPContext* TOPObjectBase::Context() const {
  const TOPObjectBase* o = this;
  while (o->FParent && !o->GetIsFlagSet(fContextBreak)) o = o->FParent;
  return o->FContext;
}

void TOPObjectBase::SetContext(TOPContext* value) {
  FContext = value;
  for (TOPObject* c = GetFirstChild(); c; c = c->FNextSibling) c->SetContext(value);
}

TOPProvider* TOPObjectBase::GetProvider() const {
  TOPContext* c = Context();
  return c ? c->GetProvider() : nullptr;
}

TOPObject* TOPObjectBase::GetParentObj() const {
  for (TOPObjectBase* p = FParent; p; p = p->FParent)
    if (TOPObject* o = p->AsObject()) return o;
  return nullptr;
}

TOPObject* TOPObjectBase::GetGlobalObj() const {
  for (TOPObjectBase* p = FParent; p; p = p->FParent) {
    TOPObject* o = p->AsObject();
    if (o && o->ObjectInfos().IsGlobalObject()) return o;
  }
  return nullptr;
}

TOPObjectBase* TOPObjectBase::GetSpecialParent(const TOPClass& cls) const {
  for (TOPObjectBase* p = FParent; p; p = p->FParent)
    if (p->InheritsFrom(cls)) return p;
  return nullptr;
}

int TOPObjectBase::MaxEnumerationElements() const {
  TOPProvider* p = GetProvider();
  return p ? p->GetMaxEnumerationElements() : 65535;
}

TOPObject* TOPObjectBase::GetFirstChild() { return nullptr; }
bool TOPObjectBase::GetHasChildren() { return GetFirstChild() != nullptr; }

int TOPObjectBase::Count() {
  int n = 0;
  for (TOPObject* c = GetFirstChild(); c; c = c->FNextSibling) ++n;
  return n;
}

int TOPObjectBase::IndexOf(const TOPObjectBase* obj) {
  int i = 0;
  for (TOPObject* c = GetFirstChild(); c; c = c->FNextSibling, ++i)
    if (c == obj) return i;
  return -1;
}

TOPObject* TOPObjectBase::GetItems(int index) {
  if (index < 0) return nullptr;
  TOPObject* c = GetFirstChild();
  for (; c && index > 0; --index) c = c->FNextSibling;
  return c;
}

TOPObject* TOPObjectBase::LastChild() {
  EnsureChildrenLoaded();
  return GetLastChildIfLoaded();
}

void TOPObjectBase::Clear() {
  FreeChildren();
  SetIsFlagSet(fIsLoaded, false);
}

void TOPObjectBase::FreeChildren() {
  for (TOPObject* c = GetFirstChildIfLoaded(); c;) {
    TOPObject* next = c->FNextSibling;
    c->Free();
    c = next;
  }
  TOPObjectBase* sub = nullptr;
  for (int i = 0; EnumSubs(i, sub, false); ++i)
    if (sub) sub->Free();
  // Whatever else this object owns (each Free takes the object off the list).
  while (FOwned && !FOwned->empty()) FOwned->back()->Free();
}

bool TOPObjectBase::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  (void)index;
  (void)must_allocate;
  child = nullptr;
  return false;
}

bool TOPObjectBase::EnumSubNames(int index, QString& name) {
  (void)index;
  name.clear();
  return false;
}

bool TOPObjectBase::GetNamedInParent(QString& name) const {
  name.clear();
  if (!FParent) return false;
  TOPObjectBase* sub = nullptr;
  for (int i = 0; FParent->EnumSubs(i, sub, false); ++i)
    if (sub == this) return FParent->EnumSubNames(i, name);
  return false;
}

void TOPObjectBase::AddLink(TOPLink* link) {
  FLink = new TLink{FLink, link};
  link->AddObject(this);
}

bool TOPObjectBase::RemoveLink(TOPLink* link) {
  bool removed = false;
  TLink** p = &FLink;
  while (*p) {
    if ((*p)->Link == link) {
      TLink* dead = *p;
      *p = dead->Next;
      delete dead;
      removed = true;
    } else {
      p = &(*p)->Next;
    }
  }
  link->RemoveObject(this);
  return removed;
}

void TOPObjectBase::NotifyLinks(TOPLinkNotify kind, void* data) {
  for (TLink* l = FLink; l;) {
    TLink* next = l->Next;
    l->Link->Notify(this, kind, data);
    l = next;
  }
}

void TOPObjectBase::EnumLinks(const TEnumLinksFunc& func) const {
  for (TLink* l = FLink; l;) {
    TLink* next = l->Next;
    if (!func(l->Link)) return;
    l = next;
  }
}

void TOPObjectBase::EnumLinks(const TOPLink::TEnumLinksFunc& func) const {
  for (TLink* l = FLink; l; l = l->Next) l->Link->EnumObjects(func);
}

TOPObjectBase* TOPObjectBase::FindOptData(const TOPClass& cls, bool force_create, bool inherited_allowed) {
  TOPObjectBase* found = nullptr;
  for (TLink* l = FLink; l; l = l->Next) {
    TOPObjectBase* match = nullptr;
    l->Link->EnumObjects([&](TOPObjectBase* o) {
      if (&o->ClassInfo() == &cls || (inherited_allowed && o->InheritsFrom(cls))) {
        match = o;
        return false;
      }
      return true;
    });
    if (match) found = match;
  }
  if (!found && force_create) found = cls.Create(this, nullptr);
  return found;
}

void TOPObjectBase::ObjectNotify(TOPObjectNotify kind) {
  (void)kind;
  SetIsFlagSet(fIsLocked, false);
}

void TOPObjectBase::EnumItems(const TEnumItemProc& item_start, bool enum_unallocated) {
  EnumItems(item_start, {}, enum_unallocated);
}

void TOPObjectBase::EnumItems(const TEnumItemProc& item_start, const TEnumItemProc& item_end, bool enum_unallocated) {
  TOPObject* self = AsObject();
  if (self && item_start) item_start(self);
  for (TOPObject* c = enum_unallocated ? GetFirstChild() : GetFirstChildIfLoaded(); c; c = c->FNextSibling)
    c->EnumItems(item_start, item_end, enum_unallocated);
  if (self && item_end) item_end(self);
}

bool TOPObjectBase::EnumRecursiv(const TOPObjEnumProc& proc) {
  const int code = proc(this, true);
  if (code == 1) return true;
  if (code == 2) return false;
  TOPObjectBase* sub = nullptr;
  for (int i = 0; EnumSubs(i, sub, true); ++i)
    if (sub && !sub->EnumRecursiv(proc)) return false;
  if (TOPObjList* list = AsList(); list && !list->IsLoaded()) list->Load();
  for (TOPObject* c = GetFirstChild(); c;) {
    TOPObject* next = c->FNextSibling;
    if (!c->EnumRecursiv(proc)) return false;
    c = next;
  }
  return proc(this, false) != 2;
}

void TOPObjectBase::Delete(const TOPDeleteEvent& on_delete) {
  TOPProvider* prov = GetProvider();
  if (prov) prov->TransactionStart();
  try {
    DoDelete(on_delete);
  } catch (...) {
    if (prov) prov->TransactionRollback();
    throw;
  }
  if (prov) prov->TransactionCommit();
}

void TOPObjectBase::DoDelete(const TOPDeleteEvent& on_delete) {
  SetIsFlagSet(fDeleting, true);
  try {
    if (TOPObject* o = AsObject()) {
      o->CheckWritable();
      NotifyLinks(BeforeDelete);
      if (TOPProvider* prov = GetProvider()) prov->UnlockObject(o, true);
    }
    DeleteWithChildren(on_delete);
    NotifyLinks(AfterDelete);
  } catch (...) {
    SetIsFlagSet(fDeleting, false);
    throw;
  }
  Free();
}

void TOPObjectBase::DeleteWithChildren(const TOPDeleteEvent& on_delete) {
  EnsureChildrenLoaded();
  for (TOPObject* c = GetLastChildIfLoaded(); c;) {
    TOPObject* prev = c->FPrevSibling;
    c->DoDelete(on_delete);
    c = prev;
  }
  TOPObjectBase* sub = nullptr;
  for (int i = 0; EnumSubs(i, sub, true); ++i) {
    if (!sub) continue;
    if (TOPObjList* list = sub->AsList(); list && !list->IsLoaded()) list->Load();
    sub->DoDelete(on_delete);
  }
  TOPProvider* prov = GetProvider();
  TOPObject* self = AsObject();
  if (prov && self && !self->IsNew() && !self->ObjectInfos().IsProxy()) prov->DeleteObject(self);
  if (on_delete) on_delete(this);
}

void TOPObjectBase::DeleteChildren(const TOPDeleteEvent& on_delete) {
  while (TOPObject* c = GetFirstChild()) c->Delete(on_delete);
}

TOPObject* TOPObjectBase::Locate(const QString& fields, const QVariant& values, TOPLocateOptions options,
                                 TOPObject* start_from) {
  TOPObject* found = nullptr;
  Locate(fields, values, options, start_from, found);
  return found;
}

bool TOPObjectBase::Locate(const QString& fields, const QVariant& values, TOPLocateOptions options,
                           TOPObject* start_from, TOPObject*& result) {
  TOPObject* start = (start_from && start_from->FParent == this) ? start_from : GetFirstChild();
  if (!start) return false;
  const TOPFieldsLocateComparer cmp(start->ClassInfo(), fields, values, options);
  for (TOPObject* o = start; o; o = o->FNextSibling) {
    if (cmp.Match(o)) {
      result = o;
      return true;
    }
  }
  return false;
}

void TOPObjectBase::SortChildren(TOPObject*& head, TOPObject*& tail) {
  if (GetIsFlagSet(fPreventSort) || !head || !head->FNextSibling) return;
  std::shared_ptr<TOPObjSortComparer> cmp = GetSortComparer();
  if (!cmp) cmp = TOPObject::GetComparer(head->ClassInfo());
  SortChain(head, tail, [&cmp](TOPObject* a, TOPObject* b) { return cmp->Compare(a, b); });
}

void TOPObjectBase::SortChain(TOPObject*& head, TOPObject*& tail,
                              const std::function<int(TOPObject*, TOPObject*)>& cmp) {
  if (GetIsFlagSet(fPreventSort) || !head || !head->FNextSibling || !cmp) return;
  NotifyLinks(BeforeSort);
  bool sorted = true;
  for (TOPObject* o = head; sorted && o->FNextSibling; o = o->FNextSibling) sorted = cmp(o, o->FNextSibling) <= 0;
  if (sorted) {  // the usual case after posting in order: nothing to relink
    NotifyLinks(AfterSort);
    return;
  }
  std::vector<TOPObject*> items;
  for (TOPObject* o = head; o; o = o->FNextSibling) items.push_back(o);
  std::stable_sort(items.begin(), items.end(), [&cmp](TOPObject* a, TOPObject* b) { return cmp(a, b) < 0; });
  for (size_t i = 0; i < items.size(); ++i) {
    items[i]->FPrevSibling = i > 0 ? items[i - 1] : nullptr;
    items[i]->FNextSibling = i + 1 < items.size() ? items[i + 1] : nullptr;
  }
  head = items.front();
  tail = items.back();
  NotifyLinks(AfterSort);
}

void TOPObjectBase::ChainAppend(TOPObject*& head, TOPObject*& tail, TOPObject* obj) {
  obj->FPrevSibling = tail;
  obj->FNextSibling = nullptr;
  if (tail)
    tail->FNextSibling = obj;
  else
    head = obj;
  tail = obj;
}

void TOPObjectBase::ChainUnlink(TOPObject*& head, TOPObject*& tail, TOPObject* obj) {
  if (obj->FPrevSibling)
    obj->FPrevSibling->FNextSibling = obj->FNextSibling;
  else
    head = obj->FNextSibling;
  if (obj->FNextSibling)
    obj->FNextSibling->FPrevSibling = obj->FPrevSibling;
  else
    tail = obj->FPrevSibling;
  obj->FPrevSibling = obj->FNextSibling = nullptr;
}

void TOPObjectBase::ChainInsertBefore(TOPObject*& head, TOPObject*& tail, TOPObject* obj, TOPObject* next) {
  if (!next) {
    ChainAppend(head, tail, obj);
    return;
  }
  obj->FNextSibling = next;
  obj->FPrevSibling = next->FPrevSibling;
  if (next->FPrevSibling)
    next->FPrevSibling->FNextSibling = obj;
  else
    head = obj;
  next->FPrevSibling = obj;
}

void TOPObjectBase::MarkParentsChildModified() {
  for (TOPObjectBase* p = FParent; p; p = p->FParent) {
    p->SetIsFlagSet(fChildModified, true);
    p->ChildModified();
  }
}

void TOPObjectBase::ItemRemoved(TOPObjectBase* child) { NotifyLinks(::ItemRemoved, child); }
void TOPObjectBase::ItemAdded(TOPObjectBase* child) { NotifyLinks(::ItemAdded, child); }

void TOPObjectBase::RemoveItem(TOPObjectBase* child) {
  if (child->FParent != this) return;
  child->FParent = nullptr;
  ForgetOwned(child);
  ItemRemoved(child);
}

void TOPObjectBase::InsertItem(TOPObjectBase* child) {
  if (child->FParent) child->FParent->RemoveItem(child);
  child->FParent = this;
  AdoptOwned(child);
  ItemAdded(child);
}

void TOPObjectBase::AdoptOwned(TOPObjectBase* child) {
  if (!FOwned) FOwned = new std::vector<TOPObjectBase*>();
  FOwned->push_back(child);
}

void TOPObjectBase::ForgetOwned(TOPObjectBase* child) {
  if (!FOwned) return;
  // Searched from the end: freeing all owned objects goes last to first, each found at once.
  const auto it = std::find(FOwned->rbegin(), FOwned->rend(), child);
  if (it != FOwned->rend()) FOwned->erase(std::next(it).base());
}

// ---------------------------------------------------------------------------------------------
// Persistent record object

TOPObject::TOPObject(TOPContext* context, const TOPClass& cls) : TOPObjectBase(context), FInfos(cls.Infos()) {
  if (!FInfos) throw EOPError(QStringLiteral("Class %1 has no persistence metadata.").arg(cls.ClassName()));
  const size_t n = static_cast<size_t>(FInfos->Count());
  persistence::internal::PendingBlock& pending = persistence::internal::PendingSlotBlock();
  const bool use_pending = pending.data && pending.size == static_cast<size_t>(FInfos->FBlockBytes);
  unsigned char* given = pending.data;
  pending = {};
  if (use_pending) {
    FSlots = given;
    std::memset(FSlots, 0, FInfos->FBlockBytes);
    FFlags |= 1u << kSlotsInline;
  } else {
    FSlots = static_cast<unsigned char*>(std::calloc(FInfos->FBlockBytes ? FInfos->FBlockBytes : 8, 1));
    if (!FSlots) throw std::bad_alloc();
  }
  if (n) std::memcpy(FSlots + FInfos->FFlagsOffset, FInfos->FInitialFlags.data(), n);
  SetIsFlagSet(fIsNew, true);
}

TOPObject::~TOPObject() { FreeSlots(); }

void TOPObject::FreeSlots() {
  if (!FSlots) return;
  for (int i : FInfos->FPointerSlots) {
    const TOPFieldInfo& info = FInfos->GetItem(i);
    FreeSlot(info.DataType(), *reinterpret_cast<uint64_t*>(FSlots + info.Offset()));
  }
  if (!(FFlags & (1u << kSlotsInline))) std::free(FSlots);
  FSlots = nullptr;
}

QString TOPObject::TableName() const { return FInfos->TableName(); }

TOPObject* TOPObject::GetNext() { return FNextSibling; }
TOPObject* TOPObject::GetPrevious() { return FPrevSibling; }

int TOPObject::Index() const { return Parent() ? Parent()->IndexOf(this) : -1; }

int TOPObject::FieldCount() const { return FInfos->Count(); }

TOPField TOPObject::GetFieldByIdx(int index) {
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
  for (const QString& n : names.split(u';', Qt::SkipEmptyParts)) {
    TOPField f = GetFieldByName(n.trimmed());
    if (f) values << f.AsVariant();
  }
  return values.isEmpty() ? QVariant() : QVariant(values);
}

bool TOPObject::Matches(const QString& fields, const QVariant& values, TOPLocateOptions options) {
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
  return info && GetDisplayLabel(*info, label) ? label : name;
}

void TOPObject::CheckWritable() {
  if (IsReadOnly()) throw EOPObjIsReadOnlyError(QStringLiteral("Object \"%1\" is read only.").arg(TableName()));
}

void TOPObject::Edit() {
  if (IsNew() || IsLocked()) return;
  CheckWritable();
  NotifyLinks(BeforeEdit);
  if (TOPProvider* prov = Provider()) prov->LockObject(this);
  NotifyLinks(AfterEdit);
}

void TOPObject::Post() {
  TOPProvider* prov = Provider();
  if (!prov) return;
  CheckWritable();
  NotifyLinks(BeforePost);
  DoBeforePost();
  const bool new_or_modified = IsNew() || IsModified();
  const bool resort = IsNew() || IsSortChanged() || GetIsSortingNeeded();
  prov->StoreObject(this);
  if (resort && Parent()) Parent()->Sort();
  DoAfterPost(new_or_modified);
  NotifyLinks(AfterPost);
}

void TOPObject::Cancel() {
  if (IsNew()) return;
  NotifyLinks(BeforeCancel);
  if (TOPProvider* prov = Provider()) prov->UnlockObject(this, false);
  ReloadFields();
  NotifyLinks(AfterCancel);
}

void TOPObject::Refresh() {
  if (IsNew()) return;
  if (IsModified() && !IsReadOnly()) Post();
  NotifyLinks(BeforeRefresh);
  DoRefresh();
  NotifyLinks(AfterRefresh);
}

void TOPObject::ReloadFields() {
  TOPProvider* prov = Provider();
  if (prov && prov->GetCanRefresh()) UnLoadFields(false);
}

void TOPObject::UnLoadFields(bool include_id) {
  for (int i = 0; i < FInfos->Count(); ++i) {
    TOPField f(this, i);
    if (!include_id && FInfos->GetItem(i).DataKind() == fdkID) continue;
    f.UnLoad();
  }
}

void TOPObject::FetchAllData() {
  if (TOPProvider* prov = Provider()) prov->LoadFields(this, -1);
}

void TOPObject::LoadField(TOPField& field) {
  if (IsNew()) {
    InitNewField(field);
    return;
  }
  if (TOPProvider* prov = Provider()) prov->LoadFields(this, field.Info().LoadGroup());
}

void TOPObject::FieldChanged(TOPField* field) {
  SetIsFlagSet(fModified, true);
  MarkParentsChildModified();
  Calculate();
  NotifyLinks(Changed, field);
}

void TOPObject::Calculate() {
  if (GetIsFlagSet(fPreventCalculate)) return;
  for (int i : FInfos->FieldsOfKind(fdkCalculated)) TOPField(this, i).SetIsFlagSet(TOPField::ffLoaded, false);
}

void TOPObject::SetFieldText(TOPField& field, const QString& text) { field.SetAsString(text); }

void TOPObject::GetFieldText(const TOPField& field, bool display, QString& text) {
  TOPDecs decs;
  if (field.DataType() == fdtFloat && !field.IsNull() && GetFieldDecs(field, decs)) {
    text = decs.Fmt(field.AsFloat(), display);
    return;
  }
  if (field.DataType() == fdtCurrency && !field.IsNull()) {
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
  bool changed = InitReference(false);
  if (Parent()) {
    // A new object squeezed between two neighbours whose values touch gets room by renumbering
    // its siblings; otherwise it would stay without a sort value and sort to the front.
    if (NextSortID(this, FPrevSibling, FNextSibling) == nsrResort) Parent()->ReSortSortID(this);
    changed = true;
  }
  if (changed) FieldChanged(nullptr);
}

bool TOPObject::InitReference(bool force) {
  TOPObject* global = FInfos->FieldDataKinds().Contains(fdkGlobal) ? GlobalObj() : nullptr;
  return InitReferenceFields(ParentObj(), global, force);
}

bool TOPObject::InitReferenceFields(TOPObject* parent_obj, TOPObject* global_obj, bool force) {
  bool r = false;
  const TOPFieldDataKinds kinds = FInfos->FieldDataKinds();
  if (kinds.Contains(fdkGlobal)) {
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
    if (!r) r = CopyReferenceFields(nullptr, fdkID, force, fdkGlobal);
  }
  if (kinds.Contains(fdkParent) && CopyReferenceFields(parent_obj, fdkID, force, fdkParent)) r = true;
  return r;
}

bool TOPObject::CopyReferenceFields(TOPObject* source, TOPFieldDataKind source_kind, bool force,
                                    TOPFieldDataKind own_kind) {
  const std::vector<int>& own = FInfos->FieldsOfKind(own_kind);
  const size_t src_count = source ? source->ObjectInfos().FieldsOfKind(source_kind).size() : own.size();
  if (own.empty() || own.size() != src_count) return false;
  if (source && source->IsNew()) source->Post();  // the source needs its IDs first
  for (size_t k = 0; k < own.size(); ++k) {
    TOPField mine(this, own[k]);
    if (!force && !mine.IsNull()) continue;
    {
      const bool was_loading = mine.IsLoading();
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
    mine.SetIsFlagSet(TOPField::ffModified, true);
  }
  return true;
}

namespace {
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
  if (user_field && Context()) user_field.SetAsString(Context()->UserName());
}

void TOPObject::StampChanged(TOPField date_field, TOPField user_field) {
  if (!IsModified()) return;
  if (date_field && !date_field.IsModified()) AssignStamp(date_field, [](TOPField& f) { f.SetAsDateTime(Now()); });
  TOPContext* ctx = Context();
  if (ctx && user_field && !user_field.IsModified()) {
    const QString user = ctx->UserName();
    AssignStamp(user_field, [&user](TOPField& f) { f.SetAsString(user); });
  }
}

TOPPtr<TOPObject> TOPObject::Clone() {
  TOPPtr<TOPObject> copy(static_cast<TOPObject*>(ClassInfo().Create(nullptr, Context()).release()));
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
        for (TOPObject* c = list->GetFirstChildIfLoaded(); c; c = c->FNextSibling) c->MakeNew(true);
      }
    }
  }
  FetchAllData();
  for (int i = 0; i < FInfos->Count(); ++i) {
    TOPField f(this, i);
    const TOPFieldDataKind kind = FInfos->GetItem(i).DataKind();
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
  copy->MoveDirect(FNextSibling, Parent());
  AfterDouble(copy.get());
  copy->Post();
  TOPObject* result = copy.release();  // owned by the parent now (by the caller without one)
  result->PostChilds();
  return result;
}

void TOPObject::Detach() {
  if (!Parent()) return;
  FContext = Context();
  SetParent(nullptr);
}

void TOPObject::PostWithOwnObjects() {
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
  if (!hier || !hier->FFirstChild) return;
  {
    ObjectFlagScope no_sort(this, fPreventSort, true);
    for (TOPObject* c = hier->FFirstChild; c; c = c->FNextSibling) {
      if (c->IsNew() || c->IsModified() || c->IsLocked()) c->PostWithOwnObjects();
      c->PostChilds();
    }
  }
  Sort();
}

std::shared_ptr<TOPObjSortComparer> TOPObject::GetComparer(const TOPClass& cls) {
  // The class comparer depends on the metadata only: built once per class.
  std::call_once(cls.comparer_once_, [&cls] { cls.comparer_ = std::make_shared<TOPObjSortComparer>(cls); });
  return cls.comparer_;
}

// ---------------------------------------------------------------------------------------------
// Sort values and moves

int64_t SortIDStep(TOPFieldDataType type) {
  switch (type) {
    case fdtSmallInt:
      return 100;
    case fdtInteger:
      return 1000;
    case fdtInt64:
    case fdtFloat:
    case fdtCurrency:
      return 1000000;
    default:
      return 0;
  }
}

TOPField TOPObject::SortField() {
  const int i = FInfos->SortFieldIndex();
  return i >= 0 ? TOPField(this, i) : TOPField();
}

TOPNextSortIDResult NextSortID(TOPObject* obj, TOPObject* prev, TOPObject* next) {
  if (!obj) return nsrNoSortField;
  TOPField f = obj->SortField();
  if (!f) return nsrNoSortField;
  if (prev && &prev->ClassInfo() != &obj->ClassInfo()) prev = nullptr;
  if (next && &next->ClassInfo() != &obj->ClassInfo()) next = nullptr;
  const TOPFieldDataType t = f.DataType();
  const int64_t step = SortIDStep(t);
  switch (t) {
    case fdtSmallInt:
    case fdtInteger:
    case fdtInt64: {
      int64_t v = 0;
      if (prev && next) {
        const int64_t p = prev->SortField().AsLargeInt(), n = next->SortField().AsLargeInt();
        const int64_t d = static_cast<int64_t>((static_cast<__int128>(n) - p) / 2);  // n - p may pass 2^63
        if (d < 1) return nsrResort;
        v = p + d;
      } else if (prev) {
        if (__builtin_add_overflow(prev->SortField().AsLargeInt(), step, &v)) return nsrResort;
      } else if (next) {
        if (__builtin_sub_overflow(next->SortField().AsLargeInt(), step, &v)) return nsrResort;
      } else {
        v = step;
      }
      if (t == fdtSmallInt && (v < -32768 || v > 32767)) return nsrResort;
      if (t == fdtInteger && (v < INT32_MIN || v > INT32_MAX)) return nsrResort;
      f.SetAsLargeInt(v);
      return nsrOk;
    }
    case fdtFloat: {
      double v = 0;
      if (prev && next) {
        const double p = prev->SortField().AsFloat();
        const double d = (next->SortField().AsFloat() - p) / 2;
        if (d < 1e-12) return nsrResort;
        v = p + d;
      } else if (prev) {
        v = prev->SortField().AsFloat() + static_cast<double>(step);
      } else if (next) {
        v = next->SortField().AsFloat() - static_cast<double>(step);
      } else {
        v = static_cast<double>(step);
      }
      f.SetAsFloat(v);
      return nsrOk;
    }
    case fdtCurrency: {
      const int64_t s = step * Currency::kScale;
      int64_t v = 0;
      if (prev && next) {
        const int64_t p = prev->SortField().AsCurrency().Raw();
        const __int128 diff = static_cast<__int128>(next->SortField().AsCurrency().Raw()) - p;
        // The half step rounded up, but the new value must lie strictly between its neighbours:
        // neighbours one ten-thousandth apart leave no room.
        if (diff < 2) return nsrResort;
        v = p + static_cast<int64_t>((diff + 1) / 2);
      } else if (prev) {
        if (__builtin_add_overflow(prev->SortField().AsCurrency().Raw(), s, &v)) return nsrResort;
      } else if (next) {
        if (__builtin_sub_overflow(next->SortField().AsCurrency().Raw(), s, &v)) return nsrResort;
      } else {
        v = s;
      }
      f.SetAsCurrency(Currency::FromRaw(v));
      return nsrOk;
    }
    default:
      return nsrNoSortField;
  }
}

bool TOPObject::MoveDirect(TOPObject* next_sibling, TOPObjectBase* parent) {
  if (next_sibling) parent = next_sibling->Parent();
  if (!parent) return false;
  const bool allowed = parent->AsList() || (parent->AsHier() && AsHier());
  if (!allowed) return false;
  SetParent(parent);
  TOPObject** head = nullptr;
  TOPObject** tail = nullptr;
  if (!parent->ChainRefs(head, tail)) return true;
  if (next_sibling && next_sibling != this) {
    if (FNextSibling != next_sibling) {
      parent->ChainUnlink(*head, *tail, this);
      parent->ChainInsertBefore(*head, *tail, this, next_sibling);
    }
  } else if (!next_sibling && FNextSibling) {
    parent->ChainUnlink(*head, *tail, this);
    parent->ChainAppend(*head, *tail, this);
  }
  return true;
}

TOPNextSortIDResult TOPObject::Move(TOPObject* next_sibling, TOPObjectBase* parent, bool db_operations) {
  if (db_operations) Post();
  TOPObject* new_prev = nullptr;
  if (next_sibling) {
    new_prev = next_sibling->FPrevSibling == this ? FPrevSibling : next_sibling->FPrevSibling;
    parent = next_sibling->Parent();
  } else if (parent) {
    new_prev = parent->LastChild();
    if (new_prev == this) new_prev = FPrevSibling;
  } else {
    return nsrNoSortField;
  }
  if (db_operations) Edit();
  const TOPNextSortIDResult r = NextSortID(this, new_prev, next_sibling);
  if (r == nsrOk || r == nsrNoSortField) {
    MoveDirect(next_sibling, parent);
    InitReference(true);
    if (db_operations && Parent()) {
      ObjectFlagScope no_sort(Parent(), fPreventSort, true);
      Post();
    }
    return nsrOk;
  }
  if (db_operations) Cancel();
  return nsrResort;
}

TOPNextSortIDResult TOPObject::Move(int move_by, bool resort, bool db_operations) {
  if (!Parent() || !SortField()) return nsrNoSortField;
  if (move_by == 0) return nsrOk;
  TOPNextSortIDResult r = nsrOk;
  auto post_guarded = [this, db_operations] {
    if (!db_operations) return;
    try {
      ObjectFlagScope no_sort(Parent(), fPreventSort, true);
      Post();
    } catch (...) {
      Cancel();
      throw;
    }
  };
  if (move_by < 0) {
    if (!FPrevSibling) return nsrOk;
    TOPObject* target = FPrevSibling;
    for (int i = 1; i < -move_by && target->FPrevSibling; ++i) target = target->FPrevSibling;
    if (db_operations) Edit();
    r = NextSortID(this, target->FPrevSibling, target);
    if (r == nsrOk) {
      post_guarded();
      MoveDirect(target, nullptr);
    } else if (db_operations) {
      Cancel();
    }
  } else {
    if (!FNextSibling) return nsrOk;
    TOPObject* target = FNextSibling;
    for (int i = 1; i < move_by && target->FNextSibling; ++i) target = target->FNextSibling;
    if (db_operations) Edit();
    r = NextSortID(this, target, target->FNextSibling);
    if (r == nsrOk) {
      post_guarded();
      TOPObject* after = target->FNextSibling;
      if (after)
        MoveDirect(after, nullptr);
      else
        MoveDirect(nullptr, target->Parent());
    } else if (db_operations) {
      Cancel();
    }
  }
  if (r == nsrResort && resort) {
    if (Parent()->ReSortSortID(db_operations ? nullptr : this) == nsrOk) return Move(move_by, false, db_operations);
  }
  return r;
}

bool TOPObject::IsSortChanged() {
  if (!IsModified()) return false;
  if (TOPObjList* list = Parent() ? Parent()->AsList() : nullptr; list && list->IsDifferentSort()) {
    for (const QString& name : list->SortFields().split(u';', Qt::SkipEmptyParts)) {
      TOPField f = GetFieldByName(name);
      if (f && f.IsModified()) return true;
    }
    return false;
  }
  if (const TOPIndexInfo* main = FInfos->IndexInfos().MainSortIndex()) {
    for (const TOPIndexField& ixf : main->Fields()) {
      if (ixf.Field() && TOPField(this, ixf.Field()->Index()).IsModified()) return true;
    }
  }
  return false;
}

TOPNextSortIDResult TOPObjectBase::ReSortSortID(TOPObject* item_except) {
  TOPObject* first = GetFirstChild();
  if (!first || !first->SortField()) return nsrNoSortField;
  std::vector<TOPObject*> items;
  for (TOPObject* c = first; c; c = c->FNextSibling) items.push_back(c);
  TOPProvider* prov = GetProvider();
  if (prov) prov->TransactionStart();
  const bool prevent = GetIsFlagSet(fPreventSort);
  TOPObject* prev = nullptr;
  for (TOPObject* c : items) {
    if (c != item_except) c->Edit();
    NextSortID(c, prev, nullptr);
    if (c != item_except) {
      SetIsFlagSet(fPreventSort, true);
      try {
        c->Post();
      } catch (...) {
        SetIsFlagSet(fPreventSort, prevent);
        throw;
      }
      SetIsFlagSet(fPreventSort, prevent);
    }
    prev = c;
  }
  if (prov) prov->TransactionCommit();
  Sort();
  return nsrOk;
}

// ---------------------------------------------------------------------------------------------
// Tree object

void TOPObjHier::EnsureChildrenLoaded() {
  if (FFirstChild || !GetIsFlagSet(fHasChildren)) return;
  TOPProvider* prov = Provider();
  if (!prov) return;
  BeforeLoad();
  prov->LoadChildren(this);
  SetIsFlagSet(fHasChildren, false);
  const TOPIndexInfo* main = ObjectInfos().IndexInfos().MainSortIndex();
  if (main && main->IsCalculated()) Sort();
  AfterLoad();
  SetIsFlagSet(fIsLoaded, true);
}

TOPObject* TOPObjHier::GetFirstChild() {
  EnsureChildrenLoaded();
  return FFirstChild;
}

bool TOPObjHier::GetHasChildren() { return FFirstChild || GetIsFlagSet(fHasChildren); }

TOPObjHier* TOPObjHier::ParentItem() const {
  TOPObjectBase* p = Parent();
  if (!p) return nullptr;
  TOPObjHier* h = p->AsHier();
  return h && h->ClassInfo().InheritsFrom(ClassInfo()) ? h : nullptr;
}

TOPObjHier* TOPObjHier::Root() {
  TOPObjHier* r = this;
  while (TOPObjHier* p = r->ParentItem()) r = p;
  return r;
}

int TOPObjHier::Level() const {
  int n = 0;
  for (TOPObjHier* p = ParentItem(); p; p = p->ParentItem()) ++n;
  return n;
}

std::vector<TOPObjHier*> TOPObjHier::Ancestors() const {
  std::vector<TOPObjHier*> out;
  for (TOPObjHier* p = ParentItem(); p; p = p->ParentItem()) out.push_back(p);
  std::reverse(out.begin(), out.end());
  return out;
}

bool TOPObjHier::GetIsAncestorFrom(const TOPObjHier* descendant) const {
  if (!descendant) return false;
  for (TOPObjHier* p = descendant->ParentItem(); p; p = p->ParentItem())
    if (p == this) return true;
  return false;
}

int TOPObjHier::TotalCount() {
  int n = 0;
  for (TOPObject* c = GetFirstChild(); c; c = c->NextSibling()) {
    ++n;
    if (TOPObjHier* h = c->AsHier()) n += h->TotalCount();
  }
  return n;
}

TOPObject* TOPObjHier::GetNext() {
  if (TOPObject* c = GetFirstChild()) return c;
  for (TOPObject* o = this; o;) {
    if (o->NextSibling()) return o->NextSibling();
    TOPObjHier* h = o->AsHier();
    o = h ? h->ParentItem() : nullptr;
  }
  return nullptr;
}

TOPObject* TOPObjHier::GetPrevious() {
  if (TOPObject* p = PrevSibling()) {
    for (;;) {
      TOPObjHier* h = p->AsHier();
      TOPObject* last = h ? h->LastChild() : nullptr;
      if (!last) return p;
      p = last;
    }
  }
  return ParentItem();
}

QStringList TOPObjHier::FieldsOverride() const {
  TOPObjectBase* p = Parent();
  if (!p) return {};
  if (TOPObjList* list = p->AsList()) return list->FieldsOverride();
  if (TOPObjHier* h = p->AsHier(); h && &h->ClassInfo() == &ClassInfo()) return h->FieldsOverride();
  return {};
}

TOPObjHier* TOPObjHier::Insert(TOPObject* next_item) {
  EnsureChildrenLoaded();
  NotifyLinks(BeforeInsert);
  auto* obj = static_cast<TOPObjHier*>(ClassInfo().Create(this, Context()));
  if (next_item && next_item->Parent() == this) obj->MoveDirect(next_item, this);
  obj->InitNew();
  MarkParentsChildModified();
  NotifyLinks(AfterInsert);
  return obj;
}

TOPObjHier* TOPObjHier::AddLoading() {
  SetIsFlagSet(fHasChildren, false);
  return static_cast<TOPObjHier*>(ClassInfo().Create(this, Context()));
}

void TOPObjHier::InsertItem(TOPObjectBase* child) {
  if (!child) throw Exception(QStringLiteral("AddItem: Invalid OPObjHierClass"));
  if (TOPObjHier* h = child->AsHier()) {
    if (child->Parent()) child->Parent()->RemoveItem(child);
    EnsureChildrenLoaded();
    ChainAppend(FFirstChild, FLastChild, h);
    child->SetParentField(this);
    child->SetContext(FContext);
    ItemAdded(child);
    return;
  }
  if (child->Parent()) child->Parent()->RemoveItem(child);
  child->SetParentField(this);
  AdoptOwned(child);
  child->SetContext(FContext);
}

void TOPObjHier::RemoveItem(TOPObjectBase* child) {
  TOPObjHier* h = child->AsHier();
  if (h && child->Parent() == this) {
    ChainUnlink(FFirstChild, FLastChild, h);
    child->SetParentField(nullptr);
    ItemRemoved(child);
    return;
  }
  TOPObjectBase::RemoveItem(child);
}

void TOPObjHier::SetContext(TOPContext* value) {
  FContext = value;
  for (TOPObject* c = FFirstChild; c; c = c->NextSibling()) c->SetContext(value);
}

void TOPObjHier::FreeChildren() {
  if (FFirstChild) SetIsFlagSet(fHasChildren, true);
  TOPObjectBase::FreeChildren();
}

void TOPObjHier::Sort() { SortChildren(FFirstChild, FLastChild); }

void TOPObjHier::Sort(const std::function<int(TOPObject*, TOPObject*)>& cmp) {
  SortChain(FFirstChild, FLastChild, cmp);
}

// ---------------------------------------------------------------------------------------------
// Lists

TOPObjList::TOPObjList(TOPContext* context, const TOPClass& cls)
    : TOPObjectBase(context), FPersistObjectClass(nullptr) {
  for (const TOPClass* c = &cls; c && !FPersistObjectClass; c = c->ClassParent())
    for (const TOPDeclaration& d : c->ClassDecls())
      if (d.kind == TOPDeclaration::kListOf && d.element_class) FPersistObjectClass = &d.element_class();
}

TOPObject* TOPObjList::Insert(TOPObject* next_item) {
  if (!FPersistObjectClass) throw EOPError(QStringLiteral("No object class assigned. (%1)").arg(ClassName()));
  NotifyLinks(BeforeInsert);
  auto* obj = static_cast<TOPObject*>(FPersistObjectClass->Create(this, Context()));
  if (next_item && next_item->Parent() == this) obj->MoveDirect(next_item, this);
  obj->InitNew();
  NotifyLinks(AfterInsert);
  return obj;
}

TOPObject* TOPObjList::AddLoading() {
  if (!FPersistObjectClass) throw EOPError(QStringLiteral("No object class assigned. (%1)").arg(ClassName()));
  return static_cast<TOPObject*>(FPersistObjectClass->Create(this, Context()));
}

int TOPObjList::Load() {
  if (!GetProvider()) return 0;
  Clear();
  return IntLoad();
}

int TOPObjList::IntLoad() { return Load(GetDefFilter()); }

int TOPObjList::Load(const IOPFilterPtr& filter) {
  if (!GetProvider()) return 0;
  Clear();
  return LoadAdd(filter);
}

int TOPObjList::Load(TOPObject* filter_obj, TOPFilterOperator op) {
  Clear();
  return LoadAdd(filter_obj, op);
}

int TOPObjList::LoadAdd() { return LoadAdd(GetDefFilter()); }

int TOPObjList::LoadAdd(TOPObject* filter_obj, TOPFilterOperator op) {
  IOPFilterPtr filter = CreateOPFilter();
  if (filter_obj) {
    if (FPersistObjectClass && !filter_obj->InheritsFrom(*FPersistObjectClass))
      throw EOPInvalidFilterClass(QStringLiteral("Error invalid filter class \"%1\". \"%2\" is needed. (%3)")
                                      .arg(filter_obj->ClassName(), FPersistObjectClass->ClassName(), ClassName()));
    filter->Add(*filter_obj, op, fcCaseInSensitive, fcEqual);
  } else {
    if (!FPersistObjectClass)
      throw EOPInvalidFilterClass(QStringLiteral("No filter class assigned. (%1)").arg(ClassName()));
    filter->SetOPClass(FPersistObjectClass);
  }
  return LoadAdd(filter);
}

int TOPObjList::LoadAdd(const IOPFilterPtr& filter) {
  TOPProvider* prov = GetProvider();
  if (!prov) return 0;
  BeforeLoad();
  FFilter = filter;
  const int result = prov->LoadList(this, filter);
  // A main sort order the back end cannot sort by (calculated) is restored here, unless the
  // filter asked for an order of its own.
  bool sort = false;
  if ((!filter || filter->GetSortFields().isEmpty()) && FPersistObjectClass && FPersistObjectClass->Infos()) {
    const TOPIndexInfo* main = FPersistObjectClass->Infos()->IndexInfos().MainSortIndex();
    sort = main && main->IsCalculated();
  }
  if (!sort && FFirstChild) sort = FFirstChild->GetIsSortingNeeded();
  if (sort) Sort();
  AfterLoad();
  SetIsFlagSet(fIsLoaded, true);
  return result;
}

void TOPObjList::SetFilter(IOPFilterPtr filter) { FFilter = std::move(filter); }

IOPFilterPtr TOPObjList::GetDefFilter() {
  IOPFilterPtr filter;
  if (FPersistObjectClass && FPersistObjectClass->InheritsFrom(TOPObjHier::ClassType()) &&
      FPersistObjectClass->Infos()) {
    // A tree list loads the roots, within the global object when the class refers to one.
    const TOPObjectInfos& infos = *FPersistObjectClass->Infos();
    filter = CreateOPFilter();
    filter->SetOPClass(FPersistObjectClass);
    const std::vector<int>& global_refs = infos.FieldsOfKind(fdkGlobal);
    if (!global_refs.empty()) {
      if (TOPObject* global = GlobalObj()) {
        // The k-th field of the global object, when it is an ID, gives the k-th global reference.
        const int n = global->FieldCount();
        for (int k = 0; k < n && k < static_cast<int>(global_refs.size()); ++k) {
          TOPField f = global->GetFieldByIdx(k);
          if (f.Info().DataKind() == fdkID)
            filter->Add(infos.GetItem(global_refs[k]), f.AsSQLText(), fcCaseInSensitive, foAnd, fcEqual);
        }
      }
    }
    for (int i : infos.FieldsOfKind(fdkParent))
      filter->Add(infos.GetItem(i), QString(), fcCaseInSensitive, foAnd, fcIsNull);
  } else if (TOPObject* parent = ParentObj();
             parent && FPersistObjectClass && FPersistObjectClass->Infos() && FPersistObjectClass->CanCreate()) {
    // The objects that refer to the owner: an example with its references filled from it.
    TOPPtr<TOPObjectBase> example(FPersistObjectClass->Create(nullptr, nullptr));
    TOPObject* obj = example->AsObject();
    obj->InitReferenceFields(parent, GlobalObj(), true);
    filter = CreateFilterFromObject(*obj, foAnd);
  }
  if (filter) filter->SetFieldsOverride(FFieldsOverride);
  return filter;
}

QString TOPObjList::SortStr() const { return FSortRecs.empty() ? QString() : SortRecToStr(FSortRecs.front()); }

void TOPObjList::SetSortStr(const QString& text) {
  FSortRecs.clear();
  if (!text.isEmpty()) FSortRecs.push_back(StrToSortRec(text));
}

QString TOPObjList::SortFields() const { return FSortRecs.empty() ? QString() : SortRecNames(FSortRecs.front()); }

std::shared_ptr<TOPObjSortComparer> TOPObjList::GetSortComparer() const {
  if (FSortRecs.empty() || !FPersistObjectClass) return nullptr;
  return std::make_shared<TOPObjSortComparer>(*FPersistObjectClass, FSortRecs.front().Entries);
}

void TOPObjList::Sort() { SortChildren(FFirstChild, FLastChild); }

void TOPObjList::Sort(const std::function<int(TOPObject*, TOPObject*)>& cmp) {
  SortChain(FFirstChild, FLastChild, cmp);
}

void TOPObjList::InsertItem(TOPObjectBase* child) {
  TOPObject* o = child->AsObject();
  if (!o) {
    TOPObjectBase::InsertItem(child);
    return;
  }
  if (child->Parent()) child->Parent()->RemoveItem(child);
  ChainAppend(FFirstChild, FLastChild, o);
  child->SetParentField(this);
  child->SetContext(FContext);
  ItemAdded(child);
}

void TOPObjList::RemoveItem(TOPObjectBase* child) {
  if (child->Parent() != this) return;
  if (TOPObject* o = child->AsObject()) ChainUnlink(FFirstChild, FLastChild, o);
  TOPObjectBase::RemoveItem(child);
}

void TOPObjListUni::SetPersistObjectClass(const TOPClass* cls) {
  if (cls == FPersistObjectClass) return;
  if (FPersistObjectClass && GetFirstChildIfLoaded())
    throw EOPAccessError(QStringLiteral("Error %1 setting ObjectClass again is not possible.").arg(ClassName()));
  FPersistObjectClass = cls;
}

// ---------------------------------------------------------------------------------------------
// Comparers

namespace {
// The program's German order, the same on every machine whatever its locale.
int CompareText(const QString& a, const QString& b, bool case_insensitive) {
  return UserLocaleCompare(a, b, !case_insensitive);
}
}  // namespace

int CompareFieldValues(const TOPField& left, const TOPField& right, bool case_insensitive) {
  const bool ln = left.IsNull(), rn = right.IsNull();
  if (ln && rn) return 0;
  if (ln) return -1;
  if (rn) return 1;
  switch (left.DataType()) {
    case fdtString:
    case fdtMemo:
      return CompareText(left.AsString(), right.AsString(), case_insensitive);
    case fdtAnsiString:
    case fdtAnsiMemo:
      return UserLocaleCompareAnsi(left.AsAnsiString(), right.AsAnsiString(), !case_insensitive);
    case fdtSmallInt:
    case fdtInteger:
    case fdtInt64: {
      const int64_t a = left.AsLargeInt(), b = right.AsLargeInt();
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    case fdtFloat: {
      const double a = left.AsFloat(), b = right.AsFloat();
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    case fdtDateTime:
    case fdtDate:
    case fdtTime: {
      // The date-time values themselves: their texts are German dates, not floats.
      const TDateTime a = left.AsDateTime(), b = right.AsDateTime();
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    case fdtCurrency: {
      // Compared directly: the difference of two raw amounts can leave the 64-bit range.
      const Currency a = left.AsCurrency(), b = right.AsCurrency();
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    case fdtBool:
      return static_cast<int>(left.AsBoolean()) - static_cast<int>(right.AsBoolean());
    default: {
      const QByteArray a = left.AsBytes(), b = right.AsBytes();
      const qsizetype n = std::min(a.size(), b.size());
      for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
      return static_cast<int>(a.size() - b.size());
    }
  }
}

TOPObjSortComparer::TOPObjSortComparer(const TOPClass& cls)
    : TOPObjSortComparer(cls, [&cls] {
        const TOPObjectInfos* infos = cls.Infos();
        const TOPIndexInfo* main = infos ? infos->IndexInfos().MainSortIndex() : nullptr;
        return main ? main->SortRec().Entries : std::vector<TOPSortEntry>{};
      }()) {}

TOPObjSortComparer::TOPObjSortComparer(const TOPClass& cls, const std::vector<TOPSortEntry>& entries) {
  const TOPObjectInfos* infos = cls.Infos();
  if (!infos) throw EOPError(QStringLiteral("Class %1 has no persistence metadata.").arg(cls.ClassName()));
  FSR.Entries = entries;
  for (TOPSortEntry& e : FSR.Entries) e.Info = &infos->FieldByName(e.Name);
  for (int i : infos->FieldsOfKind(fdkID)) FIDs.push_back(&infos->GetItem(i));
}

int TOPObjSortComparer::Compare(TOPObject* left, TOPObject* right) const {
  for (const TOPSortEntry& e : FSR.Entries) {
    const TOPField a = FieldOf(left, e.Info), b = FieldOf(right, e.Info);
    if (!a || !b) continue;
    const int r = CompareFieldValues(a, b, !e.CaseSensitiv);
    if (r != 0) return e.Descending ? -r : r;
  }
  for (const TOPFieldInfo* id : FIDs) {
    const TOPField a = FieldOf(left, id), b = FieldOf(right, id);
    if (!a || !b) continue;
    const int r = CompareFieldValues(a, b, false);
    if (r != 0) return r;
  }
  return 0;
}

void TOPFieldsLocateComparer::TMatchRec::Init(const TOPFieldInfo* field, const QVariant& value,
                                              TOPLocateOptions options) {
  Field = field;
  Options = options;
  const TOPFieldDataType t = field->DataType();
  IsString = t == fdtString || t == fdtAnsiString || t == fdtMemo || t == fdtAnsiMemo;
  IsNull =
      !value.isValid() || value.isNull() ||
      ((value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) && value.toString().isEmpty());
  Value = IsNull ? QVariant() : value;
  if (!IsNull && IsString) sValue = value.toString();
}

bool TOPFieldsLocateComparer::TMatchRec::Matches(TOPObject* instance) const {
  const TOPField f = FieldOf(instance, Field);
  if (!f) return false;
  if (IsNull) return f.IsNull();
  if (!IsString) {
    const QVariant v = f.AsVariant();
    if (!v.isValid()) return false;
    if (Value.typeId() == QMetaType::QString || v.typeId() == QMetaType::QString)
      return v.toString() == Value.toString();
    return QVariant::compare(v, Value) == QPartialOrdering::Equivalent;
  }
  const QString text = f.AsString();
  const bool partial = Options.Contains(oploPartialKey);
  const bool ci = Options.Contains(oploCaseInsensitive);
  if (partial) return text.startsWith(sValue, ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
  return CompareText(text, sValue, ci) == 0;
}

TOPFieldsLocateComparer::TOPFieldsLocateComparer(const TOPClass& cls, const QString& fields, const QVariant& values,
                                                 TOPLocateOptions options) {
  const TOPObjectInfos* infos = cls.Infos();
  if (!infos) throw EOPError(QStringLiteral("Class %1 has no persistence metadata.").arg(cls.ClassName()));
  const QStringList names = fields.split(u';', Qt::SkipEmptyParts);
  const bool is_array = values.typeId() == QMetaType::QVariantList;
  const QVariantList list = is_array ? values.toList() : QVariantList();
  for (qsizetype i = 0; i < names.size(); ++i) {
    QVariant v;
    if (is_array)
      v = i < list.size() ? list[i] : QVariant();
    else
      v = i == 0 ? values : QVariant();
    TMatchRec m;
    m.Init(&infos->FieldByName(names[i].trimmed()), v, options);
    FMatches.push_back(std::move(m));
  }
}

bool TOPFieldsLocateComparer::Match(TOPObject* obj) const {
  if (FMatches.empty()) return false;
  for (const TMatchRec& m : FMatches)
    if (!m.Matches(obj)) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Object store

TOPObjStore::TOPObjStore(TOPObjectBase* parent, std::shared_ptr<TOPObjSortComparer> comparer)
    : FComparer(std::move(comparer)) {
  FLink.OnNotify = [this](TOPLink*, TOPObjectBase* obj, TOPLinkNotify kind, void*) {
    if (kind != Destroy) return;
    FItems.erase(std::remove(FItems.begin(), FItems.end(), obj), FItems.end());
  };
  if (parent) AddChilds(parent);
}

TOPObjStore::~TOPObjStore() {
  if (OnDestroy) OnDestroy(this);
  FLink.RemoveAllLinks();
}

void TOPObjStore::AddChilds(TOPObjectBase* obj) {
  TOPObject* first = obj->GetFirstChild();
  if (!first) return;
  FItems.reserve(FItems.size() + obj->Count());
  for (TOPObject* c = first; c; c = c->NextSibling()) Add(c);
}

void TOPObjStore::Add(TOPObject* obj) {
  FItems.push_back(obj);
  obj->AddLink(&FLink);
}

void TOPObjStore::Remove(TOPObject* obj) {
  FItems.erase(std::remove(FItems.begin(), FItems.end(), obj), FItems.end());
  obj->RemoveLink(&FLink);
}

void TOPObjStore::Clear() {
  FLink.RemoveAllLinks();
  FItems.clear();
}

int TOPObjStore::IndexOf(const TOPObject* obj) const {
  const auto it = std::find(FItems.begin(), FItems.end(), obj);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TOPObjStore::Sort() {
  if (!FComparer) return;
  std::stable_sort(FItems.begin(), FItems.end(),
                   [this](TOPObject* a, TOPObject* b) { return FComparer->Compare(a, b) < 0; });
}

const TOPClass* TOPObjStore::OPClass() const { return FItems.empty() ? FOPClass : &FItems.front()->ClassInfo(); }

TOPObject* TOPObjStore::Locate(const QString& fields, const QVariant& values, TOPLocateOptions options,
                               TOPObject* start_from) const {
  if (FItems.empty()) return nullptr;
  const TOPFieldsLocateComparer cmp(FItems.front()->ClassInfo(), fields, values, options);
  int start = start_from ? IndexOf(start_from) : 0;
  if (start < 0) start = 0;
  for (size_t i = static_cast<size_t>(start); i < FItems.size(); ++i)
    if (cmp.Match(FItems[i])) return FItems[i];
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Context and providers

TOPContext::TOPContext() : TOPObjectBase(nullptr) { FContext = this; }

TOPContext::~TOPContext() = default;

void TOPContext::SetProvider(std::unique_ptr<TOPProvider> provider) { FProvider = std::move(provider); }
std::unique_ptr<TOPProvider> TOPContext::TakeProvider() { return std::move(FProvider); }

TOPContextNull::TOPContextNull() { SetProvider(std::make_unique<TOPNullProvider>(this)); }
TOPContextNull::~TOPContextNull() = default;

TOPPtr<TOPContextNull> TOPContextNull::Create() { return TOPPtr<TOPContextNull>(new TOPContextNull()); }

TOPPtr<TOPContext> TOPContextNull::Clone() const { return TOPPtr<TOPContext>(new TOPContextNull()); }

TOPContext* TOPContext::PoolGetContext() {
  {
    std::lock_guard<std::mutex> guard(FPoolLock);
    if (!FPool.empty()) {
      TOPContext* ctx = FPool.front().Context;
      FPool.erase(FPool.begin());
      return ctx;
    }
  }
  return Clone().release();
}

void TOPContext::PoolPutContextBack(TOPContext* ctx) {
  if (!ctx || ctx == this) return;
  std::vector<TOPContext*> dropped;
  {
    std::lock_guard<std::mutex> guard(FPoolLock);
    const TDateTime now = Now();
    FPool.push_back({ctx, now});
    ctx->Clear();
    if (TOPProvider* prov = ctx->GetProvider())
      while (prov->GetIsInTransaction()) prov->TransactionRollback();
    while (FPool.size() > FPoolMax) {
      dropped.push_back(FPool.front().Context);
      FPool.erase(FPool.begin());
    }
    if (FPoolMaxMS != 0) {
      for (size_t i = 0; i < FPool.size() && FPool.size() > FPoolMin;) {
        if ((now - FPool[i].LastAccess) * 86400000.0 > FPoolMaxMS) {
          dropped.push_back(FPool[i].Context);
          FPool.erase(FPool.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
          ++i;
        }
      }
    }
  }
  for (TOPContext* c : dropped) c->Free();
}

int TOPContext::PoolCount() const {
  std::lock_guard<std::mutex> guard(FPoolLock);
  return static_cast<int>(FPool.size());
}

void TOPContext::FreeChildren() {
  TOPObjectBase::FreeChildren();
  std::vector<TPoolRec> pool;
  {
    std::lock_guard<std::mutex> guard(FPoolLock);
    pool.swap(FPool);
  }
  for (const TPoolRec& r : pool) r.Context->Free();
}

QString TOPProvider::ConvertSearchStr(const QString& search, bool& has_wild_cards, bool add_first_wild,
                                      bool add_last_wild) const {
  has_wild_cards = search.contains(u'*') || search.contains(u'?');
  if (!has_wild_cards && !add_first_wild && !add_last_wild) return search;
  TScriptDescr d;
  GetQueryDescriptor(d);
  QString r = search;
  if (has_wild_cards) {
    r.replace(u'*', d.WildCardAll);
    r.replace(u'?', d.WildCardOne);
  }
  if (!r.isEmpty()) {
    if (add_first_wild && !r.startsWith(d.WildCardAll.isEmpty() ? QString() : d.WildCardAll.left(1)))
      r.prepend(d.WildCardAll);
    if (add_last_wild && !r.endsWith(d.WildCardAll.isEmpty() ? QString() : d.WildCardAll.right(1)))
      r.append(d.WildCardAll);
  }
  return r;
}

QString TOPProvider::ConvertSearchStr(const QString& search, bool add_first_wild, bool add_last_wild) const {
  bool has = false;
  return ConvertSearchStr(search, has, add_first_wild, add_last_wild);
}

QString TOPProvider::ReConvertSearchStr(const QString& search, bool add_first_wild, bool add_last_wild) const {
  if (search.isEmpty()) return search;
  TScriptDescr d;
  GetQueryDescriptor(d);
  QString r = search;
  if (!d.WildCardAll.isEmpty()) r.replace(d.WildCardAll, QStringLiteral("*"));
  if (!d.WildCardOne.isEmpty()) r.replace(d.WildCardOne, QStringLiteral("?"));
  if (add_first_wild && !r.startsWith(u'*')) r.prepend(u'*');
  if (add_last_wild && !r.endsWith(u'*')) r.append(u'*');
  return r;
}

void TOPProvider::Delete(TOPObject& example, TOPFilterOperator op) { Delete(CreateFilterFromObject(example, op)); }

int TOPProvider::ObjCount(TOPObject& example, TOPFilterOperator op) {
  return ObjCount(CreateFilterFromObject(example, op));
}

bool TOPProvider::Exists(const IOPFilterPtr& filter) {
  if (!filter) return ObjCount(filter) > 0;
  // One row is enough to answer; the caller's row limits come back even when counting fails.
  struct RowLimits {
    IOPFilter& filter;
    const uint32_t max_rows = filter.GetMaxRows();
    const uint32_t start_at_row = filter.GetStartAtRow();
    ~RowLimits() {
      filter.SetMaxRows(max_rows);
      filter.SetStartAtRow(start_at_row);
    }
  } limits{*filter};
  filter->SetStartAtRow(0);
  filter->SetMaxRows(1);
  return ObjCount(filter) > 0;
}

bool TOPProvider::Exists(TOPObject& example, TOPFilterOperator op) {
  return Exists(CreateFilterFromObject(example, op));
}

QString TOPProvider::GetTableName(const TOPClass& cls) const {
  return GetTableName(cls.Infos() ? cls.Infos()->TableName() : cls.ClassName().mid(1));
}

uint32_t TOPProvider::GetUTF8StrFieldSize(const TOPField& field) const { return field.Info().DBDataSize(); }

void TOPProvider::GetUniqueID(TOPField& field) {
  const TOPFieldDataType t = field.Info().DataType();
  if (t == fdtString || t == fdtAnsiString) {
    for (TUUIDType ut : {utMinimum, utMinus, utBracketsMinus}) {
      if (static_cast<uint32_t>(GetUUIDLen(ut)) == field.Info().DataSize()) {
        field.SetAsString(CreateNewUUID(ut));
        return;
      }
    }
  }
  throw EOPUniqueIDError(
      QStringLiteral("UniqueID for field \"%1\" type \"%2\" not supported.").arg(field.Name(), DataTypeName(t)));
}

bool TOPProvider::InitIDsNew(TOPObject* obj, bool force_overwrite) {
  bool result = false;
  for (int i : obj->ObjectInfos().FieldsOfKind(fdkID)) {
    TOPField f(obj, i);
    if (f.IsNull() || force_overwrite) {
      GetUniqueID(f);
      result = true;
    } else if (f.IsModified()) {
      result = true;
    }
  }
  return result;
}

void TOPProvider::RegisterPOClass(const std::vector<const TOPClass*>& classes, int32_t tag) {
  std::lock_guard<std::mutex> guard(FLock);
  for (const TOPClass* c : classes) {
    const bool known = std::any_of(FOPClasses.begin(), FOPClasses.end(), [c](const TOPCrec& r) { return r.OPC == c; });
    if (!known) FOPClasses.push_back({c, tag});
  }
}

std::vector<const TOPClass*> TOPProvider::OPClasses() const {
  std::lock_guard<std::mutex> guard(FLock);
  std::vector<const TOPClass*> out;
  for (const TOPCrec& r : FOPClasses) out.push_back(r.OPC);
  return out;
}

void TOPProvider::UnRegisterPOClass(const std::vector<const TOPClass*>& classes) {
  std::lock_guard<std::mutex> guard(FLock);
  for (const TOPClass* c : classes)
    FOPClasses.erase(std::remove_if(FOPClasses.begin(), FOPClasses.end(), [c](const TOPCrec& r) { return r.OPC == c; }),
                     FOPClasses.end());
}

std::vector<const TOPClass*> TOPProvider::GetOPClassesForTag(int32_t tag) const {
  std::lock_guard<std::mutex> guard(FLock);
  std::vector<const TOPClass*> out;
  for (const TOPCrec& r : FOPClasses)
    if (r.Tag == tag) out.push_back(r.OPC);
  return out;
}

void TOPProvider::TransactionCommitAll() {
  if (FTransactionUpdate > 0) return;
  while (GetIsInTransaction()) TransactionCommit();
}

QString TOPProvider::CreateNewUUID(TUUIDType type) { return GetUUIDToStr(QUuid::createUuid(), type); }

int TOPProvider::GetUUIDLen(TUUIDType type) {
  switch (type) {
    case utMinimum:
      return 32;
    case utMinus:
      return 36;
    default:
      return 38;
  }
}

TOPProvider::TUUIDType TOPProvider::GetUUIDType(int length) {
  if (length >= 38) return utBracketsMinus;
  if (length >= 36) return utMinus;
  return utMinimum;
}

QString TOPProvider::GetUUIDToStr(const QUuid& guid, TUUIDType type) {
  const QString minus = guid.toString(QUuid::WithoutBraces).toUpper();
  switch (type) {
    case utMinimum:
      return guid.toString(QUuid::Id128).toUpper();
    case utMinus:
      return minus;
    default:
      return u'{' + minus + u'}';
  }
}

QUuid TOPProvider::GetUUIDStrToGuid(const QString& text) {
  if (text.isEmpty()) return {};
  QString s = text;
  if (!s.startsWith(u'{')) s.insert(0, u'{');
  for (int i : {9, 14, 19, 24})
    if (s.size() <= i || s[i] != u'-') s.insert(i, u'-');
  if (s.size() == 37)
    s.append(u'}');
  else if (s.size() <= 37 || s[37] != u'}')
    s.insert(std::min<qsizetype>(37, s.size()), u'}');
  bool ok = s.size() == 38;
  for (qsizetype i = 1; ok && i < 37; ++i) {
    const QChar c = s[i];
    if (i == 9 || i == 14 || i == 19 || i == 24)
      ok = c == u'-';
    else
      ok = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  }
  if (!ok) throw EConvertError(QStringLiteral("'%1' ist keine gültige GUID").arg(text));
  return QUuid::fromString(s);
}

void TOPNullProvider::StoreObject(TOPObject* obj) {
  InitIDsNew(obj, false);
  obj->SetIsNew(false);
}

void TOPNullProvider::GetUniqueID(TOPField& field) {
  const TOPFieldDataType t = field.Info().DataType();
  if (t != fdtInteger && t != fdtInt64) {
    TOPProvider::GetUniqueID(field);
    return;
  }
  std::lock_guard<std::mutex> guard(IDLock());
  field.SetAsLargeInt(static_cast<int64_t>(++g_id_counter));
}
