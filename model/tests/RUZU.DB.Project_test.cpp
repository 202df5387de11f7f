#include "model/RUZU.DB.Project.h"

#include <gtest/gtest.h>

#include "formula/MParse.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/tests/ProjectFixture.h"
#include "testsupport/TestSupport.h"

namespace {

std::string Str(TDecs decs) { return QStringLiteral("(%1,%2)").arg(decs.Min).arg(decs.Max).toStdString(); }

}  // namespace

TEST_F(ProjectTest, DefaultDecimalPlaces) {
  const std::string expected[] = {"(2,3)", "(2,3)", "(3,6)", "(2,3)", "(2,3)", "(2,2)", "(2,3)", "(1,2)", "(2,2)",
                                  "(2,3)", "(1,3)", "(1,3)", "(1,3)", "(0,3)", "(3,3)", "(3,6)", "(2,3)"};
  for (int k = 0; k < TProject::kDecsKindCount; ++k) {
    EXPECT_EQ(Str(TProject::GetDecsDef_(static_cast<TProject::TDecsKind>(k))), expected[k]) << k;
  }
  EXPECT_EQ(Str(TProject::GetDecsDef_(static_cast<TProject::TDecsKind>(17))), "(2,2)");
  EXPECT_EQ(Str(Project().GetDecs_(static_cast<TProject::TDecsKind>(200), QString(), -1)), "(2,2)");
  EXPECT_EQ(Str(TProject::GetDecs_(nullptr, TProject::dkQuantityLineNormal, 0, QString())), "(2,3)");
}

TEST_F(ProjectTest, PriceDecimalsComeFromTheCurrencyUntilSet) {
  EXPECT_EQ(Str(Project().GetDecs_(TProject::dkUP, QString(), -1)), "(2,2)");
  EXPECT_EQ(Str(Project().GetDecs_(TProject::dkTP, QString(), -1)), "(2,2)");
  Project().SetLoadedDecs(TProject::dkUP, TDecs(2, 3));
  EXPECT_EQ(Str(Project().GetDecs_(TProject::dkUP, QString(), -1)), "(2,3)");
  EXPECT_EQ(Str(Project().GetDecs_(TProject::dkTP, QString(), -1)), "(2,2)");
  // A new currency drops the cache: the unit price follows the currency again.
  Project().FCurrency().SetAsString(QStringLiteral("USD"));
  EXPECT_EQ(Str(Project().GetDecs_(TProject::dkUP, QString(), -1)), "(2,2)");
  EXPECT_EQ(Project().Curr()->ISO(), QStringLiteral("USD"));
}

