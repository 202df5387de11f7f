// The suite's project organisation: categories, partial project records, user-defined properties,
// project addresses and the project section.
#include <algorithm>

#include <gtest/gtest.h>

#include "model/Initialize.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "model/suite/RUZU.DB.Address.h"
#include "model/suite/RUZU.DB.Project.Contract.h"
#include "model/suite/RUZU.DB.Project.Room.h"
#include "model/tests/ProjectFixture.h"
#include "persistence/OP.Filter.h"
#include "persistence/RUZU.DB.Utils.XML.h"
#include "testsupport/StoringProvider.h"
#include "testsupport/TestSupport.h"

namespace {

using testsupport::ServicesContext;
using testsupport::StoringContext;

// Walks the top level by sibling, so nested categories do not appear. The comma-joined text lets
// one comparison check both content and order.
QString Captions(TProjCatList& list) {
  QStringList caps;
  for (TProjCat* c = list.FirstChild(); c; c = c->NextSibling()) caps << c->FCap().AsString();
  return caps.join(u',');
}

// The project organisation over a storing back end.
class ProjectSectionTest : public testing::Test {
 protected:
  // The context has to exist before the section, which is created on its raw pointer. The model is
  // initialized in between, ahead of the first model object.
  ProjectSectionTest() : context_(StoringContext::Create()) {
    model::initialize();
    section_ = TProjectObj::Create(nullptr, context_.get());
  }
  // Resets by hand because members are otherwise destroyed after this body, which would be after
  // model::finalize(). The section goes first, since it was created on the raw pointer of the
  // context.
  ~ProjectSectionTest() override {
    section_.reset();
    context_.reset();
    model::finalize();
  }

  // Posts a project of the section's list and answers it.
  TProject* StoreProject(const QString& no, const QString& cap) {
    // The list owns the new project, so callers get a plain pointer and must not free it. Its ID
    // can be read once it is posted.
    TProject* project = section_->Projects()->Add();
    project->FNo().SetAsString(no);
    project->FCap().SetAsString(cap);
    project->Post();
    return project;
  }
  // Builds a new list on each call, so the result comes from the storage and not from objects a
  // test still holds. The flag is set before Load, which then already knows whether to put the
  // synthetic entry in front.
  TOPPtr<TProjCatList> LoadedCats(bool all_projects) {
    TOPPtr<TProjCatList> cats = TProjCatList::Create(nullptr, context_.get());
    cats->SetUseAllProjects(all_projects);
    cats->Load();
    return cats;
  }
  // Gives access to row counts, post counts and recorded statements, by which the tests tell a
  // stored change from one made in memory.
  testsupport::StoringProvider& Storage() { return context_->Storage(); }

