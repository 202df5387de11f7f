/*
 * Implements the address section of the data model: addresses with their contacts and free
 * properties, address groups, and slim partial views. Lookups fill an example object or a filter,
 * load a temporary list and either read it or detach its first object. Free properties are split
 * in two: the definitions belong to the section, while the values belong to an address and refer
 * to a definition by ID, so name-based access climbs from the address through its list to the
 * section. Sub-lists are obtained on demand and remembered in member pointers, which ItemRemoved
 * resets when a child goes away.
 */
#include "model/suite/RUZU.DB.Address.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "model/RUZU.DB.Project.h"
#include "model/internal/Lookups.h"
#include "persistence/OP.Filter.h"

using model::internal::DetachFirst;
using model::internal::Example;
using model::internal::TemporaryList;

namespace {

// SetPhrases writes and Phrases reads under this one key, so changing the text would cut the
// section off from phrases already stored.
const QString kPhrases = QStringLiteral("Phrases");

// Display labels and the names of the book's old layout, by field position (0 to 32).
struct FieldNames {
  const char16_t* label;
  const char16_t* old_name;  // "" where the old layout had no such field
};
// A row belongs to the TAddress field whose Index() equals the row number, so inserting or
// swapping rows here shifts labels and old names onto the wrong fields. Row 4, for example, gives
// field 4 the label "Zusatz 1" and the old name "Zusatz".
constexpr FieldNames kFieldNames[] = {
    {u"ID", u"ID"},
    {u"UUID", u""},
    {u"GroupID", u""},
    {u"Name", u"Name"},
    {u"Zusatz 1", u"Zusatz"},
    {u"Zusatz 2", u""},
    {u"Zusatz 3", u""},
    {u"Vorname", u"Vorname"},
    {u"Straße", u"Strasse"},
    {u"Postfach", u"Postfach"},
    {u"Postfach PLZ", u"Postfach_PLZ"},
    {u"PLZ", u"PLZ"},
    {u"Ort", u"Ort"},
    {u"Land", u""},
    {u"Telefon", u"Telefon"},
    {u"Telefax", u"Telefax"},
    {u"Handy", u"Handy"},
    {u"E-Mail", u"EMail"},
    {u"Internet", u"Internet"},
    {u"Anrede", u"Anrede"},
    {u"Briefanrede", u"Briefanrede"},
    {u"Notiz", u"Notiz"},
    {u"Durchwahl", u"Duchwahl"},
    {u"Grafik", u"Grafik"},
    {u"Erfasst", u"Erfasst"},
    {u"Geändert", u"Geaendert"},
    {u"Erfasst von", u"Erfasst_von"},
    {u"Geändert von", u"Geandert_von"},
    {u"BLZ", u"BLZ"},
    {u"Konto", u"Konto"},
    {u"Bank", u"Bank"},
    {u"Ihr Zeichen", u"IhrZeichen"},
    {u"Geburtstag", u"Geburtstag"},
};
// Taken from the table itself, so the bounds checks follow when rows are added. Fields with an
// index from this value on have neither a label nor an old name.
constexpr int kNamedFields = static_cast<int>(std::size(kFieldNames));

// Comma-separated, with or without a leading "@". It is one value for the whole process, not one
// per context, and serves when GetValidAddressList is called with an empty exclusion text.
QString g_excluded_domains = QStringLiteral(
    "gmail.com,googlemail.com,yahoo.com,yahoo.de,hotmail.com,hotmail.de,outlook.com,live.com,aol.com,gmx.de,gmx.net,"
    "web.de,t-online.de");

bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Expects the model name of the field, such as "EMail", not its display label "E-Mail".
const TOPFieldInfo& AddressField(const char16_t* name) {
  return TAddress::ClassType().Infos()->FieldByName(QString::fromUtf16(name));
}

// A filter on the addresses of one group.
IOPFilterPtr GroupFilter(int64_t group_id) {
  // The group condition is joined with foAnd and gets no group number. GetValidAddressList relies
  // on this when it adds foOr conditions under group 1 to the same filter.
  IOPFilterPtr filter = CreateOPFilter();
  filter->Add(AddressField(u"GroupID"), QString::number(group_id), fcCaseSensitive, foAnd, fcEqual);
  return filter;
}

TOPPtr<TAddressList> LoadAddresses(TOPContext* context, const IOPFilterPtr& filter) {
  TOPPtr<TAddressList> list = TemporaryList<TAddressList>(context);
  list->Load(filter);
  return list;
}

// The stored mail text without a leading "mailto:" (everything up to the first ":").
QString MailText(const TAddress& address) {
  const QString mail = address.FEMail().AsString();
  const qsizetype colon = mail.indexOf(u':');
  return colon < 0 ? mail : mail.mid(colon + 1);
}

// From the first "@" on; "" when there is none.
QString Domain(const QString& mail) {
  const qsizetype at = mail.indexOf(u'@');
  return at < 0 ? QString() : mail.mid(at);
}
// A lone "@" has size 1 and counts as no domain, just like the empty string from a text without
// "@".
bool IsValidDomain(const QString& domain) { return domain.size() > 1; }

// Starts from a copy of the given record, so its Address survives and only the identity fields
// come from the stored address. Callers that want the stored mail text must set Address
// themselves.
TEMailAddress MailRecord(const TEMailAddress& from, const TAddress& address, TMatchKinds match) {
  TEMailAddress record = from;
  record.Name = address.FName().AsString();
  record.Addition = address.FAddition().AsString();
  record.Zip = address.FZIP().AsString();
  record.City = address.FCity().AsString();
  record.ID = address.FID().AsLargeInt();
  record.Match = match;
  return record;
}

// The ID alone decides, so the first record for a stored address wins and a later one is dropped
// together with its match kinds. Stronger matches must therefore be appended first.
void AppendOnce(std::vector<TEMailAddress>& target, const TEMailAddress& record) {
  const bool known =
      std::any_of(target.begin(), target.end(), [&record](const TEMailAddress& r) { return r.ID == record.ID; });
  if (!known) target.push_back(record);
}

// The view of class T of the stored address with that ID.
template <class T>
TOPPtr<T> CreateView(int64_t id, TOPContext* context) {
  // A general list is told which class to load, so one template serves the different views. The
  // object is detached before the local list goes out of scope; callers have to check the result
  // for null.
  TOPPtr<TOPObjListUni> list(
      static_cast<TOPObjListUni*>(TOPObjListUni::ClassType().Create(nullptr, context).release()));
  list->SetPersistObjectClass(&T::ClassType());
  TOPPtr<T> example = Example<T>();
  example->FID().SetAsLargeInt(id);
  list->Load(example.get(), foAnd);
  return DetachFirst<T>(*list);
}

// A comparer by the named fields, for the lists sorted by a fixed order.
std::shared_ptr<TOPObjSortComparer> FixedOrder(const TOPClass& cls, const char16_t* field) {
  return std::make_shared<TOPObjSortComparer>(
      cls, std::vector<TOPSortEntry>{TOPSortEntry::Create(QString::fromUtf16(field), false, false)});
}

}  // namespace

