/*
 * Checks the address book: new addresses, groups, properties, phrases, lookups by ID and the
 * matching of mail senders to stored addresses. Tests that need rows post them through short-lived
 * lists into a storing back end and read them back with new objects or static lookups. The others
 * run without a context, on one that stores nothing, or on one that offers settings. Stored IDs
 * are handed out by the storage, so expected texts are built from them. Two helpers keep the
 * matching tests short by building senders and turning results into compact text.
 */
#include "model/suite/RUZU.DB.Address.h"

#include <gtest/gtest.h>

#include "model/Initialize.h"
#include "model/RUZU.DB.Project.h"
#include "persistence/OP.Filter.h"
#include "persistence/RUZU.DB.Utils.XML.h"
#include "testsupport/StoringProvider.h"
#include "testsupport/TestSupport.h"

namespace {

using testsupport::ServicesContext;
using testsupport::StoringContext;

// "ID:kinds" per match, kinds as letters: n name, f full address, d domain, i ID.
QString Describe(const std::vector<TEMailAddress>& matches) {
  // The letters follow the fixed order n, f, d, i, whatever the order of the matches. An address
  // with ID 7 found by domain and ID gives "7:di", and an empty result gives an empty text.
  QStringList parts;
  for (const TEMailAddress& m : matches) {
    QString kinds;
    for (const auto& [kind, letter] :
         {std::pair{mkName, u'n'}, std::pair{mkFullAddress, u'f'}, std::pair{mkDomain, u'd'}, std::pair{mkID, u'i'}})
      if (m.Match.Contains(kind)) kinds += QChar(letter);
    parts << QString::number(m.ID) + u':' + kinds;
  }
  return parts.join(u' ');
}

// Senders of these tests have the kind ekFrom. An ID of 0 stands for a sender whose address is not
// known.
TEMailAddress Sender(int64_t id, const QString& name, const QString& address) {
  TEMailAddress sender;
  sender.ID = id;
  sender.Name = name;
  sender.Address = address;
  sender.Kind = ekFrom;
  return sender;
}

// An address book in a storing back end.
class AddressBookTest : public testing::Test {
 protected:
  AddressBookTest() : context_(StoringContext::Create()) { model::initialize(); }
  ~AddressBookTest() override {
    // Released by hand, because the member would otherwise outlive model::finalize().
    context_.reset();
    model::finalize();
  }

  // Posts an address of group 0 and answers its ID.
  int64_t Store(const QString& name, const QString& mail, const QString& street = QString()) {
    // The list lives for this call alone, so later reads have to come from the storage.
    TOPPtr<TAddressList> list = TAddressList::Create(nullptr, context_.get());
    TAddress* address = list->Add();
    address->FName().SetAsString(name);
    address->FEMail().SetAsString(mail);
    address->FStreet().SetAsString(street);
    address->Post();
    return address->FID().AsLargeInt();
  }

