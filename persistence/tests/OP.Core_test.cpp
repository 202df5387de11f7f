/*
 * Checks the persistence objects in memory: metadata, change notices, posting and IDs, tree walks,
 * sort values, comparing and locating, copies, sub-lists, the context pool and filters. Many
 * objects hang under a TOPContextNull, whose provider hands out IDs but stores nothing, so loads
 * come back empty and the filter left on the list is what can be checked. TreeTest supplies a
 * fresh context and a loaded list of roots; a Recorder linked to an object logs its notices in
 * order. Where a back end must answer, small providers derived from TOPNullProvider do so. IDs
 * come from one process-wide counter, so they are compared by offset or order.
 */
#include <gtest/gtest.h>

#include <limits>
#include <type_traits>
#include <utility>

#include <QLocale>

#include "foundation/FormatSettings.h"
#include "foundation/Utils.StrFct.h"
#include "persistence/OP.Core.h"
#include "persistence/OP.Filter.h"
#include "persistence/tests/TestClasses.h"
#include "testsupport/TestSupport.h"

namespace {

QString Q(const char16_t* s) { return QString::fromUtf16(s); }

// Records every notice an object sends, as "<object name>:<kind>".
class Recorder : public TOPLink {
 public:
  // The name is the text of the object's Name field, or its class name if it has no such field.
  // The entry is written before the base class handles the notice, so the log shows it whatever
  // the base then does. A change on the node "child" gives "child:14".
  void Notify(TOPObjectBase* obj, TOPLinkNotify kind, void* context) override {
    QString name = obj->ClassName();
    if (TOPObject* o = obj->AsObject())
      if (TOPField f = o->GetFieldByName(QStringLiteral("Name"))) name = f.AsString();
    log << name + u':' + QString::number(kind);
    if (kind == Changed)
      last_field = static_cast<TOPField*>(context) ? static_cast<TOPField*>(context)->Name() : QString();
    TOPLink::Notify(obj, kind, context);
  }
  QStringList log;
  QString last_field;
};

// A context without database with a list of tree nodes, as the readers build a tender.
class TreeTest : public ::testing::Test {
 protected:
  // Load runs while the list is still empty: under the null provider a later Load would throw away
  // the nodes a test has added. The list has the context as its parent too, so it goes when ctx_
  // is released.
  void SetUp() override {
    SetProgramFormatSettings(FormatSettings::German());
    ctx_ = TOPContextNull::Create();
    roots_ = TTestNodeList::Create(ctx_.get(), ctx_.get());
    roots_->Load();
  }
  TTestNode* Root(const QString& name) { return Named(static_cast<TTestNode*>(roots_->Add()), name); }
  // Adding under a parent that is still new posts that parent first, so after this call the parent
  // has an ID. A tree built in depth therefore draws IDs before a test calls Post itself.
  TTestNode* Child(TOPObjHier* parent, const QString& name) {
    return Named(static_cast<TTestNode*>(parent->Add()), name);
  }
  static TTestNode* Named(TTestNode* node, const QString& name) {
    node->FName().SetAsString(name);
    return node;
  }
  static QStringList Names(TOPObjectBase* parent) {
    QStringList out;
    for (TOPObject* o = parent->FirstChild(); o; o = o->NextSibling()) out << o->FieldByName(u"Name"_qs).AsString();
    return out;
  }