  // Declared before section_, so that it is destroyed after it even if the constructor throws and
  // the destructor does not run.
  TOPPtr<StoringContext> context_;
  TOPPtr<TProjectObj> section_;
};

TEST_F(ProjectSectionTest, AllProjectsComesFirstOnLoadAndLastWhenSorted) {
  // Posted in the reverse of the expected order, so "Abbruch,hochbau" cannot simply be the order
  // of insertion.
  for (const char16_t* cap : {u"hochbau", u"Abbruch"}) {
    TOPPtr<TProjCatList> list = TProjCatList::Create(nullptr, context_.get());
    TProjCat* cat = list->Add();
    cat->FCap().SetAsString(QString::fromUtf16(cap));
    cat->Post();
  }
  TOPPtr<TProjCatList> cats = LoadedCats(true);
  EXPECT_EQ(Captions(*cats), QStringLiteral("Alle Projekte,Abbruch,hochbau"));
  EXPECT_TRUE(cats->FirstChild()->IsAllProjects());
  // The synthetic entry stands for no stored row, and its null ID is how that shows.
  EXPECT_TRUE(cats->FirstChild()->FID().IsNull());
  // Sorting moves the synthetic entry from the front to the end, so code that sorts after loading
  // cannot rely on FirstChild() being it.
  cats->Sort();
  EXPECT_EQ(Captions(*cats), QStringLiteral("Abbruch,hochbau,Alle Projekte"));
  cats->SetUseAllProjects(false);  // reloads the list
  EXPECT_EQ(Captions(*cats), QStringLiteral("Abbruch,hochbau"));

  // The program's own back end loads nothing, but the synthetic entry is still offered.
  const TOPPtr<TOPContextNull> plain = TOPContextNull::Create();
  TOPPtr<TProjCatList> empty = TProjCatList::Create(nullptr, plain.get());
  empty->SetUseAllProjects(true);
  // Load counts the synthetic entry too: no stored row, yet the answer is 1.
  EXPECT_EQ(empty->Load(), 1);
  EXPECT_EQ(Captions(*empty), QStringLiteral("Alle Projekte"));
}

TEST_F(ProjectSectionTest, DeletingAllProjectsOnlyFreesIt) {
  TOPPtr<TProjCatList> cats = LoadedCats(true);
  // Taken after the load, so that a later difference could come from the deletion alone.
  const int posts = Storage().StoreCount();
  TProjCat* all = cats->FirstChild();
  ASSERT_TRUE(all->IsAllProjects());
  EXPECT_THROW(all->FCap().SetAsString(QStringLiteral("x")), EOPFieldIsReadOnlyError);
  // The entry leaves the list and is freed, so the pointer must not be used from here on. The
  // checks below go through the list and the storage instead.
  all->Delete();
  EXPECT_EQ(cats->Count(), 0);
  EXPECT_EQ(Storage().StoreCount(), posts);
  EXPECT_EQ(Storage().RowCount(QStringLiteral("ProjCat")), 0);
}

TEST_F(ProjectSectionTest, AllProjectsListsTheNormalProjects) {
  // P2 is posted before P1, so the expected text shows that the entries are ordered and not listed
  // as they were inserted.
  StoreProject(QStringLiteral("P2"), QStringLiteral("Schule"));
  StoreProject(QStringLiteral("P1"), QStringLiteral("Brücke"));
  TProject* trash = StoreProject(QStringLiteral("P0"), QStringLiteral("Papierkorb"));
  // A posted project needs Edit before it is changed again. With the number P0 it would lead the
  // list if projects of kind pkTrash were not left out.
  trash->Edit();
  trash->SetKind_(TProject::pkTrash);
  trash->Post();
  TOPPtr<TProjCatList> cats = LoadedCats(true);
  TProjCatItemList* items = cats->FirstChild()->CatItems();
  QStringList shown;
  for (TProjCatItem* i = items->FirstChild(); i; i = i->NextSibling()) shown << i->FProject().AsString();
  EXPECT_EQ(shown.join(u','), QStringLiteral("P1 Brücke,P2 Schule"));
  // Filling the list must not look like a change by the user, so the entry reads as unmodified.
  EXPECT_FALSE(items->FirstChild()->IsModified());
  EXPECT_TRUE(cats->FirstChild()->CatItemsPresent());
}

// The shown text is number, blank, caption. The blank appears only between two non-empty parts:
// "12" with a null caption gives "12" and not "12 ", and an empty number with "Schule" gives
// "Schule" without a leading blank.
TEST(ProjCatItem, ProjectCaption) {
  struct Case {
    const char16_t* no;
    const char16_t* cap;  // nullptr: null
    const char16_t* shown;
  };
  const Case cases[] = {
      {u"12", u"Schule", u"12 Schule"},
      {u"", u"Schule", u"Schule"},
      {u"12", nullptr, u"12"},
      {u"", nullptr, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.shown).toStdString());
    // Neither owner nor context is needed, because the text is computed from two fields of the
    // same record.
    TOPPtr<TProjCatItem> item = TProjCatItem::Create(nullptr, nullptr);
    item->FProjectNo().SetAsString(QString::fromUtf16(c.no));
    if (c.cap) {
      item->FProjectCap().SetAsString(QString::fromUtf16(c.cap));
    } else {
      // Clear makes the caption null, which is a different input from an empty text and has to be
      // joined just as well.
      item->FProjectCap().Clear();
    }
    EXPECT_EQ(item->FProject().AsString(), QString::fromUtf16(c.shown));
  }
}

