#include "output/widgets/internal/PagedRtf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include "output/widgets/internal/PreviewPictures.h"
#include "text/RichDocument.h"
#include "text/Utils.RTF.Tree.h"
#include "text/widgets/RichDocumentBridge.h"

namespace output::widgets::internal {
namespace {

// The layout works at 96 pixels per inch, as the bridge does: one pixel is 15 twips.
constexpr double kTwipsPerPixel = 15.0;
double Px(double twips) { return twips / kTwipsPerPixel; }
constexpr double kEpsilon = 0.01;
constexpr double kSlackPixels = 2;

// Marker bookmarks the pre-pass puts into the body and takes out of the model after reading:
// the paragraph properties the model has no field for, and the first paragraph of each section.
constexpr char kKeepMark[] = "_ruzuPreviewKeep";
constexpr char kKeepNextMark[] = "_ruzuPreviewKeepNext";
constexpr char kSectionMark[] = "_ruzuPreviewSection";
// Stands for the page number in a header until the header is drawn on its page.
constexpr char kPagePlaceholder[] = "_ruzuPreviewPageNumber_";

// Paper limits: 1 inch to 50 inches; the body keeps at least half an inch each way.
constexpr int32_t kMinPaper = 1440;
constexpr int32_t kMaxPaper = 72000;
constexpr int32_t kMinBody = 720;
constexpr int32_t kMaxTableWidth = 2 * kMaxPaper;

// Our properties on Qt formats.
enum Property : int {
  kBlockFlags = QTextFormat::UserProperty + 300,  // int of BlockFlag bits
};
enum BlockFlag : int { kFlagKeep = 1, kFlagKeepNext = 2, kFlagPageBreak = 4, kFlagSeparator = 8 };

// The paint device the layout measures on: 96 dots per inch on every machine and screen, so the
// pages are the same everywhere.
QPaintDevice* LayoutDevice() {
  static QImage* device = [] {
    auto* image = new QImage(1, 1, QImage::Format_ARGB32);  // lives until the process ends
    image->setDotsPerMeterX(3780);
    image->setDotsPerMeterY(3780);
    return image;
  }();
  return device;
}

struct PageSetup {
  // RTF's defaults: US Letter, 1.25 inch left and right, 1 inch top and bottom.
  int32_t width = 12240, height = 15840, left = 1800, right = 1800, top = 1440, bottom = 1440;
  int32_t header_y = 720, footer_y = 720;
};

void ClampSetup(PageSetup& s) {
  const PageSetup defaults;
  s.width = s.width <= 0 ? defaults.width : std::clamp(s.width, kMinPaper, kMaxPaper);
  s.height = s.height <= 0 ? defaults.height : std::clamp(s.height, kMinPaper, kMaxPaper);
  auto fit = [](int32_t& a, int32_t& b, int32_t paper) {
    a = std::clamp(a, 0, paper);
    b = std::clamp(b, 0, paper);
    const int64_t room = paper - kMinBody;
    if (a + b > room) {
      const int64_t sum = static_cast<int64_t>(a) + b;
      a = static_cast<int32_t>(room * a / sum);
      b = static_cast<int32_t>(room - a);
    }
  };
  fit(s.left, s.right, s.width);
  fit(s.top, s.bottom, s.height);
  s.header_y = std::clamp(s.header_y, 0, s.height / 2);
  s.footer_y = std::clamp(s.footer_y, 0, s.height / 2);
}

// A line, rectangle or text box of a header or footer; twips.
struct Shape {
  enum class Kind : uint8_t { kLine, kRect, kTextBox };
  Kind kind = Kind::kRect;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool x_from_margin = false, y_from_margin = false;
  bool line = true;
  QByteArray text;  // the text box's RTF (a group), with the page placeholder
};

struct HeaderPart {
  QByteArray rtf;  // a complete document with the page placeholder
  std::vector<Shape> shapes;
};

struct SectionInfo {
  PageSetup setup;
  bool restart = false;
  int start = 1;
  PageNumberStyle style = PageNumberStyle::kDecimal;
  std::shared_ptr<const HeaderPart> header, footer;  // null: the previous section's
  int32_t default_tab = 720;
};

// Groups copied as they are: no text of the body (the head's tables and information) or nothing the
// pre-pass changes inside (pictures, shapes, objects).
bool IsCopiedWhole(QByteArrayView w) {
  static const char* const kWords[] = {"pict",
                                       "shp",
                                       "shpgrp",
                                       "object",
                                       "do",
                                       "shppict",
                                       "nonshppict",
                                       "stylesheet",
                                       "info",
                                       "listtable",
                                       "listoverridetable",
                                       "revtbl",
                                       "rsidtbl",
                                       "generator",
                                       "xmlnstbl",
                                       "themedata",
                                       "colorschememapping",
                                       "latentstyles",
                                       "datastore",
                                       "filetbl"};
  for (const char* word : kWords)
    if (w == QByteArrayView(word)) return true;
  return false;
}

bool IsHeaderWord(QByteArrayView w) { return w == "header" || w == "headerr"; }
bool IsFooterWord(QByteArrayView w) { return w == "footer" || w == "footerr"; }
bool IsOtherHeaderWord(QByteArrayView w) {
  return w == "headerl" || w == "headerf" || w == "footerl" || w == "footerf";
}

// Rewrites the RTF for the model reader: takes the section set-up, headers and footers out, puts
// the marker bookmarks in, replaces each field by its result, and in a header each "PAGE" field by
// the placeholder. Copies everything else byte for byte.
class Prepass {
 public:
  Prepass(QByteArrayView rtf, bool header_mode) : rtf_(rtf), tok_(rtf), header_mode_(header_mode) {
    sections_.emplace_back();
  }

  // Reads the first group of the text (the document); what follows it is ignored.
  void Run() {
    for (;;) {
      switch (tok_.Next()) {
        case RtfTokenizer::Token::kEnd:
          return;
        case RtfTokenizer::Token::kGroupStart:
          Group();
          return;
        default:
          break;  // bytes in front of the document
      }
    }
  }

  QByteArray out;
  QByteArray tables;  // the font and colour tables as they came
  std::vector<Shape> shapes;
  std::vector<SectionInfo> sections_;

 private:
  struct State {
    bool keep = false;
    bool keep_next = false;
  };

  QByteArrayView Raw() const { return rtf_.sliced(tok_.TokenStart(), tok_.Position() - tok_.TokenStart()); }

  // The word that opens the group whose "{" was just read, and whether it is starred; the position
  // stays after the "{".
  QByteArray PeekWord(bool& starred) {
    const qsizetype after = tok_.Position();
    starred = false;
    QByteArray word;
    RtfTokenizer::Token t = tok_.Next();
    if (t == RtfTokenizer::Token::kControl && tok_.Text() == QByteArrayView("*")) {
      starred = true;
      t = tok_.Next();
    }
    if (t == RtfTokenizer::Token::kControl) word = RtfControlWord(tok_.Text()).toByteArray();
    tok_.SetPosition(after);
    return word;
  }

  // The bytes of the group whose "{" was the last token, up to and including its "}".
  QByteArrayView SkipGroup(qsizetype group_start) {
    tok_.SkipGroup();
    return rtf_.sliced(group_start, tok_.Position() - group_start);
  }