  TOPPtr<TOPContextNull> ctx_;
  TTestNodeList* roots_ = nullptr;  // owned by the context
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Metadata

TEST(OPClassMetadata, ReportsTableFieldsInDeclaredOrderAndIndexes) {
  const TOPObjectInfos& infos = *TTestRecordEx::ClassType().Infos();
  EXPECT_EQ(infos.TableName(), u"TestRecordEx");  // no table declaration: class name without "T"
  EXPECT_EQ(TTestRecord::ClassType().Infos()->TableName(), u"TestRecords");
  ASSERT_EQ(infos.Count(), 16);
  EXPECT_EQ(infos.GetItem(0).Name(), u"ExtraText");  // own fields first, then the ancestor's
  EXPECT_EQ(infos.GetItem(1).Name(), u"ID");
  EXPECT_EQ(infos.GetItem(2).Name(), u"Name");
  EXPECT_EQ(infos.GetItem(15).Name(), u"Echo");

  const TOPObjectInfos& rec = *TTestRecord::ClassType().Infos();
  const TOPIndexInfos& idx = rec.IndexInfos();
  ASSERT_EQ(idx.Count(), 2);
  EXPECT_EQ(idx.GetItem(0).Name(), u"IndID");  // unnamed first index
  EXPECT_TRUE(idx.GetItem(0).Kind().Contains(ikUnique));
  EXPECT_FALSE(idx.GetItem(1).Kind().Contains(ikUnique));
  EXPECT_EQ(idx.GetItem(0).FieldNames(), QStringList{u"ID"_qs});
  ASSERT_NE(idx.MainSortIndex(), nullptr);
  EXPECT_EQ(idx.MainSortIndex()->Name(), u"ByName");
  EXPECT_EQ(idx.MainSortIndex()->FieldNames(), QStringList{u"Name"_qs});
  EXPECT_THROW((void)idx.GetRealItem(2), EListError);

  EXPECT_TRUE(rec.FieldDataKinds().Contains(fdkCalculated));
  EXPECT_TRUE(rec.FieldByName(u"ID"_qs).Required());
}

TEST(OPClassMetadata, LoadGroupsSizesAndNames) {
  const TOPObjectInfos& rec = *TTestRecord::ClassType().Infos();
  EXPECT_EQ(rec.FieldByName(u"ID"_qs).LoadGroup(), 0);  // declared 3, an ID field is always 0
  EXPECT_EQ(rec.FieldByName(u"Count"_qs).LoadGroup(), 2);
  EXPECT_EQ(rec.FieldByName(u"Total"_qs).LoadGroup(), -1);  // calculated
  EXPECT_EQ(rec.FieldByName(u"Count"_qs).DataSize(), 0u);   // a size on an integer is ignored
  EXPECT_EQ(rec.FieldByName(u"Name"_qs).DataSize(), 10u);
  EXPECT_EQ(rec.FieldByName(u"Name"_qs).BufferSize(), 20u);
  EXPECT_EQ(rec.Find(u"total"_qs), &rec.FieldByName(u"Total"_qs));  // case-insensitive
  EXPECT_EQ(rec.Find(u"Nothing"_qs), nullptr);
  try {
    (void)rec.FieldByName(u"Nothing"_qs);
    ADD_FAILURE() << "no error";
  } catch (const EOPFieldInfoNotFound& e) {
    EXPECT_EQ(e.Message(), u"FieldInfo \"Nothing\" not found.");
  }
  EXPECT_TRUE(
      rec.DBFieldsStr().startsWith(u"object ID: TLargeIntField\r\n  FieldName = 'ID'\r\n  ReadOnly=TRUE\r\nend"_qs));
}

// ---------------------------------------------------------------------------------------------
// The change protocol

TEST_F(TreeTest, AssigningAFieldMarksNotifiesAndRecalculates) {
  TTestNode* root = Root(u"root"_qs);
  TTestNode* child = Child(root, u"child"_qs);
  // The null provider leaves the modified flags set after a post, so they are cleared by hand for
  // root, list and child. Otherwise the checks below would hold without the assignment. The
  // recorder is linked last and so logs nothing of this preparation.
  root->PostWithChilds();
  root->SetIsChildModified(false);
  roots_->SetIsFlagSet(TOPObjectBase::fChildModified, false);
  child->SetIsModified(false);
  Recorder rec;
  child->AddLink(&rec);
  child->FNo().SetAsInteger(4);
  EXPECT_TRUE(child->FNo().IsModified());
  EXPECT_TRUE(child->IsModified());
  EXPECT_TRUE(root->IsChildModified());
  EXPECT_TRUE(roots_->GetIsFlagSet(TOPObjectBase::fChildModified));
  EXPECT_EQ(rec.log, QStringList{u"child:14"_qs});  // Changed
  EXPECT_EQ(rec.last_field, u"No");
}

TEST(OPObjectChange, CalculatedFieldIsComputedOnReadAndAfterEveryChange) {
  auto rec = TOPPtr<TTestRecord>(TTestRecord::Create(nullptr, nullptr));
  // Total is worked out once as 2 * 3 = 6, and the second read takes the kept result, hence one
  // call. Setting the quantity to 5 costs one more call and gives 5 * 3 = 15. Being recalculated
  // does not mark the field as modified.
  rec->FQty().SetAsFloat(2);
  rec->FPrice().SetAsCurrency(Currency::FromInt(3));
  EXPECT_EQ(rec->FTotal().AsCurrency(), Currency::FromInt(6));
  EXPECT_EQ(rec->FTotal().AsCurrency(), Currency::FromInt(6));
  EXPECT_EQ(rec->calc_calls, 1);  // kept until something changes
  rec->FQty().SetAsFloat(5);
  EXPECT_EQ(rec->FTotal().AsCurrency(), Currency::FromInt(15));
  EXPECT_EQ(rec->calc_calls, 2);
  EXPECT_FALSE(rec->FTotal().IsModified());
}

TEST(OPObjectChange, ReadOnlyObjectRefusesEditPostAndDelete) {
  auto ctx = TOPContextNull::Create();
  auto* list = TTestPlainList::Create(ctx.get(), ctx.get());
  auto* obj = static_cast<TTestPlain*>(list->Add());
  // The post must precede the flag, since a read-only object refuses to post. After the refused
  // Delete the object is still in the list and not marked as deleting.
  obj->Post();
  obj->SetIsReadOnly(true);
  try {
    obj->Edit();
    ADD_FAILURE() << "no error";
  } catch (const EOPObjIsReadOnlyError& e) {
    EXPECT_EQ(e.Message(), u"Object \"TestPlain\" is read only.");
  }
  EXPECT_THROW(obj->Post(), EOPObjIsReadOnlyError);
  EXPECT_THROW(obj->Delete(), EOPObjIsReadOnlyError);
  EXPECT_EQ(list->Count(), 1);  // still there
  EXPECT_FALSE(obj->IsDeleting());
}

TEST(OPObjectChange, PostWithoutContextDoesNothing) {
  auto rec = TOPPtr<TTestPlain>(TTestPlain::Create(nullptr, nullptr));
  Recorder r;
  rec->AddLink(&r);
  rec->Post();
  rec->Edit();
  EXPECT_TRUE(rec->IsNew());
  EXPECT_TRUE(rec->FID().IsNull());
  EXPECT_TRUE(r.log.isEmpty());
}

// Create handed out a raw pointer that the caller owned only when the parent was null.
TEST(OPObjectBase, CreateShowsWhoOwnsTheObject) {
  // Ownership shows in the return type. A literal nullptr as parent picks the overload that hands
  // the caller a TOPPtr; a parent pointer picks the one that returns a raw pointer, since the
  // parent then owns the object. The generic Create of the class object gives a TOPPtr for nullptr
  // as well.
  static_assert(std::is_same_v<decltype(TTestPlain::Create(nullptr, nullptr)), TOPPtr<TTestPlain>>);
  static_assert(std::is_same_v<decltype(TTestPlain::Create(std::declval<TOPObjectBase*>(), nullptr)), TTestPlain*>);
  static_assert(std::is_same_v<decltype(TTestPlain::ClassType().Create(nullptr, nullptr)), TOPPtr<TOPObjectBase>>);

  auto ctx = TOPContextNull::Create();
  TTestPlainList* list = TTestPlainList::Create(ctx.get(), ctx.get());
  TTestPlain* child = TTestPlain::Create(list, ctx.get());
  EXPECT_EQ(child->Parent(), list);
  EXPECT_EQ(list->FirstChild(), child);
  // A pointer variable that happens to be null still picks the raw-pointer overload, as the type
  // decides at compile time. Nobody would own the result, so Create raises instead of returning
  // it.
  TOPObjectBase* no_parent = nullptr;
  EXPECT_THROW((void)TTestPlain::Create(no_parent, ctx.get()), EOPInvalidParent);
}

TEST(OPObjectBase, ParentChecks) {
  auto ctx = TOPContextNull::Create();
  auto* list = TTestPlainList::Create(ctx.get(), ctx.get());
  TOPObject* a = list->Add();
  try {
    a->SetParent(a);
    ADD_FAILURE() << "no error";
  } catch (const EOPInvalidParent& e) {
    EXPECT_EQ(e.Message(), u"TOPObjectBase.SetParent Value = Self");
  }
  Recorder r;
  list->AddLink(&r);
  a->SetParent(list);  // unchanged: nothing happens
  EXPECT_TRUE(r.log.isEmpty());
  EXPECT_EQ(a->Parent(), list);
  EXPECT_FALSE(a->GetIsFlagSet(16));
  a->SetIsFlagSet(16, true);
  EXPECT_FALSE(a->GetIsFlagSet(16));
}

// ---------------------------------------------------------------------------------------------
// Posting, IDs and GUID texts

TEST_F(TreeTest, PostingATreeGivesConsecutiveIDsAndParentReferences) {
  // IDs are drawn partly while the tree is built. Adding a1 posts a, which takes first; adding a1x
  // posts a1, which takes first + 1. PostWithChilds then reaches the two that are still new, a1x
  // with first + 2 and a2 with first + 3. The ParentID repeats the ID of the node above, and a
  // root's stays null.
  TTestNode* a = Root(u"a"_qs);
  TTestNode* a1 = Child(a, u"a1"_qs);
  TTestNode* a1x = Child(a1, u"a1x"_qs);
  TTestNode* a2 = Child(a, u"a2"_qs);
  // Adding a child posts a new parent, so that the child can refer to its ID.
  EXPECT_FALSE(a->IsNew());
  for (TOPObject* o = roots_->FirstChild(); o; o = o->NextSibling()) o->PostWithChilds();
  const int64_t first = a->FID().AsLargeInt();
  EXPECT_GT(first, 0);
  for (TTestNode* n : {a, a1, a1x, a2}) {
    SCOPED_TRACE(n->FName().AsString().toStdString());
    EXPECT_FALSE(n->IsNew());
    EXPECT_TRUE(n->IsModified());  // the null provider keeps the modified flags
    EXPECT_TRUE(n->FName().IsModified());
  }
  // One process-wide counter: parents first, as their children came.
  EXPECT_EQ(a1->FID().AsLargeInt(), first + 1);
  EXPECT_EQ(a1x->FID().AsLargeInt(), first + 2);
  EXPECT_EQ(a2->FID().AsLargeInt(), first + 3);
  EXPECT_TRUE(a->FParentID().IsNull());
  EXPECT_EQ(a1->FParentID().AsLargeInt(), first);
  EXPECT_EQ(a1x->FParentID().AsLargeInt(), first + 1);
  EXPECT_EQ(a2->FParentID().AsLargeInt(), first);
  // Posting again gives no new IDs.
  a1->Post();
  EXPECT_EQ(a1->FID().AsLargeInt(), first + 1);
}

TEST(OPNullProvider, FirstIDOfAProcessIsOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process with a fresh counter
  // The statement runs in a child process, where gtest expectations would not reach the parent's
  // result. It therefore reports by exit code: 0 if the two posts gave the IDs 1 and 2, otherwise
  // 1.
  EXPECT_EXIT(
      {
        auto ctx = TOPContextNull::Create();
        auto* list = TTestPlainList::Create(ctx.get(), ctx.get());
        TOPObject* a = list->Add();
        TOPObject* b = list->Add();
        a->Post();
        b->Post();
        const bool ok = a->FieldByName(u"ID"_qs).AsLargeInt() == 1 && b->FieldByName(u"ID"_qs).AsLargeInt() == 2;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(OPNullProvider, GUIDTextsFollowTheIDFieldSize) {
  auto ctx = TOPContextNull::Create();
  TOPPtr<TTestGuidRec> rec = TTestGuidRec::Create(nullptr, ctx.get());
  rec->Post();
  // The three lengths are 32 hex digits, the same with 4 hyphens, and that with 2 braces. In the
  // 38-character form mid(1, 36) cuts the braces off, which makes it comparable with the
  // 36-character one.
  const QString g32 = rec->FG32().AsString(), g36 = rec->FG36().AsString(), g38 = rec->FG38().AsString();
  EXPECT_EQ(g32.size(), 32);
  EXPECT_EQ(g36.size(), 36);
  EXPECT_EQ(g38.size(), 38);
  EXPECT_EQ(g32, g32.toUpper());
  EXPECT_FALSE(g32.contains(u'-'));
  EXPECT_EQ(g36.count(u'-'), 4);
  EXPECT_FALSE(g36.contains(u'{'));
  EXPECT_TRUE(g38.startsWith(u'{') && g38.endsWith(u'}'));
  EXPECT_NE(g36, g38.mid(1, 36));  // each a new GUID
  // All three forms read back to the same GUID.
  const QUuid g = TOPProvider::GetUUIDStrToGuid(g38);
  EXPECT_EQ(TOPProvider::GetUUIDStrToGuid(TOPProvider::GetUUIDToStr(g, TOPProvider::utMinimum)), g);
  EXPECT_EQ(TOPProvider::GetUUIDStrToGuid(TOPProvider::GetUUIDToStr(g, TOPProvider::utMinus)), g);
  EXPECT_TRUE(TOPProvider::GetUUIDStrToGuid(QString()).isNull());
  EXPECT_THROW((void)TOPProvider::GetUUIDStrToGuid(u"not a guid"_qs), EConvertError);

  TOPPtr<TTestBadIdRec> bad(TTestBadIdRec::Create(nullptr, ctx.get()));
  try {
    bad->Post();
    ADD_FAILURE() << "no error";
  } catch (const EOPUniqueIDError& e) {
    EXPECT_EQ(e.Message(), u"UniqueID for field \"Key\" type \"fdtString\" not supported.");
  }
  EXPECT_TRUE(bad->IsNew());
}

// ---------------------------------------------------------------------------------------------
// Walking trees

TEST_F(TreeTest, WalksCountsLevelsAndAncestors) {
  // The tree is a(a1(a1x, a1y, a1z), a2), b. Next goes down from a to a1x, along to a1z, climbs to
  // a1 for its sibling a2, and climbs to a for its sibling b. b has neither child nor sibling nor
  // parent item, so the walk ends.
  TTestNode* a = Root(u"a"_qs);
  TTestNode* a1 = Child(a, u"a1"_qs);
  TTestNode* a1x = Child(a1, u"a1x"_qs);
  TTestNode* a1y = Child(a1, u"a1y"_qs);
  TTestNode* a1z = Child(a1, u"a1z"_qs);
  TTestNode* a2 = Child(a, u"a2"_qs);
  TTestNode* b = Root(u"b"_qs);

  QStringList order;
  roots_->EnumItems([&order](TOPObject* o) { order << o->FieldByName(u"Name"_qs).AsString(); });
  EXPECT_EQ(order, (QStringList{u"a"_qs, u"a1"_qs, u"a1x"_qs, u"a1y"_qs, u"a1z"_qs, u"a2"_qs, u"b"_qs}));
  QStringList next;
  for (TOPObject* o = a; o; o = o->Next()) next << o->FieldByName(u"Name"_qs).AsString();
  EXPECT_EQ(next, order);  // Next walks the same pre-order and ends after the last leaf
  // Going back from a2 leads to the last leaf under its previous sibling a1, which is a1z. a1x has
  // no previous sibling, so its parent comes before it.
  EXPECT_EQ(a2->Previous(), a1z);
  EXPECT_EQ(a1x->Previous(), a1);
  EXPECT_EQ(a->TotalCount(), 5);
  EXPECT_EQ(a1->Count(), 3);
  EXPECT_EQ(roots_->Count(), 2);
  EXPECT_EQ(a1y->Index(), 1);
  EXPECT_EQ(a->Level(), 0);
  EXPECT_EQ(a1x->Level(), 2);
  // A root's parent is the list, which is not a tree item: ParentItem is null, the level is 0 and
  // the path of ancestors empty. Ancestors run from the root down, so a1x has a before a1. An
  // object is not its own ancestor.
  EXPECT_EQ(a->ParentItem(), nullptr);
  EXPECT_EQ(a->GetParentObj(), nullptr);
  EXPECT_TRUE(a->Ancestors().empty());
  EXPECT_EQ(a1x->Ancestors(), (std::vector<TOPObjHier*>{a, a1}));
  EXPECT_EQ(a1x->Root(), a);
  EXPECT_TRUE(a->GetIsAncestorFrom(a1x));
  EXPECT_FALSE(a1x->GetIsAncestorFrom(a));
  EXPECT_FALSE(a->GetIsAncestorFrom(a));
  EXPECT_EQ(roots_->LastChild(), b);
  EXPECT_EQ(a1->LastChild(), a1z);
  EXPECT_EQ(roots_->GetItems(1), b);
}

TEST_F(TreeTest, DeletionNotifiesChildrenLastToFirst) {
  TTestNode* a = Root(u"a"_qs);
  TTestNode* a1 = Child(a, u"a1"_qs);
  TTestNode* a2 = Child(a, u"a2"_qs);
  TTestNode* a1x = Child(a1, u"a1x"_qs);
  Root(u"b"_qs);
  Recorder r;
  for (TTestNode* n : {a, a1, a2, a1x}) n->AddLink(&r);
  // Two orders are at work. The notice of kind 8 goes down from the parent, taking siblings from
  // the back: a, a2, a1, a1x. The callback comes on the way up, when an object's children are
  // done: a2, a1x, a1, a.
  QStringList deleted;
  a->Delete([&deleted](TOPObjectBase* o) { deleted << o->AsObject()->FieldByName(u"Name"_qs).AsString(); });
  EXPECT_EQ(deleted, (QStringList{u"a2"_qs, u"a1x"_qs, u"a1"_qs, u"a"_qs}));
  QStringList before_delete;
  for (const QString& e : r.log)
    if (e.endsWith(u":8")) before_delete << e.left(e.size() - 2);
  EXPECT_EQ(before_delete, (QStringList{u"a"_qs, u"a2"_qs, u"a1"_qs, u"a1x"_qs}));
  EXPECT_FALSE(r.IsLinked());  // every destroyed object left the observer
  EXPECT_EQ(Names(roots_), QStringList{u"b"_qs});
}

TEST_F(TreeTest, FreedChildrenCanBeLoadedAgainButNullProviderLoadsNothing) {
  TTestNode* a = Root(u"a"_qs);
  Child(a, u"a1"_qs);
  // Clear frees the child but leaves the flag that says there are children to load, so HasChildren
  // is true on an empty chain. FirstChild then runs the load, which finds nothing under the null
  // provider and drops the flag; the same question now gets the answer false. The three checks
  // depend on this order.
  a->Clear();
  EXPECT_TRUE(a->HasChildren());
  EXPECT_EQ(a->FirstChild(), nullptr);
  EXPECT_FALSE(a->HasChildren());
}

TEST_F(TreeTest, LoadUnderTheNullProviderEmptiesAFilledList) {
  // Callers must not reload a list that a reader filled: there is nothing to load it from.
  Root(u"a"_qs);
  Root(u"b"_qs);
  EXPECT_EQ(roots_->Load(), 0);
  EXPECT_EQ(roots_->Count(), 0);
  EXPECT_TRUE(roots_->IsLoaded());
  // Without a provider a load keeps the objects.
  auto free_list = TOPPtr<TTestNodeList>(TTestNodeList::Create(nullptr, nullptr));
  free_list->Add();
  EXPECT_EQ(free_list->Load(), 0);
  EXPECT_EQ(free_list->Count(), 1);
}

// ---------------------------------------------------------------------------------------------
// Sort values and moves

TEST_F(TreeTest, SortValuesFollowTheInsertPosition) {
  TTestNode* a = Root(u"a"_qs);
  TTestNode* b = Root(u"b"_qs);
  // Appending adds 1000 to the last value. Inserting c between a and b takes the middle, (1000 +
  // 2000) / 2 = 1500. d goes before a with nothing in front, so it gets 1000 - 1000 = 0.
  EXPECT_EQ(a->FSortID().AsInteger(), 1000);
  EXPECT_EQ(b->FSortID().AsInteger(), 2000);
  auto* c = static_cast<TTestNode*>(roots_->Insert(b));
  Named(c, u"c"_qs);
  EXPECT_EQ(c->FSortID().AsInteger(), 1500);
  auto* d = static_cast<TTestNode*>(roots_->Insert(a));
  Named(d, u"d"_qs);
  EXPECT_EQ(d->FSortID().AsInteger(), 0);
  EXPECT_EQ(Names(roots_), (QStringList{u"d"_qs, u"a"_qs, u"c"_qs, u"b"_qs}));
}

TEST_F(TreeTest, NextSortIDBetweenNeighbours) {
  TTestNode* a = Root(u"a"_qs);
  TTestNode* b = Root(u"b"_qs);
  TTestNode* x = Root(u"x"_qs);
  a->FSortID().SetAsInteger(1000);
  b->FSortID().SetAsInteger(1001);
  // 7 is a marker: between 1000 and 1001 no whole number fits, and nsrResort must leave the value
  // alone. With b at 3000 the middle 2000 is free and gets assigned. Renumbering the siblings is
  // left to the caller.
  x->FSortID().SetAsInteger(7);
  EXPECT_EQ(NextSortID(x, a, b), nsrResort);
  EXPECT_EQ(x->FSortID().AsInteger(), 7);  // nothing assigned
  b->FSortID().SetAsInteger(3000);
  EXPECT_EQ(NextSortID(x, a, b), nsrOk);
  EXPECT_EQ(x->FSortID().AsInteger(), 2000);
  auto plain = TOPPtr<TTestPlain>(TTestPlain::Create(nullptr, nullptr));
  EXPECT_EQ(NextSortID(plain.get(), nullptr, nullptr), nsrNoSortField);
}

TEST_F(TreeTest, InsertBetweenTouchingNeighboursRenumbers) {
  // A new object squeezed between touching values once stayed without a sort value.
  TTestNode* a = Root(u"a"_qs);
  TTestNode* b = Root(u"b"_qs);
  // b moves next to a's 1000, so Insert finds no free value for c. It puts c in its place and
  // numbers the whole list anew in steps of 1000: a 1000, c 2000, b 3000. Sort values read before
  // an Insert may thus be out of date after it.
  b->FSortID().SetAsInteger(1001);
  auto* c = Named(static_cast<TTestNode*>(roots_->Insert(b)), u"c"_qs);
  EXPECT_EQ(a->FSortID().AsInteger(), 1000);
  EXPECT_EQ(c->FSortID().AsInteger(), 2000);
  EXPECT_EQ(b->FSortID().AsInteger(), 3000);
  EXPECT_EQ(Names(roots_), (QStringList{u"a"_qs, u"c"_qs, u"b"_qs}));
}

TEST_F(TreeTest, MovesBySteps) {
  TTestNode* a = Root(u"a"_qs);
  Root(u"b"_qs);
  TTestNode* c = Root(u"c"_qs);
  // Five steps towards the front from the third place would leave the list, so the move stops at
  // the first place. The sort value goes along with the chain: c ends up below a.
  EXPECT_EQ(c->Move(-5, true, false), nsrOk);
  EXPECT_EQ(Names(roots_), (QStringList{u"c"_qs, u"a"_qs, u"b"_qs}));
  EXPECT_LT(c->FSortID().AsInteger(), a->FSortID().AsInteger());
  EXPECT_EQ(c->Move(1, true, false), nsrOk);
  EXPECT_EQ(Names(roots_), (QStringList{u"a"_qs, u"c"_qs, u"b"_qs}));
  EXPECT_EQ(c->Move(true, false), nsrOk);
  EXPECT_EQ(Names(roots_), (QStringList{u"c"_qs, u"a"_qs, u"b"_qs}));
  EXPECT_EQ(c->Move(0, true, false), nsrOk);
}

TEST(OPSortValues, SmallIntegersRenumberWhenNeighboursTouch) {
  auto ctx = TOPContextNull::Create();
  auto* list = TTestSmallList::Create(ctx.get(), ctx.get());
  auto* a = static_cast<TTestSmallNode*>(list->Add());
  auto* b = static_cast<TTestSmallNode*>(list->Add());
  auto* c = static_cast<TTestSmallNode*>(list->Add());
  EXPECT_EQ(a->FSortID().AsInteger(), 100);
  // The small-integer field counts in steps of 100. With b and c at 101 and 102, a finds no value
  // between them, so the list is first numbered in its old order, a 100, b 200, c 300, and then a
  // gets a value between 200 and 300.
  b->FSortID().SetAsInteger(101);
  c->FSortID().SetAsInteger(102);
  EXPECT_EQ(a->Move(1, true, false), nsrOk);  // no room between b and c: renumber, then move
  EXPECT_EQ(list->FirstChild(), b);
  EXPECT_EQ(b->NextSibling(), a);
  EXPECT_EQ(b->FSortID().AsInteger(), 200);
  EXPECT_EQ(c->FSortID().AsInteger(), 300);
  EXPECT_GT(a->FSortID().AsInteger(), 200);
  EXPECT_LT(a->FSortID().AsInteger(), 300);
  // The largest small-integer sort value leaves no room after it.
  c->FSortID().SetAsInteger(32700);
  // One more step after 32700 would be 32800, beyond the 32767 a 16-bit integer holds, so the
  // answer is a resort.
  TOPPtr<TTestSmallNode> d = TTestSmallNode::Create(nullptr, nullptr);
  EXPECT_EQ(NextSortID(d.get(), c, nullptr), nsrResort);
}

// Neighbours 0.0001 apart: the rounded-up half step landed exactly on the next sibling's value.
TEST(OPSortValues, CurrencySortValueLiesStrictlyBetweenItsNeighbours) {
  struct Case {
    int64_t prev;
    int64_t next;
    TOPNextSortIDResult result;
    int64_t value;  // the new value when nsrOk
  };
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // The raw values count units of 0.0001. From 10000 to 10003 the half step 1.5 is rounded up to 2
  // and gives 10002, still below the neighbour. From 10000 to 10001 the half step 0.5 would round
  // to 1 and land on 10001 itself, so only a resort helps. In the nsrResort rows the last number
  // is not used.
  const Case cases[] = {
      {10000, 30000, nsrOk, 20000}, {10000, 10003, nsrOk, 10002},
      {10000, 10002, nsrOk, 10001}, {-kMax, kMax, nsrOk, 0},  // the distance itself is beyond 64 bits
      {10000, 10001, nsrResort, 0}, {10000, 10000, nsrResort, 0},
  };
  TOPPtr<TTestCurrNode> prev(TTestCurrNode::Create(nullptr, nullptr));
  TOPPtr<TTestCurrNode> next(TTestCurrNode::Create(nullptr, nullptr));
  TOPPtr<TTestCurrNode> obj(TTestCurrNode::Create(nullptr, nullptr));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.prev << " .. " << c.next);
    prev->FSortID().SetAsCurrency(Currency::FromRaw(c.prev));
    next->FSortID().SetAsCurrency(Currency::FromRaw(c.next));
    obj->FSortID().SetAsCurrency(Currency::FromRaw(-1));
    ASSERT_EQ(NextSortID(obj.get(), prev.get(), next.get()), c.result);
    if (c.result == nsrOk) {
      EXPECT_EQ(obj->FSortID().AsCurrency().Raw(), c.value);
    } else {
      EXPECT_EQ(obj->FSortID().AsCurrency().Raw(), -1);  // nothing assigned
    }
  }
  // Without room after the largest amount the answer is a resort, not a wrapped value.
  prev->FSortID().SetAsCurrency(Currency::FromRaw(kMax));
  EXPECT_EQ(NextSortID(obj.get(), prev.get(), nullptr), nsrResort);
}

TEST_F(TreeTest, MoveDirectOnlyIntoListsAndTrees) {
  TTestNode* a = Root(u"a"_qs);
  TTestNode* b = Root(u"b"_qs);
  TOPPtr<TOPObjectBase> hold = TOPContextSection::ClassType().Create(nullptr, ctx_.get());
  TOPObjectBase* section = hold.get();
  EXPECT_FALSE(a->MoveDirect(nullptr, section));
  EXPECT_EQ(a->Parent(), roots_);
  EXPECT_TRUE(a->MoveDirect(nullptr, b));  // under another tree item, as its last child
  EXPECT_EQ(a->ParentItem(), b);
  EXPECT_EQ(Names(roots_), QStringList{u"b"_qs});
  EXPECT_EQ(b->Move(nullptr, roots_, false), nsrOk);
}

// ---------------------------------------------------------------------------------------------
// Sort orders, comparers and lookups

TEST(OPSortRec, TextForm) {
  // Add takes the name, then descending, then case-sensitive; the text form shows them as D and C,
  // with C first. Entries are parted by semicolons and the marks inside the parentheses by commas.
  TOPSortRec rec;
  rec.Add(u"A"_qs, true, false);
  rec.Add(u"B"_qs, false, true);
  rec.Add(u"C"_qs, true, true);
  EXPECT_EQ(SortRecToStr(rec), u"A(D);B(C);C(C,D)");
  EXPECT_EQ(SortRecNames(rec), u"A;B;C");
  // Reading is lenient: empty entries are skipped, the x is ignored and a small d counts as D. A
  // list therefore gives back a normal form and not the text it was given: "Name(d,c)" comes back
  // as "Name(C,D)".
  const TOPSortRec read = StrToSortRec(u";A(x d);;B"_qs);
  ASSERT_EQ(read.Entries.size(), 2u);
  EXPECT_EQ(read.Entries[0].Name, u"A");
  EXPECT_TRUE(read.Entries[0].Descending);
  EXPECT_FALSE(read.Entries[0].CaseSensitiv);
  EXPECT_EQ(read.Entries[1].Name, u"B");
  EXPECT_FALSE(read.Entries[1].Descending);
  TTestNodeList list(nullptr);
  list.SetSortStr(u"Name(d,c)"_qs);
  EXPECT_EQ(list.SortStr(), u"Name(C,D)");
  list.SetSortStr(u"Name(C,D);No"_qs);
  EXPECT_EQ(list.SortStr(), u"Name(C,D);No");
  EXPECT_EQ(list.SortFields(), u"Name;No");
}

TEST_F(TreeTest, ListSortsBySortStringWithIDTieBreak) {
  struct Row {
    const char16_t* name;
    int no;
  };
  for (const Row& r : {Row{u"b", 2}, Row{u"a", 5}, Row{u"c", 1}, Row{u"b", 1}}) {
    TTestNode* n = Root(Q(r.name));
    n->FNo().SetAsInteger(r.no);
  }
  // Name(C,D) sorts names downwards and case-sensitively, No upwards. The rows b2, a5, c1, b1
  // become c1, b1, b2, a5; the two b rows show that the second field decides where the first is
  // equal.
  roots_->SetSortStr(u"Name(C,D);No"_qs);
  roots_->Sort();
  QStringList got;
  for (TOPObject* o = roots_->FirstChild(); o; o = o->NextSibling())
    got << o->FieldByName(u"Name"_qs).AsString() + QString::number(o->FieldByName(u"No"_qs).AsInteger());
  // Descending names; equal names by No ascending.
  EXPECT_EQ(got, (QStringList{u"c1"_qs, u"b1"_qs, u"b2"_qs, u"a5"_qs}));

  // Equal sort fields: the ID decides.
  roots_->Clear();
  TTestNode* x = Root(u"same"_qs);
  TTestNode* y = Root(u"same"_qs);
  // x stands before y in the list, but y is posted first and gets the smaller ID. It takes the ID
  // comparison to bring y to the front; a sort that left equal items as they were would keep x
  // there.
  y->Post();
  x->Post();  // x gets the larger ID
  roots_->SetSortStr(u"Name"_qs);
  roots_->Sort();
  EXPECT_EQ(roots_->FirstChild(), y);
  const TOPObjSortComparer cmp(TTestNode::ClassType(), StrToSortRec(u"Name"_qs).Entries);
  EXPECT_LT(cmp.Compare(y, x), 0);
  EXPECT_THROW(TOPObjSortComparer(TTestNode::ClassType(), StrToSortRec(u"Nope"_qs).Entries), EOPFieldInfoNotFound);
}

// Sorting followed the machine's locale: under a Swedish one "Äpfel" came after "Zwiebel".
TEST_F(TreeTest, TextsSortInGermanOrderWhateverTheMachineLocale) {
  // The default locale holds for the whole process, so it is kept here and put back at the end.
  // Swedish places Ä after Z, German beside A, which is what tells the two orders apart.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
  for (const char16_t* name : {u"Zwiebel", u"Birne", u"\u00C4pfel", u"Apfel"}) Root(Q(name));
  roots_->SetSortStr(u"Name"_qs);
  roots_->Sort();
  EXPECT_EQ(Names(roots_), (QStringList{u"Apfel"_qs, Q(u"\u00C4pfel"), u"Birne"_qs, u"Zwiebel"_qs}));

  struct Case {
    const char16_t* left;
    const char16_t* right;
    bool case_insensitive;
    int expected;
  };
  // Ä counts as A at first, so "Äb" comes before "Ba". If the base letters are equal the accent
  // decides, and "Äb" follows "Ab". Expected values are exactly -1, 0 and 1, so CompareFieldValues
  // gives a sign and no distance.
  const Case cases[] = {
      {u"\u00C4b", u"Ba", false, -1},
      {u"\u00C4b", u"Ab", false, 1},
      {u"ab", u"AB", true, 0},
      {u"ab", u"AB", false, -1},  // case decides only between otherwise equal texts
  };
  TOPPtr<TTestRecord> left(TTestRecord::Create(nullptr, nullptr));
  TOPPtr<TTestRecord> right(TTestRecord::Create(nullptr, nullptr));
  for (const Case& c : cases) {
    SCOPED_TRACE(Q(c.left).toStdString() + " " + Q(c.right).toStdString());
    left->FName().SetAsString(Q(c.left));
    right->FName().SetAsString(Q(c.right));
    EXPECT_EQ(CompareFieldValues(left->FName(), right->FName(), c.case_insensitive), c.expected);
    left->FCode().SetAsAnsiString(StrToAnsiStr(Q(c.left)));  // the same order for 8-bit texts
    right->FCode().SetAsAnsiString(StrToAnsiStr(Q(c.right)));
    EXPECT_EQ(CompareFieldValues(left->FCode(), right->FCode(), c.case_insensitive), c.expected);
  }
  QLocale::setDefault(saved);
}

// Comparing two dates read their German texts as floats and raised "... ist kein gültiger
// Gleitkommawert"; two amounts far apart were compared by a difference that overflowed.
TEST_F(TreeTest, DatesAndAmountsCompareByValue) {
  TOPPtr<TTestRecord> left(TTestRecord::Create(nullptr, nullptr));
  TOPPtr<TTestRecord> right(TTestRecord::Create(nullptr, nullptr));
  // 1 March is later than 29 February, but its German text "01.03.2024" would sort before
  // "29.02.2024"; the result 1 shows that the dates themselves are compared.
  const TDateTime day1 = EncodeDate(2024, 3, 1), day2 = EncodeDate(2024, 2, 29);
  left->FDay().SetAsDateTime(day1);
  right->FDay().SetAsDateTime(day2);
  EXPECT_EQ(CompareFieldValues(left->FDay(), right->FDay(), false), 1);
  // A date-time is a day number plus a fraction of a day, so adding the time to the date sets the
  // hour. Left is earlier here, at 8:00 against 9:30, while its Day is later. by_day, sorting by
  // Day first, must still put left behind.
  left->FStamp().SetAsDateTime(day1 + EncodeTime(8, 0, 0, 0));
  right->FStamp().SetAsDateTime(day1 + EncodeTime(9, 30, 0, 0));
  EXPECT_EQ(CompareFieldValues(left->FStamp(), right->FStamp(), false), -1);
  EXPECT_EQ(CompareFieldValues(left->FStamp(), left->FStamp(), false), 0);
  // The comparer of a list sorted by date fields.
  const TOPObjSortComparer by_day(TTestRecord::ClassType(), StrToSortRec(u"Day;Stamp"_qs).Entries);
  EXPECT_GT(by_day.Compare(left.get(), right.get()), 0);

  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t left;
    int64_t right;
    int expected;
  };
  // Raw amounts at the ends of the 64-bit range: kMax - (-kMax) does not fit, and the smallest
  // value minus 1 would wrap to the largest. A sign taken from such a difference would be wrong,
  // so the values must be compared directly.
  const Case cases[] = {
      {kMax, -kMax, 1},
      {-kMax, kMax, -1},
      {std::numeric_limits<int64_t>::min(), 1, -1},
      {5, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << " vs " << c.right);
    left->FPrice().SetAsCurrency(Currency::FromRaw(c.left));
    right->FPrice().SetAsCurrency(Currency::FromRaw(c.right));
    EXPECT_EQ(CompareFieldValues(left->FPrice(), right->FPrice(), false), c.expected);
  }
}

TEST_F(TreeTest, LocateWithPartialAndCaseInsensitiveOptions) {
  TTestNode* wall = Root(u"Wall"_qs);
  TTestNode* wallpaper = Root(u"Wallpaper"_qs);
  TTestNode* unnamed = Root(QString());
  wallpaper->FNo().SetAsInteger(7);
  struct Case {
    const char16_t* fields;
    QVariant value;
    TOPLocateOptions options;
    TOPObject* expected;
  };
  // Without options the whole text must match, case included. oploPartialKey accepts a field that
  // begins with the value, so "Wallp" finds Wallpaper. With two field names the values come as a
  // list in the same order and both must fit: "Wall" with 7 finds nothing, as the 7 belongs to
  // wallpaper.
  const Case cases[] = {
      {u"Name", u"Wallpaper"_qs, {}, wallpaper},
      {u"Name", u"wall"_qs, {}, nullptr},
      {u"Name", u"wall"_qs, {oploCaseInsensitive}, wall},
      {u"Name", u"Wallp"_qs, {oploPartialKey}, wallpaper},
      {u"Name", u"wallp"_qs, {oploPartialKey}, nullptr},
      {u"Name", u"WALLP"_qs, {oploPartialKey, oploCaseInsensitive}, wallpaper},
      {u"Name", QString(), {}, unnamed},  // an empty text finds the null field
      {u"No", 7, {}, wallpaper},
      {u"Name;No", QVariantList{u"Wallpaper"_qs, 7}, {}, wallpaper},
      {u"Name;No", QVariantList{u"Wall"_qs, 7}, {}, nullptr},
      {u"", u"x"_qs, {}, nullptr},  // no field names match nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Q(c.fields).toStdString() + " " + c.value.toString().toStdString());
    EXPECT_EQ(roots_->Locate(Q(c.fields), c.value, c.options), c.expected);
  }
  // A start object of another parent starts at the first child.
  TTestNode* other = Child(wall, u"Wallpaper"_qs);
  EXPECT_EQ(roots_->Locate(u"Name"_qs, u"Wallpaper"_qs, {}, other), wallpaper);
  // The search includes its start object. From the front "Wall" would find wall first, but
  // starting at wallpaper it finds wallpaper.
  EXPECT_EQ(roots_->Locate(u"Name"_qs, u"Wall"_qs, {oploPartialKey}, wallpaper), wallpaper);
  EXPECT_TRUE(wallpaper->Matches(u"Name"_qs, u"Wallpaper"_qs, {}));
}

TEST_F(TreeTest, ObjectStoreForgetsADestroyedObject) {
  Root(u"a"_qs);
  TTestNode* b = Root(u"b"_qs);
  Root(u"c"_qs);
  TOPObjStore store(roots_);
  ASSERT_EQ(store.Count(), 3);
  EXPECT_EQ(store.Locate(u"Name"_qs, u"c"_qs, {}), roots_->LastChild());
  b->Free();
  EXPECT_EQ(store.Count(), 2);
  EXPECT_EQ(store.IndexOf(b), -1);
  EXPECT_EQ(store.OPClass(), &TTestNode::ClassType());
  roots_->Clear();
  EXPECT_EQ(store.Count(), 0);
}

TEST_F(TreeTest, ObserverDestroyedBeforeItsObjects) {
  TTestNode* a = Root(u"a"_qs);
  {
    Recorder r;
    a->AddLink(&r);
    // Linking the same observer again counts as a second link. When r goes out of scope both must
    // go, or the assignment below would notify an observer that no longer exists.
    a->AddLink(&r);
    EXPECT_EQ(r.LinkCount(), 2);
  }  // the observer detaches itself from both sides
  EXPECT_FALSE(a->IsLinked());
  a->FName().SetAsString(u"still fine"_qs);
}

TEST_F(TreeTest, FindOptDataTakesTheLastObserversMatchOrCreatesOne) {
  TTestNode* a = Root(u"a"_qs);
  auto p1 = TOPPtr<TTestPlain>(TTestPlain::Create(nullptr, nullptr));
  auto p2 = TOPPtr<TTestPlain>(TTestPlain::Create(nullptr, nullptr));
  // An object and its optional data are tied by a shared observer: p1 to a through first, p2 to a
  // through second. The observers are declared after p1 and p2 and so are destroyed before them.
  TOPLink first, second;
  p1->AddLink(&first);
  a->AddLink(&first);
  p2->AddLink(&second);
  a->AddLink(&second);
  // a's chain is second, first: the match under the later observer (first) wins.
  EXPECT_EQ(a->FindOptData(TTestPlain::ClassType(), false, false), p1.get());
  EXPECT_EQ(a->FindOptData(TTestRecord::ClassType(), false, true), nullptr);
  TOPObjectBase* made = a->FindOptData(TTestRecord::ClassType(), true, false);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Parent(), a);  // owned by a as a sub-object, not in its child chain
  EXPECT_EQ(a->Count(), 0);
}

// ---------------------------------------------------------------------------------------------
// Copies

TEST_F(TreeTest, DoubleObjPutsANewCopyRightAfterItsSource) {
  TTestNode* a = Root(u"a"_qs);
  Root(u"b"_qs);
  // a is stored first and then changed, so the copy must take the 9 from memory. The copy is
  // itself posted and draws its own ID, larger than a's, which keeps it behind a while the sort
  // values are equal.
  a->PostWithChilds();
  a->FNo().SetAsInteger(9);
  TOPObject* copy = a->DoubleObj(false);
  auto* node = static_cast<TTestNode*>(copy);
  EXPECT_EQ(Names(roots_), (QStringList{u"a"_qs, u"a"_qs, u"b"_qs}));
  EXPECT_EQ(a->NextSibling(), copy);
  EXPECT_EQ(node->FNo().AsInteger(), 9);
  EXPECT_FALSE(node->IsNew());
  EXPECT_NE(node->FID().AsLargeInt(), a->FID().AsLargeInt());
  EXPECT_EQ(node->FSortID().AsInteger(), a->FSortID().AsInteger());  // the copy keeps the value; the ID orders them

  // A clone differs from a doubled object: it has no parent, belongs to the caller and carries the
  // same ID as its source. MakeNew takes that ID away, so that the clone no longer claims to be
  // the source.
  TOPPtr<TOPObject> clone = a->Clone();
  EXPECT_EQ(clone->Parent(), nullptr);
  EXPECT_EQ(clone->FieldByName(u"ID"_qs).AsLargeInt(), a->FID().AsLargeInt());
  clone->MakeNew(false);
  EXPECT_TRUE(clone->IsNew());
  EXPECT_TRUE(clone->FieldByName(u"ID"_qs).IsNull());
}

TEST(OPObjListUni, ObjectClassIsSetOnce) {
  auto list =
      TOPPtr<TOPObjListUni>(static_cast<TOPObjListUni*>(TOPObjListUni::ClassType().Create(nullptr, nullptr).release()));
  list->SetPersistObjectClass(&TTestPlain::ClassType());
  list->Add();
  list->SetPersistObjectClass(&TTestPlain::ClassType());  // the same class: fine
  try {
    list->SetPersistObjectClass(&TTestNode::ClassType());
    ADD_FAILURE() << "no error";
  } catch (const EOPAccessError& e) {
    EXPECT_EQ(e.Message(), u"Error TOPObjListUni setting ObjectClass again is not possible.");
  }
}

TEST_F(TreeTest, StampChangedKeepsAHandSetDate) {
  TOPPtr<TTestRecord> rec = TTestRecord::Create(nullptr, ctx_.get());
  const TDateTime now = EncodeDate(2024, 5, 6) + EncodeTime(7, 8, 9, 0);
  // The hook replaces the clock so that the stamp can be compared with a known time. It stays in
  // force until it is set back to null at the end.
  SetNowHook([now] { return now; });
  rec->StampCreated(rec->FStamp(), rec->FName());
  EXPECT_DOUBLE_EQ(rec->FStamp().AsDateTime(), now);
  EXPECT_EQ(rec->FName().AsString(), QString());  // this program's context has no user name
  const TDateTime by_hand = EncodeDate(2020, 1, 2);
  // Assigning the date sets ffModified, and StampChanged leaves a stamp with that flag alone, so 2
  // January 2020 stays. With the flag cleared the same call writes the clock's time and sets the
  // flag again.
  rec->FStamp().SetAsDateTime(by_hand);
  rec->StampChanged(rec->FStamp(), rec->FName());
  EXPECT_DOUBLE_EQ(rec->FStamp().AsDateTime(), by_hand);
  rec->FStamp().SetIsFlagSet(TOPField::ffModified, false);
  rec->StampChanged(rec->FStamp(), rec->FName());
  EXPECT_DOUBLE_EQ(rec->FStamp().AsDateTime(), now);
  EXPECT_TRUE(rec->FStamp().IsModified());
  SetNowHook(nullptr);
}

TEST_F(TreeTest, EnumRecursivSkipsAndStops) {
  TTestNode* a = Root(u"a"_qs);
  Child(a, u"a1"_qs);
  Root(u"b"_qs);
  Child(roots_->LastChild()->AsHier(), u"b1"_qs);
  QStringList seen;
  // The visitor's answer steers the walk: 0 goes on, 1 leaves out what lies below, 2 ends it. a
  // answers 1, so a1 is not seen; b answers 0; b1 answers 2, and EnumRecursiv returns false for a
  // walk cut short. Calls with start false, and those for something other than a TOPObject, are
  // answered with 0 and not noted.
  const bool done = roots_->EnumRecursiv([&seen](TOPObjectBase* o, bool start) {
    TOPObject* obj = o->AsObject();
    if (!obj || !start) return 0;
    const QString name = obj->FieldByName(u"Name"_qs).AsString();
    seen << name;
    return name == u"a" ? 1 : (name == u"b1" ? 2 : 0);
  });
  EXPECT_FALSE(done);
  EXPECT_EQ(seen, (QStringList{u"a"_qs, u"b"_qs, u"b1"_qs}));
}

TEST(OPObjectBase, ParentFreesChildrenOutsideItsChain) {
  // A list or option object under a parent that is not in a sibling chain was once never freed.
  auto ctx = TOPContextNull::Create();
  auto* list = TTestPlainList::Create(ctx.get(), ctx.get());
  TOPObject* item = list->Add();
  TOPObjectBase* extra = item->FindOptData(TTestRecord::ClassType(), true, false);
  Recorder r;
  list->AddLink(&r);
  extra->AddLink(&r);
  // Releasing the context takes down the list, its item and the item's extra object. Two of these
  // are linked to r, so two entries of kind 1 are expected. The colon in ":1" keeps kinds such as
  // 11 out.
  ctx.reset();
  int destroyed = 0;
  for (const QString& e : r.log) destroyed += e.endsWith(u":1") ? 1 : 0;
  EXPECT_EQ(destroyed, 2);  // both got their Destroy notice
  EXPECT_FALSE(r.IsLinked());
}

TEST(OPSubLists, CreatedOncePostedWithTheOwnerAndFreedWithIt) {
  auto ctx = TOPContextNull::Create();
  TOPPtr<TTestOwner> owner(TTestOwner::Create(nullptr, ctx.get()));
  // Items builds and loads the sub-list on the first call and returns the same one later. A second
  // load would empty it under the null provider and lose what was added, which is why the getter
  // must not load again.
  TTestPlainList* items = owner->Items();
  ASSERT_NE(items, nullptr);
  EXPECT_TRUE(items->IsLoaded());
  EXPECT_EQ(owner->Items(), items);  // loaded once, not again
  TOPObject* a = items->Add();
  TOPObject* b = items->Add();
  QString name;
  EXPECT_TRUE(items->GetNamedInParent(name));
  EXPECT_EQ(name, u"Items");
  EXPECT_FALSE(a->GetNamedInParent(name));  // a child, not a sub-object
  owner->PostWithOwnObjects();
  EXPECT_FALSE(owner->IsNew());
  EXPECT_FALSE(a->IsNew());
  EXPECT_FALSE(b->IsNew());
  EXPECT_LT(a->FieldByName(u"ID"_qs).AsLargeInt(), b->FieldByName(u"ID"_qs).AsLargeInt());
  items->Free();
  EXPECT_EQ(owner->FItems, nullptr);  // the owner heard that its list went away
  owner->Items()->Add();
  owner.reset();  // frees the new sub-list and its object (checked by the sanitizer runs)
}

TEST(OPProvider, SearchTextsInTheBackEndsWildcards) {
  class PercentProvider : public TOPNullProvider {
   public:
    using TOPNullProvider::TOPNullProvider;
    bool GetQueryDescriptor(TScriptDescr& d) const override {
      d = {};
      d.WildCardAll = u"%"_qs;
      d.WildCardOne = u"_"_qs;
      return true;
    }
  };
  auto ctx = TOPContextNull::Create();
  const PercentProvider percent(ctx.get());
  const TOPNullProvider& plain = *static_cast<TOPNullProvider*>(ctx->Provider());
  // wild is passed by reference and tells whether the text itself held wildcards; it starts as
  // true so that the first call visibly sets it to false. The last two arguments ask for a
  // wildcard in front and behind, which turns "ab" into "%ab%"; with the rear one alone "a*b?"
  // becomes "a%b_%".
  bool wild = true;
  EXPECT_EQ(percent.ConvertSearchStr(u"ab"_qs, wild, true, true), u"%ab%");
  EXPECT_FALSE(wild);
  EXPECT_EQ(percent.ConvertSearchStr(u"a*b?"_qs, wild, false, true), u"a%b_%");
  EXPECT_TRUE(wild);
  EXPECT_EQ(percent.ConvertSearchStr(u"%ab"_qs, true, false), u"%ab");
  EXPECT_EQ(plain.ConvertSearchStr(u"a*b?"_qs, false, false), u"ab");  // the base has no wildcards
  EXPECT_EQ(plain.ConvertSearchStr(u"ab"_qs, false, false), u"ab");
  EXPECT_EQ(percent.ReConvertSearchStr(u"a%b_"_qs, true, false), u"*a*b?");
  EXPECT_EQ(percent.ReConvertSearchStr(QString(), true, true), QString());
}

TEST(OPContext, PoolKeepsAtMostPoolMaxContexts) {
  auto ctx = TOPContextNull::Create();
  ctx->PoolPutContextBack(ctx.get());  // the context itself: nothing
  EXPECT_EQ(ctx->PoolCount(), 0);
  TOPContext* a = ctx->PoolGetContext();  // a clone
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, ctx.get());
  ctx->PoolPutContextBack(a);  // PoolMax 0: freed at once
  EXPECT_EQ(ctx->PoolCount(), 0);
  // Up to here PoolMax is 0 and a returned context is freed. With room for one, b is emptied and
  // kept: its list is gone, the pool count is 1, and the next request gets the same pointer.
  // Whoever returns a context must therefore let go of the objects in it.
  ctx->SetPoolMax(1);
  TOPContext* b = ctx->PoolGetContext();
  TTestPlainList::Create(b, b)->Add();
  ctx->PoolPutContextBack(b);
  EXPECT_EQ(ctx->PoolCount(), 1);
  EXPECT_EQ(b->Count(), 0);
  EXPECT_EQ(ctx->PoolGetContext(), b);  // handed out again
  ctx->PoolPutContextBack(b);
  ctx->SetPoolMin(5);
  EXPECT_EQ(ctx->PoolMin(), 1);  // never above PoolMax
}  // the pooled context is freed with its pool