TEST_F(ProjectTest, DecimalPlacesFromProjectValues) {
  struct Case {
    const char16_t* value;
    const char* decs;
  };
  const Case cases[] = {
      {u"4", "(4,4)"},
      {u"1,5", "(1,5)"},
      {u" 2 , 3 ", "(2,3)"},
      // unusable text keeps the default
      {u"5,1", "(1,3)"},
      {u"-1", "(1,3)"},
      {u"x", "(1,3)"},
      {u"", "(1,3)"},
      {u"1,", "(1,3)"},
      // more than 20 places are capped, not wrapped into a byte
      {u"300", "(20,20)"},
      {u"3,300", "(3,20)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.value).toStdString());
    Project().SetProjValue(QStringLiteral("Decs.dkDeduction"), QString::fromUtf16(c.value));
    EXPECT_EQ(Str(Project().GetDecs_(TProject::dkDeduction, QString(), -1)), c.decs);
  }
  EXPECT_TRUE(Project().SetDecs_(TProject::dkProjVarLocal, TDecs(2, 4), -1, QString()));
  EXPECT_EQ(Project().GetProjValue(QStringLiteral("decs.dkprojvarlocal")), QStringLiteral("2,4"));
  EXPECT_EQ(Str(Project().GetDecs_(TProject::dkProjVarLocal, QString(), -1)), "(2,4)");
}

TEST_F(ProjectTest, QuantityRules) {
  Project().SetProjValue(QStringLiteral("Decs.Quantity"), QStringLiteral("Estimate.Pos=m=1;4"));
  struct Case {
    TProject::TDecsKind kind;
    const char16_t* unit;
    int8_t calc_kind;
    const char* decs;
  };
  const Case cases[] = {
      {TProject::dkQuantity, u"M", 0, "(1,4)"},            // units compare ignoring case
      {TProject::dkQuantityLineNormal, u"m", 0, "(1,4)"},  // normal lines follow the quantity
      {TProject::dkQuantity, u"t", 0, "(2,3)"},           {TProject::dkQuantity, u"m", -1, "(2,3)"},
      {TProject::dkQuantity, u"m", 1, "(2,3)"},           {TProject::dkQuantityLineVar, u"m", 0, "(3,6)"},
      {TProject::dkQuantityLineNormal, u"t", 0, "(2,2)"},  // the project's fallback, not the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + QString::fromUtf16(c.unit).toStdString());
    EXPECT_EQ(Str(Project().GetDecs_(c.kind, QString::fromUtf16(c.unit), c.calc_kind)), c.decs);
  }

  // Rules are added in order and written back one line per calculation kind and line kind.
  EXPECT_TRUE(Project().SetDecs_(TProject::dkQuantityLineVar, TDecs(2, 5), 1, QStringLiteral("m2")));
  EXPECT_TRUE(Project().SetDecs_(TProject::dkQuantity, TDecs(0, 2), 0, QString()));
  EXPECT_TRUE(Project().SetDecs_(TProject::dkQuantity, TDecs(3, 3), 0, QStringLiteral("M")));
  EXPECT_EQ(Project().GetProjValue(QStringLiteral("Decs.Quantity")),
            QStringLiteral("Estimate.Pos==0;2\tm=3;3\r\nContract.Var=m2=2;5"));
  EXPECT_EQ(Str(Project().GetDecs_(TProject::dkQuantity, QStringLiteral("t"), 0)), "(0,2)");  // rule without unit
  EXPECT_EQ(Str(Project().GetDecs_(TProject::dkQuantityLineVar, QStringLiteral("M2"), 1)), "(2,5)");

  const TDecs before = Project().GetDecs_(TProject::dkUP, QString(), -1);
  EXPECT_FALSE(Project().SetDecs_(TProject::dkUP, TDecs(4, 4), -1, QString()));
  EXPECT_FALSE(Project().SetDecs_(TProject::dkQuantityLineNormal, TDecs(4, 4), 0, QString()));
  EXPECT_EQ(Project().GetDecs_(TProject::dkUP, QString(), -1), before);
}

TEST_F(ProjectTest, MalformedQuantityRulesAreSkipped) {
  Project().SetProjValue(QStringLiteral("Decs.Quantity"),
                         QStringLiteral("Estimate.Pos=m=x;4\tt=2\tkg=1;300\r\nNoDot=m=1\r\nBilled.Foo=m=1\r\n"
                                        "Other.Pos=m=1\r\nBilled.var=h=4;5\r\n=\r\n\t"));
  EXPECT_EQ(Str(Project().GetDecs_(TProject::dkQuantity, QStringLiteral("m"), 0)), "(2,3)");
  EXPECT_EQ(Str(Project().GetDecs_(TProject::dkQuantity, QStringLiteral("t"), 0)), "(2,2)");
  EXPECT_EQ(Str(Project().GetDecs_(TProject::dkQuantity, QStringLiteral("kg"), 0)), "(1,20)");
  EXPECT_EQ(Str(Project().GetDecs_(TProject::dkQuantityLineVar, QStringLiteral("h"), 2)), "(4,5)");
}

TEST(QuantityDecs, ChangedRulesTellWhichQuantitiesToRecalculate) {
  using Q = TProject::TQuantityDecs;
  const Q est_m{TProject::dkQuantity, 0, QStringLiteral("m"), TDecs(1, 3)};
  const Q est_var{TProject::dkQuantityLineVar, 0, QString(), TDecs(2, 2)};
  const Q con_m{TProject::dkQuantity, 1, QStringLiteral("m"), TDecs(1, 3)};
  const Q billed_t{TProject::dkQuantity, 2, QStringLiteral("t"), TDecs(3, 3)};
  const Q none{TProject::dkQuantity, -1, QStringLiteral("m"), TDecs(0, 0)};
  auto with = [](Q rule, const QString& unit, TDecs decs) {
    rule.UPUnit = unit;
    rule.Decs = decs;
    return rule;
  };
  struct Case {
    const char* what;
    std::vector<Q> before;
    std::vector<Q> after;
    TBQObj::TProjReCalcs expected;
  };
  const std::vector<Q> all{est_m, est_var, con_m, billed_t};
  const Case cases[] = {
      {"same", all, all, {}},
      {"only the unit's case", all, {with(est_m, QStringLiteral("M"), TDecs(1, 3)), est_var, con_m, billed_t}, {}},
      {"only the least places", all, {with(est_m, QStringLiteral("m"), TDecs(0, 3)), est_var, con_m, billed_t}, {}},
      {"more places",
       all,
       {est_m, est_var, with(con_m, QStringLiteral("m"), TDecs(1, 4)), billed_t},
       {TBQObj::prQuantityContract}},
      {"another unit",
       all,
       {est_m, est_var, con_m, with(billed_t, QStringLiteral("kg"), TDecs(3, 3))},
       {TBQObj::prQuantityBilled}},
      {"a rule less", all, {est_m, con_m, billed_t}, {TBQObj::prQuantityEstimate}},
      {"order within a kind", all, {est_var, est_m, con_m, billed_t}, {TBQObj::prQuantityEstimate}},
      {"no rules before", {}, all, {TBQObj::prQuantityEstimate, TBQObj::prQuantityContract, TBQObj::prQuantityBilled}},
      {"rules of no calculation kind", all, {est_m, est_var, con_m, billed_t, none}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(Q::MustRecalc(c.before, c.after) == c.expected);
    EXPECT_TRUE(Q::MustRecalc(c.after, c.before) == c.expected);
  }
}

TEST_F(ProjectTest, LongTextFontAndTemplate) {
  Project().SetProjValue(QStringLiteral("LT.Font.Size"), QStringLiteral("11"));
  const TProject::TFontRec font = Project().LongTextFont();
  EXPECT_EQ(font.Size, 10);
  EXPECT_EQ(font.Name, QStringLiteral("Arial"));
  EXPECT_EQ(Project().LongTextTemplate(),
            QByteArray("{\\rtf1\\ansi\\deff0\\uc1\\ansicpg1252\\deftab720{\\fonttbl{\\f0\\fnil\\fcharset1 Arial;}}"
                       "{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue255}\\pard\\plain\\f0\\fs20\\par}"));
  Project().SetLongTextFont({QStringLiteral("Courier New"), 12});
  EXPECT_EQ(Project().LongTextFont().Name, QStringLiteral("Courier New"));
  EXPECT_TRUE(Project().LongTextTemplate().contains("Courier New;}}"));
  EXPECT_TRUE(Project().LongTextTemplate().endsWith("\\fs24\\par}"));
}

TEST_F(ProjectTest, ValuesOfAnyLengthReadBackWhole) {
  const QString long_value = QString(100, u'x').replace(40, 1, u'ä');
  Project().SetProjValue(QStringLiteral("Ini.CurrList"), long_value);
  const TProjProp* item = Project().ProjValues()->Find(QStringLiteral("ini.currlist"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->FValue_().AsString().size(), 40);
  EXPECT_TRUE(item->FValueOverflow().AsBoolean());
  EXPECT_EQ(item->FValueLong().AsString().size(), 60);
  EXPECT_EQ(Project().GetProjValue(QStringLiteral("Ini.CurrList")), long_value);

  const QString blank_end = QString(39, u'y') + u' ';
  Project().SetProjValue(QStringLiteral("Ini.CurrList"), blank_end);
  EXPECT_EQ(Project().GetProjValue(QStringLiteral("INI.CURRLIST")), blank_end);
  Project().SetProjValue(QStringLiteral("Ini.CurrList"), QStringLiteral("short"));
  EXPECT_FALSE(item->FValueOverflow().AsBoolean());
  EXPECT_TRUE(item->FValueLong().IsNull());

  Project().SetProjValue(QStringLiteral("Ini.CurrList"), QString());
  EXPECT_EQ(Project().ProjValues()->Find(QStringLiteral("Ini.CurrList")), nullptr);
  EXPECT_EQ(Project().GetProjValue(QStringLiteral("Ini.CurrList")), QString());
  Project().SetProjValue(QStringLiteral("Missing"), QString());  // creates nothing
  EXPECT_EQ(Project().ProjValues()->Count(), 0);
}

TEST_F(ProjectTest, LabelsByFieldPosition) {
  const TOPObjectInfos& infos = Project().ObjectInfos();
  ASSERT_EQ(infos.Count(), 39);
  QString label;
  const std::pair<int, const char16_t*> some[] = {
      {0, u"ID"}, {7, u"Währung"}, {29, u"Benutzer"}, {35, u"Baustelle Ort"}};
  for (const auto& [index, text] : some) {
    EXPECT_TRUE(Project().GetDisplayLabel(infos.GetItem(index), label));
    EXPECT_EQ(label, QString::fromUtf16(text));
  }
  for (int index = 36; index < 39; ++index) {
    EXPECT_FALSE(Project().GetDisplayLabel(infos.GetItem(index), label)) << index;
    EXPECT_TRUE(label.isEmpty());
  }
  EXPECT_EQ(infos.GetItem(29).Name(), QStringLiteral("User_"));
  EXPECT_EQ(infos.GetItem(37).Name(), QStringLiteral("Kind"));
}

TEST_F(ProjectTest, KindAndRights) {
  EXPECT_EQ(Project().Kind_(), TProject::pkNormal);
  Project().SetKind_(TProject::pkTrash);
  EXPECT_EQ(Project().FKind().AsInteger(), 1);
  Project().SetKind_(TProject::pkNormal);
  EXPECT_TRUE(Project().FKind().IsNull());
  Project().FKind().SetAsInteger(9);
  EXPECT_EQ(Project().Kind_(), TProject::pkNormal);

  // Without a stored rights table the project is locked; with one of all rights it is not.
  EXPECT_TRUE(Project().FIsProjLocked().AsBoolean());
  TUserAccesses open;
  open.GetItems(open.Add(QString(), ukCommon)).UserAccess().ExpandProjectItem(pirAllRights);
  Project().SetDirectRights(&open);
  Project().ReCalc();
  EXPECT_FALSE(Project().FIsProjLocked().AsBoolean());
  EXPECT_EQ(Project().Rights().Count(), 1);
}

TEST_F(ProjectTest, NewProjectInAListIsInitialised) {
  TOPPtr<TProjectList> list(TProjectList::Create(nullptr, context_.get()));
  TProject* project = list->Add();
  EXPECT_EQ(project->FUUID().AsAnsiString().size(), 32);
  EXPECT_TRUE(project->FKind().IsNull());
  EXPECT_EQ(project->FVAT().AsFloat(), 19.0);
  EXPECT_FALSE(project->FUserAccess().IsNull());
  EXPECT_FALSE(project->FIsProjLocked().AsBoolean());
  EXPECT_FALSE(project->FCreated().IsNull());
  EXPECT_EQ(TProject::CreateProject(context_.get(), 1), nullptr);  // nothing is stored
}

TEST_F(ProjectTest, MoneyFieldsRoundAndFormatWithTheProject) {
  Project().FCalculated().SetAsCurrency(Currency::FromDouble(1234.5678));
  EXPECT_EQ(Project().FCalculated().AsRoundedCurrency(), Currency::FromDouble(1234.57));
  EXPECT_EQ(Project().FmtCurr(false, Currency::FromDouble(1234.5)), QStringLiteral("1234,50"));
  Project().FFSR().SetAsFloat(0.126);
  EXPECT_EQ(Project().FFSR().AsRoundedFloat(), 0.13);
}

// ---------------------------------------------------------------------------------------------------

TEST(ProjVarNames, Validity) {
  struct Case {
    const char16_t* name;
    bool valid;
    bool global;
  };
  const Case cases[] = {{u"a", true, false},   {u"a.b", true, true},   {u"Länge.x", true, true},
                        {u"", false, false},   {u"1a", false, false},  {u"a..b", false, false},
                        {u"a.", false, false}, {u"a b", false, false}, {u".a", false, false}};
  model::initialize();
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
    EXPECT_EQ(TProjVar::IsValidName(QString::fromUtf16(c.name)), c.valid);
    EXPECT_EQ(TProjVar::IsValidGlobalName(QString::fromUtf16(c.name)), c.global);
  }
  model::finalize();
}

TEST(ModelStartUp, ParsersReadUmlautsAfterInitialize) {
  model::finalize();  // balances the test main's start-up
  model::initialize();
  std::unique_ptr<TMathParser> parser = TProject::CreateParser();
  parser->AddObj(QStringLiteral("Länge"), 0, 2.5);
  parser->SetExpression(QStringLiteral("Länge*2"));
  EXPECT_EQ(parser->Value(), 5.0L);
  model::finalize();
  EXPECT_FALSE(VarFirstChars.Contains(u'Ä'));  // the last finalize restores the plain sets
  model::initialize();                         // started again, as the test main left it
}

TEST_F(ProjectTest, VariablesFollowTheirFormulas) {
  TProjVar* x = AddVar(QStringLiteral("a.x"), QStringLiteral("2"));
  TProjVar* y = AddVar(QStringLiteral("a.y"), QStringLiteral("a.x*3"));
  TProjVar* z = AddVar(QStringLiteral("a.z"), QStringLiteral("a.y+1"));
  EXPECT_EQ(x->Kind(), TProjVar::vkGlobalVar);
  EXPECT_EQ(x->Value(), TDouble(2.0));
  EXPECT_EQ(y->Value(), TDouble(6.0));
  EXPECT_EQ(z->Value(), TDouble(7.0));

  x->Edit();
  x->FFormula().SetAsString(QStringLiteral("5"));
  x->Post();
  EXPECT_EQ(x->Value(), TDouble(5.0));
  EXPECT_EQ(y->Value(), TDouble(15.0));
  EXPECT_EQ(z->Value(), TDouble(16.0));

  // A failing formula leaves a null value and the variables after it are still computed.
  x->Edit();
  x->FFormula().SetAsString(QStringLiteral("1/0"));
  x->Post();
  EXPECT_TRUE(x->Value().IsNull());
  TProjVar* w = AddVar(QStringLiteral("a.w"), QStringLiteral("4"));
  EXPECT_EQ(w->Value(), TDouble(4.0));
  for (const char16_t* formula : {u"", u"   ", u"a.unknown", u"2+", u"1/0"}) {
    SCOPED_TRACE(QString::fromUtf16(formula).toStdString());
    w->Edit();
    w->FFormula().SetAsString(QString::fromUtf16(formula));
    w->Post();
    EXPECT_TRUE(w->Value().IsNull());
  }

  TProjVar* local = AddVar(QStringLiteral("n"), QStringLiteral("1/3"));
  EXPECT_EQ(local->Kind(), TProjVar::vkLocalVar);
  EXPECT_NEAR(local->Value().Value(), 1.0 / 3.0, 1e-12);
}

TEST_F(ProjectTest, AddGlobalVarsReportsEachPair) {
  TProjVarList* vars = Project().ProjVars();
  const auto results = vars->AddGlobalVars(
      {QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("b.c"), QStringLiteral("2"), QStringLiteral("odd")});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].Kind, TProjVarList::rkInValidName);
  EXPECT_EQ(results[1].Kind, TProjVarList::rkAdded);
  EXPECT_EQ(vars->AddGlobalVars({QStringLiteral("B.C"), QStringLiteral("2")})[0].Kind,
            TProjVarList::rkReplacedNoChange);
  EXPECT_EQ(vars->AddGlobalVars({QStringLiteral("b.c"), QStringLiteral("3")})[0].Kind, TProjVarList::rkReplaced);
  EXPECT_EQ(vars->Count(), 1);
  EXPECT_EQ(vars->FirstChild()->Value(), TDouble(3.0));
}

