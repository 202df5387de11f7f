/*
 * Turns RTF or plain text into paragraphs of formatted runs, pictures and raw groups, edits them
 * by character position and writes them as RTF again. Loading feeds tokens to a reader, resolves
 * the defaults and normalises; saving writes the body first, which collects fonts and colours, and
 * then puts the tables in front. Positions count text characters plus one for each paragraph
 * break; pictures and raw groups have no width. Range edits cut the runs at both ends, change what
 * lies between and let Normalize join them again. List numbering is kept as an RTF group that
 * separate functions parse and rebuild.
 */
#include "text/RichDocument.h"

#include <algorithm>
#include <map>
#include <optional>

#include "text/Utils.RTF.Tree.h"
#include "text/internal/Ascii.h"
#include "text/internal/Cp1252.h"
#include "text/internal/RtfControls.h"

using text::internal::kMaxFontHalfPoints;
using text::internal::RtfControl;
using text::internal::RtfControlParts;
using text::internal::RtfGroupWalker;
using text::internal::SplitRtfControl;

using namespace Qt::StringLiterals;

namespace {

using text::internal::IsAsciiLetter;
using text::internal::kMaxTwips;

// The kind of underline of an underline control word; kinds the model does not keep are single.
TUnderlineType UnderlineTypeOf(QByteArrayView word) {
  if (word == "ulw") return utWord;
  if (word == "uldb") return utDouble;
  if (word == "uld") return utDotted;
  if (word == "ulwave") return utWave;
  return utSolid;
}

// The way back from UnderlineTypeOf. A kind without a word of its own goes out as the single
// underline, so the text at least stays underlined.
const char* UnderlineWord(TUnderlineType type) {
  switch (type) {
    case utWord:
      return "\\ulw";
    case utDouble:
      return "\\uldb";
    case utDotted:
      return "\\uld";
    case utWave:
      return "\\ulwave";
    default:
      return "\\ul";
  }
}

// Cuts the parameter off the text of a control: "red255" gives "red". The first character is taken
// whatever it is, so the symbol "*" comes back as itself. The view points into `text`, which must
// outlive it.
QByteArrayView ControlView(const QByteArray& text) {
  if (text.isEmpty()) return {};
  qsizetype i = 1;
  while (i < text.size() && IsAsciiLetter(text.at(i))) ++i;
  return QByteArrayView(text.constData(), i);
}

// The text bytes of an RTF fragment: escaped symbols and hex bytes decoded; control words with
// their parameters, other symbols and braces left out.
QByteArray RtfTextBytes(QByteArrayView rtf) {
  using text::internal::IsAsciiDigit;
  QByteArray out;
  const qsizetype n = rtf.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char c = rtf[i];
    if (c == '{' || c == '}' || c == '\r' || c == '\n') continue;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= n) break;
    const char symbol = rtf[i];
    if (symbol == '\'') {
      // Both hex digits must lie inside the fragment. If they do not, or are no hex digits, `ok`
      // stays false and no byte is added; the index still moves over them, but not past the last
      // byte.
      bool ok = false;
      const int byte = i + 2 < n ? QByteArray(rtf.sliced(i + 1, 2).toByteArray()).toInt(&ok, 16) : 0;
      if (ok) out += static_cast<char>(byte);
      i = std::min(i + 2, n - 1);
      continue;
    }
    if (!IsAsciiLetter(symbol)) {
      if (symbol == '\\' || symbol == '{' || symbol == '}') out += symbol;
      continue;
    }
    while (i + 1 < n && IsAsciiLetter(rtf[i + 1])) ++i;
    // The number belongs to the word, and one blank behind it is its delimiter and no text: "\b0
    // x" yields "x", while a second blank would be kept.
    if (i + 1 < n && (rtf[i + 1] == '-' || IsAsciiDigit(rtf[i + 1]))) {
      ++i;
      while (i + 1 < n && IsAsciiDigit(rtf[i + 1])) ++i;
    }
    if (i + 1 < n && rtf[i + 1] == ' ') ++i;
  }
  return out;
}

// The picture a field group refers to ("{\\field{\\*\\fldinst INCLUDEPICTURE "name" ...}...}"): the
// name as it stands between the quotes (or up to the first blank), with the field's backslash
// escapes undone; empty for any other field.
QByteArray IncludedPicture(const QByteArray& field) {
  const qsizetype at = field.indexOf("\\fldinst");
  if (at < 0 || !field.toUpper().contains("INCLUDEPICTURE")) return {};
  // The instruction runs to the end of the fldinst group.
  qsizetype end = at + 8;
  // Depth 1 is the fldinst group, whose brace lies before `at`. A backslash takes the next byte
  // with it, so an escaped brace in a file name does not count as a group border.
  for (int depth = 1; end < field.size() && depth > 0; ++end) {
    const char c = field.at(end);
    if (c == '\\')
      ++end;
    else if (c == '{')
      ++depth;
    else if (c == '}')
      --depth;
  }
  end = std::min(end, field.size());  // an escape as the last byte steps past the end
  QByteArray instruction = RtfTextBytes(QByteArrayView(field).sliced(at, end - at)).trimmed();
  constexpr QByteArrayView kWord = "INCLUDEPICTURE";
  if (instruction.size() < kWord.size() || instruction.first(kWord.size()).toUpper() != kWord) return {};
  instruction = instruction.sliced(kWord.size());
  // A blank or a quote has to follow, otherwise the word is merely the beginning of a longer one.
  if (!instruction.isEmpty() && instruction.at(0) != ' ' && instruction.at(0) != '"') return {};
  instruction = instruction.trimmed();
  const bool quoted = instruction.startsWith('"');
  QByteArray name;
  for (qsizetype i = quoted ? 1 : 0; i < instruction.size(); ++i) {
    const char c = instruction.at(i);
    if (quoted ? c == '"' : c == ' ') break;
    // The RTF escapes are already undone here; what remains is the escaping of the field itself,
    // where a backslash makes the next character literal. Two backslashes in the instruction
    // therefore give one in the name.
    if (c == '\\' && i + 1 < instruction.size()) {
      name += instruction.at(++i);
      continue;
    }
    name += c;
  }
  return name;
}

// Non-breaking blanks and soft line breaks count as blanks as well, so TrimRight also removes line
// breaks that end a paragraph.
bool IsSpaceChar(QChar c) { return c == u' ' || c == u'\t' || c == QChar(0x00A0) || c == QChar(kSoftLineBreak); }

// Goes on with the last run when its format is equal, so several tokens of one format make one
// run. A picture, bookmark or raw group in between starts a new run, which keeps the order of the
// inlines.
void AppendText(Paragraph& paragraph, const QString& text, const CharFormat& format) {
  if (text.isEmpty()) return;
  if (!paragraph.inlines.empty()) {
    Inline& last = paragraph.inlines.back();
    if (last.kind == InlineKind::kText && last.format == format) {
      last.text += text;
      return;
    }
  }
  Inline run;
  run.text = text;
  run.format = format;
  paragraph.inlines.push_back(std::move(run));
}

// Repeats the merge test of AppendText so that a character that continues the last run needs no
// temporary string; only a new run goes the longer way.
void AppendChar(Paragraph& paragraph, QChar c, const CharFormat& format) {
  if (!paragraph.inlines.empty()) {
    Inline& last = paragraph.inlines.back();
    if (last.kind == InlineKind::kText && last.format == format) {
      last.text += c;
      return;
    }
  }
  AppendText(paragraph, QString(c), format);
}

// Destinations whose content is generated or belongs to the head: not kept.
bool IsDroppedDestination(QByteArrayView word) {
  static const char* const kDropped[] = {
      "stylesheet",   "info",      "listtable", "listoverridetable", "revtbl",     "rsidtbl",
      "generator",    "xmlnstbl",  "pntext",    "listtext",          "themedata",  "colorschememapping",
      "latentstyles", "datastore", "mmathPr",   "filetbl",           "nonshppict", "pgdsctbl",
  };
  for (const char* d : kDropped) {
    if (word == QByteArrayView(d)) return true;
  }
  return false;
}

// The index just past the word "\\pn" (and its number, if any) that opens a numbering group; -1
// when there is none.
qsizetype NumberingWordEnd(const QByteArray& group) {
  RtfTokenizer tok(group);
  for (RtfTokenizer::Token t = tok.Next(); t != RtfTokenizer::Token::kEnd; t = tok.Next()) {
    // Compares the whole word, so "\pnlvl" or "\pnf" is not taken for "\pn". The token starts at
    // the backslash, hence the 1 added to the length of its text.
    if (t == RtfTokenizer::Token::kControl && RtfControlWord(tok.Text()) == QByteArrayView("pn"))
      return tok.TokenStart() + 1 + tok.Text().size();
  }
  return -1;
}

// Removes every "\\pnf" (the number's font) from a numbering group; the number of the first one,
// none when the group names no font. A blank after the word stays: the word before may need it now.
std::optional<int> TakeNumberingFont(QByteArray& group) {
  std::optional<int> font;
  // The places are collected first and cut out afterwards, because the tokenizer is still reading
  // from `group` during the loop.
  std::vector<std::pair<qsizetype, qsizetype>> spans;
  RtfTokenizer tok(group);
  for (RtfTokenizer::Token t = tok.Next(); t != RtfTokenizer::Token::kEnd; t = tok.Next()) {
    if (t != RtfTokenizer::Token::kControl || RtfControlWord(tok.Text()) != QByteArrayView("pnf")) continue;
    if (!font) font = RtfControlValue(tok.Text());
    spans.emplace_back(tok.TokenStart(), 1 + tok.Text().size());
  }
  // From the back to the front: a replacement moves what lies behind it, and the places still to
  // be handled all lie before it.
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
    // A letter or digit right behind it must not join the word before.
    const qsizetype after = it->first + it->second;
    const char next = after < group.size() ? group.at(after) : '\0';
    const bool keep_apart = IsAsciiLetter(next) || text::internal::IsAsciiDigit(next) || next == '-';
    group.replace(it->first, it->second, keep_apart ? " " : "");
  }
  return font;
}

// True when the row definition begins with the control word "\\trowd" itself.
bool StartsWithRowStart(const QByteArray& rtf) {
  // Six is the length of "\trowd". A letter behind it would make it a longer word.
  return rtf.startsWith("\\trowd") && (rtf.size() == 6 || !IsAsciiLetter(rtf.at(6)));
}

// ------------------------------------------------------------------------------------------------
// Reading RTF

struct ReaderState {
  // These three values are what an RTF group saves and restores: an opening brace pushes a copy,
  // the closing one drops it. The open row, the pending cell and the pending tab belong to the
  // reader and run on across group borders.
  CharFormat chr;
  ParaFormat par;
  bool in_table = false;
};

// Fills `doc_` in one pass over the tokens. Read comes first, then Finish once, because font runs
// can be compared with the defaults only when both are known. The document is held by reference
// and must outlive the reader; it should come without paragraphs, since Read appends to them.
class RtfReader {
 public:
  // Without a "\\defchp" the size of RTF text is 12 points.
  explicit RtfReader(RichDocument& doc) : doc_(doc) { doc_.default_size = 24; }

