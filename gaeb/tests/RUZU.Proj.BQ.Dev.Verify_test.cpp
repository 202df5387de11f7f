/*
 * Checks how the project device verifies a bill of quantities: it derives a number mask from the
 * items, reports bad numbers, and reconciles that mask with a requested or tendered one. The
 * fixture owns one device and one root item; a test builds sections and positions under the root,
 * sets options on the device, runs the verification and compares the collected messages and the
 * mask in force. Device state such as options, free mask and handlers outlives a run, so the order
 * of setters and runs inside a test matters. The last tests cover the conversion between item
 * numbers and padded mask text, and the mask's text form itself.
 */
#include "gaeb/RUZU.Proj.BQ.Dev.h"

#include <gtest/gtest.h>

#include "foundation/Utils.LangText.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// Verification under the limits of the GAEB devices: 14 digits, 5 structure levels.
class VerifyTest : public BQTest {
 protected:
  // The device keeps a pointer to the fixture's project. The limits set here are the ones behind
  // expectations such as a 16-digit mask being refused and "max. 5 Stufen" in the depth message.
  VerifyTest() : dev_(&Project()) {
    dev_.OZMaxLen = 14;
    dev_.OZMaxStructs = 5;
    root_ = NewBQ();
  }

  // Runs the verification; the lines of the collection (empty when it passed).
  QStringList Verify() {
    // Errors accumulate on the device across runs, so without this a second call in the same test
    // would also return the lines of the first.
    dev_.ClearErrors();
    try {
      dev_.VerifyBQ(*root_);
    } catch (const EReportErrors& e) {
      EXPECT_EQ(e.Message(), dev_.Errors().Errors());
      EXPECT_GT(dev_.Errors().CriticalCount(), 0);
    }
    // Read after both outcomes, because a run can finish without an exception and still leave
    // warnings, as with a tendered mask that does not fit.
    QStringList lines;
    for (int i = 0; i < dev_.Errors().FullCount(); ++i) lines << dev_.Errors().GetItem(i).Error();
    return lines;
  }
  TBQItem* Section(TBQItem* parent, const char* no) { return Child(parent, ikStruct, QString::fromLatin1(no)); }
  TBQItem* Position(TBQItem* parent, const QString& no) { return Child(parent, ikPosition, no); }
  // Adds the one text child that makes the description well-formed; tests that need a malformed
  // one build it by hand.
  TBQItem* Perform(TBQItem* parent, const char* no) {
    TBQItem* main = Child(parent, ikPerformMain, QString::fromLatin1(no));
    Child(main, ikPerformText);
    return main;
  }

  TProjectDevice dev_;
  TBQItem* root_;
};

TEST_F(VerifyTest, BQWithoutNumberedItemsGivesOnlyTheEmptyMaskError) {
  Child(root_, ikRemark);
  Child(root_, ikPreRemark);
  // Called directly first because Verify() swallows the exception; Verify() then clears the errors
  // and runs again for the text.
  EXPECT_THROW(dev_.VerifyBQ(*root_), EReportErrors);
  EXPECT_EQ(Verify(), QStringList{QStringLiteral("Die ermittelte OZ-Maske ist leer. Es sind entweder keine Positionen "
                                                 "vorhanden oder es ist keine Nummer vergeben!")});
}

TEST_F(VerifyTest, MaskFollowsTheNumbering) {
  TBQItem* s1 = Section(root_, "01");
  TBQItem* s2 = Section(root_, "02");
  Position(s1, QStringLiteral("01.0010"));
  TBQItem* last = Position(s2, QStringLiteral("02.0010"));
  EXPECT_TRUE(Verify().isEmpty());
  // Section "01" gives two structure digits and "0010" four position digits, hence 11PPPP with
  // length 6.
  EXPECT_EQ(dev_.OZ().GetMask(), QStringLiteral("11PPPP"));
  EXPECT_EQ(dev_.OZLen(), 6);
  EXPECT_EQ(dev_.ScannedItems()[ikPosition], 2);
  EXPECT_EQ(dev_.ScannedItems()[ikStruct], 2);
  // A call on an item verifies the item's whole BQ.
  dev_.ClearErrors();
  dev_.VerifyBQ(*last);
  EXPECT_EQ(dev_.OZ().GetMask(), QStringLiteral("11PPPP"));
  // Still 2 after the second run over the same two sections: counts start afresh per run instead
  // of adding up to 4.
  EXPECT_EQ(dev_.OZ().OZ[0].ItemCount, 2);
}

