/*
 * Covers string helpers: conversion between code pages, padding and joining, searching, dotted
 * numbers, formatting, wrapping and line positions, and the transfer of texts to and from streams.
 * Most tests walk a table of inputs and expected results, with SCOPED_TRACE naming the row that
 * failed. Text positions count from 1 and 0 means not found, while array indexes count from 0. The
 * clock hook is program-wide state that its test must reset, and a final test feeds pseudo-random
 * bytes through many of the parsers together.
 */
#include "foundation/Utils.StrFct.h"

#include <gtest/gtest.h>

#include "foundation/DateTime.h"
#include "foundation/Stream.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace Qt::StringLiterals;

TEST(StrFctEncodings, DosEncodingIsCodePage858) {
  EXPECT_EQ(OemEncoding().CodePage(), 858);
  EXPECT_EQ(OemCodePageEncoding()->CodePage(), 858);
  EXPECT_EQ(AnsiCodePageEncoding()->CodePage(), 1252);
  // The euro sign is 0xD5 in code page 858 but 0x80 in 1252, so bytes of one page must be
  // converted before they are used as the other.
  EXPECT_EQ(StrToOemStr(u"Maß 5 €"), QByteArray("Ma\xE1 5 \xD5"));
  EXPECT_EQ(OemStrToStr(QByteArray("Ma\xE1 5 \xD5")), u"Maß 5 €"_s);
  EXPECT_EQ(AnsiToOemStr(QByteArray("\x80 \xC4\xD6\xDC\xE4\xF6\xFC\xDF")),
            QByteArray("\xD5 \x8E\x99\x9A\x84\x94\x81\xE1"));
  EXPECT_TRUE(StrToOemStr(u"").isEmpty());
  EXPECT_TRUE(OemStrToStr(QByteArray()).isEmpty());
}

TEST(StrFctEncodings, KnownCodePages) {
  for (int page : {437, 850, 858, 1252, 1200, 1201, 65001}) {
    SCOPED_TRACE(page);
    EXPECT_TRUE(IsCodePageValid(page));
    EXPECT_EQ(TEncoding::GetEncoding(page)->CodePage(), page);
  }
  // 1251 and 932 are real code pages, yet only a fixed selection is supported; 0 does not stand
  // for a default page here.
  for (int page : {0, -1, 20127, 1251, 932}) EXPECT_FALSE(IsCodePageValid(page));
}

}  // namespace