  TOPPtr<StoringContext> context_;
};

TEST_F(AddressBookTest, NewAddressGetsSalutationUUIDAndGroupZero) {
  TOPPtr<TAddressList> list = TAddressList::Create(nullptr, context_.get());
  TAddress* address = list->Add();
  // Salutation and UUID are there right after Add, before any post.
  EXPECT_EQ(address->FLetterSpeech().AsString(), QStringLiteral("Sehr geehrte Damen und Herren,"));
  const QByteArray uuid = address->FUUID().AsAnsiString();
  EXPECT_EQ(uuid.size(), 32);
  // fromHex skips characters that are not hexadecimal, so a foreign one would make the round trip
  // shorter. toUpper also demands capital letters.
  EXPECT_EQ(QByteArray::fromHex(uuid).toHex().toUpper(), uuid);  // hexadecimal digits only
  EXPECT_TRUE(address->FUUID().IsModified());

  // Posted outside any list, an address without group lands in group 0.
  TOPPtr<TAddress> loose = TAddress::Create(nullptr, context_.get());
  loose->FName().SetAsString(QStringLiteral("Lose"));
  loose->Post();
  EXPECT_EQ(loose->FGroupID().AsLargeInt(), 0);
  // Group 0 is a real group, so the field must hold the value 0 and not be null.
  EXPECT_FALSE(loose->FGroupID().IsNull());
}

TEST(Address, LabelsAndOldFieldNames) {
  const TOPObjectInfos& infos = *TAddress::ClassType().Infos();
  TOPPtr<TAddress> address = TAddress::Create(nullptr, nullptr);
  QString label;
  // Looks up by position in the field table, so moving fields there changes what this line tests.
  EXPECT_TRUE(address->GetDisplayLabel(infos.GetItem(22), label));
  EXPECT_EQ(label, QStringLiteral("Durchwahl"));
  // This field has no label of its own. The call answers false and clears the text, which still
  // held "Durchwahl".
  EXPECT_FALSE(address->GetDisplayLabel(infos.FieldByName(QStringLiteral("BIC")), label));
  EXPECT_TRUE(label.isEmpty());

  struct Case {
    const char16_t* old_name;
    const char16_t* new_name;
  };
  const Case to_new[] = {
      {u"strasse", u"Street"},
      {u"Duchwahl", u"Notice2"},
      {u"GEANDERT_VON", u"Changer"},
      {u"Zusatz 2", u""},  // a label, not an old name
      {u"Country", u""},
      {u"", u""},
  };
  for (const Case& c : to_new) {
    SCOPED_TRACE(QString::fromUtf16(c.old_name).toStdString());
    // Old names are found without regard to case, and a text that is no old name gives an empty
    // result.
    EXPECT_EQ(TAddress::GetNewFieldName(QString::fromUtf16(c.old_name)), QString::fromUtf16(c.new_name));
  }
  // Uses the struct the other way round: old_name holds the current field name that is looked up,
  // and new_name the old one expected.
  const Case to_old[] = {{u"Street", u"Strasse"}, {u"Country", u""}, {u"BIC", u""}, {u"NoSuchField", u""}};
  for (const Case& c : to_old) {
    SCOPED_TRACE(QString::fromUtf16(c.old_name).toStdString());
    EXPECT_EQ(TAddress::GetOldFieldName(QString::fromUtf16(c.old_name)), QString::fromUtf16(c.new_name));
  }
}

TEST(Address, GroupOfAListComesFromItsFilter) {
  const TOPPtr<TOPContextNull> context = TOPContextNull::Create();
  TOPPtr<TAddressList> list = TAddressList::Create(nullptr, context.get());
  // A list that has not been loaded with a filter belongs to group 0.
  EXPECT_EQ(list->GroupID(), 0);
  const TOPFieldInfo& group = TAddress::ClassType().Infos()->FieldByName(QStringLiteral("GroupID"));
  // The value is read as a number after trimming: " 7 " gives 7, while "x" and an empty text fall
  // back to group 0.
  for (const auto& [value, expected] : {std::pair{u"x", 0}, std::pair{u"", 0}, std::pair{u" 7 ", 7}}) {
    IOPFilterPtr filter = CreateOPFilter();
    filter->Add(group, QString::fromUtf16(value), fcCaseSensitive, foAnd, fcEqual);
    // The back end has no rows, but loading makes the list take over the filter from which it
    // reads its group.
    list->Load(filter);
    EXPECT_EQ(list->GroupID(), expected) << QString::fromUtf16(value).toStdString();
  }
}

TEST(Address, LoadedGroupsStartWithTheReadOnlyMainGroup) {
  const TOPPtr<TOPContextNull> context = TOPContextNull::Create();
  TOPPtr<TAddrGroupList> groups = TAddrGroupList::Create(nullptr, context.get());
  groups->Load();
  // The back end stores nothing, so the one entry is the main group that the list adds itself.
  ASSERT_EQ(groups->Count(), 1);
  TAddrGroup* main = groups->FirstChild();
  EXPECT_EQ(main->FCaption().AsString(), QStringLiteral("Hauptadressen"));
  EXPECT_EQ(main->FID().AsLargeInt(), 0);
  // The main group has the ID 0, not null, because addresses refer to it by that number.
  EXPECT_FALSE(main->FID().IsNull());
  EXPECT_EQ(main->Kind(), agkMain);
  EXPECT_FALSE(main->IsModified());
  // Writing a field and posting the object are refused separately, with different exceptions.
  EXPECT_THROW(main->FCaption().SetAsString(QStringLiteral("x")), EOPFieldIsReadOnlyError);
  EXPECT_THROW(main->Post(), EOPObjIsReadOnlyError);
}

TEST_F(AddressBookTest, MainGroupLeadsTheStoredGroupsSortedByCaption) {
  // Stored in reverse alphabetical order, so the expected order has to come from the load.
  for (const char16_t* caption : {u"Zulieferer", u"Bauherren"}) {
    TOPPtr<TAddrGroupList> list = TAddrGroupList::Create(nullptr, context_.get());
    TAddrGroup* group = list->Add();
    EXPECT_EQ(group->Kind(), agkSubGroup);
    group->FCaption().SetAsString(QString::fromUtf16(caption));
    group->Post();
  }
  TOPPtr<TAddrGroupList> groups = TAddrGroupList::Create(nullptr, context_.get());
  groups->Load();
  QStringList captions;
  for (TAddrGroup* g = groups->FirstChild(); g; g = g->NextSibling()) captions << g->FCaption().AsString();
  // The main group leads by rule and not by its caption, since "Bauherren" would sort before it.
  EXPECT_EQ(captions.join(u','), QStringLiteral("Hauptadressen,Bauherren,Zulieferer"));
}

TEST(Address, StoredNumbersOutsideTheEnumerationReadTheFallback) {
  TOPPtr<TAddrGroup> group = TAddrGroup::Create(nullptr, nullptr);
  // Of the stored numbers here, 2 names a group kind. The others, and the null field below, read
  // as agkUnknown and not as a value outside the enumeration.
  for (const auto& [stored, expected] :
       {std::pair{0, agkUnknown}, std::pair{2, agkSubGroup}, std::pair{3, agkUnknown}, std::pair{-1, agkUnknown}}) {
    group->FKind().SetAsInteger(stored);
    EXPECT_EQ(group->Kind(), expected) << stored;
  }
  group->FKind().Clear();
  EXPECT_EQ(group->Kind(), agkUnknown);
}

TEST(Address, PhrasesLiveInTheContextServices) {
  const TOPPtr<ServicesContext> context = ServicesContext::Create();
  TOPPtr<TAddressObj> book = TAddressObj::Create(nullptr, context.get());
  context->WriteSetting(pnsAddress, QStringLiteral("Phrases"), QStringLiteral("a\r\n\r\nc"));
  EXPECT_EQ(book->Phrases().join(u'|'), QStringLiteral("a|c"));
  book->SetPhrases({QStringLiteral("x"), QStringLiteral("y")});
  EXPECT_EQ(context->Setting(pnsAddress, QStringLiteral("Phrases")), QStringLiteral("x\r\ny"));
  // The same key under another section stays empty, so the phrases of addresses and projects do
  // not mix.
  EXPECT_TRUE(context->Setting(pnsProjectItem, QStringLiteral("Phrases")).isEmpty());

  // Without services nothing is read and nothing is written.
  const TOPPtr<TOPContextNull> plain = TOPContextNull::Create();
  TOPPtr<TAddressObj> bare = TAddressObj::Create(nullptr, plain.get());
  // Without services the phrases are dropped, not kept in the object, so the next read is empty.
  bare->SetPhrases({QStringLiteral("x")});
  EXPECT_TRUE(bare->Phrases().isEmpty());
  TOPPtr<TAddress> address = TAddress::Create(nullptr, plain.get());
  EXPECT_FALSE(address->IsImageEnabled());
  // Images are switched on by the context. The address created afterwards on this context reports
  // the change.
  context->SetImageEnabled(true);
  TOPPtr<TAddress> pictured = TAddress::Create(nullptr, context.get());
  EXPECT_TRUE(pictured->IsImageEnabled());
}

TEST_F(AddressBookTest, LookupsFindStoredAddressesAndNothingElse) {
  const int64_t id = Store(QStringLiteral("Meier"), QStringLiteral("a@firma.de"), QStringLiteral("Hauptstr. 1"));
  EXPECT_TRUE(TAddress::AddressExists(id, context_.get()));
  EXPECT_FALSE(TAddress::AddressExists(id + 100, context_.get()));
  // The caller owns the result. An ID that is not found gives an empty pointer, so it has to be
  // checked before use.
  const TOPPtr<TAddress> found = TAddress::CreateAddress(id, context_.get());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->FStreet().AsString(), QStringLiteral("Hauptstr. 1"));
  EXPECT_EQ(found->Context(), context_.get());
  EXPECT_FALSE(TAddress::CreateAddress(id + 100, context_.get()));
  QString name;
  EXPECT_TRUE(TAddrPartName::GetName(context_.get(), id, name));
  EXPECT_EQ(name, QStringLiteral("Meier"));
  const TOPPtr<TAddrPartNAZCTT> view = TAddrPartNAZCTT::CreateAddress(id, context_.get());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->FStreet().AsString(), QStringLiteral("Hauptstr. 1"));

  // A name that is no field gives an empty text in its place.
  QStringList values;
  // The values keep the positions of the names asked for: three names give three values, "Meier",
  // "" and "Hauptstr. 1". Callers may therefore pair them by index.
  EXPECT_TRUE(TAddress::GetAddrData(context_.get(), id, QStringLiteral("Name;NoSuchField;Street"), values, 0));
  EXPECT_EQ(values.join(u'|'), QStringLiteral("Meier||Hauptstr. 1"));
  EXPECT_FALSE(TAddress::GetAddrData(context_.get(), id + 100, QStringLiteral("Name"), values, 0));
  // A failed lookup empties the list, which still held the three values from before.
  EXPECT_TRUE(values.isEmpty());

  // Under the program's own back end nothing is ever found.
  const TOPPtr<TOPContextNull> plain = TOPContextNull::Create();
  EXPECT_FALSE(TAddress::CreateAddress(id, plain.get()));
  EXPECT_FALSE(TAddress::AddressExists(id, plain.get()));
  // A null context is answered like an address that is not found.
  EXPECT_FALSE(TAddress::AddressExists(id, nullptr));
  EXPECT_FALSE(TAddrPartNAZCTTList::CreateAddresses(plain.get(), {}));
  EXPECT_FALSE(TAddrPartNAZCTTList::CreateAddresses(nullptr, {id}));
}