TEST_F(ProjectTest, CollectVarsReportsWhatCannotBeDefinedAndGoesOn) {
  AddVar(QStringLiteral("a.x"), QStringLiteral("2"));
  TProjVar* twice = AddVar(QStringLiteral("A.X"), QStringLiteral("3"));
  AddVar(QStringLiteral("a.y"), QStringLiteral("4"));
  TMathParser parser;
  parser.AddObj(QStringLiteral("keep"), 4, 1);
  std::vector<TProjVarList::TQuantityError> errors;
  Project().ProjVars()->CollectVars(
      parser, {TProjVar::vkGlobalVar}, [&](const TProjVarList::TQuantityError& e) { errors.push_back(e); }, TInteger());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].ID, twice->FID().AsLargeInt());
  EXPECT_EQ(errors[0].Zeile, twice->FSortID().AsInteger());
  EXPECT_EQ(errors[0].Column, 0);
  EXPECT_TRUE(errors[0].bCap);
  EXPECT_FALSE(errors[0].Msg.isEmpty());
  parser.SetExpression(QStringLiteral("a.x+a.y+keep"));
  EXPECT_EQ(parser.Value(), 7.0L);
}

TEST_F(ProjectTest, ProjectParserIsMadeOnceAndReleased) {
  TMathParser& parser = Project().Parser();
  EXPECT_EQ(&Project().Parser(), &parser);
  parser.SetExpression(QStringLiteral("REB01(2;3)"));  // REB functions are registered
  EXPECT_FALSE(parser.Error());
  Project().ParserRelease();
  EXPECT_NE(&Project().Parser(), nullptr);
}