  // Reads the RTF from its first "{" with the tokenizer; destination groups are read as small
  // trees, kept groups are copied byte for byte.
  void Read(const QByteArray& rtf) {
    const qsizetype first = rtf.indexOf('{');
    if (first < 0) return;
    RtfTokenizer tok(rtf, first + 1);
    // The bottom entry stands for the outermost group, whose brace has already been passed. It is
    // never popped, so `stack.back()` is valid throughout the loop.
    std::vector<ReaderState> stack(1);
    bool done = false;
    while (!done) {
      switch (tok.Next()) {
        case RtfTokenizer::Token::kEnd:
          done = true;
          break;
        case RtfTokenizer::Token::kGroupStart: {
          const qsizetype group_start = tok.TokenStart();
          const qsizetype after = tok.Position();
          // Looks ahead, past a "\*" if there is one, at the word that opens the group and decides
          // what the group is. Afterwards the tokenizer goes back to `after`, so a formatting
          // group is read from its first token.
          RtfTokenizer::Token peek = tok.Next();
          bool starred = false;
          if (peek == RtfTokenizer::Token::kControl && tok.Text() == QByteArrayView("*")) {
            starred = true;
            peek = tok.Next();
          }
          const QByteArray word =
              peek == RtfTokenizer::Token::kControl ? RtfControlWord(tok.Text()).toByteArray() : QByteArray();
          const GroupKind kind = Classify(word, starred);
          tok.SetPosition(after);
          walker_.GroupStart();
          if (kind == GroupKind::kFormatting) {
            // The group starts with the formatting around it; whatever it changes goes away when
            // its closing brace pops the copy.
            stack.push_back(stack.back());
            break;
          }
          // The group is consumed as a whole below and its closing brace never reaches the loop.
          // The walker gets the matching end here, so that starts and ends stay paired.
          walker_.GroupEnd();
          const bool closed = tok.SkipGroup();
          const QByteArray bytes = rtf.mid(group_start, tok.Position() - group_start);
          // A dropped group matches none of these branches: it has been skipped and leaves nothing
          // behind.
          if (kind == GroupKind::kRaw && closed) {
            KeepRaw(bytes, stack.back());
          } else if (kind == GroupKind::kRaw) {
            // A group cut off by the end of the text is kept closed, as the tree writes it.
            TRTFItem group(nullptr, nullptr);
            qsizetype pos = 0;
            group.ReadRTF(bytes, pos);
            KeepRaw(group.RTF(), stack.back());
          } else if (kind == GroupKind::kTree) {
            TRTFItem group(nullptr, nullptr);
            qsizetype pos = 0;
            group.ReadRTF(bytes, pos);
            // Kept groups are the bytes as they came; a group cut off by the end is closed.
            group_bytes_ = closed ? bytes : group.RTF();
            // Needs `group_bytes_` of this very group, because the raw and numbering branches copy
            // those bytes and not the tree. The group was not pushed, so changes of the state act
            // on the text around it.
            Destination(group, stack.back());
          }
          break;
        }
        case RtfTokenizer::Token::kGroupEnd:
          // With a single entry left, this brace closes the outermost group.
          if (stack.size() == 1) {
            done = true;  // the end of the document; the rest is ignored
          } else {
            stack.pop_back();
            walker_.GroupEnd();
          }
          break;
        case RtfTokenizer::Token::kText:
          Text(tok.Text(), stack.back());
          break;
        case RtfTokenizer::Token::kControl:
          Control(tok.Text(), stack.back());
          break;
        case RtfTokenizer::Token::kBinary:
          walker_.Binary();
          break;
      }
    }
    // The last paragraph needs no "\par" to exist: what has gathered since the previous one is
    // closed here with the formatting in force at the end.
    const ReaderState& final_state = stack.back();
    current_.format = final_state.par;
    // Text left in a row that was not finished still belongs to that row. Without any content the
    // paragraph stays outside, so a table at the end of the text gets no additional cell
    // paragraph.
    if (final_state.in_table && !row_ended_ && current_.row < 0 && !current_.inlines.empty())
      current_.row = EnsureRow();
    doc_.paragraphs.push_back(std::move(current_));
  }

 private:
  // kFormatting is read token by token with a copied state, kTree is parsed for Destination, kRaw
  // is kept as bytes, and kDropped leaves no trace.
  enum class GroupKind : uint8_t { kFormatting, kTree, kRaw, kDropped };

  // The order of the tests matters. The trees and the dropped words come before the test for the
  // star, so "{\*\bkmkstart" is understood and "{\*\generator" is dropped, while a starred word
  // not known here is kept raw instead of being read as text.
  static GroupKind Classify(const QByteArray& word, bool starred) {
    static const char* const kTree[] = {"fonttbl", "colortbl", "defchp", "pict", "shppict", "bkmkstart", "bkmkend"};
    for (const char* t : kTree) {
      if (word == t) return GroupKind::kTree;
    }
    // Without the star "\pn" matches no list and the group is read as formatting.
    if (word == "pn" && starred) return GroupKind::kTree;
    if (IsDroppedDestination(word)) return GroupKind::kDropped;
    static const char* const kKept[] = {"field",      "shp",     "shpgrp",  "object",  "do",      "header",  "footer",
                                        "headerl",    "headerr", "headerf", "footerl", "footerr", "footerf", "footnote",
                                        "annotation", "xe",      "tc",      "txe",     "rxe"};
    if (starred) return GroupKind::kRaw;
    for (const char* k : kKept) {
      if (word == k) return GroupKind::kRaw;
    }
    return GroupKind::kFormatting;
  }

  void KeepRaw(const QByteArray& bytes, const ReaderState& state) {
    // A picture the text refers to by name is a picture without data; its field is kept as it came.
    if (bytes.startsWith("{\\field")) {
      // A field that yields no picture name, a hyperlink for example, falls through and becomes a
      // raw inline.
      QByteArray name = IncludedPicture(bytes);
      if (!name.isEmpty()) {
        auto image = std::make_shared<TWPOImage>();
        image->Source = std::move(name);
        image->Field = bytes;
        AppendPictureInline(std::move(image), state);
        return;
      }
    }
    Inline raw;
    raw.kind = InlineKind::kRaw;
    raw.raw = bytes;
    raw.format = state.chr;
    current_.inlines.push_back(std::move(raw));
  }

  // Handles a group that is a destination; false for a plain formatting group.
  bool Destination(const TRTFItem& group, ReaderState& state) {
    // Decides by the first control word, or by the second item when the first is a star. `state`
    // is that of the enclosing group, which is how a numbering group can set the format of the
    // paragraph it stands in.
    if (group.Count() == 0) return false;
    const TRTFItem* first = group.Items(0);
    const bool starred = first->Kind() == rikControl && first->Text() == "*";
    const TRTFItem* word_item = starred ? (group.Count() > 1 ? group.Items(1) : nullptr) : first;
    if (word_item == nullptr || word_item->Kind() != rikControl) return starred ? KeepRaw(group, state) : false;
    const QByteArrayView word = ControlView(word_item->Text());
    if (word == QByteArrayView("fonttbl")) {
      ReadFontTable(group);
      return true;
    }
    if (word == QByteArrayView("colortbl")) {
      ReadColorTable(group);
      return true;
    }
    if (word == QByteArrayView("defchp")) {
      for (const auto& child : group) {
        if (child->Kind() != rikControl) continue;
        const QByteArrayView w = ControlView(child->Text());
        // The size is in half points. A value of 0 or less leaves the 24 that the constructor has
        // set.
        if (w == QByteArrayView("fs") && child->Value() > 0)
          doc_.default_size = std::min(child->Value(), kMaxFontHalfPoints);
        if (w == QByteArrayView("f")) default_font_number_ = child->Value();
      }
      return true;
    }
    if (IsDroppedDestination(word)) return true;
    if (word == QByteArrayView("pict")) {
      // ReadPicture appends nothing when it fails, so the group can still be kept as raw bytes; a
      // metafile thus comes out of a load and save as it went in.
      if (!ReadPicture(group, state)) KeepRaw(group, state);
      return true;
    }
    if (word == QByteArrayView("shppict")) {
      // The first readable picture stands for the whole group. The twin that RTF puts into
      // "\nonshppict" for older readers is a dropped destination, so the picture does not appear
      // twice. If no picture can be read, the group is kept with its wrapper.
      for (const auto& child : group) {
        if (child->Kind() == rikGroup && child->Count() > 0 && child->Items(0)->Text() == "pict" &&
            ReadPicture(*child, state))
          return true;
      }
      return KeepRaw(group, state);
    }
    if (word == QByteArrayView("bkmkstart") || word == QByteArrayView("bkmkend")) {
      // A bookmark has its place among the inlines but no width: Length and Locate count text
      // inlines only, so the name in `text` does not shift positions.
      Inline mark;
      mark.kind = word == QByteArrayView("bkmkstart") ? InlineKind::kBookmarkStart : InlineKind::kBookmarkEnd;
      QByteArray name;
      for (const auto& child : group) {
        if (child->Kind() == rikText) name += child->Text();
      }
      mark.text = text::internal::DecodeCp1252(name.trimmed());
      current_.inlines.push_back(std::move(mark));
      return true;
    }
    if (word == QByteArrayView("pn") && starred) {
      state.par.numbering = group_bytes_;
      // Cleared first, so that a group without a font does not keep the font of an earlier group
      // in the same state.
      state.par.numbering_font.clear();
      // The font is kept by name: the writer numbers its fonts anew.
      if (const std::optional<int> font = TakeNumberingFont(state.par.numbering)) {
        // Works on the font table read so far. A number not found there leaves the name empty; as
        // "\pnf" has already been cut out of the group, the writer then names no font at all.
        const auto it = fonts_.find(*font);
        if (it != fonts_.end()) state.par.numbering_font = it->second;
      }
      return true;
    }
    static const char* const kKept[] = {"field",      "shp",     "shpgrp",  "object",  "do",      "header",  "footer",
                                        "headerl",    "headerr", "headerf", "footerl", "footerr", "footerf", "footnote",
                                        "annotation", "xe",      "tc",      "txe",     "rxe"};
    if (starred) return KeepRaw(group, state);
    for (const char* k : kKept) {
      if (word == QByteArrayView(k)) return KeepRaw(group, state);
    }
    return false;
  }

  // Takes the bytes from `group_bytes_`; the tree is there to choose the overload. The result is
  // constantly true, so callers can return it as "handled". For a "\shppict" this means the outer
  // group, not the picture inside.
  bool KeepRaw(const TRTFItem&, const ReaderState& state) {
    Inline raw;
    raw.kind = InlineKind::kRaw;
    raw.raw = group_bytes_;
    raw.format = state.chr;
    current_.inlines.push_back(std::move(raw));
    return true;
  }

  void ReadFontTable(const TRTFItem& table) {
    // Entries as groups "{\f0\fswiss Arial;}" or in a row "\f0 Arial;\f1 Times;".
    int number = -1;
    // `number` and `name` live outside the recursion, so an entry may have its "\f" on one level
    // and its text on another.
    QByteArray name;
    auto visit = [&](const TRTFItem& item, auto&& self, int depth) -> void {
      for (const auto& child : item) {
        if (child->Kind() == rikControl && ControlView(child->Text()) == QByteArrayView("f")) {
          number = child->Value();
          name.clear();
        } else if (child->Kind() == rikText) {
          for (const char c : child->Text()) {
            if (c == ';') {
              // The semicolon stores the entry, not the end of a group: "\f0 Arial;\f1 Times;"
              // gives two fonts although no brace separates them. When a number comes twice, the
              // later name wins. Text before the first "\f" is discarded, as `number` is still -1.
              if (number >= 0) fonts_[number] = text::internal::DecodeCp1252(name.trimmed());
              name.clear();
            } else {
              name += c;
            }
          }
        } else if (child->Kind() == rikGroup && depth < 4 && child->Special() != rsComment) {
          // Groups marked rsComment are left out, otherwise their text would end up in the font
          // name. The depth limit bounds the recursion: groups up to four levels inside the table
          // are read.
          self(*child, self, depth + 1);
        }
      }
    };
    visit(table, visit, 0);
  }

  void ReadColorTable(const TRTFItem& table) {
    // -1 marks a component that was not named. An entry without any of the three becomes clNone;
    // one that names some of them gets 0 for the rest.
    int red = -1, green = -1, blue = -1;
    for (const auto& child : table) {
      if (child->Kind() == rikControl) {
        const QByteArrayView w = ControlView(child->Text());
        const int v = std::clamp(child->Value(), 0, 255);
        if (w == QByteArrayView("red"))
          red = v;
        else if (w == QByteArrayView("green"))
          green = v;
        else if (w == QByteArrayView("blue"))
          blue = v;
      } else if (child->Kind() == rikText) {
        for (const char c : child->Text()) {
          // Entries end at semicolons, several of which may stand in one text.
          // ";\red255\green0\blue0;" gives clNone at index 0 and 0x0000FF at index 1, since red
          // sits in the low byte.
          if (c != ';') continue;
          if (red < 0 && green < 0 && blue < 0)
            colors_.push_back(clNone);
          else
            colors_.push_back(std::max(red, 0) | (std::max(green, 0) << 8) | (std::max(blue, 0) << 16));
          red = green = blue = -1;
        }
      }
    }
  }

  TColor ColorAt(int index) const {
    // An index outside the table means no colour, and so does any index used before the table has
    // been read.
    return index >= 0 && index < static_cast<int>(colors_.size()) ? colors_[static_cast<size_t>(index)] : clNone;
  }