TEST_F(AddressBookTest, AddressListKeepsTheOrderOfTheIDsWhenAsked) {
  // The names run against the order of posting, so the order of the IDs and the order by name give
  // different results.
  const int64_t a = Store(QStringLiteral("B-Firma"), QStringLiteral("b@x.de"));
  const int64_t b = Store(QStringLiteral("A-Firma"), QStringLiteral("a@x.de"));
  auto ids = [](const std::vector<TEMailAddress>& list) {
    QStringList out;
    for (const TEMailAddress& m : list) out << QString::number(m.ID);
    return out.join(u',');
  };
  // The middle ID is not stored. It is left out of the answer, which is therefore shorter than the
  // request and cannot be paired with it by index.
  const std::vector<int64_t> wanted = {a, b + 100, b};
  EXPECT_EQ(ids(TAddress::GetAddressList(wanted, context_.get(), true, 0)), QStringLiteral("%1,%2").arg(a).arg(b));
  const std::vector<TEMailAddress> by_name = TAddress::GetAddressList(wanted, context_.get(), false, 0);
  EXPECT_EQ(ids(by_name), QStringLiteral("%1,%2").arg(b).arg(a));  // the main order: group, then name
  EXPECT_EQ(by_name.front().Address, QStringLiteral("a@x.de"));
  // These addresses were asked for by ID, so that is the one kind of match they report.
  EXPECT_EQ(Describe(by_name), QStringLiteral("%1:i %2:i").arg(b).arg(a));
  EXPECT_TRUE(TAddress::GetAddressList({}, context_.get(), true, 0).empty());
  EXPECT_TRUE(TAddress::GetAddressList(wanted, context_.get(), true, 5).empty());  // another group
}

