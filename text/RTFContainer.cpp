/*
 * Holds the parts of the rich-text editor that don't depend on the engine, and the container that
 * owns one editor and can swap its class. Events and change requests go from the editor to its
 * container; text goes in and out as RTF bytes, or as strings converted through code page 1252.
 * The container makes its editor through FEditorClass, and the editor enters itself in FEditor.
 * The static conversions skip the container and go straight to the default engine, while
 * ResetTextFormat works in a hidden editor.
 */
#include "text/RTFContainer.h"

#include <cmath>

#include "foundation/Stream.h"
#include "text/RTFEditWPT.h"
#include "text/internal/Cp1252.h"
#include "text/internal/TrimmedRight.h"

using namespace Qt::StringLiterals;
using text::internal::TrimmedRight;

namespace {

// The editor's inch factor is kept in single precision, as the program always did: 96 pixels at
// 96 per inch are exactly 25400 TMM.
constexpr long double kInchPerMm = static_cast<long double>(0.039370078f);

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
int32_t RoundEven(long double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// The cast keeps bytes from 0x80 up positive, so both overloads yield comparable values.
inline char16_t At(const QByteArray& s, qsizetype i) { return static_cast<unsigned char>(s.at(i)); }
inline char16_t At(const QString& s, qsizetype i) { return s.at(i).unicode(); }

// "\rtf" within the first 20 characters, after a "{" that is not the first "\rtf" character.
template <typename S>
bool IsRtfText(const S& s) {
  const qsizetype n = std::min<qsizetype>(s.size(), 20);
  qsizetype rtf = -1, brace = -1;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = At(s, i);
    if (brace < 0 && c == u'{') brace = i;
    // The whole word must fit in the part looked at, so with 20 characters it can start at index
    // 16 at the latest.
    if (rtf < 0 && c == u'\\' && i + 4 <= n && At(s, i + 1) == u'r' && At(s, i + 2) == u't' && At(s, i + 3) == u'f')
      rtf = i;
  }
  // "{\rtf1" has the brace at 0 and the word at 1 and passes; "\rtf{" fails because the word comes
  // first.
  return rtf >= 1 && brace >= 0 && brace < rtf;
}

// Rounds halves away from zero, unlike RoundEven: 6 twips at 120 per inch are 0.5 and give 1, and
// -6 gives -1. A zero divisor yields -1.
int32_t MulDiv(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return -1;
  const long double q = static_cast<long double>(a) * b / c;
  return static_cast<int32_t>(q < 0 ? -std::floor(-q + 0.5L) : std::floor(q + 0.5L));
}

}  // namespace

// --- TRTFCachedAttr ----------------------------------------------------------------------------

void TRTFCachedAttr::BeginRead() {
  // Only the outermost pair reaches CacheHook, whose first argument tells reading from writing and
  // whose second is false at the start and true at the end. A surplus EndRead is ignored.
  if (FReading++ == 0) CacheHook(true, false);
}
void TRTFCachedAttr::EndRead() {
  if (FReading > 0 && --FReading == 0) CacheHook(true, true);
}
void TRTFCachedAttr::BeginWrite() {
  if (FWriting++ == 0) CacheHook(false, false);
}
void TRTFCachedAttr::EndWrite() {
  if (FWriting > 0 && --FWriting == 0) CacheHook(false, true);
}

TFontStyles TRTFSelAttr::Style() {
  // The bracket lets the four getters share one hook call at the start and one at the end, or none
  // if the caller has already begun reading.
  BeginRead();
  TFontStyles s = 0;
  if (Bold()) s |= fsBold;
  if (Italic()) s |= fsItalic;
  if (Underline()) s |= fsUnderline;
  if (StrikeOut()) s |= fsStrikeOut;
  EndRead();
  return s;
}

void TRTFSelAttr::SetStyle(TFontStyles style) {
  BeginWrite();
  SetBold(style & fsBold);
  SetItalic(style & fsItalic);
  SetUnderline(style & fsUnderline);
  SetStrikeOut(style & fsStrikeOut);
  EndWrite();
}

// --- TRTFEditor --------------------------------------------------------------------------------

TRTFEditor::TRTFEditor(TRTFContainer* container) : FContainer(container) {
  if (container != nullptr) container->FEditor = this;
}

TRTFEditor::~TRTFEditor() {
  // The pointer is cleared only while it still names this editor; one made later for the same
  // container may have replaced it.
  if (FContainer != nullptr && FContainer->FEditor == this) FContainer->FEditor = nullptr;
}

TPoint TRTFEditor::CaretAtPos(TPoint point) {
  const int c = CharAtPos(point);
  const int line = std::max(LineFromChar(c), 0);
  const LineSpan span = LineAt(line);
  return TPoint{span.start >= 0 ? c - span.start : c, line};
}