  // Reads size, scale and data of a PNG or JPEG picture and appends it as an inline. False when
  // the group announces another kind or the bytes turn out to be something else; nothing has been
  // appended then.
  bool ReadPicture(const TRTFItem& pict, const ReaderState& state) {
    QByteArray data;
    QByteArray hex;
    int32_t goal_w = 0, goal_h = 0, scale_x = 100, scale_y = 100;
    bool blip = false;
    for (const auto& child : pict) {
      if (child->Kind() == rikControl) {
        const QByteArrayView w = ControlView(child->Text());
        if (w == QByteArrayView("pngblip") || w == QByteArrayView("jpegblip"))
          blip = true;
        else if (w == QByteArrayView("picwgoal"))
          goal_w = child->Value();
        else if (w == QByteArrayView("pichgoal"))
          goal_h = child->Value();
        else if (w == QByteArrayView("picscalex"))
          scale_x = child->Value();
        else if (w == QByteArrayView("picscaley"))
          scale_y = child->Value();
      } else if (child->Kind() == rikBinary) {
        data += child->Text();
      } else if (child->Kind() == rikText) {
        hex += child->Text();
      }
    }
    if (!blip) return false;
    // Binary data goes before hex text. fromHex passes over characters that are no hex digits, so
    // line breaks inside the data do not matter.
    if (data.isEmpty()) data = QByteArray::fromHex(hex);
    RtfGraphic graphic = RtfGraphic::FromBytes(data);
    if (graphic.format != PictureFormat::kPng && graphic.format != PictureFormat::kJpeg) return false;
    auto image = std::make_shared<TWPOImage>(std::move(graphic));
    // Without a goal size a pixel counts as 15 twips, which is 1440 twips per inch at 96 pixels
    // per inch: 200 pixels give 3000 twips.
    if (goal_w <= 0) goal_w = image->Graphic().width * 15;
    if (goal_h <= 0) goal_h = image->Graphic().height * 15;
    // The scale is in percent and is worked into the size, so the model holds the final size only:
    // 3000 twips at 50 give 1500. The product is built in 64 bits, because a large goal times the
    // scale can exceed 32. A scale of 0 or less is ignored.
    if (scale_x > 0 && scale_x != 100) goal_w = static_cast<int32_t>(static_cast<int64_t>(goal_w) * scale_x / 100);
    if (scale_y > 0 && scale_y != 100) goal_h = static_cast<int32_t>(static_cast<int64_t>(goal_h) * scale_y / 100);
    image->WidthTwips = goal_w;
    image->HeightTwips = goal_h;
    AppendPictureInline(std::move(image), state);
    return true;
  }

  void AppendPictureInline(std::shared_ptr<const TWPOImage> picture, const ReaderState& state) {
    Inline pic;
    pic.kind = InlineKind::kPicture;
    pic.picture = std::move(picture);
    pic.format = state.chr;
    current_.inlines.push_back(std::move(pic));
  }

  void Text(QByteArrayView bytes, const ReaderState& state) {
    // The walker filters the bytes first; when it leaves nothing, no empty run is made.
    bytes = walker_.Text(bytes);
    if (bytes.isEmpty()) return;
    // Decode straight into the last run when the format goes on.
    if (!current_.inlines.empty() && current_.inlines.back().kind == InlineKind::kText &&
        current_.inlines.back().format == state.chr) {
      QString& text = current_.inlines.back().text;
      // In code page 1252 a byte is one character, so this room is enough for the whole loop.
      text.reserve(text.size() + bytes.size());
      for (const char c : bytes) text.append(text::internal::DecodeCp1252(c));
      return;
    }
    AppendText(current_, text::internal::DecodeCp1252(bytes), state.chr);
  }

  // Adds the pending row to the document when its first paragraph needs it and returns the same
  // index until "\row" or "\trowd" resets it. A definition that no paragraph uses therefore leaves
  // no row. `pending_row_` is copied, not moved: a following row without a definition of its own
  // gets the same one again.
  int EnsureRow() {
    if (current_row_ < 0) {
      // Each row is written with its own "\\trowd", so each row definition starts with one.
      if (!StartsWithRowStart(pending_row_.rtf)) pending_row_.rtf.prepend("\\trowd");
      // Cells of the default format at the end are left to the default.
      auto& cells = pending_row_.cells;
      while (!cells.empty() && cells.back() == CellFormat()) cells.pop_back();
      doc_.rows.push_back(pending_row_);
      current_row_ = static_cast<int>(doc_.rows.size()) - 1;
    }
    return current_row_;
  }

  // Closes `current_` with the paragraph format in force now, as RTF applies the format found at
  // the paragraph's end. The end of a cell puts the paragraph into the row even when "\intbl" is
  // absent.
  void EndParagraph(const ReaderState& state, bool cell) {
    current_.format = state.par;
    // After a row's end only a new "\\intbl" or row definition continues the table: a paragraph
    // that follows the table without "\\pard" is no extra row.
    if (cell || (state.in_table && !row_ended_)) {
      current_.row = EnsureRow();
      current_.ends_cell = cell;
    }
    doc_.paragraphs.push_back(std::move(current_));
    // A moved-from paragraph has no defined content, so a fresh one is assigned before anything is
    // added.
    current_ = Paragraph();
  }

  // RTF writes a break before the text it moves, and the model keeps it as a flag on the paragraph
  // that follows. Content gathered so far is closed first; when there is none, the flag goes to
  // the paragraph already begun and no empty one appears.
  void Break(const ReaderState& state, bool Paragraph::*flag) {
    if (!current_.inlines.empty()) EndParagraph(state, false);
    current_.*flag = true;
  }

  void Control(QByteArrayView t, ReaderState& state) {
    const RtfControlParts c = SplitRtfControl(t);
    // The walker sees each control before this method and can hold it back; then nothing here must
    // react to it.
    if (!walker_.Control(c) || t.isEmpty()) return;
    const int value = c.value;
    auto raw = [&t]() { return '\\' + t.toByteArray(); };
    auto chr = [&](char16_t ch) { AppendChar(current_, QChar(ch), state.chr); };
    using C = RtfControl;
    switch (c.Control()) {
      case C::kUnicode:
        if (c.IsUnicodeCharacter()) chr(c.UnicodeCharacter());
        return;
      case C::kPar:
        EndParagraph(state, false);
        return;
      case C::kLine:
        chr(kSoftLineBreak);
        return;
      case C::kTab:
        chr(u'\t');
        return;
      case C::kSymbol:
        chr(c.info->character);
        return;
      case C::kCell:
      // Cells of nested tables are treated like those of the outer one: the model has a single
      // level of rows.
      case C::kNestCell:
        EndParagraph(state, true);
        return;
      case C::kRow:
        current_row_ = -1;
        // Holds back paragraphs that still carry `in_table` from the state: they stay outside the
        // table until "\intbl" or "\trowd" appears again.
        row_ended_ = true;
        return;
      case C::kNestRow:
        // Ends the row but leaves `row_ended_` alone, so text that follows in the outer cell is
        // still in the table and opens the next row.
        current_row_ = -1;
        return;
      case C::kPage:
        Break(state, &Paragraph::page_break_before);
        return;
      case C::kSect:
        Break(state, &Paragraph::section_break_before);
        return;
      case C::kColumn:
        Break(state, &Paragraph::column_break_before);
        return;
      case C::kPlain:
        state.chr = CharFormat();
        return;
      case C::kBold:
        state.chr.bold = c.IsOn();
        return;
      case C::kItalic:
        state.chr.italic = c.IsOn();
        return;
      case C::kUnderline:
        state.chr.underline = c.IsOn();
        state.chr.underline_type = state.chr.underline ? UnderlineTypeOf(c.word) : utNone;
        return;
      case C::kUnderlineNone:
        state.chr.underline = false;
        state.chr.underline_type = utNone;
        return;
      case C::kAllCaps:
        state.chr.Set(ceAllCaps, c.IsOn());
        return;
      case C::kSmallCaps:
        state.chr.Set(ceSmallCaps, c.IsOn());
        return;
      case C::kHidden:
        state.chr.Set(ceHidden, c.IsOn());
        return;
      case C::kOutline:
        state.chr.Set(ceOutline, c.IsOn());
        return;
      case C::kShadow:
        state.chr.Set(ceShadow, c.IsOn());
        return;
      case C::kEmboss:
        state.chr.Set(ceEmboss, c.IsOn());
        return;
      case C::kImprint:
        state.chr.Set(ceImprint, c.IsOn());
        return;
      case C::kExpand:
        // "\expnd" counts quarter points and the model twips, 5 to each: "\expnd4" gives 20. The
        // value is limited before it is multiplied, so the product stays within kMaxTwips.
        state.chr.spacing = std::clamp(value, -kMaxTwips / 5, kMaxTwips / 5) * 5;
        return;
      case C::kExpandTwips:
        state.chr.spacing = std::clamp(value, -kMaxTwips, kMaxTwips);
        return;
      case C::kKerning:
        state.chr.kerning = std::clamp(value, 0, kMaxFontHalfPoints);
        return;
      case C::kUp:
        state.chr.offset = c.parameter.isEmpty() ? 60 : std::clamp(value, 0, kMaxFontHalfPoints) * 10;
        return;
      case C::kDown:
        state.chr.offset = -(c.parameter.isEmpty() ? 60 : std::clamp(value, 0, kMaxFontHalfPoints) * 10);
        return;
      case C::kStrike:
        state.chr.strike_out = c.IsOn();
        return;
      case C::kSuper:
        state.chr.vertical = 1;
        return;
      case C::kSub:
        state.chr.vertical = -1;
        return;
      case C::kNoSuperSub:
        state.chr.vertical = 0;
        return;
      case C::kProtect:
        state.chr.protect = c.IsOn();
        return;
      case C::kFont: {
        const auto it = fonts_.find(value);
        // An unknown number gives an empty name, which stands for the default font.
        state.chr.font_name = it != fonts_.end() ? it->second : QString();
        return;
      }
      case C::kFontSize:
        state.chr.size_half_points = std::clamp(value, 0, kMaxFontHalfPoints);
        return;
      case C::kColor:
        state.chr.color = ColorAt(value);
        return;
      case C::kBackColor:
      case C::kHighlight:
        state.chr.back_color = ColorAt(value);
        return;
      case C::kPard:
        state.par = ParaFormat();
        // Table membership ends with "\pard" too; the next paragraph needs its own "\intbl" to
        // stay in the row. Character formatting is not touched.
        state.in_table = false;
        // A tab or border begun before "\pard" must not be completed by words that come after it.
        pending_tab_ = TTab();
        border_sides_ = 0;
        return;
      case C::kAlignLeft:
        state.par.alignment = paLeftJustify;
        return;
      case C::kAlignRight:
        state.par.alignment = paRightJustify;
        return;
      case C::kAlignCenter:
        state.par.alignment = paCenter;
        return;
      case C::kAlignJustify:
        state.par.alignment = paJustify;
        return;
      case C::kIndentLeft:
        state.par.indent_left = value;
        return;
      case C::kIndentRight:
        state.par.indent_right = value;
        return;
      case C::kIndentFirst:
        state.par.indent_first = value;
        return;
      case C::kSpaceBefore:
        state.par.space_before = value;
        return;
      case C::kSpaceAfter:
        state.par.space_after = value;
        return;
      case C::kLineSpacing:
        state.par.line_spacing = value;
        return;
      case C::kLineMultiple:
        state.par.line_multiple = value != 0;
        return;
      case C::kInTable:
        state.in_table = true;
        row_ended_ = false;
        return;
      case C::kTabPosition:
      case C::kTabBar: {
        // In RTF the alignment and leader words stand before the position. They gather in
        // `pending_tab_` and are used up here: "\tqr\tldot\tx9000" makes a right tab with dots at
        // 9000, and the next "\tx" starts from a plain one.
        TTab tab = pending_tab_;
        tab.Twips = value;
        if (c.Control() == C::kTabBar) tab.Align = tbaWordBar;
        state.par.tabs.push_back(tab);
        pending_tab_ = TTab();
        return;
      }
      case C::kTabRight:
        pending_tab_.Align = tbaRight;
        return;
      case C::kTabCenter:
        pending_tab_.Align = tbaCenter;
        return;
      case C::kTabDecimal:
        pending_tab_.Align = tbaDecimal;
        return;
      case C::kLeaderDots:
        pending_tab_.Leader = tblDotted;
        return;
      case C::kLeaderHyphens:
        pending_tab_.Leader = tblDashed;
        return;
      case C::kLeaderUnderline:
        pending_tab_.Leader = tblUnderlined;
        return;
      case C::kLeaderThick:
        pending_tab_.Leader = tblThick;
        return;
      case C::kLeaderEquals:
        pending_tab_.Leader = tblDouble;
        return;
      case C::kRowDefinition:
        current_row_ = -1;  // a new row definition starts a new row
        row_ended_ = false;
        // Everything gathered for the previous row goes: edges, cell formats, header flag and
        // text. Rows already added to the document are copies and keep theirs.
        pending_row_ = RowDefinition();
        pending_row_.rtf = QByteArrayLiteral("\\trowd");
        pending_cell_ = CellFormat();
        border_sides_ = 0;
        return;
      case C::kCellRight:
        // A cell's properties stand before its right edge, so "\cellx" closes the cell. Edges and
        // formats get one entry each here and keep the same index; EnsureRow later drops default
        // formats from the end only.
        pending_row_.cell_right.push_back(value);
        pending_row_.cells.push_back(pending_cell_);
        pending_cell_ = CellFormat();
        // Kept with its number, also when it came without one (an edge at 0): the writer puts each
        // cell's own controls in front of the edge it finds.
        pending_row_.rtf += "\\cellx" + QByteArray::number(value);
        return;
      case C::kDefaultFont:
        default_font_number_ = value;
        return;
      default:
        // ModelControl has the first choice. What it takes does not enter the row's text, because
        // the writer produces those words from the model and they would otherwise appear twice.
        // Words that neither wants are ignored.
        if (ModelControl(c, state)) return;
        // The rest of a row definition (row, cell and border properties) is kept as it came.
        if (t.startsWith("tr") || t.startsWith("cl") || t.startsWith("brdr")) pending_row_.rtf += raw();
        return;
    }
  }