  // Tokens up to the end of the current group; its "}" is copied.
  void Sequence() {
    const State saved = state_;
    for (;;) {
      switch (tok_.Next()) {
        case RtfTokenizer::Token::kEnd:
          state_ = saved;
          return;
        case RtfTokenizer::Token::kGroupEnd:
          out += '}';
          state_ = saved;
          return;
        case RtfTokenizer::Token::kGroupStart:
          Group();
          break;
        case RtfTokenizer::Token::kText:
          out += Raw();
          body_started_ = true;
          break;
        case RtfTokenizer::Token::kBinary:
          out += Raw();
          break;
        case RtfTokenizer::Token::kControl:
          Control();
          break;
      }
    }
  }

  void Group() {
    const qsizetype start = tok_.TokenStart();
    bool starred = false;
    const QByteArray word = PeekWord(starred);
    if (!header_mode_ && (IsHeaderWord(word) || IsFooterWord(word))) {
      TakeHeader(IsHeaderWord(word), SkipGroup(start));
      return;
    }
    if (!header_mode_ && IsOtherHeaderWord(word)) {
      SkipGroup(start);  // left and right pages and title pages are not told apart
      return;
    }
    if (word == "field") {
      Field();
      return;
    }
    if (word == "fonttbl" || word == "colortbl") {
      const QByteArrayView bytes = SkipGroup(start);
      out += bytes;
      tables += bytes;
      return;
    }
    if (header_mode_ && (word == "shp" || word == "shpgrp" || word == "do")) {
      TakeShape(SkipGroup(start));
      return;
    }
    if (word == "pict") {
      Picture(SkipGroup(start));
      return;
    }
    if (word == "shppict") {
      picture_shown_ = false;
      out += '{';
      Sequence();
      shape_picture_shown_ = picture_shown_;
      return;
    }
    if (word == "nonshppict" && !shape_picture_shown_) {
      // The picture for readers without shapes stands in when the shape's picture cannot be shown
      // (an enhanced metafile, say): read as the shape's picture.
      tok_.SetPosition(start);
      tok_.Next();  // "{"
      if (starred) tok_.Next();
      tok_.Next();  // the word
      out += "{\\*\\shppict";
      Sequence();
      shape_picture_shown_ = true;
      return;
    }
    if (starred || IsCopiedWhole(word)) {
      out += SkipGroup(start);
      return;
    }
    out += '{';
    Sequence();
  }

  // A picture group; bitmaps and metafiles, which the model cannot show, as PNG.
  void Picture(QByteArrayView bytes) {
    const QByteArray png = PictureAsPngBlip(bytes);
    if (!png.isEmpty()) {
      out += png;
      picture_shown_ = true;
      return;
    }
    out += bytes;
    picture_shown_ = bytes.contains(QByteArrayView("\\pngblip")) || bytes.contains(QByteArrayView("\\jpegblip"));
  }

  // A field: its result, or nothing; in a header a "PAGE" field becomes the placeholder.
  void Field() {
    QByteArray instruction;
    bool result = false;
    auto is_page = [&] {
      const QByteArray s = instruction.simplified().toUpper();
      return s == "PAGE" || s.startsWith("PAGE ") || s.startsWith("PAGE\\");
    };
    for (;;) {
      const RtfTokenizer::Token t = tok_.Next();
      if (t == RtfTokenizer::Token::kEnd || t == RtfTokenizer::Token::kGroupEnd) break;
      if (t != RtfTokenizer::Token::kGroupStart) continue;  // "\fldedit", "\fldlock", stray text
      const qsizetype start = tok_.TokenStart();
      bool starred = false;
      const QByteArray word = PeekWord(starred);
      if (word == "fldinst") {
        int depth = 1;
        while (depth > 0) {
          const RtfTokenizer::Token u = tok_.Next();
          if (u == RtfTokenizer::Token::kEnd) break;
          if (u == RtfTokenizer::Token::kGroupStart) ++depth;
          if (u == RtfTokenizer::Token::kGroupEnd) --depth;
          if (u == RtfTokenizer::Token::kText) instruction += tok_.Text();
        }
      } else if (word == "fldrslt" && !result) {
        result = true;
        if (header_mode_ && is_page()) {
          SkipGroup(start);
          out += QByteArray("{") + kPagePlaceholder + '}';
        } else {
          out += '{';
          Sequence();
        }
      } else {
        SkipGroup(start);
      }
    }
    if (!result && header_mode_ && is_page()) out += QByteArray("{") + kPagePlaceholder + '}';
  }

  void Control() {
    const QByteArrayView t = tok_.Text();
    const QByteArrayView word = RtfControlWord(t);
    const bool has_value = t.size() > word.size();
    const int value = RtfControlValue(t);
    if (header_mode_) {
      if (word != "header" && word != "footer" && word != "headerr" && word != "footerr") out += Raw();
      return;
    }
    if (word == "keep" || word == "keepn") {
      (word == "keep" ? state_.keep : state_.keep_next) = !has_value || value != 0;
      return;
    }
    if (word == "pard") {
      state_ = State();
      out += Raw();
      return;
    }
    if (word == "par" || word == "cell") {
      if (state_.keep) out += QByteArray("{\\*\\bkmkstart ") + kKeepMark + '}';
      if (state_.keep_next) out += QByteArray("{\\*\\bkmkstart ") + kKeepNextMark + '}';
      out += Raw();
      body_started_ = true;
      return;
    }
    if (word == "sect") {
      out += Raw();
      out += QByteArray("{\\*\\bkmkstart ") + kSectionMark + '}';
      SectionInfo next = head_;
      sections_.push_back(std::move(next));
      body_started_ = true;
      return;
    }
    if (word == "sectd") {
      sections_.back().setup = head_.setup;
      sections_.back().restart = head_.restart;
      sections_.back().start = head_.start;
      sections_.back().style = head_.style;
      return;
    }
    if (SectionWord(word, has_value, value, sections_.back())) {
      if (!body_started_) SectionWord(word, has_value, value, head_);
      return;
    }
    if (word == "page" || word == "trowd" || word == "intbl" || word == "row") body_started_ = true;
    out += Raw();
  }

  static bool SectionWord(QByteArrayView w, bool has_value, int v, SectionInfo& s) {
    PageSetup& p = s.setup;
    if (w == "paperw" || w == "pgwsxn") {
      p.width = v;
    } else if (w == "paperh" || w == "pghsxn") {
      p.height = v;
    } else if (w == "margl" || w == "marglsxn") {
      p.left = v;
    } else if (w == "margr" || w == "margrsxn") {
      p.right = v;
    } else if (w == "margt" || w == "margtsxn") {
      p.top = v;
    } else if (w == "margb" || w == "margbsxn") {
      p.bottom = v;
    } else if (w == "headery") {
      p.header_y = v;
    } else if (w == "footery") {
      p.footer_y = v;
    } else if (w == "pgnrestart") {
      s.restart = true;
    } else if (w == "pgncont") {
      s.restart = false;
    } else if (w == "pgnstarts" || w == "pgnstart") {
      s.start = has_value ? v : 1;
    } else if (w == "pgndec") {
      s.style = PageNumberStyle::kDecimal;
    } else if (w == "pgnucrm") {
      s.style = PageNumberStyle::kUpperRoman;
    } else if (w == "pgnlcrm") {
      s.style = PageNumberStyle::kLowerRoman;
    } else if (w == "pgnucltr") {
      s.style = PageNumberStyle::kUpperLetter;
    } else if (w == "pgnlcltr") {
      s.style = PageNumberStyle::kLowerLetter;
    } else if (w == "deftab") {
      s.default_tab = v > 0 ? std::min(v, kMaxPaper) : 720;
    } else {
      return false;
    }
    return true;
  }

