/*
 * Runs the rich-text editing operations on a document model held in memory, FDoc, without drawing
 * anything. Text edits change the document, put the selection back inside it and end in Changed,
 * which drops the cached line layout, marks the text modified and notifies the container. The
 * selection-format objects and the line list work on that same document through the engine and
 * hold no text themselves. Loading and saving whole texts is bracketed by container notifications.
 * The conversions at the end use a document of their own, so they touch neither an engine nor a
 * container.
 */
#include "text/RTFEditWPT.h"

#include <algorithm>
#include <utility>

#include "foundation/ErrorLog.h"
#include "text/internal/Cp1252.h"
#include "text/internal/ModelSelection.h"
#include "text/internal/PictureEvents.h"
#include "text/internal/TrimmedRight.h"

using namespace Qt::StringLiterals;
using text::internal::TrimmedRight;

namespace {

// The underscore belongs to a word and CR does not: "a_b" is one word, "a-b" is two, and in
// FlatText a word cannot run across a paragraph break.
bool IsDelimiter(QChar c) { return !c.isLetterOrNumber() && c != u'_'; }

// The text with one character per position: paragraphs joined by CR.
QString FlatText(const RichDocument& doc) {
  // An index into this string is also a selection position, which WordAt, SelectNextWord and Find
  // rely on. Joining with CR LF would shift every position after the first break by one.
  QString flat;
  for (size_t i = 0; i < doc.paragraphs.size(); ++i) {
    if (i > 0) flat += QChar(u'\r');
    flat += doc.paragraphs[i].PlainText();
  }
  return flat;
}

// Character format of the selection. With text selected it reads and changes the document; with a
// bare caret it works on FTypingFormat, which SetSelText later gives to the inserted text.
class SelAttrWPT : public text::internal::ModelSelAttr {
 public:
  explicit SelAttrWPT(TRTFEditorWPT* ed) : ModelSelAttr(ed), wpt_(ed) {}

 protected:
  // Nothing to fetch or flush at the brackets, since each access goes straight to the document.
  void CacheHook(bool, bool) override {}
  CharFormat ReadFormat() override {
    if (wpt_->SelLength() == 0 && wpt_->FTypingFormat) return *wpt_->FTypingFormat;
    // With a selection the lookup goes one position past its start, so that the selected text
    // answers and not the text before it: a selection from 4 asks for position 5.
    const int pos = wpt_->SelLength() > 0 ? wpt_->SelStart() + 1 : wpt_->SelStart();
    return wpt_->Document().CharFormatAt(pos);
  }
  void WriteFormat(std::function<void(CharFormat&)> change) override {
    BeginWrite();
    if (wpt_->SelLength() > 0) {
      wpt_->Document().ApplyCharFormat(wpt_->SelStart(), wpt_->SelStart() + wpt_->SelLength(), change);
    } else {
      // Starting from ReadFormat keeps earlier caret settings: bold and then italic, set without a
      // selection, leaves both in the typing format.
      CharFormat typing = ReadFormat();
      change(typing);
      wpt_->FTypingFormat = typing;
    }
    EndWrite();
  }
  QString DefaultFont() override { return wpt_->Document().default_font; }
  int DefaultHalfPoints() override { return wpt_->Document().default_size; }

 private:
  TRTFEditorWPT* wpt_;
};

// Paragraph format of the selection: reading answers for the first paragraph touched, writing
// changes each paragraph from first to last inclusive. A bare caret stands for its own paragraph.
class SelParWPT : public text::internal::ModelSelPar {
 public:
  explicit SelParWPT(TRTFEditorWPT* ed) : ModelSelPar(ed), wpt_(ed) {}

 protected:
  void CacheHook(bool, bool) override {}
  ParaFormat ReadFormat() override {
    int first = 0, last = 0;
    wpt_->Document().ParagraphRange(wpt_->SelStart(), wpt_->SelStart() + wpt_->SelLength(), first, last);
    return wpt_->Document().paragraphs[static_cast<size_t>(first)].format;
  }
  void WriteFormat(std::function<void(ParaFormat&)> change) override {
    BeginWrite();
    int first = 0, last = 0;
    wpt_->Document().ParagraphRange(wpt_->SelStart(), wpt_->SelStart() + wpt_->SelLength(), first, last);
    for (int p = first; p <= last; ++p) change(wpt_->Document().paragraphs[static_cast<size_t>(p)].format);
    EndWrite();
  }