  // Paragraph borders, cell padding and vertical alignment, header rows: the controls the model
  // holds beyond the table. True when the control was taken.
  bool ModelControl(const RtfControlParts& c, ReaderState& state) {
    const QByteArrayView w = c.word;
    if (w.size() < 3) return false;
    // "\\brdrt" and its kind open a paragraph border side; the border words after it describe that
    // side until a cell or row border ("\\clbrdrb", "\\trbrdrl") takes them for the row definition.
    if (w.startsWith("brdr") || w == QByteArrayView("box")) {
      static const struct {
        const char* word;
        uint8_t sides;  // bit 0 left, 1 top, 2 right, 3 bottom
      } kSides[] = {{"brdrl", 1}, {"brdrt", 2}, {"brdrr", 4}, {"brdrb", 8}, {"box", 15}};
      for (const auto& side : kSides) {
        if (w != QByteArrayView(side.word)) continue;
        border_sides_ = side.sides;
        // Naming a side starts it anew, without the width and colour of an earlier definition in
        // the same paragraph.
        ForBorderSides(state.par.borders, [](BorderSide& b) { b = BorderSide{true, 0, clNone}; });
        return true;
      }
      // No paragraph side is open, so the word describes a row or cell border; false sends it on
      // to the row definition.
      if (border_sides_ == 0) return false;
      if (w == QByteArrayView("brdrnone")) {
        ForBorderSides(state.par.borders, [](BorderSide& b) { b.on = false; });
      } else if (w == QByteArrayView("brdrw")) {
        const int32_t width = std::clamp(c.value, 0, text::internal::kMaxTwips);
        // `\brdrw` after "\box" sets all four sides, as the width goes to each side whose bit is
        // set.
        ForBorderSides(state.par.borders, [width](BorderSide& b) { b.width = width; });
      } else if (w == QByteArrayView("brdrcf")) {
        const TColor color = ColorAt(c.value);
        ForBorderSides(state.par.borders, [color](BorderSide& b) { b.color = color; });
      }
      return true;  // the line style: every side is drawn solid
    }
    if (w.startsWith("clbrdr") || w.startsWith("trbrdr")) {
      // From here on the plain border words belong to the row: of "\clbrdrb\brdrs\brdrw10" all
      // three words end up in its text, in their order.
      border_sides_ = 0;
      return false;
    }
    if (w == QByteArrayView("outlinelevel")) {
      // Levels 0 to 8 are headings; 9 is body text.
      state.par.heading = c.value >= 0 && c.value <= 8 ? static_cast<uint8_t>(c.value + 1) : 0;
      return true;
    }
    if (w == QByteArrayView("trhdr")) {
      // The flag replaces the word: it is not added to the row's text, and WriteRowDefinition
      // writes it from here.
      pending_row_.header = true;
      return true;
    }
    if (w.startsWith("clpad")) {
      // "\\clpadl108" a side's padding, "\\clpadfl3" its unit: 3 twips, 0 none.
      const bool unit = w.size() == 7 && w.at(5) == 'f';
      const char side = w.at(w.size() - 1);
      if (w.size() != (unit ? 7 : 6)) return false;
      int32_t* const padding = side == 'l'   ? &pending_cell_.padding_left
                               : side == 't' ? &pending_cell_.padding_top
                               : side == 'r' ? &pending_cell_.padding_right
                               : side == 'b' ? &pending_cell_.padding_bottom
                                             : nullptr;
      if (padding == nullptr) return false;
      // The number is stored as it comes and the unit word then confirms or discards it: a unit
      // other than 3 sets -1, which WriteCellFormat treats as "not given".
      if (!unit)
        *padding = std::clamp(c.value, 0, text::internal::kMaxTwips);
      else if (c.value != 3)
        *padding = -1;
      return true;
    }
    // Eight letters plus the one that names the position. An unknown letter returns false and the
    // word stays in the row's text.
    if (w.startsWith("clvertal") && w.size() == 9) {
      switch (w.at(8)) {
        case 't':
          pending_cell_.vertical_align = CellVerticalAlign::kTop;
          return true;
        case 'c':
          pending_cell_.vertical_align = CellVerticalAlign::kCenter;
          return true;
        case 'b':
          pending_cell_.vertical_align = CellVerticalAlign::kBottom;
          return true;
        default:
          return false;
      }
    }
    return false;
  }

  template <typename Change>
  void ForBorderSides(ParaBorders& borders, Change change) const {
    // Bit i of `border_sides_` belongs to sides[i], so this order must agree with the values in
    // kSides: 1 left, 2 top, 4 right, 8 bottom.
    BorderSide* const sides[4] = {&borders.left, &borders.top, &borders.right, &borders.bottom};
    for (int i = 0; i < 4; ++i) {
      if (border_sides_ & (1u << i)) change(*sides[i]);
    }
  }

 public:
  // To be called after Read, when the font table and the defaults are complete. It turns explicit
  // defaults into "not set", so that the runs follow the document's default and need no control
  // words when saved.
  void Finish() {
    for (const auto& [number, name] : fonts_) {
      // A default number without an entry in the font table leaves the font the document already
      // had.
      if (number == default_font_number_ && !name.isEmpty()) doc_.default_font = name;
    }
    // Runs in the default font were read with its name; the model keeps them as "default".
    for (Paragraph& p : doc_.paragraphs) {
      for (Inline& in : p.inlines) {
        // With Arial as the default at 24 half points, a run read as "\f0\fs24" ends up with an
        // empty name and size 0, the same as a run that named neither. Normalize can then join the
        // two.
        if (in.format.font_name == doc_.default_font) in.format.font_name.clear();
        if (in.format.size_half_points == doc_.default_size) in.format.size_half_points = 0;
      }
    }
  }

 private:
  RichDocument& doc_;
  QByteArray group_bytes_;  // the destination group being read, as it is to be kept
  Paragraph current_;
  // Keys are the font numbers of the RTF being read; they have no meaning in the model, which
  // stores names.
  std::map<int, QString> fonts_;
  std::vector<TColor> colors_;
  int default_font_number_ = 0;
  RtfGroupWalker walker_;
  // The index in `doc_.rows` of the row being filled; -1 when the next cell has to open a new one.
  int current_row_ = -1;
  bool row_ended_ = false;  // a "\\row" was read and no "\\intbl" or "\\trowd" since
  // The definition read last. It stays after a row was made from it, for rows that bring none.
  RowDefinition pending_row_;
  CellFormat pending_cell_;   // controls of the next "\\cellx"
  uint8_t border_sides_ = 0;  // the paragraph border sides the border words describe, 0: none
  TTab pending_tab_;
};

// ------------------------------------------------------------------------------------------------
// Writing RTF

// One character that is not plain printable ASCII, escaped.
void AppendEscapedChar(const QChar qc, QByteArray& out) {
  const char16_t c = qc.unicode();
  switch (c) {
    case u'\\':
      out += "\\\\";
      return;
    case u'{':
      out += "\\{";
      return;
    case u'}':
      out += "\\}";
      return;
    case u'\t':
      // The blank ends the control word and is not text; without it a letter that follows would
      // join the word.
      out += "\\tab ";
      return;
    case kSoftLineBreak:
      out += "\\line ";
      return;
    case u'\r':
    case u'\n':
      out += "\\line ";
      return;
    case 0x00A0:
      out += "\\~";
      return;
    case 0x00AD:
      out += "\\-";
      return;
    case 0x2011:
      out += "\\_";
      return;
    default:
      break;
  }
  if (c >= 32 && c < 128) {
    out += static_cast<char>(c);
    return;
  }
  const int b = text::internal::Cp1252Byte(qc);
  // Letters of code page 1252 as hex bytes; C1 controls and the rest as \u.
  if (b >= 0xA0 || (b >= 0x80 && c != b)) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\'";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  } else {
    out += "\\u" + QByteArray::number(static_cast<int16_t>(c)) + '?';
  }
}

// Runs of plain printable ASCII, most of any text, are copied whole.
void AppendEscaped(const QString& text, QByteArray& out) {
  const QChar* chars = text.constData();
  const qsizetype n = text.size();
  const auto plain = [](char16_t c) { return c >= 32 && c < 128 && c != u'\\' && c != u'{' && c != u'}'; };
  qsizetype i = 0;
  while (i < n) {
    qsizetype j = i;
    while (j < n && plain(chars[j].unicode())) ++j;
    if (j > i) {
      // A plain character is exactly one byte, so the output grows once by the length of the
      // stretch and is filled in place.
      const qsizetype at = out.size();
      out.resize(at + (j - i));
      char* to = out.data() + at;
      for (qsizetype k = i; k < j; ++k) *to++ = static_cast<char>(chars[k].unicode());
    }
    if (j < n) AppendEscapedChar(chars[j], out);
    // `j` stands on the character just escaped, or at the end of the text, and both lie behind us
    // now.
    i = j + 1;
  }
}