  void TakeHeader(bool header, QByteArrayView bytes) {
    std::shared_ptr<const HeaderPart>& slot = header ? sections_.back().header : sections_.back().footer;
    if (slot) return;  // the first one of a section counts
    Prepass inner(bytes, true);
    inner.Run();
    auto part = std::make_shared<HeaderPart>();
    part->rtf = "{\\rtf1\\ansi\\deff0" + tables + inner.out + '}';
    part->shapes = std::move(inner.shapes);
    for (Shape& s : part->shapes)
      if (!s.text.isEmpty()) s.text = "{\\rtf1\\ansi\\deff0" + tables + s.text + '}';
    slot = std::move(part);
  }

  // A "\shp" or "\do" group of a header.
  void TakeShape(QByteArrayView bytes) {
    Shape s;
    int type = -1;
    bool has_text = false;
    bool is_line = false, is_rect = false;
    int32_t dx = 0, dy = 0, dw = 0, dh = 0;
    bool drawing_object = false;
    RtfTokenizer t(bytes);
    int depth = 0;
    QByteArray name, value, *collect = nullptr;
    int collect_depth = 0;
    for (;;) {
      const RtfTokenizer::Token k = t.Next();
      if (k == RtfTokenizer::Token::kEnd) break;
      if (k == RtfTokenizer::Token::kGroupStart) {
        const qsizetype start = t.TokenStart();
        const qsizetype after = t.Position();
        RtfTokenizer peek(bytes, after);
        QByteArray w;
        RtfTokenizer::Token p = peek.Next();
        if (p == RtfTokenizer::Token::kControl && peek.Text() == QByteArrayView("*")) p = peek.Next();
        if (p == RtfTokenizer::Token::kControl) w = RtfControlWord(peek.Text()).toByteArray();
        if (w == "shptxt" || w == "dptxbxtext") {
          t.SkipGroup();
          // The text without its destination word, as a group of its own.
          const qsizetype text_from = peek.Position();
          const qsizetype text_to = t.Position() - 1;
          if (text_to > text_from) {
            const QByteArray group = '{' + bytes.sliced(text_from, text_to - text_from).toByteArray() + '}';
            Prepass inner(group, true);
            inner.Run();
            s.text = inner.out;
            has_text = true;
          }
          (void)start;
          continue;
        }
        ++depth;
        if (w == "sn" || w == "sv") {
          collect = w == "sn" ? &name : &value;
          collect->clear();
          collect_depth = depth;
        }
        continue;
      }
      if (k == RtfTokenizer::Token::kGroupEnd) {
        if (collect != nullptr && depth == collect_depth) {
          if (collect == &value) {
            if (name == "shapeType") type = value.trimmed().toInt();
            if (name == "fLine") s.line = value.trimmed() != "0";
          }
          collect = nullptr;
        }
        --depth;
        continue;
      }
      if (k == RtfTokenizer::Token::kText) {
        if (collect != nullptr) *collect += t.Text();
        continue;
      }
      if (k != RtfTokenizer::Token::kControl) continue;
      const QByteArrayView c = t.Text();
      const QByteArrayView w = RtfControlWord(c);
      const int v = RtfControlValue(c);
      if (w == "shpleft") s.x1 = v;
      if (w == "shptop") s.y1 = v;
      if (w == "shpright") s.x2 = v;
      if (w == "shpbottom") s.y2 = v;
      if (w == "shpbxmargin" || w == "dobxmargin") s.x_from_margin = true;
      if (w == "shpbymargin" || w == "dobymargin") s.y_from_margin = true;
      if (w == "do") drawing_object = true;
      if (w == "dpx") dx = v;
      if (w == "dpy") dy = v;
      if (w == "dpxsize") dw = v;
      if (w == "dpysize") dh = v;
      if (w == "dpline") is_line = true;
      if (w == "dprect") is_rect = true;
      if (w == "dplinehollow") s.line = false;
    }
    if (drawing_object) {
      s.x1 = dx;
      s.y1 = dy;
      s.x2 = dx + dw;
      s.y2 = dy + dh;
      type = is_line ? 20 : is_rect ? 1 : -1;
    }
    if (has_text) {
      s.kind = Shape::Kind::kTextBox;
    } else if (type == 20) {
      s.kind = Shape::Kind::kLine;
    } else if (type == 1) {
      s.kind = Shape::Kind::kRect;
    } else {
      return;  // nothing we draw
    }
    for (int32_t* v : {&s.x1, &s.y1, &s.x2, &s.y2}) *v = std::clamp(*v, -kMaxPaper, 2 * kMaxPaper);
    shapes.push_back(std::move(s));
  }

