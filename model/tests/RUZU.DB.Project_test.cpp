/*
 * Checks what a project derives from its stored settings and fields: decimal places, currency,
 * fonts, labels, rights and variables. Decimal places travel as text in the project values, are
 * parsed into ranges or quantity rules, and are then asked for by kind, unit and calculation kind;
 * writing them goes the opposite way. Variables are computed from formulas that may refer to one
 * another, and a change recomputes those that depend on it. Most tests use the fixture's project
 * in memory, while lookups made on behalf of other projects run on a back end that keeps what is
 * posted. Start-up and finalize calls of the model are counted and have to stay balanced.
 */
#include "model/RUZU.DB.Project.h"

#include <optional>

#include <gtest/gtest.h>

#include "formula/MParse.h"
#include "foundation/Utils.MathFct.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/tests/ProjectFixture.h"
#include "testsupport/StoringProvider.h"
#include "testsupport/TestSupport.h"

namespace {

// Turns the pair into text such as "(2,3)", so a failed comparison shows both numbers.
std::string Str(TDecs decs) { return QStringLiteral("(%1,%2)").arg(decs.Min).arg(decs.Max).toStdString(); }

}  // namespace

TEST_F(ProjectTest, DefaultDecimalPlaces) {
  // The position in this table is the numeric value of the kind. The loop reads one entry for each
  // of the kDecsKindCount kinds, so a new kind needs its entry at the matching place.
  const std::string expected[] = {"(2,3)", "(2,3)", "(3,6)", "(2,3)", "(2,3)", "(2,2)", "(2,3)", "(1,2)", "(2,2)",
                                  "(2,3)", "(1,3)", "(1,3)", "(1,3)", "(0,3)", "(3,3)", "(3,6)", "(2,3)"};
  for (int k = 0; k < TProject::kDecsKindCount; ++k) {
    EXPECT_EQ(Str(TProject::GetDecsDef_(static_cast<TProject::TDecsKind>(k))), expected[k]) << k;
  }
  // 17 is the first value after the last kind. Values outside the range, such as 200 below, fall
  // back to (2,2) and do not read past the table.
  EXPECT_EQ(Str(TProject::GetDecsDef_(static_cast<TProject::TDecsKind>(17))), "(2,2)");
  EXPECT_EQ(Str(Project().GetDecs_(static_cast<TProject::TDecsKind>(200), QString(), -1)), "(2,2)");
  // Without a project the default of the kind applies.
  EXPECT_EQ(Str(TProject::GetDecs_(nullptr, TProject::dkQuantityLineNormal, 0, QString())), "(2,3)");
}

TEST_F(ProjectTest, PriceDecimalsComeFromTheCurrencyUntilSet) {
  EXPECT_EQ(Str(Project().GetDecs_(TProject::dkUP, QString(), -1)), "(2,2)");
  EXPECT_EQ(Str(Project().GetDecs_(TProject::dkTP, QString(), -1)), "(2,2)");
  // Fills the place of one kind, so the total price next to it still follows the currency.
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
  // One number sets both limits, two numbers set least and most, and blanks around them are
  // ignored. Text whose least exceeds its most, as in "5,1", is as unusable as a missing second
  // number.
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
    // Each new text takes effect at the next query, without reloading the project, although an
    // earlier case has already asked for the same kind.
    Project().SetProjValue(QStringLiteral("Decs.dkDeduction"), QString::fromUtf16(c.value));
    EXPECT_EQ(Str(Project().GetDecs_(TProject::dkDeduction, QString(), -1)), c.decs);
  }
  // The opposite direction: SetDecs_ writes the pair as text under the key of its kind, and that
  // key is found in whatever case it is spelled.
  EXPECT_TRUE(Project().SetDecs_(TProject::dkProjVarLocal, TDecs(2, 4), -1, QString()));
  EXPECT_EQ(Project().GetProjValue(QStringLiteral("decs.dkprojvarlocal")), QStringLiteral("2,4"));
  EXPECT_EQ(Str(Project().GetDecs_(TProject::dkProjVarLocal, QString(), -1)), "(2,4)");
}

