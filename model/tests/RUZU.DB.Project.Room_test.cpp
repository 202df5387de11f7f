/*
 * Checks how rooms compute variables from shared templates, how room positions get their quantity
 * and price, and how those quantities flow into the quantity lines of a BQ position. The first
 * group works on objects in memory with a back end that gives nothing back, so lookups of BQ items
 * and stored positions come up empty. The second group builds a project with one priced BQ
 * position on a back end that keeps posted data, and reads the results back from there.
 * Synchronising quantities and renaming groups work on stored rows, so the tests post rooms and
 * positions before they call them.
 */
#include "model/suite/RUZU.DB.Project.Room.h"

#include <gtest/gtest.h>

#include "model/RUZU.DB.Project.BQ.QuantityLine.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/tests/ProjectFixture.h"
#include "testsupport/StoringProvider.h"

namespace {

// Puts a top-level room list under the project of the base fixture. Computed values can be read
// from the objects themselves, but nothing posted here can be loaded again.
class RoomTest : public ProjectTest {
 protected:
  RoomTest() {
    project_->Post();
    rooms_ = TRoomList::Create(project_.get(), context_.get());
  }
  TRoom* AddRoom(TRoom::TRoomKind kind) {
    TRoom* room = rooms_->Add();
    room->SetKind_(kind);
    room->Post();
    return room;
  }
  // Assigning the formula computes the value at once, before Post, so the name and the formula
  // kind are set first.
  TRoomStdVar* AddStdVar(const QString& name, const QString& formula, TRoomVarFormulaKind kind = fkTemplate) {
    TRoomStdVar* var = rooms_->StdVars()->Add();
    var->FName().SetAsString(name);
    var->SetFormulaKind(kind);
    var->FFormula().SetAsString(formula);
    var->Post();
    return var;
  }
  // A null field becomes an empty TDouble instead of whatever number AsFloat gives, so a missing
  // value can be told from a computed one.
  static TDouble Value(const TOPField& field) { return field.IsNull() ? TDouble() : TDouble(field.AsFloat()); }

  TRoomList* rooms_;  // owned by the project
};

}  // namespace

TEST_F(RoomTest, NewItemsGoWhereTheTreeAllows) {
  struct Case {
    TRoom::TRoomKind at;
    TRoom::TRoomKind added;
    TRoom::TNewRoomPossibilities expected;
  };
  // A struct takes another struct at the root, beside it or below it, but takes a room just below
  // it. A room accepts both kinds as siblings and nowhere else, and an unknown kind on either side
  // leaves no place.
  const Case cases[] = {
      {TRoom::rkStruct, TRoom::rkStruct, {TRoom::nrpRoot, TRoom::nrpSibling, TRoom::nrpChild}},
      {TRoom::rkStruct, TRoom::rkRoom, {TRoom::nrpChild}},
      {TRoom::rkRoom, TRoom::rkStruct, {TRoom::nrpSibling}},
      {TRoom::rkRoom, TRoom::rkRoom, {TRoom::nrpSibling}},
      {TRoom::rkUnknown, TRoom::rkRoom, {}},
      {TRoom::rkStruct, TRoom::rkUnknown, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.at) << " <- " << int(c.added));
    EXPECT_EQ(AddRoom(c.at)->GetIsNewItemPossible(c.added), c.expected);
  }
}

