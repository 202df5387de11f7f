#include "output/Utils.RTF.Fct.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>

#include <QDir>
#include <QFile>

#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "output/internal/SpillStream.h"
#include "output/tests/RtfBalance.h"
#include "testsupport/TestSupport.h"
#include "text/Utils.RTF.Hlp.h"

namespace {

const QByteArray kDefaultHead =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720\r\n"
    "{\\fonttbl{\\f0\\fnil Arial;}}\r\n"
    "{\\colortbl\\red000\\green000\\blue000;\\red255\\green255\\blue255;}\r\n"
    "{\\stylesheet{\\s0\\widctlpar\\adjustright \\f0\\fs20\\lang1031 Normal;}}\r\n"
    "\\paperh16837\\paperw11905\\margl1417\\margt566\\margr850\\margb566";

QByteArray Written(TRTFFiler& filer) {
  filer.Open();
  return filer.AsString();
}

// ---- Document ---------------------------------------------------------------------------------

TEST(RTFFiler, NewComposerWritesHeadTablesAndPage) {
  TRTFFiler filer;
  EXPECT_EQ(Written(filer), kDefaultHead + "\\headery0\\footery0\\pgndec\r\n\\widowctl\\pard\\plain\r\n}");
}

TEST(RTFFiler, PageSettingsChangeOnlyTheirWords) {
  struct Case {
    const char* name;
    void (*set)(TRTFFiler&);
    QByteArray tail;  // what follows the page words
  };
  const Case cases[] = {
      {"reset", [](TRTFFiler& f) { f.Reset(); }, "\\headery719\\footery719\\pgndec\r\n\\widowctl\\pard\\plain\r\n}"},
      {"tab 12700", [](TRTFFiler& f) { f.SetDefaultTab(12700); },
       "\\headery0\\footery0\\pgndec\r\n\\widowctl\\pard\\plain\r\n}"},
      {"tab 12701", [](TRTFFiler& f) { f.SetDefaultTab(12701); },
       "\\deftab720\\headery0\\footery0\\pgndec\r\n\\widowctl\\pard\\plain\r\n}"},
      {"tab 1270", [](TRTFFiler& f) { f.SetDefaultTab(1270); },
       "\\deftab71\\headery0\\footery0\\pgndec\r\n\\widowctl\\pard\\plain\r\n}"},
      {"start page", [](TRTFFiler& f) { f.SetStartPage(3); },
       "\\headery0\\footery0\\pgnrestart\\pgnstarts3\\pgndec\r\n\\widowctl\\pard\\plain\r\n}"},
      {"font size", [](TRTFFiler& f) { f.SetDefFontSize(8); },
       "\\headery0\\footery0\\pgndec\r\n\\widowctl\\pard\\plain\r\n\\fs16}"},
      {"roman numbers", [](TRTFFiler& f) { f.SetPageNrStyle(psLRoman); },
       "\\headery0\\footery0\\pgnlcrm\r\n\\widowctl\\pard\\plain\r\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRTFFiler filer;
    c.set(filer);
    EXPECT_EQ(Written(filer), kDefaultHead + c.tail);
  }
}

TEST(RTFFiler, SectionsWriteTheirBodyAndDifferencesFromTheDocument) {
  TRTFFiler filer;
  filer.Open();
  TSection& plain = filer.Add();
  EXPECT_EQ(plain.Write("Hallo\\par"), 9);
  EXPECT_EQ(plain.Write(""), 0);
  TSection& restarted = filer.Add();
  restarted.PageNrReset = true;
  restarted.Write("x");
  restarted.PageBreak();
  const QByteArray document = filer.AsString();
  EXPECT_TRUE(
      document.endsWith("\\widowctl\\pard\\plain\r\n"
                        "\\pard\\plain\r\n{\\pgncont\r\n{Hallo\\par}\\sect}\r\n"
                        "\\pard\\plain\r\n{\\pgnrestart\\pgnstarts1\r\n{x\r\n\\page\r\n}\\sect}\r\n}"))
      << document.constData();
}

TEST(RTFFiler, SectionKeepsThePageSetUpOfItsCreation) {
  TRTFFiler filer;
  filer.Open();
  filer.SetDefFontSize(9);
  TSection& section = filer.Add();
  filer.SetStartPage(5);  // reaches the document, not the section
  section.Page.Width = 297000;
  section.Page.Height = 210000;
  section.HeaderY = 12700;
  section.PageNrStyle = psUpper;
  MemoryStream out;
  const int64_t count = section.CopyToStream(out);
  EXPECT_EQ(out.Bytes(),
            "\\pard\\plain\r\n{\\paperh11905\\paperw16837\\margl1417\\margt566\\margr850\\margb566\\headery719"
            "\\pgncont\\pgnucltr\\fs18\r\n{}\\sect}\r\n");
  EXPECT_EQ(count, out.Bytes().size());
}

TEST(RTFFiler, SectionAppendsStreamsAndKeepsAppendingAfterBeingRead) {
  TRTFFiler filer;
  filer.Open();
  filer.Header()->WriteBytes("{\\header Kopf}");
  filer.Header()->SetPosition(1);
  TSection& section = filer.Add();
  EXPECT_EQ(section.WriteStr(*filer.Header()), 13);
  EXPECT_EQ(section.WriteStr(*filer.Header()), 0);
  section.File().SetPosition(0);
  section.Write("!");
  EXPECT_EQ(section.File().ReadAll(), "\\header Kopf}!");
}

TEST(RTFFiler, InactiveComposerRefusesToWriteAndClosingDropsSections) {
  TRTFFiler filer;
  MemoryStream out;
  try {
    filer.WriteToStream(out);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Datei ist nicht geöffnet!"));
  }
  EXPECT_EQ(filer.Header(), nullptr);
  filer.Open();
  filer.Add().Write("x");
  filer.SetActive(true);  // no change: the section stays
  EXPECT_EQ(filer.Count(), 1);
  filer.Close();
  EXPECT_EQ(filer.Count(), 0);
  EXPECT_EQ(filer.Footer(), nullptr);
  EXPECT_THROW(TSection(nullptr), Exception);
}

// ---- Writing the file -------------------------------------------------------------------------

TEST(RTFFilerTarget, WritesTheDocumentAndReplacesAnOldFile) {
  testsupport::TempFolder folder;
  const QString path = folder.Write(QStringLiteral("druck.rtf"), "old printout, longer than nothing");
  TRTFFiler filer;
  filer.SetFileName(path);
  filer.Open();
  filer.Add().Write("Hallo");
  filer.WriteTarget();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), filer.AsString());
}