TEST_F(AddressBookTest, MatchesMailSenders) {
  // Stored with the "mailto:" prefix, while the senders below come without it. The comparison has
  // to ignore the prefix.
  const int64_t meier = Store(QStringLiteral("Meier"), QStringLiteral("mailto:anna.meier@firma.de"));
  const int64_t schulz = Store(QStringLiteral("Schulz"), QStringLiteral("b.schulz@gmx.de"));
  const int64_t bau = Store(QStringLiteral("Bau GmbH"), QStringLiteral("info@bau.de"));
  const int64_t portal = Store(QStringLiteral("Portal"), QStringLiteral("info@web.de"));
  struct Case {
    const char* what;
    TEMailAddress sender;
    // Domains that do not count as a match, separated by commas and with or without "@". An empty
    // text selects the default list, and a given list replaces it: with "other.de" the domain
    // web.de matches again.
    const char16_t* excluded;
    QString expected;
  };
  const Case cases[] = {
      {"known ID, same mail", Sender(meier, QStringLiteral("Hans Huber"), QStringLiteral("anna.meier@firma.de")), u"",
       QStringLiteral("%1:fdi").arg(meier)},
      {"known ID, same mail and last name",
       Sender(meier, QStringLiteral("Anna Meier"), QStringLiteral("ANNA.MEIER@firma.de")), u"",
       QStringLiteral("%1:nfdi").arg(meier)},
      {"known ID, same domain", Sender(meier, QString(), QStringLiteral("office@firma.de")), u"",
       QStringLiteral("%1:di").arg(meier)},
      {"last name and mail", Sender(0, QStringLiteral("Schulz, Bernd"), QStringLiteral("b.schulz@gmx.de")), u"",
       QStringLiteral("%1:nfd").arg(schulz)},
      {"mail alone", Sender(0, QStringLiteral("B. S."), QStringLiteral("b.schulz@gmx.de")), u"",
       QStringLiteral("%1:f").arg(schulz)},
      {"domain alone", Sender(0, QStringLiteral("Chef"), QStringLiteral("chef@bau.de")), u"",
       QStringLiteral("%1:d").arg(bau)},
      {"domain of a public provider (given list)", Sender(0, QStringLiteral("X"), QStringLiteral("x@web.de")),
       u"gmx.de, @web.de", QString()},
      {"domain of a public provider (default list)", Sender(0, QStringLiteral("X"), QStringLiteral("x@web.de")), u"",
       QString()},
      {"the same domain, not excluded", Sender(0, QStringLiteral("X"), QStringLiteral("x@web.de")), u"other.de",
       QStringLiteral("%1:d").arg(portal)},
      // A sender's text is a filter value, never statement text: it matches literally or not at all.
      {"text that would be statement text", Sender(0, QStringLiteral("X"), QStringLiteral("x' OR '1'='1")), u"",
       QString()},
      {"unknown ID, unknown mail", Sender(999, QStringLiteral("X"), QStringLiteral("x@nowhere.de")), u"", QString()},
  };
  // In the first case "Hans Huber" does not fit Meier, so n is missing, while mail, domain and ID
  // fit and give "fdi". A last name is found in "Anna Meier" as well as in "Schulz, Bernd". The
  // mail alone reports f without d, but name and mail together report "nfd".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Describe(TAddress::GetValidAddressList({c.sender}, context_.get(), QString::fromUtf16(c.excluded), 0)),
              c.expected);
  }
  // Each address is answered once, whichever senders lead to it.
  const std::vector<TEMailAddress> two = {
      Sender(meier, QString(), QStringLiteral("anna.meier@firma.de")),
      Sender(0, QStringLiteral("Anna Meier"), QStringLiteral("anna.meier@firma.de"))};
  // Both senders lead to Meier, and the letters are those of the first. The last name of the
  // second would fit, but its n is not added to the entry that is already there.
  EXPECT_EQ(Describe(TAddress::GetValidAddressList(two, context_.get(), QString(), 0)),
            QStringLiteral("%1:fdi").arg(meier));
  // Another group holds none of them.
  EXPECT_TRUE(TAddress::GetValidAddressList(two, context_.get(), QString(), 3).empty());
  EXPECT_TRUE(TAddress::GetValidAddressList({}, context_.get(), QString(), 0).empty());
}