TEST_F(ProjectTest, QuantityRules) {
  // A line names calculation kind and line kind, then after the equals sign the rules as
  // unit=least;most. Tabs separate the rules of a line and line breaks separate the lines.
  Project().SetProjValue(QStringLiteral("Decs.Quantity"), QStringLiteral("Estimate.Pos=m=1;4"));
  struct Case {
    TProject::TDecsKind kind;
    const char16_t* unit;
    int8_t calc_kind;
    const char* decs;
  };
  // Calculation kind 0 is the estimate, 1 the contract, and -1 stands for none. The rule for "m"
  // thus applies to the estimate alone, and variable lines do not follow it because they have
  // rules of their own.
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
  // An empty unit makes a rule for units that have none of their own. It is written with nothing
  // before its equals sign, hence the two equals signs in a row below.
  EXPECT_TRUE(Project().SetDecs_(TProject::dkQuantity, TDecs(0, 2), 0, QString()));
  // "M" meets the existing rule for "m" and replaces its 1;4 by 3;3, so no second rule for that
  // unit appears.
  EXPECT_TRUE(Project().SetDecs_(TProject::dkQuantity, TDecs(3, 3), 0, QStringLiteral("M")));
  EXPECT_EQ(Project().GetProjValue(QStringLiteral("Decs.Quantity")),
            QStringLiteral("Estimate.Pos==0;2\tm=3;3\r\nContract.Var=m2=2;5"));
  EXPECT_EQ(Str(Project().GetDecs_(TProject::dkQuantity, QStringLiteral("t"), 0)), "(0,2)");  // rule without unit
  EXPECT_EQ(Str(Project().GetDecs_(TProject::dkQuantityLineVar, QStringLiteral("M2"), 1)), "(2,5)");

  // Unit prices and normal quantity lines cannot be set this way: prices have their own source and
  // normal lines follow the quantity. The call returns false and leaves the places as they were.
  const TDecs before = Project().GetDecs_(TProject::dkUP, QString(), -1);
  EXPECT_FALSE(Project().SetDecs_(TProject::dkUP, TDecs(4, 4), -1, QString()));
  EXPECT_FALSE(Project().SetDecs_(TProject::dkQuantityLineNormal, TDecs(4, 4), 0, QString()));
  EXPECT_EQ(Project().GetDecs_(TProject::dkUP, QString(), -1), before);
}

TEST_F(ProjectTest, MalformedQuantityRulesAreSkipped) {
  // A bad rule is dropped by itself and a bad line as a whole. Rejected are the least value "x", a
  // line name without a dot, an unknown line kind and an unknown calculation kind. Reading goes on
  // after them.
  Project().SetProjValue(QStringLiteral("Decs.Quantity"),
                         QStringLiteral("Estimate.Pos=m=x;4\tt=2\tkg=1;300\r\nNoDot=m=1\r\nBilled.Foo=m=1\r\n"
                                        "Other.Pos=m=1\r\nBilled.var=h=4;5\r\n=\r\n\t"));
  EXPECT_EQ(Str(Project().GetDecs_(TProject::dkQuantity, QStringLiteral("m"), 0)), "(2,3)");
  // "t=2" is not an error: a single number sets both limits, just as with the plain values.
  EXPECT_EQ(Str(Project().GetDecs_(TProject::dkQuantity, QStringLiteral("t"), 0)), "(2,2)");
  // The 300 is capped at 20 here too, and the rule stays in force.
  EXPECT_EQ(Str(Project().GetDecs_(TProject::dkQuantity, QStringLiteral("kg"), 0)), "(1,20)");
  // This rule comes after the rejected lines, and its line kind is written in small letters.
  EXPECT_EQ(Str(Project().GetDecs_(TProject::dkQuantityLineVar, QStringLiteral("h"), 2)), "(4,5)");
}

TEST(QuantityDecs, ChangedRulesTellWhichQuantitiesToRecalculate) {
  using Q = TProject::TQuantityDecs;
  const Q est_m{TProject::dkQuantity, 0, QStringLiteral("m"), TDecs(1, 3)};
  const Q est_var{TProject::dkQuantityLineVar, 0, QString(), TDecs(2, 2)};
  const Q con_m{TProject::dkQuantity, 1, QStringLiteral("m"), TDecs(1, 3)};
  const Q billed_t{TProject::dkQuantity, 2, QStringLiteral("t"), TDecs(3, 3)};
  const Q none{TProject::dkQuantity, -1, QStringLiteral("m"), TDecs(0, 0)};
  // Returns a changed copy of a rule, so the shared constants stay as they are for the next case.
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
  // What counts is the most places, the unit ignoring case, and the number and order of the rules
  // within a calculation kind. The least places do not matter, so going from (1,3) to (0,3) asks
  // for nothing, while (1,3) to (1,4) asks for that calculation kind.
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
    // The answer does not depend on the direction: removing a rule asks for the same recalculation
    // as adding it.
    EXPECT_TRUE(Q::MustRecalc(c.after, c.before) == c.expected);
  }
}