TEST_F(TreeTest, EditCancelAndInsertUnderATreeItem) {
  TTestNode* a = Root(u"a"_qs);
  TTestNode* a1 = Child(a, u"a1"_qs);
  Recorder r;
  a1->AddLink(&r);
  a1->Edit();  // a new object: no notices
  EXPECT_TRUE(r.log.isEmpty());
  a1->Post();
  EXPECT_EQ(r.log, (QStringList{u"a1:4"_qs, u"a1:14"_qs, u"a1:5"_qs}));  // the ID came as a change
  r.log.clear();
  // The log of this round reads in pairs around the change: 2 and 3 from Edit, 14 from the
  // assignment, 6 and 7 from Cancel.
  a1->Edit();
  a1->FNo().SetAsInteger(3);
  a1->Cancel();  // the null provider cannot refresh: the edit stays
  EXPECT_EQ(a1->FNo().AsInteger(), 3);
  EXPECT_TRUE(a1->IsModified());
  EXPECT_EQ(r.log, (QStringList{u"a1:2"_qs, u"a1:3"_qs, u"a1:14"_qs, u"a1:6"_qs, u"a1:7"_qs}));
  auto* first = static_cast<TTestNode*>(a->Insert(a1));
  Named(first, u"first"_qs);
  EXPECT_EQ(a->FirstChild(), first);
  EXPECT_LT(first->FSortID().AsInteger(), a1->FSortID().AsInteger());
  EXPECT_THROW(a->InsertItem(nullptr), Exception);
}