TEST_F(VerifyTest, NumberChecksReportTheItemInError) {
  struct Case {
    const char* name;
    std::vector<QString> positions;  // in one section 01
    QStringList lines;
  };
  // Each row is one section "01" with the given positions. The repeated number is reported once,
  // on the later item, and an unnumbered item is identified by the item before it ("Vorher").
  const Case cases[] = {
      {"same number twice",
       {QStringLiteral("01.0010"), QStringLiteral("01.0010")},
       {QStringLiteral("Position 01.0010: Die Pos.Nr. ist mehrfach vorhanden.")}},
      {"letter case does not make another number",
       {QStringLiteral("01.0010.a"), QStringLiteral("01.0010.A")},
       {QStringLiteral("Position 01.0010.A: Die Pos.Nr. ist mehrfach vorhanden.")}},
      {"an index makes another number", {QStringLiteral("01.0010"), QStringLiteral("01.0010.a")}, {}},
      {"index of two letters",
       {QStringLiteral("01.0010.AB")},
       {QStringLiteral("Position 01.0010.AB: Positionsindex (AB) hat mehr als 1 Stelle!")}},
      {"letters in the position part",
       {QStringLiteral("01.001X")},
       {QStringLiteral("Position 01.001X: Es sind unzulässige Zeichen in der Nr. vorgekommen.(\"001X\")")}},
      {"no number", {QString()}, {QStringLiteral("Position (Vorher: Gliederungsstufe 01): ist nicht nummeriert!")}},
      {"number too shallow",
       {QStringLiteral("0010")},
       {QStringLiteral("Position 0010: Die Nummer entspricht nicht der Hierarchie, zu geringe Tiefe!")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the shared root so that numbers from the previous row cannot count as duplicates.
    // The old section pointer is gone with it, so a new section is created for each row.
    root_->DeleteChildren();
    TBQItem* section = Section(root_, "01");
    for (const QString& no : c.positions) Position(section, no);
    EXPECT_EQ(Verify(), c.lines);
  }
}

TEST_F(VerifyTest, IndexLettersMarkTheIndexPartAlphanumeric) {
  TBQItem* section = Section(root_, "01");
  Position(section, QStringLiteral("01.0010.A"));
  EXPECT_TRUE(Verify().isEmpty());
  EXPECT_EQ(dev_.OZ().GetMask(), QStringLiteral("11PPPPI"));
  const int index = dev_.OZ().Find(TBQOZinfo::ozkIndex, 0);
  // Find gives a negative result when the part is absent; the fatal assertion stops the test
  // before the cast would turn that into a huge index.
  ASSERT_GE(index, 0);
  EXPECT_TRUE(dev_.OZ().OZ[static_cast<size_t>(index)].IsAlpha);
  EXPECT_FALSE(dev_.OZ().OZ[0].IsAlpha);
}

TEST_F(VerifyTest, PerformanceDescriptionsAreComparedWithoutLeadingZeros) {
  Position(Section(root_, "01"), QStringLiteral("01.0010"));
  // "0012" and "12" are the same number once leading zeros are dropped, so the second one is
  // reported. The description "0" consists of zeros only and still passes without a message.
  Perform(root_, "0012");
  TBQItem* second = Perform(root_, "12");
  Perform(root_, "0");
  // Two children, one of them a remark, give the "(2)" in the expected message. The text added
  // directly to the root afterwards has no description above it and is reported by its
  // predecessor.
  TBQItem* empty = Child(root_, ikPerformMain, QStringLiteral("5"));
  Child(empty, ikPerformText);
  Child(empty, ikRemark);
  Child(root_, ikPerformText);
  EXPECT_EQ(Verify(), (QStringList{
                          QStringLiteral("Ausführungsbeschreibung 12: Die Ausführungsbeschr. Nr. \"12\" ist doppelt "
                                         "vorhanden."),
                          QStringLiteral("Ausführungsbeschreibung 5: Ausführungsbeschreibung darf nur Ausführungstexte "
                                         "enthalten (2)."),
                          QStringLiteral("Ausführungstext (Vorher: Ausführungsbeschreibung 5): Ausführungstext ohne "
                                         "Ausführungsbeschreibung."),
                      }));
  // The message is tied to the later of the two duplicates, not to the one that had the number
  // first.
  EXPECT_EQ(dev_.Errors().GetItem(0).Item(), second);
}

TEST_F(VerifyTest, PartsMustMatchTheSectionAboveWhenAsked) {
  TBQItem* s1 = Section(root_, "01");
  Position(s1, QStringLiteral("02.0010"));
  EXPECT_TRUE(Verify().isEmpty());
  // Off until here, so position 02.0010 under section 01 passes. With the option on, its "02" is
  // compared with the section's "01" and fails.
  dev_.CheckOZNoPartsHierachy = true;
  EXPECT_EQ(Verify(), QStringList{QStringLiteral("Position 02.0010: Die einzelnen Stellen der Nummer passen nicht zur "
                                                 "darüber liegenden Gliederung (\"01\").")});
}

TEST_F(VerifyTest, RequestedMaskIsMappedOntoTheComputedOne) {
  struct Case {
    const char* computed;
    const char* requested;
    TOZFreeFails fails;
    const char* in_force;
  };
  // A requested mask must offer enough room for the computed one: 1PPP is short of 11PPPP in both
  // parts. A missing index part fails on count and on letters, and 16 digits exceed the limit of
  // 14. On failure the computed mask stays in force.
  const Case cases[] = {
      {"1PPP", "11PPPP", {}, "11PPPP"},  // wider than needed: used as it is
      {"11PPPP", "1PPP", {offCount}, "11PPPP"},
      {"11PPPPI", "11PPPP", {offCount, offAlpha}, "11PPPPI"},
      {"11PPPP", "111122223333PPPP", {offMaxLen}, "11PPPP"},
      {"11PPPP", "", {offCount}, "11PPPP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    // A successful mapping replaces the mask in force, so the computed mask has to be set anew for
    // each row.
    dev_.SetOZ(TOZ::Create(QString::fromLatin1(c.computed)));
    const TOZFreeFails fails = dev_.MapOZ(TOZ::Create(QString::fromLatin1(c.requested)), QStringLiteral("%s auf %s"),
                                          QStringLiteral("alpha"), false);
    EXPECT_EQ(fails, c.fails);
    EXPECT_EQ(dev_.OZ().GetMask(), QString::fromLatin1(c.in_force));
  }
  dev_.SetOZ(TOZ::Create(QStringLiteral("11PPPP")));
  // With true as the last argument the failure is also written to the error collection, the
  // template being filled with the requested mask first and the computed one second.
  dev_.MapOZ(TOZ::Create(QStringLiteral("1PPP")), QStringLiteral("%s auf %s"), QStringLiteral("alpha"), true);
  EXPECT_EQ(dev_.Errors().Errors(), QStringLiteral("1PPP auf 11PPPP\r\n"));
}

TEST_F(VerifyTest, FreeMaskOfTheTenderIsUsedWhenTheNumberingFits) {
  // The numbering needs 1PPP. The free mask 11PPPP has room for that and is taken over; 1PP has
  // two position digits for the three of "010" and gives an error.
  Position(Section(root_, "1"), QStringLiteral("1.010"));
  dev_.SetOZfree(TOZ::Create(QStringLiteral("11PPPP")));
  EXPECT_TRUE(Verify().isEmpty());
  EXPECT_EQ(dev_.OZ().GetMask(), QStringLiteral("11PPPP"));

  dev_.SetOZfree(TOZ::Create(QStringLiteral("1PP")));
  EXPECT_EQ(Verify(), QStringList{QStringLiteral("Die freie OZ-Maske \"1PP\" kann nicht auf die aus der LV- "
                                                 "Nummerierung errechnete OZ-Maske \"1PPP\" abgebildet werden!")});
}

// A tender whose declared breakdown does not hold its own numbers is still answered: the bid is
// written with the mask of its numbers, and one warning names both masks.
TEST_F(VerifyTest, BreakdownOfTheTenderGivesWayToItsNumbering) {
  // Nested items carry the full dotted number, so the inner section is "01.02". Together with the
  // index of the second position the numbering needs 1122PPPPI, 2 + 2 + 4 + 1 = 9 characters.
  TBQItem* section = Section(Section(root_, "01"), "01.02");
  Position(section, QStringLiteral("01.02.0010"));
  Position(section, QStringLiteral("01.02.0020.A"));
  // Turns a free mask that does not fit from a critical error into a warning; the run then
  // completes with the computed mask.
  dev_.OZfreeIsTendered = true;
  struct Case {
    const char* tendered;
    const char* in_force;
    bool warned;
  };
  const Case cases[] = {
      {"1122PPPPI", "1122PPPPI", false},  // holds the numbers: written as declared
      {"112233PPPPPI", "112233PPPPPI", false},
      {"11PPPPI", "1122PPPPI", true},  // one section level declared, two numbered
      {"1122PPP", "1122PPPPI", true},  // the position too short, the index missing
      {"1122PPPP", "1122PPPPI", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tendered);
    dev_.SetOZfree(TOZ::Create(QString::fromLatin1(c.tendered)));
    const QStringList lines = Verify();
    EXPECT_EQ(dev_.OZ().GetMask(), QString::fromLatin1(c.in_force));
    // Holds for the rows with a warning too, which is why Verify() gets their line without an
    // exception.
    EXPECT_EQ(dev_.Errors().CriticalCount(), 0);
    if (c.warned) {
      EXPECT_EQ(lines, QStringList{u"Die OZ-Maske \"%1\" der Ausschreibung passt nicht zu ihrer Nummerierung. "
                                   u"Geschrieben wurde die aus der Nummerierung errechnete OZ-Maske \"%2\"."_s.arg(
                                       QString::fromLatin1(c.tendered), QString::fromLatin1(c.in_force))});
    } else {
      EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
    }
  }
}

TEST_F(VerifyTest, FreeMaskHandlerGetsTenAttemptsOrEmptiesTheMask) {
  Position(Section(root_, "01"), QStringLiteral("01.0010"));
  int calls = 0;
  dev_.OnFreeOZFailed = [&](TProjectDevice& sender, const QString& error, TOZFreeFails reasons) {
    ++calls;
    EXPECT_TRUE(reasons.Contains(offCount));
    EXPECT_FALSE(error.isEmpty());
    // Still too narrow for the two-digit section, so each attempt fails again and the handler is
    // called until the limit of ten ends the loop with one critical error.
    sender.SetOZfree(TOZ::Create(QStringLiteral("1PPP")));
  };
  dev_.SetOZfree(TOZ::Create(QStringLiteral("1PP")));
  EXPECT_EQ(Verify().size(), 1);
  EXPECT_EQ(calls, 10);
  EXPECT_EQ(dev_.Errors().CriticalCount(), 1);

  calls = 0;
  dev_.OnFreeOZFailed = [&](TProjectDevice& sender, const QString&, TOZFreeFails) {
    ++calls;
    // An empty free mask means none is requested: the retry ends after one call and no error
    // remains.
    sender.SetOZfree(TOZ());
  };
  dev_.SetOZfree(TOZ::Create(QStringLiteral("1PP")));
  EXPECT_TRUE(Verify().isEmpty());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dev_.OZ().GetMask(), QStringLiteral("11PPPP"));  // the computed mask stays in force
}

TEST_F(VerifyTest, CriticalErrorsStopTheRunLoudlyOrThroughTheHandler) {
  TBQItem* section = Section(root_, "01");
  Position(section, QStringLiteral("01.0010"));
  Position(section, QStringLiteral("01.0010"));
  Position(section, QStringLiteral("01.001X"));
  // VerifyBQ does not clear the collection itself, so this comment leads the exception text. Going
  // through Verify() would have removed it.
  dev_.Errors().AddComment(QStringLiteral("vorher"));
  try {
    dev_.VerifyBQ(*root_);
    FAIL() << "no exception";
  } catch (const EReportErrors& e) {
    // Both faulty positions appear: the duplicate does not end the run, and the exception comes
    // after the checks have collected their errors.
    EXPECT_EQ(e.Message(), QStringLiteral("vorher\r\nPosition 01.0010: Die Pos.Nr. ist mehrfach vorhanden.\r\n"
                                          "Position 01.001X: Es sind unzulässige Zeichen in der Nr. vorgekommen."
                                          "(\"001X\")\r\n"));
  }
  dev_.ClearErrors();
  int handled = 0;
  // With a handler installed the collected errors go to it once, and the run then ends with EAbort
  // instead of EReportErrors.
  dev_.SetOnVerifyError([&](TProjectDevice&, TItemErrors& errors) {
    ++handled;
    EXPECT_EQ(errors.CriticalCount(), 2);
  });
  EXPECT_THROW(dev_.VerifyBQ(*root_), EAbort);
  EXPECT_EQ(handled, 1);
  EXPECT_TRUE(dev_.HasVerifyErrorHandler());
}

TEST_F(VerifyTest, HostileNumbersGiveCriticalErrorsNotACrash) {
  TBQItem* item = root_;
  // Each section becomes the parent of the next, giving a chain 50 levels deep against the limit
  // of 5, with a 200-digit position at its end.
  for (int level = 0; level < 50; ++level) item = Section(item, "1");
  Position(item, QString(200, u'9'));
  TBQItem* section = Section(root_, "2");
  Position(section, QStringLiteral("2.\x01\x1f"));
  // Holds printf and QString placeholders. They must come back verbatim in the message, so a
  // number inserted into a template may not be treated as a template again.
  Position(section, QStringLiteral("2.%s%d%n.%1"));
  Position(section, QString(30, u'.'));
  dev_.CheckOZNoPartsHierachy = true;
  // Only two lines are checked by text, since this input yields further messages whose exact set
  // is not the point here.
  const QStringList lines = Verify();
  EXPECT_GT(dev_.Errors().CriticalCount(), 0);
  EXPECT_TRUE(lines.contains(
      QStringLiteral("Die Gliederungstiefe des LVs ist mit 50 Stufen zu groß, max. 5 Stufen sind zulässig!")));
  EXPECT_TRUE(
      lines.contains(QStringLiteral("Position 2.%s%d%n.%1: Es sind unzulässige Zeichen in der Nr. "
                                    "vorgekommen.(\"%s%d%n\")")));
}

TEST_F(VerifyTest, TranslatedTemplatesThatDoNotFitFallBackToGerman) {
  // A translation file is input from outside: its templates may ask for other arguments.
  SetLangTextHooks({}, [](const QString& key, const QString& german, QString& text) {
    // This replacement asks for other arguments than the German text supplies, so the German text
    // is used. The text for duplicates takes no argument, so the "%s" in its replacement is never
    // filled and shows up literally.
    if (key == QStringLiteral("LangProjObj.sERROR_POSINDEX_TO_LONG_2sd"))
      text = QStringLiteral("Index %d hat %s %s Stellen %n");
    else if (key == QStringLiteral("LangProjObj.sERROR_NR_DOUBLE"))
      text = QStringLiteral("Doppelt: %s");
    else
      text = german;
  });
  TBQItem* section = Section(root_, "01");
  Position(section, QStringLiteral("01.0010.AB"));
  Position(section, QStringLiteral("01.0010.AB"));
  const QStringList lines = Verify();
  // The hooks are not part of the fixture and would affect later tests, so they are removed before
  // the results are compared.
  SetLangTextHooks(nullptr, nullptr);
  EXPECT_EQ(lines, (QStringList{QStringLiteral("Position 01.0010.AB: Positionsindex (AB) hat mehr als 1 Stelle!"),
                                QStringLiteral("Position 01.0010.AB: Positionsindex (AB) hat mehr als 1 Stelle!"),
                                QStringLiteral("Position 01.0010.AB: Doppelt: %s")}));
}

TEST_F(VerifyTest, OZOfAnItemAndBack) {
  TBQItem* position = Position(Section(root_, "1"), QStringLiteral("1.10"));
  TBQItem* indexed = Position(Section(root_, "2"), QStringLiteral("2.20.B"));
  dev_.SetOZ(TOZ::Create(QStringLiteral("11PPPPI")));
  // Parts are right-aligned in their mask width: "1" in two characters, "10" in four, and a blank
  // for the missing index.
  EXPECT_EQ(dev_.GetItemOZ(position), QStringLiteral(" 1  10 "));
  EXPECT_EQ(dev_.GetItemOZ(indexed), QStringLiteral(" 2  20B"));
  EXPECT_EQ(dev_.GetItemOZ(nullptr), QString());
  dev_.SetOZ(TOZ::Create(QStringLiteral("11PPPP")));
  EXPECT_EQ(dev_.GetItemOZ(position), QStringLiteral(" 1  10"));
  dev_.SetOZfillZero(true);
  EXPECT_EQ(dev_.GetItemOZ(position), QStringLiteral("010010"));

  struct Case {
    const char* mask;
    QString oz;
    QString dotted;
    TItemKind kind;
  };
  // Decoding cuts the text by the widths of the mask, strips blanks and control characters but
  // keeps zeros, and ends each filled part with a dot. The deepest filled part decides the kind:
  // "01    " has a blank position part and so names a section.
  const Case cases[] = {
      {"11PPPPPP", QStringLiteral("01  0010"), QStringLiteral("01.0010."), ikPosition},
      {"11PPPP", QStringLiteral("010010"), QStringLiteral("01.0010."), ikPosition},
      {"11PPPP", QStringLiteral("01    "), QStringLiteral("01."), ikStruct},
      {"11PPPP", QStringLiteral("01"), QStringLiteral("01."), ikStruct},
      {"11PPPP", QString(), QString(), ikStruct},
      {"11PPPP", QStringLiteral("0100100000XYZ"), QStringLiteral("01.0010."), ikPosition},  // the rest is ignored
      {"11PPPPI", QStringLiteral(" 1  10B"), QStringLiteral("1.10.B."), ikPosition},
      {"11PPPPI", QStringLiteral("\t1\x01 10 "), QStringLiteral("1.10."), ikPosition},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oz.toStdString());
    dev_.SetOZ(TOZ::Create(QString::fromLatin1(c.mask)));
    EXPECT_EQ(dev_.OZToDottedNo(c.oz), c.dotted);
    EXPECT_EQ(dev_.KindFromNo(c.oz), c.kind);
  }
  dev_.SetOZ(TOZ::Create(QStringLiteral("11PPPP")));
  // Unlike the dotted form, the split parts keep their padding, so the position is "  10". Levels
  // count from 1.
  const std::vector<TOZNoPart> parts = dev_.SplitOZ(QStringLiteral(" 1  10"));
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].ItemKind, ikStruct);
  EXPECT_EQ(parts[0].Level, 1);
  EXPECT_EQ(parts[1].ItemKind, ikPosition);
  EXPECT_EQ(parts[1].No, QStringLiteral("  10"));
}