 private:
  TRTFEditorWPT* wpt_;
};

// Replaces the characters [offset, offset + length) of a paragraph by `text`; pictures, bookmarks
// and kept groups stay where they are. The new text takes the format of the run it lands in.
void ReplaceParagraphText(Paragraph& para, int offset, int length, const QString& text) {
  // Counts the text as it was before the change, so later runs still line up with offset and
  // length. Replacing [2, 4) in the runs "abc" and "def" by "X" gives "abX", then removes "d" from
  // the second run and leaves "ef".
  int pos = 0;
  bool placed = false;
  for (Inline& in : para.inlines) {
    if (in.kind != InlineKind::kText) continue;
    const int n = static_cast<int>(in.text.size());
    const int a = std::clamp(offset - pos, 0, n);
    const int b = std::clamp(offset + length - pos, 0, n);
    // With <=, text inserted on the border of two runs goes to the end of the earlier one. After
    // that, later runs only lose their share of the replaced range.
    if (!placed && offset <= pos + n) {
      in.text.replace(a, b - a, text);
      placed = true;
    } else if (b > a) {
      in.text.remove(a, b - a);
    }
    pos += n;
  }
  // Reached when the paragraph has no text run up to the offset, for example an empty paragraph;
  // the new run then has the default character format.
  if (!placed && !text.isEmpty()) {
    Inline run;
    run.text = text;
    para.inlines.push_back(std::move(run));
  }
  std::erase_if(para.inlines, [](const Inline& in) { return in.kind == InlineKind::kText && in.text.isEmpty(); });
}

// The lines of the editor as laid out: paragraphs, split at soft line breaks.
class RtfStrings : public TRTFLines {
 public:
  explicit RtfStrings(TRTFEditorWPT* ed) : ed_(ed) {}
  int Count() override {
    int n = static_cast<int>(ed_->LineLayout().size());
    // An empty last paragraph is not counted, so an empty document has 0 lines here although
    // LineLayout holds one.
    if (n > 0 && Doc().paragraphs.back().IsEmpty()) --n;
    return n;
  }
  QString Get(int index) override {
    const TRTFEditorWPT::LineInfo line = At(index);
    return Doc().paragraphs[static_cast<size_t>(line.paragraph)].PlainText().mid(line.offset, line.length);
  }
  void Put(int index, const QString& text) override {
    ed_->Changing();  // the answer is not consulted
    const TRTFEditorWPT::LineInfo line = At(index);
    // `line` must be a copy, as At returns it: the layout vector is refilled in place when it is
    // rebuilt.
    ReplaceParagraphText(Para(line), line.offset, line.length, text);
    ed_->LinesChanged();
  }
  void Delete(int index) override {
    ed_->Changing();  // the answer is not consulted
    const TRTFEditorWPT::LineInfo line = At(index);
    auto& ps = ed_->Document().paragraphs;
    // A line that fills its paragraph takes the paragraph with it; otherwise only characters go
    // and the paragraph's other lines stay.
    if (IsOnlyLine(line)) {
      ps.erase(ps.begin() + line.paragraph);
      // The document must keep at least one paragraph: Add and Insert use ps.back() and
      // ps.front(), and SetCaretPos clamps to the last index.
      if (ps.empty()) ps.emplace_back();
    } else {
      // the line and its soft break (the one before it when it ends the paragraph)
      const bool last = line.offset + line.length >= Doc().paragraphs[static_cast<size_t>(line.paragraph)].Length();
      // With the lines "ab" and "cd" around a soft break, deleting the first removes [0, 3) and
      // deleting the second removes [2, 5), so one break goes in either case.
      const int from = last ? line.start - 1 : line.start;
      ed_->Document().DeleteRange(from, line.start + line.length + (last ? 0 : 1));
    }
    ed_->LinesChanged();
  }
  void Insert(int index, const QString& text) override {
    ed_->Changing();  // the answer is not consulted
    const auto& layout = ed_->LineLayout();
    // Tests against the layout, not Count, so an index equal to Count still lands before an empty
    // last paragraph. An index outside the layout raises nothing: above it the line is appended,
    // below 0 it goes to the front.
    if (index >= 0 && index < static_cast<int>(layout.size())) {
      const TRTFEditorWPT::LineInfo line = layout[static_cast<size_t>(index)];
      if (line.offset > 0) {
        // a line that continues its paragraph: the new line ends with a soft break
        ReplaceParagraphText(Para(line), line.offset, 0, text + QChar(kSoftLineBreak));
      } else {
        auto& ps = ed_->Document().paragraphs;
        ps.insert(ps.begin() + line.paragraph, NewParagraph(text, ps[static_cast<size_t>(line.paragraph)]));
      }
    } else {
      auto& ps = ed_->Document().paragraphs;
      if (index > 0) {
        ps.push_back(NewParagraph(text, ps.back()));
      } else {
        ps.insert(ps.begin(), NewParagraph(text, ps.front()));
      }
    }
    ed_->LinesChanged();
  }
  int Add(const QString& text) override {
    ed_->Changing();  // the answer is not consulted
    auto& ps = ed_->Document().paragraphs;
    if (ps.back().IsEmpty()) {
      // fill the empty last paragraph instead of leaving it behind the new line
      ReplaceParagraphText(ps.back(), 0, 0, text);
    } else {
      ps.push_back(NewParagraph(text, ps.back()));
    }
    ed_->LinesChanged();
    // Counted after the change, so filling the empty last paragraph and appending a new one both
    // give the index of the last line.
    return Count() - 1;
  }
  void Clear() override {
    ed_->Changing();  // the answer is not consulted
    // The whole model is exchanged, so the default font and size go as well as the text.
    ed_->Document() = RichDocument();
    ed_->LinesChanged();
  }

