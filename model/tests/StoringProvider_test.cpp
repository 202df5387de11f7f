// The test back end itself: other tests rely on it answering criteria as a database would.
#include "testsupport/StoringProvider.h"

#include <functional>

#include <gtest/gtest.h>

#include "model/Initialize.h"
#include "model/RUZU.DB.Project.h"
#include "persistence/OP.Filter.h"
#include "testsupport/TestSupport.h"

namespace {

using testsupport::StoringContext;

// Each test starts with the same four rows: Alpha and beta in project 1, Gamma in project 2 and
// Delta in project 3. The counts and name lists expected below rest on them, so a further row
// would change several tests.
class StoringProviderTest : public testing::Test {
 protected:
  StoringProviderTest() : context_(StoringContext::Create()) {
    model::initialize();
    // The order matters, since an unfiltered load is expected to return it. The value it's serves
    // the cases with quotes, and Gamma's empty value the null case.
    for (const auto& [project, name, value] : {std::tuple{1, u"Alpha", u"x"}, std::tuple{1, u"beta", u"it's"},
                                               std::tuple{2, u"Gamma", u""}, std::tuple{3, u"Delta", u"y"}}) {
      TOPPtr<TProjProp> prop = TProjProp::Create(nullptr, context_.get());
      prop->FProjectID().SetAsLargeInt(project);
      prop->FName().SetAsString(QString::fromUtf16(name));
      prop->FValue_().SetAsString(QString::fromUtf16(value));
      prop->Post();
    }
  }
  ~StoringProviderTest() override {
    // As a member, the context would be destroyed only after this body, and so after
    // model::finalize; releasing it here puts it first.
    context_.reset();
    model::finalize();
  }

  // The names the filter selects, in load order.
  QStringList Names(const IOPFilterPtr& filter) {
    TOPPtr<TProjPropList> list = TProjPropList::Create(nullptr, context_.get());
    list->Load(filter);
    QStringList names;
    for (TProjProp* p = list->FirstChild(); p; p = p->NextSibling()) names << p->FName().AsString();
    return names;
  }
  // The class set here and the one Field looks names up in must be the same, as the criteria refer
  // to that class's fields.
  IOPFilterPtr Filter() {
    IOPFilterPtr filter = CreateOPFilter();
    filter->SetOPClass(&TProjProp::ClassType());
    return filter;
  }
  const TOPFieldInfo& Field(const char16_t* name) {
    return TProjProp::ClassType().Infos()->FieldByName(QString::fromUtf16(name));
  }