TEST_F(ProjectTest, LongTextFontAndTemplate) {
  Project().SetProjValue(QStringLiteral("LT.Font.Size"), QStringLiteral("11"));
  const TProject::TFontRec font = Project().LongTextFont();
  // The size set on its own above does not change the result, which stays Arial 10.
  EXPECT_EQ(font.Size, 10);
  EXPECT_EQ(font.Name, QStringLiteral("Arial"));
  // RTF gives font sizes in half points, so 10 becomes \fs20 here and 12 becomes \fs24 below.
  EXPECT_EQ(Project().LongTextTemplate(),
            QByteArray("{\\rtf1\\ansi\\deff0\\uc1\\ansicpg1252\\deftab720{\\fonttbl{\\f0\\fnil\\fcharset1 Arial;}}"
                       "{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue255}\\pard\\plain\\f0\\fs20\\par}"));
  Project().SetLongTextFont({QStringLiteral("Courier New"), 12});
  EXPECT_EQ(Project().LongTextFont().Name, QStringLiteral("Courier New"));
  EXPECT_TRUE(Project().LongTextTemplate().contains("Courier New;}}"));
  EXPECT_TRUE(Project().LongTextTemplate().endsWith("\\fs24\\par}"));
}

TEST_F(ProjectTest, ValuesOfAnyLengthReadBackWhole) {
  // The umlaut sits at index 40, the first character of the part that overflows. It shows that the
  // split counts characters, not bytes.
  const QString long_value = QString(100, u'x').replace(40, 1, u'ä');
  Project().SetProjValue(QStringLiteral("Ini.CurrList"), long_value);
  const TProjProp* item = Project().ProjValues()->Find(QStringLiteral("ini.currlist"));
  ASSERT_NE(item, nullptr);
  // A value is cut after 40 characters. The other 100 - 40 = 60 go into the long field, and the
  // flag says that this field has to be appended when reading.
  EXPECT_EQ(item->FValue_().AsString().size(), 40);
  EXPECT_TRUE(item->FValueOverflow().AsBoolean());
  EXPECT_EQ(item->FValueLong().AsString().size(), 60);
  EXPECT_EQ(Project().GetProjValue(QStringLiteral("Ini.CurrList")), long_value);

  // Exactly 40 characters with a blank as the last one: the blank has to survive at the very edge
  // of the field.
  const QString blank_end = QString(39, u'y') + u' ';
  Project().SetProjValue(QStringLiteral("Ini.CurrList"), blank_end);
  EXPECT_EQ(Project().GetProjValue(QStringLiteral("INI.CURRLIST")), blank_end);
  Project().SetProjValue(QStringLiteral("Ini.CurrList"), QStringLiteral("short"));
  // The same entry was updated in place, so the pointer found earlier still shows it. A short
  // value must clear both the flag and the long part, or old text would be appended to it.
  EXPECT_FALSE(item->FValueOverflow().AsBoolean());
  EXPECT_TRUE(item->FValueLong().IsNull());

  // Setting an empty value removes the entry, so item is not used from here on. Reading a name
  // that has no entry gives an empty string.
  Project().SetProjValue(QStringLiteral("Ini.CurrList"), QString());
  EXPECT_EQ(Project().ProjValues()->Find(QStringLiteral("Ini.CurrList")), nullptr);
  EXPECT_EQ(Project().GetProjValue(QStringLiteral("Ini.CurrList")), QString());
  Project().SetProjValue(QStringLiteral("Missing"), QString());  // creates nothing
  EXPECT_EQ(Project().ProjValues()->Count(), 0);
}