namespace {

using namespace Qt::StringLiterals;

TEST(StrFct, PaddingNeverCuts) {
  EXPECT_EQ(StringOfCharEx(u'x', 3), u"xxx"_s);
  // A negative count gives an empty text, the same as zero.
  EXPECT_EQ(StringOfCharEx(u'x', -2), u""_s);
  EXPECT_EQ(AnsiBlanks(0), "");
  EXPECT_EQ(Blanks(2), u"  "_s);
  EXPECT_EQ(PadLeftZeros(u"42"_s, 5), u"00042"_s);
  EXPECT_EQ(PadLeftZerosAnsi("123456", 3), "123456");
  // With true the blanks go behind the text, with false in front of it. Text already at or above
  // the width comes back uncut, as the next rows show.
  EXPECT_EQ(PadStr(u"ab"_s, 4, true), u"ab  "_s);
  EXPECT_EQ(PadStr(u"ab"_s, 4, false), u"  ab"_s);
  EXPECT_EQ(PadStr(u"abcdef"_s, 4, true), u"abcdef"_s);
  EXPECT_EQ(PadAnsiStr("abc", -1, false), "abc");
}

TEST(StrFct, JoiningSkipsEmptySides) {
  QString s;
  JoinLines(s, u"a"_s, u", "_s);
  EXPECT_EQ(s, u"a"_s);  // no separator in front
  // An empty addition leaves the text as it is, so the next call adds one separator and not two.
  JoinLines(s, u""_s, u", "_s);
  JoinLines(s, u"b"_s, u", "_s);
  EXPECT_EQ(s, u"a, b"_s);
  EXPECT_EQ(JoinCRLF(u""_s, u"x"_s), u"x"_s);
  EXPECT_EQ(JoinWithBlank(u"x"_s, u""_s), u"x"_s);
  EXPECT_EQ(JoinWithBlank(u"x"_s, u"y"_s), u"x y"_s);
  AnsiString a = "p";
  // These two forms change their first argument in place; the empty second call adds no blank at
  // the end.
  JoinCRLFAnsi(a, "q");
  JoinBlankAnsiVar(a, "");
  EXPECT_EQ(a, "p\r\nq");
  EXPECT_EQ(JoinWithAnsi("", "z", ";"), "z");
  const QStringList items = {u"a"_s, u""_s, u"b"_s, u"c"_s};
  // The number is the last index to include, so 2 covers "a", the empty item and "b". Empty items
  // bring no separator.
  EXPECT_EQ(JoinArray(items, 2, u"-"_s), u"a-b"_s);
  EXPECT_EQ(JoinArrayBlank(items, 99), u"a b c"_s);  // high beyond the array is clamped
  EXPECT_EQ(JoinArrayCRLF(items, -1), u""_s);
}

TEST(StrFct, SearchingFromAStartPosition) {
  struct Case {
    int result;
    int expected;
  };
  const QString s = u"abcabc"_s;
  // The results are computed while the table is built, so a failure can only name the case number.
  // In "abcabc" the text "bc" starts at 2 and 5: a search from 3 finds 5, one from 6 finds
  // nothing.
  const Case cases[] = {
      {PosStrEx(u"bc", s, 1), 2},        {PosStrEx(u"bc", s, 3), 5},
      {PosStrEx(u"bc", s, -5), 2},                                    // below 1 counts as 1
      {PosStrEx(u"bc", s, 6), 0},        {PosStrEx(u"bc", s, 7), 0},  // beyond the text
      {PosStrEx(u"", s, 1), 0},          {AnsiPosStrEx("c", "abcabc", 4), 6},
      {PosCharEx(u'a', s, 2), 4},        {PosCharFromEx(u'a', s, 0), 1},
      {AnsiPosCharEx('x', "abc", 1), 0}, {AnsiPosCharEx('c', "abc", 100), 0},
      {LastCharPos(u'b', s), 5},         {LastCharPos(u'z', s), 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].result, cases[i].expected) << "case " << i;

  const QStringList items = {u"Maß"_s, u"Höhe"_s};
  // The last argument is the highest index searched, inclusive. With 0 only the first item is
  // looked at, so the second is not found.
  EXPECT_EQ(IndexOfTextInArray(u"HÖHE"_s, items, 1), 1);
  EXPECT_EQ(IndexOfTextInArray(u"HÖHE"_s, items, 0), -1);
  EXPECT_TRUE(TextInArray(u"maß"_s, items, 1));
  EXPECT_EQ(ArrayItemOrEmpty(1, items, 1), u"Höhe"_s);
  // The index is also checked against the real length, so a highest index of 5 on a two-item list
  // does not lead to a read past the end.
  EXPECT_EQ(ArrayItemOrEmpty(2, items, 5), u""_s);
  EXPECT_EQ(ArrayItemOrEmpty(-1, items, 1), u""_s);
}

TEST(StrFct, CharacterSetsAndSmallConversions) {
  const TSysCharSet digits = MakeCharSet("0123456789");
  // The set holds byte values, so the euro sign counts as not in it: removing keeps it and keeping
  // drops it.
  EXPECT_EQ(RemoveCharsInSet(u"a1b2€3"_s, digits), u"ab€"_s);
  EXPECT_EQ(KeepCharsInSet(u"a1b2€3"_s, digits), u"123"_s);
  EXPECT_EQ(ReplaceChar(u"a.b.c"_s, u'.', u','), u"a,b,c"_s);
  QString crlf = u"x\r\n\r\n"_s;
  // Only one line break is taken off the end.
  RemoveTrailingCRLF(crlf);
  EXPECT_EQ(crlf, u"x\r\n"_s);
  // Just the last dot becomes a comma; earlier ones stay, as they may separate thousands.
  EXPECT_EQ(FixDecimalSeparator(u"1.234.5"_s), u"1.234,5"_s);
  EXPECT_EQ(FixDecimalSeparator(u"12"_s), u"12"_s);
  EXPECT_EQ(LowerCaseLatin(u'Q'), QChar(u'q'));
  // Only A to Z are lowered; an umlaut comes back as it is.
  EXPECT_EQ(LowerCaseLatin(u'Ä'), QChar(u'Ä'));
  // The limits are those of a signed 32-bit integer: -2147483648 still fits, 2147483648 is one too
  // many.
  EXPECT_TRUE(IsIntStr(u"-2147483648"_s));
  EXPECT_FALSE(IsIntStr(u"2147483648"_s));
  // A leading dollar sign introduces hexadecimal digits.
  EXPECT_TRUE(IsIntAnsiStr("$7F"));
  EXPECT_FALSE(IsIntAnsiStr("1a"));
  EXPECT_FALSE(IsIntAnsiStr(""));
}

TEST(StrFct, DottedNumbers) {
  struct Case {
    QString text;
    QString normal;
    QStringList parts;
  };
  // Splitting keeps the digits as written, normalising drops leading zeros but leaves one digit,
  // so "00" becomes "0". Empty parts between or after dots vanish in both.
  const Case cases[] = {
      {u"01.002"_s, u"1.2"_s, {u"01"_s, u"002"_s}},
      {u"0.00"_s, u"0.0"_s, {u"0"_s, u"00"_s}},
      {u"1..2"_s, u"1.2"_s, {u"1"_s, u"2"_s}},
      {u"Pos 01.10."_s, u"1.10"_s, {u"01"_s, u"10"_s}},  // caption up to the blank dropped
      {u""_s, u""_s, {}},
      {u"..."_s, u""_s, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(NormalizeDottedNumber(c.text), c.normal);
    EXPECT_EQ(SplitDottedNumber(c.text), c.parts);
  }
}

TEST(StrFct, ExpandYearUsesAWindowAroundToday) {
  // Fixes today's date so that the window does not move with the calendar. The hook applies to the
  // whole program and is removed at the end of the test.
  SetNowHook([] { return EncodeDate(2026, 6, 1); });
  struct Case {
    QString text;
    QString year;
  };
  // With 2026 the window runs from 1956 to 2055, exactly 100 years, so each two-digit number fits
  // one year. One digit is taken as a year too, while three digits, letters, blanks or foreign
  // digits leave the text unchanged.
  const Case cases[] = {
      {u"56"_s, u"1956"_s},  // the window starts 70 years back
      {u"55"_s, u"2055"_s},  // and ends 29 years ahead
      {u"5"_s, u"2005"_s},  {u"00"_s, u"2000"_s}, {u"99"_s, u"1999"_s}, {u"123"_s, u"123"_s},
      {u"1a"_s, u"1a"_s},   {u" 5"_s, u" 5"_s},   {u""_s, u""_s},       {u"٣"_s, u"٣"_s},  // only ASCII digits
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandYear(c.text), c.year) << c.text.toStdString();
  // EXPECT_EQ does not leave the test, so this reset is reached even after a mismatch.
  SetNowHook(nullptr);
}

TEST(StrFct, SafeFormatFallsBackToTheTemplate) {
  struct Case {
    QString format;
    std::vector<FormatArg> args;
    QString result;
  };
  // An index also moves the running position: in "%1:s %0:s %s" the last marker follows index 0
  // and takes argument 1 again. A precision on %d sets the least number of digits, so -7 becomes
  // -007, and "*" takes the width from the arguments before the value. Argument types are strict:
  // an integer for %f is an error, not converted.
  const std::vector<Case> cases = {
      {u"%s hat %d Positionen"_s, {u"LV"_s, int64_t(12)}, u"LV hat 12 Positionen"_s},
      {u"%1:s %0:s %s"_s, {u"a"_s, u"b"_s, u"c"_s}, u"b a b"_s},
      {u"[%5d|%-4s|%.3d|%x]"_s, {int64_t(42), u"ab"_s, int64_t(-7), int64_t(255)}, u"[   42|ab  |-007|FF]"_s},
      {u"%.2s"_s, {u"abcdef"_s}, u"ab"_s},
      {u"%n €"_s, {Extended(1234567.891L)}, u"1.234.567,89 €"_s},
      {u"%.1f"_s, {Extended(2.25L)}, u"2,3"_s},
      {u"100 %%"_s, {}, u"100 %"_s},
      {u"%*d"_s, {int64_t(4), int64_t(7)}, u"   7"_s},
      // errors give the template itself
      {u"%d"_s, {u"x"_s}, u"%d"_s},
      {u"%s und %s"_s, {u"eins"_s}, u"%s und %s"_s},
      {u"%f"_s, {int64_t(1)}, u"%f"_s},
      {u"%q"_s, {int64_t(1)}, u"%q"_s},
      {u"offen %"_s, {}, u"offen %"_s},
      {u"%5:s"_s, {u"a"_s}, u"%5:s"_s},
      {u"%99999999d"_s, {int64_t(1)}, u"%99999999d"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format.toStdString());
    EXPECT_EQ(SafeFormat(c.format, c.args), c.result);
  }
  EXPECT_EQ(SafeFormat(u"%s=%d"_s, {u"n"_s, int64_t(3)}), u"n=3"_s);
}

TEST(StrFct, FormatFitsTemplateAsksOnlyForTheReferencesArguments) {
  struct Case {
    QString format;
    QString reference;
    bool fits;
  };
  // A format may use fewer arguments than the reference supplies, but each one it uses must exist
  // there with a fitting type. "%*d" needs two integers, one for the width and one for the value,
  // so it fits "%d %d" but not "%d".
  const Case cases[] = {
      {u"Schreibe %s"_s, u"Datei \"%s\" schreiben"_s, true},
      {u"%0:s wird geschrieben"_s, u"Datei \"%s\" schreiben"_s, true},
      {u"ohne Platzhalter, 100 %%"_s, u"%s %d"_s, true},
      {u"%1:d: %0:s"_s, u"%s %d"_s, true},  // order changed by index
      {u"%x"_s, u"%d"_s, true},             // another integer form
      {u"%-8.2n"_s, u"%f"_s, true},
      {u"%d"_s, u"%s"_s, false},      // a number where a text stands
      {u"%s, %s"_s, u"%s"_s, false},  // an argument the reference does not have
      {u"%*d"_s, u"%d"_s, false},     // the width would take the text's argument
      {u"%*d"_s, u"%d %d"_s, true},
      {u"100 %"_s, u"%s"_s, false},  // does not parse
      {u"%q"_s, u"%s"_s, false},
      {u"%s"_s, u"%q"_s, false},  // a reference that does not parse allows nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format.toStdString() + " / " + c.reference.toStdString());
    EXPECT_EQ(FormatFitsTemplate(c.format, c.reference), c.fits);
  }
}

TEST(StrFct, GuidTexts) {
  const QUuid guid = NewGUID();
  const QString braced = GUIDToStrEx(guid, false);
  // 32 hexadecimal digits, four hyphens and two braces make 38. ASSERT is used because the cut to
  // 37 below relies on this length to remove just the closing brace.
  ASSERT_EQ(braced.size(), 38);
  EXPECT_EQ(braced, braced.toUpper());
  QUuid read;
  EXPECT_TRUE(TryStrToGUIDEx(braced, read));
  EXPECT_EQ(read, guid);
  EXPECT_TRUE(TryStrToGUIDEx(GUIDToStrEx(guid, true), read));
  EXPECT_EQ(read, guid);
  // Refused are an empty text, empty braces, a letter that is no hexadecimal digit, digits without
  // hyphens and a missing closing brace.
  for (const QString& bad : {u""_s, u"{}"_s, u"{12345678-1234-1234-1234-12345678901Z}"_s,
                             u"12345678123412341234123456789012"_s, braced.left(37)}) {
    EXPECT_FALSE(TryStrToGUIDEx(bad, read)) << bad.toStdString();
  }
}

TEST(StrFct, XorScrambleIsItsOwnInverse) {
  // The length is given because the text contains a zero byte, at which the constructor for plain
  // C strings would stop.
  const AnsiString text("Geheimes Passwort \xE4\x00\xFF", 21);
  const AnsiString key = "k3y";
  // The key repeats along the text. In the three-zero example below, byte 1 gives 1 + 255 = 256,
  // which wraps to 0, and byte 2 uses the first key byte again: 2 + 1 = 3.
  const AnsiString scrambled = XorScramble(text, key);
  EXPECT_NE(scrambled, text);
  EXPECT_EQ(XorScramble(scrambled, key), text);
  // byte i XOR ((i + key byte) mod 256)
  EXPECT_EQ(XorScramble(AnsiString(3, '\0'), AnsiString("\x01\xFF", 2)), AnsiString("\x01\x00\x03", 3));
  EXPECT_EQ(XorScramble(text, ""), text);
}

TEST(WStrFct, EncodingsRoundTripWithTheirMarks) {
  struct Case {
    int code_page;
    QByteArray preamble;
    QByteArray bytes;  // of "ä€"
  };
  // Pages 850 and 437 have no euro sign and write a question mark in its place.
  const Case cases[] = {
      {1252, "", "\xE4\x80"},
      {858, "", "\x84\xD5"},
      {850, "", "\x84?"},
      {437, "", "\x84?"},
      {65001, "\xEF\xBB\xBF", "\xC3\xA4\xE2\x82\xAC"},
      {1200, "\xFF\xFE", QByteArray("\xE4\x00\xAC\x20", 4)},
      {1201, "\xFE\xFF", QByteArray("\x00\xE4\x20\xAC", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_page);
    const std::unique_ptr<TEncoding> encoding = TEncoding::GetEncoding(c.code_page);
    ASSERT_NE(encoding, nullptr);
    EXPECT_EQ(encoding->GetPreamble(), c.preamble);
    EXPECT_EQ(encoding->GetBytes(u"ä€"), c.bytes);
    // A replaced character cannot be recovered, so the way back is checked only where nothing was
    // lost.
    if (!c.bytes.contains('?')) {
      EXPECT_EQ(encoding->GetString(c.bytes), u"ä€"_s);
    }
    EXPECT_EQ(encoding->Clone()->CodePage(), c.code_page);
    // Starts at -1 so that the check below shows that the length is set to 0 when no mark is
    // found, not left alone.
    int length = -1;
    EXPECT_EQ(TEncoding::DetectPreamble(c.preamble + c.bytes, &length) != nullptr, !c.preamble.isEmpty());
    EXPECT_EQ(length, c.preamble.size());
  }
  // An unsupported page gives a null pointer, so callers must check before use.
  EXPECT_EQ(TEncoding::GetEncoding(1251), nullptr);
}

TEST(WStrFct, ByteOrderMarks) {
  struct Case {
    QByteArray bytes;
    int kind;
    QString text;
  };
  // Kind 0 is no mark, 1 UTF-8, 2 UTF-16 with the low byte first and 3 with the high byte first.
  // An incomplete UTF-8 mark is ordinary text and is read in code page 1252, as is anything
  // without a mark.
  const Case cases[] = {
      {"", 0, u""_s},
      {"\xEF", 0, u"ï"_s},
      {"\xEF\xBB", 0, u"ï»"_s},
      {"\xEF\xBB\xBF", 1, u""_s},
      {"\xEF\xBB\xBF\xC3\xA4", 1, u"ä"_s},
      {"\xFF\xFE", 2, u""_s},
      {QByteArray("\xFF\xFE\xE4\x00\x20", 5), 2, u"ä"_s},  // odd last byte dropped
      {QByteArray("\xFE\xFF\x00\xE4", 4), 3, u"ä"_s},
      {"\x80\xE4", 0, u"€ä"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.toHex().toStdString());
    EXPECT_EQ(DetectBOMKind(c.bytes), c.kind);
    EXPECT_EQ(AnsiBytesToStrBOM(c.bytes), c.text);
  }
  EXPECT_EQ(StripBOMStr(u"\uFEFFabc"_s), u"abc"_s);
  // A first unit of 0xFFFE is the mark with its bytes exchanged, so the rest is swapped too:
  // 0x6100 becomes 0x0061, an "a".
  EXPECT_EQ(StripBOMStr(QString(QChar(0xFFFE)) + QChar(0x6100)), u"a"_s);  // swapped text
  EXPECT_EQ(StripBOMStr(u"abc"_s), u"abc"_s);
  char16_t zero_terminated[] = {0x1234, 0x00FF, 0};
  // A length of -1 means up to the terminating zero, so the array must have one.
  SwapBytes16(zero_terminated, -1);
  EXPECT_EQ(zero_terminated[0], 0x3412);
  EXPECT_EQ(zero_terminated[1], 0xFF00);
}

TEST(StrFctStreams, TextsAndMarks) {
  MemoryStream stream;
  StrToStreamUTF16(stream, u"ab");
  // The literal is split because a hexadecimal escape takes in all hex digits that follow, and "a"
  // is one. The size is given since the text contains zero bytes.
  EXPECT_EQ(stream.Bytes(), QByteArray("\xFF\xFE"
                                       "a\0b\0",
                                       6));
  // Writing replaces the earlier content of the stream, so the four bytes expected below are the
  // mark and the "x" alone.
  StrToStreamUTF16(stream, u"\uFEFFx");  // no second mark
  EXPECT_EQ(stream.Bytes(), QByteArray("\xFF\xFE"
                                       "x\0",
                                       4));
  EXPECT_EQ(StreamToStrBOM(stream), u"x"_s);
  // Empty text writes no mark at all, so the stream ends up with size 0.
  StrToStreamUTF16(stream, u"");
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(StreamToStrBOM(stream), u""_s);

  MemoryStream utf8(QByteArray("\xEF\xBB\xBF\xE2\x82\xAC"));
  utf8.SetPosition(3);
  EXPECT_EQ(StreamToAnsiStrBOM(utf8), "\x80");  // read from position 0, converted to cp1252
  MemoryStream plain(QByteArray("\xEF\xBB"));
  // Two of the three mark bytes are no mark and come back unchanged.
  EXPECT_EQ(StreamToAnsiStrBOM(plain), "\xEF\xBB");

  MemoryStream memory(QByteArray("0123456789"));
  // The old position must not matter: the text replaces the whole content from the start, and the
  // position ends behind it, where the appends go on.
  memory.SetPosition(8);
  AnsiStrToStream(memory, "abc");
  EXPECT_EQ(memory.Bytes(), "abc");
  EXPECT_EQ(memory.Position(), 3);
  AppendAnsiToStream(memory, "d");
  // The low byte is written first, so 0x4142 appears as "B" and then "A".
  WriteWordToStream(memory, 0x4142);
  EXPECT_EQ(memory.Bytes(), "abcdBA");

  // Three MiB with a distinct ending, so a copy that stops early or loses its tail is noticed. The
  // target starts with older content that must disappear.
  MemoryStream big(QByteArray(3 << 20, 'x') + "end");
  MemoryStream copy(QByteArray("old contents"));
  CopyStreamReplace(copy, big);
  EXPECT_EQ(copy.Bytes(), big.Bytes());
  // Appending takes the whole source although it was read just before, and keeps what the target
  // holds.
  CopyStreamAppend(plain, copy);
  EXPECT_EQ(copy.Bytes().right(5), "end\xEF\xBB");
}

TEST(StrFctLines, BreaksAndLineStarts) {
  // The text has 12 characters. CR LF fill positions 3 and 4, LF CR 7 and 8, and a lone CR 11, so
  // the lines start at 1, 5, 9 and 12.
  const QString s = u"ab\r\ncd\n\ref\rg"_s;  // lines: ab, cd, ef, g
  struct Case {
    int pos;
    int next_break;
    int next_start;
    int line_start;
  };
  // Each row gives the position, the next break, the next line start and the start of the current
  // line. On the second half of a pair, such as 4, the break found is that position itself, but
  // the next line still starts at 5. If no break follows, both searches return 13, one past the
  // end.
  const Case cases[] = {
      {1, 3, 5, 1},   {3, 3, 5, 1},     {4, 4, 5, 1},      // on the CR LF of the first line
      {5, 7, 9, 5},   {7, 7, 9, 5},     {8, 8, 9, 5},      // LF CR is one break
      {9, 11, 12, 9}, {12, 13, 13, 12}, {13, 13, 13, 12},  // past the end: the last line
      {-3, 3, 5, 1},  {99, 13, 13, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    EXPECT_EQ(NextLineBreak(s, c.pos), c.next_break);
    EXPECT_EQ(NextLineStart(s, c.pos), c.next_start);
    EXPECT_EQ(LineStart(s, c.pos), c.line_start);
  }
  // For an empty text one past the end is 1, so both calls give 1 and not 0.
  EXPECT_EQ(NextLineBreak(u"", 1), 1);
  EXPECT_EQ(LineStart(u"", 5), 1);
}

TEST(StrFctLines, TextPositionInfo) {
  struct Case {
    QString text;
    int pos;
    bool in_text;
    int line;
    int col;
  };
  const Case cases[] = {
      {u"abc"_s, 1, true, 1, 1},      {u"abc"_s, 3, true, 1, 3},
      {u"ab\r\ncd"_s, 3, true, 1, 3},  // the CR ends the first line
      {u"ab\r\ncd"_s, 4, true, 1, 4},  // a pair counts two columns
      {u"ab\r\ncd"_s, 5, true, 2, 1}, {u"ab\ncd"_s, 5, true, 2, 2},
      {u"abc"_s, 5, false, 1, 5},     // beyond the end the last line goes on
      {u"ab\r\n"_s, 5, false, 2, 1},  // or the line after a final break
      {u"ab\r\n"_s, 7, false, 2, 3},  {u""_s, 1, false, 1, 1},
      {u"abc"_s, 0, false, 0, 0},     {u"abc"_s, -4, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text.toStdString() << " @" << c.pos);
    TTextPosInfo info;
    GetTextPosInfo(c.text, c.pos, info);
    EXPECT_EQ(info.Pos, c.pos);
    EXPECT_EQ(info.InText, c.in_text);
    EXPECT_EQ(info.Line, c.line);
    EXPECT_EQ(info.Col, c.col);
  }
}

// Makes line ends visible in the expected values. Text ends each line with CR LF, so a "|" follows
// the last line as well.
QByteArray Lines(const TAnsiStrings& list) { return list.Text().replace("\r\n", "|"); }

TEST(StrFctWrap, WrapToAnsiLinesGivesFixedWidthLines) {
  struct Case {
    QString text;
    int width;
    QByteArray lines;  // "|" after each line
  };
  // A line that does not fit is cut at the last possible break. With width 7, "abc defg hi" would
  // split "defg", so the cut goes back to the blank and "abc" is padded to 7. A hyphen stays at
  // the end of its line, and a word longer than the width is cut hard. Blank lines inside the text
  // are kept as padding, those at the end are dropped.
  const Case cases[] = {
      {u""_s, 10, ""},
      {u"\r\n"_s, 10, ""},  // the one blank line is dropped at the end
      {u"abcd-efghijkl"_s, 10, "abcd-     |efghijkl  |"},
      {u"abc def ghi"_s, 7, "abc def|ghi    |"},  // a blank right after the width is eaten
      {u"abc defg hi"_s, 7, "abc    |defg hi|"},
      {u"abcdefghijk"_s, 4, "abcd|efgh|ijk |"},  // hard cuts
      {u"a\tb"_s, 4, "a b |"},
      {u"eins\r\n\r\nzwei\r\n  \r\n"_s, 5, "eins |     |zwei |"},
      {u"Maß: 5 €"_s, 6, "Ma\xDF: 5|\x80     |"},  // cp1252
      {u"Maß:5,6 €"_s, 6, "Ma\xDF:5,|6 \x80   |"},
      {u"x(y)z"_s, 3, "x(y|)z |"},
      {u"ab\u00ADcd"_s, 3, "ab\xAD|cd |"},  // soft hyphen
      {u"abc"_s, 0, "a|b|c|"},              // width below 1 counts as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const std::unique_ptr<TAnsiStringList> lines = WrapToAnsiLines(c.text, c.width);
    EXPECT_EQ(Lines(*lines), c.lines);
    // Padding counts bytes of code page 1252, so umlauts and the euro sign take one place each and
    // the lines are equally long.
    for (const AnsiString& line : *lines) EXPECT_EQ(line.size(), std::max(c.width, 1));
  }
  // As a single text, the lines are padded up to the break, but the last one carries neither
  // padding nor a break.
  EXPECT_EQ(WrapTextToStr(u"abcd-efghijkl"_s, 10), "abcd-     \r\nefghijkl");
}

TEST(StrFctWrap, WrapTextAndSplitFirstLine) {
  const TSysCharSet breaks = MakeCharSet(" -");
  struct Case {
    QString text;
    int width;
    bool raw;
    bool trim_pieces;
    QString result;
  };
  // In the raw form the pieces joined without the breaks give back the text exactly: "abc ", " ",
  // "def " and " ". With trimmed pieces both blanks between the words go. The euro sign is not in
  // the break set, so the last row is cut by length alone.
  const Case cases[] = {
      {u"abc def ghi"_s, 7, false, false, u"abc def\r\nghi"_s},
      {u"abc defg hi"_s, 7, false, false, u"abc\r\ndefg hi"_s},
      {u"abcdefghij"_s, 4, false, false, u"abcd\r\nefgh\r\nij"_s},
      {u"ab-cd-ef"_s, 4, false, false, u"ab-\r\ncd-\r\nef"_s},
      {u"a\r\n\r\nb\r\n\r\n"_s, 4, false, false, u"a\r\n\r\nb"_s},
      {u"abc  def  "_s, 4, true, false, u"abc \r\n \r\ndef \r\n "_s},  // raw: nothing trimmed
      {u"abc  def"_s, 4, false, true, u"abc\r\ndef"_s},
      {u"ab\u20ACcd"_s, 2, false, false, u"ab\r\n\u20ACc\r\nd"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    QString result;
    WrapText(c.text, c.width, breaks, result, c.raw, c.trim_pieces);
    EXPECT_EQ(result, c.result);
  }

  QString text = u"Beton C20 liefern\r\nzweite Zeile"_s;
  QString rest;
  // The first argument is reduced to the first line and the second receives the remainder. Ten
  // characters reach just past "C20", the blank at the cut is dropped, and the existing line break
  // stays in the remainder.
  SplitFirstLine(text, rest, 10, true, breaks);
  EXPECT_EQ(text, u"Beton C20"_s);
  EXPECT_EQ(rest, u"liefern\r\nzweite Zeile"_s);
  text = u"abcdefghijk"_s;
  SplitFirstLine(text, rest, 4, false, breaks);
  EXPECT_EQ(text, u"abcd"_s);
  // The remainder is replaced on each call, so nothing from the previous split is left in front of
  // it.
  EXPECT_EQ(rest, u"efghijk"_s);
  text = u"kurz\r\n"_s;
  // A break at the very end leaves an empty remainder, not an empty second line.
  SplitFirstLine(text, rest, 10, false, breaks);
  EXPECT_EQ(text, u"kurz"_s);
  EXPECT_EQ(rest, u""_s);
  text.clear();
  SplitFirstLine(text, rest, 10, true, breaks);
  EXPECT_EQ(text, u""_s);
  EXPECT_EQ(rest, u""_s);
}

TEST(TNamedValuesR, StaysSortedByName) {
  TNamedValuesR values;
  values.NamedValuesSet(u"Zeta"_s, u"1"_s);
  values.NamedValuesSet(u"alpha"_s, u"2"_s);
  values.NamedValuesSet(u"Mitte"_s, u"3"_s);
  // Names are compared without case. The value is replaced, but the entry keeps its first
  // spelling, as the check of the first name shows.
  values.NamedValuesSet(u"ALPHA"_s, u"4"_s);  // same name, value replaced
  ASSERT_EQ(values.FNamedValues.size(), 3u);
  EXPECT_EQ(values.FNamedValues[0].Name, u"alpha"_s);
  EXPECT_EQ(values.FNamedValues[2].Name, u"Zeta"_s);
  EXPECT_EQ(values.NamedValuesGet(u"Alpha"_s), u"4"_s);
  EXPECT_EQ(values.NamedValuesGet(u"fehlt"_s), u""_s);
  int index = -1;
  // When the name is missing, the index tells where it would go: after alpha and Mitte, before
  // Zeta, so 2.
  EXPECT_FALSE(values.NamedValuesFind(u"Nord"_s, index));
  EXPECT_EQ(index, 2);
  values.NamedValuesSet(u"Mitte"_s, u""_s);  // kept: empties are not deleted by default
  EXPECT_TRUE(values.NamedValuesExists(u"Mitte"_s));
  // From now on setting an empty value removes the entry; the one stored earlier stays until it is
  // set again.
  values.DeleteEmpties = true;
  values.NamedValuesSet(u"Mitte"_s, u""_s);
  EXPECT_FALSE(values.NamedValuesExists(u"Mitte"_s));
  values.Delete(u"alpha"_s);
  ASSERT_EQ(values.FNamedValues.size(), 1u);
  EXPECT_EQ(values.FNamedValues[0].Name, u"Zeta"_s);
}

// Random bytes and texts through every parser of this unit: results or clean errors, never a crash.
TEST(StrFctRobustness, NothingCrashesOnAnyInput) {
  // A fixed seed makes each run use the same inputs, so a failure can be repeated.
  uint32_t seed = 12345;
  // The unsigned product wraps at 2^32 by the rules of the language, which supplies the modulus of
  // this generator.
  const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 300; ++round) {
    QByteArray bytes(int(next() % 64), '\0');
    // Takes the top byte because the low bits of such a generator repeat after short cycles.
    for (char& b : bytes) b = char(next() >> 24);
    // The same bytes enter twice, once as code page 858 and once read by their mark, so the text
    // mixes both decodings.
    const QString text = OemStrToStr(bytes) + AnsiBytesToStrBOM(bytes);
    // Widths run from -1 to 10 and so include those that count as 1.
    const int width = int(next() % 12) - 1;
    (void)StrToOemStr(text);
    const std::unique_ptr<TAnsiStringList> lines = WrapToAnsiLines(text, width);
    for (const AnsiString& line : *lines) ASSERT_EQ(line.size(), std::max(width, 1));
    QString wrapped;
    // The remainders by 2 and 3 bring up all four combinations of the two switches within six
    // rounds.
    WrapText(text, width, MakeCharSet(" -"), wrapped, round % 2 == 0, round % 3 == 0);
    QString first = text;
    QString rest;
    SplitFirstLine(first, rest, width, round % 2 == 1, MakeCharSet(" "));
    TTextPosInfo info;
    // Positions from -5 to 74 fall before, inside and beyond the text.
    GetTextPosInfo(text, int(next() % 80) - 5, info);
    (void)LineStart(text, int(next() % 80) - 5);
    (void)NextLineStart(text, int(next() % 80) - 5);
    (void)SafeFormat(text, {int64_t(1), u"x"_s, Extended(2.5L)});
    (void)NormalizeDottedNumber(text);
    // One list takes the same bytes by each route in turn, so the later parsers also start from a
    // list that may already be filled.
    TAnsiStringList list;
    list.SetCommaText(bytes);
    list.SetStrictDelimiter(true);
    list.SetDelimitedText(bytes);
    list.SetText(bytes);
    MemoryStream stream(bytes);
    list.LoadFromStream(stream);
    (void)AdjustLineBreaksAnsi(bytes, tlbsLF);
  }
}

}  // namespace
