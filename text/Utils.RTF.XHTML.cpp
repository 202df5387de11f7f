/*
 * Converts between an XHTML node tree and an RTF item tree, in both directions. Reading walks the
 * XHTML recursively and appends controls and text to the group in FCurrent, while a change event
 * on FStack turns format changes into control words. Writing walks the RTF items, feeds their
 * values into the same FStack, and creates table cells, paragraphs, spans and text nodes at the
 * moment content needs them. SetSourceNode and SetTargetNode run their conversion at once, so
 * options such as the default font have to be set before them. Both directions refill FImages'
 * owner state from scratch, and neither may run inside the other because they share FStack and its
 * event.
 */
#include "text/Utils.RTF.XHTML.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <tuple>
#include <utility>

#include "foundation/Stream.h"
#include "foundation/Utf8.h"
#include "foundation/Utils.Crypt.h"
#include "text/Utils.RTF.Hlp.h"
#include "text/Utils.RTF.Tree.h"
#include "text/internal/Ascii.h"
#include "text/internal/Cp1252.h"
#include "text/internal/RtfControls.h"

using text::internal::DecodeCp1252;
using text::internal::EncodeCp1252;
using text::internal::kMaxFontHalfPoints;
using text::internal::kMaxTwips;

namespace {

// Switches a stack's change event off for the lifetime of the guard.
class EventsOff {
 public:
  // A moved-from handler is left in an unspecified state, so the event is also cleared explicitly;
  // without that the stack might still call something.
  explicit EventsOff(TFormatStack& stack) : stack_(stack), saved_(std::move(stack.OnChanged)) {
    stack_.OnChanged = nullptr;
  }
  // Two guards on the same saved handler would both put it back, the second one with an emptied
  // handler, so copying is ruled out.
  EventsOff(const EventsOff&) = delete;
  EventsOff& operator=(const EventsOff&) = delete;
  ~EventsOff() { stack_.OnChanged = std::move(saved_); }

