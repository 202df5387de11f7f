/*
 * Compiles wildcard masks and matches names against them. The constructor parses the mask and
 * raises EMaskException for a faulty one; Matches then tests a name against the compiled form,
 * ignoring letter case. The first tests fix the matching rules and the error text with its
 * position, the later ones the limit on wildcards, the effort for hopeless names and masks cut off
 * at arbitrary points. The tests share no state, so they can run in any order.
 */
#include "foundation/Utils.Masks.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace {

QString Repeat(const QString& unit, int count) {
  QString out;
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

}  // namespace

TEST(TMask, MatchesNames) {
  struct Case {
    const char16_t* mask;
    const char16_t* name;
    bool matches;
  };
  // The mask has to cover the whole name. In "*a*b*c" against "xxaybbzc" the asterisks take "xx",
  // "y" and "bz", which leaves the c for the end; with a d behind it no split works and the match
  // fails.
  const Case cases[] = {
      // literals and "?", case-insensitive
      {u"*.TXT", u"readme.txt", true},
      {u"a?c", u"ABC", true},
      {u"a?c", u"ac", false},
      {u"abc", u"abcd", false},
      {u"*.x8?", u"bid.X84", true},
      {u"*.x8?", u"bid.x8", false},
      {u"Ä*", u"äpfel", true},
      // sets and ranges
      {u"[!a-c]*", u"b.dat", false},
      {u"[!a-c]*", u"d.dat", true},
      {u"[a-c]*.txt", u"B.TXT", true},
      {u"[c-a]x", u"bx", false},  // a reversed range adds nothing
      {u"[xyz]", u"Y", true},
      {u"[!xyz]", u"\u20AC", true},  // codes above 255 are never in a set
      {u"[\u20AC]", u"\u20AC", false},
      // "*" backtracks; "*?" is the same as "*"
      {u"*?.x81", u".x81", true},
      {u"*a*b*c", u"xxaybbzc", true},
      {u"*a*b*c", u"xxaybbzcd", false},
      {u"*ab", u"aab", true},
      {u"*", u"", true},
      {u"", u"", true},
      {u"", u"a", false},
      // surrogate pairs match exactly
      {u"\U0001F600*", u"\U0001F600.txt", true},
      {u"?\U0001F600", u"a\U0001F600", true},
  };
  for (const Case& c : cases) {
    const QString mask = QString::fromUtf16(c.mask);
    const QString name = QString::fromUtf16(c.name);
    SCOPED_TRACE(testing::Message() << mask.toStdString() << " vs " << name.toStdString());
    EXPECT_EQ(TMask(mask).Matches(name), c.matches);
  }
}

TEST(TMask, RefusesFaultyMasksWithThePosition) {
  struct Case {
    const char16_t* mask;
    int position;
  };
  // Positions count from 1 and point at the offending character: in "[-a]" the hyphen at 2, in
  // "[!]" the bracket at 3. A set still open at the end reports one past the mask, so the four
  // characters of "x[a-" give 5.
  const Case cases[] = {
      {u"[]", 2}, {u"x[a-", 5}, {u"[abc", 5}, {u"[-a]", 2}, {u"[!]", 3},
  };
  for (const Case& c : cases) {
    const QString mask = QString::fromUtf16(c.mask);
    SCOPED_TRACE(mask.toStdString());
    try {
      TMask m(mask);
      // Reached when the constructor raised nothing; without this line an accepted faulty mask
      // would pass unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const EMaskException& e) {
      // Chained arg calls fill %1 first and %2 next, which works here because no mask in the table
      // contains a percent marker of its own.
      EXPECT_EQ(e.Message(), QStringLiteral("'%1' ist eine ungültige Maske für (%2)").arg(mask).arg(c.position));
    }
  }
}

TEST(TMask, AllowsThirtyWildcardsButNotThirtyOne) {
  // Each "*a" needs an a of its own, so 30 letters are the shortest name that fits, with each
  // asterisk empty, and 29 must fail.
  const QString thirty = Repeat(QStringLiteral("*a"), 30);
  EXPECT_TRUE(TMask(thirty).Matches(Repeat(QStringLiteral("a"), 30)));
  EXPECT_FALSE(TMask(thirty).Matches(Repeat(QStringLiteral("a"), 29)));
  EXPECT_THROW(TMask(Repeat(QStringLiteral("*a"), 31)), EMaskException);
  // Consecutive asterisks count once.
  EXPECT_NO_THROW(TMask(Repeat(QStringLiteral("**a"), 30)));
}

TEST(TMask, LongNamesWithManyWildcardsFinish) {
  // Every "*" keeps at most one resume point, so a hopeless name fails instead of hanging.
  const TMask mask(Repeat(QStringLiteral("*a"), 30) + QStringLiteral("b"));
  // The name has no b, so a matcher that retried each asterisk at each length would work through
  // the ways to place 30 letters among 200.
  EXPECT_FALSE(mask.Matches(Repeat(QStringLiteral("a"), 200)));
}

TEST(TMask, CutMasksCompileOrRaise) {
  const QString mask = QStringLiteral("*[!a-cX]?.[0-9]*\U0001F600[xyz]");
  // The cut also falls inside both sets and between the two halves of the surrogate pair; n equal
  // to the size gives the whole mask.
  for (qsizetype n = 0; n <= mask.size(); ++n) {
    try {
      const TMask m(mask.left(n));
      (void)m.Matches(QStringLiteral("Zz.5\U0001F600y"));
    } catch (const EMaskException& e) {
      EXPECT_TRUE(e.Message().startsWith(u'\'')) << n;
    }
  }
}