// ===================================================================================================
// Addresses

TOPPtr<TAddress> TAddress::CreateAddress(int64_t id, TOPContext* context) {
  // Only the ID is set on the example, so it is the sole search condition. The object found is
  // taken out of the temporary list and handed to the caller, who must expect null for an unknown
  // ID.
  TOPPtr<TAddressList> list = TemporaryList<TAddressList>(context);
  TOPPtr<TAddress> example = Example<TAddress>();
  example->FID().SetAsLargeInt(id);
  list->Load(example.get(), foAnd);
  return DetachFirst<TAddress>(*list);
}

// Uses the slim name view as the example and asks the provider directly, so no address object is
// loaded. Without a context or provider the answer is false, which then says nothing about the
// address.
bool TAddress::AddressExists(int64_t id, TOPContext* context) {
  TOPProvider* provider = context ? context->Provider() : nullptr;
  if (!provider) return false;
  TOPPtr<TAddrPartName> example = Example<TAddrPartName>();
  example->FID().SetAsLargeInt(id);
  return provider->Exists(*example, foAnd);
}

// The names are separated by ";" and the values keep their positions: a name that is no field
// yields an empty string instead of being skipped. Three names thus give three values even if the
// middle one is unknown. When the address is not found, the result is false and values is left
// empty.
bool TAddress::GetAddrData(TOPContext* context, int64_t id, const QString& field_names, QStringList& values,
                           int64_t group_id) {
  (void)group_id;
  values.clear();
  TOPPtr<TAddress> address = CreateAddress(id, context);
  if (!address) return false;
  for (const QString& name : field_names.split(u';')) {
    const TOPField field = address->GetFieldByName(name.trimmed());
    values << (field ? field.DisplayText() : QString());
  }
  return true;
}

// An ID that does not exist in the given group is left out silently, so the result can be shorter
// than ids. Callers should pair records by ID, not by position.
std::vector<TEMailAddress> TAddress::GetAddressList(const std::vector<int64_t>& ids, TOPContext* context,
                                                    bool keep_id_order, int64_t group_id) {
  std::vector<TEMailAddress> result;
  if (ids.empty()) return result;
  IOPFilterPtr filter = GroupFilter(group_id);
  filter->Add(AddressField(u"ID"), model::internal::JoinIDs(ids), fcCaseSensitive, foAnd, fcIn);
  TOPPtr<TAddressList> list = LoadAddresses(context, filter);
  std::vector<TAddress*> addresses;
  // With keep_id_order the requested order is restored by searching the loaded list once per ID.
  // For ids 7, 3, 7 and loaded addresses 3 and 7 the result is 7, 3, 7, so a repeated ID gives a
  // repeated record. Otherwise the order of the loaded list is kept and an address appears once.
  if (keep_id_order) {
    for (const int64_t id : ids) {
      for (TAddress* a = list->FirstChild(); a; a = a->NextSibling()) {
        if (a->FID().AsLargeInt() == id) {
          addresses.push_back(a);
          break;
        }
      }
    }
  } else {
    for (TAddress* a = list->FirstChild(); a; a = a->NextSibling()) addresses.push_back(a);
  }
  for (const TAddress* a : addresses) {
    TEMailAddress record;
    // Takes the mail text as stored, including a possible "mailto:" prefix; MailRecord then
    // carries it over.
    record.Address = a->FEMail().AsString();
    result.push_back(MailRecord(record, *a, {mkID}));
  }
  return result;
}