TEST_F(RoomTest, TemplateVariablesAreComputedPerRoom) {
  TRoomStdVar* area = AddStdVar(QStringLiteral("Fläche"), QStringLiteral("4*5"));
  AddStdVar(QStringLiteral("Höhe"), QStringLiteral("fläche/10"));  // names ignore case
  EXPECT_EQ(Value(area->FValue_()), TDouble(20.0));
  TRoom* room = AddRoom(TRoom::rkRoom);
  // ReCalc creates the room's own variables, one for each of the two templates. They are found by
  // the ID of their template, not by name.
  room->Vars()->ReCalc();
  TRoomVar* var = room->Vars()->FindFromStdVarID(area->FID().AsLargeInt());
  ASSERT_NE(var, nullptr);  // made by the calculation
  EXPECT_EQ(Value(var->FValue_()), TDouble(20.0));
  ASSERT_EQ(room->Vars()->Count(), 2);

  // The room's own formula replaces the template's for this room, so the value goes from 20 to 3*5
  // = 15. The variable is looked up again afterwards instead of relying on the earlier pointer.
  room->SetFormula(area->FID().AsLargeInt(), QStringLiteral("3*5"));
  var = room->Vars()->FindFromStdVarID(area->FID().AsLargeInt());
  ASSERT_NE(var, nullptr);
  EXPECT_EQ(Value(var->FValue_()), TDouble(15.0));
  // The other room variable stays: this back end gives nothing back, so nothing is read again.
  EXPECT_EQ(room->Vars()->Count(), 2);

  const std::vector<TRoom::TVarInfo> infos = room->VarInfos();
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].Formula, QStringLiteral("3*5"));
  EXPECT_TRUE(infos[0].FormulaFromRoom);
  EXPECT_EQ(infos[0].Value, TDouble(15.0));
  EXPECT_FALSE(infos[1].FormulaFromRoom);
  // 2.0 is 20/10, from the template's area of 20. The room's own area of 15 would have given 1.5.
  EXPECT_EQ(infos[1].Value, TDouble(2.0));
}

TEST_F(RoomTest, FailingFormulasLeaveTheValueEmpty) {
  TRoomStdVar* empty = AddStdVar(QStringLiteral("Leer"), QString());
  EXPECT_TRUE(empty->FValue_().IsNull());
  struct Case {
    const char16_t* formula;
  };
  // In this order: a variable that has no value, a syntax error, an unknown name and a division by
  // zero.
  const Case cases[] = {{u"Leer*2"}, {u"2*("}, {u"unbekannt+1"}, {u"1/0"}};
  TRoomStdVar* var = AddStdVar(QStringLiteral("X"), QStringLiteral("7"));
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.formula).toStdString());
    // Going back to a valid 7 before each case proves that the null value comes from the failing
    // formula and is not left over from the case before.
    var->FFormula().SetAsString(QStringLiteral("7"));
    ASSERT_EQ(Value(var->FValue_()), TDouble(7.0));
    // The calculation runs inside the assignment, so a formula error must be absorbed there and
    // must not reach the caller as an exception.
    EXPECT_NO_THROW(var->FFormula().SetAsString(QString::fromUtf16(c.formula)));
    EXPECT_TRUE(var->FValue_().IsNull());
  }
}

TEST_F(RoomTest, LongFormulasAreSplitAndReadBackWhole) {
  const QString formula = QStringLiteral("1+") + QString(97, u'0') + QStringLiteral("1");  // 100 characters
  ASSERT_EQ(formula.size(), 100);
  TRoomStdVar* var = AddStdVar(QStringLiteral("Lang"), formula);
  // The first 80 characters go into the short field and the remaining 100 - 80 = 20 into the long
  // one. FFormula joins both parts again.
  EXPECT_EQ(var->FFormulaShort().AsString().size(), 80);
  EXPECT_EQ(var->FFormulaLong().AsString().size(), 20);
  EXPECT_EQ(var->FFormula().AsString(), formula);

  TRoom* room = AddRoom(TRoom::rkRoom);
  TRoomPos* pos = room->PosList()->Add();
  pos->FFormula().SetAsString(formula + QStringLiteral("   "));  // trailing blanks go
  EXPECT_EQ(pos->FFormula().AsString(), formula);
}

TEST_F(RoomTest, PositionWithoutBQItemHasNoTotal) {
  // Formulas are written with a decimal comma: H is 2.5, so H*4 below gives 10.
  AddStdVar(QStringLiteral("H"), QStringLiteral("2,5"));
  TRoom* room = AddRoom(TRoom::rkRoom);
  TRoomPos* pos = room->PosList()->Add();
  pos->FPosID().SetAsLargeInt(4711);
  pos->FFormula().SetAsString(QStringLiteral("H*4"));
  pos->Post();
  EXPECT_EQ(Value(pos->FQuantity()), TDouble(10.0));
  // The quantity needs nothing but the formula, whereas unit price and total come from the BQ
  // item. Without that item they are null, not 0.
  EXPECT_TRUE(pos->FPosTP().IsNull());
  EXPECT_TRUE(pos->FPosUP().IsNull());
  // A formula of blanks counts as no formula and clears the 10 computed before.
  pos->FFormula().SetAsString(QStringLiteral("  "));
  EXPECT_TRUE(pos->FQuantity().IsNull());
}