 private:
  // A paragraph holding `text`, formatted like `like` (outside any table).
  static Paragraph NewParagraph(const QString& text, const Paragraph& like) {
    Paragraph p;
    // A table cell's paragraph format is not carried over; the new paragraph then gets the default
    // one.
    p.format = like.row < 0 ? like.format : ParaFormat();
    if (!text.isEmpty()) p.inlines.push_back(Inline{InlineKind::kText, text, {}, {}, {}});
    return p;
  }
  // True when no soft break divides the paragraph, so that the line and the paragraph are the same
  // text.
  bool IsOnlyLine(const TRTFEditorWPT::LineInfo& line) {
    return line.offset == 0 && line.length == Doc().paragraphs[static_cast<size_t>(line.paragraph)].Length();
  }
  // Reading the document keeps its line layout.
  const RichDocument& Doc() const { return std::as_const(*ed_).Document(); }
  Paragraph& Para(const TRTFEditorWPT::LineInfo& line) {
    return ed_->Document().paragraphs[static_cast<size_t>(line.paragraph)];
  }
  TRTFEditorWPT::LineInfo At(int index) {
    // The limit is Count, so the uncounted empty last paragraph cannot be reached: in an empty
    // document even index 0 raises.
    if (index < 0 || index >= Count()) throw EListError(index);
    return ed_->LineLayout()[static_cast<size_t>(index)];
  }

  TRTFEditorWPT* ed_;
};

}  // namespace

namespace {
// No lock guards this value, so it has to be set before other threads start reading it.
SimpleNumberingBullet g_bullet;  // set at start-up, read afterwards
}  // namespace

SimpleNumberingBullet CurrentSimpleNumberingBullet() { return g_bullet; }
void SetSimpleNumberingBullet(const SimpleNumberingBullet& bullet) { g_bullet = bullet; }

// The container may be null; Loading, Saving and Changed test for it before they notify.
TRTFEditorWPT::TRTFEditorWPT(TRTFContainer* container) : TRTFEditor(container) {}

TRTFEditorWPT::~TRTFEditorWPT() = default;