TEST_F(ProjectSectionTest, EntryProjectFilesAProjectOnceUnderAPath) {
  // The ID is all that is kept here. The project itself stays in the section's list and is deleted
  // through it at the end of the test.
  const int64_t id = StoreProject(QStringLiteral("7"), QStringLiteral("Halle"))->FID().AsLargeInt();
  const QStringList path = {QStringLiteral("Hochbau"), QStringLiteral("Hallen")};
  TProjCatList::EntryProject(context_.get(), path, id);
  // One category row for each of the two path steps, and one assignment row for the project.
  EXPECT_EQ(Storage().RowCount(QStringLiteral("ProjCat")), 2);
  EXPECT_EQ(Storage().RowCount(QStringLiteral("ProjCatItem")), 1);
  // Baseline for the calls that must store nothing: the repeated path below, the empty path and
  // the unknown project.
  const int posts = Storage().StoreCount();
  // Path steps are compared without regard to case, so "HOCHBAU/hallen" finds the stored
  // categories. Neither a category nor a second assignment is posted.
  TProjCatList::EntryProject(context_.get(), {QStringLiteral("HOCHBAU"), QStringLiteral("hallen")}, id);
  EXPECT_EQ(Storage().StoreCount(), posts);

  // Nothing for an empty path or a project that is not stored.
  TProjCatList::EntryProject(context_.get(), {}, id);
  // One project is stored, so its ID plus 100 belongs to none. The unchanged post count also shows
  // that no category "Tiefbau" is left behind.
  TProjCatList::EntryProject(context_.get(), {QStringLiteral("Tiefbau")}, id + 100);
  EXPECT_EQ(Storage().StoreCount(), posts);
  EXPECT_TRUE(TProjCatList::Exists(context_.get()));

  // The path reads back from the project.
  TOPPtr<TProjCatList> cats = LoadedCats(false);
  // One caption at the top level, since "Hallen" is a child of "Hochbau" and not its sibling.
  EXPECT_EQ(Captions(*cats), QStringLiteral("Hochbau"));
  EXPECT_EQ(cats->FirstChild()->FirstChild()->FCap().AsString(), QStringLiteral("Hallen"));
  QStringList names;
  // The names are filled in from the root down to the category that holds the project.
  cats->GetParentNamesProj(names, id);
  EXPECT_EQ(names.join(u'/'), QStringLiteral("Hochbau/Hallen"));
  // The lookup has to end a transaction it may have begun, or later work on the same storage would
  // run inside it.
  EXPECT_FALSE(Storage().GetIsInTransaction());
  // The names still hold the path of the previous call, so the check below proves that a project
  // without a category empties them.
  cats->GetParentNamesProj(names, id + 100);
  EXPECT_TRUE(names.isEmpty());
  // A category reports its own assignments. The parent "Hochbau" does not answer for the project
  // filed under its child.
  EXPECT_TRUE(cats->FirstChild()->FirstChild()->CatItemsPresent());
  EXPECT_FALSE(cats->FirstChild()->CatItemsPresent());

  // Deleting the project deletes its assignments first.
  section_->Projects()->FirstChild()->Delete();
  EXPECT_EQ(Storage().RowCount(QStringLiteral("ProjCatItem")), 0);
}

// Callers may ask without checking first: a null context and a back end without storage both
// answer false.
TEST(ProjCatList, ExistsIsFalseWithoutStorage) {
  EXPECT_FALSE(TProjCatList::Exists(nullptr));
  const TOPPtr<TOPContextNull> plain = TOPContextNull::Create();
  EXPECT_FALSE(TProjCatList::Exists(plain.get()));
}