// The composer once created the target first and wrote into it: a failure left a truncated file.
TEST(RTFFilerTarget, FailedWriteKeepsTheOldFile) {
  testsupport::TempFolder folder;
  const QByteArray old_bytes = "old printout";
  const QString path = folder.Write(QStringLiteral("druck.rtf"), old_bytes);
  TRTFFiler filer;
  filer.SetFileName(path);
  EXPECT_THROW(filer.WriteTarget(), Exception);  // inactive

  filer.Open();
  filer.Add().Write(QByteArray(256 * 1024, 'x'));
  // Files may not grow beyond 64 KB for the duration of the write.
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old_limit;
  limit.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  bool failed = false;
  try {
    filer.WriteTarget();
  } catch (const Exception&) {
    failed = true;
  }
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_TRUE(failed);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), old_bytes);
  EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files).size(), 1);  // no temporary left behind
}

// ---- Tables -----------------------------------------------------------------------------------

TEST(RTFTables, FontsAreFoundIgnoringCaseAndNamesCannotUnbalanceTheTable) {
  TRTFFiler filer;
  TFontList& fonts = filer.Fonts();
  EXPECT_EQ(fonts.GetItems("arial", "\\FNIL"), 0);
  EXPECT_EQ(fonts.GetItems("Arial", " "), 0);  // a blank family counts as \fnil
  EXPECT_EQ(fonts.Find("Arial", "\\froman"), -1);
  EXPECT_EQ(fonts.GetItems("Evil}{\\b Font", "\\froman}"), 1);
  EXPECT_EQ(fonts.GetItems("B\\'fcro{\\*\\falt Office}", "\\fswiss\\fcharset0"), 2);
  EXPECT_EQ(fonts.Names(2), "B\\'fcro");
  EXPECT_EQ(fonts.Names(7), "");
  fonts.SetFamilies(1, "  ");
  EXPECT_EQ(fonts.Families(1), "\\fnil");
  fonts.SetNames(9, "ignored");
  EXPECT_EQ(fonts.Count(), 3);
  EXPECT_EQ(fonts.RTFStr(),
            "{\\fonttbl{\\f0\\fnil Arial;}\r\n{\\f1\\fnil Evil;}\r\n{\\f2\\fswiss\\fcharset0 B\\'fcro;}}");
  EXPECT_TRUE(rtfcheck::CheckGroups(fonts.RTFStr()).balanced);
}