// Names (fonts, bookmarks) are read back from their text bytes alone: every byte that is no
// plain printable ASCII goes out as a hex escape.
void AppendNameBytes(const QString& name, QByteArray& out) {
  static const char kHex[] = "0123456789abcdef";
  for (const char c : text::internal::EncodeCp1252(name)) {
    const auto b = static_cast<unsigned char>(c);
    // The limit of 33 takes in the blank: "Courier New" goes out as "Courier\'20New".
    if (b < 33 || b >= 128 || c == '\\' || c == '{' || c == '}') {
      out += "\\'";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
}

// A picture with data is embedded; one without data is written as the reference it was read as,
// or as a new "INCLUDEPICTURE" field for its source.
void WritePicture(const TWPOImage* picture, QByteArray& out) {
  if (picture && picture->Graphic().bytes.isEmpty()) {
    if (!picture->Field.isEmpty()) {
      out += picture->Field;
      return;
    }
    if (!picture->Source.isEmpty()) {
      // The name in quotes with the field's escapes (backslash, quote), then escaped for RTF.
      out += "{\\field{\\*\\fldinst INCLUDEPICTURE \"";
      static const char kHex[] = "0123456789abcdef";
      // Two layers of escaping lie on top of each other. A backslash is doubled for the field and
      // each of the two again for RTF, so four go out; a quote gets one field backslash, which RTF
      // writes as two. IncludedPicture removes the layers in the opposite order.
      for (const char c : picture->Source) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\')
          out += "\\\\\\\\";
        else if (c == '"')
          out += "\\\\\"";
        else if (c == '{' || c == '}')
          out += QByteArray("\\") + c;
        else if (b < 32 || b >= 128) {
          out += "\\'";
          out += kHex[b >> 4];
          out += kHex[b & 15];
        } else {
          out += c;
        }
      }
      // The "\d" switch tells the word processor not to store the picture's data in the document.
      out += "\" \\\\d}{\\fldrslt }}";
      return;
    }
  }
  // Also reached without a picture, or with one that has no data, field or source.
  out += "{\\pict";
  if (picture) picture->WriteRTFBitmapData(out, false);
  out += '}';
}

// Writes the whole document with one call of Write. FontIndex and ColorIndex add entries while the
// body is being written, which is why the body is built in a buffer of its own before the tables
// that precede it in the output. One object serves one Write, and the document must outlive it.
class RtfWriter {
 public:
  explicit RtfWriter(const RichDocument& doc) : doc_(doc) {}

  QByteArray Write() {
    // The default font has to be entry 0, since the header says "\deff0" and runs in the default
    // font carry no "\f".
    fonts_.push_back(doc_.default_font);
    colors_.clear();
    QByteArray body;
    body.reserve(4096);
    for (size_t i = 0; i < doc_.paragraphs.size(); ++i) WriteParagraph(i, body);
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
    for (size_t i = 0; i < fonts_.size(); ++i) {
      out += "{\\f" + QByteArray::number(static_cast<qsizetype>(i)) + "\\fnil";
      // Charset 2 marks a symbol font; its characters are no letters of code page 1252.
      if (fonts_[i].compare(u"Symbol", Qt::CaseInsensitive) == 0) out += "\\fcharset2";
      out += ' ';
      AppendNameBytes(fonts_[i], out);
      out += ";}";
    }
    // The semicolon directly after "\colortbl" is entry 0, the automatic colour, so the collected
    // colours begin at 1.
    out += "}{\\colortbl;";
    for (const TColor c : colors_) {
      out += "\\red" + QByteArray::number(c & 0xFF) + "\\green" + QByteArray::number((c >> 8) & 0xFF) + "\\blue" +
             QByteArray::number((c >> 16) & 0xFF) + ';';
    }
    // Runs of the default size have no "\fs" of their own. The reader takes the size from this
    // group, and without it would assume 24.
    out += "}{\\*\\defchp\\fs" + QByteArray::number(doc_.default_size) + "}\r\n";
    out += body;
    out += "}";
    return out;
  }

 private:
  int FontIndex(const QString& name) {
    for (size_t i = 0; i < fonts_.size(); ++i) {
      if (fonts_[i] == name) return static_cast<int>(i);
    }
    fonts_.push_back(name);
    return static_cast<int>(fonts_.size()) - 1;
  }

  int ColorIndex(TColor color) {
    for (size_t i = 0; i < colors_.size(); ++i) {
      // One more than the place in `colors_`, as entry 0 of the written table is the automatic
      // colour.
      if (colors_[i] == color) return static_cast<int>(i) + 1;
    }
    colors_.push_back(color);
    return static_cast<int>(colors_.size());
  }

  // Writes only what differs from the default. An empty result tells WriteParagraph that the run
  // needs no group around it.
  void WriteCharFormat(const CharFormat& f, QByteArray& out) {
    if (!f.font_name.isEmpty()) out += "\\f" + QByteArray::number(FontIndex(f.font_name));
    if (f.size_half_points > 0) out += "\\fs" + QByteArray::number(f.size_half_points);
    if (f.bold) out += "\\b";
    if (f.italic) out += "\\i";
    if (f.underline) out += UnderlineWord(static_cast<TUnderlineType>(f.underline_type));
    if (f.strike_out) out += "\\strike";
    static const std::pair<CharEffect, const char*> kEffects[] = {
        {ceAllCaps, "\\caps"}, {ceSmallCaps, "\\scaps"}, {ceHidden, "\\v"},    {ceOutline, "\\outl"},
        {ceShadow, "\\shad"},  {ceEmboss, "\\embo"},     {ceImprint, "\\impr"}};
    for (const auto& [effect, word] : kEffects)
      if (f.Has(effect)) out += word;
    if (f.spacing != 0) out += "\\expndtw" + QByteArray::number(f.spacing);
    if (f.kerning > 0) out += "\\kerning" + QByteArray::number(f.kerning);
    // RTF raises and lowers by half points: the nearest one, at least one for any offset.
    const int32_t half_points = std::max<int32_t>(1, (std::abs(f.offset) + 5) / 10);
    if (f.offset > 0) out += "\\up" + QByteArray::number(half_points);
    if (f.offset < 0) out += "\\dn" + QByteArray::number(half_points);
    if (f.protect) out += "\\protect";
    if (f.vertical > 0) out += "\\super";
    if (f.vertical < 0) out += "\\sub";
    if (f.color != clNone) out += "\\cf" + QByteArray::number(ColorIndex(ColorToRGB(f.color)));
    if (f.back_color != clNone) out += "\\highlight" + QByteArray::number(ColorIndex(ColorToRGB(f.back_color)));
  }

  void WriteParaFormat(const ParaFormat& f, QByteArray& out) {
    switch (f.alignment) {
      case paRightJustify:
        out += "\\qr";
        break;
      case paCenter:
        out += "\\qc";
        break;
      case paJustify:
      case paFullInterword:
      case paFullInterLetter:
      case paFullScaled:
      case paFullGlyphs:
        out += "\\qj";
        break;
      default:
        break;
    }
    // Zero is what "\pard" has just restored, so it needs no word.
    auto number = [&out](const char* word, int32_t v) {
      if (v != 0) out += word + QByteArray::number(v);
    };
    number("\\fi", f.indent_first);
    number("\\li", f.indent_left);
    number("\\ri", f.indent_right);
    number("\\sb", f.space_before);
    number("\\sa", f.space_after);
    number("\\sl", f.line_spacing);
    // The word qualifies "\sl" and says nothing without it.
    if (f.line_spacing != 0 && f.line_multiple) out += "\\slmult1";
    for (const TTab& tab : f.tabs) {
      // Both tables are indexed by the enum values of the tab and must follow their order. A bar
      // tab has no alignment word, because "\tb" in place of "\tx" already says what it is.
      static const char* const kAlign[] = {"", "\\tqc", "\\tqr", "\\tqdec", ""};
      static const char* const kLeader[] = {"", "\\tldot", "\\tlhyph", "\\tlul", "\\tlth", "\\tleq"};
      out += kAlign[tab.Align];
      out += kLeader[tab.Leader];
      out += (tab.Align == tbaWordBar ? "\\tb" : "\\tx") + QByteArray::number(tab.Twips);
    }
    const std::pair<const char*, const BorderSide*> sides[] = {{"\\brdrt", &f.borders.top},
                                                               {"\\brdrl", &f.borders.left},
                                                               {"\\brdrb", &f.borders.bottom},
                                                               {"\\brdrr", &f.borders.right}};
    // A side's width and colour have to follow its own word directly, since the reader applies
    // them to the side named last.
    for (const auto& [word, side] : sides) {
      if (!side->on) continue;
      out += word;
      out += "\\brdrs";
      if (side->width > 0) out += "\\brdrw" + QByteArray::number(side->width);
      if (side->color != clNone) out += "\\brdrcf" + QByteArray::number(ColorIndex(ColorToRGB(side->color)));
    }
    // Headings count from 1 in the model and from 0 in RTF: heading 1 is "\outlinelevel0", and 0
    // in the model means body text.
    if (f.heading > 0) out += "\\outlinelevel" + QByteArray::number(f.heading - 1);
  }

  // The numbering group with the number of its font in this document's font table.
  void WriteNumbering(const ParaFormat& f, QByteArray& out) {
    if (f.numbering_font.isEmpty() || f.numbering.isEmpty()) {
      out += f.numbering;
      return;
    }
    const qsizetype at = NumberingWordEnd(f.numbering);
    if (at < 0) {
      out += f.numbering;
      return;
    }
    // The font goes right behind "\pn": with font 2, "{\*\pn\pnlvlblt" becomes
    // "{\*\pn\pnf2\pnlvlblt". The number comes from FontIndex, so the font also gets its entry in
    // the table.
    out += f.numbering.first(at);
    out += "\\pnf" + QByteArray::number(FontIndex(f.numbering_font));
    // A letter or digit right behind would join the word; TakeNumberingFont puts the same blank there
    // when it reads the group back, so that writing it again gives the same bytes.
    const char next = at < f.numbering.size() ? f.numbering.at(at) : '\0';
    if (IsAsciiLetter(next) || text::internal::IsAsciiDigit(next) || next == '-') out += ' ';
    out += f.numbering.sliced(at);
  }

  // The row definition with the controls of its header flag and its cells put back in place.
  static void WriteRowDefinition(const RowDefinition& row, QByteArray& out) {
    QByteArrayView rest(row.rtf);
    // The opening word is taken off and written here, so that "\trhdr" can stand directly behind
    // it.
    if (StartsWithRowStart(row.rtf)) rest = rest.sliced(6);
    out += "\\trowd";
    if (row.header) out += "\\trhdr";
    size_t cell = 0;
    for (;;) {
      // Looks for the next edge that has a number; one without a number is passed over and stays
      // part of the text. The reader stores each edge with its number, so there the n-th edge
      // found belongs to the n-th cell.
      qsizetype at = rest.indexOf("\\cellx");
      while (at >= 0 &&
             !(at + 6 < rest.size() && (rest.at(at + 6) == '-' || text::internal::IsAsciiDigit(rest.at(at + 6)))))
        at = rest.indexOf("\\cellx", at + 1);
      if (at < 0) break;
      // First what stood before the edge, then the properties from the model, then the edge itself
      // up to the next backslash. The order is needed because RTF properties describe the cell
      // whose "\cellx" follows.
      out += rest.first(at);
      WriteCellFormat(row.Cell(cell++), out);
      const qsizetype end = rest.indexOf('\\', at + 1);
      out += end < 0 ? rest.sliced(at) : rest.sliced(at, end - at);
      rest = end < 0 ? QByteArrayView() : rest.sliced(end);
    }
    out += rest;
    // A row made in the program may know its cells only by their edges.
    if (cell == 0) {
      // Runs only when the text held no edge at all; otherwise the cells would be written twice.
      for (const int32_t right : row.cell_right) {
        WriteCellFormat(row.Cell(cell++), out);
        out += "\\cellx" + QByteArray::number(right);
      }
    }
  }

  static void WriteCellFormat(const CellFormat& cell, QByteArray& out) {
    // Indexed by the value of CellVerticalAlign, the first entry being the one that writes
    // nothing.
    static const char* const kAlign[] = {"", "\\clvertalt", "\\clvertalc", "\\clvertalb"};
    out += kAlign[static_cast<int>(cell.vertical_align)];
    const std::pair<char, int32_t> paddings[] = {
        {'l', cell.padding_left}, {'t', cell.padding_top}, {'r', cell.padding_right}, {'b', cell.padding_bottom}};
    for (const auto& [side, twips] : paddings) {
      // A negative padding means "not given". 0 is written, as it is a definite wish for no
      // padding.
      if (twips < 0) continue;
      out += QByteArray("\\clpad") + side + QByteArray::number(twips) + "\\clpadf" + side + '3';
    }
  }

  void WriteParagraph(size_t i, QByteArray& out) {
    const Paragraph& p = doc_.paragraphs[i];
    // Breaks go before the paragraph's own "\pard", matching the reader, which puts the flag on
    // the paragraph after the break.
    if (p.page_break_before) out += "\\page\r\n";
    if (p.section_break_before) out += "\\sect\r\n";
    if (p.column_break_before) out += "\\column\r\n";
    // The definition goes out once, before the first paragraph of its row. Rows are told apart by
    // their index alone, so two neighbouring rows need different indexes even when their
    // definitions are equal.
    if (p.row >= 0 && p.row < static_cast<int>(doc_.rows.size()) && (i == 0 || doc_.paragraphs[i - 1].row != p.row)) {
      WriteRowDefinition(doc_.rows[static_cast<size_t>(p.row)], out);
      out += "\r\n";
    }
    out += "\\pard";
    WriteParaFormat(p.format, out);
    if (p.row >= 0) out += "\\intbl";
    WriteNumbering(p.format, out);
    if (!out.endsWith('}')) out += ' ';  // a blank after a group would be read as text
    for (const Inline& in : p.inlines) {
      switch (in.kind) {
        case InlineKind::kText: {
          QByteArray format;
          WriteCharFormat(in.format, format);
          if (format.isEmpty()) {
            AppendEscaped(in.text, out);
          } else {
            // The braces confine the format to this run, so nothing has to be switched off
            // afterwards.
            out += '{' + format + ' ';
            AppendEscaped(in.text, out);
            out += '}';
          }
          break;
        }
        case InlineKind::kPicture:
          WritePicture(in.picture.get(), out);
          break;
        case InlineKind::kRaw:
          out += in.raw;
          break;
        case InlineKind::kBookmarkStart:
        case InlineKind::kBookmarkEnd:
          out += in.kind == InlineKind::kBookmarkStart ? "{\\*\\bkmkstart " : "{\\*\\bkmkend ";
          AppendNameBytes(in.text, out);
          out += '}';
          break;
      }
    }
    // The last paragraph gets no "\par": the reader makes a paragraph of whatever follows the last
    // one, and each save and load would add an empty paragraph at the end.
    const bool last = i + 1 == doc_.paragraphs.size();
    // In a row "\cell" takes the place of "\par", and "\row" follows when the next paragraph
    // belongs to another row or to none. A paragraph inside a cell that does not end it still gets
    // "\par".
    if (p.row >= 0 && p.ends_cell) {
      out += "\\cell";
      if (last || doc_.paragraphs[i + 1].row != p.row) out += "\\row";
      out += "\r\n";
    } else if (!last) {
      out += "\\par\r\n";
    }
  }

  const RichDocument& doc_;
  std::vector<QString> fonts_;
  std::vector<TColor> colors_;
};

}  // namespace

// ------------------------------------------------------------------------------------------------

