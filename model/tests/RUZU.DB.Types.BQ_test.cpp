/*
 * Checks how TRefLink is read from its text form and when two links compare equal. Parsing is all
 * or nothing: without both brackets, a known letter and a key that is not blank, the result is
 * rikNone with an empty Ref. Equality first needs the same kind, then a key or ID in common, where
 * one side's key may also match the other side's ID.
 */
#include "model/RUZU.DB.Types.BQ.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

using namespace Qt::Literals::StringLiterals;

TEST(RefLink, ReadsItsTextForm) {
  struct Case {
    const char16_t* text;
    TRefItemKind kind;
    const char16_t* ref;
  };
  const Case cases[] = {
      {u"<P=12.3>", rikPos, u"12.3"},
      {u"<p= 12.3 >", rikPos, u"12.3"},
      {u"<a=01.02>", rikPerform, u"01.02"},
      // no key, or not a link
      {u"<P=>", rikNone, u""},
      {u"<P=   >", rikNone, u""},
      {u"<P=12", rikNone, u""},
      {u"P=12>", rikNone, u""},
      {u"<X=12>", rikNone, u""},
      {u"", rikNone, u""},
      {u"<", rikNone, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    const TRefLink link = TRefLink::Create(QString::fromUtf16(c.text));
    EXPECT_EQ(link.Kind, c.kind);
    EXPECT_EQ(link.Ref, QString::fromUtf16(c.ref));
  }
  // True asks for the opening marker and false for the closing one; the letter is written in upper
  // case, although reading takes both cases.
  EXPECT_EQ(TRefLink::GetRefLinkStr(rikPerform, true), u"<A=");
  EXPECT_EQ(TRefLink::GetRefLinkStr(rikPos, false), u">");
  EXPECT_EQ(TRefLink::GetRefLinkStr(rikNone, true), QString());
}

TEST(RefLink, EqualityMatchesKeyOrID) {
  // The ID is set after Create, so a case can leave the key, the ID or both empty. Two empty links
  // of one kind must not count as equal.
  const auto link = [](TRefItemKind kind, const char16_t* ref, const char16_t* id) {
    TRefLink l = TRefLink::Create(kind, QString::fromUtf16(ref));
    l.ID = QString::fromUtf16(id);
    return l;
  };
  struct Case {
    const char* name;
    TRefLink left;
    TRefLink right;
    bool equal;
  };
  const Case cases[] = {
      {"same key", link(rikPos, u"12.3", u""), link(rikPos, u"12.3", u""), true},
      {"key in other case", link(rikPos, u"a1", u""), link(rikPos, u"A1", u""), true},
      {"key against ID", link(rikPos, u"12.3", u""), link(rikPos, u"", u"12.3"), true},
      {"ID against key", link(rikPos, u"", u"12.3"), link(rikPos, u"12.3", u""), true},
      {"ID against ID", link(rikPos, u"1", u"77"), link(rikPos, u"2", u"77"), true},
      {"other kind", link(rikPos, u"12.3", u""), link(rikPerform, u"12.3", u""), false},
      {"both empty", link(rikPos, u"", u""), link(rikPos, u"", u""), false},
      {"different", link(rikPos, u"1", u"5"), link(rikPos, u"2", u"6"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.left == c.right, c.equal);
  }
}