TEST(ProjCatList, MultiAssignProjectIsASuiteSetting) {
  const TOPPtr<ServicesContext> context = ServicesContext::Create();
  TOPPtr<TProjCatList> cats = TProjCatList::Create(nullptr, context.get());
  // No setting has been written yet, so this is the default.
  EXPECT_FALSE(cats->MultiAssignProject());
  cats->SetMultiAssignProject(true);
  // The flag is stored as text, "-1" for true and "0" for false.
  EXPECT_EQ(context->Setting(pnsProjectMain, QStringLiteral("MultiAssignProject")), QStringLiteral("-1"));
  EXPECT_TRUE(cats->MultiAssignProject());
  cats->SetMultiAssignProject(false);
  EXPECT_EQ(context->Setting(pnsProjectMain, QStringLiteral("MultiAssignProject")), QStringLiteral("0"));
  // Read once per context: a change behind the list's back shows after the context is set again.
  context->WriteSetting(pnsProjectMain, QStringLiteral("MultiAssignProject"), QStringLiteral("-1"));
  // The setter above left false in the cache, and that still answers although the setting now
  // holds "-1".
  EXPECT_FALSE(cats->MultiAssignProject());
  // Setting the context drops the cached value even when it is the same context.
  cats->SetContext(context.get());
  EXPECT_TRUE(cats->MultiAssignProject());

  const TOPPtr<TOPContextNull> plain = TOPContextNull::Create();
  TOPPtr<TProjCatList> bare = TProjCatList::Create(nullptr, plain.get());
  bare->SetMultiAssignProject(true);  // stays in the cache only
  EXPECT_TRUE(bare->MultiAssignProject());
}

TEST(ProjectObj, PhrasesAreLinesOfASuiteSetting) {
  const TOPPtr<ServicesContext> context = ServicesContext::Create();
  TOPPtr<TProjectObj> section = TProjectObj::Create(nullptr, context.get());
  // The line between the two breaks is empty and is dropped: "a", "", "c" reads as two phrases.
  // Writing joins the phrases with CR LF and adds no break at the end.
  context->WriteSetting(pnsProjectItem, QStringLiteral("Phrases"), QStringLiteral("a\r\n\r\nc"));
  EXPECT_EQ(section->Phrases().join(u'|'), QStringLiteral("a|c"));
  section->SetPhrases({QStringLiteral("b"), QStringLiteral("d")});
  EXPECT_EQ(context->Setting(pnsProjectItem, QStringLiteral("Phrases")), QStringLiteral("b\r\nd"));
}

TEST_F(ProjectSectionTest, PartialRecordsReadTheProjectTable) {
  const int64_t a = StoreProject(QStringLiteral("A1"), QStringLiteral("Erste"))->FID().AsLargeInt();
  const int64_t b = StoreProject(QStringLiteral("B2"), QStringLiteral("Zweite"))->FID().AsLargeInt();
  QString no;
  QString cap;
  // Number and caption are filled through references, and the return value tells whether the
  // project was found.
  EXPECT_TRUE(TProjPartNoCap::GetProjNoCap(context_.get(), no, cap, b));
  EXPECT_EQ(no + u'/' + cap, QStringLiteral("B2/Zweite"));
  EXPECT_FALSE(TProjPartNoCap::GetProjNoCap(context_.get(), no, cap, b + 100));
  // Both texts still held "B2" and "Zweite", so a failed lookup must clear them and not leave
  // another project's data to the caller.
  EXPECT_TRUE(no.isEmpty() && cap.isEmpty());
  // Asked for in the order b, a, yet A1 comes first: the order of the answer is not that of the
  // IDs. Callers have to match records by their content and not by position.
  const auto recs = TProjPartNoCap::GetProjNoCaps(context_.get(), {b, a});
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].No, QStringLiteral("A1"));
  EXPECT_TRUE(TProjPartNoCap::GetProjNoCaps(context_.get(), {}).empty());
  // With a limit of 1 the answer is the project that was posted first.
  EXPECT_EQ(TProject::GetOldestProjectIDs(context_.get(), 1), std::vector<int64_t>{a});

  TOPPtr<TProjPartNoCap> part = TProjPartNoCap::Create(nullptr, nullptr);
  // Pairs of stored number and expected kind. Both 3 and -4 read as pkNormal, so an odd number in
  // the table does not reach callers as a kind of its own.
  for (const auto& [stored, kind] : {std::pair{1, TProject::pkTrash}, std::pair{2, TProject::pkStandardTemplate},
                                     std::pair{3, TProject::pkNormal}, std::pair{-4, TProject::pkNormal}}) {
    part->FKind().SetAsInteger(stored);
    EXPECT_EQ(part->Kind_(), kind) << stored;
  }
}