TEST(RTFTables, StyleEntryIsWrittenAndParsed) {
  TRTFFiler filer;
  TStyleSheetsList& styles = filer.Styles();
  TStyleSheet& head = styles.AddStyle("Kopf", "Courier New", -1, 12, fsBold | fsItalic, "\\fmodern");
  head.Left = 10000;
  head.Level = 1;
  head.Next = 0;
  head.ForeGround = 2;
  head.AddTab(50000, taRight, tlDot);
  head.AddTab(60000, taLeft, tlVertical);
  head.Tabs.back().Vertical = 12700;
  EXPECT_EQ(head.RTFStr(),
            "{\\s1\\tqr\\tldot\\tx2834\\tb719\\tx3401 \\widctlpar\\li566\\adjustright\\outlinelevel1 "
            "\\b\\i\\fs24\\cf2\\lang1031 \\snext0 Kopf;}");
  filer.Open();
  const QByteArray document = filer.AsString();  // styles' fonts are resolved when written
  EXPECT_EQ(head.Font, 1);
  EXPECT_TRUE(document.contains("{\\f1\\fmodern Courier New;}")) << document.constData();

  TStyleSheet parsed(&styles);
  parsed.SetRTFStr("{\\s5\\b\\fs24\\li567 Kopf;}");
  EXPECT_EQ(parsed.Name, "Kopf");
  EXPECT_EQ(parsed.FontStyles, fsBold);
  EXPECT_EQ(parsed.FontSize, 12);
  EXPECT_EQ(parsed.Left, 10001);
  TStyleSheet round_trip(&styles);
  round_trip.SetRTFStr(head.RTFStr());
  EXPECT_EQ(round_trip.Name, "Kopf");
  ASSERT_EQ(round_trip.TabCount(), 2);
  EXPECT_EQ(round_trip.GetTab(0).Align, taRight);
  EXPECT_EQ(round_trip.GetTab(0).Letter, tlDot);
  EXPECT_EQ(round_trip.GetTab(1).Letter, tlVertical);
  EXPECT_EQ(round_trip.GetTab(5).Pos, 0);
  EXPECT_EQ(round_trip.Next, 0);
  EXPECT_EQ(round_trip.ForeGround, 2);
}

TEST(RTFTables, ForeignStyleSheetIsImportedWithRenumberedReferences) {
  TRTFFiler filer;
  TStyleSheetsList& styles = filer.Styles();
  const TMergeMap fonts = {{"0", "3"}};
  const TMergeMap colors = {{"1", "4"}};
  TMergeMap map;
  styles.Merge("{\\s0\\f0 normal;}{\\s1\\sbasedon0\\snext1\\f0\\cf1 Titel;}{\\cs2\\b Fett;}{\\ul Ohne;}}", fonts,
               colors, map);
  ASSERT_EQ(map.size(), 4u);
  EXPECT_EQ(map[0].New, "0");  // "normal" is our "Normal"
  EXPECT_EQ(styles.Count(), 4);
  EXPECT_EQ(styles.GetStyleSheet(1)->Import, "{\\s1\\sbasedon0\\snext1\\f3\\cf4 Titel;}");
  EXPECT_EQ(styles.GetStyleSheet(2)->Import, "{\\cs2\\b Fett;}");
  EXPECT_EQ(styles.GetStyleSheet(3)->Import, "{\\s3\\ul Ohne;}");
  EXPECT_EQ(styles.GetStyleSheet(9), nullptr);
}

// ---- Merging item texts -----------------------------------------------------------------------

struct MergeCase {
  const char* name;
  QByteArray source;
  QByteArray after_pard;
  QByteArray expected;
};

// Each case's source merged after its paragraph text gives the text expected.
template <size_t N>
void ExpectMerged(const MergeCase (&cases)[N]) {
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRTFFiler filer;
    QByteArray result;
    filer.MergeRTFText(c.source, c.after_pard, result);
    EXPECT_EQ(result, c.expected);
  }
}