// Works in two passes. The first looks up each sender by its ID, or by last name and mail
// together. Senders left over go into a joint search by full mail text and then by domain. The
// result holds one record per stored address, with the first-pass hits in front.
std::vector<TEMailAddress> TAddress::GetValidAddressList(const std::vector<TEMailAddress>& senders, TOPContext* context,
                                                         const QString& excluded_domains, int64_t group_id) {
  std::vector<TEMailAddress> result;
  if (senders.empty()) return result;
  try {
    const TOPFieldInfo& name_field = AddressField(u"Name");
    const TOPFieldInfo& mail_field = AddressField(u"EMail");
    // Points into senders, which stays unchanged throughout the call.
    std::vector<const TEMailAddress*> unmatched;
    for (const TEMailAddress& sender : senders) {
      bool matched = false;
      const QString last_name = ExtractLastName(sender.Name);
      // A sender with an ID is looked up by that ID only. If the group has no such address, the
      // name is not tried; the sender moves on to the second pass, where its mail text can still
      // match.
      if (sender.ID != 0) {
        IOPFilterPtr filter = GroupFilter(group_id);
        filter->Add(AddressField(u"ID"), QString::number(sender.ID), fcCaseSensitive, foAnd, fcEqual);
        TOPPtr<TAddressList> list = LoadAddresses(context, filter);
        if (const TAddress* a = list->FirstChild()) {
          TMatchKinds match{mkID};
          if (SameText(last_name, a->FName().AsString())) match.Include(mkName);
          const QString mail = MailText(*a);
          if (!sender.Address.isEmpty() && SameText(sender.Address, mail)) {
            match.Include(mkFullAddress);
            match.Include(mkDomain);
          } else {
            const QString own = Domain(sender.Address);
            const QString stored = Domain(mail);
            if (IsValidDomain(own) && IsValidDomain(stored) && SameText(own, stored)) match.Include(mkDomain);
          }
          AppendOnce(result, MailRecord(sender, *a, match));
          matched = true;
        }
      } else if (!sender.Address.isEmpty() && !last_name.isEmpty()) {
        IOPFilterPtr filter = GroupFilter(group_id);
        filter->Add(name_field, last_name, fcCaseInSensitive, foAnd, fcEqual);
        TOPPtr<TAddressList> list = LoadAddresses(context, filter);
        for (const TAddress* a = list->FirstChild(); a; a = a->NextSibling()) {
          // The mail text is compared here rather than in the filter, because a stored "mailto:"
          // prefix would defeat a test for equality. The loop goes on after a hit, so several
          // addresses with the same name and mail are all found.
          if (!SameText(MailText(*a), sender.Address)) continue;
          AppendOnce(result, MailRecord(sender, *a, {mkName, mkFullAddress, mkDomain}));
          matched = true;
        }
      }
      // A sender counts as matched even when AppendOnce dropped its record as a duplicate, so it
      // is not searched for again.
      if (!matched) unmatched.push_back(&sender);
    }
    if (unmatched.empty()) return result;

    // The senders' texts go into the filter as values only: a back end binds them.
    std::vector<TEMailAddress> second;
    // Holds domains in lower case with their "@", taken from the addresses the mail search loads.
    // The domain search leaves these out.
    std::set<QString> known_domains;
    IOPFilterPtr by_mail = GroupFilter(group_id);
    bool any_mail = false;
    for (const TEMailAddress* sender : unmatched) {
      if (sender->Address.isEmpty()) continue;
      // Uses fcContains because the stored text may carry a prefix such as "mailto:". The search
      // can therefore load too much, and the exact comparison below sorts that out.
      by_mail->Add(mail_field, sender->Address, fcCaseInSensitive, foOr, fcContains)->SetGroup(1);
      any_mail = true;
    }
    // Without a mail condition the filter would hold just the group condition and load the whole
    // group. The flag any_domain guards the second search in the same way.
    if (any_mail) {
      TOPPtr<TAddressList> list = LoadAddresses(context, by_mail);
      for (const TAddress* a = list->FirstChild(); a; a = a->NextSibling()) {
        const QString mail = MailText(*a);
        if (IsValidDomain(Domain(mail))) known_domains.insert(Domain(mail).toLower());
        for (const TEMailAddress* sender : unmatched) {
          if (sender->Address.isEmpty() || !SameText(mail, sender->Address)) continue;
          // Sets mkFullAddress alone, without the mkDomain that the first pass adds for an equal
          // mail text. Code that tests for a shared domain has to consider both kinds.
          TEMailAddress record = MailRecord(*sender, *a, {mkFullAddress});
          record.Address = a->FEMail().AsString();
          AppendOnce(second, record);
          // One record per stored address is enough: AppendOnce would drop a second sender's
          // record for the same ID anyway.
          break;
        }
      }
    }

    std::set<QString> excluded;
    // An empty argument selects the process-wide list; it does not switch the exclusion off.
    const QString excluded_text = excluded_domains.isEmpty() ? ExcludedMailDomains() : excluded_domains;
    for (QString domain : excluded_text.split(u',')) {
      // Entries are brought into the form Domain() returns: " Web.de" becomes "@web.de". An empty
      // entry, as after a trailing comma, becomes "@" with size 1 and is dropped.
      domain = domain.trimmed();
      if (!domain.startsWith(u'@')) domain.prepend(u'@');
      if (domain.size() > 1) excluded.insert(domain.toLower());
    }
    IOPFilterPtr by_domain = GroupFilter(group_id);
    bool any_domain = false;
    for (const TEMailAddress* sender : unmatched) {
      const QString domain = Domain(sender->Address).toLower();
      // Drops senders without a usable domain, domains the mail search has already met, and
      // excluded ones. The default exclusions are public mail services, where a shared domain says
      // nothing about two people belonging together.
      if (!IsValidDomain(domain) || known_domains.count(domain) || excluded.count(domain)) continue;
      by_domain->Add(mail_field, domain, fcCaseInSensitive, foOr, fcContains)->SetGroup(1);
      any_domain = true;
    }
    if (any_domain) {
      TOPPtr<TAddressList> list = LoadAddresses(context, by_domain);
      for (const TAddress* a = list->FirstChild(); a; a = a->NextSibling()) {
        // Starts from a blank record because the query covers the domains of several senders at
        // once, so a hit is not tied to a particular one. Name, ID and mail text all come from the
        // stored address.
        TEMailAddress record = MailRecord(TEMailAddress(), *a, {mkDomain});
        record.Address = a->FEMail().AsString();
        AppendOnce(second, record);
      }
    }
    // Addresses from the first pass keep their record there, since AppendOnce ignores an ID
    // already in result.
    for (const TEMailAddress& record : second) AppendOnce(result, record);
  } catch (const std::exception&) {
    // Matching is a convenience: what was found before the failure is answered.
  }
  return result;
}