// ---------------------------------------------------------------------------------------------
// Loading by filter and the filter operations of the provider

// A global object, a tree under it that refers to it, and lines that refer to their owner.
class TTestGNode : public TOPObjHier {
  OP_CLASS(TTestGNode, TOPObjHier)
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID))
  OP_FIELD(TOPLargeIntField, FProjectID, OPFieldInfoDataKind(fdkGlobal))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent))
};

class TTestGNodeList : public TOPObjList {
  OP_CLASS(TTestGNodeList, TOPObjList, OPListOf(&TTestGNode::ClassType))
};

class TTestProject : public TOPObject {
  OP_CLASS(TTestProject, TOPObject, OPGlobalObject())
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID))
  OP_FIELD(TOPStringField, FName)

 public:
  TTestGNodeList* Nodes() { return GetLoadedSubList(FNodes); }
  // Called when a child leaves. The pointer to the sub-list is dropped first, so that the next
  // Nodes call builds a new list and does not return a freed one; the base class then does its own
  // part.
  void ItemRemoved(TOPObjectBase* child) override {
    if (child == FNodes) FNodes = nullptr;
    TOPObject::ItemRemoved(child);
  }
  TTestGNodeList* FNodes = nullptr;
};

class TTestLine : public TOPObject {
  OP_CLASS(TTestLine, TOPObject)
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID))
  OP_FIELD(TOPLargeIntField, FOwnerID, OPFieldInfoDataKind(fdkParent))
  OP_FIELD(TOPStringField, FText)
};