// Built on demand and kept until FLinesValid is cleared. The returned reference shows new contents
// after a rebuild, so copy a LineInfo that must outlive an edit.
const std::vector<TRTFEditorWPT::LineInfo>& TRTFEditorWPT::LineLayout() {
  if (FLinesValid) return FLineLayout;
  FLineLayout = DocumentLines(FDoc);
  FLinesValid = true;
  return FLineLayout;
}

TRTFEditor::LineSpan TRTFEditorWPT::LineAt(int line) {
  const auto& layout = LineLayout();
  // The default LineSpan has start -1, which means no such line. Unlike Lines(), an empty last
  // paragraph is a valid line here.
  if (line < 0 || line >= static_cast<int>(layout.size())) return {};
  const LineInfo& info = layout[static_cast<size_t>(line)];
  return LineSpan{info.start, info.length};
}

int TRTFEditorWPT::LineFromChar(int pos) {
  const auto& layout = LineLayout();
  if (pos < 0 || layout.empty()) return -1;
  // the last line starting at or before the position
  const auto it =
      std::upper_bound(layout.begin(), layout.end(), pos, [](int p, const LineInfo& l) { return p < l.start; });
  if (it == layout.begin()) return -1;
  const LineInfo& line = *(it - 1);
  return pos <= line.start + line.length ? static_cast<int>(it - 1 - layout.begin()) : -1;
}

TRTFLines& TRTFEditorWPT::Lines() {
  // Made on first use and owned by the engine, so the reference must not outlive it.
  if (!FLines) FLines = std::make_unique<RtfStrings>(this);
  return *FLines;
}

// Called with false before and true after a load. An exception from the handler is logged and
// dropped, so the load goes on.
void TRTFEditorWPT::Loading(bool done) {
  if (FContainer == nullptr) return;
  const auto& handler = done ? FContainer->OnLoaded : FContainer->OnLoading;
  if (!handler) return;
  try {
    handler();
  } catch (...) {
    // the container's notifications must not break loading
    LogDroppedException("TRTFEditorWPT::Loading");
  }
}

void TRTFEditorWPT::Saving(bool done) {
  if (FContainer == nullptr) return;
  const auto& handler = done ? FContainer->OnSaved : FContainer->OnSaving;
  if (!handler) return;
  try {
    handler();
  } catch (...) {  // nor saving
    LogDroppedException("TRTFEditorWPT::Saving");
  }
}

void TRTFEditorWPT::LinesChanged() {
  FLinesValid = false;
  const int length = FDoc.Length();
  // The start is clamped first because the room for the length depends on it: in a text of 5,
  // start 4 with length 3 becomes 4 with length 1. Positions are only kept in range, not moved
  // along with the edited text.
  FSelStart = std::clamp(FSelStart, 0, length);
  FSelLength = std::clamp(FSelLength, 0, length - FSelStart);
  Changed();
}

// Loading a text ends here too, so Modified is true after SetRTF or SetText; a caller that wants
// it false has to reset it afterwards.
void TRTFEditorWPT::Changed() {
  FLinesValid = false;
  FModified = true;
  if (FContainer != nullptr) FContainer->DoChange();
}

// A negative `from` writes the whole document, otherwise [from, to) is written.
QByteArray TRTFEditorWPT::WriteRTF(int from, int to) {
  using namespace text::internal;
  if (!PicturesNeedPreparing(FEmbeddedGraphicsOnly, OnCompressImage))
    return from < 0 ? FDoc.SaveRTF() : FDoc.SaveRTF(from, to);
  // Pictures are prepared in a copy, so references written in place of data do not enter the open
  // document. The callback is the one path back: it exchanges a picture in FDoc for its new
  // version.
  RichDocument written = FDoc;
  PreparePicturesForSaving(
      written, FEmbeddedGraphicsOnly, OnSaveImage, OnCompressImage,
      [this](const TWPOImage& old, const std::shared_ptr<const TWPOImage>& now) { ReplacePicture(FDoc, old, now); });
  return from < 0 ? written.SaveRTF() : written.SaveRTF(from, to);
}