TEST_F(ProjectSectionTest, UserPropertyValuesAreSplitAndNeedACatalogueName) {
  // The name has to be in the section's catalogue before a project can take a value for it, so it
  // is posted first.
  TProjUserPropName* name = section_->UserPropNames()->Add();
  name->FName().SetAsString(QStringLiteral("Vergabe"));
  name->Post();
  TProject* project = StoreProject(QStringLiteral("1"), QStringLiteral("Haus"));
  TProjUserPropList* props = project->UserProps();
  // Compares pointers: the project uses the section's own catalogue and not a copy, so names added
  // later are seen as well.
  EXPECT_EQ(props->Template(), section_->UserPropNames());

  // An unknown name is passed over without an error. Neither an object nor a row results.
  props->SetValues(QStringLiteral("Unbekannt"), QStringLiteral("x"));
  EXPECT_EQ(props->Count(), 0);
  EXPECT_EQ(Storage().RowCount(QStringLiteral("ProjUserProp")), 0);

  const QString value = QStringLiteral("abcdefghijklmnopqrstuvwxy");  // 25 characters
  // Names match without regard to case here and in Values() below.
  props->SetValues(QStringLiteral("VERGABE"), value);
  ASSERT_EQ(props->Count(), 1);
  TProjUserProp* prop = props->FirstChild();
  // The value is split after 20 characters: "abcdefghijklmnopqrst" goes to the short field and
  // "uvwxy" to the long one. FValue joins them again.
  EXPECT_EQ(prop->FValue_().AsString(), value.left(20));
  EXPECT_EQ(prop->FValueLong().AsString(), value.mid(20));
  EXPECT_EQ(prop->FValue().AsString(), value);
  EXPECT_EQ(props->Values(QStringLiteral("vergabe")), value);
  EXPECT_EQ(name->GetValue(*project), value);

  // The permeable field splits what is written to it.
  prop->Edit();
  // Four characters fit the short field, so the long one must become null. If "uvwxy" stayed
  // behind, the value would read "kurzuvwxy".
  prop->FValue().SetAsString(QStringLiteral("kurz"));
  prop->Post();
  EXPECT_EQ(prop->FValue_().AsString(), QStringLiteral("kurz"));
  EXPECT_TRUE(prop->FValueLong().IsNull());

  // Reloaded from storage, the value reads whole; an empty value deletes the property.
  TOPPtr<TProjUserPropList> fresh = TProjUserPropList::Create(nullptr, context_.get());
  // The new list has no project as owner, and the filter names the class without adding a
  // condition.
  IOPFilterPtr filter = CreateOPFilter();
  filter->SetOPClass(&TProjUserProp::ClassType());
  fresh->Load(filter);
  ASSERT_EQ(fresh->Count(), 1);
  EXPECT_EQ(fresh->FirstChild()->Value(), QStringLiteral("kurz"));
  props->SetValues(QStringLiteral("Vergabe"), QString());
  EXPECT_EQ(props->Count(), 0);
  EXPECT_EQ(Storage().RowCount(QStringLiteral("ProjUserProp")), 0);

  // Every catalogue name becomes a stored property once.
  EXPECT_EQ(props->EntryNamesFromTemplate(), 1);
  // The answer is 1 again although the row count below stays at 1, so it is not the number of
  // newly stored properties.
  EXPECT_EQ(props->EntryNamesFromTemplate(), 1);
  EXPECT_EQ(Storage().RowCount(QStringLiteral("ProjUserProp")), 1);
}

TEST_F(ProjectSectionTest, NameColumnIsFilledByOneStatementOfFixedNames) {
  TOPPtr<TProjUserProp> probe = TProjUserProp::Create(nullptr, context_.get());
  // A new column other than the name needs no filling, so no statement is sent.
  probe->DBObjFieldsNew(&Storage(), {QStringLiteral("ValueLong")});
  EXPECT_TRUE(Storage().Statements().isEmpty());
  // Column names are compared without regard to case.
  probe->DBObjFieldsNew(&Storage(), {QStringLiteral("NAME")});
  ASSERT_EQ(Storage().Statements().size(), 1);
  // The name is copied from the catalogue row with the same NameID, and catalogue rows without a
  // name are skipped. The text holds table and column names and no stored values.
  EXPECT_EQ(Storage().Statements().front(),
            QStringLiteral("MERGE INTO \"ProjUserProp\" AS TT USING \"ProjUserPropName\" AS TS ON TT.NameID = TS.ID "
                           "AND TS.Name IS NOT NULL WHEN MATCHED THEN UPDATE SET TT.Name = TS.Name"));
}