bool IsBulletStyle(ListStyle style) {
  return style == ListStyle::kBullet || style == ListStyle::kCircle || style == ListStyle::kSquare;
}

namespace {

// Whether the group holds the control word `word` itself (not a longer one it begins).
bool HasControlWord(const QByteArray& group, QByteArrayView word) {
  for (qsizetype at = group.indexOf(word); at >= 0; at = group.indexOf(word, at + 1)) {
    const qsizetype end = at + word.size();
    // A digit may follow, being the parameter; a letter means that a longer word was found, and
    // the search goes on.
    if (end >= group.size() || !IsAsciiLetter(group.at(end))) return true;
  }
  return false;
}

// The characters circles and squares are drawn with ("o" in a fixed font, a square of Wingdings).
constexpr char kCircleBullet = 'o';
constexpr char kSquareBullet = '\xA7';

// The character of a bullet of kind `style`: `bullet` for a plain one.
char BulletChar(ListStyle style, char bullet) {
  return style == ListStyle::kCircle ? kCircleBullet : style == ListStyle::kSquare ? kSquareBullet : bullet;
}

// The word of a number's kind.
const char* NumberKindWord(ListStyle style) {
  switch (style) {
    case ListStyle::kUpperRoman:
      return "pnucrm";
    case ListStyle::kLowerRoman:
      return "pnlcrm";
    case ListStyle::kUpperAlpha:
      return "pnucltr";
    case ListStyle::kLowerAlpha:
      return "pnlcltr";
    default:
      return "pndec";
  }
}

}  // namespace

// Asks for the bullet first and then for each kind of number. What remains counts as decimal,
// ordinals and cardinals included, so a group that is not empty never yields kNone.
ListStyle ListStyleOf(const QByteArray& numbering) {
  if (numbering.isEmpty()) return ListStyle::kNone;
  if (HasControlWord(numbering, "\\pnlvlblt")) {
    // The 7 added below is the length of this word. The text up to the closing brace is decoded
    // before it is compared, because a square is normally written as the hex byte a7.
    const qsizetype at = numbering.indexOf("\\pntxtb");
    if (at < 0) return ListStyle::kBullet;
    const qsizetype end = numbering.indexOf('}', at);
    const QByteArray bullet =
        RtfTextBytes(QByteArrayView(numbering).sliced(at + 7, (end < 0 ? numbering.size() : end) - at - 7)).trimmed();
    if (bullet == QByteArrayView(&kCircleBullet, 1)) return ListStyle::kCircle;
    if (bullet == QByteArrayView(&kSquareBullet, 1)) return ListStyle::kSquare;
    return ListStyle::kBullet;
  }
  if (HasControlWord(numbering, "\\pnucrm")) return ListStyle::kUpperRoman;
  if (HasControlWord(numbering, "\\pnlcrm")) return ListStyle::kLowerRoman;
  if (HasControlWord(numbering, "\\pnucltr")) return ListStyle::kUpperAlpha;
  if (HasControlWord(numbering, "\\pnlcltr")) return ListStyle::kLowerAlpha;
  return ListStyle::kDecimal;
}

// Builds a group from scratch. `level` matters for numbers only, `bullet` and `bullet_font` for
// bullets only; a negative font writes none. A decimal list of level 2 with an indent of 360 gives
// "{\*\pn\pnlvl2\pndec\pnstart1\pnindent360{\pntxta .}}".
QByteArray MakeNumberingGroup(ListStyle style, int level, int32_t indent, char bullet, int bullet_font) {
  if (style == ListStyle::kNone) return {};
  QByteArray group = "{\\*\\pn";
  if (IsBulletStyle(style)) {
    bullet = BulletChar(style, bullet);
    group += "\\pnlvlblt";
    if (bullet_font >= 0) group += "\\pnf" + QByteArray::number(bullet_font);
    group += "\\pnindent" + QByteArray::number(indent) + "{\\pntxtb ";
    AppendEscapedChar(text::internal::DecodeCp1252(bullet), group);
    group += "}}";
    return group;
  }
  // Level 1 and anything below is the body level; numbers above 9 are cut to 9.
  group += level > 1 ? "\\pnlvl" + QByteArray::number(std::min(level, 9)) : QByteArray("\\pnlvlbody");
  group += '\\';
  group += NumberKindWord(style);
  group += "\\pnstart1\\pnindent" + QByteArray::number(indent) + "{\\pntxta .}}";
  return group;
}

namespace {

// The words of a numbering group that NumberingParts stands for.
bool IsNumberingPartWord(const QByteArray& word) {
  // WithNumberingParts removes exactly these words and writes them anew, so a word added here must
  // also be produced there or it gets lost.
  static const char* const kWords[] = {"pnlvl",  "pnlvlblt", "pnlvlbody", "pnlvlcont", "pndec",
                                       "pnucrm", "pnlcrm",   "pnucltr",   "pnlcltr",   "pncard",
                                       "pnord",  "pnordt",   "pnstart",   "pnindent"};
  for (const char* w : kWords) {
    if (word == w) return true;
  }
  return false;
}

// "pntxtb" or "pntxta" for a group that holds the text before or after a number, else empty.
QByteArray NumberingTextWord(const TRTFItem& item) {
  // The text word must be the very first item; a group that begins in another way is not
  // recognised and stays as it is.
  if (item.Kind() != rikGroup || item.Count() == 0 || item.Items(0)->Kind() != rikControl) return {};
  const QByteArray word = item.Items(0)->Control();
  return word == "pntxtb" || word == "pntxta" ? word : QByteArray();
}

QString NumberingText(const TRTFItem& group) {
  QByteArray bytes;
  for (const auto& child : group) {
    if (child->Kind() == rikText) bytes += child->Text();
  }
  return text::internal::DecodeCp1252(bytes);
}

}  // namespace

// Splits a group into the values that can be edited. Fields whose word does not occur keep the
// defaults of NumberingParts.
NumberingParts ReadNumberingParts(const QByteArray& numbering) {
  NumberingParts parts;
  parts.style = ListStyleOf(numbering);
  if (parts.style == ListStyle::kNone) return parts;
  TRTFItem group(nullptr, nullptr);
  qsizetype pos = 0;
  group.ReadRTF(numbering, pos);
  for (const auto& child : group) {
    if (child->Kind() == rikControl) {
      const QByteArray word = child->Control();
      if (word == "pnlvlcont")
        parts.continues = true;
      else if (word == "pnstart")
        parts.start = std::clamp(child->Value(), 0, 0xFFFF);
      else if (word == "pnindent")
        parts.indent = std::clamp(child->Value(), 0, text::internal::kMaxTwips);
    } else if (const QByteArray word = NumberingTextWord(*child); !word.isEmpty()) {
      (word == "pntxtb" ? parts.before : parts.after) = NumberingText(*child);
    }
  }
  return parts;
}

// Changes an existing group rather than building a new one: the words that `parts` stands for are
// taken out and appended at the end, and all others, a "\pnf" for example, are carried over.
QByteArray WithNumberingParts(const QByteArray& numbering, const NumberingParts& parts) {
  if (parts.style == ListStyle::kNone) return {};
  TRTFItem group(nullptr, nullptr);
  // There is no group yet, so the two words that make it a numbering group are put in first.
  if (ListStyleOf(numbering) == ListStyle::kNone) {
    group.AddControl(QByteArrayLiteral("*"));
    group.AddControl(QByteArrayLiteral("pn"));
  } else {
    qsizetype pos = 0;
    group.ReadRTF(numbering, pos);
  }
  // The parts go; a numbered level ("\\pnlvl2", "\\pnlvlbody") is kept for a number.
  QByteArray level;
  // Backwards, so that removing an item leaves the indexes still to be visited unchanged.
  for (int i = group.Count() - 1; i >= 0; --i) {
    TRTFItem* child = group.Items(i);
    if (child->Kind() == rikControl) {
      const QByteArray word = child->Control();
      if (!IsNumberingPartWord(word)) continue;
      // Keeps the text with its number, "pnlvl2", since the word alone would lose the level.
      if (word == "pnlvl" || word == "pnlvlbody") level = child->Text();
      child->Free();
    } else if (!NumberingTextWord(*child).isEmpty()) {
      child->Free();
    }
  }
  const bool bullet = IsBulletStyle(parts.style);
  if (bullet) {
    group.AddControl(QByteArrayLiteral("pnlvlblt"));
  } else {
    // Continuing goes before a level found in the group; with neither, the list gets the body
    // level.
    group.AddControl(parts.continues   ? QByteArrayLiteral("pnlvlcont")
                     : level.isEmpty() ? QByteArrayLiteral("pnlvlbody")
                                       : level);
    group.AddControl(QByteArray(NumberKindWord(parts.style)));
  }
  if (parts.start >= 0) group.AddControl("pnstart" + QByteArray::number(parts.start));
  if (parts.indent >= 0) group.AddControl("pnindent" + QByteArray::number(parts.indent));
  QString before = parts.before;
  // A bullet needs a character to be seen. An empty text is replaced by the one of its kind: "o"
  // for a circle, the byte A7 for a square, B7 for a plain bullet.
  if (bullet && before.isEmpty()) before = text::internal::DecodeCp1252(BulletChar(parts.style, '\xB7'));
  auto add_text = [&group](const char* word, const QString& text) {
    // An empty text gets no group at all, instead of one that holds nothing.
    if (text.isEmpty()) return;
    TRTFItem* g = group.AddGroup();
    g->AddControl(QByteArray(word));
    g->AddText(text);
  };
  add_text("pntxtb", before);
  if (!bullet) add_text("pntxta", parts.after);
  return group.RTF();
}

// The part is not stored but follows from the neighbours: a cell's last paragraph also ends the
// row when the next paragraph has another row index or does not exist. Changing one paragraph can
// therefore change the part of the one before.
TablePart RichDocument::TablePartOf(int paragraph) const {
  if (paragraph < 0 || paragraph >= static_cast<int>(paragraphs.size())) return TablePart::kNone;
  const auto i = static_cast<size_t>(paragraph);
  const Paragraph& p = paragraphs[i];
  if (p.row < 0) return TablePart::kNone;
  if (!p.ends_cell) return TablePart::kCell;
  return i + 1 < paragraphs.size() && paragraphs[i + 1].row == p.row ? TablePart::kCellEnd : TablePart::kRowEnd;
}

// Puts a paragraph into a row, takes it out or moves the ends of cells and rows. Afterwards the
// paragraphs of a row are still adjacent, neighbouring rows have different indexes, and each cell
// has an edge in the definition.
void RichDocument::SetTablePart(int paragraph, TablePart part) {
  if (paragraph < 0 || paragraph >= static_cast<int>(paragraphs.size())) return;
  const auto i = static_cast<size_t>(paragraph);
  // The paragraphs of row `row` after `i` become a row of their own (with a copy of the definition).
  auto split_after = [this, i](int row) {
    if (i + 1 >= paragraphs.size() || paragraphs[i + 1].row != row) return;
    // A row of its own needs an index of its own, because an equal index would make the two halves
    // one row again.
    rows.push_back(rows[static_cast<size_t>(row)]);
    const int copy = static_cast<int>(rows.size()) - 1;
    for (size_t k = i + 1; k < paragraphs.size() && paragraphs[k].row == row; ++k) paragraphs[k].row = copy;
  };
  const int row = paragraphs[i].row;
  if (part == TablePart::kNone) {
    if (row < 0) return;
    // The paragraphs behind would otherwise keep the index of those before, although a paragraph
    // outside the table now lies between them.
    split_after(row);
    paragraphs[i].row = -1;
    paragraphs[i].ends_cell = false;
    Normalize();
    return;
  }
  if (row < 0) {
    const Paragraph* before = i > 0 ? &paragraphs[i - 1] : nullptr;
    // The paragraph before has left its cell open, so this one continues that cell. After a
    // finished cell a new row is made instead.
    if (before != nullptr && before->row >= 0 && !before->ends_cell) {
      paragraphs[i].row = before->row;
    } else {
      // A cell 16 cm wide, or as wide as the row above.
      int32_t right = 9072;
      if (before != nullptr && before->row >= 0) {
        const std::vector<int32_t>& edges = rows[static_cast<size_t>(before->row)].cell_right;
        if (!edges.empty()) right = edges.back();
      }
      RowDefinition definition;
      definition.rtf = "\\trowd\\cellx" + QByteArray::number(right);
      definition.cell_right = {right};
      rows.push_back(std::move(definition));
      paragraphs[i].row = static_cast<int>(rows.size()) - 1;
    }
  }
  Paragraph& p = paragraphs[i];
  p.ends_cell = part != TablePart::kCell;
  if (part == TablePart::kRowEnd) split_after(p.row);
  // Every cell of the row has an edge in the row's definition.
  size_t cells = 0;
  size_t first = i;
  while (first > 0 && paragraphs[first - 1].row == p.row) --first;
  size_t last = first;
  for (; last < paragraphs.size() && paragraphs[last].row == p.row; ++last) cells += paragraphs[last].ends_cell ? 1 : 0;
  // A last cell that no paragraph has ended yet needs an edge like the others.
  if (!paragraphs[last - 1].ends_cell) ++cells;
  RowDefinition& definition = rows[static_cast<size_t>(p.row)];
  // A definition made in the program may know its cells only by their edges.
  const bool kept_edges = definition.rtf.contains("\\cellx");
  // Missing edges are added one inch, 1440 twips, to the right of the last: with one edge at 9072
  // and two cells, the second gets 10512. kMaxTwips is the limit.
  while (definition.cell_right.size() < cells) {
    const int32_t right =
        std::min((definition.cell_right.empty() ? 0 : definition.cell_right.back()) + 1440, text::internal::kMaxTwips);
    definition.cell_right.push_back(right);
    // A text without edges must stay without: WriteRowDefinition uses `cell_right` only when it
    // finds none, so a single new edge in the text would hide all the others.
    if (kept_edges) definition.rtf += "\\cellx" + QByteArray::number(right);
  }
  Normalize();
}