TEST_F(ProjectTest, LabelsByFieldPosition) {
  const TOPObjectInfos& infos = Project().ObjectInfos();
  // Labels belong to field positions, so a field inserted in the middle would shift the labels
  // after it. The count and the samples below pin the order.
  ASSERT_EQ(infos.Count(), 39);
  QString label;
  const std::pair<int, const char16_t*> some[] = {
      {0, u"ID"}, {7, u"Währung"}, {29, u"Benutzer"}, {35, u"Baustelle Ort"}};
  for (const auto& [index, text] : some) {
    EXPECT_TRUE(Project().GetDisplayLabel(infos.GetItem(index), label));
    EXPECT_EQ(label, QString::fromUtf16(text));
  }
  // The last three fields have no label. The call must also empty the text, which still holds the
  // label of the loop before.
  for (int index = 36; index < 39; ++index) {
    EXPECT_FALSE(Project().GetDisplayLabel(infos.GetItem(index), label)) << index;
    EXPECT_TRUE(label.isEmpty());
  }
  // Ties two positions to their field names: index 29 is the field labelled "Benutzer" above, and
  // 37 is one of those without a label.
  EXPECT_EQ(infos.GetItem(29).Name(), QStringLiteral("User_"));
  EXPECT_EQ(infos.GetItem(37).Name(), QStringLiteral("Kind"));
}

TEST_F(ProjectTest, KindAndRights) {
  EXPECT_EQ(Project().Kind_(), TProject::pkNormal);
  Project().SetKind_(TProject::pkTrash);
  EXPECT_EQ(Project().FKind().AsInteger(), 1);
  Project().SetKind_(TProject::pkNormal);
  // The normal kind is stored as null, not as 0, and an unknown number such as 9 also reads as
  // normal.
  EXPECT_TRUE(Project().FKind().IsNull());
  Project().FKind().SetAsInteger(9);
  EXPECT_EQ(Project().Kind_(), TProject::pkNormal);

  // Without a stored rights table the project is locked; with one of all rights it is not.
  EXPECT_TRUE(Project().FIsProjLocked().AsBoolean());
  TUserAccesses open;
  // One entry with an empty name and the common kind is given the full set of project rights.
  open.GetItems(open.Add(QString(), ukCommon)).UserAccess().ExpandProjectItem(pirAllRights);
  Project().SetDirectRights(&open);
  // The lock is a computed field, so the test recalculates before it looks for the effect of the
  // new rights.
  Project().ReCalc();
  EXPECT_FALSE(Project().FIsProjLocked().AsBoolean());
  EXPECT_EQ(Project().Rights().Count(), 1);
}

TEST_F(ProjectTest, NewProjectInAListIsInitialised) {
  TOPPtr<TProjectList> list(TProjectList::Create(nullptr, context_.get()));
  TProject* project = list->Add();
  // 32 characters are the hexadecimal digits of a UUID without separators.
  EXPECT_EQ(project->FUUID().AsAnsiString().size(), 32);
  EXPECT_TRUE(project->FKind().IsNull());
  EXPECT_EQ(project->FVAT().AsFloat(), 19.0);
  // Add gives the new project its user access data, so it starts unlocked, unlike the fixture's
  // project before it is given rights.
  EXPECT_FALSE(project->FUserAccess().IsNull());
  EXPECT_FALSE(project->FIsProjLocked().AsBoolean());
  EXPECT_FALSE(project->FCreated().IsNull());
  EXPECT_EQ(TProject::CreateProject(context_.get(), 1), nullptr);  // nothing is stored
}

TEST_F(ProjectTest, MoneyFieldsRoundAndFormatWithTheProject) {
  Project().FCalculated().SetAsCurrency(Currency::FromDouble(1234.5678));
  // The field keeps the amount as assigned, and rounding to the project's two places happens on
  // reading: 1234.5678 gives 1234.57.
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
  // A name starts with a letter, and dots separate parts that must not be empty. A global name
  // needs at least one dot, so "a" is valid but not global.
  const Case cases[] = {{u"a", true, false},   {u"a.b", true, true},   {u"Länge.x", true, true},
                        {u"", false, false},   {u"1a", false, false},  {u"a..b", false, false},
                        {u"a.", false, false}, {u"a b", false, false}, {u".a", false, false}};
  // Balanced by the finalize at the end, so the model stays as the test main started it.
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
  // Parsers depend on character sets that are shared by the program, so the model has to be
  // initialized before a name with an umlaut is read.
  std::unique_ptr<TMathParser> parser = TProject::CreateParser();
  parser->AddObj(QStringLiteral("Länge"), 0, 2.5);
  parser->SetExpression(QStringLiteral("Länge*2"));
  EXPECT_EQ(parser->Value(), 5.0L);
  model::finalize();
  EXPECT_FALSE(VarFirstChars.Contains(u'Ä'));  // the last finalize restores the plain sets
  model::initialize();                         // started again, as the test main left it
}

