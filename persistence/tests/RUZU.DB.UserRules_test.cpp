/*
 * Checks access rights at two levels: a TUserAccess tree, whose nodes hold rights for program
 * areas, and a TUserAccesses table with one such tree per user, group or everybody. A question for
 * rights goes down to the matching node, is narrowed by the nodes above and by a master, and an
 * administrator master lifts these limits. Tables are stored either enciphered or as plain XML,
 * and a load that fails must leave an empty table. The store key belongs to the whole program, so
 * the test that changes it also puts it back.
 */
#include "persistence/RUZU.DB.UserRules.h"

#include <gtest/gtest.h>

#include "foundation/Utils.Crypt.h"
#include "persistence/OP.Core.h"
#include "testsupport/TestSupport.h"

namespace {

const TUserRights kNone;
const TUserRights kRead{urRead};
const TUserRights kAll = kAllUserRights;

// Comparing rights as text lets a failure print their names.
QString RightsText(TUserRights rights) { return TAccessPersist::GetRightsStr(rights); }

// The table's XML in clear, to compare two tables.
QByteArray PlainXml(const TAccessPersist& object) {
  // This stream form is not enciphered, so equal tables give equal bytes here, while AsBytes
  // differs from call to call.
  MemoryStream stream;
  object.SaveToXMLStream(stream);
  return stream.Bytes();
}

// A new project's table: everybody, all rights on the project item and its four areas.
std::unique_ptr<TUserAccesses> NewProjectTable() {
  auto table = std::make_unique<TUserAccesses>();
  // Add returns an index, which is used at once because the entries are kept sorted and a later
  // Add may shift it. The entry for everybody has no name.
  table->GetItems(table->Add(QString(), ukCommon)).UserAccess().ExpandProjectItem(pirAllRights);
  return table;
}

TEST(UserAccess, ReadsRightsTextsNormalised) {
  struct Case {
    const char16_t* app;
    const char16_t* rights;
    TUserRights expected;
  };
  // Read and write together stand for all rights, while new without write adds nothing:
  // "urRead,urNew,urBogus" drops the unknown name, then the lone new, and ends as read.
  const Case cases[] = {
      {u"uaAddress", u"urWrite", kNone},  // write without read is nothing
      {u"uaAddress", u"urRead,urWrite", kAll},
      {u"uaAddress", u"[urRead]", kRead},
      {u"uaAddress", u" urread , URWRITE ", kAll},  // trimmed, any case
      {u"uaAddress", u"urRead,urNew,urBogus", kRead},
      {u"uaAddress", u"", kNone},
      {u"uaTemplates", u"", kRead},        // templates can always be read
      {u"uaTemplates", u"urWrite", kAll},  // read comes first, so write counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((QString::fromUtf16(c.app) + QLatin1Char(' ') + QString::fromUtf16(c.rights)).toStdString());
    const QString xml =
        QStringLiteral("<useraccess ia=\"0\" ua=\"%1\" usa=\"usaNone\" ur=\"%2\"/>").arg(c.app, c.rights);
    MemoryStream stream(xml.toUtf8());
    TUserAccess access;
    ASSERT_TRUE(access.LoadFromXMLStream(stream));
    EXPECT_EQ(RightsText(access.UserRights()), RightsText(c.expected));
    // The stored rights and the computed ones must agree, so the text is already normalised on
    // loading and not just when someone asks.
    EXPECT_EQ(RightsText(access.GetLocalRights(access.UserApp(), usaNone)), RightsText(c.expected));
  }
}

TEST(UserAccess, LoadingReplacesTheWholeNode) {
  TUserAccess access;
  // Area and child are set to values the XML does not contain, so anything of them that survives
  // the load would show below.
  access.SetUserApp(uaTemplates);
  access.Add(uaAddress, usaNone, kRead);
  MemoryStream stream(QByteArray("<useraccess ur=\"urRead\"><item ua=\"uaBogus\" ur=\"urRead\"/></useraccess>"));
  ASSERT_TRUE(access.LoadFromXMLStream(stream));
  // The XML names no area for the root, so it falls back to none and does not keep uaTemplates.
  EXPECT_EQ(access.UserApp(), uaNone);
  EXPECT_EQ(access.UserRights(), kRead);
  ASSERT_EQ(access.Count(), 1);
  // The item itself stays in the tree; only its unknown area name is passed over.
  EXPECT_EQ(access.GetItems(0).UserApp(), uaNone);  // an unknown area is skipped
}

TEST(UserAccess, ComputesRightsThroughTheAreaNodes) {
  TUserAccess root;
  const int item = root.Add(uaProjectItem, usaNone, kAll);
  // Builds root, project item and two sub-areas below it. The root has all rights by default, so
  // each limit seen later comes from a node added here.
  root.GetItems(item).Add(uaProjectItem, usaAward, kRead);
  root.GetItems(item).Add(uaProjectItem, usaBilling, kNone);
  root.Add(uaAddress, usaNone, kRead);

  EXPECT_EQ(root.GetRights(uaProjectItem, usaAward), kRead);
  EXPECT_EQ(root.GetRights(uaProjectItem, usaBilling), kNone);
  EXPECT_EQ(root.GetRights(uaProjectItem, usaRooms), kAll);  // no node: the area's own rights
  EXPECT_EQ(root.GetRights(uaAddress, usaNone), kRead);
  // The tree has no node for documents, so the root's own rights answer.
  EXPECT_EQ(root.GetRights(uaDocument, usaNone), kAll);
  EXPECT_EQ(root.GetItems(item).GetItems(0).GetPossibleRights(), kRead);

  // A narrower root bounds everything below it; an administrator master lifts every bound.
  root.SetUserRights(kRead);
  // The document area still has no node, so it follows the root from all rights down to read.
  EXPECT_EQ(root.GetRights(uaDocument, usaNone), kRead);
  TUserAccess admin;
  admin.SetIsAdmin(true);
  root.SetMaster(&admin);
  // The billing node grants nothing, yet the administrator gets everything. The local rights on
  // the next line leave the master out and still show what the tree says.
  EXPECT_EQ(root.GetRights(uaProjectItem, usaBilling), kAll);
  EXPECT_EQ(root.GetLocalRights(uaProjectItem, usaBilling), kNone);
}

TEST(UserAccess, RightsRecordRoundTrip) {
  TRightsRec rec;
  rec.Address = kRead;
  rec.Document = kAll;
  rec.Submission = kRead;
  rec.Billing = kAll;
  // Templates can always be read, so writing none here cannot take that away and the record
  // differs in this one field when read back.
  rec.Templates = kNone;  // comes back as read
  TUserAccess access;
  access.SetRightsRecSetted(rec);

  TRightsRec expected = rec;
  expected.Templates = kRead;
  EXPECT_EQ(access.RightsRecSetted(), expected);
  EXPECT_EQ(access.RightsRec(), expected);
  // Award was never set in the record and so grants nothing, whereas billing was set to all
  // rights, which include delete.
  EXPECT_FALSE(access.RightsRec().HasRight(uaProjectItem, usaAward, urRead));
  EXPECT_TRUE(access.RightsRec().HasRight(uaProjectItem, usaBilling, urDelete));
}

TEST(UserAccess, ExpandCompressAndCombine) {
  TUserAccess access;
  access.Expand();
  // Expand adds one node for each of six areas. The project item at index 4 has four sub-areas of
  // its own.
  ASSERT_EQ(access.Count(), 6);
  EXPECT_EQ(access.GetItems(4).UserApp(), uaProjectItem);
  EXPECT_EQ(access.GetItems(4).Count(), 4);
  access.Compress();  // everything has all rights: nothing is left
  EXPECT_EQ(access.Count(), 0);

  TUserAccess narrow;
  narrow.SetRightsRecSetted(TRightsRec());  // nothing anywhere but read on templates
  TUserAccess wider;
  TRightsRec award;
  award.Award = kAll;
  wider.SetRightsRecSetted(award);
  // Combining unites the rights of both trees: award is granted by the second and so becomes
  // available, while billing is granted by neither and stays closed.
  narrow.Combine(wider);
  EXPECT_EQ(narrow.GetRights(uaProjectItem, usaAward), kAll);
  EXPECT_EQ(narrow.GetRights(uaProjectItem, usaBilling), kNone);
}

TEST(UserAccess, UserDataBelongsToTheRoot) {
  TUserAccess root;
  root.SetUser(QStringLiteral("Anna"));
  root.SetGroupStr(QStringLiteral("Bau\n\n Kalkulation \n"));
  TUserAccess& child = root.GetItems(root.Add());
  // User data is kept once for the whole tree. Setting it on a child changes nothing, and reading
  // it there gives the root's values.
  child.SetUser(QStringLiteral("Bob"));
  child.SetIsAdmin(true);
  EXPECT_EQ(child.User(), QStringLiteral("Anna"));
  EXPECT_FALSE(child.IsAdmin());
  // The group text is split at line breaks, then each name is trimmed and empty lines are dropped,
  // which leaves two groups.
  EXPECT_EQ(child.Groups(), QStringList({QStringLiteral("Bau"), QStringLiteral("Kalkulation")}));
  EXPECT_TRUE(root.IsSameUser(QStringLiteral("anna")));
  // A node without a user matches nobody, not even the empty name; otherwise a missing login would
  // count as the same user.
  EXPECT_FALSE(TUserAccess().IsSameUser(QString()));
}

TEST(UserAccess, PasswordHeldScrambledAndCompared) {
  // One password is shorter than the length of 40 used below and one is longer, with 50 bytes in
  // UTF-8, so padding and overlength are both covered.
  const QString passwords[] = {QStringLiteral("geheim"),
                               QStringLiteral("Ein sehr langes Passwort mit äöü über 40 Bytes")};
  for (const QString& password : passwords) {
    SCOPED_TRACE(password.toStdString());
    TUserAccess access;
    EXPECT_FALSE(access.IsPswdSet());
    access.SetPswd(password);
    EXPECT_TRUE(access.IsPswdSet());
    EXPECT_EQ(access.Pswd(), password);
    // A child node asks the root for the password, as it does for the other user data.
    EXPECT_EQ(access.GetItems(access.Add()).Pswd(), password);

    const AnsiString stored = TAccessPersist::CryptPswdNew(password.toUtf8(), true, 40);
    EXPECT_FALSE(stored.contains(password.toUtf8()));
    EXPECT_TRUE(access.IsSamePswd(stored, true));
    // The same password in capitals has to fail when case counts and match when it does not; the
    // second argument makes that choice.
    const AnsiString upper = TAccessPersist::CryptPswdNew(password.toUpper().toUtf8(), true, 40);
    EXPECT_FALSE(access.IsSamePswd(upper, true));
    EXPECT_TRUE(access.IsSamePswd(upper, false));
    EXPECT_FALSE(access.IsSamePswd(AnsiString("kurz"), true));  // no cipher text
  }
}

TEST(UserAccess, StartParametersTakenOnlyWhileUnset) {
  TUserAccess access;
  // Parameters are trimmed and control characters removed, so "ge", byte 1 and "heim" become
  // "geheim". The first user name wins, and the later /U:bob and /u:carl find the field taken.
  EXPECT_TRUE(access.InitStartParams({QStringLiteral(" /U:anna "), QStringLiteral("/P:ge\x01heim"),
                                      QStringLiteral("/U:bob"), QStringLiteral("/u:carl")}));
  EXPECT_EQ(access.User(), QStringLiteral("anna"));
  EXPECT_EQ(access.Pswd(), QStringLiteral("geheim"));
  EXPECT_EQ(access.GetStartParams(), QStringLiteral("/U:anna /P:geheim"));
  // User and password are both set by now, so nothing is taken over and the result is false.
  EXPECT_FALSE(access.InitStartParams({QStringLiteral("/U:bob"), QStringLiteral("/P:x")}));
}

TEST(AccessPersist, CryptStrPadsAndNeverCuts) {
  struct Case {
    QByteArray text;
    int max_length;
    QByteArray expected;
  };
  // The length is a minimum to pad to and not a limit: 50 bytes with a length of 20 come back
  // complete. A length of 0 is the exception and yields an empty text.
  const Case cases[] = {
      {"abc", 40, "abc"},
      {"abc", 0, ""},
      {"", 20, ""},
      {QByteArray(50, 'x'), 20, QByteArray(50, 'x')},  // a longer text stays whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.text + " / " + QByteArray::number(c.max_length)).toStdString());
    const AnsiString cipher = TAccessPersist::CryptStr(c.text, true, c.max_length);
    // Deciphering takes the same length as enciphering and must strip the padding again, so "abc"
    // returns without trailing filler.
    EXPECT_EQ(TAccessPersist::CryptStr(cipher, false, c.max_length), c.expected);
  }
  EXPECT_EQ(TAccessPersist::CryptStr(AnsiString(), false, 40), AnsiString());
  // The same text gives a different cipher each time, so two ciphers cannot be compared directly;
  // decipher them first.
  EXPECT_NE(TAccessPersist::CryptStr("abc", true, 40), TAccessPersist::CryptStr("abc", true, 40));
}

TEST(UserAccesses, RightsOfUserGroupsAndEverybody) {
  struct Case {
    const char* name;
    bool user_entry;       // "anna", read on the submission
    bool group_entry;      // "Bau", all rights
    bool common_entry;     // everybody, all rights
    bool other_entry;      // "bob", all rights
    TUserRights master;    // the master's own rights
    TUserRights expected;  // on the submission
  };
  // The user's own entry and the entries of their groups are united, and everybody's entry counts
  // only if none of those exists. So read from "anna" stays read although everybody has all
  // rights, but read together with all from "Bau" gives all. The master's rights then cap the
  // result, and entries of other users never count.
  const Case cases[] = {
      {"nothing applies", false, false, false, true, kAll, kNone},
      {"everybody", false, false, true, true, kAll, kAll},
      {"own entry before everybody", true, false, true, false, kAll, kRead},
      {"user and group united", true, true, false, false, kAll, kAll},
      {"bounded by the master", true, true, false, false, kRead, kRead},
      {"group only", false, true, true, false, kAll, kAll},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TUserAccess master;
    master.SetUser(QStringLiteral("Anna"));
    // The group is written "bau" here and "Bau" in the table, so the match has to ignore case.
    // "Verwaltung" has no entry and must do no harm.
    master.SetGroups({QStringLiteral("Verwaltung"), QStringLiteral("bau")});
    master.SetUserRights(c.master);
    TUserAccesses table;
    table.SetMaster(&master);
    if (c.user_entry) {
      TUserAccess& tree = table.GetItems(table.Add(QStringLiteral("anna"), ukUser)).UserAccess();
      tree.ExpandProjectItem(pirSubmissionReadRights);
    }
    if (c.group_entry) table.Add(QStringLiteral("Bau"), ukGroup);
    if (c.common_entry) table.Add(QString(), ukCommon);
    if (c.other_entry) table.Add(QStringLiteral("bob"), ukUser);
    EXPECT_EQ(RightsText(table.GetRights(uaProjectItem, usaSubmission)), RightsText(c.expected));
    // Opening the project requires just the read right, whatever else is granted.
    EXPECT_EQ(table.MayOpenProject(uaProjectItem, usaSubmission), c.expected.Contains(urRead));

    // Applied to every case, including the one where no entry fits: an administrator does not
    // depend on the table.
    master.SetIsAdmin(true);
    EXPECT_EQ(table.GetRights(uaProjectItem, usaSubmission), kAll);
  }
}

TEST(UserAccesses, EntriesSortedAndFoundByNameAndKind) {
  TUserAccesses table;
  table.Add(QStringLiteral("Mayer"), ukUser);
  table.Add(QStringLiteral("bau"), ukGroup);
  table.Add(QStringLiteral("BAU"), ukUser);
  table.Add(QString(), ukCommon);
  ASSERT_EQ(table.Count(), 4);
  EXPECT_EQ(table.GetItems(0).User(), QString());
  // Entries are sorted by name without regard to case, and for equal names the group comes before
  // the user. The order is therefore everybody, group bau, user BAU, Mayer.
  EXPECT_EQ(table.Find(QStringLiteral("Bau"), ukUser), 2);
  EXPECT_EQ(table.Find(QStringLiteral("Bau"), ukGroup), 1);
  // The kind is part of the key, so a name that exists as user and group is still not found as
  // everybody.
  EXPECT_EQ(table.Find(QStringLiteral("Bau"), ukCommon), -1);

  // Renaming an entry moves it from index 3 to index 1, so indexes taken before a rename must be
  // looked up again.
  table.GetItems(3).SetUser(QStringLiteral("Adler"));  // renamed: moves to its new place
  EXPECT_EQ(table.GetItems(1).User(), QStringLiteral("Adler"));
  EXPECT_EQ(table.Find(QStringLiteral("mayer"), ukUser), -1);
  // Four entries have the indexes 0 to 3. Both ends are checked, and a bad index throws instead of
  // returning some entry.
  EXPECT_THROW((void)table.GetItems(4), EListError);
  EXPECT_THROW(table.Delete(-1), EListError);
  table.Delete(1);
  EXPECT_EQ(table.Find(QStringLiteral("adler"), ukUser), -1);
}

TEST(UserAccesses, NewProjectTableStoredEncipheredAndReadBack) {
  const std::unique_ptr<TUserAccesses> table = NewProjectTable();
  // The locked areas are stored along with the entries, so they must come back as well.
  table->SetLockedApps({uaAddress, uaTemplates});
  const QByteArray first = table->AsBytes();
  const QByteArray second = table->AsBytes();
  EXPECT_NE(first, second);  // a fresh vector each time
  // The tag name must not be readable in the stored bytes, while the bytes as a whole must still
  // be proper Base64.
  EXPECT_FALSE(first.contains("useraccess"));
  EXPECT_NO_THROW((void)Base64DecodeStr(first));

  TUserAccesses loaded;
  ASSERT_TRUE(loaded.LoadFromBytes(first));
  // Compared through the plain form, because two enciphered forms of the same table differ anyway.
  EXPECT_EQ(PlainXml(loaded), PlainXml(*table));
  ASSERT_EQ(loaded.Count(), 1);
  EXPECT_EQ(loaded.GetItems(0).Kind(), ukCommon);
  EXPECT_EQ(loaded.GetItems(0).User(), QString());
  EXPECT_EQ(loaded.LockedApps(), TUserApps({uaAddress, uaTemplates}));
  const TUserAccess& tree = loaded.GetItems(0).UserAccess();
  EXPECT_EQ(tree.UserApp(), uaProjectItem);
  ASSERT_EQ(tree.Count(), 4);
  const TUserSubApp sub_apps[] = {usaSubmission, usaAward, usaBilling, usaRooms};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(tree.GetItems(i).UserSubApp(), sub_apps[i]);
    EXPECT_EQ(tree.GetItems(i).UserRights(), kAll);
  }
  EXPECT_EQ(loaded.GetProjectItemRights(), kAll);
}