TEST(MergeRTFText, FoldsTablesAndRewritesTheBody) {
  const QByteArray kParagraph = "\\s1 \\li300\\ri100 ";
  const QByteArray kText = "\\s1 \\li1133\\ri2948 ";  // the long printout's text column
  const QByteArray kHead = "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}";
  const MergeCase cases[] = {
      // Colours and fonts.
      {"colour appended",
       "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
       "\\pard\\plain\\s2\\f0\\cf1 Hallo\\par}",
       "", "{}\\pard\\plain\\f0\\cf2 Hallo\\par"},
      {"no font table", "{\\rtf1\\ansi\\pard Hallo\\par}", "", ""},
      // Indents against the paragraph text, and table rows.
      {"indents",
       "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}\\pard\\li-200 a\\par\\trowd\\cellx1000\\li-200\\pard\\intbl "
       "b\\cell\\row}",
       kParagraph,
       "\\pard\\s1 \\li300\\ri100 \\li100 a\\par\\trowd\\cellx1300\\li-200\\pard\\s1\\li0\\ri0 \\intbl "
       "b\\cell\\row"},
      {"more offsets", "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}\\ri50\\tx100\\tb100\\trleft0 x}", kParagraph,
       "\\ri150\\tx400\\tb400\\trleft300 x"},
      {"two-digit style in a row", "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}\\trowd\\pard a}", "\\s12 \\li0 ",
       "\\trowd\\pard\\s12\\li0\\ri0 a"},
      // Delimiters.
      {"blank after pard", "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}\\pard c}", kParagraph, "\\pard\\s1 \\li300\\ri100 c"},
      {"blank after pard kept", "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}\\pard c}", "", "\\pard c"},
      {"style between word and text", "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}\\pard\\plain\\s2 Text}", "",
       "\\pard\\plain Text"},
      {"style between words", "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}\\plain\\cs3 \\b x}", "", "\\plain\\b x"},
      // Document words.
      {"document words",
       "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}{\\stylesheet{\\s0 Normal;}{\\s1\\b Kopf;}}"
       "\\viewkind4\\deflang1031\\horzdoc}",
       "", "{}\\lang1031"},
      {"starred group", "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}{\\*\\fchars }a}", "", "a"},
      // Raw data.
      {"bin data", "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}x\\bin4 {\\}{y\\par}", "", "x\\bin4 {\\}{y\\par"},
      // A text's own indents that leave its lines less than 6 cm, bounded by its column
      // (IndentBoundsOfAColumn): left 833, right 278, a first-line indent the left bound either way;
      // small ones and those inside table rows stay.
      {"large indents", kHead + "\\li4535\\ri3402\\fi-1134 a}", kText, "\\li1966\\ri3226\\fi-833 a"},
      {"small indents", kHead + "\\li567\\ri100\\fi283 a}", kText, "\\li1700\\ri3048\\fi283 a"},
      {"the other words of the indents", kHead + "\\lin4535\\rin3402 a}", kText, "\\lin1966\\rin3226 a"},
      {"never left of the page's margin", kHead + "\\li-5000 a}", kText, "\\li0 a"},
      {"indents inside a table row", kHead + "\\trowd\\cellx1000\\li4535\\fi-1134 a\\cell\\row}", kText,
       "\\trowd\\cellx2133\\li4535\\fi-1134 a\\cell\\row"},
      // Without a paragraph text the column is the page's width: the margin is 2 cm at most.
      {"indents on the whole page", kHead + "\\li4535\\ri3402 a}", "", "\\li850\\ri284 a"},
  };
  ExpectMerged(cases);
}

// A text's own indents are bounded by its column: the A4 page's 9637 twips less the paragraph text's
// 1133 left and 2948 right leave 5556; the margin is a fifth of that (1111, below 2 cm), three
// quarters (833) for the left indent and the rest (278) for the right one (cases in the table above).
TEST(MergeRTFText, IndentBoundsOfAColumn) {
  const TextIndentBounds bounds = TextIndentBounds::ForColumn(TRTFFiler().Page(), 1133, 2948);
  EXPECT_EQ(bounds.left, 833);
  EXPECT_EQ(bounds.right, 278);
  const TextIndentBounds page = TextIndentBounds::ForColumn(TRTFFiler().Page(), 0, 0);
  EXPECT_EQ(page.left + page.right, 1134);  // 2 cm at most
}