TEST_F(RoomTest, PositionInfosSumOneBQPositionOverTheSubtree) {
  TRoom* building = AddRoom(TRoom::rkStruct);
  // Makes a room below the building with one position. The BQ position ID is the same each time,
  // so the entries can be merged.
  const auto add_room = [&](double quantity) {
    TRoom* room = building->Add();
    room->SetKind_(TRoom::rkRoom);
    room->Post();
    TRoomPos* pos = room->PosList()->Add();
    pos->FPosID().SetAsLargeInt(7);
    pos->FQuantity().SetAsFloat(quantity);
    pos->Post();
  };
  add_room(2.5);
  add_room(4.0);
  // The building has no positions of its own. Both come from its child rooms and merge into one
  // entry for ID 7 with 2.5 + 4.0 = 6.5.
  const std::vector<TRoom::TPosInfo> infos = building->PosInfos();
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].Quantity, TDouble(6.5));
  EXPECT_TRUE(infos[0].TP.IsNull());
}

TEST_F(RoomTest, GroupChangesNeedStoredPositions) {
  EXPECT_EQ(TRoomPosList::ChangePosGroup(context_.get(), 1, QStringLiteral("A"), QStringLiteral("B")), 0);
  EXPECT_FALSE(TRoomPosList::IsGroupToPosAssigned(context_.get(), 1, QStringLiteral("A")));
  // A missing context is accepted and counts as nothing changed.
  EXPECT_EQ(TRoomPosList::ChangePosGroup(nullptr, 1, QStringLiteral("A"), QStringLiteral("B")), 0);
}

// ---------------------------------------------------------------------------------------------------
// Positions and their BQ items, against a back end that keeps what is posted

namespace {

// Holds a stored project with a single BQ position in m2 at a unit price of 12.5, to which the
// tests attach rooms. Rooms are added through the project's content, so that they belong to the
// same project as the position.
class RoomStoredTest : public testing::Test {
 protected:
  RoomStoredTest() : context_(testsupport::StoringContext::Create()) {
    persistence::initialize();
    model::initialize();
    section_ = TProjectObj::Create(nullptr, context_.get());
    project_ = section_->Projects()->Add();
    project_->FCurrency().SetAsString(QStringLiteral("EUR"));
    project_->Post();
    TBQItem* bq = project_->Content()->BQs()->Add();
    bq->SetKind(ikBQ);
    bq->Post();
    position_ = bq->Add(ikPosition);
    position_->FNo().SetAsString(QStringLiteral("01.0010"));
    position_->FCap().SetAsString(QStringLiteral("Mauerwerk"));
    position_->FUPUnit().SetAsString(QStringLiteral("m2"));
    position_->FieldByName(QStringLiteral("Estimate_UP")).SetAsCurrency(Currency::FromDouble(12.5));
    position_->Post();
  }
  // The objects go before the context they were created with, and both go before the model is
  // finalized. Without the explicit resets the members would be released after this body, and so
  // after finalize.
  ~RoomStoredTest() override {
    section_.reset();
    context_.reset();
    model::finalize();
  }

  int64_t ProjectID() const { return project_->FID().AsLargeInt(); }
  int64_t PositionID() const { return position_->FID().AsLargeInt(); }
  // A null parent puts the room at the top level of the project.
  TRoom* AddRoom(TRoom* parent, TRoom::TRoomKind kind, const QString& no, const QString& cap) {
    TRoom* room = parent ? parent->Add() : project_->Content()->Rooms()->Add();
    room->SetKind_(kind);
    room->FNo().SetAsString(no);
    room->FCap().SetAsString(cap);
    room->Post();
    return room;
  }
  // Sets the quantity directly, without a formula. The ID is taken as it is, so tests can pass one
  // for which no BQ item exists.
  static TRoomPos* AddPos(TRoom* room, int64_t pos_id, double quantity) {
    TRoomPos* pos = room->PosList()->Add();
    pos->FPosID().SetAsLargeInt(pos_id);
    pos->FQuantity().SetAsFloat(quantity);
    pos->Post();
    return pos;
  }
  // The estimate quantity lines of the position as stored.
  TOPPtr<TBQItem> StoredPosition() {
    TOPPtr<TBQItem> item;
    EXPECT_TRUE(TBQItem::CreateItem(context_.get(), item, PositionID(), ProjectID()));
    return item;
  }