  QByteArrayView rtf_;
  RtfTokenizer tok_;
  const bool header_mode_;
  State state_;
  bool body_started_ = false;
  bool picture_shown_ = false;       // the last picture group can be shown
  bool shape_picture_shown_ = true;  // the last shape picture could; true: no shape picture before
  SectionInfo head_;                 // the document's set-up, each section's start
};

// ------------------------------------------------------------------------------------------------
// From the model to a Qt document

struct ParaFlags {
  bool keep = false;
  bool keep_next = false;
};

// Borders and edges of one table row, read from its row definition; twips.
struct RowGeometry {
  int32_t left = 0;
  int32_t gap = 0;
  std::vector<int32_t> rights;
  std::vector<std::array<bool, 4>> borders;  // top, left, bottom, right per cell
  std::array<bool, 4> row_borders{};
  int32_t height = 0;  // "\trrh": at least this high (a negative value: exactly, taken as at least)
};

RowGeometry ParseRow(const RowDefinition& def) {
  RowGeometry g;
  RtfTokenizer t(def.rtf);
  std::array<bool, 4> pending{};
  int side = -1;
  bool row_side = false;
  for (;;) {
    const RtfTokenizer::Token k = t.Next();
    if (k == RtfTokenizer::Token::kEnd) break;
    if (k != RtfTokenizer::Token::kControl) continue;
    const QByteArrayView w = RtfControlWord(t.Text());
    const int v = RtfControlValue(t.Text());
    if (w == "trleft") {
      g.left = std::clamp(v, -kMaxPaper, kMaxPaper);
    } else if (w == "trrh") {
      g.height = std::clamp(std::abs(v == INT32_MIN ? 0 : v), 0, kMaxPaper);
    } else if (w == "trgaph") {
      g.gap = std::clamp(v, 0, kMaxPaper);
    } else if (w.startsWith("clbrdr") || w.startsWith("trbrdr")) {
      row_side = w.startsWith("trbrdr");
      const char c = w.size() > 6 ? w.at(6) : ' ';
      side = c == 't' ? 0 : c == 'l' ? 1 : c == 'b' ? 2 : c == 'r' ? 3 : -1;
    } else if (w.startsWith("brdr") && w != "brdrw" && w != "brdrcf" && w != "brdrsp") {
      if (side >= 0) (row_side ? g.row_borders : pending)[static_cast<size_t>(side)] = w != "brdrnone";
    } else if (w == "cellx") {
      g.rights.push_back(std::clamp(v, -kMaxPaper, kMaxTableWidth));
      g.borders.push_back(pending);
      pending = {};
      side = -1;
    }
  }
  return g;
}

// A table row as laid out: its frame and the x of its cell edges (pixels from the margin).
struct RowBox {
  QTextFrame* frame = nullptr;
  std::vector<double> edges;
  std::vector<std::array<bool, 4>> borders;
  double min_height = 0;  // pixels
};

struct BuiltDoc {
  std::unique_ptr<QTextDocument> doc;
  std::vector<RowBox> rows;
};

QTextBlockFormat SeparatorFormat() {
  QTextBlockFormat f;
  f.setLineHeight(0, QTextBlockFormat::FixedHeight);
  f.setProperty(kBlockFlags, static_cast<int>(kFlagSeparator));
  return f;
}

QTextCharFormat SeparatorChars() {
  QTextCharFormat f;
  f.setFontPointSize(1);
  return f;
}

// RTF adds the tab stops of a paragraph one by one, also ones already set (a group that repeats its
// outer stops); the layout wants them in order of position, once each (the last definition counts).
Paragraph WithSortedTabs(const Paragraph& p) {
  if (std::is_sorted(p.format.tabs.begin(), p.format.tabs.end(),
                     [](const TTab& a, const TTab& b) { return a.Twips <= b.Twips; }))
    return p;
  Paragraph sorted = p;
  TTabs& tabs = sorted.format.tabs;
  std::stable_sort(tabs.begin(), tabs.end(), [](const TTab& a, const TTab& b) { return a.Twips < b.Twips; });
  TTabs unique;
  for (const TTab& t : tabs) {
    if (!unique.empty() && unique.back().Twips == t.Twips)
      unique.back() = t;
    else
      unique.push_back(t);
  }
  tabs = std::move(unique);
  return sorted;
}

// The default stops of RTF: every `tab_twips` from the left margin after the paragraph's last stop
// (and after its left indent when its first line hangs, which is a stop of its own), up to
// `width_twips`. Qt measures its default stops from the start of the line instead, which the text's
// indent moves; so they are given to it as stops of the paragraph. But Qt measures each tab of a
// paragraph with stops against all the text after it: a paragraph of more than kMaxTabs tabs and no
// stops of its own keeps Qt's defaults, so that its layout does not take seconds.
void AddDefaultStops(ParaFormat& format, int tabs, int32_t tab_twips, double width_twips) {
  constexpr int kMaxTabs = 100;
  constexpr int kMaxDefaultStops = 100;  // beyond them (a tiny "\deftab") Qt's own defaults go on
  if (tab_twips <= 0 || tabs == 0 || (tabs > kMaxTabs && format.tabs.empty())) return;
  int32_t last = format.indent_first < 0 ? std::max(0, format.indent_left) : 0;
  for (const TTab& t : format.tabs) last = std::max(last, t.Twips);
  for (int64_t stop = (int64_t{last} / tab_twips + 1) * tab_twips, n = 0; stop <= width_twips && n < kMaxDefaultStops;
       stop += tab_twips, ++n)
    format.tabs.push_back(TTab{static_cast<int32_t>(stop), tbaLeft, tblNone});
}

// Where the next tab after `x` stops on a line laid out with `option` (pixels from the line's start).
qreal NextTabStop(const QTextOption& option, qreal x) {
  for (const QTextOption::Tab& t : option.tabs())
    if (t.position > x + kEpsilon) return t.position;
  const qreal distance = option.tabStopDistance() > 0 ? option.tabStopDistance() : 80;
  return (std::floor((x + kEpsilon) / distance) + 1) * distance;
}

// The position in the block's text where a line's trailing blanks and tabs begin; `end` when the
// line ends in neither.
int TrailingRun(const QString& text, int start, int end) {
  int run = end;
  while (run > start && (text[run - 1] == u'\t' || text[run - 1] == u' ')) --run;
  return run;
}

// Whether a line of the block but its last ends in a tab, as the document's layout laid it out.
bool EndsALineInTabs(const QTextBlock& block) {
  const QTextLayout* layout = block.layout();
  if (layout == nullptr || layout->lineCount() < 2) return false;
  const QString text = block.text();
  for (int l = 0; l + 1 < layout->lineCount(); ++l) {
    const QTextLine line = layout->lineAt(l);
    const int end = line.textStart() + line.textLength();
    const int run = TrailingRun(text, line.textStart(), end);
    if (QStringView(text).sliced(run, end - run).contains(u'\t')) return true;
  }
  return false;
}

// Word processors break a line before a tab, not after it: a tab goes to the next line with the
// text it leads to and stops there at the line's first stop; only the tabs that fit stay at the end
// of a line. Qt lets every tab at a line's end hang past it and starts the next line with the text,
// so a tender that ends its lines with tabs (one to end a line, another to reach the column of the
// next) would lose its columns. The block is laid out alone as the document's layout lays it out
// (its indents, its first line's indent and its stops at `width_px`) and a line separator goes
// before the first tab at a line's end whose stop lies beyond the line, else before the last tab
// there; again until no line ends in tabs. A line of nothing but tabs keeps them. The document
// lays the block out again afterwards.
void BreakBeforeTabs(const QTextBlock& block, const QTextOption& document_option, double width_px) {
  // Each break costs a layout of the paragraph up to it, whose tabs Qt measures against the rest of
  // the paragraph when it has stops: a paragraph gets at most so many breaks, and their layouts
  // together at most about so much work (a huge paragraph of tabbed lines keeps the rest of its
  // lines as Qt breaks them).
  constexpr int kMaxBreaks = 200;
  constexpr int64_t kMaxWork = 4'000'000;
  int64_t work = 0;
  QTextLayout* layout = block.layout();
  if (layout == nullptr) return;
  const QTextBlockFormat format = block.blockFormat();
  QTextOption option = document_option;
  option.setTabs(format.tabPositions());
  const double width = width_px - format.leftMargin() - format.rightMargin();
  for (int round = 0; round < kMaxBreaks; ++round) {
    const QString text = block.text();
    const int64_t tabs = text.count(u'\t');
    work += text.size() + (option.tabs().isEmpty() ? 0 : tabs * tabs);
    if (tabs == 0 || work > kMaxWork) return;
    layout->setTextOption(option);
    layout->beginLayout();
    int cut = -1;
    for (bool first = true; cut < 0; first = false) {
      QTextLine line = layout->createLine();
      if (!line.isValid()) break;
      line.setLineWidth(std::max(0.0, width - (first ? format.textIndent() : 0.0)));
      const int start = line.textStart();
      const int end = start + line.textLength();
      if (end >= text.size()) break;  // the last line
      const int run = TrailingRun(text, start, end);
      qreal x = line.cursorToX(run);
      int last_tab = -1;
      for (int i = run; i < end; ++i) {
        if (text[i] != u'\t') continue;
        x = NextTabStop(option, x);
        last_tab = i;
        if (x > line.width() + kEpsilon) break;
      }
      if (last_tab > start) cut = last_tab;
    }
    layout->endLayout();
    layout->clearLayout();
    if (cut < 0) return;
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + cut);
    cursor.insertText(QString(QChar::LineSeparator));
  }
}

class DocBuilder {
 public:
  DocBuilder(const RichDocument& model, const std::vector<ParaFlags>* flags, double width_px, int32_t tab_twips,
             bool show_marks)
      : model_(model), flags_(flags), width_px_(width_px), tab_twips_(tab_twips) {
    built_.doc = std::make_unique<QTextDocument>();
    QTextDocument& d = *built_.doc;
    d.setUndoRedoEnabled(false);
    d.documentLayout()->setPaintDevice(LayoutDevice());
    d.setDocumentMargin(0);
    QFont font(model.default_font);
    font.setPointSizeF(std::max(1, model.default_size) / 2.0);
    d.setDefaultFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(Px(tab_twips));
    if (show_marks) option.setFlags(QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators);
    d.setDefaultTextOption(option);
    // Two pixels of slack: a right tab or cell edge that the printouts put on the right margin itself
    // (rounded to twips) still fits on its line.
    d.setTextWidth(std::max(1.0, width_px + kSlackPixels));
    cursor_ = QTextCursor(&d);
  }