// Found in tenders that narrow their paragraphs with a right indent of 228 pt and end each line
// with a tab: bounded to a few millimetres, the right indent let the tabs fall inside the printed
// lines, and gaps stood in sentences and words. A paragraph's own indents stand as the text gives
// them while every line of it keeps 6 cm of its column; indents that would leave less are bounded.
TEST(MergeRTFText, OwnIndentsStandWhileEveryLineKeepsSixCentimetres) {
  const QByteArray kHead = "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}";
  const QByteArray kPage = "\\s1 \\li1133 ";            // a text without prices: 8504 wide
  const QByteArray kColumn = "\\s1 \\li1133\\ri2948 ";  // a position's text: 5556 wide
  const MergeCase cases[] = {
      {"a right indent of 228 pt", kHead + "\\ri4560 a}", kPage, "\\ri4560 a"},
      {"a label hanging 4 cm", kHead + "\\fi-2268\\li2268\\tx2268 a}", kPage, "\\fi-2268\\li3401\\tx3401 a"},
      {"6 cm left between the indents", kHead + "\\li2551\\ri2551 a}", kPage, "\\li3684\\ri2551 a"},
      // Less than 6 cm: bounded, on the page to 850 and 284.
      {"a twip less", kHead + "\\li2552\\ri2551 a}", kPage, "\\li1983\\ri284 a"},
      {"the first line less", kHead + "\\fi5103 a}", kPage, "\\fi850 a"},
      {"228 pt beside the prices", kHead + "\\ri4560 a}", kColumn, "\\ri3226 a"},
      // Each paragraph is weighed with the indents of its own format.
      {"paragraph by paragraph", kHead + "\\pard\\ri4560 a\\par\\pard\\li4000\\ri4560 b\\par}", kPage,
       "\\pard\\s1 \\li1133 \\ri4560 a\\par\\pard\\s1 \\li1133 \\li1983\\ri284 b\\par"},
  };
  ExpectMerged(cases);
}

// Text measured in twips at a size: a character is half the size wide, in a face named "Narrow" 0.8
// of that, bold a tenth more; the font names measured are kept. Installed while it lives.
class HalfEmMeasurer final : public RtfTextMeasurer {
 public:
  HalfEmMeasurer() { SetRtfTextMeasurer(this); }
  ~HalfEmMeasurer() override { SetRtfTextMeasurer(nullptr); }
  HalfEmMeasurer(const HalfEmMeasurer&) = delete;
  HalfEmMeasurer& operator=(const HalfEmMeasurer&) = delete;
  Result Measure(const QStringList& texts, const QString& font_name, TFontStyles style, int size) override {
    fonts << font_name;
    qsizetype longest = 0;
    for (const QString& text : texts) longest = std::max(longest, text.size());
    double em = size * 20.0;  // twips, measured at 1440 pixels an inch
    if (font_name.contains(QStringLiteral("Narrow"))) em *= 0.8;
    if ((style & fsBold) != 0) em *= 1.1;
    Result result;
    result.width = static_cast<int32_t>(longest * em / 2);
    result.height = static_cast<int32_t>(em);
    result.log_pix_x = result.log_pix_y = 1440;
    return result;
  }
  QStringList fonts;
};