TEST(UserAccesses, PlainXmlForm) {
  TUserAccesses table;
  table.SetCryptData(false);
  TUserAccess& tree = table.GetItems(table.Add(QStringLiteral("Bau"), ukGroup)).UserAccess();
  tree.Add(uaAddress, usaNone, kRead);
  // Fixes the exact text, including attribute order. Name and kind appear only on the entry itself
  // and not on its items, the entry has all rights by default, and the list of locked areas is
  // written even when empty.
  EXPECT_EQ(table.AsBytes(),
            QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                       "<useraccesses lua=\"\"><useraccess un=\"Bau\" uk=\"ukGroup\" ia=\"0\" ua=\"uaNone\" "
                       "usa=\"usaNone\" ur=\"urRead,urWrite,urNew,urDelete\">"
                       "<item ia=\"0\" ua=\"uaAddress\" usa=\"usaNone\" ur=\"urRead\"/></useraccess></useraccesses>"));
}

TEST(UserAccesses, BrokenStoredFormLoadsNothing) {
  const QByteArray good = NewProjectTable()->AsBytes();
  TUserAccesses plain;
  plain.SetCryptData(false);
  plain.Add(QStringLiteral("x"), ukUser);
  // Serves twice: as wrong input for a table that expects a cipher, and further down as good input
  // for one that does not.
  const QByteArray plain_xml = plain.AsBytes();

  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"not Base64", "<useraccesses/>"},
      {"too short to be a cipher", Base64EncodeStr("abc")},
      {"cut in the middle", good.left(good.size() / 2)},
      {"plain XML where a cipher is expected", plain_xml},
      {"garbage", QByteArray(200, 'A')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TUserAccesses table;
    // An old entry is put in first, so the count of 0 shows that a failed load also clears what
    // was there.
    table.Add(QStringLiteral("stale"), ukUser);
    EXPECT_FALSE(table.LoadFromBytes(c.bytes));
    EXPECT_EQ(table.Count(), 0);
  }

  // Cut at every length: either nothing or the whole table, never a half one.
  const QByteArray whole = PlainXml(*NewProjectTable());
  for (qsizetype length = 0; length < good.size(); ++length) {
    TUserAccesses table;
    // A cut near the end may still load, but then the content has to be complete.
    if (table.LoadFromBytes(good.left(length))) {
      EXPECT_EQ(PlainXml(table), whole) << "cut at " << length;
    } else {
      EXPECT_EQ(table.Count(), 0) << "cut at " << length;
    }
  }

  // Without encipherment the XML must have the right root.
  TUserAccesses unciphered;
  unciphered.SetCryptData(false);
  // The root tag is the singular one of a single entry, so the well-formed XML is refused all the
  // same.
  EXPECT_FALSE(unciphered.LoadFromBytes("<useraccess/>"));
  EXPECT_FALSE(unciphered.LoadFromBytes("<useraccesses><useraccess"));
  EXPECT_TRUE(unciphered.LoadFromBytes(plain_xml));
  EXPECT_EQ(unciphered.Count(), 1);
}