TEST_F(AddressBookTest, PropertiesAreSetOnlyForDefinedNames) {
  TOPPtr<TAddressObj> book = TAddressObj::Create(nullptr, context_.get());
  TAddrPropName* definition = book->AddrPropNames()->Add();
  definition->FName().SetAsString(QStringLiteral("Branche"));
  // The definition has to be stored before values are set, since undefined names are passed over
  // below.
  definition->Post();
  TAddress* address = book->Addresses()->Add();
  address->FName().SetAsString(QStringLiteral("Meier"));
  address->Post();

  TAddrPropList* props = address->Props();
  props->SetValues(QStringLiteral("Unbekannt"), QStringLiteral("x"));  // not defined
  props->SetValues(QStringLiteral("branche"), QString());              // empty value, no property
  EXPECT_EQ(props->Count(), 0);
  EXPECT_EQ(context_->Storage().RowCount(QStringLiteral("AddrProp")), 0);

  // The name is found without regard to case, and the value is readable through the list, the
  // definition and the address.
  props->SetValues(QStringLiteral("BRANCHE"), QStringLiteral("Tiefbau"));
  EXPECT_EQ(props->GetValues(QStringLiteral("Branche")), QStringLiteral("Tiefbau"));
  EXPECT_EQ(definition->GetValue(*address), QStringLiteral("Tiefbau"));
  QString stored;
  EXPECT_TRUE(address->GetPropertyDirect(QStringLiteral("Branche"), stored));
  EXPECT_EQ(stored, QStringLiteral("Tiefbau"));
  EXPECT_FALSE(address->GetPropertyDirect(QStringLiteral("Unbekannt"), stored));
  // An unknown name also clears the text, which still held "Tiefbau".
  EXPECT_TRUE(stored.isEmpty());
  const std::vector<TNamedValue> named = address->GetNamedProperties(false);
  // Stops the test here if the size is wrong, as front() needs an element.
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named.front().Value, QStringLiteral("Tiefbau"));

  // Deleting the definition deletes the stored values that use it.
  definition->Delete();
  EXPECT_EQ(context_->Storage().RowCount(QStringLiteral("AddrProp")), 0);
}

TEST_F(AddressBookTest, NewUUIDColumnIsFilledForEveryStoredAddress) {
  Store(QStringLiteral("A"), QString());
  Store(QStringLiteral("B"), QString());
  TOPPtr<TAddress> probe = TAddress::Create(nullptr, context_.get());
  probe->DBObjFieldsNew(&context_->Storage(), {QStringLiteral("Notice")});
  // Taken after the call for the other column, so the two posts counted below belong to the UUID
  // column.
  const int posts = context_->Storage().StoreCount();
  probe->DBObjFieldsNew(&context_->Storage(), {QStringLiteral("uuid")});
  // One post for each stored address. The count matters because new addresses already get a UUID
  // when created, so the length check below would pass without the filling.
  EXPECT_EQ(context_->Storage().StoreCount(), posts + 2);
  TOPPtr<TAddressList> list = TAddressList::Create(nullptr, context_.get());
  // The cast chooses the overload that takes an object, and the null stands for no restriction, so
  // both addresses are read.
  list->Load(static_cast<TOPObject*>(nullptr), foAnd);
  for (TAddress* a = list->FirstChild(); a; a = a->NextSibling()) EXPECT_EQ(a->FUUID().AsAnsiString().size(), 32);
}

}  // namespace