int32_t CellFormat::MaxPadding() const {
  // The 0 in the list covers paddings that are not given, which are negative.
  return std::max({0, padding_left, padding_top, padding_right, padding_bottom});
}

// The format counts for text only; two pictures or raw groups are equal even when their formats
// differ. Pictures are compared by content, and by pointer when one is null, so two missing
// pictures are equal.
bool Inline::operator==(const Inline& other) const {
  if (kind != other.kind || text != other.text || raw != other.raw) return false;
  if (kind == InlineKind::kText && !(format == other.format)) return false;
  if (kind == InlineKind::kPicture) {
    if (!picture || !other.picture) return picture == other.picture;
    return *picture == *other.picture;
  }
  return true;
}

int Paragraph::Length() const {
  int n = 0;
  for (const Inline& in : inlines) {
    if (in.kind == InlineKind::kText) n += static_cast<int>(in.text.size());
  }
  return n;
}

QString Paragraph::PlainText() const {
  QString s;
  for (const Inline& in : inlines) {
    if (in.kind == InlineKind::kText) s += in.text;
  }
  return s;
}

// A picture, bookmark or raw group makes the paragraph non-empty although its Length is 0. Text
// runs without characters do not.
bool Paragraph::IsEmpty() const {
  for (const Inline& in : inlines) {
    if (in.kind != InlineKind::kText || !in.text.isEmpty()) return false;
  }
  return true;
}

// A document has at least one paragraph; SplitAt and CharFormatAt call `paragraphs.back()` without
// a test.
RichDocument::RichDocument() { paragraphs.emplace_back(); }

void RichDocument::LoadRTF(const QByteArray& rtf) {
  // Without an RTF header the bytes are taken as plain text in code page 1252; this way keeps the
  // default font and size, the RTF way replaces them.
  if (!HasRTFHeaderA(rtf)) {
    LoadText(text::internal::DecodeCp1252(rtf));
    return;
  }
  RichDocument doc;
  // The reader appends its own paragraphs, so the one from the constructor would be an additional
  // empty one. Normalize adds one again if nothing was read.
  doc.paragraphs.clear();
  RtfReader reader(doc);
  reader.Read(rtf);
  reader.Finish();
  doc.Normalize();
  *this = std::move(doc);
}

QByteArray RichDocument::SaveRTF() const {
  RtfWriter writer(*this);
  return writer.Write();
}

QByteArray RichDocument::SaveRTF(int from, int to) const {
  RichDocument part = *this;
  const int length = Length();
  from = std::clamp(from, 0, length);
  to = std::clamp(to, from, length);
  // The tail goes first: deleting the front would shift all positions and make `to` wrong.
  part.DeleteRange(to, length);
  part.DeleteRange(0, from);
  return part.SaveRTF();
}

std::vector<TextLine> DocumentLines(const RichDocument& document) {
  std::vector<TextLine> lines;
  lines.reserve(document.paragraphs.size());
  int32_t pos = 0;
  for (size_t p = 0; p < document.paragraphs.size(); ++p) {
    int32_t offset = 0;  // start of the current line in the paragraph
    int32_t at = 0;      // characters of the paragraph seen so far
    for (const Inline& in : document.paragraphs[p].inlines) {
      if (in.kind != InlineKind::kText) continue;
      for (qsizetype k = in.text.indexOf(QChar(kSoftLineBreak)); k >= 0;
           k = in.text.indexOf(QChar(kSoftLineBreak), k + 1)) {
        const int32_t end = at + static_cast<int32_t>(k);
        lines.push_back(TextLine{pos + offset, end - offset, static_cast<int32_t>(p), offset});
        // The soft break itself belongs to no line but takes up a position.
        offset = end + 1;
      }
      at += static_cast<int32_t>(in.text.size());
    }
    lines.push_back(TextLine{pos + offset, at - offset, static_cast<int32_t>(p), offset});
    // The added 1 is the paragraph break, counted as in Length and Locate.
    pos += at + 1;
  }
  return lines;
}

void LoadUnicodeText(RichDocument& document, const QByteArray& utf16, bool big_endian) {
  RichDocument doc;
  // Plain text brings no defaults, so those of the old document are carried over; the rest of it
  // is replaced at the end.
  doc.default_font = document.default_font;
  doc.default_size = document.default_size;
  doc.paragraphs.clear();
  Paragraph current;
  bool cr = false;
  QString run;
  auto end_paragraph = [&]() {
    AppendText(current, run, CharFormat());
    run.clear();
    doc.paragraphs.push_back(std::move(current));
    current = Paragraph();
  };
  const auto* p = reinterpret_cast<const uchar*>(utf16.constData());
  // An odd byte at the end makes no character and is ignored.
  const qsizetype units = utf16.size() / 2;
  for (qsizetype i = 0; i < units; ++i) {
    const char16_t c = big_endian ? static_cast<char16_t>((p[2 * i] << 8) | p[2 * i + 1])
                                  : static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    if (c == 12) {
      // A form feed in the middle of a line ends the paragraph; at its beginning it merely sets
      // the flag, so no empty paragraph appears before the new page.
      if (!run.isEmpty() || !current.inlines.empty()) end_paragraph();
      current.page_break_before = true;
    } else if (c == 13) {
      end_paragraph();
    } else if (c == 10) {
      // A line feed directly after a carriage return is the second half of the same break. On its
      // own it ends a paragraph too.
      if (!cr) end_paragraph();
    } else {
      run += QChar(c);
    }
    cr = c == 13;
  }
  AppendText(current, run, CharFormat());
  // What follows the last break is a paragraph even when empty: "a" with a line end gives two.
  doc.paragraphs.push_back(std::move(current));
  document = std::move(doc);
}

void RichDocument::LoadText(const QString& text) {
  QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  // utf16() delivers the units in the byte order of the machine, so the same order has to be named
  // here.
  LoadUnicodeText(*this, utf16, QSysInfo::ByteOrder == QSysInfo::BigEndian);
}

QString RichDocument::Text() const {
  // One allocation: long texts have thousands of runs.
  qsizetype size = 2 * static_cast<qsizetype>(paragraphs.size());
  // A soft break grows from one character to two and is therefore counted once more; the two per
  // paragraph cover the line ends between them.
  for (const Paragraph& p : paragraphs)
    for (const Inline& in : p.inlines)
      if (in.kind == InlineKind::kText) size += in.text.size() + in.text.count(QChar(kSoftLineBreak));
  QString out;
  out.reserve(size);
  // Each break becomes two characters here, so positions from Locate or Length do not index into
  // this string; TextRange keeps one character per position.
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) out += u"\r\n";
    for (const Inline& in : paragraphs[i].inlines) {
      if (in.kind != InlineKind::kText) continue;
      if (!in.text.contains(QChar(kSoftLineBreak))) {
        out += in.text;
      } else {
        QString t = in.text;
        out += t.replace(QChar(kSoftLineBreak), u"\r\n"_s);
      }
    }
  }
  return out;
}

int RichDocument::Length() const {
  // One break between each two paragraphs: "ab" and "c" have length 2 + 1 + 1 = 4. This relies on
  // there being at least one paragraph.
  int n = static_cast<int>(paragraphs.size()) - 1;
  for (const Paragraph& p : paragraphs) n += p.Length();
  return n;
}

bool RichDocument::IsEmpty() const { return paragraphs.size() == 1 && paragraphs[0].IsEmpty(); }

bool RichDocument::Locate(int pos, int& paragraph, int& offset) const {
  if (pos < 0) return false;
  int start = 0;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    const int len = paragraphs[i].Length();
    // The position behind a paragraph's last character still belongs to it: with "ab" and "c", 2
    // is offset 2 of the first and 3 is offset 0 of the second. On failure both results stay
    // untouched.
    if (pos <= start + len) {
      paragraph = static_cast<int>(i);
      offset = pos - start;
      return true;
    }
    start += len + 1;
  }
  return false;
}

int RichDocument::ParagraphStart(int paragraph) const {
  int start = 0;
  for (int i = 0; i < paragraph && i < static_cast<int>(paragraphs.size()); ++i)
    start += paragraphs[static_cast<size_t>(i)].Length() + 1;
  return start;
}

// Every position gives exactly one character: a paragraph break becomes a carriage return, a soft
// break a line feed, an en dash a hyphen. A hit in this text can so be converted into a document
// position by adding `from`. Empty when the range is empty or an end lies outside.
QString RichDocument::TextRange(int from, int to) const {
  int p1 = 0, o1 = 0, p2 = 0, o2 = 0;
  if (from >= to || !Locate(from, p1, o1) || !Locate(to, p2, o2)) return {};
  QString out;
  out.reserve(500);
  for (int p = p1; p <= p2; ++p) {
    if (p > p1) out += QChar(u'\r');
    const QString text = paragraphs[static_cast<size_t>(p)].PlainText();
    const int b = p == p1 ? o1 : 0;
    const int e = p == p2 ? o2 : static_cast<int>(text.size());
    for (int i = b; i < e; ++i) {
      const QChar c = text.at(i);
      if (c == QChar(0x2013))
        out += QChar(u'-');
      else if (c == QChar(kSoftLineBreak))
        out += QChar(u'\n');
      else
        out += c;
    }
  }
  return out;
}

// Makes `pos` a border between two inlines and returns the index of the inline that begins there.
// Cutting "abcd" at 2 leaves "ab" and "cd" and gives index 1. A position that does not exist means
// the end of the last paragraph.
void RichDocument::SplitAt(int pos, int& paragraph, size_t& inline_index) {
  int offset = 0;
  if (!Locate(pos, paragraph, offset)) {
    paragraph = static_cast<int>(paragraphs.size()) - 1;
    offset = paragraphs.back().Length();
  }
  auto& inlines = paragraphs[static_cast<size_t>(paragraph)].inlines;
  int start = 0;
  for (size_t i = 0; i < inlines.size(); ++i) {
    // The first inline at the position is chosen, so a picture standing there lies behind the
    // border: it is inside a range that starts here and outside one that ends here.
    if (start >= offset) {
      inline_index = i;
      return;
    }
    if (inlines[i].kind == InlineKind::kText) {
      const int len = static_cast<int>(inlines[i].text.size());
      if (offset < start + len) {
        // Copied whole to keep the format; both halves then get their share of the text.
        Inline tail = inlines[i];
        tail.text = inlines[i].text.mid(offset - start);
        inlines[i].text.truncate(offset - start);
        inlines.insert(inlines.begin() + static_cast<qsizetype>(i) + 1, std::move(tail));
        inline_index = i + 1;
        return;
      }
      start += len;
    }
  }
  inline_index = inlines.size();
}

bool RichDocument::SplitRange(int from, int to, int& p1, size_t& i1, int& p2, size_t& i2) {
  const int length = Length();
  from = std::clamp(from, 0, length);
  to = std::clamp(to, from, length);
  // An empty range cuts nothing and leaves the results unset, so callers must stop on false.
  if (from == to) return false;
  // The end is cut first. Cutting adds inlines but no paragraphs, so `p2` stays right in any case,
  // and `i2` can shift only when both ends share a paragraph.
  SplitAt(to, p2, i2);
  SplitAt(from, p1, i1);
  if (p1 == p2) {
    // SplitAt(from) may have added an inline before i2.
    int pp = 0;
    SplitAt(to, pp, i2);
  }
  return true;
}