// ---- Loads of the project content ----

TEST_F(ProjectSectionTest, ContentLoadsTheProjectsContractAndItsTreesForSums) {
  TProject* project = StoreProject(QStringLiteral("P1"), QStringLiteral("Neubau"));
  TProject* other = StoreProject(QStringLiteral("P2"), QStringLiteral("Altbau"));
  const int64_t project_id = project->FID().AsLargeInt();
  // Stores through a list that is freed on return, taking the contract with it. The ID is
  // therefore the result, and the content has to load the contract from the storage.
  auto store_contract = [&](int64_t owner) {
    TOPPtr<TContractList> list = TContractList::Create(nullptr, context_.get());
    TContract* contract = list->Add();
    contract->FProjectID().SetAsLargeInt(owner);
    contract->Post();
    return contract->FID().AsLargeInt();
  };
  const int64_t own_contract = store_contract(project_id);
  const int64_t foreign_contract = store_contract(other->FID().AsLargeInt());
  TBQObj* content = project->Content();
  EXPECT_EQ(content->ForceLoadContract(foreign_contract), nullptr);  // another project's contract stays out
  TContract* loaded = content->ForceLoadContract(own_contract);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->FID().AsLargeInt(), own_contract);
  // The loaded contract is a member of the content's own list, which owns it. The caller must not
  // free it.
  EXPECT_EQ(content->Contracts(), loaded->Parent());

  // Two stored levels of this project and a root of the other one.
  auto store_item = [&](int64_t owner, int64_t parent, int32_t sort, TItemKind kind, const QString& no) {
    TOPPtr<TBQItemList> list = TBQItemList::Create(nullptr, context_.get());
    TBQItem* item = list->Add();
    item->FProjectID().SetAsLargeInt(owner);
    // A parent of 0 stands for a root, whose parent field is left null.
    if (parent != 0) item->FParentID().SetAsLargeInt(parent);
    item->FSortID().SetAsInteger(sort);
    item->SetKind(kind);
    item->FNo().SetAsString(no);
    item->Post();
    return item->FID().AsLargeInt();
  };
  const int64_t bq = store_item(project_id, 0, 1, ikBQ, QStringLiteral("LV"));
  // Position 2 is posted before position 1, so the order checked below has to come from the sort
  // number.
  store_item(project_id, bq, 2, ikPosition, QStringLiteral("2"));
  store_item(project_id, bq, 1, ikPosition, QStringLiteral("1"));
  store_item(other->FID().AsLargeInt(), 0, 1, ikBQ, QStringLiteral("fremd"));
  TBQItemList* bqs = content->GetBQsFullLoadForSum({TBQItem::ckEstimate});
  ASSERT_NE(bqs, nullptr);
  // The content owns the tree, so the pointer is usable as long as the content lives.
  EXPECT_EQ(bqs->Parent(), content);
  // One root, although the storage holds two: the one named "fremd" belongs to the other project.
  ASSERT_EQ(bqs->Count(), 1);
  TBQItem* root = bqs->FirstChild();
  EXPECT_EQ(root->FNo().AsString(), QStringLiteral("LV"));
  ASSERT_NE(root->FirstChild(), nullptr);
  EXPECT_EQ(root->FirstChild()->FNo().AsString(), QStringLiteral("1"));
  EXPECT_EQ(root->FirstChild()->NextSibling()->FNo().AsString(), QStringLiteral("2"));
  // The list is kept: the next calls answer it without loading again.
  EXPECT_EQ(content->GetBQsFullLoadForSum({TBQItem::ckBilled}), bqs);
  EXPECT_EQ(content->BQs(), bqs);
  EXPECT_FALSE(Storage().GetIsInTransaction());
}

// ---- Project addresses and the building site ----