TEST_F(ProjectTest, VariablesFollowTheirFormulas) {
  // The three form a chain: 2, then 2*3 = 6, then 6+1 = 7. The dot in their names makes them
  // global variables.
  TProjVar* x = AddVar(QStringLiteral("a.x"), QStringLiteral("2"));
  TProjVar* y = AddVar(QStringLiteral("a.y"), QStringLiteral("a.x*3"));
  TProjVar* z = AddVar(QStringLiteral("a.z"), QStringLiteral("a.y+1"));
  EXPECT_EQ(x->Kind(), TProjVar::vkGlobalVar);
  EXPECT_EQ(x->Value(), TDouble(2.0));
  EXPECT_EQ(y->Value(), TDouble(6.0));
  EXPECT_EQ(z->Value(), TDouble(7.0));

  x->Edit();
  x->FFormula().SetAsString(QStringLiteral("5"));
  // Posting recomputes the dependent variables too: 5, 5*3 = 15 and 15+1 = 16.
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
  // No formula, blanks, an unknown name, an incomplete expression and a division by zero give the
  // same result: null, and no exception from Post.
  for (const char16_t* formula : {u"", u"   ", u"a.unknown", u"2+", u"1/0"}) {
    SCOPED_TRACE(QString::fromUtf16(formula).toStdString());
    w->Edit();
    w->FFormula().SetAsString(QString::fromUtf16(formula));
    w->Post();
    EXPECT_TRUE(w->Value().IsNull());
  }

  TProjVar* local = AddVar(QStringLiteral("n"), QStringLiteral("1/3"));
  EXPECT_EQ(local->Kind(), TProjVar::vkLocalVar);
  // The variable itself keeps the unrounded quotient.
  EXPECT_NEAR(local->Value().Value(), 1.0 / 3.0, 1e-12);
}

TEST_F(ProjectTest, AddGlobalVarsReportsEachPair) {
  TProjVarList* vars = Project().ProjVars();
  // The strings are read as pairs of name and formula. Five strings make two pairs, and the single
  // one at the end gets no result.
  const auto results = vars->AddGlobalVars(
      {QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("b.c"), QStringLiteral("2"), QStringLiteral("odd")});
  ASSERT_EQ(results.size(), 2u);
  // "a" has no dot and is therefore no global name. It is reported and not added, and the next
  // pair is still handled.
  EXPECT_EQ(results[0].Kind, TProjVarList::rkInValidName);
  EXPECT_EQ(results[1].Kind, TProjVarList::rkAdded);
  // Names match ignoring case, so "B.C" meets the existing "b.c". As the formula is the same, this
  // is reported separately from a real replacement.
  EXPECT_EQ(vars->AddGlobalVars({QStringLiteral("B.C"), QStringLiteral("2")})[0].Kind,
            TProjVarList::rkReplacedNoChange);
  EXPECT_EQ(vars->AddGlobalVars({QStringLiteral("b.c"), QStringLiteral("3")})[0].Kind, TProjVarList::rkReplaced);
  EXPECT_EQ(vars->Count(), 1);
  EXPECT_EQ(vars->FirstChild()->Value(), TDouble(3.0));
}