QString TAddress::ExcludedMailDomains() { return g_excluded_domains; }

void TAddress::SetExcludedMailDomains(const QString& domains) { g_excluded_domains = domains; }

// Finds the row by its old name, ignoring case, and uses the row number as field index: "strasse"
// is found in row 8, so the name of field 8 is returned. Unknown names give an empty string.
QString TAddress::GetNewFieldName(const QString& old_name) {
  if (old_name.isEmpty()) return {};
  const TOPObjectInfos& infos = *ClassType().Infos();
  for (int i = 0; i < kNamedFields; ++i) {
    const QString old = QString::fromUtf16(kFieldNames[i].old_name);
    if (!old.isEmpty() && SameText(old, old_name)) return infos.GetItem(i).Name();
  }
  return {};
}

// The reverse way goes through the field's index. The result is empty for an unknown name, for a
// field beyond the table and for one the old layout lacked, such as row 1, UUID.
QString TAddress::GetOldFieldName(const QString& new_name) {
  const TOPFieldInfo* info = ClassType().Infos()->Find(new_name);
  if (!info || info->Index() >= kNamedFields) return {};
  return QString::fromUtf16(kFieldNames[info->Index()].old_name);
}

TAddrContactList* TAddress::Contacts() { return GetLoadedSubList(FContacts); }

TAddrPropList* TAddress::Props() { return GetLoadedSubList(FProps); }

// The definitions are shared by the whole section, so they are reached through the address's list.
// The result is null when the address is in no list or its list in no section; callers must check.
TAddrPropNameList* TAddress::PropNames() {
  TAddressList* list = Parent();
  TAddressObj* section = list ? list->Parent() : nullptr;
  return section ? section->AddrPropNames() : nullptr;
}

// Walks the definitions, not the stored values, so the order is that of the definitions. With
// empty_too, a definition without a value for this address also appears, with an empty text.
std::vector<TNamedValue> TAddress::GetNamedProperties(bool empty_too) {
  std::vector<TNamedValue> result;
  TAddrPropNameList* names = PropNames();
  if (!names) return result;
  for (TAddrPropName* name = names->FirstChild(); name; name = name->NextSibling()) {
    const QString value = name->GetValue(*this);
    if (value.isEmpty() && !empty_too) continue;
    result.push_back(TNamedValue::Create(name->FName().AsString(), value));
  }
  return result;
}