TEST(OZMask, TextFormReadsAndWritesTheParts) {
  struct Case {
    QString text;
    QString mask;
    int size;
  };
  // Characters outside the mask alphabet, such as dashes, dots and a lowercase x, are skipped, so
  // "1-1.PP x" reads as two structure and two position digits.
  const Case cases[] = {
      {QStringLiteral("1122PPPPI"), QStringLiteral("1122PPPPI"), 9},
      {QStringLiteral("P1P1"), QStringLiteral("11PP"), 4},    // sorted: structure first
      {QStringLiteral("33PPP"), QStringLiteral("11PPP"), 5},  // levels written by their order
      {QStringLiteral("1-1.PP x"), QStringLiteral("11PP"), 4},
      {QString(), QString(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    TOZ oz = TOZ::Create(c.text);
    oz.Sort(true);
    EXPECT_EQ(oz.GetMask(), c.mask);
    EXPECT_EQ(oz.TotalSize(), c.size);
  }
  TOZ oz = TOZ::Create(QStringLiteral("1122PPPP"));
  // One name more than there are structure levels; the surplus is ignored.
  oz.SetStructNames({QStringLiteral("Los"), QStringLiteral("Titel"), QStringLiteral("zu viel")});
  EXPECT_EQ(oz.OZ[0].Name, QStringLiteral("Los"));
  EXPECT_EQ(oz.OZ[1].Name, QStringLiteral("Titel"));
  // The mask has two structure parts and one position part at 0 to 2, so the missing index part is
  // added at 3, where Find then locates it.
  EXPECT_EQ(oz.Ensure(TBQOZinfo::ozkIndex, 7), 3);
  EXPECT_EQ(oz.Find(TBQOZinfo::ozkIndex, 0), 3);
  EXPECT_EQ(oz.CountKind(TBQOZinfo::ozkStruct), 2);
}

}  // namespace