TEST_F(ProjectTest, CollectVarsReportsWhatCannotBeDefinedAndGoesOn) {
  AddVar(QStringLiteral("a.x"), QStringLiteral("2"));
  // Ignoring case, this name is already taken by the first variable, so the parser cannot define
  // it again.
  TProjVar* twice = AddVar(QStringLiteral("A.X"), QStringLiteral("3"));
  AddVar(QStringLiteral("a.y"), QStringLiteral("4"));
  TMathParser parser;
  // An entry made beforehand, to show that collecting adds to the parser and does not clear it.
  parser.AddObj(QStringLiteral("keep"), 4, 1);
  std::vector<TProjVarList::TQuantityError> errors;
  Project().ProjVars()->CollectVars(
      parser, {TProjVar::vkGlobalVar}, [&](const TProjVarList::TQuantityError& e) { errors.push_back(e); }, TInteger());
  ASSERT_EQ(errors.size(), 1u);
  // The error points to the second of the two variables, the one that could not be defined, by its
  // ID and its place in the list.
  EXPECT_EQ(errors[0].ID, twice->FID().AsLargeInt());
  EXPECT_EQ(errors[0].Zeile, twice->FSortID().AsInteger());
  EXPECT_EQ(errors[0].Column, 0);
  EXPECT_TRUE(errors[0].bCap);
  EXPECT_FALSE(errors[0].Msg.isEmpty());
  // 2 + 4 + 1 = 7 proves three things at once: the first a.x won over the 3, the variable after
  // the error was still defined, and the earlier entry survived.
  parser.SetExpression(QStringLiteral("a.x+a.y+keep"));
  EXPECT_EQ(parser.Value(), 7.0L);
}

TEST_F(ProjectTest, ProjectParserIsMadeOnceAndReleased) {
  TMathParser& parser = Project().Parser();
  EXPECT_EQ(&Project().Parser(), &parser);
  parser.SetExpression(QStringLiteral("REB01(2;3)"));  // REB functions are registered
  EXPECT_FALSE(parser.Error());
  // After the release the reference taken above is not used again; the project is asked for its
  // parser anew.
  Project().ParserRelease();
  EXPECT_NE(&Project().Parser(), nullptr);
}

TEST_F(ProjectTest, CurrencySettingsGoThroughTheProjectValue) {
  TCurr* euro = Project().Curr();
  ASSERT_NE(euro, nullptr);
  euro->SetEPDecimals(3);
  // The set names which settings of the currency are saved, here the unit price decimals. They end
  // up as text in a project value, from which later lists are built.
  TProject::SaveCurr(*euro, context_.get(), {TProject::csUPDecimals}, &Project());
  const QString saved = Project().GetProjValue(QStringLiteral("Ini.CurrList"));
  EXPECT_TRUE(saved.contains(QStringLiteral("EPDec=3"))) << saved.toStdString();
  // A list made afterwards reads it.
  const std::unique_ptr<TCurrList> list = Project().CreateCurrList();
  EXPECT_EQ(list->Find(QStringLiteral("EUR"))->EPDecimals(), 3);
  // Saving the same again changes nothing.
  TProject::SaveCurr(*euro, context_.get(), {TProject::csUPDecimals}, &Project());
  EXPECT_EQ(Project().GetProjValue(QStringLiteral("Ini.CurrList")), saved);

  // Writes the whole list, with each currency under a heading made of its ISO code in brackets.
  TProject::SaveCurrList(*list, context_.get(), &Project());
  EXPECT_TRUE(Project().GetProjValue(QStringLiteral("Ini.CurrList")).contains(QStringLiteral("[EUR]")));
}

TEST_F(ProjectTest, LookupCreatorsFindNothingWithoutStorage) {
  EXPECT_TRUE(TProject::GetOldestProjectIDs(context_.get(), 5).empty());
  EXPECT_EQ(TProject::CreateTrashProject(context_.get(), false, true, 3), nullptr);
  // A new trash copy needs its source: without one the copy is dropped and the failure reported.
  try {
    (void)TProject::CreateTrashProject(context_.get(), true, false, 3);
    // Getting here means that the call returned normally, although it has to throw.
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Das Projekt existiert nicht."));
  }
  int64_t id = 0;
  EXPECT_TRUE(TProject::GetStdTemplateID(context_.get(), true, id));  // made and numbered, not stored
  EXPECT_GT(id, 0);
  // Without permission to make a template the call just searches, and it does not find the one
  // made above because that was not stored.
  EXPECT_FALSE(TProject::GetStdTemplateID(context_.get(), false, id));
}