class TTestLineList : public TOPObjList {
  OP_CLASS(TTestLineList, TOPObjList, OPListOf(&TTestLine::ClassType))
};

class TTestLineOwner : public TOPObject {
  OP_CLASS(TTestLineOwner, TOPObject)
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID))

 public:
  TTestLineList* Lines() { return GetLoadedSubList(FLines); }
  void ItemRemoved(TOPObjectBase* child) override {
    if (child == FLines) FLines = nullptr;
    TOPObject::ItemRemoved(child);
  }
  TTestLineList* FLines = nullptr;
};

namespace {

// "Name criteria value" for every item of a filter.
QStringList Criteria(const IOPFilterPtr& filter) {
  QStringList out;
  for (int i = 0; filter && i < filter->GetCount(); ++i) {
    const IOPFilterItemPtr item = filter->GetItem(i);
    out << item->GetName() + u' ' + QString::number(item->GetCriteria()) + u' ' + item->GetValue();
  }
  return out;
}

// A back end with stored objects to count: remembers what it was asked.
class CountingProvider : public TOPNullProvider {
 public:
  using TOPNullProvider::TOPNullProvider;
  int ObjCount(const IOPFilterPtr& filter) override {
    // The limits are copied at the time of the call, because Exists changes them on the filter and
    // sets them back afterwards; last_filter would later show the restored ones. They are noted
    // before the throw, so a failing count leaves them too.
    last_filter = filter;
    seen_max_rows = filter ? filter->GetMaxRows() : 0;
    seen_start_at_row = filter ? filter->GetStartAtRow() : 0;
    if (fail) throw EOPError(u"count failed"_qs);
    return stored;
  }
  // Overriding one overload hides the others of the same name in C++, so the using declarations
  // bring back the forms that take an example object.
  void Delete(const IOPFilterPtr& filter) override { deleted = filter; }
  using TOPProvider::Delete;
  using TOPProvider::ObjCount;