QByteArray TRTFEditorWPT::RTF() {
  Saving(false);
  QByteArray rtf = WriteRTF(-1, -1);
  Saving(true);
  return rtf;
}

void TRTFEditorWPT::SetRTF(const QByteArray& value) {
  Loading(false);
  FDoc.LoadRTF(value);
  text::internal::LoadReferencedPictures(FDoc, OnLoadImage);
  FSelStart = 0;
  FSelLength = 0;
  // The typing format was chosen for a caret in the old text and must not colour the new one.
  FTypingFormat.reset();
  Loading(true);
  Changed();
}

QString TRTFEditorWPT::Text() {
  Saving(false);
  QString text = FDoc.Text();
  Saving(true);
  return text;
}

void TRTFEditorWPT::SetText(const QString& value) {
  Loading(false);
  FDoc.LoadText(value);
  FSelStart = 0;
  FSelLength = 0;
  Loading(true);
  Changed();
}

// Raises neither OnSaving nor OnSaved, unlike RTF.
QByteArray TRTFEditorWPT::SelRTF() { return WriteRTF(FSelStart, FSelStart + FSelLength); }

void TRTFEditorWPT::SetSelRTF(const QByteArray& value) {
  RichDocument other;
  other.LoadRTF(value);
  text::internal::LoadReferencedPictures(other, OnLoadImage);
  const int start = FSelStart;
  const int end = FDoc.ReplaceWithDocument(start, start + FSelLength, other);
  // The inserted part ends up selected; its length comes from the end position that the
  // replacement returns, not from the size of the RTF.
  SetSelPosLen(start, end - start);
  Changed();
}

QString TRTFEditorWPT::SelText() {
  QString text = FDoc.TextRange(FSelStart, FSelStart + FSelLength);
  // Each paragraph break takes one position but two characters here, so the result can be longer
  // than SelLength: "a" and "b" in two paragraphs are 3 positions and 4 characters.
  return text.replace(u'\r', u"\r\n"_s);
}

void TRTFEditorWPT::SetSelText(const QString& value) {
  const int start = FSelStart;
  const int end = FDoc.ReplaceText(start, start + FSelLength, value);
  // The typing format counts only when nothing was selected. It is applied over [start, end) once
  // the text is in, replacing the format the text took on insertion.
  if (FTypingFormat && FSelLength == 0) {
    const CharFormat typing = *FTypingFormat;
    FDoc.ApplyCharFormat(start, end, [&typing](CharFormat& f) { f = typing; });
  }
  SetSelPosLen(start, end - start);
  Changed();
}

// Also collapses the selection and forgets the typing format, so set the start first and the
// length after it.
void TRTFEditorWPT::SetSelStart(int value) {
  FSelStart = std::clamp(value, 0, FDoc.Length());
  FSelLength = 0;
  FTypingFormat.reset();
  if (OnSelChange) OnSelChange();
}

void TRTFEditorWPT::SetSelLength(int value) {
  // Clipped to the end of the text: with 10 positions and start 8, a length of 5 becomes 2. Values
  // below 1 select nothing.
  FSelLength = value < 1 ? 0 : std::min(value, FDoc.Length() - FSelStart);
  if (OnSelChange) OnSelChange();
}

std::unique_ptr<TRTFSelAttr> TRTFEditorWPT::CreateSelAttr() { return std::make_unique<SelAttrWPT>(this); }
std::unique_ptr<TRTFSelPar> TRTFEditorWPT::CreateSelPar() { return std::make_unique<SelParWPT>(this); }

TPoint TRTFEditorWPT::CaretPos() {
  int paragraph = 0, offset = 0;
  if (!FDoc.Locate(FSelStart, paragraph, offset)) return {};
  return TPoint{offset, paragraph};
}

void TRTFEditorWPT::SetCaretPos(TPoint value) {
  const int line = std::clamp(value.Y, 0, static_cast<int>(FDoc.paragraphs.size()) - 1);
  const int column = std::clamp(value.X, 0, FDoc.paragraphs[static_cast<size_t>(line)].Length());
  SetSelPosLen(FDoc.ParagraphStart(line) + column, 0);
}