void TRTFEditor::DoDblClick() {
  if (FContainer != nullptr) FContainer->DoDblClick();
}
void TRTFEditor::DoKeyDown(int& key, Qt::KeyboardModifiers shift) {
  if (FContainer != nullptr) FContainer->DoKeyDown(key, shift);
}
void TRTFEditor::DoKeyUp(int& key, Qt::KeyboardModifiers shift) {
  if (FContainer != nullptr) FContainer->DoKeyUp(key, shift);
}
void TRTFEditor::DoKeyPress(QChar& key) {
  if (FContainer != nullptr) FContainer->DoKeyPress(key);
}
void TRTFEditor::DoMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  if (FContainer != nullptr) FContainer->DoMouseDown(button, shift, x, y);
}
bool TRTFEditor::DoEditorMessage(QEvent& event) { return FContainer != nullptr && FContainer->DoEditorMessage(event); }

// An editor without a container has nobody to ask, so the change is allowed.
bool TRTFEditor::Changing() { return FContainer == nullptr || FContainer->CanSaveChanging(); }

bool TRTFEditor::SaveChanging() { return FContainer == nullptr || FContainer->DoSaveChanging(); }

TRTFSelAttr& TRTFEditor::SelAttr() {
  if (!FSelAttr) FSelAttr = CreateSelAttr();
  return *FSelAttr;
}

TRTFSelPar& TRTFEditor::SelPar() {
  if (!FSelPar) FSelPar = CreateSelPar();
  return *FSelPar;
}

QString TRTFEditor::RTFW() { return text::internal::DecodeCp1252(RTF()); }

// A string that doesn't look like RTF is set as plain text, so callers may pass either kind.
void TRTFEditor::SetRTFW(const QString& value) {
  if (IsRTF(value))
    SetRTF(text::internal::EncodeCp1252(value));
  else
    SetText(value);
}

QString TRTFEditor::SelRTFW() { return text::internal::DecodeCp1252(SelRTF()); }

void TRTFEditor::SetSelRTFW(const QString& value) {
  if (IsRTF(value))
    SetSelRTF(text::internal::EncodeCp1252(value));
  else
    SetSelText(value);
}

void TRTFEditor::SetSelPosLen(int pos, int len) {
  SetSelStart(pos);
  SetSelLength(len);
}

bool TRTFEditor::SelectCurrWord() {
  QString word;
  int start = 0, end = 0;
  // With no word at the caret the selection stays as it was.
  if (!WordAt(SelStart(), word, start, end)) return false;
  SetSelPosLen(start, end - start);
  return true;
}

bool TRTFEditor::Reset(const QByteArray& init) {
  // The text is read first, because loading init replaces the content.
  const QString text = Text();
  if (!init.isEmpty()) SetRTF(init);
  SetText(text);
  return true;
}

bool TRTFEditor::Reset(const QString& font_name, int font_size) {
  // The empty byte array picks the other overload and skips its RTF step, so the text is only set
  // anew before the font goes on.
  Reset(QByteArray());
  SelectAll();
  if (!font_name.isEmpty()) SelAttr().SetName(font_name);
  if (font_size > 0) SelAttr().SetSize(font_size);
  SetSelPosLen(0, 0);
  return true;
}

bool TRTFEditor::ResetTextFormat(const QString& font_name, int font_size, const QByteArray& def_format) {
  SetWordWrap(false);
  SelectAll();
  QString text = Text();
  // All line ends become "\n" first and then "\r\n". Replacing "\n" directly would turn an
  // existing "\r\n" into "\r\r\n".
  text.replace(u"\r\n"_qs, u"\n"_qs).replace(u'\r', u'\n').replace(u"\n"_qs, u"\r\n"_qs);
  if (IsRTF(def_format)) SetRTF(def_format);
  // Loading def_format replaced the content, so everything is selected again for the text to
  // overwrite what the template brought along.
  SelectAll();
  SetSelText(text);
  if (!font_name.isEmpty()) SelAttr().SetName(font_name);
  if (font_size > 0) SelAttr().SetSize(font_size);
  return true;
}

bool TRTFEditor::IsRTF(const QByteArray& rtf) { return IsRtfText(rtf); }
bool TRTFEditor::IsRTF(const QString& rtf) { return IsRtfText(rtf); }

bool TRTFEditor::IsRTF(Stream& stream) {
  const int64_t position = stream.Position();
  QByteArray head(20, '\0');
  const int64_t read = stream.Read(head.data(), 20);
  if (read <= 0) return false;
  // This is only a peek: the position goes back so that a loader can read from the same place. The
  // head is then cut to the bytes really read, leaving out the zero padding.
  stream.SetPosition(position);
  head.truncate(read);
  return IsRtfText(head);
}