TEST(UserAccesses, ReadBackOnlyUnderTheWritingKey) {
  const QByteArray stored = NewProjectTable()->AsBytes();
  TAccessPersist::SetStoreKey(QStringLiteral("Another installation's key, 38 chars.."));
  TUserAccesses table;
  // The result is kept and checked only after the old key is back, so the other tests are not left
  // with the wrong key.
  const bool loaded = table.LoadFromBytes(stored);
  TAccessPersist::SetStoreKey(QStringLiteral("Ruzu.Rights.Store.Key.0001-KxQv7pTz2W"));
  EXPECT_FALSE(loaded);
  EXPECT_EQ(table.Count(), 0);
  // The same table object now reads the same bytes, so the key is looked up at each load and not
  // fixed when the table is created.
  EXPECT_TRUE(table.LoadFromBytes(stored));
}

TEST(UserAccesses, FreedMasterIsForgotten) {
  TUserAccesses table;
  {
    // The inner block ends the master's life while the table lives on, which is the situation
    // under test.
    TUserAccess master;
    master.SetIsAdmin(true);
    table.SetMaster(&master);
    EXPECT_TRUE(table.IsAdminG());
  }
  EXPECT_EQ(table.GetMaster(), nullptr);
  // With its master gone the table turns to the current user, and the administrator rights it had
  // through the master end with it.
  EXPECT_EQ(&table.GetValidMaster(), &CurrentUserAccess());
  EXPECT_FALSE(table.IsAdminG());
}

}  // namespace