  int stored = 0;
  bool fail = false;
  IOPFilterPtr last_filter;
  IOPFilterPtr deleted;
  uint32_t seen_max_rows = 0;
  uint32_t seen_start_at_row = 0;
};

}  // namespace

TEST_F(TreeTest, DefaultFilterOfATreeListLoadsTheRootsWithTheFieldsOverride) {
  roots_->SetFieldsOverride({u"Name"_qs, u"No"_qs});
  EXPECT_EQ(roots_->Load(), 0);
  const IOPFilterPtr& filter = roots_->Filter();
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->GetOPClass(), &TTestNode::ClassType());
  EXPECT_EQ(Criteria(filter), QStringList{u"ParentID 6 "_qs});  // fcIsNull
  EXPECT_EQ(filter->GetFieldsOverride(), (QStringList{u"Name"_qs, u"No"_qs}));
}

TEST(OPObjListLoad, TreeUnderAGlobalObjectLoadsItsRootsWithinIt) {
  auto ctx = TOPContextNull::Create();
  auto* project = TTestProject::Create(ctx.get(), ctx.get());
  // The project must be posted to have an ID to filter by. Its condition comes first and the one
  // for the roots second, so the list asks for the top nodes of this project and not those of
  // others.
  project->Post();
  TTestGNodeList* nodes = project->Nodes();
  EXPECT_TRUE(nodes->IsLoaded());
  EXPECT_EQ(Criteria(nodes->Filter()),
            (QStringList{u"ProjectID 0 "_qs + project->FID().AsSQLText(), u"ParentID 6 "_qs}));
  EXPECT_EQ(nodes->Filter()->GetItem(0)->GetCaseKind(), fcCaseSensitive);  // an integer
}