bool TRTFEditorWPT::Reset(const QString& font_name, int font_size) {
  bool changed = false;
  if (!font_name.isEmpty() && font_name.compare(FDoc.default_font, Qt::CaseInsensitive) != 0) {
    FDoc.default_font = font_name;
    changed = true;
  }
  // default_size is in half points: 10 points are stored as 20.
  if (font_size > 0 && font_size * 2 != FDoc.default_size) {
    FDoc.default_size = font_size * 2;
    changed = true;
  }
  // Every paragraph met counts as a change, as does a font given: only an empty text reset
  // without a font answers false.
  changed = !FDoc.IsEmpty() || !font_name.isEmpty() || font_size > 0;
  FDoc.Flatten();
  FTypingFormat.reset();
  SetSelPosLen(0, 0);
  Changed();
  return changed;
}

// The default format is ignored; only the font name and size take effect.
bool TRTFEditorWPT::ResetTextFormat(const QString& font_name, int font_size, const QByteArray&) {
  return Reset(font_name, font_size);
}

void TRTFEditorWPT::SelectAll() {
  FSelStart = 0;
  FSelLength = FDoc.Length();
}

void TRTFEditorWPT::SetEditWidthTwips(int32_t twips, bool) { FEDWidthTwips = twips; }

bool TRTFEditorWPT::SelectNextWord() {
  const QString flat = FlatText(FDoc);
  // Starts one past the character that follows the selection: with "foo" selected in "foo bar"
  // this is 4, the "b". Further delimiters are then skipped.
  int pos = FSelStart + FSelLength + 1;
  while (pos < flat.size() && IsDelimiter(flat.at(pos))) ++pos;
  SetSelPosLen(pos, 0);
  SelectCurrWord();
  return FSelLength > 0;
}

void TRTFEditorWPT::TrimRight() {
  // When nothing was trimmed, the text is not marked modified and the container hears nothing.
  if (FDoc.TrimRight()) {
    FSelStart = std::min(FSelStart, FDoc.Length());
    FSelLength = std::min(FSelLength, FDoc.Length() - FSelStart);
    Changed();
  }
}

void TRTFEditorWPT::TypeText(const QString& text) {
  if (text.isEmpty()) {
    // Typing nothing deletes the selection, and goes through ClearSelection so that the container
    // can refuse.
    ClearSelection();
    return;
  }
  SetSelText(text);
  // SetSelText leaves the new text selected; collapsing to its end lets the next call continue
  // there instead of overwriting it.
  SetSelPosLen(FSelStart + FSelLength, 0);
}

bool TRTFEditorWPT::WordAt(int pos, QString& word, int& start, int& end) {
  const QString flat = FlatText(FDoc);
  if (pos < 0 || pos > flat.size()) return false;
  int p = pos;
  // On a delimiter the search goes forward, otherwise back to the start of the word. In "one, two"
  // position 3 finds "two" at [5, 8) and position 1 finds "one" at [0, 3). The outputs are left
  // untouched when the answer is false.
  if (p < flat.size() && IsDelimiter(flat.at(p))) {
    while (p < flat.size() && IsDelimiter(flat.at(p))) ++p;
    if (p >= flat.size()) return false;
  } else {
    while (p > 0 && !IsDelimiter(flat.at(p - 1))) --p;
  }
  if (p >= flat.size()) return false;
  int e = p;
  while (e < flat.size() && !IsDelimiter(flat.at(e))) ++e;
  if (p >= e) return false;
  start = p;
  end = e;
  word = flat.mid(p, e - p);
  return true;
}

bool TRTFEditorWPT::GotoBeginOfLine(int line) {
  // A negative line means the caret's own. Lines are paragraphs here, as in CaretPos.
  if (line < 0) line = CaretPos().Y;
  if (line >= static_cast<int>(FDoc.paragraphs.size())) return false;
  SetSelPosLen(FDoc.ParagraphStart(line), 0);
  return CaretPos().Y == line;
}