// Goes round the remembered lists and runs two queries: name to definition ID, then address ID and
// definition ID to the value. It therefore also works for an address outside a section. A true
// result can still come with an empty value; false means that the definition, the address ID or
// the value row is missing.
bool TAddress::GetPropertyDirect(const QString& name, QString& value) {
  value.clear();
  TOPPtr<TAddrPropNameList> names = TemporaryList<TAddrPropNameList>(Context());
  TOPPtr<TAddrPropName> name_example = Example<TAddrPropName>();
  name_example->FName().SetAsString(name);
  names->Load(name_example.get(), foAnd);
  const TAddrPropName* definition = names->FirstChild();
  if (!definition || FID().IsNull()) return false;
  TOPPtr<TAddrPropList> props = TemporaryList<TAddrPropList>(Context());
  TOPPtr<TAddrProp> prop_example = Example<TAddrProp>();
  prop_example->FAddressID().SetAsLargeInt(FID().AsLargeInt());
  prop_example->FNameID().SetAsLargeInt(definition->FID().AsLargeInt());
  props->Load(prop_example.get(), foAnd);
  const TAddrProp* prop = props->FirstChild();
  if (!prop) return false;
  value = prop->Value();
  return true;
}

TOPPtr<TAddress> TAddress::Double() {
  TOPPtr<TAddress> copy(static_cast<TAddress*>(Clone().release()));
  copy->MakeNew(false);
  return copy;
}

bool TAddress::IsImageEnabled() const {
  IContextServices* services = ContextServices(Context());
  return services && services->IsImageEnabled();
}

// The remembered pointer must be cleared when its list goes away, or EnumSubs and the accessors
// would go on handing out a list that is no longer a child.
void TAddress::ItemRemoved(TOPObjectBase* child) {
  if (child == FContacts) FContacts = nullptr;
  if (child == FProps) FProps = nullptr;
  TAddressBase::ItemRemoved(child);
}

// A true result says only that the index exists. Without must_allocate the child is passed as it
// stands and may be null, so a walk over the children creates no lists. Indexes 0 and 1 are taken
// here; others go to the base class unchanged.
bool TAddress::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  switch (index) {
    case 0:
      child = must_allocate ? Contacts() : FContacts;
      return true;
    case 1:
      child = must_allocate ? Props() : FProps;
      return true;
    default:
      return TAddressBase::EnumSubs(index, child, must_allocate);
  }
}

void TAddress::DoBeforePost() {
  TAddressBase::DoBeforePost();
  StampChanged(FChanged(), FChanger());
  // An address without a group takes over the one its list is filtered by: in a list filtered to
  // GroupID 5 it is posted with 5. Without a list or such a filter it gets 0, the ID of the main
  // group that TAddrGroupList::AfterLoad adds.
  if (FGroupID().IsNull()) {
    const TAddressList* list = Parent();
    FGroupID().SetAsLargeInt(list ? list->GroupID() : 0);
  }
}

void TAddress::DoRefresh() {
  TAddressBase::DoRefresh();
  // Only a contact list already in use is reloaded; one not asked for yet is left alone.
  if (FContacts) FContacts->Load();
}

void TAddress::InitNew() {
  TAddressBase::InitNew();
  StampCreated(FCreated(), FCreator());
  FLetterSpeech().SetAsString(QStringLiteral("Sehr geehrte Damen und Herren,"));
  TOPField uuid = FUUID();
  // The UUID is assigned with ffLoading set. ffModified is then set by hand after ffLoading is
  // cleared, so the field counts as modified however the assignment treated it.
  uuid.SetIsFlagSet(TOPField::ffLoading, true);
  uuid.SetAsAnsiString(TOPProvider::CreateNewUUID(TOPProvider::utMinimum).toLatin1());
  uuid.SetIsFlagSet(TOPField::ffLoading, false);
  uuid.SetIsFlagSet(TOPField::ffModified, true);
}

// Fields beyond the table have no label here: the result is false and label is cleared.
bool TAddress::GetDisplayLabel(const TOPFieldInfo& info, QString& label) const {
  const int index = info.Index();
  if (index < 0 || index >= kNamedFields) {
    label.clear();
    return false;
  }
  label = QString::fromUtf16(kFieldNames[index].label);
  return true;
}

void TAddress::DBObjFieldsNew(TOPProvider* provider, const QStringList& new_fields) {
  TAddressBase::DBObjFieldsNew(provider, new_fields);
  // Runs only when the UUID field has just been added. On any other occasion the loop below would
  // replace the UUIDs that addresses already have.
  if (!provider || !new_fields.contains(FUUID().Name(), Qt::CaseInsensitive)) return;
  TOPPtr<TAddress> example = Example<TAddress>();
  // Nothing is set on the example, so the filter made from it does not narrow the addresses. A
  // UUID is created inside the callback, so that each address gets its own.
  provider->Enum(
      [](TOPObject* obj, bool& stop) {
        (void)stop;
        auto* address = static_cast<TAddress*>(obj);
        address->Edit();
        address->FUUID().SetAsAnsiString(TOPProvider::CreateNewUUID(TOPProvider::utMinimum).toLatin1());
        address->Post();
      },
      CreateFilterFromObject(*example, foAnd));
}

// Reads the group back from the list's own filter. The result is 0 without a filter, without a
// GroupID condition, or when its value is not a single number: "5" gives 5, while "3,5" cannot be
// converted and gives 0.
int64_t TAddressList::GroupID() const {
  const IOPFilterPtr& filter = Filter();
  const int index = filter ? filter->IndexOf(QStringLiteral("GroupID")) : -1;
  if (index < 0) return 0;
  bool ok = false;
  const qlonglong id = filter->GetItem(index)->GetValue().trimmed().toLongLong(&ok);
  return ok ? id : 0;
}