  BuiltDoc Build(size_t from, size_t to) {
    const std::vector<Paragraph>& ps = model_.paragraphs;
    bool first = true;
    bool block_ready = false;  // the cursor stands in an empty block made for the next paragraph
    for (size_t i = from; i < to;) {
      if (ps[i].row >= 0) {
        if (first || block_ready) {
          cursor_.setBlockFormat(SeparatorFormat());
          cursor_.setBlockCharFormat(SeparatorChars());
        } else {
          cursor_.insertBlock(SeparatorFormat(), SeparatorChars());
        }
        i = WriteRow(i, to);
        block_ready = true;
        first = false;
        continue;
      }
      const QTextBlockFormat bf = BlockFormat(i, WithDefaultStops(ps[i]));
      if (first || block_ready) {
        cursor_.setBlockFormat(bf);
        cursor_.setBlockCharFormat(QTextCharFormat());
      } else {
        cursor_.insertBlock(bf, QTextCharFormat());
      }
      text::widgets::ShowNumbering(cursor_.block());
      WriteInlines(ps[i]);
      first = false;
      block_ready = false;
      ++i;
    }
    BreakLinesBeforeTabs();
    ApplyRowHeights();
    return std::move(built_);
  }

 private:
  QTextBlockFormat BlockFormat(size_t index, const Paragraph& p) const {
    QTextBlockFormat f = text::widgets::QtBlockFormat(WithSortedTabs(p));
    f.clearProperty(QTextFormat::PageBreakPolicy);  // pages are ours
    int bits = p.page_break_before ? kFlagPageBreak : 0;
    if (flags_ != nullptr && index < flags_->size()) {
      if ((*flags_)[index].keep) bits |= kFlagKeep;
      if ((*flags_)[index].keep_next) bits |= kFlagKeepNext;
    }
    f.setProperty(kBlockFlags, bits);
    return f;
  }

  // Lays the document out and breaks the lines of its paragraphs (not those of table cells, which
  // keep Qt's breaks) before the tabs that end them (BreakBeforeTabs). Only the paragraphs that
  // end a line in tabs are laid out once more.
  void BreakLinesBeforeTabs() {
    QTextDocument& doc = *built_.doc;
    doc.documentLayout()->documentSize();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
      if (!EndsALineInTabs(b) || QTextCursor(b).currentTable() != nullptr) continue;
      BreakBeforeTabs(b, doc.defaultTextOption(), width_px_ + kSlackPixels);
      doc.markContentsDirty(b.position(), b.length());  // its lines were ours for a moment
    }
  }

  // The paragraph with RTF's default stops across the width of the text (AddDefaultStops).
  [[nodiscard]] Paragraph WithDefaultStops(const Paragraph& p) const {
    Paragraph with = WithSortedTabs(p);
    int tabs = 0;
    for (const Inline& in : p.inlines)
      if (in.kind == InlineKind::kText) tabs += static_cast<int>(in.text.count(u'\t'));
    AddDefaultStops(with.format, tabs, tab_twips_, width_px_ * kTwipsPerPixel);
    return with;
  }

  void WriteInlines(const Paragraph& p) {
    for (const Inline& in : p.inlines) {
      if (in.kind == InlineKind::kText) {
        QString t = in.text;
        t.replace(QChar(kSoftLineBreak), QChar(QChar::LineSeparator));
        cursor_.insertText(t, text::widgets::QtCharFormat(in.format));
      } else if (in.kind == InlineKind::kPicture && in.picture) {
        text::widgets::InsertPicture(cursor_, in.picture, in.format);
      }
      // Bookmarks and kept groups (fields, shapes, objects) draw nothing.
    }
  }

  // Rows lower than their "\trrh" get the missing height as padding below their cells: measured in
  // one layout, padded, laid out again once.
  void ApplyRowHeights() {
    QAbstractTextDocumentLayout* layout = built_.doc->documentLayout();
    bool laid_out = false, changed = false;
    for (const RowBox& row : built_.rows) {
      if (row.min_height <= 0) continue;
      if (!laid_out) {
        layout->documentSize();
        laid_out = true;
      }
      const double missing = row.min_height - layout->frameBoundingRect(row.frame).height();
      auto* table = qobject_cast<QTextTable*>(row.frame);
      if (missing < 0.5 || table == nullptr) continue;
      for (int c = 0; c < table->columns(); ++c) {
        QTextTableCell cell = table->cellAt(0, c);
        QTextTableCellFormat f = cell.format().toTableCellFormat();
        f.setBottomPadding(f.bottomPadding() + missing);
        cell.setFormat(f);
      }
      changed = true;
    }
    // The layout does not see a cell's new padding by itself.
    if (changed) built_.doc->markContentsDirty(0, built_.doc->characterCount());
  }

  // One row as a table of its own with fixed column widths: cells keep their "\cellx" edges.
  size_t WriteRow(size_t first, size_t to) {
    const std::vector<Paragraph>& ps = model_.paragraphs;
    const int row_index = ps[first].row;
    struct Cell {
      size_t first, last;
    };
    std::vector<Cell> cells;
    size_t i = first, start = first;
    while (i < to && ps[i].row == row_index) {
      if (ps[i].ends_cell) {
        cells.push_back({start, i});
        start = i + 1;
      }
      ++i;
      if (i < to && ps[i - 1].ends_cell && ps[i].row == row_index && cells.size() > 4096) break;
    }
    if (start < i) cells.push_back({start, i - 1});
    RowGeometry g = row_index < static_cast<int>(model_.rows.size())
                        ? ParseRow(model_.rows[static_cast<size_t>(row_index)])
                        : RowGeometry();
    const size_t columns = std::max<size_t>(cells.size(), 1);
    // Cells without a definition share an inch each.
    while (g.rights.size() < columns) {
      g.rights.push_back((g.rights.empty() ? g.left : g.rights.back()) + 1440);
      g.borders.push_back({});
    }
    RowBox box;
    box.min_height = Px(g.height);
    box.edges.push_back(Px(g.left));
    QList<QTextLength> widths;
    int32_t previous = g.left;
    for (size_t c = 0; c < columns; ++c) {
      const int32_t right = std::max(g.rights[c], previous);
      widths.push_back(QTextLength(QTextLength::FixedLength, Px(right - previous)));
      box.edges.push_back(Px(right));
      previous = right;
    }
    // Borders beyond the row's cells belong to the last cell.
    for (size_t c = 0; c < columns; ++c) {
      std::array<bool, 4> b = g.borders[c];
      if (g.row_borders[0]) b[0] = true;
      if (g.row_borders[2]) b[2] = true;
      if (c == 0 && g.row_borders[1]) b[1] = true;
      if (c + 1 == columns && g.row_borders[3]) b[3] = true;
      box.borders.push_back(b);
    }
    QTextTableFormat tf;
    tf.setBorder(0);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    tf.setCellSpacing(0);
    tf.setCellPadding(0);
    tf.setMargin(0);
    tf.setPadding(0);
    tf.setLeftMargin(Px(g.left));
    tf.setAlignment(Qt::AlignLeft);
    tf.setColumnWidthConstraints(widths);
    int bits = 0;
    for (size_t k = first; k < i; ++k) {
      if (flags_ != nullptr && k < flags_->size()) {
        if ((*flags_)[k].keep_next) bits |= kFlagKeepNext;
        if ((*flags_)[k].keep) bits |= kFlagKeep;
      }
    }
    if (ps[first].page_break_before) bits |= kFlagPageBreak;
    tf.setProperty(kBlockFlags, bits);
    QTextTable* table = cursor_.insertTable(1, static_cast<int>(columns), tf);
    for (size_t c = 0; c < cells.size(); ++c) {
      QTextTableCell cell = table->cellAt(0, static_cast<int>(c));
      QTextTableCellFormat cf = cell.format().toTableCellFormat();
      cf.setLeftPadding(Px(g.gap));
      cf.setRightPadding(Px(g.gap));
      cf.setTopPadding(0);
      cf.setBottomPadding(0);
      cell.setFormat(cf);
      cursor_ = cell.firstCursorPosition();
      for (size_t k = cells[c].first; k <= cells[c].last; ++k) {
        QTextBlockFormat bf = BlockFormat(k, ps[k]);
        bf.setProperty(kBlockFlags, 0);
        if (k == cells[c].first)
          cursor_.setBlockFormat(bf);
        else
          cursor_.insertBlock(bf, QTextCharFormat());
        text::widgets::ShowNumbering(cursor_.block());
        WriteInlines(ps[k]);
      }
    }
    box.frame = table;
    built_.rows.push_back(std::move(box));
    cursor_ = table->lastCursorPosition();
    cursor_.movePosition(QTextCursor::NextCharacter);
    return i;
  }