class ProjectAddressTest : public ProjectSectionTest {
 protected:
  // The list and its address are freed on return. What remains is the stored row, reached by its
  // ID.
  int64_t StoreAddress(const QString& name, const QString& city) {
    TOPPtr<TAddressList> list = TAddressList::Create(nullptr, context_.get());
    TAddress* address = list->Add();
    address->FName().SetAsString(name);
    address->FCity().SetAsString(city);
    address->Post();
    return address->FID().AsLargeInt();
  }
  // Object XML of an address that is not in the book.
  static QByteArray CopyOf(const QString& name, const QString& city) {
    // Built without owner or context and not posted, so its data exists in the returned XML and
    // nowhere in the storage.
    TOPPtr<TAddress> address = TAddress::Create(nullptr, nullptr);
    address->FName().SetAsString(name);
    address->FCity().SetAsString(city);
    return ObjToXMLBytes(*address, -2, true);
  }
};

TEST_F(ProjectAddressTest, TextsComeFromTheBookElseFromTheCopy) {
  const int64_t in_book = StoreAddress(QStringLiteral("Meier"), QStringLiteral("Köln"));
  TProject* project = StoreProject(QStringLiteral("1"), QStringLiteral("Haus"));
  struct Case {
    const char* what;
    int64_t address_id;  // 0: none
    QByteArray copy;
    const char16_t* name;  // nullptr: null
    const char16_t* city;
  };
  const Case cases[] = {
      {"in the book", in_book, CopyOf(QStringLiteral("Alt"), QStringLiteral("Bonn")), u"Meier", u"Köln"},
      {"gone from the book", in_book + 100, CopyOf(QStringLiteral("Alt"), QStringLiteral("Bonn")), u"Alt", u"Bonn"},
      {"no address", 0, QByteArray(), nullptr, nullptr},
      {"broken copy", in_book + 100, QByteArray("<zvbobject><broken"), nullptr, nullptr},
  };
  // The book wins over the copy: with both present the name is "Meier" and not "Alt". The copy
  // counts once the ID finds nothing, and unreadable XML gives null fields instead of an error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The entries are not posted. The texts follow from the ID and the copy as they stand in
    // memory.
    TProjAddr* entry = project->Addresses()->Add();
    if (c.address_id) entry->FAddressID().SetAsLargeInt(c.address_id);
    entry->FAssignedData().SetAsBytes(c.copy);
    EXPECT_EQ(entry->FName().IsNull(), c.name == nullptr);
    if (c.name) {
      EXPECT_EQ(entry->FName().AsString(), QString::fromUtf16(c.name));
    }
    if (c.city) {
      EXPECT_EQ(entry->FCity().AsString(), QString::fromUtf16(c.city));
    }
    // No street was given in the book or in the copy, so it has to read null in the four cases
    // alike.
    EXPECT_TRUE(entry->FStreet().IsNull());
  }
}

TEST_F(ProjectAddressTest, AddressesArePreloadedWithOneRequest) {
  const int64_t a = StoreAddress(QStringLiteral("Meier"), QStringLiteral("Köln"));
  TProject* project = StoreProject(QStringLiteral("1"), QStringLiteral("Haus"));
  const int64_t project_id = project->FID().AsLargeInt();
  // The second call differs in the competence alone and is refused: address and project decide
  // whether an entry exists.
  EXPECT_TRUE(TProjAddrList::AddIfNotExist(context_.get(), QStringLiteral("Bauherr"), a, project_id));
  EXPECT_FALSE(TProjAddrList::AddIfNotExist(context_.get(), QStringLiteral("Planer"), a, project_id));
  TProjAddr* gone = project->Addresses()->Add();
  gone->FAddressID().SetAsLargeInt(a + 100);
  // Keeps a copy of Meier's data under an ID the book does not hold, so this entry can get its
  // name from the copy alone.
  gone->SaveAddress(*TAddress::CreateAddress(a, context_.get()));
  gone->Post();

  project->SetPreLoadAddress(true);
  TProjAddrList* list = TProjAddrList::Create(project, context_.get());  // owned by the project
  // The new list takes the flag from the project that owns it, so the project has to be set first.
  EXPECT_TRUE(list->PreLoadAddress());
  EXPECT_EQ(list->Load(), 2);
  for (TProjAddr* entry = list->FirstChild(); entry; entry = entry->NextSibling()) {
    // Checked before the text is read, so that reading cannot be what loaded the field.
    EXPECT_TRUE(entry->FName().IsLoaded());
    EXPECT_EQ(entry->FName().AsString(), QStringLiteral("Meier"));
  }
  EXPECT_EQ(list->FirstChild()->FCompetence().AsString(), QStringLiteral("Bauherr"));
}