  TOPPtr<StoringContext> context_;
};

TEST_F(StoringProviderTest, AnswersTheCriteriaOfTheModel) {
  struct Case {
    const char* what;
    // Adds the criteria to a fresh filter. The lambdas capture the fixture by reference to reach
    // Field, so they must not outlive the test.
    std::function<void(IOPFilter&)> build;
    const char16_t* expected;  // names joined by ","
  };
  // For fcEqual the quoted 'it''s' is read as a literal and matches it's, while fcContains takes
  // 's as it stands. fcIn gets its numbers as one text, separated by commas. An empty text counts
  // as null.
  const Case cases[] = {
      {"all, in stored order", [](IOPFilter&) {}, u"Alpha,beta,Gamma,Delta"},
      {"equal ignoring case",
       [&](IOPFilter& f) { f.Add(Field(u"Name"), QStringLiteral("ALPHA"), fcCaseInSensitive, foAnd, fcEqual); },
       u"Alpha"},
      {"equal with case",
       [&](IOPFilter& f) { f.Add(Field(u"Name"), QStringLiteral("ALPHA"), fcCaseSensitive, foAnd, fcEqual); }, u""},
      {"a quoted value from an example object",
       [&](IOPFilter& f) { f.Add(Field(u"Value_"), QStringLiteral("'it''s'"), fcCaseSensitive, foAnd, fcEqual); },
       u"beta"},
      {"in a list of numbers",
       [&](IOPFilter& f) { f.Add(Field(u"ProjectID"), QStringLiteral("2,3"), fcCaseSensitive, foAnd, fcIn); },
       u"Gamma,Delta"},
      {"contains, a quote is plain text",
       [&](IOPFilter& f) { f.Add(Field(u"Value_"), QStringLiteral("'s"), fcCaseSensitive, foAnd, fcContains); },
       u"beta"},
      {"is null", [&](IOPFilter& f) { f.Add(Field(u"Value_"), QString(), fcCaseSensitive, foAnd, fcIsNull); },
       u"Gamma"},
      {"an or-group joins the rest with and",
       [&](IOPFilter& f) {
         // Group 1 works like brackets: project 1 and (Alpha or Delta). Project 1 leaves Alpha and
         // beta, and only Alpha passes the group. Without it, the last criterion would let Delta
         // in from project 3.
         f.Add(Field(u"ProjectID"), QStringLiteral("1"), fcCaseSensitive, foAnd, fcEqual);
         f.Add(Field(u"Name"), QStringLiteral("Alpha"), fcCaseInSensitive, foOr, fcEqual)->SetGroup(1);
         f.Add(Field(u"Name"), QStringLiteral("Delta"), fcCaseInSensitive, foOr, fcEqual)->SetGroup(1);
       },
       u"Alpha"},
      {"and binds tighter than or",
       [&](IOPFilter& f) {
         // Read as (project 1 and beta) or Delta, which gives beta and adds Delta from project 3.
         // If or were bound first, only beta would be left.
         f.Add(Field(u"ProjectID"), QStringLiteral("1"), fcCaseSensitive, foAnd, fcEqual);
         f.Add(Field(u"Name"), QStringLiteral("beta"), fcCaseInSensitive, foAnd, fcEqual);
         f.Add(Field(u"Name"), QStringLiteral("Delta"), fcCaseInSensitive, foOr, fcEqual);
       },
       u"beta,Delta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IOPFilterPtr filter = Filter();
    c.build(*filter);
    EXPECT_EQ(Names(filter).join(u','), QString::fromUtf16(c.expected));
  }
}

TEST_F(StoringProviderTest, UpdatesDeletesAndRollsBack) {
  TOPPtr<TProjPropList> list = TProjPropList::Create(nullptr, context_.get());
  // This form of Load takes a name and a project and ignores case, so alpha finds Alpha.
  list->Load(QStringLiteral("alpha"), 1);
  ASSERT_EQ(list->Count(), 1);
  // A plain pointer to a child of the list, which has to stay alive until the last use of alpha
  // below.
  TProjProp* alpha = list->FirstChild();
  alpha->Edit();
  alpha->FValue_().SetAsString(QStringLiteral("changed"));
  // Posting a loaded object updates its row, so the count below stays at four instead of growing
  // to five.
  alpha->Post();
  EXPECT_FALSE(alpha->IsModified());
  EXPECT_EQ(context_->Storage().RowCount(QStringLiteral("ProjProp")), 4);
  // Reads the value through the context and not from alpha, which shows that the change reached
  // the storage.
  EXPECT_EQ(TProject::GetProjValue(context_.get(), QStringLiteral("Alpha"), 1), QStringLiteral("changed"));

  TOPProvider& storage = context_->Storage();
  storage.TransactionStart();
  // Selects Alpha and beta. The same filter deletes and counts, so the count is 0 inside the
  // transaction and 2 again after the rollback.
  IOPFilterPtr doomed = Filter();
  doomed->Add(Field(u"ProjectID"), QStringLiteral("1"), fcCaseSensitive, foAnd, fcEqual);
  storage.Delete(doomed);
  EXPECT_EQ(storage.ObjCount(doomed), 0);
  storage.TransactionRollback();
  EXPECT_EQ(storage.ObjCount(doomed), 2);

  // With no transaction open this deletion stays, and beta alone is left of the two rows.
  alpha->Delete();
  EXPECT_EQ(storage.ObjCount(doomed), 1);
  EXPECT_FALSE(storage.GetIsInTransaction());
}

}  // namespace

TEST(ContextServices, OnlyAContextThatOffersThemGivesThem) {
  const TOPPtr<TOPContextNull> plain = TOPContextNull::Create();
  const TOPPtr<testsupport::ServicesContext> suite = testsupport::ServicesContext::Create();
  // No context and a context without services both give null, so a caller has to test the pointer
  // before using it.
  EXPECT_EQ(ContextServices(nullptr), nullptr);
  EXPECT_EQ(ContextServices(plain.get()), nullptr);
  // The services are the context object itself, so the pointer is valid only while suite lives.
  // ASSERT stops the test before a null pointer would be used below.
  ASSERT_EQ(ContextServices(suite.get()), suite.get());
  QString value;
  EXPECT_FALSE(ContextServices(suite.get())->ReadSetting(pnsAddress, QStringLiteral("Phrases"), value));
  suite->WriteSetting(pnsAddress, QStringLiteral("Phrases"), QStringLiteral("a"));
  // Written as Phrases and read as phrases: the name of a setting is found regardless of case.
  EXPECT_TRUE(ContextServices(suite.get())->ReadSetting(pnsAddress, QStringLiteral("phrases"), value));
  EXPECT_EQ(value, QStringLiteral("a"));
}