  const RichDocument& model_;
  const std::vector<ParaFlags>* flags_;
  const double width_px_;    // of the text
  const int32_t tab_twips_;  // the distance of the default stops
  BuiltDoc built_;
  QTextCursor cursor_;
};

// Lays a small document (header, footer, text box) out at `width_px`.
BuiltDoc BuildSmall(const QByteArray& rtf, double width_px, int32_t tab_twips, bool show_marks) {
  RichDocument model;
  model.LoadRTF(rtf);
  BuiltDoc built = DocBuilder(model, nullptr, width_px, tab_twips, show_marks).Build(0, model.paragraphs.size());
  built.doc->documentLayout()->documentSize();
  return built;
}

QByteArray EscapedNumber(const QString& number) {
  QByteArray out;
  for (const QChar c : number) out += c.unicode() < 128 ? QByteArray(1, static_cast<char>(c.unicode())) : "?";
  return out;
}

QByteArray WithPageNumber(const QByteArray& rtf, const QString& number) {
  QByteArray out = rtf;
  out.replace(kPagePlaceholder, EscapedNumber(number));
  return out;
}

void DrawRowBorders(QPainter& painter, const BuiltDoc& built) {
  QAbstractTextDocumentLayout* layout = built.doc->documentLayout();
  QPen pen(Qt::black);
  pen.setWidthF(Px(10));
  painter.setPen(pen);
  for (const RowBox& row : built.rows) {
    const QRectF r = layout->frameBoundingRect(row.frame);
    for (size_t c = 0; c + 1 < row.edges.size() && c < row.borders.size(); ++c) {
      const double x1 = row.edges[c], x2 = row.edges[c + 1];
      const auto& b = row.borders[c];
      if (b[0]) painter.drawLine(QPointF(x1, r.top()), QPointF(x2, r.top()));
      if (b[2]) painter.drawLine(QPointF(x1, r.bottom()), QPointF(x2, r.bottom()));
      if (b[1]) painter.drawLine(QPointF(x1, r.top()), QPointF(x1, r.bottom()));
      if (b[3]) painter.drawLine(QPointF(x2, r.top()), QPointF(x2, r.bottom()));
    }
  }
}

// Draws a laid-out document with its row borders; `clip` in the document's coordinates.
void DrawBuilt(QPainter& painter, const BuiltDoc& built, const QRectF& clip) {
  painter.save();
  painter.setClipRect(clip, Qt::IntersectClip);
  QAbstractTextDocumentLayout::PaintContext context;
  context.clip = clip;
  context.palette.setColor(QPalette::Text, Qt::black);
  built.doc->documentLayout()->draw(&painter, context);
  DrawRowBorders(painter, built);
  painter.restore();
}

// The bullet or number Qt draws in front of a list item, as text.
QString ListMarker(const QTextBlock& block) {
  const QTextList* list = block.textList();
  if (list == nullptr) return {};
  switch (list->format().style()) {
    case QTextListFormat::ListDisc:
      return QString(QChar(0x2022));
    case QTextListFormat::ListCircle:
      return QString(QChar(0x25E6));
    case QTextListFormat::ListSquare:
      return QString(QChar(0x25AA));
    default:
      return list->itemText(block);
  }
}

// The lines of a laid-out document within [top, bottom), moved by (dx, dy) pixels, in twips.
void CollectLines(const BuiltDoc& built, double top, double bottom, double dx, double dy, bool header,
                  std::vector<PageLine>& out) {
  for (QTextBlock b = built.doc->begin(); b.isValid(); b = b.next()) {
    if (b.blockFormat().intProperty(kBlockFlags) & kFlagSeparator) continue;
    const QTextLayout* layout = b.layout();
    if (layout == nullptr) continue;
    // The layout of a block in a table cell is placed relative to its cell; the bounding rectangle
    // is in document coordinates.
    const QPointF origin = built.doc->documentLayout()->blockBoundingRect(b).topLeft();
    for (int k = 0; k < layout->lineCount(); ++k) {
      const QTextLine line = layout->lineAt(k);
      const QRectF r = line.naturalTextRect().translated(origin);
      const double middle = r.center().y();
      if (middle < top || middle >= bottom) continue;
      QString text = b.text().mid(line.textStart(), line.textLength());
      int first = 0;
      while (first < text.size() && (text[first] == u'\t' || text[first] == u' ')) ++first;
      const double text_x = first < text.size() ? line.cursorToX(line.textStart() + first) + origin.x() : r.x();
      text.remove(QChar::ObjectReplacementCharacter);
      text.replace(QChar(QChar::LineSeparator), QString());
      const QRectF moved = r.translated(dx, dy);
      out.push_back({text,
                     QRectF(moved.x() * kTwipsPerPixel, moved.y() * kTwipsPerPixel, moved.width() * kTwipsPerPixel,
                            moved.height() * kTwipsPerPixel),
                     header, k == 0 ? ListMarker(b) : QString(), (text_x + dx) * kTwipsPerPixel});
    }
  }
}

QString Roman(int n) {
  static const std::pair<int, const char*> kDigits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                                                        {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                                                        {5, "v"},    {4, "iv"},   {1, "i"}};
  QString out;
  for (const auto& [value, digits] : kDigits) {
    while (n >= value) {
      out += QLatin1StringView(digits);
      n -= value;
    }
  }
  return out;
}

}  // namespace

