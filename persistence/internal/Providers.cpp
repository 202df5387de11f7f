// Contexts and providers: the context pool, ID assignment, GUID texts, the null provider.
#include "persistence/OP.Core.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "foundation/DateTime.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.WStrFct.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Filter.h"
#include "persistence/internal/CoreHelpers.h"

namespace {
std::mutex& IDLock() {
  static std::mutex lock;
  return lock;
}
uint64_t g_id_counter = 0;  // guarded by IDLock(); never reset while the process runs
}  // namespace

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

// Takes the context that has waited longest, or clones this one when the pool is empty. The caller
// holds the result until it goes back through PoolPutContextBack. Clone runs after the lock is
// released, so a slow clone doesn't block other threads.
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
  // The owner of the pool must not enter it, or FreeChildren would call Free on its own context.
  if (!ctx || ctx == this) return;
  std::vector<TOPContext*> dropped;
  {
    std::lock_guard<std::mutex> guard(FPoolLock);
    const TDateTime now = Now();
    FPool.push_back({ctx, now});
    ctx->Clear();
    // An open transaction must not reach the next borrower; the loop unwinds nested ones level by
    // level.
    if (TOPProvider* prov = ctx->GetProvider())
      while (prov->GetIsInTransaction()) prov->TransactionRollback();
    // New entries go to the back, so the front is the oldest. With FPoolMax 5 a sixth context
    // pushes out the first; with 0 the one just returned is dropped at once.
    while (FPool.size() > FPoolMax) {
      dropped.push_back(FPool.front().Context);
      FPool.erase(FPool.begin());
    }
    if (FPoolMaxMS != 0) {
      for (size_t i = 0; i < FPool.size() && FPool.size() > FPoolMin;) {
        // TDateTime counts days, so the factor gives milliseconds: 0.001 days are 86,400 ms.
        // Expired entries go only while more than FPoolMin remain. After an erase i stays put,
        // because the next entry has moved into its place.
        if ((now - FPool[i].LastAccess) * 86400000.0 > FPoolMaxMS) {
          dropped.push_back(FPool[i].Context);
          FPool.erase(FPool.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
          ++i;
        }
      }
    }
  }
  // Freeing waits until the lock is released, so tearing down a context can't hold up other users
  // of this pool.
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

// has_wild_cards reports wildcards found in the search text, not those added here. If WildCardAll
// is "%", "ab*" becomes "ab%", and add_first_wild makes it "%ab%". An empty search stays empty
// whatever the add flags say.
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
  // An empty wildcard has to be skipped, since replacing an empty string would insert the new text
  // at every position.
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
    // Members are initialised in order of declaration, so filter must stay first: both limits are
    // read through it.
    IOPFilter& filter;
    const uint32_t max_rows = filter.GetMaxRows();
    const uint32_t start_at_row = filter.GetStartAtRow();
    ~RowLimits() {
      filter.SetMaxRows(max_rows);
      filter.SetStartAtRow(start_at_row);
    }
  } limits{*filter};
  // An offset left by the caller could skip the sole match and turn the answer into a false no.
  filter->SetStartAtRow(0);
  filter->SetMaxRows(1);
  return ObjCount(filter) > 0;
}

bool TOPProvider::Exists(TOPObject& example, TOPFilterOperator op) {
  return Exists(CreateFilterFromObject(example, op));
}

QString TOPProvider::GetTableName(const TOPClass& cls) const {
  // Without class infos the table name is the class name minus its first letter: TCustomer gives
  // Customer.
  return GetTableName(cls.Infos() ? cls.Infos()->TableName() : cls.ClassName().mid(1));
}

uint32_t TOPProvider::GetUTF8StrFieldSize(const TOPField& field) const { return field.Info().DBDataSize(); }

void TOPProvider::GetUniqueID(TOPField& field) {
  const TOPFieldDataType t = field.Info().DataType();
  if (t == fdtString || t == fdtAnsiString) {
    for (TUUIDType ut : {utMinimum, utMinus, utBracketsMinus}) {
      // The field size must equal the length of a text form: 36 takes the hyphenated one, while 35
      // or 40 match none and end in the exception.
      if (static_cast<uint32_t>(GetUUIDLen(ut)) == field.Info().DataSize()) {
        field.SetAsString(CreateNewUUID(ut));
        return;
      }
    }
  }
  throw EOPUniqueIDError(
      QStringLiteral("UniqueID for field \"%1\" type \"%2\" not supported.").arg(field.Name(), DataTypeName(t)));
}

// Returns true if an ID was assigned now or had already been modified; if all IDs are set and
// unmodified, the result is false unless force_overwrite replaces them.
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
    // A class that is already registered keeps its first tag; a second call with another tag
    // changes nothing.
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
  // Picks the longest form that fits the length: 37 gives utMinus. Below 36 the answer is
  // utMinimum, even for lengths under its 32 characters.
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
  // The positions are those of the braced form and must rise, as each insertion shifts the rest.
  // 32 bare digits become 33 characters with the opening brace, 37 with four hyphens and 38 with
  // the closing brace. The size test comes first so that short text is not indexed past its end.
  for (int i : {9, 14, 19, 24})
    if (s.size() <= i || s[i] != u'-') s.insert(i, u'-');
  if (s.size() == 37)
    s.append(u'}');
  else if (s.size() <= 37 || s[37] != u'}')
    s.insert(std::min<qsizetype>(37, s.size()), u'}');
  // The check is needed because QUuid::fromString answers malformed text with a null GUID, not an
  // error. Once the size is 38, positions 0 and 37 already hold the braces.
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

// Nothing is written anywhere: the object gets its missing IDs and no longer counts as new.
void TOPNullProvider::StoreObject(TOPObject* obj) {
  InitIDsNew(obj, false);
  obj->SetIsNew(false);
}

void TOPNullProvider::GetUniqueID(TOPField& field) {
  const TOPFieldDataType t = field.Info().DataType();
  // Integer IDs come from one counter shared by all null providers of the process, starting at 1,
  // so they don't clash between contexts. Text fields get a GUID from the base class, which throws
  // for other types.
  if (t != fdtInteger && t != fdtInt64) {
    TOPProvider::GetUniqueID(field);
    return;
  }
  std::lock_guard<std::mutex> guard(IDLock());
  field.SetAsLargeInt(static_cast<int64_t>(++g_id_counter));
}