TEST_F(ProjectTest, SubObjectsInTheirOrder) {
  const QStringList expected{QStringLiteral("ProjValues"), QStringLiteral("Addresses"), QStringLiteral("ProjVars"),
                             QStringLiteral("Content"), QStringLiteral("UserProps")};
  QStringList names;
  // The number of names collected so far is the next index, and the loop ends when the project
  // reports no further sub-object.
  for (QString name; Project().EnumSubNames(static_cast<int>(names.size()), name);) names << name;
  EXPECT_EQ(names, expected);
  TOPObjectBase* sub = nullptr;
  // The result says whether the index exists, not whether an object does: index 1 is valid, yet
  // the pointer stays null until creation is requested.
  ASSERT_TRUE(Project().EnumSubs(1, sub, false));
  EXPECT_EQ(sub, nullptr);  // not made unless asked for
  ASSERT_TRUE(Project().EnumSubs(1, sub, true));
  EXPECT_EQ(sub, Project().Addresses());
  ASSERT_TRUE(Project().EnumSubs(4, sub, true));
  EXPECT_EQ(sub, Project().UserProps());
  // Five names give the indexes 0 to 4, so 5 is refused even when creation is requested.
  EXPECT_FALSE(Project().EnumSubs(5, sub, true));
  // A sub-object names itself by its place in the project.
  QString name;
  ASSERT_TRUE(Project().Content()->GetNamedInParent(name));
  EXPECT_EQ(name, QStringLiteral("Content"));
}

// ---------------------------------------------------------------------------------------------------
// Project variables as other projects' formulas look them up: against a back end that keeps what is
// posted.

namespace {

using namespace Qt::StringLiterals;

// Stores two projects whose variables overlap in name, so the lookups have to tell them apart by
// project ID. The tests ask the context and not the objects, as another project's formula would.
class ProjVarsStoredTest : public testing::Test {
 protected:
  ProjVarsStoredTest() : context_(testsupport::StoringContext::Create()) {
    persistence::initialize();
    model::initialize();
    section_ = TProjectObj::Create(nullptr, context_.get());
    // The loop variable is a reference to the pointer, so the assignment fills the array. Each
    // project is posted before variables are added to it.
    for (TProject*& project : projects_) {
      project = section_->Projects()->Add();
      project->Post();
    }
    // Project 0: a global variable with a value, one without (an empty formula), one whose formula
    // fails, a local one, and a name stored twice; project 1: its own "a.x".
    Add(0, u"a.x"_s, u"2/3"_s);
    Add(0, u"a.none"_s, QString());
    Add(0, u"a.fails"_s, u"1/0"_s);
    Add(0, u"n"_s, u"4"_s);
    Add(0, u"a.twice"_s, u"1"_s);
    Add(0, u"a.twice"_s, u"2"_s);
    Add(1, u"a.x"_s, u"7"_s);
  }
  // Releases the objects before their context, and both before the model is finalized, which pairs
  // with the initialize in the constructor.
  ~ProjVarsStoredTest() override {
    section_.reset();
    context_.reset();
    model::finalize();
  }
  // Posts whatever it is given: an empty formula, a failing one and a repeated name are stored as
  // well.
  void Add(int project, const QString& cap, const QString& formula) {
    TProjVar* var = projects_[project]->ProjVars()->Add();
    var->FCap().SetAsString(cap);
    var->FFormula().SetAsString(formula);
    var->Post();
  }
  int64_t ID(int project) const { return projects_[project]->FID().AsLargeInt(); }