// ===================================================================================================
// Free properties

TAddress* TAddrProp::Address() const {
  const TAddrPropList* list = Parent();
  return list ? list->Parent() : nullptr;
}

// The name of a property is not held in the row but derived from FNameID through the section's
// definitions. Outside a section it is empty, so GetValues and SetValues, which compare this
// field, find nothing by name there.
void TAddrProp::CalcFieldData(TOPField& field) {
  if (field != FName()) return;
  TAddress* address = Address();
  TAddrPropNameList* names = address ? address->PropNames() : nullptr;
  const QString name = names && !FNameID().IsNull() ? names->GetName(FNameID().AsLargeInt()) : QString();
  field.SetAsString(name);
}

bool TAddrPropList::GetNameID(const QString& name, int64_t& id) {
  TAddress* address = Parent();
  TAddrPropNameList* names = address ? address->PropNames() : nullptr;
  return names && names->GetNameID(name, id);
}

bool TAddrPropList::GetNameExists(const QString& name) {
  int64_t id = 0;
  return GetNameID(name, id);
}

QString TAddrPropList::GetValueID(int64_t name_id) {
  for (TAddrProp* p = FirstChild(); p; p = p->NextSibling())
    if (!p->FNameID().IsNull() && p->FNameID().AsLargeInt() == name_id) return p->Value();
  return {};
}

QString TAddrPropList::GetValues(const QString& name) {
  for (TAddrProp* p = FirstChild(); p; p = p->NextSibling())
    if (SameText(p->FName().AsString(), name)) return p->Value();
  return {};
}

// Each assignment is a complete edit and post of its own, so setting several values posts several
// times.
void TAddrPropList::SetFound(TAddrProp* prop, const QString& value) {
  prop->Edit();
  prop->SetValue(value);
  prop->Post();
}

// Setting an empty value creates no row, but an existing row is kept and emptied, not deleted.
void TAddrPropList::SetValueID(int64_t name_id, const QString& value) {
  TAddrProp* prop = nullptr;
  for (TAddrProp* p = FirstChild(); p && !prop; p = p->NextSibling())
    if (!p->FNameID().IsNull() && p->FNameID().AsLargeInt() == name_id) prop = p;
  if (!prop) {
    if (value.isEmpty()) return;
    prop = Add();
    prop->FNameID().SetAsLargeInt(name_id);
  }
  SetFound(prop, value);
}

void TAddrPropList::SetValues(const QString& name, const QString& value) {
  TAddrProp* prop = nullptr;
  for (TAddrProp* p = FirstChild(); p && !prop; p = p->NextSibling())
    if (SameText(p->FName().AsString(), name)) prop = p;
  if (!prop) {
    int64_t name_id = 0;
    // A row is added only for a non-empty value under a defined name. An unknown name is ignored
    // without notice, so callers who need to know should ask GetNameExists first.
    if (value.isEmpty() || !GetNameID(name, name_id)) return;
    prop = Add();
    prop->FNameID().SetAsLargeInt(name_id);
  }
  SetFound(prop, value);
}

// Below an address, the list loads only the rows with that address's ID; without a parent address
// the base class decides. A new address or one without an ID ends up with an empty list.
int TAddrPropList::IntLoad() {
  if (!GetProvider()) return 0;
  TAddress* address = Parent();
  if (!address) return TAddrPropListBase::IntLoad();
  // LoadAdd appends, so without this a second load would leave the rows in the list twice. The
  // provider is checked earlier, which means that the list keeps its content when there is none.
  Clear();
  if (address->IsNew() || address->FID().IsNull()) return 0;
  TOPPtr<TAddrProp> example = Example<TAddrProp>();
  example->FAddressID().SetAsLargeInt(address->FID().AsLargeInt());
  return LoadAdd(example.get(), foAnd);
}

TAddrPropValueList* TAddrPropName::Values() { return GetLoadedSubList(FValues); }

QStringList TAddrPropName::ValueAr() { return Values()->Values(); }

QString TAddrPropName::GetValue(TAddress& address) {
  if (FID().IsNull()) return {};
  return address.Props()->GetValueID(FID().AsLargeInt());
}

void TAddrPropName::ItemRemoved(TOPObjectBase* child) {
  if (child == FValues) FValues = nullptr;
  TAddrPropNameBase::ItemRemoved(child);
}

void TAddrPropName::DeleteWithChildren(const TOPDeleteEvent& on_delete) {
  // The values under this name belong to the addresses, and EnumSubs lists only the proposed
  // values in FValues. They are therefore deleted through the provider first; otherwise rows would
  // remain whose name ID leads nowhere.
  if (TOPProvider* provider = Provider(); provider && !FID().IsNull()) {
    TOPPtr<TAddrProp> example = Example<TAddrProp>();
    example->FNameID().SetAsLargeInt(FID().AsLargeInt());
    provider->Delete(*example, foAnd);
  }
  TAddrPropNameBase::DeleteWithChildren(on_delete);
}