QString FormatPageNumber(int number, PageNumberStyle style) {
  if (number < 1 || style == PageNumberStyle::kDecimal) return QString::number(number);
  switch (style) {
    case PageNumberStyle::kUpperRoman:
      return number < 4000 ? Roman(number).toUpper() : QString::number(number);
    case PageNumberStyle::kLowerRoman:
      return number < 4000 ? Roman(number) : QString::number(number);
    case PageNumberStyle::kUpperLetter:
    case PageNumberStyle::kLowerLetter: {
      // a..z, then aa..zz, ...: the letter repeated once more every 26 pages.
      const int repeat = std::min((number - 1) / 26 + 1, 100);
      const QChar letter(
          static_cast<char16_t>((style == PageNumberStyle::kUpperLetter ? u'A' : u'a') + (number - 1) % 26));
      return QString(repeat, letter);
    }
    default:
      return QString::number(number);
  }
}

// ------------------------------------------------------------------------------------------------

struct PagedRtf::Impl {
  struct Section {
    SectionInfo info;
    BuiltDoc body;
    std::shared_ptr<const HeaderPart> header, footer;
    double header_height = 0, footer_height = 0;  // pixels, laid out once with a placeholder number
    double body_top = 0, body_height = 0;         // pixels from the paper's top
  };
  struct Page {
    int section = 0;
    double y_start = 0, y_end = 0;  // body range in the section's document, pixels
    int number = 1;
  };

  std::vector<Section> sections;
  std::vector<Page> pages;
  bool show_marks = false;

  void DrawPart(QPainter& painter, const Section& s, const HeaderPart& part, const QString& number, bool footer) const;
  void PartLines(const Section& s, const HeaderPart& part, const QString& number, bool footer,
                 std::vector<PageLine>& out) const;
  [[nodiscard]] double PartTop(const Section& s, bool footer, double height) const {
    const PageSetup& p = s.info.setup;
    return footer ? Px(p.height - p.footer_y) - height : Px(p.header_y);
  }
};

PagedRtf::PagedRtf() = default;
PagedRtf::~PagedRtf() = default;

void PagedRtf::Load(const QByteArray& rtf) {
  rtf_ = rtf;
  Layout();
}

void PagedRtf::SetShowMarks(bool show) {
  if (show == show_marks_) return;
  show_marks_ = show;
  if (impl_) Layout();
}

int PagedRtf::PageCount() const { return impl_ ? static_cast<int>(impl_->pages.size()) : 0; }

QSizeF PagedRtf::PageSizeTwips(int page) const {
  const PageSetup& s = impl_->sections[static_cast<size_t>(impl_->pages[static_cast<size_t>(page)].section)].info.setup;
  return QSizeF(s.width, s.height);
}

QString PagedRtf::PageNumberText(int page) const {
  const Impl::Page& p = impl_->pages[static_cast<size_t>(page)];
  return FormatPageNumber(p.number, impl_->sections[static_cast<size_t>(p.section)].info.style);
}

void PagedRtf::Layout() {
  auto impl = std::make_unique<Impl>();
  impl->show_marks = show_marks_;
  Prepass pre(rtf_, false);
  const bool is_rtf = rtf_.trimmed().startsWith("{\\rtf");
  if (is_rtf) pre.Run();
  RichDocument model;
  model.LoadRTF(is_rtf ? pre.out : rtf_);

  // Marks out of the model: flags per paragraph, the first paragraph of each further section.
  std::vector<ParaFlags> flags(model.paragraphs.size());
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < model.paragraphs.size(); ++i) {
    auto& inlines = model.paragraphs[i].inlines;
    for (auto it = inlines.begin(); it != inlines.end();) {
      if (it->kind != InlineKind::kBookmarkStart) {
        ++it;
        continue;
      }
      if (it->text == QLatin1StringView(kKeepMark)) {
        flags[i].keep = true;
      } else if (it->text == QLatin1StringView(kKeepNextMark)) {
        flags[i].keep_next = true;
      } else if (it->text == QLatin1StringView(kSectionMark)) {
        if (i > 0) starts.push_back(i);
      } else {
        ++it;
        continue;
      }
      it = inlines.erase(it);
    }
  }
  std::vector<SectionInfo>& infos = pre.sections_;
  // A document that ends with a section break has an empty last section: no page for it.
  while (starts.size() > 1 && starts.size() <= infos.size()) {
    bool empty = true;
    for (size_t i = starts.back(); i < model.paragraphs.size() && empty; ++i)
      empty = model.paragraphs[i].inlines.empty() && model.paragraphs[i].row < 0;
    const SectionInfo& last = infos[starts.size() - 1];
    if (!empty || last.header || last.footer) break;
    starts.pop_back();
  }
  starts.push_back(model.paragraphs.size());

  std::shared_ptr<const HeaderPart> header, footer;
  int number = 1;
  for (size_t k = 0; k + 1 < starts.size(); ++k) {
    Impl::Section s;
    s.info = k < infos.size() ? infos[k] : (infos.empty() ? SectionInfo() : infos.back());
    ClampSetup(s.info.setup);
    const PageSetup& p = s.info.setup;
    if (s.info.header) header = s.info.header;
    if (s.info.footer) footer = s.info.footer;
    s.header = header;
    s.footer = footer;
    const double part_width = Px(p.width - p.left - p.right);
    if (s.header)
      s.header_height =
          BuildSmall(WithPageNumber(s.header->rtf, QStringLiteral("0")), part_width, s.info.default_tab, show_marks_)
              .doc->documentLayout()
              ->documentSize()
              .height();
    if (s.footer)
      s.footer_height =
          BuildSmall(WithPageNumber(s.footer->rtf, QStringLiteral("0")), part_width, s.info.default_tab, show_marks_)
              .doc->documentLayout()
              ->documentSize()
              .height();
    const double paper_h = Px(p.height);
    s.body_top = std::max(Px(p.top), s.header ? Px(p.header_y) + s.header_height : 0.0);
    const double body_bottom =
        std::min(paper_h - Px(p.bottom), s.footer ? paper_h - Px(p.footer_y) - s.footer_height : paper_h);
    // A header or footer that fills the page leaves the body half an inch.
    s.body_height = std::max(body_bottom - s.body_top, Px(kMinBody));
    s.body_top = std::min(s.body_top, paper_h - s.body_height);
    s.body = DocBuilder(model, &flags, part_width, s.info.default_tab, show_marks_).Build(starts[k], starts[k + 1]);
    QAbstractTextDocumentLayout* layout = s.body.doc->documentLayout();
    const double doc_height = layout->documentSize().height();

    // Units of pagination: lines of paragraphs (all lines of a kept paragraph as one) and rows.
    struct Unit {
      double top = 0, bottom = 0;
      bool glue_next = false;
      bool break_before = false;
    };
    std::vector<Unit> units;
    QTextFrame* root = s.body.doc->rootFrame();
    for (auto it = root->begin(); !it.atEnd(); ++it) {
      if (QTextFrame* frame = it.currentFrame()) {
        const int bits = frame->frameFormat().intProperty(kBlockFlags);
        units.push_back(
            {layout->frameBoundingRect(frame).top(), 0, (bits & kFlagKeepNext) != 0, (bits & kFlagPageBreak) != 0});
        continue;
      }
      const QTextBlock b = it.currentBlock();
      const int bits = b.blockFormat().intProperty(kBlockFlags);
      if (bits & kFlagSeparator) continue;
      const QRectF r = layout->blockBoundingRect(b);
      const QTextLayout* tl = b.layout();
      const int lines = tl != nullptr ? tl->lineCount() : 0;
      const bool keep_next = (bits & kFlagKeepNext) != 0;
      if (lines <= 1 || (bits & kFlagKeep)) {
        units.push_back({r.top(), 0, keep_next, (bits & kFlagPageBreak) != 0});
        continue;
      }
      for (int l = 0; l < lines; ++l) {
        const double top = l == 0 ? r.top() : tl->position().y() + tl->lineAt(l).y();
        units.push_back({top, 0, l + 1 == lines && keep_next, l == 0 && (bits & kFlagPageBreak) != 0});
      }
    }
    for (size_t u = 0; u < units.size(); ++u)
      units[u].bottom =
          u + 1 < units.size() ? std::max(units[u + 1].top, units[u].top) : std::max(doc_height, units[u].top);

    // Pages: a group of glued units that does not fit goes to the next page when it fits on one;
    // a unit taller than a page stands alone and is cut.
    const double h = s.body_height;
    const size_t first_page = impl->pages.size();
    const int section_index = static_cast<int>(impl->sections.size());
    double start = units.empty() ? 0.0 : units.front().top;
    bool has_content = false;
    auto open = [&](double y) {
      if (impl->pages.size() > first_page) impl->pages.back().y_end = y;
      impl->pages.push_back({section_index, y, y, 0});
      start = y;
      has_content = false;
    };
    open(start);
    for (size_t u = 0; u < units.size(); ++u) {
      const Unit& unit = units[u];
      if (has_content && unit.break_before) open(unit.top);
      if (has_content && (u == 0 || !units[u - 1].glue_next)) {
        size_t j = u;
        while (j + 1 < units.size() && units[j].glue_next && !units[j + 1].break_before) ++j;
        if (units[j].bottom - start > h + kEpsilon && units[j].bottom - unit.top <= h + kEpsilon) open(unit.top);
      }
      if (has_content && unit.bottom - start > h + kEpsilon) open(unit.top);
      has_content = true;
      if (unit.bottom - start > h + kEpsilon && u + 1 < units.size()) open(units[u + 1].top);
    }
    impl->pages.back().y_end = units.empty() ? doc_height : std::max(units.back().bottom, impl->pages.back().y_start);

    // Page numbers.
    const bool restart = section_index == 0 || s.info.restart;
    number = restart ? s.info.start : number;
    for (size_t n = first_page; n < impl->pages.size(); ++n) impl->pages[n].number = number++;
    impl->sections.push_back(std::move(s));
  }
  impl_ = std::move(impl);
}