int TRTFEditorWPT::Find(const QString& find, int start_pos, bool select) {
  if (find.isEmpty()) return -1;
  // The match is case-sensitive. A search text that spans paragraphs must hold a single CR per
  // break, since CR LF does not occur in FlatText.
  const int found = static_cast<int>(FlatText(FDoc).indexOf(find, std::max(start_pos, 0)));
  if (found >= 0 && select) SetSelPosLen(found, static_cast<int>(find.size()));
  return found;
}

void TRTFEditorWPT::Clear() { SetText(QString()); }

void TRTFEditorWPT::ClearSelection() {
  // A refusal by the container leaves text and selection as they are. SetSelText does not ask by
  // itself.
  if (SaveChanging()) SetSelText(QString());
}

void TRTFEditorWPT::GraphicArrived(const QString& id, const RtfGraphic& graphic) {
  if (!text::internal::IsWritablePicture(graphic)) return;
  // Goes through the whole document because several pictures may wait for the same id. Changed is
  // not called, so an arriving picture does not mark the text modified.
  for (Paragraph& p : FDoc.paragraphs) {
    for (Inline& in : p.inlines) {
      if (in.kind == InlineKind::kPicture && in.picture && text::internal::WaitsFor(*in.picture, id))
        in.picture = text::internal::WithGraphic(*in.picture, graphic);
    }
  }
}

bool TRTFEditorWPT::AppendGraphic(const RtfGraphic& graphic, int32_t tmm_height, int32_t tmm_width,
                                  const QString& name) {
  if (graphic.Empty()) return false;
  if (tmm_height < 0 && tmm_width < 0) {
    tmm_height = PixelsToTMM(graphic.height, GetLogPixY());
    tmm_width = PixelsToTMM(graphic.width, GetLogPixX());
  } else if (tmm_height < 0) {
    // one missing side follows the picture's aspect ratio
    tmm_height = static_cast<int32_t>(static_cast<int64_t>(tmm_width) * graphic.height / graphic.width);
  } else if (tmm_width < 0) {
    // Worked out in 64 bits because the product can exceed 32. A picture of 200 x 100 pixels with
    // height 25000 gets width 50000.
    tmm_width = static_cast<int32_t>(static_cast<int64_t>(tmm_height) * graphic.width / graphic.height);
  }
  auto image = std::make_shared<TWPOImage>(graphic);
  image->Name = text::internal::EncodeCp1252(name);
  image->WidthTwips = TMMToTwips(tmm_width);
  image->HeightTwips = TMMToTwips(tmm_height);
  FDoc.AppendPicture(std::move(image));
  Changed();
  return true;
}

void TRTFEditorWPT::ConvertGraphicsToEmbedded() {
  for (Paragraph& p : FDoc.paragraphs) {
    for (Inline& in : p.inlines) {
      if (in.kind != InlineKind::kPicture || !in.picture) continue;
      // The picture object can be shared with other holders, such as a copy of the document, so a
      // changed copy is put in its place.
      auto copy = std::make_shared<TWPOImage>(*in.picture);
      copy->Source.clear();
      copy->Name.clear();
      copy->StreamName.clear();
      in.picture = std::move(copy);
    }
  }
}

QString TRTFEditorWPT::RTFToText(const QByteArray& rtf, bool trim_right) {
  RichDocument doc;
  doc.LoadRTF(rtf);
  if (trim_right) doc.TrimRight();
  const QString text = doc.Text();
  return trim_right ? TrimmedRight(text) : text;
}

QByteArray TRTFEditorWPT::TextToRTF(const QString& text, const QByteArray& init, bool trim_right) {
  RichDocument doc;
  // An `init` that is RTF serves as a template: its text is replaced but the loaded document stays
  // the base. Anything else, empty included, is ignored in favour of Arial at 20 half points,
  // which is 10 points.
  if (IsRTF(init)) {
    doc.LoadRTF(init);
    doc.ReplaceText(0, doc.Length(), text);
  } else {
    doc.default_font = u"Arial"_s;
    doc.default_size = 20;
    doc.LoadText(text);
  }
  if (trim_right) doc.TrimRight();
  return doc.SaveRTF();
}