// Found in a tender whose remarks are written one paragraph per line of their author, each with a
// right indent of 221 to 230 pt: the column left was narrower than the lines, and they broke in
// two. A right indent of the text's own gives way as far as the widest line of its paragraphs needs
// (with a fiftieth and 20 twips to spare), where the column without it has room for that line, tabs
// taken to their stops; a paragraph too wide for any column, a tab whose stop lies beyond the line
// the indent leaves, a picture, hidden text and table rows leave it.
// Here a character of 12 pt is 120 twips wide (in the narrow face 96); the text without prices is
// 8504 wide, and a line of 40 characters leaves a right indent of 9637 - 1133 - 4800 - 116 twips
// (two more, measured in thousandths of a millimetre).
TEST(MergeRTFText, ARightIndentGivesWayToTheLinesOfItsParagraphs) {
  HalfEmMeasurer measurer;
  const QByteArray kHead = "{\\rtf1\\deff0{\\fonttbl{\\f0\\fnil Arial;}{\\f1\\fnil Arial\\'20Narrow;}}\\fs24 ";
  const QByteArray kPage = "\\s1 \\li1133 ";
  const QByteArray kColumn = "\\s1 \\li1133\\ri2948 ";  // a position's text: 5556 wide
  const QByteArray c20(20, 'a'), c40(40, 'b'), c45(45, 'c'), c50(50, 'd'), c80(80, 'e');
  const MergeCase cases[] = {
      {"a line wider than the column the indent leaves", kHead + "\\ri4560 " + c40 + "\\par}", kPage,
       "\\fs24 \\ri3590 " + c40 + "\\par"},
      {"a line the column has room for", kHead + "\\ri4560 " + c20 + "\\par}", kPage,
       "\\fs24 \\ri4560 " + c20 + "\\par"},
      {"a paragraph no column keeps on one line", kHead + "\\ri4560 " + c80 + c40 + "\\par}", kPage,
       "\\fs24 \\ri4560 " + c80 + c40 + "\\par"},
      {"the widest line of the indent's paragraphs decides",
       kHead + "\\ri4560 " + c40 + "\\par " + c50 + "\\line " + c20 + "\\par}", kPage,
       "\\fs24 \\ri2366 " + c40 + "\\par " + c50 + "\\line " + c20 + "\\par"},
      {"each paragraph format weighs its own lines",
       kHead + "\\pard\\ri4560 " + c40 + "\\par\\pard\\ri4560 " + c20 + "\\par}", kPage,
       "\\fs24 \\pard\\s1 \\li1133 \\ri3590 " + c40 + "\\par\\pard\\s1 \\li1133 \\ri4560 " + c20 + "\\par"},
      {"both words of the right indent", kHead + "\\ri4560\\rin4560 " + c40 + "\\par}", kPage,
       "\\fs24 \\ri3590\\rin3590 " + c40 + "\\par"},
      {"the left indent stands", kHead + "\\li500\\ri4560 " + c40 + "\\par}", kPage,
       "\\fs24 \\li1633\\ri3090 " + c40 + "\\par"},
      {"the face the text prints in", kHead + "\\ri4560 {\\f1 " + c50 + "}\\par}", kPage,
       "\\fs24 \\ri3590 {\\f1 " + c50 + "}\\par"},
      {"escapes and unicode are a character each, hidden text none",
       kHead + "\\ri4560 " + c40.left(36) + "\\'e4\\u8364?\\{\\~{\\v " + c40 + "}\\par}", kPage,
       "\\fs24 \\ri3590 " + c40.left(36) + "\\'e4\\u8364?\\{\\~{\\v " + c40 + "}\\par"},
      {"beside the prices down to the column's own", kHead + "\\ri4560 " + c45 + "\\par}", kColumn,
       "\\fs24 \\ri2978 " + c45 + "\\par"},
      {"beside the prices a line too wide for the column", kHead + "\\ri4560 " + c50 + "\\par}", kColumn,
       "\\fs24 \\ri3226 " + c50 + "\\par"},
      {"a tab ends the lines where the indent ends them", kHead + "\\ri4560 " + c40 + "\\tab " + c20 + "\\par}", kPage,
       "\\fs24 \\ri4560 " + c40 + "\\tab " + c20 + "\\par"},
      // A tab takes the line to its next stop, measured from the page's margin: the paragraph's own
      // (moved by the column's indent), the left indent of a hanging first line, or a default stop
      // every 720 twips; the text after it stands left of, right of or with its comma at the stop.
      {"a leading tab to the paragraph's stop", kHead + "\\ri4560\\tx714 \\tab " + c40 + "\\par}", kPage,
       "\\fs24 \\ri2861\\tx1847 \\tab " + c40 + "\\par"},
      {"a tab inside the line to a default stop", kHead + "\\ri4560 " + c20 + "\\tab " + c20 + "\\par}", kPage,
       "\\fs24 \\ri3521 " + c20 + "\\tab " + c20 + "\\par"},
      {"a centred stop", kHead + "\\ri4560\\tqc\\tx3867 " + c20.left(10) + "\\tab " + c40.left(30) + "\\par}", kPage,
       "\\fs24 \\ri2704\\tqc\\tx5000 " + c20.left(10) + "\\tab " + c40.left(30) + "\\par"},
      {"a decimal stop", kHead + "\\ri4560\\tqdec\\tx3000 " + c20.left(10) + "\\tab 1234," + c20 + "\\par}", kPage,
       "\\fs24 \\ri2854\\tqdec\\tx4133 " + c20.left(10) + "\\tab 1234," + c20 + "\\par"},
      {"a hanging first line", kHead + "\\li500\\fi-500\\ri4560 -\\tab " + c40 + "\\par}", kPage,
       "\\fs24 \\li1633\\fi-500\\ri3080 -\\tab " + c40 + "\\par"},
      {"the paragraph text's stop, and a tab character", kHead + "\\ri4560 \t" + c40 + "\\par}",
       "\\s1 \\li1133\\tx2000 ", "\\fs24 \\ri2705 \t" + c40 + "\\par"},
      {"a stop beyond the line the indent leaves ends the line",
       kHead + "\\ri4560\\tx4200 " + c40.left(32) + "\\tab " + c20.left(10) + "\\par}", kPage,
       "\\fs24 \\ri4560\\tx5333 " + c40.left(32) + "\\tab " + c20.left(10) + "\\par"},
      {"a picture", kHead + "\\ri4560 " + c40 + "{\\pict\\pngblip 00}\\par}", kPage,
       "\\fs24 \\ri4560 " + c40 + "{\\pict\\pngblip 00}\\par"},
      // A number of fewer digits, written before a group still open: the group is closed whole, or,
      // a starred one without words, left out.
      {"fewer digits", kHead + "\\ri4560 " + c80.left(62) + "\\par{\\*\\fet0 ", kPage,
       "\\fs24 \\ri897 " + c80.left(62) + "\\par"},
      {"a table row's indents are its cells'", kHead + "\\trowd\\cellx5000\\intbl\\ri4560 " + c40 + "\\cell\\row}",
       kPage, "\\fs24 \\trowd\\cellx6133\\intbl\\ri4560 " + c40 + "\\cell\\row"},
  };
  ExpectMerged(cases);
  EXPECT_TRUE(measurer.fonts.contains(QStringLiteral("Arial Narrow"))) << measurer.fonts.join(u',').toStdString();
}