void PagedRtf::Impl::DrawPart(QPainter& painter, const Section& s, const HeaderPart& part, const QString& number,
                              bool footer) const {
  const PageSetup& p = s.info.setup;
  const double width = Px(p.width - p.left - p.right);
  const BuiltDoc built = BuildSmall(WithPageNumber(part.rtf, number), width, s.info.default_tab, show_marks);
  const double height = built.doc->documentLayout()->documentSize().height();
  painter.save();
  painter.translate(Px(p.left), PartTop(s, footer, height));
  DrawBuilt(painter, built, QRectF(-Px(p.left), 0, Px(p.width), height));
  painter.restore();
  for (const Shape& shape : part.shapes) {
    const double ox = shape.x_from_margin ? Px(p.left) : 0, oy = shape.y_from_margin ? Px(p.top) : 0;
    const QPointF a(ox + Px(shape.x1), oy + Px(shape.y1)), b(ox + Px(shape.x2), oy + Px(shape.y2));
    QPen pen(Qt::black);
    pen.setWidthF(Px(15));
    painter.setPen(shape.line ? pen : QPen(Qt::NoPen));
    painter.setBrush(Qt::NoBrush);
    switch (shape.kind) {
      case Shape::Kind::kLine:
        painter.drawLine(a, b);
        break;
      case Shape::Kind::kRect:
        painter.drawRect(QRectF(a, b).normalized());
        break;
      case Shape::Kind::kTextBox: {
        const QRectF box = QRectF(a, b).normalized();
        if (shape.line) painter.drawRect(box);
        const BuiltDoc text =
            BuildSmall(WithPageNumber(shape.text, number), box.width(), s.info.default_tab, show_marks);
        painter.save();
        painter.translate(box.topLeft());
        DrawBuilt(painter, text, QRectF(0, 0, box.width(), box.height()));
        painter.restore();
        break;
      }
    }
  }
}

void PagedRtf::Impl::PartLines(const Section& s, const HeaderPart& part, const QString& number, bool footer,
                               std::vector<PageLine>& out) const {
  const PageSetup& p = s.info.setup;
  const BuiltDoc built =
      BuildSmall(WithPageNumber(part.rtf, number), Px(p.width - p.left - p.right), s.info.default_tab, show_marks);
  const double height = built.doc->documentLayout()->documentSize().height();
  CollectLines(built, 0, height, Px(p.left), PartTop(s, footer, height), true, out);
  for (const Shape& shape : part.shapes) {
    if (shape.kind != Shape::Kind::kTextBox) continue;
    const double ox = shape.x_from_margin ? Px(p.left) : 0, oy = shape.y_from_margin ? Px(p.top) : 0;
    const QRectF box =
        QRectF(QPointF(ox + Px(shape.x1), oy + Px(shape.y1)), QPointF(ox + Px(shape.x2), oy + Px(shape.y2)))
            .normalized();
    const BuiltDoc text = BuildSmall(WithPageNumber(shape.text, number), box.width(), s.info.default_tab, show_marks);
    CollectLines(text, 0, box.height(), box.x(), box.y(), true, out);
  }
}

void PagedRtf::PaintPage(QPainter& painter, int page, const QRectF& target) const {
  if (!impl_ || page < 0 || page >= PageCount()) return;
  const Impl::Page& pg = impl_->pages[static_cast<size_t>(page)];
  const Impl::Section& s = impl_->sections[static_cast<size_t>(pg.section)];
  const PageSetup& p = s.info.setup;
  painter.save();
  painter.fillRect(target, Qt::white);
  painter.translate(target.topLeft());
  painter.scale(target.width() / Px(p.width), target.height() / Px(p.height));
  painter.setClipRect(QRectF(0, 0, Px(p.width), Px(p.height)), Qt::IntersectClip);
  const QString number = PageNumberText(page);
  if (s.header) impl_->DrawPart(painter, s, *s.header, number, false);
  if (s.footer) impl_->DrawPart(painter, s, *s.footer, number, true);
  const double bottom = std::min(pg.y_end, pg.y_start + s.body_height);
  painter.translate(Px(p.left), s.body_top - pg.y_start);
  DrawBuilt(painter, s.body, QRectF(-Px(p.left), pg.y_start, Px(p.width), bottom - pg.y_start));
  painter.restore();
}

std::vector<PageLine> PagedRtf::PageLines(int page) const {
  std::vector<PageLine> out;
  if (!impl_ || page < 0 || page >= PageCount()) return out;
  const Impl::Page& pg = impl_->pages[static_cast<size_t>(page)];
  const Impl::Section& s = impl_->sections[static_cast<size_t>(pg.section)];
  const QString number = PageNumberText(page);
  if (s.header) impl_->PartLines(s, *s.header, number, false, out);
  if (s.footer) impl_->PartLines(s, *s.footer, number, true, out);
  const double bottom = std::min(pg.y_end, pg.y_start + s.body_height);
  CollectLines(s.body, pg.y_start, bottom, Px(s.info.setup.left), s.body_top - pg.y_start, false, out);
  return out;
}

}  // namespace output::widgets::internal