TEST_F(ProjectAddressTest, BuildingSiteComesFromTheBookElseFromItsCopy) {
  const int64_t site = StoreAddress(QStringLiteral("Baufeld Nord"), QStringLiteral("Essen"));
  TProject* project = StoreProject(QStringLiteral("1"), QStringLiteral("Haus"));
  project->FBuildSiteID().SetAsLargeInt(site);
  // The fields follow the ID as soon as it is set, without a post.
  EXPECT_EQ(project->FBuildSiteName().AsString(), QStringLiteral("Baufeld Nord"));
  EXPECT_EQ(project->FBuildSiteCity().AsString(), QStringLiteral("Essen"));
  project->ActualizeBuildSite(true);
  EXPECT_FALSE(project->FBuildSiteData().IsNull());

  // The book loses the address: the copy still names the site.
  project->Edit();
  project->FBuildSiteID().SetAsLargeInt(site + 100);
  // The ID now finds nothing in the book, so "Essen" comes from the copy taken above.
  EXPECT_EQ(project->FBuildSiteCity().AsString(), QStringLiteral("Essen"));
  project->ActualizeBuildSite(false);  // the book has no such address: the copy goes
  EXPECT_TRUE(project->FBuildSiteData().IsNull());
  EXPECT_TRUE(project->FBuildSiteName().IsNull());

  // As with project addresses, a copy that cannot be read gives null fields and no error.
  project->FBuildSiteData().SetAsBytes(QByteArray("<zvbobject><broken"));
  EXPECT_TRUE(project->FBuildSiteName().IsNull());
}

}  // namespace

// Without storage the one project of this program lists nothing and nothing breaks.
TEST_F(ProjectTest, OrganisationListsStayEmpty) {
  EXPECT_EQ(Project().Addresses()->Count(), 0);
  EXPECT_EQ(Project().UserProps()->Count(), 0);
  // This project has no section above it and so no catalogue: no template and no names to enter.
  EXPECT_EQ(Project().UserProps()->EntryNamesFromTemplate(), 0);
  EXPECT_EQ(Project().UserProps()->Template(), nullptr);
  EXPECT_TRUE(Project().FBuildSiteName().IsNull());
  EXPECT_FALSE(Project().PreLoadAddress());
}

TEST(ProjectSectionClasses, RegistrationCoversTheProjectAndItsContent) {
  const TOPPtr<TOPContextNull> context = TOPContextNull::Create();
  TOPProvider& provider = *context->GetProvider();
  TProjectObj::RegisterPersistentClasses(provider);
  const std::vector<const TOPClass*> tag8 = provider.GetOPClassesForTag(8);
  const std::vector<const TOPClass*> tag9 = provider.GetOPClassesForTag(9);
  // Stops the test on a wrong size, since front() below needs an element.
  ASSERT_EQ(tag8.size(), 4u);
  EXPECT_EQ(tag8.front(), &TProject::ClassType());
  // The project's own records, then the BQ model and the suite's project data of its content.
  ASSERT_EQ(tag9.size(), 4u + 35u);
  // Registration order matters here: index 3 is the last of the project's 4 own records and index
  // 4 the first of the 35 that follow.
  EXPECT_EQ(tag9[3], &TProjUserProp::ClassType());
  EXPECT_EQ(tag9[4], &TBQItem::ClassType());
  // Classes are compared by address, so each has to be registered through its own ClassType()
  // object.
  EXPECT_NE(std::find(tag9.begin(), tag9.end(), &TCGEstLine::ClassType()), tag9.end());
  EXPECT_EQ(tag9.back(), &TRoomMedia::ClassType());
}