int32_t TRTFEditor::GetLogPixX() { return ScreenLogPixX(); }
int32_t TRTFEditor::GetLogPixY() { return ScreenLogPixY(); }

int32_t TRTFEditor::TMMToTwips(int32_t value) {
  // The product is formed in 64 bits, as it outgrows 32 bits from about 1.49 million TMM. 25400
  // TMM, one inch, give 1440 twips.
  return RoundEven(static_cast<long double>(static_cast<int64_t>(value) * 1440) / 1000 * kInchPerMm);
}

int32_t TRTFEditor::TwipsToTMM(int32_t value) {
  return RoundEven(static_cast<long double>(static_cast<int64_t>(value) * 1000) / 1440 / kInchPerMm);
}

int32_t TRTFEditor::TMMToPixels(int32_t tmm, int32_t log_pix) {
  // A resolution of 0 counts as 96 here and in PixelsToTMM; the twips conversions below have no
  // such default.
  if (log_pix == 0) log_pix = 96;
  return RoundEven(static_cast<long double>(tmm) / 1000 * log_pix * kInchPerMm);
}

int32_t TRTFEditor::PixelsToTMM(int32_t value, int32_t log_pix) {
  if (log_pix == 0) log_pix = 96;
  // Cuts off instead of rounding: one pixel at 96 per inch is 264.58 and gives 264, which
  // TMMToPixels still turns back into 1. An inch factor slightly above 1/25.4 would make 96 pixels
  // 25399.
  return static_cast<int32_t>(std::trunc(static_cast<long double>(value) / log_pix / kInchPerMm * 1000));
}

int32_t TRTFEditor::TwipsToPixels(int32_t value, int32_t log_pix) { return MulDiv(value, log_pix, 1440); }
int32_t TRTFEditor::PixelsToTwips(int32_t value, int32_t log_pix) { return MulDiv(value, 1440, log_pix); }

int TRTFEditor::TextLength() {
  const QString text = Text();
  // A "\r\n" counts as one character, as in LineAt and LineFromChar: "ab\r\nc" has length 4.
  return static_cast<int>(text.size() - text.count(QStringLiteral("\r\n")));
}

int TRTFEditor::LineCount() { return Lines().Count(); }

TRTFEditor::LineSpan TRTFEditor::LineAt(int line) {
  TRTFLines& lines = Lines();
  if (line < 0 || line >= lines.Count()) return {};
  int start = 0;
  // The extra 1 stands for the line break, so after "ab" the next line starts at 3.
  for (int i = 0; i < line; ++i) start += static_cast<int>(lines.Get(i).size()) + 1;
  return LineSpan{start, static_cast<int>(lines.Get(line).size())};
}

int TRTFEditor::LineFromChar(int pos) {
  if (pos < 0) return -1;
  TRTFLines& lines = Lines();
  const int n = lines.Count();
  int start = 0;
  for (int i = 0; i < n; ++i) {
    const int len = static_cast<int>(lines.Get(i).size());
    if (pos <= start + len) return i;
    start += len + 1;
  }
  return -1;
}

// --- TRTFContainer -----------------------------------------------------------------------------

TRTFContainer::TRTFContainer() : TRTFContainer(nullptr) {}

// An empty or abstract class falls back to the default one, and the editor is made at once.
TRTFContainer::TRTFContainer(TRTFEditorClass editor_class)
    : FEditorClass(editor_class && editor_class != &TRTFEditor::Abstract ? editor_class : GetDefEditorClass()) {
  Editor();
}

// The editor goes first, while the container's other members are alive, because its destructor
// still writes to FEditor.
TRTFContainer::~TRTFContainer() { editor_.reset(); }

TRTFEditor& TRTFContainer::Editor() {
  if (!editor_) editor_ = FEditorClass(this);
  return *editor_;
}