 private:
  TFormatStack& stack_;
  TFMTChangeEvent saved_;
};

// Elements and groups nested deeper than this are read and written flat (text, line breaks and
// control words, without opening groups or formats), so hostile nesting cannot exhaust the stack.
constexpr int kMaxNesting = 200;

// Distinct style attributes (and style effects) remembered per text.
constexpr size_t kMaxCachedStyles = 32;

// A control word from a string literal of the program, without copying it.
QByteArray Word(const char* literal) { return QByteArray::fromRawData(literal, qstrlen(literal)); }

// Joins a control word and its number, so "fs" with 24 gives "fs24". The number can take 11
// characters, which leaves 21 of the 32 bytes for the word.
QByteArray Ctrl(const char* word, int value) {
  char buffer[32];
  const size_t length = std::strlen(word);
  std::memcpy(buffer, word, length);
  // to_chars writes no terminating zero, so the length of the result comes from the end pointer it
  // returns.
  const auto [end, error] = std::to_chars(buffer + length, buffer + sizeof buffer, value);
  (void)error;  // 11 characters always fit behind a control word of the program
  return QByteArray(buffer, end - buffer);
}

bool IsWhiteSpaceText(XmlNode node) {
  return (node.Type() == XmlNodeType::kText || node.Type() == XmlNodeType::kCData) && node.Text().trimmed().isEmpty();
}

// True when nothing but white-space text follows `node` among its siblings.
bool IsLastContent(XmlNode node) {
  // Comments and processing instructions are passed over. An element counts as content even when
  // it is empty.
  for (XmlNode next = node.NextSibling(); next; next = next.NextSibling()) {
    if (next.Type() == XmlNodeType::kComment || next.Type() == XmlNodeType::kProcessingInstruction) continue;
    if (!IsWhiteSpaceText(next)) return false;
  }
  return true;
}

bool IsListStyle(QStringView word) {
  static const char16_t* const kStyles[] = {u"circle",      u"disc",        u"square",      u"upper-roman", u"decimal",
                                            u"lower-roman", u"lower-alpha", u"upper-alpha", u"none"};
  for (const char16_t* s : kStyles) {
    if (word.compare(QStringView(s), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

}  // namespace

// The style texts written last: texts repeat a few paragraph and span formats, and building a style
// text costs more than comparing the fields it is made of.
struct TXHTMLconv::TStyleTexts {
  struct Key {
    QString name;
    int32_t size, width, margin_left, margin_top, margin_bottom, margin_right, indent;
    TColor color, back;
    uint8_t styles, vert_align, hor_align;
    // Compares with a format's fields directly, so a hit builds no key.
    bool Matches(const TFormat& f) const {
      // The numbers are compared first and the name last, so that a miss is usually settled
      // without a string comparison.
      return size == f.Size() && styles == f.Styles() && color == f.Color() && back == f.BackGround() &&
             width == f.Width() && margin_left == f.MarginLeft() && margin_top == f.MarginTop() &&
             margin_bottom == f.MarginBottom() && margin_right == f.MarginRight() && indent == f.Indent() &&
             vert_align == uint8_t(f.VertAlign()) && hor_align == uint8_t(f.HorAlign()) && name == f.Name();
    }
  };
  // The values are matched to the members by position. Many neighbours have the same type, so an
  // order that differs from the declaration in Key would compile and mix up fields.
  static Key KeyOf(const TFormat& f) {
    return Key{f.Name(),
               f.Size(),
               f.Width(),
               f.MarginLeft(),
               f.MarginTop(),
               f.MarginBottom(),
               f.MarginRight(),
               f.Indent(),
               f.Color(),
               f.BackGround(),
               f.Styles(),
               uint8_t(f.VertAlign()),
               uint8_t(f.HorAlign())};
  }
  static constexpr size_t kMax = 16;

  // The returned reference points into the vector and holds until the next call that inserts or
  // erases, so the caller has to use it at once.
  const QByteArray& Paragraph(const TFormat& format) {
    for (const auto& [key, text] : paragraphs) {
      if (key.Matches(format)) return text;
    }
    // The entry inserted first is dropped; a hit does not move an entry back. With 16 entries
    // stored, the 17th format pushes out the first.
    if (paragraphs.size() >= kMax) paragraphs.erase(paragraphs.begin());
    paragraphs.emplace_back(KeyOf(format), format.Style().toUtf8());
    return paragraphs.back().second;
  }
  // The text is the difference between two formats, so both belong to the key: the same format
  // needs another text under another reference. An empty text is a valid result and is cached too.
  const QByteArray& Span(const TFormat& format, const TFormat& reference) {
    for (const auto& [key, ref, text] : spans) {
      if (key.Matches(format) && ref.Matches(reference)) return text;
    }
    if (spans.size() >= kMax) spans.erase(spans.begin());
    spans.emplace_back(KeyOf(format), KeyOf(reference), format.SpanStyleAgainst(&reference).toUtf8());
    return std::get<2>(spans.back());
  }

  std::vector<std::pair<Key, QByteArray>> paragraphs;  // UTF-8, as the DOM stores it
  std::vector<std::tuple<Key, Key, QByteArray>> spans;
};

// What is known of one table column: style and attributes are merged from the column elements or
// taken from a cell, while Align is filled in later, when ReadTable works out the positions.
struct TXHTMLconv::TColRec {
  QString Style;
  QStringList Attr;  // name=value lines
  THorAlign Align = haLeft;
  TXBorder Border;
};

// With a null argument the converter creates its own tree and deletes it in the destructor. A tree
// passed in stays with the caller, who has to keep it alive while the converter uses it.
TXHTMLconv::TXHTMLconv(TRTFTree* rtf)
    : FRTF(rtf ? rtf : new TRTFTree()),
      FOwnsRTF(rtf == nullptr),
      FStyleTexts(std::make_unique<TStyleTexts>()),
      FWalker(std::make_unique<text::internal::RtfGroupWalker>()) {}

// The handler set on FStack captures this object, so it is taken off before the members are
// destroyed.
TXHTMLconv::~TXHTMLconv() {
  FStack.OnChanged = nullptr;
  FXStack.OnChanged = nullptr;
  if (FOwnsRTF) delete FRTF;
}

QString TXHTMLconv::RTF() const { return FRTF->RTFW(); }
void TXHTMLconv::SetRTF(const QString& rtf) { FRTF->SetRTFW(rtf); }

// Entries are stored as a kind letter, a colon and the source. "r:" marks a reference and "d:"
// data; anything else, an index out of range included, reads as a URL.
TImageKind TXHTMLconv::ImageKind(int index) const {
  if (index < 0 || index >= ImageCount()) return ikURL;
  const QString& entry = FImages[index];
  const qsizetype colon = entry.indexOf(u':');
  // Without a colon the view is empty, which matches neither letter and falls through to ikURL.
  const QStringView kind = QStringView(entry).first(colon < 0 ? 0 : colon);
  if (kind == u"r") return ikReferenz;
  if (kind == u"d") return ikData;
  return ikURL;
}

// The entry is cut at its first colon, so colons within the source survive: "u:a:b" gives "a:b".
// An index out of range gives an empty string.
QString TXHTMLconv::ImageSource(int index) const {
  if (index < 0 || index >= ImageCount()) return {};
  const QString& entry = FImages[index];
  const qsizetype colon = entry.indexOf(u':');
  return colon < 0 ? QString() : entry.mid(colon + 1);
}

std::vector<TImage> TXHTMLconv::Images() const {
  std::vector<TImage> images;
  for (int i = 0; i < ImageCount(); ++i) images.push_back({ImageKind(i), ImageSource(i)});
  return images;
}

// ===================================================================================================
// Reading XHTML into RTF

void TXHTMLconv::SetSourceNode(XmlNode node) {
  // Setting a node converts it immediately and replaces the RTF content. A null node is merely
  // stored and leaves the tree and the image list as they are.
  FSourceNode = node;
  if (node) ReadXHTML();
}

// Both overloads append to the end of the current group, so FCurrent has to be set first.
void TXHTMLconv::AddControl(const QByteArray& control) const { FCurrent->AddControl(control); }
void TXHTMLconv::AddControl(const char* word, int value) const { FCurrent->AddControl(Ctrl(word, value)); }

void TXHTMLconv::ReadXHTML() {
  FImages.clear();
  // The remembered effects contain font and colour numbers of the previous document and point into
  // FEffectFormats, so the three stores are emptied together.
  FStyleCache.clear();
  FStyleEffects.clear();
  FEffectFormats.Clear();
  // The event stays off while the base format is set up; otherwise the defaults themselves would
  // be written as format changes.
  FStack.OnChanged = nullptr;
  FStack.Reset();
  {
    // The stack starts from the document's default font and size, so that a style naming them
    // writes nothing and one naming others writes the change.
    TFormat& base = FStack.Format();
    // FDefFontSize is in points and the format counts half points: 12 becomes 24, and 0 is raised
    // to 1 and becomes 2.
    base.SetName(FDefFontName.isEmpty() ? QStringLiteral("Arial") : FDefFontName);
    base.SetSize(2 * std::clamp<int32_t>(FDefFontSize, 1, kMaxFontHalfPoints / 2));
  }
  FRTF->SetDefFontName(EncodeCp1252(FDefFontName));
  FRTF->AddStdRTF();
  // No event reports the base size, so its control is written by hand. Later size changes are
  // measured against it.
  FRTF->Item()->AddControl(Ctrl("fs", FStack.Format().Size()));
  FCurrent = FRTF->Item();
  FInSpan = false;
  FInXTable = false;
  FLevelIn = 0;
  // From here on a change to the top format appends a control to whichever group FCurrent names at
  // that moment.
  FStack.OnChanged = [this](TFormat& format, TFMTLastChange change) { FormatToRTF(format, change); };
  // The conversion covers the children of the source node; its own name and style are not looked
  // at.
  ReadChildren(FSourceNode, false);
  FStack.OnChanged = nullptr;
}

// Texts repeat the same few style attributes on every span; each is parsed once per conversion.
void TXHTMLconv::ApplyStyle(const char* css_utf8) {
  if (*css_utf8 == '\0') return;
  int index = -1;
  // A linear search is enough, as the cache holds at most kMaxCachedStyles entries. The raw
  // attribute text is the key, so two spellings of one style take two entries.
  for (size_t i = 0; i < FStyleCache.size(); ++i) {
    if (std::strcmp(FStyleCache[i].first.constData(), css_utf8) == 0) {
      index = static_cast<int>(i);
      break;
    }
  }
  if (index < 0) {
    TStyles styles(QString::fromUtf8(css_utf8));
    // With the cache full the style is parsed and applied, but neither it nor its effect is
    // remembered.
    if (FStyleCache.size() >= kMaxCachedStyles) {
      FStack.Format().ApplyStyles(styles);
      return;
    }
    FStyleCache.emplace_back(QByteArray(css_utf8), std::move(styles));
    index = static_cast<int>(FStyleCache.size() - 1);
  }
  TFormat& format = FStack.Format();
  // The same style on the same format has the same effect within one text (font and colour table
  // entries keep their numbers): the result and the controls written are replayed.
  for (const StyleEffect& effect : FStyleEffects) {
    // The starting format belongs to the key because a style writes controls just for what it
    // changes: bold on text that is already bold writes nothing, on plain text it writes "b".
    if (effect.style == index && effect.before->SameFields(format)) {
      // The replay depends on CopyFrom raising no change event, since the controls are added by
      // hand right after it and would otherwise appear twice.
      format.CopyFrom(*effect.after);
      for (const QByteArray& control : effect.controls) FCurrent->AddControl(control);
      return;
    }
  }
  // ApplyStyles writes through the event to the end of this group, so the items from this position
  // on are exactly the controls of this style.
  const int first_new = FCurrent->Count();
  StyleEffect effect;
  effect.style = index;
  // When the effect list is full, effect.before stays null. That is the sign below to apply the
  // style without recording it.
  if (FStyleEffects.size() < kMaxCachedStyles) {
    // The pointer is kept while more formats are pushed, so the formats in FEffectFormats must not
    // move when it grows.
    effect.before = &FEffectFormats.Push();
    effect.before->CopyFrom(format);
  }
  format.ApplyStyles(FStyleCache[size_t(index)].second);
  if (!effect.before) return;
  effect.after = &FEffectFormats.Push();
  effect.after->CopyFrom(format);
  // The texts are copied out of the new items, so a replay creates fresh controls in another
  // group.
  for (int i = first_new; i < FCurrent->Count(); ++i) effect.controls.push_back(FCurrent->Items(i)->Text());
  FStyleEffects.push_back(std::move(effect));
}

// Opens a format level and an RTF group together. An RTF group inherits the formatting around it,
// so the push must not write controls, and the event is off for it.
void TXHTMLconv::OpenGroup() {
  {
    EventsOff off(FStack);
    FStack.Push();
  }
  FCurrent = FCurrent->AddGroup();
}

// Counterpart of OpenGroup; the two have to be paired, or formats and groups drift apart. The root
// has no parent, so FCurrent stays on it.
void TXHTMLconv::CloseGroup() {
  FStack.Pop();
  if (FCurrent->Parent()) FCurrent = FCurrent->Parent();
}

// Change handler while reading: writes the new value of the one property that changed into the
// current group.
void TXHTMLconv::FormatToRTF(TFormat& format, TFMTLastChange change) {
  if (!FCurrent) return;
  // Switching on writes the bare word and switching off adds a zero, so bold gives "b" and then
  // "b0".
  auto style_control = [&](const char* word, int index) {
    AddControl(format.FontStylePart(index) ? Word(word) : QByteArray(word) + '0');
  };
  switch (change) {
    case flcName:
      // EnsureFont supplies the number of the font in the document's font table, and the control
      // refers to the font by that number.
      AddControl("f", FRTF->EnsureFont(EncodeCp1252(format.Name())));
      break;
    case flcColor:
      // The upper byte is masked off, so the colour table gets the 24 colour bits alone.
      AddControl("cf", FRTF->EnsureColor(uint32_t(format.Color()) & 0xFFFFFF));
      break;
    case flcBack:
      AddControl("cb", FRTF->EnsureColor(uint32_t(format.BackGround()) & 0xFFFFFF));
      break;
    case flcSize:
      AddControl("fs", format.Size());
      break;
    case flcStylesBold:
      style_control("b", 0);
      break;
    case flcStylesItalic:
      style_control("i", 1);
      break;
    case flcStylesUnderline:
      style_control("ul", 2);
      break;
    case flcStylesStrikeOut:
      style_control("strike", 3);
      break;
    case flcVAlign:
      // Any position other than sub and super is written as the control that ends both.
      AddControl(format.VertAlign() == vaSub     ? QByteArrayLiteral("sub")
                 : format.VertAlign() == vaSuper ? QByteArrayLiteral("super")
                                                 : QByteArrayLiteral("nosupersub"));
      break;
    case flcHAlign: {
      // The alignment value is the index, so the words must keep the order of THorAlign: left,
      // centre, right, justified.
      static const char* const kWords[] = {"ql", "qc", "qr", "qj"};
      AddControl(Word(kWords[format.HorAlign()]));
      break;
    }
    case flcMLeft:
      // Inside a table cell the left and right margins write no paragraph indent. ReadTable
      // therefore has to set FInTable before it applies the style of a cell.
      if (!format.FInTable) AddControl("li", format.MarginLeft());
      break;
    case flcMRight:
      if (!format.FInTable) AddControl("ri", format.MarginRight());
      break;
    case flcIndent:
      AddControl("fi", format.Indent());
      break;
    case flcLineHeight:
      // A negative value would mean exact spacing in RTF, so it is written as 0, which stands for
      // automatic spacing.
      AddControl("sl", std::max(format.LineHeight(), 0));
      break;
    // These properties have no control here, so their changes are dropped.
    case flcWidth:
    case flcMTop:
    case flcMBottom:
      break;
  }
}

// Walks the subtree with a list on the heap instead of recursion. Children are pushed last to
// first so that they come off in document order: x, b, z are pushed as z, b, x. Styles, paragraph
// ends, images and tables are not handled, just text and line breaks.
void TXHTMLconv::ReadFlat(XmlNode element) {
  std::vector<XmlNode> pending;
  for (XmlNode c = element.LastChild(); c; c = c.PreviousSibling()) pending.push_back(c);
  while (!pending.empty()) {
    const XmlNode node = pending.back();
    pending.pop_back();
    if (node.Type() == XmlNodeType::kText) {
      // Blank text between elements is layout of the source and is skipped, unless mixed text is
      // wanted or a span is open, where it counts.
      if (FMixed || FInSpan || !IsWhiteSpaceText(node)) ReadText(node);
    } else if (node.Type() == XmlNodeType::kElement) {
      if (node.NameIs("br")) {
        AddControl(QByteArrayLiteral("line"));
      } else {
        for (XmlNode c = node.LastChild(); c; c = c.PreviousSibling()) pending.push_back(c);
      }
    }
  }
}

// in_cell tells that the children stand in a table cell, where the last paragraph gets no "par";
// in_unknown tells that the parent is an element with no handling of its own. FLevelIn is shared
// with ReadList, so lists and other elements count towards one depth limit.
void TXHTMLconv::ReadChildren(XmlNode element, bool in_cell, bool in_unknown) {
  if (FLevelIn >= kMaxNesting) {
    ReadFlat(element);
    return;
  }
  ++FLevelIn;
  for (XmlNode child = element.FirstChild(); child; child = child.NextSibling()) {
    switch (child.Type()) {
      case XmlNodeType::kElement:
        if (child.NameIs("div") || child.NameIs("p")) {
          // The group comes before the style, so that the controls the style writes end with the
          // paragraph instead of leaking into the next one.
          OpenGroup();
          ApplyStyle(child.AttributeUtf8("style"));
          ReadChildren(child, false);
          // The last paragraph of a cell is ended by the cell; white space after it does not count.
          if (!(in_cell && IsLastContent(child))) AddControl(QByteArrayLiteral("par"));
          CloseGroup();
        } else if (child.NameIs("span")) {
          OpenGroup();
          ApplyStyle(child.AttributeUtf8("style"));
          const bool outer = FInSpan;
          // Within a span white space is text, even when it stands alone, so the flag must be set
          // while the children are read.
          FInSpan = true;
          ReadChildren(child, false);
          FInSpan = outer;  // a nested span ends inside the outer one
          CloseGroup();
        } else if (child.NameIs("table")) {
          ReadTables(child);
        } else if (child.NameIs("img") || child.NameIs("image") || child.NameIs("Image")) {
          ReadImage(child);
        } else if (child.NameIs("ol") || child.NameIs("ul")) {
          ReadList(child);
        } else if (child.NameIs("br")) {
          AddControl(QByteArrayLiteral("line"));
        } else if (child.NameIs("page")) {
          AddControl(QByteArrayLiteral("page"));
        } else {
          // An element outside the subset: its formatting is unknown, its text is kept.
          ReadChildren(child, in_cell, true);
        }
        break;
      case XmlNodeType::kText:
        // With FMixed off, text outside a span is read here just below an unknown element, and
        // then only if it is not blank. Text standing directly in a paragraph is dropped.
        if (FMixed || FInSpan || (in_unknown && !IsWhiteSpaceText(child))) ReadText(child);
        break;
      default:
        break;
    }
  }
  --FLevelIn;
}

void TXHTMLconv::ReadText(XmlNode node) {
  // Reads the UTF-8 value directly: code points below 256 are their own byte in a text run, a tab
  // is the control "tab", a no-break space the control "~", and a run of other characters one group
  // of "u" controls (UTF-16 units as signed 16-bit numbers). Line breaks vanish.
  const auto* p = reinterpret_cast<const unsigned char*>(node.ValueUtf8());
  QByteArray run;
  TRTFItem* unicode_group = nullptr;
  // Empties the collected bytes into the current group. It must run before a control is added, or
  // the control would overtake the text in front of it.
  auto flush = [&] {
    if (!run.isEmpty()) FCurrent->AddTextBytes(std::exchange(run, QByteArray()));
  };
  while (*p) {
    // A run of plain ASCII goes in at once.
    const unsigned char* start = p;
    while (*p >= 0x20 && *p < 0x80) ++p;
    if (p != start) {
      run.append(reinterpret_cast<const char*>(start), p - start);
      // Ordinary text ends a run of "u" controls, so a later character outside the byte range
      // starts a new group behind this text.
      unicode_group = nullptr;
      continue;
    }
    char32_t cp = *p;
    int length = 1;
    if (cp >= 0x80) {
      // pugixml hands out UTF-8; a broken sequence reads as U+FFFD.
      length = cp >= 0xF0 ? 4 : cp >= 0xE0 ? 3 : cp >= 0xC0 ? 2 : 0;
      // The mask keeps the payload bits of the lead byte and the loop adds six bits per following
      // byte: E2 82 AC starts as 2 and ends as U+20AC.
      cp = length == 4 ? (cp & 0x07) : length == 3 ? (cp & 0x0F) : (cp & 0x1F);
      for (int k = 1; k < length; ++k) {
        // The terminating zero is no continuation byte either, so a sequence cut off at the end
        // stops here and nothing behind the string is read.
        if ((p[k] & 0xC0) != 0x80) {
          length = 0;
          break;
        }
        cp = (cp << 6) | (p[k] & 0x3F);
      }
      if (length == 0) {
        // One byte is consumed for a broken sequence and reading resumes right behind it, so E2 41
        // gives U+FFFD, written as "u-3", and then the letter A.
        cp = 0xFFFD;
        length = 1;
      }
    }
    p += length;
    // Neither the collected bytes nor the open group are touched, so the text on both sides of a
    // line break joins up.
    if (cp == u'\n' || cp == u'\r') continue;
    // The no-break space and the tab are below 256 too, but have controls of their own. U+00E9
    // goes in as the byte E9.
    if (cp < 256 && cp != 0xA0 && cp != u'\t') {
      run.append(static_cast<char>(cp));
      unicode_group = nullptr;
      continue;
    }
    flush();
    if (cp == 0xA0) {
      AddControl(QByteArrayLiteral("~"));
      unicode_group = nullptr;
    } else if (cp == u'\t') {
      AddControl(QByteArrayLiteral("tab"));
      unicode_group = nullptr;
    } else {
      if (!unicode_group) {
        // One group serves a whole run of such characters. "uc0" announces that no fallback
        // characters follow the "u" controls, so a reader skips nothing.
        unicode_group = FCurrent->AddGroup();
        unicode_group->AddControl(QByteArrayLiteral("uc0"));
      }
      if (cp > 0xFFFF) {
        // Characters beyond U+FFFF become a surrogate pair. U+1F600 less 0x10000 is 0xF600; its
        // upper bits give D83D and its lower ten bits DE00, written as "u-10179" and "u-8704".
        const char16_t high = char16_t(0xD800 + ((cp - 0x10000) >> 10));
        const char16_t low = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        unicode_group->AddControl(Ctrl("u", static_cast<int16_t>(high)));
        unicode_group->AddControl(Ctrl("u", static_cast<int16_t>(low)));
      } else {
        unicode_group->AddControl(Ctrl("u", static_cast<int16_t>(cp)));
      }
    }
  }
  // Text after the last control is still waiting in the run.
  flush();
}

// A list becomes one group whose style covers its items. Lists placed directly inside a list are
// read as well, one level deeper.
void TXHTMLconv::ReadList(XmlNode list) {
  if (FLevelIn >= kMaxNesting) {
    ReadFlat(list);
    return;
  }
  ++FLevelIn;
  OpenGroup();
  ApplyStyle(list.AttributeUtf8("style"));
  for (XmlNode child = list.FirstChild(); child; child = child.NextSibling()) {
    // White space and loose text between the items do not belong to any item and are left out,
    // whatever FMixed says.
    if (child.Type() != XmlNodeType::kElement) continue;
    if (child.NameIs("ol") || child.NameIs("ul")) {
      ReadList(child);
    } else if (child.NameIs("li")) {
      ReadListItem(child);
    }
  }
  CloseGroup();
  --FLevelIn;
}

// Writes the definition for automatic numbering: kind is the control word of the number format,
// and level counts from 0 while "pnlvl" counts from 1.
void TXHTMLconv::AddNumberingGroup(const char* kind, int level) {
  OpenGroup();
  // The mark makes WriteItem pass over the group, so the definition leaves no text when this RTF
  // is turned back into XHTML. The asterisk lets readers that do not know the destination skip it.
  FCurrent->SetSpecial(rsComment);
  AddControl(QByteArrayLiteral("*"));
  AddControl(QByteArrayLiteral("pn"));
  AddControl("pnlvl", 1 + level);
  AddControl(Word(kind));
  // The text before the number is empty; the group after it holds the full stop as the hex
  // character 2E.
  FCurrent->AddGroup()->AddControl(QByteArrayLiteral("pntxtb"));
  TRTFItem* after = FCurrent->AddGroup();
  after->AddControl(QByteArrayLiteral("pntxta"));
  after->AddControl(QByteArrayLiteral("'2E"));
  CloseGroup();
}

// Writes the bullet twice: as plain text with a tab, for readers that ignore numbering, and as a
// "pn" definition for those that apply it. Both use the same font number. The bullet must lie
// below 256, since the definition stores it as two hex digits.
void TXHTMLconv::AddBullet(char16_t bullet, const QString& font) {
  const int font_index = FRTF->EnsureFont(EncodeCp1252(font));
  OpenGroup();
  AddControl(QByteArrayLiteral("pntext"));
  AddControl("f", font_index);
  FCurrent->AddText(QString(QChar(bullet)));
  AddControl(QByteArrayLiteral("tab"));
  CloseGroup();
  // No format changes inside this group, so it is added directly and needs no level on the format
  // stack.
  TRTFItem* pn = FCurrent->AddGroup();
  pn->SetSpecial(rsComment);
  pn->AddControl(QByteArrayLiteral("*"));
  pn->AddControl(QByteArrayLiteral("pn"));
  pn->AddControl(QByteArrayLiteral("pnlvlblt"));
  pn->AddControl(Ctrl("pnf", font_index));
  TRTFItem* before = pn->AddGroup();
  before->AddControl(QByteArrayLiteral("pntxtb"));
  // Two upper-case hex digits follow the apostrophe: 183 gives "'B7" and 111 gives "'6F".
  before->AddControl("'" + QByteArray::number(bullet, 16).toUpper().rightJustified(2, '0'));
}

// Opens the item's group, finds its numbering style, writes the number or bullet, and then its
// content with a closing "par". The prefix has to come before the children, because the number
// stands at the start of the line.
void TXHTMLconv::ReadListItem(XmlNode item) {
  OpenGroup();
  ApplyStyle(item.AttributeUtf8("style"));
  const QString style_text = item.Attribute("style");
  // ApplyStyle keeps its parsed styles to itself, so the list properties, which are no part of a
  // format, are read from a second parse.
  const TStyles styles(style_text);
  // "list-style-type" has priority. The shorthand "list-style" is searched for the first known
  // word only when the former names none: "square inside" gives "square".
  QString list_style = styles.Style(QStringLiteral("list-style-type")).trimmed();
  if (!IsListStyle(list_style)) {
    list_style.clear();
    for (const QString& part : styles.StyleParts(QStringLiteral("list-style"))) {
      if (IsListStyle(part)) {
        list_style = part;
        break;
      }
    }
  }
  const XmlNode list = item.Parent();
  // An item of an ordered list without a style of its own is numbered in decimals; in an unordered
  // list the name stays empty and ends at the last branch below.
  if (list_style.isEmpty() && list.NameIs("ol")) list_style = QStringLiteral("decimal");

  // The number counts the "li" elements before the item; white space and other nodes between
  // them do not restart the count.
  int number = 1;
  for (XmlNode prev = item.PreviousSibling(); prev; prev = prev.PreviousSibling()) {
    if (prev.Type() == XmlNodeType::kElement && prev.NameIs("li")) ++number;
  }
  int level = 0;
  // Counts the lists directly above this one and stops at the first parent that is no list. An
  // "ol" placed straight inside another "ol" gets level 1, written as "pnlvl2".
  for (XmlNode up = list.Parent(); up && (up.NameIs("ol") || up.NameIs("ul")); up = up.Parent()) ++level;

  const auto is = [&](const char16_t* word) { return list_style.compare(QStringView(word), Qt::CaseInsensitive) == 0; };
  if (is(u"decimal")) {
    OpenGroup();
    AddControl(QByteArrayLiteral("pntext"));
    // The visible number for readers that ignore numbering groups: the third item gets "3." and a
    // tab. The other number formats write the definition alone.
    FCurrent->AddText(QString::number(number) + u'.');
    AddControl(QByteArrayLiteral("tab"));
    CloseGroup();
    AddNumberingGroup("pndec", level);
  } else if (is(u"upper-roman")) {
    AddNumberingGroup("pnucrm", level);
  } else if (is(u"lower-roman")) {
    AddNumberingGroup("pnlcrm", level);
  } else if (is(u"lower-alpha")) {
    AddNumberingGroup("pnlcltr", level);
  } else if (is(u"upper-alpha")) {
    AddNumberingGroup("pnucltr", level);
  } else if (is(u"circle")) {
    AddBullet(111, QStringLiteral("Courier New"));
  } else if (is(u"square")) {
    AddBullet(167, QStringLiteral("Wingdings"));
  } else {
    AddBullet(183, QStringLiteral("Symbol"));
  }
  ReadChildren(item, false);
  // The paragraph end stands inside the group, where the formatting of the item is still in
  // effect.
  AddControl(QByteArrayLiteral("par"));
  CloseGroup();
}

// An "img" is only listed for the caller, with RefImage taking priority over src; with neither,
// nothing is recorded. The other image elements carry their data as text, which is embedded if
// possible and listed otherwise.
void TXHTMLconv::ReadImage(XmlNode image) {
  if (image.NameIs("img")) {
    if (image.HasAttribute("RefImage")) {
      FImages.append(QStringLiteral("r:") + image.Attribute("RefImage"));
    } else if (image.HasAttribute("src")) {
      FImages.append(QStringLiteral("u:") + image.Attribute("src"));
    }
    return;
  }
  const QString data = image.Text();
  const QString encoding = image.Attribute("Encoding");
  // A missing encoding is taken as base64. The embedding attempt comes last because it already
  // adds the picture to the RTF when it succeeds.
  if (FImageInText != iitNone &&
      (encoding.isEmpty() || encoding.compare(QLatin1StringView("base64"), Qt::CaseInsensitive) == 0) &&
      EmbedImage(image, data)) {
    return;
  }
  FImages.append(QStringLiteral("d:") + data);
}

// Decodes the picture and adds it to the current group. A result of false tells ReadImage to list
// the data instead.
bool TXHTMLconv::EmbedImage(XmlNode image, const QString& data) {
  try {
    const RtfGraphic graphic = RtfGraphic::FromBytes(Base64DecodeStr(data.toLatin1()));
    if (graphic.Empty()) return false;
    int32_t right = ScreenPixelsToTMM(graphic.width, true);
    int32_t bottom = ScreenPixelsToTMM(graphic.height, false);
    const int32_t goal = TwipsToTMM(CSSLengthToTwips(image.Attribute("width"), false));
    if (goal > 0 && right > 0) {
      // Scales the height to the wanted width before the width is overwritten: 2000 by 1000 with a
      // goal of 500 gives 250. The product is formed in 64 bits so that it cannot overflow.
      bottom = int32_t(int64_t(bottom) * goal / right);
      right = goal;
    }
    TMMRect rect;
    rect.Left = TwipsToTMM(CSSLengthToTwips(image.Attribute("hspace"), false));
    rect.Top = TwipsToTMM(CSSLengthToTwips(image.Attribute("vspace"), true));
    rect.Width = right;
    rect.Height = bottom;
    // The options of this one call; the program-wide switches stay as they are.
    RtfPictureOptions options = ProgramPictureOptions();
    options.RTFPictUseBlips = FImageInText == iitFull;
    options.RTFUseShapes = true;
    options.RTFPictAsHex = true;
    MemoryStream out;
    if (!GraphicToRTF(&graphic, &out, rect, false, false, true, options)) return false;
    qsizetype pos = -1;
    // The group is added once the picture's RTF is complete, so a failure before this point leaves
    // the document unchanged.
    FCurrent->AddGroup()->ReadRTF(out.Bytes(), pos);
    return true;
  } catch (const Exception&) {
    return false;  // a broken picture is listed for the caller instead
  }
}

// ---------------------------------------------------------------------------------------------------
// Tables

void TXHTMLconv::ReadTables(XmlNode table) {
  // A table met while another is being read returns here at once. The outer call finds it
  // afterwards and writes it behind the outer table.
  if (FInXTable) return;
  FInXTable = true;
  // The flag is cleared in a destructor, so an exception while a table is read does not block the
  // tables that follow.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{FInXTable};
  ReadTable(table);
  // Tables inside cells follow their outer table, in document order.
  std::vector<XmlNode> nested;
  std::vector<XmlNode> stack;
  // Children are pushed in reverse, so that the walk visits the nodes in document order without
  // recursion, however deep the nesting.
  for (XmlNode c = table.LastChild(); c; c = c.PreviousSibling()) stack.push_back(c);
  while (!stack.empty()) {
    const XmlNode node = stack.back();
    stack.pop_back();
    if (node.Type() != XmlNodeType::kElement) continue;
    if (node.NameIs("table")) nested.push_back(node);
    // The search goes on inside nested tables as well, so the list covers all depths.
    for (XmlNode c = node.LastChild(); c; c = c.PreviousSibling()) stack.push_back(c);
  }
  // FInXTable is still set here: tables inside an inner table are in the list already and must not
  // be read a second time through its cells.
  for (const XmlNode& inner : nested) ReadTable(inner);
}

// Lays the attributes of an element over inherited lines. An inherited "width=50" and an attribute
// width of 80 give "width=80" in the same place; new names go to the end.
QStringList TXHTMLconv::AttrLines(XmlNode element, QStringList lines) {
  for (XmlNode attr = element.FirstAttribute(); attr; attr = attr.NextAttribute()) {
    const QString name = attr.Name();
    // Styles are merged property by property elsewhere, so the attribute is not copied as a line.
    if (name == u"style") continue;
    const QString line = name + u'=' + attr.Text();
    bool replaced = false;
    for (QString& existing : lines) {
      if (existing.startsWith(name + u'=')) {
        existing = line;
        replaced = true;
        break;
      }
    }
    if (!replaced) lines.append(line);
  }
  return lines;
}

void TXHTMLconv::ReadColumns(const std::vector<XmlNode>& cols, const QString& style, const QStringList& lines,
                             std::vector<TColRec>& columns) const {
  for (const XmlNode& col : cols) {
    // The group's style is the starting point and the column's own style is added to it. The
    // group's attributes are overlaid in the same way.
    TStyles merged(style);
    merged.AddParams(col.Attribute("style"));
    TColRec rec;
    rec.Style = merged.Styles();
    rec.Attr = AttrLines(col, lines);
    columns.push_back(std::move(rec));
  }
}

// Finds the one alignment shared by the paragraphs of a cell. Other elements or differing
// alignments give no value, and the caller then writes no alignment word. A cell without child
// elements counts as left-aligned.
std::optional<THorAlign> TXHTMLconv::CellAlign(XmlNode cell) {
  std::optional<THorAlign> common;
  for (XmlNode child = cell.FirstChild(); child; child = child.NextSibling()) {
    if (child.Type() != XmlNodeType::kElement) continue;
    if (!child.NameIs("p") && !child.NameIs("div")) return std::nullopt;
    // A fresh stack per paragraph keeps the style of one from influencing the next, and leaves the
    // alignment of the real format stack untouched.
    TFormatStack scratch;
    TFormat& format = scratch.Format();
    format.SetStyle(child.Attribute("style"));
    if (common && *common != format.HorAlign()) return std::nullopt;
    common = format.HorAlign();
  }
  return common.value_or(haLeft);
}

namespace {

QString LineValue(const QStringList& lines, QStringView name) {
  for (const QString& line : lines) {
    // The equals sign must stand right behind the name, so asking for "width" does not match a
    // longer name that starts the same way.
    if (line.size() > name.size() && line[name.size()] == u'=' && QStringView(line).startsWith(name)) {
      return line.mid(name.size() + 1);
    }
  }
  return {};
}

// Rows of a table: its "tr" children and those of its row groups, in document order.
std::vector<XmlNode> TableRows(XmlNode table) {
  std::vector<XmlNode> rows;
  for (XmlNode child = table.FirstChild(); child; child = child.NextSibling()) {
    if (child.Type() != XmlNodeType::kElement) continue;
    if (child.NameIs("tr")) {
      rows.push_back(child);
    } else if (child.NameIs("tbody") || child.NameIs("thead") || child.NameIs("tfoot")) {
      // Only direct rows of the row group are taken, so the rows of a table inside a cell do not
      // get mixed in.
      for (const XmlNode& row : child.ChildElements("tr")) rows.push_back(row);
    }
  }
  return rows;
}

// Cells of a row: "td" and "th" in document order.
std::vector<XmlNode> RowCells(XmlNode row) {
  std::vector<XmlNode> cells;
  for (XmlNode child = row.FirstChild(); child; child = child.NextSibling()) {
    if (child.Type() == XmlNodeType::kElement && (child.NameIs("td") || child.NameIs("th"))) cells.push_back(child);
  }
  return cells;
}

}  // namespace

// Writes one row definition built from the columns, followed by the content of the rows. With
// "TAB" in the org attribute the table becomes plain paragraphs with tab stops instead, so the row
// and cell controls are left out. The whole table is one group, whose text format the cells
// inherit.
void TXHTMLconv::ReadTable(XmlNode table) {
  std::vector<TColRec> columns;
  OpenGroup();
  const bool tab_mode = table.Attribute("org").compare(QLatin1StringView("TAB"), Qt::CaseInsensitive) == 0;
  if (!tab_mode) AddControl(QByteArrayLiteral("trowd"));
  TStyles styles(table.Attribute("style"));
  if (!tab_mode) {
    const int32_t padding = TryCSSLengthToTwips(table.Attribute("cellpadding"), true).value_or(0);
    if (padding > 0) AddControl("trgaph", padding);
    const int32_t left = styles.Margins().Left;
    AddControl("trleft", left != 0 ? left : 1);
    const int32_t spacing = TryCSSLengthToTwips(table.Attribute("cellspacing"), true).value_or(0);
    if (spacing > 0) {
      static const char* const kPadd[4][2] = {
          {"trpaddl", "trpaddfl"}, {"trpaddt", "trpaddft"}, {"trpaddr", "trpaddfr"}, {"trpaddb", "trpaddfb"}};
      // A padding needs two controls per side, the amount and its unit; unit 3 is twips.
      for (const auto& side : kPadd) {
        AddControl(side[0], spacing);
        AddControl(side[1], 3);
      }
    }
  }
  // Deleting moves the later entries down, so the loop runs from the end. Just the text properties
  // remain, because the margins, borders and width of the table must not become those of its
  // paragraphs.
  for (int i = styles.Count() - 1; i >= 0; --i) {
    const QString name = styles.StyleIdx(i);
    static const char16_t* const kKept[] = {u"font", u"color", u"background", u"line", u"vertical", u"text"};
    bool keep = false;
    for (const char16_t* group : kKept) keep = keep || CSSPropertyGroupIs(name, QStringView(group));
    if (!keep) styles.Delete(i);
  }
  // The change event is on, so this writes the text properties into the table's group, in front of
  // the cells.
  FStack.Format().ApplyStyles(styles);

  // Columns from column groups come first, then those placed directly in the table; the position
  // in this list links a column to the cells.
  for (const XmlNode& colgroup : table.ChildElements("colgroup")) {
    ReadColumns(colgroup.ChildElements("col"), colgroup.Attribute("style"), AttrLines(colgroup, {}), columns);
  }
  ReadColumns(table.ChildElements("col"), QString(), {}, columns);

  const std::vector<XmlNode> rows = TableRows(table);
  std::vector<std::vector<XmlNode>> row_cells;
  for (const XmlNode& row : rows) {
    row_cells.push_back(RowCells(row));
    const std::vector<XmlNode>& cells = row_cells.back();
    // A row longer than the known columns adds them from its own cells: with two columns, the
    // third cell of a row describes column three. Afterwards there are at least as many columns as
    // cells in the longest row.
    while (columns.size() < cells.size()) {
      const XmlNode cell = cells[columns.size()];
      TColRec rec;
      rec.Style = cell.Attribute("style");
      rec.Attr = AttrLines(cell, {});
      columns.push_back(std::move(rec));
    }
  }

  // The running right edge of the columns, in twips. RTF stores positions, not widths.
  int32_t x = 0;
  for (TColRec& column : columns) {
    const TStyles column_style(column.Style);
    // A width in the style has priority over the width attribute, which is looked up when the
    // style gives 0.
    int32_t w = column_style.ValueTwips(QStringLiteral("width"), 0);
    if (w == 0) w = CSSLengthToTwips(LineValue(column.Attr, u"width"), true);
    const QString align = column_style.Style(QStringLiteral("text-align"));
    if (!align.isEmpty()) {
      column.Align = align == u"center"    ? haCenter
                     : align == u"right"   ? haRight
                     : align == u"justify" ? haJustify
                                           : haLeft;
    }
    // Widths come from the file: keep every position within the limits of RTF.
    w = std::clamp<int32_t>(w, -kMaxTwips, kMaxTwips);
    if (tab_mode) {
      // The stop lies where the text is anchored. For a column from 1000 with width 600 that is
      // 1000 when left-aligned, 1300 when centred and 1600 when right-aligned.
      const int32_t pos = column.Align == haCenter ? x + w / 2 : column.Align == haRight ? x + w : x;
      x = std::clamp<int32_t>(x + w, -kMaxTwips, kMaxTwips);
      // Position 0 is the start of the line and needs no tab stop.
      if (pos != 0) {
        // The kind of a tab stop applies to the next "tx", so it has to come before the position.
        if (column.Align == haCenter) AddControl(QByteArrayLiteral("tqc"));
        if (column.Align == haRight) AddControl(QByteArrayLiteral("tqr"));
        AddControl("tx", pos);
      }
      continue;
    }
    // The widths add up: 1000 and 600 give the edges 1000 and 1600. Both the width and the sum are
    // held within the limit, so long rows cannot run over.
    x = std::clamp<int32_t>(x + w, -kMaxTwips, kMaxTwips);
    TXBorders borders = column_style.Borders();
    static const char* const kSides[4] = {"clbrdrl", "clbrdrt", "clbrdrr", "clbrdrb"};
    // The index picks both the border and its control word, so kSides must keep the side order of
    // XBorderBySide.
    for (int side = 0; side < 4; ++side) {
      const TXBorder& border = XBorderBySide(borders, side);
      if (!XBorderIsVisible(border)) continue;
      AddControl(Word(kSides[side]));
      switch (border.Style) {
        case bskDotted:
          AddControl(QByteArrayLiteral("brdrdot"));
          break;
        case bskDashed:
          AddControl(QByteArrayLiteral("brdrdash"));
          break;
        case bskDouble:
          AddControl(QByteArrayLiteral("brdrdb"));
          break;
        case bskGroove:
          AddControl(QByteArrayLiteral("brdrengrave"));
          break;
        case bskRidge:
          AddControl(QByteArrayLiteral("brdremboss"));
          break;
        case bskOutset:
          AddControl(QByteArrayLiteral("brdroutset"));
          break;
        default:
          AddControl(QByteArrayLiteral("brdrs"));
          break;
      }
      // The named widths have fixed values and other kinds bring their own. The result is capped
      // at 75, so a width of 120 is written as 75.
      const int32_t width = border.Kind == bwkThin     ? 10
                            : border.Kind == bwkMedium ? 20
                            : border.Kind == bwkThick  ? 75
                                                       : border.Width;
      AddControl("brdrw", std::min(width, 75));
      if (border.Color != kXHTMLNoColor) {
        AddControl("brdrcf", FRTF->EnsureColor(uint32_t(border.Color) & 0xFFFFFF));
      }
    }
    // "cellx" completes the definition of this cell, so the borders must be written before it.
    AddControl("cellx", x);
  }

  for (const std::vector<XmlNode>& cells : row_cells) {
    for (size_t i = 0; i < cells.size(); ++i) {
      if (!tab_mode) {
        AddControl(QByteArrayLiteral("intbl"));
        // The alignment is written outside the cell's group, because the "cell" that ends the last
        // paragraph also stands outside and no longer sees the formatting of the group.
        if (const std::optional<THorAlign> align = CellAlign(cells[i])) {
          static const char* const kWords[] = {"ql", "qc", "qr", "qj"};
          AddControl(Word(kWords[*align]));
        }
      } else if (i > 0) {
        AddControl(QByteArrayLiteral("tab"));
      }
      OpenGroup();
      if (!tab_mode) {
        TFormat& format = FStack.Format();
        // This must precede the style: with FInTable set, the margins of the cell write no indent
        // controls. CloseGroup drops this format level again.
        format.FInTable = true;
        if (i < columns.size()) {
          format.SetHorAlign(columns[i].Align);
          format.SetStyle(columns[i].Style);
        }
      }
      // Passing true leaves out the "par" of the last paragraph, which "cell" ends; with it the
      // cell would gain an empty line.
      ReadChildren(cells[i], true);
      CloseGroup();
      if (!tab_mode) AddControl(QByteArrayLiteral("cell"));
    }
    if (tab_mode) {
      AddControl(QByteArrayLiteral("par"));
    } else {
      // A short row is filled up with empty cells to match the definition: two cells under three
      // columns add one.
      for (size_t i = cells.size(); i < columns.size(); ++i) AddControl(QByteArrayLiteral("cell"));
      AddControl(QByteArrayLiteral("row"));
    }
  }
  // Resets the paragraph properties, so that the text after the table is no longer marked as being
  // in it.
  AddControl(QByteArrayLiteral("pard"));
  CloseGroup();
}

// ===================================================================================================
// Writing RTF as XHTML

void TXHTMLconv::SetTargetNode(XmlNode node) {
  // Setting a node converts the current RTF into it at once; a null node is merely stored.
  FTargetNode = node;
  if (node) WriteXHTML();
}

// Lets go of the open table and, if wanted, starts a new one under the target node. Without a
// target there is no place for it, and FTable stays null.
void TXHTMLconv::SetInTable(bool in_table) {
  CloseTable();
  if (in_table && FTargetNode) FTable = NewElement(FTargetNode, "table");
}

XmlNode TXHTMLconv::NewElement(XmlNode parent, const char* name) const {
  // Below the target every element we create is in our namespace already, so only elements placed
  // directly under the target need the namespace check.
  if (parent == FTargetNode && !FTargetInNameSpace) {
    return XMLCreateNode(parent, QString::fromLatin1(name), FNameSpace, XmlNodeType::kElement, false, XmlNode());
  }
  return parent.AppendNewChild(XmlNodeType::kElement, name);
}

// Other attributes are overwritten, but a style is merged: "color:red" stays when a left margin is
// added.
void TXHTMLconv::SetNodeAttr(XmlNode node, const QString& name, const QString& value) const {
  XmlNode attr = node.AttributeNode(name);
  if (!attr) {
    XMLCreateAttribute(node, name, FNameSpace).SetText(value);
  } else if (name != u"style") {
    attr.SetText(value);
  } else {
    TStyles styles(attr.Text());
    styles.AddParams(value);
    attr.SetText(styles.Styles());
  }
}

void TXHTMLconv::WriteXHTML() {
  const TRTFItem* root = FRTF->Item();
  // An empty RTF tree leaves the target node and the image list untouched.
  if (!root || root->Count() == 0) return;
  FImages.clear();
  FStack.OnChanged = nullptr;
  // The stack must be empty, because WriteItem recognises the outermost group by a count of 1.
  FStack.Clear();
  FXStack.Clear();
  FPar = FSpan = FText = XmlNode();
  FPendingText.truncate(0);
  FHighSurrogate = 0;
  FTargetInNameSpace = XMLDefaultNamespace(FTargetNode) == FNameSpace;
  FWriteDepth = 0;
  *FWalker = text::internal::RtfGroupWalker();
  FStack.OnChanged = [this](TFormat& format, TFMTLastChange change) { FormatToXHTML(format, change); };
  // Runs on every way out, exceptions included: the handler is taken off, and text still waiting
  // in FPendingText reaches its node.
  struct Finish {
    TXHTMLconv& conv;
    ~Finish() {
      conv.FStack.OnChanged = nullptr;
      conv.CloseParagraph();
    }
  } finish{*this};
  WriteItem(*root);
}

// Walks nested groups with a list on the heap, remembering the next child in each. No format level
// is opened, but FWalker still hears of group starts and ends, so its own tracking stays balanced.
void TXHTMLconv::WriteFlat(const TRTFItem& group) {
  std::vector<std::pair<const TRTFItem*, int>> pending{{&group, 0}};
  while (!pending.empty()) {
    auto& [current, index] = pending.back();
    if (index >= current->Count()) {
      if (pending.size() > 1) FWalker->GroupEnd();  // the caller ends the outermost group
      pending.pop_back();
      continue;
    }
    // The index moves on before a group is pushed, because growing the list invalidates the
    // references to its last entry. The child lives in the RTF tree and is not affected.
    const TRTFItem& child = *current->Items(index++);
    if (child.Kind() != rikGroup) {
      WriteItem(child);
    } else if (child.Special() == rsNormal) {
      FWalker->GroupStart();
      pending.emplace_back(&child, 0);
    } else {
      FWalker->GroupStart();
      FWalker->GroupEnd();
    }
  }
}

void TXHTMLconv::WriteItem(const TRTFItem& item) {
  switch (item.Kind()) {
    case rikGroup: {
      FWalker->GroupStart();
      // Groups with a special role, such as the numbering definitions written above, hold no
      // document text and are skipped. The walker still gets a matching end.
      if (item.Special() != rsNormal) {
        FWalker->GroupEnd();
        return;
      }
      if (FWriteDepth >= kMaxNesting) {
        WriteFlat(item);
        FWalker->GroupEnd();
        return;
      }
      TFormat& format = FStack.Push();
      // The outermost group starts with the default font that "deff" names, so text without a font
      // control gets the right one.
      if (FStack.Count() == 1) {
        if (const TRTFItem* deff = FRTF->FindCtrl(QByteArrayLiteral("deff"))) {
          FDefFont = DecodeCp1252(FRTF->Font(deff->Value()));
          format.SetName(FDefFont);
        }
      }
      ++FWriteDepth;
      for (const auto& child : item) WriteItem(*child);
      --FWriteDepth;
      FStack.Pop();
      // The text after the group has the outer format again, so it must not continue the span
      // opened inside.
      CloseSpan();
      FWalker->GroupEnd();
      break;
    }
    case rikText:
      // One byte is one character in code page 1252, so the fallback of a "u" control is bytes.
      AddTextBytes(FWalker->Text(item.Text()));
      break;
    case rikControl:
      WriteControl(item);
      break;
    case rikBinary:
      FWalker->Binary();
      break;
  }
}

void TXHTMLconv::WriteControl(const TRTFItem& item) {
  const text::internal::RtfControlParts c = text::internal::SplitRtfControl(item.Text());
  // The walker sees the control first. When it returns false the control is not for the text, and
  // neither format nor output changes.
  if (!FWalker->Control(c)) return;
  TFormat& format = FStack.Format();
  const int value = c.value;
  using C = text::internal::RtfControl;
  switch (c.Control()) {
    case C::kPar:
      // Creates the paragraph if no text did, so two "par" in a row leave an empty paragraph
      // instead of vanishing.
      EnsureLevel(0);
      CloseParagraph();
      format.FInTable = false;
      break;
    case C::kLine:
      // The span is closed first; otherwise the following text would join the span in front of the
      // line break.
      CloseSpan();
      NewElement(FPar ? FPar : FTargetNode, "br");
      break;
    case C::kUnicode:
      if (c.IsUnicodeCharacter()) AddChar(c.UnicodeCharacter());
      break;
    case C::kTab:
      AddChar(u'\t');
      break;
    case C::kSymbol:
      // Characters written as control words would otherwise vanish from the text.
      AddChar(c.info->character);
      break;
    case C::kFont:
      format.SetName(DecodeCp1252(FRTF->Font(value)));
      break;
    case C::kFontSize:
      format.SetSize(value);
      break;
    case C::kPlain:
      format.DefaultFont(format.Name());
      break;
    case C::kPard:
      // Resetting the paragraph also ends its table membership, until "intbl" sets it again.
      format.DefaultPara();
      format.FInTable = false;
      break;
    case C::kBold:
      format.SetFontStylePart(0, c.IsOn());
      break;
    case C::kItalic:
      format.SetFontStylePart(1, c.IsOn());
      break;
    case C::kUnderline:
      format.SetFontStylePart(2, c.IsOn());
      break;
    case C::kUnderlineNone:
      format.SetFontStylePart(2, false);
      break;
    case C::kStrike:
      format.SetFontStylePart(3, c.IsOn());
      break;
    case C::kSuper:
      format.SetVertAlign(vaSuper);
      break;
    case C::kSub:
      format.SetVertAlign(vaSub);
      break;
    case C::kNoSuperSub:
      // vaTop serves as the normal position here, as it does for the reference format in
      // EnsureLevel.
      format.SetVertAlign(vaTop);
      break;
    case C::kAlignLeft:
      format.SetHorAlign(haLeft);
      break;
    case C::kAlignRight:
      format.SetHorAlign(haRight);
      break;
    case C::kAlignCenter:
      format.SetHorAlign(haCenter);
      break;
    case C::kAlignJustify:
      format.SetHorAlign(haJustify);
      break;
    case C::kIndentLeft:
      format.SetMarginLeft(value);
      break;
    case C::kIndentRight:
      format.SetMarginRight(value);
      break;
    case C::kIndentFirst:
      format.SetIndent(value);
      break;
    case C::kColor:
      format.SetColor(TColor(FRTF->GetColor(value, uint32_t(format.Color()))));
      break;
    case C::kBackColor:
    case C::kHighlight:  // the document model writes its background as a highlight
      format.SetBackGround(TColor(FRTF->GetColor(value, uint32_t(format.BackGround()))));
      break;
    case C::kRowDefinition:
    case C::kInTable:
    case C::kCellRight:
    case C::kRowGap:
    case C::kRowLeft:
    case C::kCell:
    case C::kRow:
      WriteTableControl(c.Control(), value);
      break;
    default:
      break;
  }
}

void TXHTMLconv::WriteTableControl(text::internal::RtfControl control, int value) {
  using C = text::internal::RtfControl;
  // Positions come from the file: within the limits of RTF the pixel widths cannot overflow.
  value = std::clamp(value, -kMaxTwips, kMaxTwips);
  if (control == C::kRowDefinition) {
    // Pending text is stored before the table changes. A row definition then starts a new table
    // directly under the target node.
    CloseParagraph();
    CloseTable();
    FTable = NewElement(FTargetNode, "table");
    return;
  }
  // Without a row definition there is no table to describe, so the remaining controls are ignored.
  if (!FTable) return;
  TFormat& format = FStack.Format();
  if (control == C::kInTable) {
    format.FInTable = true;
  } else if (control == C::kCellRight) {
    int32_t used = 0;
    const TXMargins margins = TStyles(FTable.Attribute("style")).Margins();
    if (margins.IsValid) {
      used = TwipsToPixels(margins.Left, true);
    } else {
      // "cellx" gives a right edge and a column needs a width, so the earlier columns are
      // subtracted: edges at 100 and 160 pixels give widths of 100 and 60.
      for (const XmlNode& col : FTable.ChildElements("col")) used += col.Attribute("width").toInt();
    }
    if (!FCellDesc) FCellDesc = NewElement(FTable, "col");
    SetNodeAttr(FCellDesc, QStringLiteral("width"), QString::number(TwipsToPixels(value, true) - used));
    // The description is finished, so the next "cellx" starts a column of its own.
    FCellDesc = XmlNode();
  } else if (control == C::kRowGap) {
    SetNodeAttr(FTable, QStringLiteral("cellpadding"), QString::number(TwipsToPixels(value, true)));
  } else if (control == C::kRowLeft) {
    SetNodeAttr(FTable, QStringLiteral("style"), QStringLiteral("margin-left:") + TwipsToPtStr(value, false));
  } else if (control == C::kCell) {
    if (!format.FInTable) return;
    // An empty cell has had no text to create it, so it is created here; without this the later
    // cells would move to the left.
    EnsureCell();
    CloseParagraph();
    // Dropping the reference is enough: the next content creates a new cell in the same row.
    FCell = XmlNode();
  } else if (control == C::kRow) {
    if (!format.FInTable) return;
    EnsureRow();
    CloseParagraph();
    FCell = XmlNode();
    FRow = XmlNode();
    // The next row belongs to the table only if "intbl" appears again; text without it closes the
    // table.
    format.FInTable = false;
  }
}

// Change handler while writing. Character changes end the span, paragraph changes rewrite the
// style of the open paragraph. With no paragraph open nothing is lost, as the next one takes its
// style from the format stack.
void TXHTMLconv::FormatToXHTML(TFormat& format, TFMTLastChange change) {
  // Character properties end the open span; the next text opens one with the new style.
  if (change <= flcStylesStrikeOut || change == flcVAlign) {
    if (FText) CloseSpan();
    return;
  }
  if (FPar) {
    QString style = FPar.Attribute("style");
    if (format.ReplaceParStyle(change, style)) {
      // When no property is left, the attribute is removed rather than kept empty.
      if (style.isEmpty()) {
        FPar.RemoveAttribute(u"style");
      } else {
        FPar.SetAttribute("style", style);
      }
    }
  }
}

void TXHTMLconv::AddChar(char16_t ch) {
  // As in AddTextBytes: line breaks are no text here, other control characters are replaced (and
  // noted) by the document.
  if (ch == u'\r' || ch == u'\n') return;
  if (QChar::isHighSurrogate(ch)) {
    FHighSurrogate = ch;  // waits for its low half, which a second "u" control brings
    return;
  }
  char32_t cp = ch;
  if (QChar::isLowSurrogate(ch)) {
    // A low half without a waiting high half is no character and is dropped.
    if (FHighSurrogate == 0) return;
    // D83D followed by DE00 gives U+1F600.
    cp = QChar::surrogateToUcs4(FHighSurrogate, ch);
  }
  // An unpaired high half is forgotten as soon as another character arrives, so it cannot combine
  // with a later low half.
  FHighSurrogate = 0;
  BeginText();
  // UTF-8 needs at most four bytes per character.
  char buffer[4];
  FPendingText.append(buffer, foundation::PutUtf8(buffer, cp) - buffer);
}

void TXHTMLconv::BeginText() {
  // Text outside a table ends the open one. This comes before the text node is made, since a new
  // paragraph would otherwise land in a cell.
  if (!FStack.Format().FInTable && FTable) CloseTable();
  EnsureLevel(2);
}

// Text runs go from code page 1252 straight into the UTF-8 of the open text node.
void TXHTMLconv::AddTextBytes(QByteArrayView bytes) {
  if (bytes.isEmpty()) return;
  BeginText();
  const qsizetype old_size = FPendingText.size();
  FPendingText.resize(old_size + 3 * bytes.size());  // at most three UTF-8 bytes per character
  char* out = FPendingText.data() + old_size;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      // A line break in an XHTML text is no line break. Other control characters but the tab
      // cannot stand in XML 1.0 text: the document replaces them when the text is set and notes the
      // text, so that the writer can say it changed.
      if (c != '\r' && c != '\n') *out++ = c;
      continue;
    }
    const char16_t u = DecodeCp1252(c).unicode();
    // Code page 1252 has no character beyond U+FFFF, so two or three bytes are enough: E9 becomes
    // C3 A9, and 80, the euro sign, becomes E2 82 AC.
    if (u < 0x800) {
      *out++ = static_cast<char>(0xC0 | (u >> 6));
    } else {
      *out++ = static_cast<char>(0xE0 | (u >> 12));
      *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    }
    *out++ = static_cast<char>(0x80 | (u & 0x3F));
  }
  // The buffer was enlarged for the worst case and is cut back to what was written.
  FPendingText.resize(out - FPendingText.constData());
}

void TXHTMLconv::EnsureRow() {
  // Rows and cells are created on first need. FRow is cleared at the end of a row, which makes the
  // next content start a new one.
  if (!FRow) FRow = NewElement(FTable, "tr");
}

void TXHTMLconv::EnsureCell() {
  EnsureRow();
  if (!FCell) FCell = NewElement(FRow, "td");
}

void TXHTMLconv::CreateParagraph() {
  XmlNode parent = FTargetNode;
  // A paragraph after the table's last row is no new row of it.
  if (FTable && !FStack.Format().FInTable) CloseTable();
  if (FTable) {
    EnsureCell();
    parent = FCell;
  }
  FPar = NewElement(parent, FUseP_Tags ? "p" : "div");
  // An empty reference stack is the sign for EnsureLevel that this paragraph has no style yet.
  FXStack.Clear();
}

// Makes sure that the paragraph (0), a span in it (1) or a text node in the span (2) is open,
// creating the missing outer levels first. What is open already is left as it is.
void TXHTMLconv::EnsureLevel(int level) {
  if (level == 0) {
    if (!FPar) {
      FText = FSpan = XmlNode();
      CreateParagraph();
    }
    return;
  }
  if ((level == 1 && FSpan) || (level == 2 && FText)) return;
  if (level == 2 && FSpan) {
    FText = FSpan.AppendNewChild(XmlNodeType::kText, "");
    return;
  }
  if (!FPar) CreateParagraph();
  const TFormat& current = FStack.Format();
  // Happens once per paragraph, at its first span. Later spans are compared with this same
  // reference.
  if (FXStack.Count() == 0) {
    // The paragraph takes the font of its first text. Decorations and the vertical position stay
    // with the spans: CSS draws a block's decoration under every span inside it, and a paragraph
    // set in superscript would lift all of its text.
    TFormat& reference = FXStack.Push();
    reference.CopyFrom(current);
    reference.SetStyles(reference.Styles() & ~(TFormat::kUnderline | TFormat::kStrikeOut));
    reference.SetVertAlign(vaTop);
    FPar.SetAttributeUtf8("style", FStyleTexts->Paragraph(reference).constData());
  }
  FSpan = NewElement(FPar, "span");
  // The span's style is what differs from the paragraph's reference format.
  const QByteArray& span_style = FStyleTexts->Span(current, FXStack.Format());
  // An underlined first text gets a span style, because the reference lacks the underline. A text
  // equal to the reference gets no attribute.
  if (!span_style.isEmpty()) FSpan.SetAttributeUtf8("style", span_style.constData());
  if (level == 2) FText = FSpan.AppendNewChild(XmlNodeType::kText, "");
}

void TXHTMLconv::CloseText() {
  // Text gathers in FPendingText and is stored in one go, so a node stays empty until it is
  // closed. Clearing FText without this step would lose the text.
  if (FText && !FPendingText.isEmpty()) FText.SetValueUtf8(FPendingText);
  FPendingText.truncate(0);  // keeps the buffer for the next text
  FText = XmlNode();
}

// Closing works from the inside out: a paragraph closes its span and a span its text, so the
// pending text is stored first.
void TXHTMLconv::CloseSpan() {
  CloseText();
  FSpan = XmlNode();
}

void TXHTMLconv::CloseParagraph() {
  CloseSpan();
  FPar = XmlNode();
}

// Clears the references alone; the table itself remains in the document.
void TXHTMLconv::CloseTable() { FTable = FRow = FCell = FCellDesc = XmlNode(); }