  TOPPtr<testsupport::StoringContext> context_;
  TOPPtr<TProjectObj> section_;
  TProject* projects_[2] = {};
};

// A stored variable's value by its exact name, rounded to its places; none for a variable without a
// value, a missing name or another project's variable.
TEST_F(ProjVarsStoredTest, GetProjVarValueGivesTheFirstStoredValueOfThatNameRounded) {
  // The lookup rounds to the most places of a global variable, so the expected 2/3 is rounded in
  // the same way. With three places, for example, it would be 0.667.
  const int places = TProject::GetDecs_(nullptr, TProject::dkProjVarGlobal, 0, QString()).Max;
  struct Case {
    QString name;
    int project;
    std::optional<double> value;  // none: false
  };
  const Case cases[] = {
      {u"a.x"_s, 0, double(RoundToDecs(places, 2.0L / 3))},
      {u"a.x"_s, 1, 7.0},
      {u"n"_s, 0, 4.0},                // a local variable too
      {u"a.twice"_s, 0, 1.0},          // the first of the list
      {u"a.none"_s, 0, std::nullopt},  // no formula, no value
      {u"a.fails"_s, 0, std::nullopt},
      {u"a.y"_s, 0, std::nullopt},
      {u"n"_s, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name.toStdString() << " of project " << c.project);
    // A value that no case expects, so that a failed lookup can be shown to leave the caller's
    // variable alone.
    double value = -1;
    EXPECT_EQ(TProjVarList::GetProjVarValue(context_.get(), c.name, value, ID(c.project)), c.value.has_value());
    if (c.value) {
      EXPECT_DOUBLE_EQ(value, *c.value);
    } else {
      EXPECT_EQ(value, -1) << "untouched";
    }
  }
}

// Of the names asked for, those the project stores as global variables with a value, each once, in
// the list's order; true when there is one.
TEST_F(ProjVarsStoredTest, GlobalVarsExistsNamesTheStoredGlobalVariablesWithAValue) {
  struct Case {
    QStringList asked;
    int project;
    QStringList exists;
  };
  // In the second case the names are asked for in reverse and one of them twice, but the answer
  // follows the stored order and lists each once. The two variables named a.twice also yield one
  // entry.
  const Case cases[] = {
      {{u"a.x"_s, u"a.y"_s}, 0, {u"a.x"_s}},
      {{u"a.twice"_s, u"a.x"_s, u"a.x"_s}, 0, {u"a.x"_s, u"a.twice"_s}},
      {{u"a.none"_s, u"a.fails"_s}, 0, {}},  // no value
      {{u"n"_s}, 0, {}},                     // a local variable
      {{u"a.x"_s}, 1, {u"a.x"_s}},
      {{u"a.twice"_s}, 1, {}},
      {{}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.asked.join(u", "_s).toStdString() << " of project " << c.project);
    // The list starts with foreign content, because the call has to replace it even when it finds
    // nothing.
    QStringList exists{u"left over"_s};
    EXPECT_EQ(TProjVarList::GlobalVarsExists(context_.get(), c.asked, exists, ID(c.project)), !c.exists.isEmpty());
    EXPECT_EQ(exists, c.exists);
  }
  // A project that is not stored has none.
  QStringList exists;
  EXPECT_FALSE(TProjVarList::GlobalVarsExists(context_.get(), {u"a.x"_s}, exists, ID(1) + 100));
  EXPECT_TRUE(exists.isEmpty());
}

}  // namespace

// While a calculation bracket is open, a changed formula computes nothing; closing the outermost
// bracket computes the whole list once, and a close without an open bracket changes nothing.
TEST_F(ProjectTest, CalcBracketsNestAndTheOutermostCloseComputesTheList) {
  struct Case {
    const char* what;
    int opened;
    int closed;  // after the change
    bool computed;
  };
  // Brackets are counted, so with two open one close is not enough. The extra close in the second
  // case must not push the count below zero, or the next opening would have no effect.
  const Case cases[] = {
      {"one bracket, closed", 1, 1, true},
      {"one bracket, closed twice", 1, 2, true},
      {"two brackets, one closed", 2, 1, false},
      {"two brackets, both closed", 2, 2, true},
  };
  TProjVar* x = AddVar(QStringLiteral("a.x"), QStringLiteral("2"));
  TProjVar* y = AddVar(QStringLiteral("a.y"), QStringLiteral("a.x*3"));
  TProjVarList& vars = *Project().ProjVars();
  // The formula number last computed. Each case raises it by one, so a recalculation shows up in
  // the value.
  double formula = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double before = formula;
    for (int i = 0; i < c.opened; ++i) vars.CalcBegin();
    EXPECT_FALSE(vars.IsCalcEnabled());
    x->Edit();
    x->FFormula().SetAsString(QString::number(++formula));
    x->Post();
    // Posting stores the new formula, but the value is still that of the case before.
    EXPECT_EQ(x->Value(), TDouble(before)) << "nothing computed inside a bracket";
    for (int i = 0; i < c.closed; ++i) vars.CalcEnd();
    EXPECT_EQ(vars.IsCalcEnabled(), c.computed);
    // In the third case the formula becomes 5 while one bracket stays open, so x remains 4 and y
    // remains 12. In the fourth both brackets are closed, giving 6 and 18.
    const double now = c.computed ? formula : before;
    EXPECT_EQ(x->Value(), TDouble(now));
    EXPECT_EQ(y->Value(), TDouble(now * 3));
    while (!vars.IsCalcEnabled()) vars.CalcEnd();
    // Brackets still open were closed just before, which computes the pending formula. Reading the
    // value back starts the next case from what x really holds.
    formula = x->Value().Value();
  }
}