TEST(OPObjListLoad, SubListLoadsTheObjectsReferringToItsOwner) {
  auto ctx = TOPContextNull::Create();
  auto* owner = TTestLineOwner::Create(ctx.get(), ctx.get());
  owner->InitNew();
  TTestLineList* lines = owner->Lines();  // the new owner is posted to get its ID
  EXPECT_FALSE(owner->IsNew());
  ASSERT_FALSE(owner->FID().IsNull());
  EXPECT_EQ(lines->Filter()->GetOPClass(), &TTestLine::ClassType());
  EXPECT_EQ(Criteria(lines->Filter()), QStringList{u"OwnerID 0 "_qs + owner->FID().AsSQLText()});
  // The lines a reader adds get the owner's ID; reloading finds none of them again.
  auto* line = static_cast<TTestLine*>(lines->Add());
  EXPECT_EQ(line->FOwnerID().AsLargeInt(), owner->FID().AsLargeInt());
  EXPECT_EQ(lines->Load(), 0);
  EXPECT_EQ(lines->Count(), 0);
}

TEST(OPObjListLoad, ListWithoutOwnerOrTreeClassHasNoDefaultFilter) {
  auto ctx = TOPContextNull::Create();
  auto* list = TTestPlainList::Create(ctx.get(), ctx.get());
  // With neither an owner to refer to nor a tree class there is nothing to build criteria from, so
  // the default filter is null. Load still runs, keeps the null filter and marks the list as
  // loaded.
  EXPECT_EQ(list->GetDefFilter(), nullptr);
  EXPECT_EQ(list->Load(), 0);
  EXPECT_EQ(list->Filter(), nullptr);
  EXPECT_TRUE(list->IsLoaded());
}

TEST(OPObjListLoad, LoadByExampleObjectEmptiesTheListAndKeepsTheFilter) {
  auto ctx = TOPContextNull::Create();
  auto* list = TTestPlainList::Create(ctx.get(), ctx.get());
  list->Add();
  list->Add();
  TOPPtr<TTestPlain> example(TTestPlain::Create(nullptr, nullptr));
  example->FName().SetAsString(u"Kies"_qs);
  // Loading by example empties the list, builds a filter from the example and keeps it on the list
  // even though no row came. foOr is passed on to the filter item, and the text is compared
  // without regard to case. IndexOf finds "name" although the field is called Name.
  EXPECT_EQ(list->Load(example.get(), foOr), 0);
  EXPECT_EQ(list->Count(), 0);
  EXPECT_TRUE(list->IsLoaded());
  ASSERT_NE(list->Filter(), nullptr);
  EXPECT_EQ(list->Filter()->GetOPClass(), &TTestPlain::ClassType());
  const int name = list->Filter()->IndexOf(u"name"_qs);
  ASSERT_GE(name, 0);
  EXPECT_EQ(list->Filter()->GetItem(name)->GetOperator_(), foOr);
  EXPECT_EQ(list->Filter()->GetItem(name)->GetCaseKind(), fcCaseInSensitive);
  // Without an example the filter is for the element class and has no criteria.
  list->Add();
  EXPECT_EQ(list->LoadAdd(nullptr), 0);
  EXPECT_EQ(list->Count(), 1);  // LoadAdd appends: nothing here
  EXPECT_EQ(list->Filter()->GetCount(), 0);
  EXPECT_EQ(list->Filter()->GetOPClass(), &TTestPlain::ClassType());
}