TEST(MergeRTFText, ForeignFontsAreAppendedAndReferencesRenumbered) {
  TRTFFiler filer;
  filer.Fonts().GetItems("Courier New", "\\fmodern");
  QByteArray result;
  filer.MergeRTFText(
      "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}{\\f1\\froman\\fcharset0\\fprq2{\\*\\panose 02020603050405020304}Times New "
      "Roman;}}\\pard\\f1 a\\f0 b\\f7 c\\par}",
      "", result);
  EXPECT_EQ(result, "\\pard\\f2 a\\f0 b\\f0 c\\par");
  EXPECT_EQ(filer.Fonts().Names(2), "Times New Roman");
  EXPECT_EQ(filer.Fonts().Families(2), "\\froman\\fcharset0\\fprq2");
  filer.MergeRTFText("{\\rtf1{\\fonttbl{\\f5\\froman\\fcharset0\\fprq2 times new roman;}}\\f5 x}", "", result);
  EXPECT_EQ(result, "\\f2 x");
  EXPECT_EQ(filer.Fonts().Count(), 3);
  // The map of a table merged before never outlives a refilled table.
  filer.Fonts().Default();
  filer.MergeRTFText("{\\rtf1{\\fonttbl{\\f5\\froman\\fcharset0\\fprq2 times new roman;}}\\f5 x}", "", result);
  EXPECT_EQ(result, "\\f1 x");
}

TEST(MergeRTFText, HostileTextsGiveABalancedDocument) {
  const MergeCase cases[] = {
      {"bin past the end", "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}x\\bin99999 ab}", "", "x\\bin3 ab}"},
      {"negative bin", "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}x\\bin-5 {y}}", "", "x\\bin0 {y}"},
      {"unclosed groups", "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}{{{a", "", "{{{a}}}"},
      {"huge numbers", "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}\\li99999999999\\ri-99999999999 \\f99999999999 x}",
       "\\li300 ", "\\li1150\\ri0 \\f0 x"},  // bounded by the column, never left of the margin
      {"stray closing brace", "{\\rtf1{\\x{\\fonttbl{\\f0\\fnil Arial;}}a}b}", "", "ab"},
      {"dangling escapes", "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}a\\'4}", "", "a4"},
      {"trailing backslash", "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}{a\\", "", "{a}"},
      {"escaped brace in a font name", "{\\rtf1{\\fonttbl{\\f0\\fnil Ar\\}ial;}}x}", "", "x"},
      // Only real groups of the result count as empty starred groups, never data or escaped braces.
      {"starred group in bin data", "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}{\\bin4 {\\* }x}", "", "{\\bin4 {\\* }x"},
      {"escaped brace before a starred text", "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}\\{\\* \\}x}", "", "\\{\\* \\}x"},
      {"word before a dropped starred group", "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}\\b{\\*\\fchars }text}", "",
       "\\b text"},
      {"unclosed starred group", "{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}a{\\*\\horzdoc ", "", "a"},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRTFFiler filer;
    QByteArray result;
    filer.MergeRTFText(c.source, c.after_pard, result);
    EXPECT_EQ(result, c.expected);
    filer.Open();
    filer.Add().Write(result);
    const QByteArray document = filer.AsString();
    EXPECT_TRUE(rtfcheck::CheckGroups(document).balanced) << document.constData();
  }
}