// Carries text, settings and selection over to an editor of another class. False means that
// nothing was changed: the class is empty, abstract or already in use.
bool TRTFContainer::SetEditorClass(TRTFEditorClass editor_class) {
  if (!editor_class || editor_class == &TRTFEditor::Abstract || editor_class == FEditorClass) return false;
  // Without an editor it is enough to note the class; Editor() uses it later.
  if (!editor_) {
    FEditorClass = editor_class;
    return true;
  }
  TRTFEditor& old = *editor_;
  const bool allow_ole = old.AllowOle();
  const bool allow_protection = old.AllowProtection();
  const bool auto_url_detect = old.AutoURLDetect();
  const TColor color = old.Color();
  // The text goes over with every picture as it is: no picture event may turn it into a reference.
  const bool embedded_only = old.EmbeddedGraphicsOnly();
  old.SetEmbeddedGraphicsOnly(true);
  auto on_compress = std::move(old.OnCompressImage);
  old.OnCompressImage = nullptr;
  const QByteArray rtf = old.RTF();
  old.SetEmbeddedGraphicsOnly(embedded_only);
  old.OnCompressImage = std::move(on_compress);
  const bool read_only = old.ReadOnly();
  const TScrollStyle scroll_bars = old.ScrollBars();
  const int sel_start = old.SelStart();
  const int sel_length = old.SelLength();
  const TViewOptions view_options = old.ViewOptions();
  const bool want_returns = old.WantReturns();
  const bool word_wrap = old.WordWrap();
  std::function<void()> on_sel_change = old.OnSelChange;
  auto on_load_image = old.OnLoadImage;
  auto on_save_image = old.OnSaveImage;
  // The old editor must be gone before Editor() is called, which only makes a new one when editor_
  // is empty. So whatever is to survive has been copied out above.
  editor_.reset();
  FEditorClass = editor_class;
  TRTFEditor& ed = Editor();
  ed.SetAllowOle(allow_ole);
  ed.SetAutoURLDetect(auto_url_detect);
  ed.SetColor(color);
  ed.SetScrollBars(scroll_bars);
  ed.SetViewOptions(view_options);
  ed.SetWantReturns(want_returns);
  ed.SetWordWrap(word_wrap);
  // The image handlers are in place before SetRTF, so they are there while the text loads.
  ed.OnLoadImage = std::move(on_load_image);
  ed.OnSaveImage = std::move(on_save_image);
  ed.OnSelChange = std::move(on_sel_change);
  ed.SetRTF(rtf);
  // Read-only and protection follow the text, so neither setting is handed over before the content
  // is in.
  ed.SetReadOnly(read_only);
  ed.SetAllowProtection(allow_protection);
  // The selection comes last, since its positions refer to the loaded text.
  ed.SetSelStart(sel_start);
  ed.SetSelLength(sel_length);
  return true;
}

TRTFEditorClass TRTFContainer::GetDefEditorClass() { return &MakeRTFEditor<TRTFEditorWPT>; }

// Makes a container for work without a visible editor; the caller owns it, and the editor goes
// with it. Empty rtf leaves the new editor's content alone.
std::unique_ptr<TRTFContainer> TRTFContainer::CreateEditor(const QByteArray& rtf) {
  auto container = std::make_unique<TRTFContainer>();
  TRTFEditor& editor = container->Editor();
  editor.SetWordWrap(false);
  editor.SetAllowOle(true);
  if (!rtf.isEmpty()) editor.SetRTF(rtf);
  editor.WorkHidden();
  return container;
}

QString TRTFContainer::RTFToText(const QString& rtf, bool trim_right) {
  // RTF goes on to the byte overload; other text is its own result, trimmed on request.
  if (IsRTF(rtf)) return RTFToText(text::internal::EncodeCp1252(rtf), trim_right);
  return trim_right ? TrimmedRight(rtf) : rtf;
}

QString TRTFContainer::RTFToText(const QByteArray& rtf, bool trim_right) {
  // The default engine is thread-safe: the conversion runs on the caller's thread.
  if (IsRTF(rtf)) return TRTFEditorWPT::RTFToText(rtf, trim_right);
  const QString text = text::internal::DecodeCp1252(rtf);
  return trim_right ? TrimmedRight(text) : text;
}

QByteArray TRTFContainer::TextToRTF(const QString& text, const QByteArray& init, bool trim_right) {
  // Text that is already RTF is only encoded; init and trim_right have no effect on it.
  if (IsRTF(text)) return text::internal::EncodeCp1252(text);
  return TRTFEditorWPT::TextToRTF(text, init, trim_right);
}

QByteArray TRTFContainer::TextToRTF(const QByteArray& text, const QByteArray& init, bool trim_right) {
  if (IsRTF(text)) return text;
  return TextToRTF(text::internal::DecodeCp1252(text), init, trim_right);
}

bool TRTFContainer::ResetTextFormat(const QByteArray& rtf, const QString& font_name, int font_size,
                                    const QByteArray& def_format, QByteArray& result) {
  // Emptied before rtf and def_format are read, so result must not be the same object as either of
  // them.
  result.clear();
  std::unique_ptr<TRTFContainer> hidden = CreateEditor(rtf);
  const bool ok = hidden->Editor().ResetTextFormat(font_name, font_size, def_format);
  result = hidden->Editor().RTF();
  return ok;
}