  TOPPtr<testsupport::StoringContext> context_;
  TOPPtr<TProjectObj> section_;
  // Plain pointers into the tree held by section_; they are not valid once section_ is reset.
  TProject* project_ = nullptr;
  TBQItem* position_ = nullptr;
};

}  // namespace

TEST_F(RoomStoredTest, PositionShowsItsBQItem) {
  TRoom* room = AddRoom(nullptr, TRoom::rkRoom, QStringLiteral("R1"), QStringLiteral("Küche"));
  TRoomPos* pos = AddPos(room, PositionID(), 4);
  EXPECT_EQ(pos->FPosNo().AsString(), QStringLiteral("01.0010"));
  EXPECT_EQ(pos->FPosCap().AsString(), QStringLiteral("Mauerwerk"));
  EXPECT_EQ(pos->FPosUPUnit().AsString(), QStringLiteral("m2"));
  EXPECT_EQ(pos->FPosUP().AsCurrency(), Currency::FromDouble(12.5));
  // The total is quantity times unit price: 4 * 12.5 = 50.
  EXPECT_EQ(pos->FPosTP().AsCurrency(), Currency::FromDouble(50));

  // An item of another project, or none, shows nothing.
  TRoomPos* foreign = AddPos(room, PositionID() + 1000, 4);
  EXPECT_TRUE(foreign->FPosNo().IsNull());
  EXPECT_TRUE(foreign->FPosTP().IsNull());
}

TEST_F(RoomStoredTest, RoomQuantitiesBecomeQuantityLinesWithPlainNumbers) {
  TRoom* house = AddRoom(nullptr, TRoom::rkStruct, QStringLiteral("H"), QStringLiteral("Haus"));
  TRoom* kitchen = AddRoom(house, TRoom::rkRoom, QStringLiteral("R1"), QStringLiteral("Küche"));
  // Without a room number the line's caption is just "Bad", with no leading blank, while the
  // kitchen gives "R1 Küche".
  TRoom* bath = AddRoom(house, TRoom::rkRoom, QString(), QStringLiteral("Bad"));
  TRoomPos* kitchen_pos = AddPos(kitchen, PositionID(), 1234.5);
  AddPos(bath, PositionID(), 7);
  AddPos(bath, PositionID() + 1, 99);  // another position

  std::vector<std::pair<int, int>> progress;
  const auto on_progress = [&](TOPObjectBase*, int current, int maximum) { progress.emplace_back(current, maximum); };
  TRoomPosList::SyncRoomPosQuantity(context_.get(), ProjectID(), TInt64(PositionID()), TBQItem::ckEstimate,
                                    on_progress);
  // The current step counts from 1 up to a maximum that stays the same. Three steps are reported
  // although two lines result.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
  EXPECT_FALSE(context_->Storage().GetIsInTransaction());
  {
    // The inner block releases this loaded item before the second synchronisation, so the later
    // checks load the position afresh.
    TOPPtr<TBQItem> stored = StoredPosition();
    TBQQuantityLineList* lines = stored->CalcDataEstimate()->QuantityLines();
    ASSERT_EQ(lines->Count(), 2);
    TBQQuantityLine* first = lines->FirstChild();
    EXPECT_EQ(first->FCap().AsString(), QStringLiteral("R1 Küche"));
    EXPECT_EQ(first->Formula(), QStringLiteral("1234.5"));  // never the display text "1.234,5"
    EXPECT_DOUBLE_EQ(first->FValue_().AsFloat(), 1234.5);
    EXPECT_EQ(first->Kind(), qlkNormal);
    // The line is linked to the room itself, not to the room position that supplied the quantity.
    EXPECT_EQ(first->FLinkID().AsLargeInt(), kitchen->FID().AsLargeInt());
    EXPECT_EQ(first->NextSibling()->FCap().AsString(), QStringLiteral("Bad"));
    EXPECT_EQ(first->NextSibling()->Formula(), QStringLiteral("7"));
  }

  // A changed room quantity updates its line; nothing is added twice.
  kitchen_pos->FQuantity().SetAsFloat(2000.25);
  kitchen_pos->Post();
  // An empty progress callback is allowed.
  TRoomPosList::SyncRoomPosQuantity(context_.get(), ProjectID(), TInt64(PositionID()), TBQItem::ckEstimate, {});
  TOPPtr<TBQItem> stored = StoredPosition();
  TBQQuantityLineList* lines = stored->CalcDataEstimate()->QuantityLines();
  ASSERT_EQ(lines->Count(), 2);
  EXPECT_EQ(lines->FirstChild()->Formula(), QStringLiteral("2000.25"));
  EXPECT_DOUBLE_EQ(lines->FirstChild()->FValue_().AsFloat(), 2000.25);
  EXPECT_TRUE(stored->CalcDataContract()->QuantityLines()->Count() == 0);  // other views untouched
}