// Across paragraphs the first one survives with its own format and row and takes up the rest of
// the last; those between and the last one are removed.
void RichDocument::DeleteRange(int from, int to) {
  int p1 = 0, p2 = 0;
  size_t i1 = 0, i2 = 0;
  if (!SplitRange(from, to, p1, i1, p2, i2)) return;
  if (p1 == p2) {
    auto& inlines = paragraphs[static_cast<size_t>(p1)].inlines;
    inlines.erase(inlines.begin() + static_cast<qsizetype>(i1), inlines.begin() + static_cast<qsizetype>(i2));
  } else {
    Paragraph& first = paragraphs[static_cast<size_t>(p1)];
    Paragraph& last = paragraphs[static_cast<size_t>(p2)];
    first.inlines.erase(first.inlines.begin() + static_cast<qsizetype>(i1), first.inlines.end());
    first.inlines.insert(first.inlines.end(),
                         std::make_move_iterator(last.inlines.begin() + static_cast<qsizetype>(i2)),
                         std::make_move_iterator(last.inlines.end()));
    // The end of the joined paragraph is that of the last one, so whether it ends a cell comes
    // from there as well.
    first.ends_cell = last.ends_cell;
    paragraphs.erase(paragraphs.begin() + p1 + 1, paragraphs.begin() + p2 + 1);
  }
  Normalize();
}

// Returns the position behind the inserted text. Line ends in `text`, of whichever kind, split the
// paragraph and count as one position.
int RichDocument::ReplaceText(int from, int to, const QString& text) {
  // Asked before the deletion, as the text that supplies the format may be part of the range. It
  // is that of the character before `from`.
  const CharFormat format = CharFormatAt(from);
  DeleteRange(from, to);
  from = std::clamp(from, 0, Length());
  int p = 0;
  size_t index = 0;
  SplitAt(from, p, index);
  int pos = from;
  qsizetype i = 0;
  // Also runs with `i` at the end: after a final line break an empty piece remains, and the loop
  // leaves at the test below.
  while (i <= text.size()) {
    qsizetype j = i;
    while (j < text.size() && text.at(j) != u'\r' && text.at(j) != u'\n') ++j;
    const QString piece = text.mid(i, j - i);
    if (!piece.isEmpty()) {
      Inline run;
      run.text = piece;
      run.format = format;
      auto& inlines = paragraphs[static_cast<size_t>(p)].inlines;
      inlines.insert(inlines.begin() + static_cast<qsizetype>(index), std::move(run));
      ++index;
      pos += static_cast<int>(piece.size());
    }
    if (j >= text.size()) break;
    // a line break: split the paragraph here
    if (text.at(j) == u'\r' && j + 1 < text.size() && text.at(j + 1) == u'\n') ++j;
    Paragraph& cur = paragraphs[static_cast<size_t>(p)];
    Paragraph next;
    next.format = cur.format;
    next.row = cur.row;
    // The end of the cell moves on to the new paragraph. If both halves had it, a line break
    // inside a cell would make two cells of it.
    next.ends_cell = cur.ends_cell;
    cur.ends_cell = false;
    next.inlines.assign(std::make_move_iterator(cur.inlines.begin() + static_cast<qsizetype>(index)),
                        std::make_move_iterator(cur.inlines.end()));
    cur.inlines.erase(cur.inlines.begin() + static_cast<qsizetype>(index), cur.inlines.end());
    // `cur` points into this vector and must not be used after the insertion.
    paragraphs.insert(paragraphs.begin() + p + 1, std::move(next));
    ++p;
    index = 0;
    ++pos;
    i = j + 1;
  }
  Normalize();
  return pos;
}

// Inserts all of `other` in place of the range and returns the position behind it. Its first
// paragraph joins the one at `from`, which keeps its own format, and the rest of that paragraph
// moves to the end of the last inserted one. `other` needs at least one paragraph.
int RichDocument::ReplaceWithDocument(int from, int to, const RichDocument& other) {
  DeleteRange(from, to);
  from = std::clamp(from, 0, Length());
  int p = 0;
  size_t index = 0;
  SplitAt(from, p, index);
  // Row indexes of `other` count from its own list. Behind the rows already here they shift by
  // that number: with 3 rows here, its row 0 becomes 3.
  const int row_base = static_cast<int>(rows.size());
  rows.insert(rows.end(), other.rows.begin(), other.rows.end());
  Paragraph& cur = paragraphs[static_cast<size_t>(p)];
  std::vector<Inline> tail(std::make_move_iterator(cur.inlines.begin() + static_cast<qsizetype>(index)),
                           std::make_move_iterator(cur.inlines.end()));
  cur.inlines.erase(cur.inlines.begin() + static_cast<qsizetype>(index), cur.inlines.end());
  const bool tail_ends_cell = cur.ends_cell;
  const int tail_row = cur.row;
  const ParaFormat tail_format = cur.format;
  std::vector<Paragraph> inserted = other.paragraphs;
  for (Paragraph& q : inserted) {
    if (q.row >= 0) q.row += row_base;
  }
  cur.inlines.insert(cur.inlines.end(), inserted[0].inlines.begin(), inserted[0].inlines.end());
  // Taken before the remaining tail is appended, so that it marks the end of the inserted part.
  int end = ParagraphStart(p) + cur.Length();
  if (inserted.size() > 1) {
    cur.ends_cell = inserted[0].ends_cell;
    if (inserted[0].row >= 0) cur.row = inserted[0].row;
    for (size_t k = 1; k < inserted.size(); ++k) {
      // May move the paragraphs in memory, so `cur` is not used from here on; the code goes on
      // with the index.
      paragraphs.insert(paragraphs.begin() + p + static_cast<int>(k), inserted[k]);
    }
    p += static_cast<int>(inserted.size()) - 1;
    Paragraph& last = paragraphs[static_cast<size_t>(p)];
    // The last paragraph now carries the tail of the split one. Outside a table of its own it
    // takes over that one's row and cell end, so insertion into a cell does not break the row.
    if (last.row < 0) {
      last.row = tail_row;
      last.ends_cell = tail_ends_cell;
    }
    (void)tail_format;
    end = ParagraphStart(p) + last.Length();
  }
  auto& last_inlines = paragraphs[static_cast<size_t>(p)].inlines;
  last_inlines.insert(last_inlines.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
  Normalize();
  return end;
}

CharFormat RichDocument::CharFormatAt(int pos) const {
  int p = 0, offset = 0;
  if (!Locate(pos, p, offset)) {
    p = static_cast<int>(paragraphs.size()) - 1;
    offset = paragraphs.back().Length();
  }
  const auto& inlines = paragraphs[static_cast<size_t>(p)].inlines;
  // The character before the position decides, as for typing: behind a bold "ab" the format is
  // bold. At the beginning of a paragraph it is the first character's.
  const int wanted = offset > 0 ? offset - 1 : 0;
  int start = 0;
  const Inline* last_text = nullptr;
  for (const Inline& in : inlines) {
    if (in.kind != InlineKind::kText) continue;
    const int len = static_cast<int>(in.text.size());
    if (wanted < start + len) return in.format;
    start += len;
    last_text = &in;
  }
  // Reached when the paragraph has no character there, for example when it is empty; an empty one
  // gives the default format.
  return last_text != nullptr ? last_text->format : CharFormat();
}

// Cuts the range out of its runs, so `change` sees whole inlines and touches nothing outside. It
// is also called for pictures and raw groups in the range.
void RichDocument::ApplyCharFormat(int from, int to, const std::function<void(CharFormat&)>& change) {
  int p1 = 0, p2 = 0;
  size_t i1 = 0, i2 = 0;
  if (!SplitRange(from, to, p1, i1, p2, i2)) return;
  for (int p = p1; p <= p2; ++p) {
    auto& inlines = paragraphs[static_cast<size_t>(p)].inlines;
    const size_t b = p == p1 ? i1 : 0;
    const size_t e = p == p2 ? i2 : inlines.size();
    for (size_t i = b; i < e && i < inlines.size(); ++i) change(inlines[i].format);
  }
  Normalize();
}

// Positions outside the document are pulled in: a negative start to the first paragraph, anything
// behind the end to the last. A `to` before `from` counts as `from`.
void RichDocument::ParagraphRange(int from, int to, int& first, int& last) const {
  int offset = 0;
  if (!Locate(std::max(from, 0), first, offset)) first = static_cast<int>(paragraphs.size()) - 1;
  if (!Locate(std::max(to, from), last, offset)) last = static_cast<int>(paragraphs.size()) - 1;
}

bool RichDocument::TrimRight() {
  bool changed = false;
  int i = static_cast<int>(paragraphs.size()) - 1;
  while (i >= 0) {
    Paragraph& p = paragraphs[static_cast<size_t>(i)];
    // trailing blanks of the paragraph
    for (auto it = p.inlines.rbegin(); it != p.inlines.rend(); ++it) {
      // A picture or raw group is content, and blanks before it stay.
      if (it->kind != InlineKind::kText) break;
      qsizetype n = it->text.size();
      while (n > 0 && IsSpaceChar(it->text.at(n - 1))) --n;
      if (n < it->text.size()) {
        it->text.truncate(n);
        changed = true;
      }
      // A run that consisted of blanks is empty now, and the search goes on in the one before.
      if (n > 0) break;
    }
    // Moves to the paragraph before only while the last one can go. An empty paragraph stays when
    // it starts a page, lies in a table or is the only one left.
    if (!p.IsEmpty() || p.page_break_before || p.row >= 0 || i == 0) break;
    paragraphs.erase(paragraphs.begin() + i);
    changed = true;
    --i;
  }
  Normalize();
  return changed;
}

// Reduces the document to unformatted paragraphs without tables or breaks; pictures and raw groups
// remain. The result tells whether anything changed, for which a copy is compared at the end.
bool RichDocument::Flatten() {
  const RichDocument before = *this;
  std::vector<Paragraph> out;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    Paragraph& p = paragraphs[i];
    if (p.row >= 0) {
      Paragraph flat;
      const int row = p.row;
      bool first = true;
      while (i < paragraphs.size() && paragraphs[i].row == row) {
        // One row becomes one paragraph, with a tab between the paragraphs of the row, including
        // those that share a cell.
        if (!first) flat.inlines.push_back(Inline{InlineKind::kText, u"\t"_s, {}, {}, {}});
        first = false;
        for (Inline& in : paragraphs[i].inlines) flat.inlines.push_back(std::move(in));
        ++i;
      }
      // The inner loop stopped on the first paragraph behind the row, and the outer one is about
      // to step forward itself.
      --i;
      out.push_back(std::move(flat));
      continue;
    }
    // A paragraph that exists for its break alone would be left over as an empty line.
    if (p.IsEmpty() && (p.page_break_before || p.section_break_before || p.column_break_before)) continue;
    Paragraph plain;
    plain.inlines = std::move(p.inlines);
    out.push_back(std::move(plain));
  }
  for (Paragraph& p : out) {
    for (Inline& in : p.inlines) in.format = CharFormat();
  }
  if (out.empty()) out.emplace_back();
  paragraphs = std::move(out);
  // No paragraph refers to a row any more.
  rows.clear();
  Normalize();
  return !(*this == before);
}

int RichDocument::PictureCount() const {
  int n = 0;
  for (const Paragraph& p : paragraphs) {
    for (const Inline& in : p.inlines) n += in.kind == InlineKind::kPicture ? 1 : 0;
  }
  return n;
}

// Adds the picture in a paragraph of its own at the end. It is shared, not copied.
void RichDocument::AppendPicture(std::shared_ptr<const TWPOImage> picture) {
  Paragraph p;
  Inline pic;
  pic.kind = InlineKind::kPicture;
  pic.picture = std::move(picture);
  p.inlines.push_back(std::move(pic));
  paragraphs.push_back(std::move(p));
}

// Restores what the other methods rely on after an edit: at least one paragraph, no text run
// without characters, no two neighbouring text runs of equal format, and a paragraph behind a
// table at the end. Text positions stay valid; indexes of inlines do not.
void RichDocument::Normalize() {
  if (paragraphs.empty()) paragraphs.emplace_back();
  for (Paragraph& p : paragraphs) {
    std::vector<Inline> merged;
    merged.reserve(p.inlines.size());
    for (Inline& in : p.inlines) {
      if (in.kind == InlineKind::kText && in.text.isEmpty()) continue;
      if (in.kind == InlineKind::kText && !merged.empty() && merged.back().kind == InlineKind::kText &&
          merged.back().format == in.format) {
        merged.back().text += in.text;
        continue;
      }
      merged.push_back(std::move(in));
    }
    p.inlines = std::move(merged);
  }
  // A table row needs a paragraph after it.
  if (paragraphs.back().row >= 0) paragraphs.emplace_back();
}