// Also with the lines measured, their right indent giving way.
TEST(MergeRTFText, EveryCutOfAnItemTextGivesABalancedDocument) {
  HalfEmMeasurer measurer;
  const QByteArray text =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman Times;}}\r\n"
      "{\\colortbl ;\\red255\\green0\\blue0;}\\viewkind4\\uc1\\pard\\s2\\f0\\fs20 Stahlbeton f\\'fcr "
      "{\\b Fundamente}\\par\\pard\\ri4560{\\fs24 Fundamente aus Stahlbeton C25/30 herstellen}{\\*\\fet0 }\\par"
      "\\trowd\\cellx500\\pard\\intbl {\\cf1 a}\\cell\\row\\bin3 {}}x\\par}";
  for (qsizetype cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    TRTFFiler filer;
    QByteArray result;
    filer.MergeRTFText(text.left(cut), "\\s1 \\li300 ", result);
    filer.Open();
    filer.Add().Write(result);
    EXPECT_TRUE(rtfcheck::CheckGroups(filer.AsString()).balanced);
  }
  QByteArray whole;
  TRTFFiler().MergeRTFText(text, "\\s1 \\li300 ", whole);
  // 43 characters of 120 twips: 9637 - 300 - 5160 - 123, and two in thousandths of a millimetre.
  EXPECT_TRUE(whole.contains("\\ri4055{\\fs24 Fundamente")) << whole.toStdString();
}

// The fixtures of the RTF readers and the merge's fuzz findings (item text, NUL, paragraph text; a
// paragraph text that is not balanced itself is left out, as the printouts make their own).
TEST(MergeRTFText, FixturesGiveABalancedDocument) {
  HalfEmMeasurer measurer;  // the lines measured too
  QStringList files;
  for (const QString& folder : {QStringLiteral("rtf"), QStringLiteral("rtf/fuzz"), QStringLiteral("rtf/merge")}) {
    const QDir dir(testsupport::TestDataPath(folder));
    for (const QString& name : dir.entryList(QDir::Files)) files << folder + u'/' + name;
  }
  ASSERT_FALSE(files.isEmpty());
  for (const QString& file : files) {
    SCOPED_TRACE(file.toStdString());
    const QByteArray bytes = testsupport::ReadTestData(file);
    const qsizetype split = bytes.lastIndexOf('\0');
    QByteArray after_pard = split < 0 ? QByteArray() : bytes.mid(split + 1);
    if (!rtfcheck::CheckGroups(after_pard).balanced) after_pard.clear();  // the program's own texts are
    TRTFFiler filer;
    QByteArray result;
    filer.MergeRTFText(split < 0 ? bytes : bytes.left(split), after_pard, result);
    filer.Open();
    filer.Add().Write(result);
    EXPECT_TRUE(rtfcheck::CheckGroups(filer.AsString()).balanced);
  }
}

// ---- Scratch streams --------------------------------------------------------------------------

TEST(SpillStream, MovesToATemporaryFileBeyondItsLimitWithoutLosingBytes) {
  output::internal::SpillStream stream(8);
  stream.WriteBytes("12345");
  EXPECT_FALSE(stream.Spilled());
  stream.SetPosition(2);
  stream.WriteBytes("abcdefg");  // reaches 9 bytes
  EXPECT_TRUE(stream.Spilled());
  EXPECT_EQ(stream.Position(), 9);
  EXPECT_EQ(stream.Size(), 9);
  stream.SetPosition(0);
  EXPECT_EQ(stream.ReadRest(), "12abcdefg");
}

}  // namespace