TEST_F(RoomStoredTest, SyncWithoutAStoredPositionChangesNothing) {
  TRoom* room = AddRoom(nullptr, TRoom::rkRoom, QStringLiteral("R1"), QString());
  AddPos(room, PositionID(), 3);
  TBQItem* header = project_->Content()->BQs()->FirstChild()->Add(ikStruct);  // not quantity-able
  header->Post();
  AddPos(room, header->FID().AsLargeInt(), 3);
  // Taken after the setup, so that the comparison at the end covers just the synchronisation
  // calls.
  const int rows = context_->Storage().RowCount(QStringLiteral("BQQuantityLine"));
  int calls = 0;
  const auto count_calls = [&](TOPObjectBase*, int, int) { ++calls; };
  // A null ID, an ID that no item has, and an item that exists but is of a kind that takes no
  // quantities.
  for (const TInt64& id : {TInt64(), TInt64(PositionID() + 1000), TInt64(header->FID().AsLargeInt())}) {
    TRoomPosList::SyncRoomPosQuantity(context_.get(), ProjectID(), id, TBQItem::ckEstimate, count_calls);
  }
  // The position of another project is not found either.
  TRoomPosList::SyncRoomPosQuantity(context_.get(), ProjectID() + 1, TInt64(PositionID()), TBQItem::ckEstimate,
                                    count_calls);
  // The callback was not called even once, so these cases end before the first progress step.
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(context_->Storage().RowCount(QStringLiteral("BQQuantityLine")), rows);
  EXPECT_FALSE(context_->Storage().GetIsInTransaction());
}

TEST_F(RoomStoredTest, GroupRenameCountsTheStoredPositionsOfTheProject) {
  TRoom* first = AddRoom(nullptr, TRoom::rkRoom, QStringLiteral("R1"), QString());
  TRoom* second = AddRoom(nullptr, TRoom::rkRoom, QStringLiteral("R2"), QString());
  for (auto [room, group] : {std::pair{first, u"A"}, {second, u"a"}, {second, u"B"}}) {
    TRoomPos* pos = room->PosList()->Add();
    pos->FGroup().SetAsString(QString::fromUtf16(group));
    pos->Post();
  }
  EXPECT_TRUE(TRoomPosList::IsGroupToPosAssigned(context_.get(), ProjectID(), QStringLiteral("A")));
  // Group names compare ignoring case: "A" in the first room and "a" in the second are both
  // renamed, which makes 2, and "B" stays.
  EXPECT_EQ(TRoomPosList::ChangePosGroup(context_.get(), ProjectID(), QStringLiteral("A"), QStringLiteral("C")), 2);
  EXPECT_FALSE(TRoomPosList::IsGroupToPosAssigned(context_.get(), ProjectID(), QStringLiteral("A")));
  EXPECT_TRUE(TRoomPosList::IsGroupToPosAssigned(context_.get(), ProjectID(), QStringLiteral("B")));
  // Positions of another project's rooms are not touched.
  EXPECT_EQ(TRoomPosList::ChangePosGroup(context_.get(), ProjectID() + 1, QStringLiteral("B"), QStringLiteral("D")), 0);
  EXPECT_FALSE(context_->Storage().GetIsInTransaction());
}