TEST(OPObjListLoad, ExampleOfAnotherClassOrNoClassRaises) {
  auto ctx = TOPContextNull::Create();
  auto* list = TTestPlainList::Create(ctx.get(), ctx.get());
  list->Add();
  TOPPtr<TTestLine> wrong(TTestLine::Create(nullptr, nullptr));
  try {
    list->Load(wrong.get());
    FAIL() << "no exception";
  } catch (const EOPInvalidFilterClass& e) {
    EXPECT_EQ(e.Message(), u"Error invalid filter class \"TTestLine\". \"TTestPlain\" is needed. (TTestPlainList)"_qs);
  }
  EXPECT_EQ(list->Count(), 0);  // emptied before the check
  EXPECT_EQ(list->Filter(), nullptr);

  auto* uni = new TOPObjListUni(ctx.get());
  uni->SetParent(ctx.get());
  try {
    uni->Load(nullptr);
    FAIL() << "no exception";
  } catch (const EOPInvalidFilterClass& e) {
    EXPECT_EQ(e.Message(), u"No filter class assigned. (TOPObjListUni)"_qs);
  }
  // A derived class passes as example of its base class.
  uni->SetPersistObjectClass(&TTestRecord::ClassType());
  TOPPtr<TTestRecordEx> derived(TTestRecordEx::Create(nullptr, nullptr));
  EXPECT_EQ(uni->Load(derived.get()), 0);
  EXPECT_EQ(uni->Filter()->GetOPClass(), &TTestRecordEx::ClassType());
}

TEST(OPObjListLoad, WithoutProviderOnlyLoadByExampleEmptiesTheList) {
  auto list = TOPPtr<TTestPlainList>(TTestPlainList::Create(nullptr, nullptr));
  list->Add();
  // The two ways of loading differ without a provider: given a filter, the list keeps its object
  // and returns 0; given an example, it is emptied although there is nothing to ask. In neither
  // case is it marked as loaded.
  EXPECT_EQ(list->Load(CreateOPFilter()), 0);
  EXPECT_EQ(list->LoadAdd(CreateOPFilter()), 0);
  EXPECT_EQ(list->Count(), 1);
  EXPECT_FALSE(list->IsLoaded());
  EXPECT_EQ(list->Filter(), nullptr);
  TOPPtr<TTestPlain> example(TTestPlain::Create(nullptr, nullptr));
  EXPECT_EQ(list->Load(example.get()), 0);
  EXPECT_EQ(list->Count(), 0);
  EXPECT_FALSE(list->IsLoaded());
}

TEST(OPProviderFilters, NullProviderFindsCountsDeletesAndEnumeratesNothing) {
  auto ctx = TOPContextNull::Create();
  TOPProvider* prov = ctx->GetProvider();
  auto* list = TTestPlainList::Create(ctx.get(), ctx.get());
  auto* obj = static_cast<TTestPlain*>(list->Add());
  obj->FName().SetAsString(u"a"_qs);
  obj->Post();
  // obj is posted and this filter is made from it, yet the count is 0: the null provider has no
  // stored objects and does not look into the lists in memory. For the same reason Delete leaves
  // the object where it is.
  IOPFilterPtr filter = CreateFilterFromObject(*obj, foAnd);
  EXPECT_FALSE(prov->Exists(filter));
  EXPECT_FALSE(prov->Exists(*obj, foAnd));
  EXPECT_FALSE(prov->Exists(nullptr));
  EXPECT_EQ(prov->ObjCount(filter), 0);
  EXPECT_EQ(prov->ObjCount(*obj, foOr), 0);
  prov->Delete(filter);
  prov->Delete(*obj, foAnd);
  EXPECT_EQ(list->Count(), 1);  // the objects in memory stay
  int visited = 0;
  prov->Enum([&](TOPObject*, bool&) { ++visited; }, filter);
  EXPECT_EQ(visited, 0);
  EXPECT_EQ(prov->QueryDirect(u"select * from Plain"_qs, list), 0);
  EXPECT_EQ(list->Count(), 1);
  EXPECT_TRUE(prov->GetScript(filter, {TOPProvider::ospSelect, TOPProvider::ospFilter}).isEmpty());
  EXPECT_TRUE(ctx->GetUserList(true).isEmpty());
}

TEST(OPProviderFilters, ExistsAsksForOneRowAndRestoresTheRowLimits) {
  auto ctx = TOPContextNull::Create();
  auto* prov = new CountingProvider(ctx.get());
  ctx->SetProvider(std::unique_ptr<TOPProvider>(prov));
  IOPFilterPtr filter = CreateOPFilter();
  filter->SetMaxRows(50);
  filter->SetStartAtRow(7);
  prov->stored = 3;
  // One row is enough to know, so Exists sets the limits to 1 and 0 for the count and then puts
  // back 50 and 7. The caller can go on using the same filter object.
  EXPECT_TRUE(prov->Exists(filter));
  EXPECT_EQ(prov->seen_max_rows, 1u);
  EXPECT_EQ(prov->seen_start_at_row, 0u);
  EXPECT_EQ(filter->GetMaxRows(), 50u);
  EXPECT_EQ(filter->GetStartAtRow(), 7u);
  prov->stored = 0;
  EXPECT_FALSE(prov->Exists(filter));
  // A failing count passes on and still leaves the caller's limits.
  prov->fail = true;
  EXPECT_THROW((void)prov->Exists(filter), EOPError);
  EXPECT_EQ(filter->GetMaxRows(), 50u);
  EXPECT_EQ(filter->GetStartAtRow(), 7u);
}

TEST(OPProviderFilters, ExampleObjectBecomesTheFilterOfCountExistsAndDelete) {
  auto ctx = TOPContextNull::Create();
  auto* prov = new CountingProvider(ctx.get());
  ctx->SetProvider(std::unique_ptr<TOPProvider>(prov));
  TOPPtr<TTestPlain> example(TTestPlain::Create(nullptr, nullptr));
  example->FName().SetAsString(u"x'y"_qs);
  prov->stored = 2;
  EXPECT_EQ(prov->ObjCount(*example, foOr), 2);
  ASSERT_NE(prov->last_filter, nullptr);
  EXPECT_EQ(prov->last_filter->GetOPClass(), &TTestPlain::ClassType());
  const int name = prov->last_filter->IndexOf(u"Name"_qs);
  ASSERT_GE(name, 0);
  EXPECT_EQ(prov->last_filter->GetItem(name)->GetOperator_(), foOr);
  EXPECT_EQ(prov->last_filter->GetItem(name)->GetValue(), u"'x''y'"_qs);  // quoted as SQL text
  EXPECT_TRUE(prov->Exists(*example, foAnd));
  prov->Delete(*example, foAnd);
  ASSERT_NE(prov->deleted, nullptr);
  EXPECT_EQ(Criteria(prov->deleted), Criteria(prov->last_filter));
}

TEST(OPProviderFilters, ClassRegistrationsByTagAndCommitAllOutsideUpdateBrackets) {
  // A back end with open transactions, to see what TransactionCommitAll commits.
  class TransProvider : public TOPNullProvider {
   public:
    using TOPNullProvider::TOPNullProvider;
    bool GetIsInTransaction() const override { return open > 0; }
    void TransactionCommit() override { --open; }
    int open = 0;
  };
  auto ctx = TOPContextNull::Create();
  TransProvider prov(ctx.get());
  prov.RegisterPOClass({&TTestPlain::ClassType(), &TTestLine::ClassType()}, 1);
  prov.RegisterPOClass({&TTestLine::ClassType(), &TTestNode::ClassType()}, 2);  // TTestLine keeps tag 1
  EXPECT_EQ(prov.GetOPClassesForTag(1),
            (std::vector<const TOPClass*>{&TTestPlain::ClassType(), &TTestLine::ClassType()}));
  prov.UnRegisterPOClass({&TTestPlain::ClassType()});
  EXPECT_EQ(prov.OPClasses(), (std::vector<const TOPClass*>{&TTestLine::ClassType(), &TTestNode::ClassType()}));

  // TransactionCommitAll commits until no transaction is open, here taking open from 2 to 0.
  // Between TransactionUpdateBegin and TransactionUpdateEnd it commits nothing, so a call inside a
  // larger update does not end that update's transactions early.
  prov.open = 2;
  prov.TransactionUpdateBegin();
  prov.TransactionCommitAll();
  EXPECT_EQ(prov.open, 2);
  prov.TransactionUpdateEnd();
  prov.TransactionCommitAll();
  EXPECT_EQ(prov.open, 0);
  QString value = u"x"_qs;
  EXPECT_FALSE(prov.GetLastGeneratorValue(TTestLine::ClassType(), value));
  EXPECT_TRUE(value.isEmpty());
}
