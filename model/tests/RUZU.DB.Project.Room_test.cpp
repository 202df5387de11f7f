#include "model/RUZU.DB.Project.Room.h"

#include <gtest/gtest.h>

#include "model/tests/ProjectFixture.h"

namespace {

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
  TRoomStdVar* AddStdVar(const QString& name, const QString& formula, TRoomVarFormulaKind kind = fkTemplate) {
    TRoomStdVar* var = rooms_->StdVars()->Add();
    var->FName().SetAsString(name);
    var->SetFormulaKind(kind);
    var->FFormula().SetAsString(formula);
    var->Post();
    return var;
  }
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
  room->Vars()->ReCalc();
  TRoomVar* var = room->Vars()->FindFromStdVarID(area->FID().AsLargeInt());
  ASSERT_NE(var, nullptr);  // made by the calculation
  EXPECT_EQ(Value(var->FValue_()), TDouble(20.0));
  ASSERT_EQ(room->Vars()->Count(), 2);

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
  EXPECT_EQ(infos[1].Value, TDouble(2.0));
}

TEST_F(RoomTest, FailingFormulasLeaveTheValueEmpty) {
  TRoomStdVar* empty = AddStdVar(QStringLiteral("Leer"), QString());
  EXPECT_TRUE(empty->FValue_().IsNull());
  struct Case {
    const char16_t* formula;
  };
  const Case cases[] = {{u"Leer*2"}, {u"2*("}, {u"unbekannt+1"}, {u"1/0"}};
  TRoomStdVar* var = AddStdVar(QStringLiteral("X"), QStringLiteral("7"));
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.formula).toStdString());
    var->FFormula().SetAsString(QStringLiteral("7"));
    ASSERT_EQ(Value(var->FValue_()), TDouble(7.0));
    EXPECT_NO_THROW(var->FFormula().SetAsString(QString::fromUtf16(c.formula)));
    EXPECT_TRUE(var->FValue_().IsNull());
  }
}

TEST_F(RoomTest, LongFormulasAreSplitAndReadBackWhole) {
  const QString formula = QStringLiteral("1+") + QString(97, u'0') + QStringLiteral("1");  // 100 characters
  ASSERT_EQ(formula.size(), 100);
  TRoomStdVar* var = AddStdVar(QStringLiteral("Lang"), formula);
  EXPECT_EQ(var->FFormulaShort().AsString().size(), 80);
  EXPECT_EQ(var->FFormulaLong().AsString().size(), 20);
  EXPECT_EQ(var->FFormula().AsString(), formula);

  TRoom* room = AddRoom(TRoom::rkRoom);
  TRoomPos* pos = room->PosList()->Add();
  pos->FFormula().SetAsString(formula + QStringLiteral("   "));  // trailing blanks go
  EXPECT_EQ(pos->FFormula().AsString(), formula);
}

TEST_F(RoomTest, PositionWithoutBQItemHasNoTotal) {
  AddStdVar(QStringLiteral("H"), QStringLiteral("2,5"));
  TRoom* room = AddRoom(TRoom::rkRoom);
  TRoomPos* pos = room->PosList()->Add();
  pos->FPosID().SetAsLargeInt(4711);
  pos->FFormula().SetAsString(QStringLiteral("H*4"));
  pos->Post();
  EXPECT_EQ(Value(pos->FQuantity()), TDouble(10.0));
  EXPECT_TRUE(pos->FPosTP().IsNull());
  EXPECT_TRUE(pos->FPosUP().IsNull());
  pos->FFormula().SetAsString(QStringLiteral("  "));
  EXPECT_TRUE(pos->FQuantity().IsNull());
}

TEST_F(RoomTest, PositionInfosSumOneBQPositionOverTheSubtree) {
  TRoom* building = AddRoom(TRoom::rkStruct);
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
  const std::vector<TRoom::TPosInfo> infos = building->PosInfos();
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].Quantity, TDouble(6.5));
  EXPECT_TRUE(infos[0].TP.IsNull());
}

TEST_F(RoomTest, GroupChangesNeedStoredPositions) {
  EXPECT_EQ(TRoomPosList::ChangePosGroup(context_.get(), 1, QStringLiteral("A"), QStringLiteral("B")), 0);
  EXPECT_FALSE(TRoomPosList::IsGroupToPosAssigned(context_.get(), 1, QStringLiteral("A")));
  EXPECT_EQ(TRoomPosList::ChangePosGroup(nullptr, 1, QStringLiteral("A"), QStringLiteral("B")), 0);
}