bool TAddrPropName::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  if (index != 0) return false;
  child = must_allocate ? Values() : FValues;
  return true;
}

TAddrPropName* TAddrPropNameList::GetNameProp(const QString& name) {
  for (TAddrPropName* p = FirstChild(); p; p = p->NextSibling())
    if (SameText(p->FName().AsString(), name)) return p;
  return nullptr;
}

// Leaves id untouched when the name is not defined, so the result must be checked before id is
// used.
bool TAddrPropNameList::GetNameID(const QString& name, int64_t& id) {
  const TAddrPropName* prop = GetNameProp(name);
  if (!prop) return false;
  id = prop->FID().AsLargeInt();
  return true;
}

QString TAddrPropNameList::GetName(int64_t id) {
  for (TAddrPropName* p = FirstChild(); p; p = p->NextSibling())
    if (!p->FID().IsNull() && p->FID().AsLargeInt() == id) return p->FName().AsString();
  return {};
}

QStringList TAddrPropNameList::GetValues(int64_t name_id) {
  for (TAddrPropName* p = FirstChild(); p; p = p->NextSibling())
    if (!p->FID().IsNull() && p->FID().AsLargeInt() == name_id) return p->ValueAr();
  return {};
}

// Queries the definitions afresh through the context, for callers that have no section at hand. As
// in the member overload, id is set only on success.
bool TAddrPropNameList::GetNameID(TOPContext* context, const QString& name, int64_t& id) {
  TOPPtr<TAddrPropNameList> list = TemporaryList<TAddrPropNameList>(context);
  TOPPtr<TAddrPropName> example = Example<TAddrPropName>();
  example->FName().SetAsString(name);
  list->Load(example.get(), foAnd);
  const TAddrPropName* found = list->FirstChild();
  if (!found) return false;
  id = found->FID().AsLargeInt();
  return true;
}

bool TAddrPropNameList::GetName(TOPContext* context, int64_t id, QString& name) {
  name.clear();
  TOPPtr<TAddrPropNameList> list = TemporaryList<TAddrPropNameList>(context);
  TOPPtr<TAddrPropName> example = Example<TAddrPropName>();
  example->FID().SetAsLargeInt(id);
  list->Load(example.get(), foAnd);
  const TAddrPropName* found = list->FirstChild();
  if (!found) return false;
  name = found->FName().AsString();
  return true;
}

QString TAddrPropValue::Name() const {
  const TAddrPropValueList* list = Parent();
  const TAddrPropName* definition = list ? list->Parent() : nullptr;
  return definition ? definition->FName().AsString() : QString();
}

QStringList TAddrPropValueList::Values() {
  QStringList values;
  for (TAddrPropValue* v = FirstChild(); v; v = v->NextSibling()) values << v->Value();
  return values;
}

std::shared_ptr<TOPObjSortComparer> TAddrPropValueList::GetSortComparer() const {
  // An order supplied by the base class takes precedence; sorting by ID is only the fallback.
  // TAddrGroupList does the same with Caption.
  if (std::shared_ptr<TOPObjSortComparer> own = TAddrPropValueListBase::GetSortComparer()) return own;
  return FixedOrder(TAddrPropValue::ClassType(), u"ID");
}

void TAddrPropValueList::AfterLoad() {
  TAddrPropValueListBase::AfterLoad();
  Sort();
}

// ===================================================================================================
// Groups

TAddrGroupKind TAddrGroup::Kind() const {
  if (FKind().IsNull()) return agkUnknown;
  const int32_t value = FKind().AsInteger();
  // The stored number is checked before the cast, so a value outside the known range reads as
  // agkUnknown and never becomes an invalid enum value.
  return value >= agkUnknown && value <= agkSubGroup ? static_cast<TAddrGroupKind>(value) : agkUnknown;
}

void TAddrGroup::DeleteWithChildren(const TOPDeleteEvent& on_delete) {
  // The group's addresses are no children of the group object, so they are deleted through the
  // provider by group ID, before the group itself.
  if (TOPProvider* provider = Provider(); provider && !FID().IsNull()) {
    TOPPtr<TAddress> example = Example<TAddress>();
    example->FGroupID().SetAsLargeInt(FID().AsLargeInt());
    provider->Delete(*example, foAnd);
  }
  TAddrGroupBase::DeleteWithChildren(on_delete);
}

void TAddrGroup::InitNew() {
  TAddrGroupBase::InitNew();
  // Groups created by users start as sub groups; the main group is made in
  // TAddrGroupList::AfterLoad, which sets its own kind.
  SetKind(agkSubGroup);
}

std::shared_ptr<TOPObjSortComparer> TAddrGroupList::GetSortComparer() const {
  if (std::shared_ptr<TOPObjSortComparer> own = TAddrGroupListBase::GetSortComparer()) return own;
  return FixedOrder(TAddrGroup::ClassType(), u"Caption");
}