TEST_F(ProjectTest, CurrencySettingsGoThroughTheProjectValue) {
  TCurr* euro = Project().Curr();
  ASSERT_NE(euro, nullptr);
  euro->SetEPDecimals(3);
  TProject::SaveCurr(*euro, context_.get(), {TProject::csUPDecimals}, &Project());
  const QString saved = Project().GetProjValue(QStringLiteral("Ini.CurrList"));
  EXPECT_TRUE(saved.contains(QStringLiteral("EPDec=3"))) << saved.toStdString();
  // A list made afterwards reads it.
  const std::unique_ptr<TCurrList> list = Project().CreateCurrList();
  EXPECT_EQ(list->Find(QStringLiteral("EUR"))->EPDecimals(), 3);
  // Saving the same again changes nothing.
  TProject::SaveCurr(*euro, context_.get(), {TProject::csUPDecimals}, &Project());
  EXPECT_EQ(Project().GetProjValue(QStringLiteral("Ini.CurrList")), saved);

  TProject::SaveCurrList(*list, context_.get(), &Project());
  EXPECT_TRUE(Project().GetProjValue(QStringLiteral("Ini.CurrList")).contains(QStringLiteral("[EUR]")));
}

TEST_F(ProjectTest, LookupCreatorsFindNothingWithoutStorage) {
  EXPECT_TRUE(TProject::GetOldestProjectIDs(context_.get(), 5).empty());
  EXPECT_EQ(TProject::CreateTrashProject(context_.get(), false, true, 3), nullptr);
  // A new trash copy needs its source: without one the copy is dropped and the failure reported.
  try {
    (void)TProject::CreateTrashProject(context_.get(), true, false, 3);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Das Projekt existiert nicht."));
  }
  int64_t id = 0;
  EXPECT_TRUE(TProject::GetStdTemplateID(context_.get(), true, id));  // made and numbered, not stored
  EXPECT_GT(id, 0);
  EXPECT_FALSE(TProject::GetStdTemplateID(context_.get(), false, id));
}

TEST_F(ProjectTest, SubObjectsInTheirOrder) {
  const QStringList expected{QStringLiteral("ProjValues"), QStringLiteral("Addresses"), QStringLiteral("ProjVars"),
                             QStringLiteral("Content"), QStringLiteral("UserProps")};
  QStringList names;
  for (QString name; Project().EnumSubNames(static_cast<int>(names.size()), name);) names << name;
  EXPECT_EQ(names, expected);
  TOPObjectBase* sub = nullptr;
  ASSERT_TRUE(Project().EnumSubs(1, sub, false));
  EXPECT_EQ(sub, nullptr);  // not made unless asked for
  ASSERT_TRUE(Project().EnumSubs(1, sub, true));
  EXPECT_EQ(sub, Project().Addresses());
  ASSERT_TRUE(Project().EnumSubs(4, sub, true));
  EXPECT_EQ(sub, Project().UserProps());
  EXPECT_FALSE(Project().EnumSubs(5, sub, true));
  // A sub-object names itself by its place in the project.
  QString name;
  ASSERT_TRUE(Project().Content()->GetNamedInParent(name));
  EXPECT_EQ(name, QStringLiteral("Content"));
}