void TAddrGroupList::AfterLoad() {
  TAddrGroupListBase::AfterLoad();
  // Sorting must come before the main group is added. That entry is then moved ahead of the first
  // group and stays on top whatever the captions are; in an empty list it is simply the only
  // entry.
  Sort();
  TAddrGroup* first = FirstChild();
  auto* main = static_cast<TAddrGroup*>(AddLoading());
  if (first) main->MoveDirect(first, this);
  for (TOPField field : {TOPField(main->FID()), TOPField(main->FCaption()), TOPField(main->FKind())})
    field.SetIsFlagSet(TOPField::ffLoading, true);
  // The ID 0 matches the group number that addresses get when they are posted without a group of
  // their own.
  main->FID().SetAsLargeInt(0);
  main->FCaption().SetAsString(QStringLiteral("Hauptadressen"));
  main->SetKind(agkMain);
  // The entry is made up in memory, so its fields are marked as loaded and unmodified to make it
  // look like a stored row with nothing to save. Read-only comes after the assignments above,
  // which still have to write.
  main->ForEachField([](TOPField& field) {
    field.SetIsFlagSet(TOPField::ffLoading, false);
    field.SetIsFlagSet(TOPField::ffLoaded, true);
    field.SetIsFlagSet(TOPField::ffModified, false);
    field.SetIsReadOnly(true);
    return true;
  });
  main->SetIsNew(false);
  main->SetIsModified(false);
  main->SetIsReadOnly(true);
}

// ===================================================================================================
// Partial views

TOPPtr<TAddrPartName> TAddrPartName::CreateAddress(int64_t id, TOPContext* context) {
  return CreateView<TAddrPartName>(id, context);
}

// A false result means that there is no such address; true with an empty name means that it has
// none. The slim view spares loading the whole address.
bool TAddrPartName::GetName(TOPContext* context, int64_t id, QString& name) {
  name.clear();
  const TOPPtr<TAddrPartName> view = CreateAddress(id, context);
  if (!view) return false;
  name = view->FName().AsString();
  return true;
}

TOPPtr<TAddrPartNAZCTT> TAddrPartNAZCTT::CreateAddress(int64_t id, TOPContext* context) {
  return CreateView<TAddrPartNAZCTT>(id, context);
}

TOPPtr<TAddrPartNAZCTTList> TAddrPartNAZCTTList::CreateAddresses(TOPContext* context, const std::vector<int64_t>& ids) {
  // Null stands for a missing context or no IDs, while a search without hits gives an empty list,
  // so callers must tell the two apart. IDs that are not found are simply absent, and the order of
  // ids is not restored.
  if (!context || ids.empty()) return nullptr;
  TOPPtr<TAddrPartNAZCTTList> list = TemporaryList<TAddrPartNAZCTTList>(context);
  IOPFilterPtr filter = CreateOPFilter();
  filter->Add(TAddrPartNAZCTT::ClassType().Infos()->FieldByName(QStringLiteral("ID")), model::internal::JoinIDs(ids),
              fcCaseSensitive, foAnd, fcIn);
  list->Load(filter);  // a failing load frees the list on the way out
  return list;
}

// ===================================================================================================
// The section

TAddressList* TAddressObj::Addresses() { return GetSubList(FAddresses); }

TAddrPropNameList* TAddressObj::AddrPropNames() { return GetLoadedSubList(FAddrPropNames); }

TAddrGroupList* TAddressObj::AddrGroups() { return GetLoadedSubList(FAddrGroups); }

QStringList TAddressObj::Phrases() const { return model::internal::ReadLines(Context(), pnsAddress, kPhrases); }

void TAddressObj::SetPhrases(const QStringList& phrases) {
  model::internal::WriteLines(Context(), pnsAddress, kPhrases, phrases);
}

void TAddressObj::RegisterPersistentClasses(TOPProvider& provider) {
  // These are the classes the section makes known to the provider; the partial views are not among
  // them.
  provider.RegisterPOClass(
      {&TAddress::ClassType(), &TAddrProp::ClassType(), &TAddrPropName::ClassType(), &TAddrContact::ClassType(),
       &TAddrPropValue::ClassType(), &TAddrGroup::ClassType(), &TAddrQuery::ClassType()},
      0);
}

void TAddressObj::ItemRemoved(TOPObjectBase* child) {
  if (child == FAddresses) FAddresses = nullptr;
  if (child == FAddrPropNames) FAddrPropNames = nullptr;
  if (child == FAddrGroups) FAddrGroups = nullptr;
  TOPContextSection::ItemRemoved(child);
}

bool TAddressObj::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  // Follows the same contract as TAddress::EnumSubs: without must_allocate a list not yet created
  // is reported as null, with the result true.
  switch (index) {
    case 0:
      child = must_allocate ? Addresses() : FAddresses;
      return true;
    case 1:
      child = must_allocate ? AddrPropNames() : FAddrPropNames;
      return true;
    case 2:
      child = must_allocate ? AddrGroups() : FAddrGroups;
      return true;
    default:
      return TOPContextSection::EnumSubs(index, child, must_allocate);
  }
}
