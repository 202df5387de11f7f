// The rich-text container without its window: the engine interface `TRTFEditor`, the cached
// selection attributes, the RTF test and the conversions between RTF and plain text.
// Conversions may run on any thread (the default engine is thread-safe); containers and engines
// belong to one thread. The rounding length conversions here (factor 0.039370078) differ from the
// truncating ones of Utils.RTF.Hlp (factor 0.03937): 1000 TMM are 57 twips here and 56 there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QEvent>
#include <QString>
#include <QStringList>

#include "foundation/Exceptions.h"
#include "text/Utils.RTF.Hlp.h"

class QPainter;
class Stream;
class TRTFEditor;
class TRTFContainer;
struct RtfGraphic;

enum TViewOption : uint8_t {
  voShowGridlines,
  voShowCR,
  voShowFF,
  voShowLF,
  voShowSPC,
  voShowHardSPC,
  voShowTAB,
  voShowParCalcNames,
  voShowParCalcCommands,
  voShowParNames,
  voShowEndOfDocumentLine
};
using TViewOptions = uint16_t;  // set of TViewOption bits

enum TParaAlignment : uint8_t {
  paLeftJustify,
  paRightJustify,
  paCenter,
  paJustify,
  paFullInterword,
  paFullInterLetter,
  paFullScaled,
  paFullGlyphs,
  paSnapGrid
};
enum TTabAlignment : uint8_t { tbaLeft, tbaCenter, tbaRight, tbaDecimal, tbaWordBar };
enum TTabLeader : uint8_t { tblNone, tblDotted, tblDashed, tblUnderlined, tblThick, tblDouble };

struct TTab {
  int32_t Twips = 0;
  TTabAlignment Align = tbaLeft;
  TTabLeader Leader = tblNone;
  bool operator==(const TTab&) const = default;
};
using TTabs = std::vector<TTab>;

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const TPoint&) const = default;
};

// A rectangle of a control in its parent's pixels: left, top, right and bottom (exclusive).
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  [[nodiscard]] int32_t Width() const { return Right - Left; }
  [[nodiscard]] int32_t Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

// The platform's value for "no colour".
constexpr TColor clNone = 0x1FFFFFFF;

enum TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

// Cached format of an engine's selection, read and written in brackets: only the outermost
// BeginRead/EndRead or BeginWrite/EndWrite reaches the engine's hook.
class TRTFCachedAttr {
 public:
  explicit TRTFCachedAttr(TRTFEditor* ed) : ED(ed) {}
  virtual ~TRTFCachedAttr() = default;
  TRTFCachedAttr(const TRTFCachedAttr&) = delete;
  TRTFCachedAttr& operator=(const TRTFCachedAttr&) = delete;

  void BeginRead();
  void EndRead();
  void BeginWrite();
  void EndWrite();

 protected:
  // Called at the outermost bracket: read or write, begin or end.
  virtual void CacheHook(bool read, bool end) = 0;

  TRTFEditor* const ED;  // not owned

 private:
  int32_t FWriting = 0;
  int32_t FReading = 0;
};

class TRTFSelAttr : public TRTFCachedAttr {
 public:
  using TRTFCachedAttr::TRTFCachedAttr;
  virtual bool Bold() = 0;
  virtual bool Italic() = 0;
  virtual bool Underline() = 0;
  virtual void SetBold(bool value) = 0;
  virtual void SetItalic(bool value) = 0;
  virtual void SetUnderline(bool value) = 0;
  virtual bool Protected() = 0;
  virtual bool StrikeOut() = 0;
  virtual void SetProtected(bool value) = 0;
  virtual void SetStrikeOut(bool value) = 0;
  virtual QString Name() = 0;
  virtual void SetName(const QString& value) = 0;
  virtual int Size() = 0;  // whole points
  virtual void SetSize(int value) = 0;
  virtual TColor Color() = 0;
  virtual void SetColor(TColor value) = 0;
  virtual TColor BackColor() = 0;
  virtual void SetBackColor(TColor value) = 0;
  TFontStyles Style();
  void SetStyle(TFontStyles style);
};

class TRTFSelPar : public TRTFCachedAttr {
 public:
  using TRTFCachedAttr::TRTFCachedAttr;
  virtual TParaAlignment Alignment() = 0;
  virtual int32_t IndentFirst() = 0;  // twips
  virtual int32_t IndentLeft() = 0;
  virtual int32_t IndentRight() = 0;
  virtual int TabCount() = 0;
  virtual TTabs Tabs() = 0;
  virtual TTab GetTabStyle(int index) = 0;
  virtual void SetAlignment(TParaAlignment value) = 0;
  virtual void SetIndentFirst(int32_t value) = 0;
  virtual void SetIndentLeft(int32_t value) = 0;
  virtual void SetIndentRight(int32_t value) = 0;
  virtual void SetTabCount(int value) = 0;
  virtual void SetTabs(const TTabs& value) = 0;
  virtual void SetTabStyle(int index, const TTab& value) = 0;
};

// The lines of an engine as a string list (in our unwrapped engines a line is a paragraph).
class TRTFLines {
 public:
  virtual ~TRTFLines() = default;
  virtual int Count() = 0;
  // Raises EListError "Listenindex außerhalb des gültigen Bereichs (%d)" for an index of no line.
  virtual QString Get(int index) = 0;
  virtual void Put(int index, const QString& text) = 0;
  virtual void Delete(int index) = 0;
  virtual void Insert(int index, const QString& text) = 0;
  virtual int Add(const QString& text) = 0;
  virtual void Clear() = 0;
};

// The engine interface. Positions are 0-based UTF-16 positions of the text in which a paragraph
// break counts one position (see text/RichDocument.h).
class TRTFEditor {
 public:
  explicit TRTFEditor(TRTFContainer* container);
  TRTFEditor(const TRTFEditor&) = delete;
  TRTFEditor& operator=(const TRTFEditor&) = delete;
  virtual ~TRTFEditor();

  [[nodiscard]] TRTFContainer* Container() const { return FContainer; }

  virtual TRTFLines& Lines() = 0;
  virtual bool ReadOnly() = 0;
  virtual void SetReadOnly(bool value) = 0;
  virtual QByteArray RTF() = 0;
  virtual int SelLength() = 0;
  virtual QByteArray SelRTF() = 0;
  virtual int SelStart() = 0;
  virtual QString SelText() = 0;
  virtual QString Text() = 0;
  virtual void SetRTF(const QByteArray& value) = 0;
  virtual void SetSelLength(int value) = 0;
  virtual void SetSelRTF(const QByteArray& value) = 0;
  virtual void SetSelStart(int value) = 0;
  virtual void SetSelText(const QString& value) = 0;
  virtual void SetText(const QString& value) = 0;
  virtual std::unique_ptr<TRTFSelAttr> CreateSelAttr() = 0;
  virtual std::unique_ptr<TRTFSelPar> CreateSelPar() = 0;
  virtual TPoint CaretPos() = 0;
  virtual void SetCaretPos(TPoint value) = 0;
  virtual QString GetTextRange(int from, int to) = 0;
  virtual bool IsEmpty() = 0;
  virtual bool WordWrap() = 0;
  virtual void SetWordWrap(bool value) = 0;
  virtual bool AllowOle() = 0;
  virtual void SetAllowOle(bool value) = 0;
  virtual bool IsExtendedEditor() { return false; }
  virtual bool AllowProtection() = 0;
  virtual void SetAllowProtection(bool value) = 0;
  virtual int32_t EditWidthTwips() = 0;
  virtual bool WantReturns() = 0;
  virtual void SetWantReturns(bool value) = 0;
  virtual TViewOptions ViewOptions() { return FViewOptions; }
  virtual void SetViewOptions(TViewOptions value) { FViewOptions = value; }
  virtual bool EmbeddedGraphicsOnly() { return false; }
  virtual void SetEmbeddedGraphicsOnly(bool) {}
  virtual bool Modified() = 0;
  virtual void SetModified(bool value) = 0;
  virtual bool UseKerning() { return false; }
  virtual void SetUseKerning(bool) {}
  virtual int GraphicCount() { return 0; }
  virtual int Zoom() { return 100; }
  virtual void SetZoom(int) {}
  virtual bool CanUndo() = 0;
  virtual void Undo() = 0;
  // Keeps the text and writes it back as plain text in the font; table rows become paragraphs.
  virtual bool Reset(const QString& font_name, int font_size);
  virtual void SelectAll() = 0;
  virtual void SetSelPosLen(int pos, int len);
  virtual void SetEditWidthTwips(int32_t twips, bool rerender) = 0;
  virtual bool SelectNextWord() = 0;
  virtual void TrimRight() = 0;
  virtual void TypeText(const QString& text) = 0;
  virtual bool WordAt(int pos, QString& word, int& start, int& end) = 0;
  virtual bool GotoBeginOfLine(int line) = 0;
  virtual int Find(const QString& find, int start_pos, bool select) = 0;
  virtual void Clear() { SetText(QString()); }
  virtual void ClearSelection() { SetSelText(QString()); }
  virtual void GraphicArrived(const QString& id, const RtfGraphic& graphic) {
    (void)id;
    (void)graphic;
  }
  // Appends the picture in a new paragraph; negative sizes come from its pixel size.
  virtual bool AppendGraphic(const RtfGraphic& graphic, int32_t tmm_height, int32_t tmm_width, const QString& name) {
    (void)graphic, (void)tmm_height, (void)tmm_width, (void)name;
    return false;
  }
  virtual void ConvertGraphicsToEmbedded() {}

  // Lines as the engine lays them out. A line ends at a paragraph break, at a soft line break
  // (U+000B, which is not part of the line's length) and, in an engine that wraps, where its layout
  // wraps; each break takes one position. The defaults walk Lines(); engines override them with
  // something faster.
  struct LineSpan {
    int32_t start = -1;  // -1: no such line
    int32_t length = 0;
  };
  // Whether lines also end where the layout wraps (a visible engine with word wrap).
  virtual bool WrapsLines() { return false; }
  // Number of positions of the text.
  virtual int TextLength();
  // Every line, an empty last paragraph included.
  virtual int LineCount();
  virtual LineSpan LineAt(int line);
  // The line holding the position (its end included), -1 when none.
  virtual int LineFromChar(int pos);
  virtual void Reformat() {}
  virtual void WorkHidden() {}

  // Where the engine draws a character: its top left in the editor's viewport pixels; (0, 0) for a
  // position that no paragraph holds and in an engine that draws nothing (the windowless one).
  virtual TPoint PosAtChar(int pos) {
    (void)pos;
    return {};
  }
  // The position of the character under a viewport point; 0 in an engine that draws nothing.
  virtual int CharAtPos(TPoint point) {
    (void)point;
    return 0;
  }
  // The column (X) and line (Y) of the character under a viewport point.
  TPoint CaretAtPos(TPoint point);

  // Geometry of the engine's editor control in its parent's pixels. The windowless engine keeps a
  // rectangle of its own that nothing draws (client width = width: no frame).
  virtual int32_t GetClientWidth() { return FBounds.Width(); }
  virtual int32_t GetWidth() { return FBounds.Width(); }
  virtual void SetClientWidth(int32_t value) { FBounds.Right = FBounds.Left + std::max<int32_t>(value, 0); }
  virtual void SetWidth(int32_t value) { FBounds.Right = FBounds.Left + std::max<int32_t>(value, 0); }
  virtual TRect GetBoundsRect() { return FBounds; }
  virtual void SetBoundsRect(const TRect& rect) { FBounds = rect; }
  // Paints the editor control with its top left at (x, y); nothing for an engine that draws nothing.
  virtual void PaintTo(QPainter& painter, int32_t x, int32_t y) { (void)painter, (void)x, (void)y; }
  // The text is always laid out for the screen; writing changes nothing.
  [[nodiscard]] bool ScreenMode() const { return true; }
  void SetScreenMode(bool) {}

  // The editor control's events, forwarded to the container's operations of the same names.
  // DoMouseDown is told after the control took the focus for a right click.
  void DoDblClick();
  void DoKeyDown(int& key, Qt::KeyboardModifiers shift);
  void DoKeyUp(int& key, Qt::KeyboardModifiers shift);
  void DoKeyPress(QChar& key);
  void DoMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  // Offers an event of the editor control to the container first: true when it handled it.
  bool DoEditorMessage(QEvent& event);
  virtual bool ResetTextFormat(const QString& font_name, int font_size, const QByteArray& def_format);

  // Keeps the text, writes `init` to RTF when not empty, then writes the text back.
  bool Reset(const QByteArray& init);
  TRTFSelAttr& SelAttr();
  TRTFSelPar& SelPar();
  QString RTFW();
  void SetRTFW(const QString& value);
  QString SelRTFW();
  void SetSelRTFW(const QString& value);
  void SetEditWidth(int32_t tmm_width, bool rerender) { SetEditWidthTwips(TMMToTwips(tmm_width), rerender); }
  bool SelectCurrWord();

  // The abstract engine class as a class reference; it makes no engine.
  static std::unique_ptr<TRTFEditor> Abstract(TRTFContainer*) { return nullptr; }

  // Class functions.
  static bool IsRTF(const QByteArray& rtf);
  static bool IsRTF(const QString& rtf);
  static bool IsRTF(Stream& stream);  // reads up to 20 bytes, the position is kept
  static int32_t GetLogPixX();
  static int32_t GetLogPixY();
  static int32_t TMMToTwips(int32_t value);
  static int32_t TwipsToTMM(int32_t value);
  static int32_t TMMToPixels(int32_t tmm, int32_t log_pix);
  static int32_t PixelsToTMM(int32_t value, int32_t log_pix);
  static int32_t TwipsToPixels(int32_t value, int32_t log_pix);
  static int32_t PixelsToTwips(int32_t value, int32_t log_pix);

  // Settings an engine keeps for its visible control; the headless engine only stores them.
  virtual bool AutoURLDetect() { return FAutoURLDetect; }
  virtual void SetAutoURLDetect(bool value) { FAutoURLDetect = value; }
  virtual TColor Color() { return FColor; }
  virtual void SetColor(TColor value) { FColor = value; }
  virtual TScrollStyle ScrollBars() { return FScrollBars; }
  virtual void SetScrollBars(TScrollStyle value) { FScrollBars = value; }

  // The container's answers before a change (true without a container): Changing asks
  // CanSaveChanging, SaveChanging asks DoSaveChanging.
  bool Changing();
  bool SaveChanging();

  std::function<void()> OnSelChange;
  // Asked, when a text is loaded, for the picture of each image that the text refers to by name or
  // URL: answers whether it is loaded and puts the picture into `graphic` (a picture the text model
  // cannot write, anything but PNG, JPEG and GIF, is not taken).
  std::function<bool(const QString& url_or_id, RtfGraphic& graphic)> OnLoadImage;
  // Offered each picture with data before the text is written, when not all pictures are written
  // embedded (EmbeddedGraphicsOnly false) or OnCompressImage is set: true writes the reference it
  // leaves in `url_or_id` instead of the data, false leaves the picture out of what is written.
  std::function<bool(QString& url_or_id, const RtfGraphic& graphic)> OnSaveImage;
  // Without OnSaveImage: may put a smaller picture into `graphic` before the text is written; with
  // true it replaces the picture.
  std::function<bool(RtfGraphic& graphic)> OnCompressImage;

 protected:
  TRTFContainer* FContainer;  // not owned

 private:
  std::unique_ptr<TRTFSelAttr> FSelAttr;
  std::unique_ptr<TRTFSelPar> FSelPar;
  TViewOptions FViewOptions = 0;
  bool FAutoURLDetect = false;
  TColor FColor = clNone;  // the control's own background
  TScrollStyle FScrollBars = ssNone;
  TRect FBounds;  // the windowless engine's rectangle
};

// The class of an engine: makes an engine for a container. The default makes a TRTFEditorWPT;
// nullptr is no class, and TRTFEditor::Abstract stands for the abstract class itself.
using TRTFEditorClass = std::unique_ptr<TRTFEditor> (*)(TRTFContainer*);

// The class of engine type T.
template <typename T>
std::unique_ptr<TRTFEditor> MakeRTFEditor(TRTFContainer* container) {
  return std::make_unique<T>(container);
}

// The rich-text container without a window: owns one engine, created on first use.
class TRTFContainer {
 public:
  TRTFContainer();
  // A container whose engine is of `editor_class` (the default class when nullptr).
  explicit TRTFContainer(TRTFEditorClass editor_class);
  TRTFContainer(const TRTFContainer&) = delete;
  TRTFContainer& operator=(const TRTFContainer&) = delete;
  virtual ~TRTFContainer();

  TRTFEditor& Editor();
  [[nodiscard]] TRTFEditorClass EditorClass() const { return FEditorClass; }
  // Exchanges the engine. Nil, the abstract class and the current class are ignored (false).
  // Without an engine the class is only stored. Otherwise the new engine takes over the settings
  // and the selection-change event first, then the text, read-only state, protection and selection,
  // so loading the text is never refused.
  bool SetEditorClass(TRTFEditorClass editor_class);

  // Asked by the engine before it changes the text; a container that must keep its text answers
  // false (which edits honour it is the engine's business).
  virtual bool CanSaveChanging() { return true; }
  bool DoSaveChanging() { return CanSaveChanging(); }
  virtual void DoChange() {
    if (OnChange) OnChange();
  }

  static TRTFEditorClass GetDefEditorClass();
  static bool IsRTF(const QByteArray& rtf) { return TRTFEditor::IsRTF(rtf); }
  static bool IsRTF(const QString& rtf) { return TRTFEditor::IsRTF(rtf); }
  static bool IsRTF(Stream& stream) { return TRTFEditor::IsRTF(stream); }
  // A hidden editor loaded with `rtf` (when not empty); the caller owns it.
  static std::unique_ptr<TRTFContainer> CreateEditor(const QByteArray& rtf);
  static QString RTFToText(const QString& rtf, bool trim_right);
  static QString RTFToText(const QByteArray& rtf, bool trim_right);
  static QByteArray TextToRTF(const QString& text, const QByteArray& init, bool trim_right);
  static QByteArray TextToRTF(const QByteArray& text, const QByteArray& init, bool trim_right);
  static bool ResetTextFormat(const QByteArray& rtf, const QString& font_name, int font_size,
                              const QByteArray& def_format, QByteArray& result);

  // The editor control's events. A key handler may set the key to 0 (a character to QChar()) to
  // swallow it.
  virtual void DoDblClick() {
    if (OnDblClick) OnDblClick();
  }
  virtual void DoKeyDown(int& key, Qt::KeyboardModifiers shift) {
    if (OnKeyDown) OnKeyDown(key, shift);
  }
  virtual void DoKeyUp(int& key, Qt::KeyboardModifiers shift) {
    if (OnKeyUp) OnKeyUp(key, shift);
  }
  virtual void DoKeyPress(QChar& key) {
    if (OnKeyPress) OnKeyPress(key);
  }
  virtual void DoMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(button, shift, x, y);
  }
  // Every event of the engine's editor control is offered here first; a descendant that answers
  // true has handled it and the control does not see it.
  virtual bool DoEditorMessage(QEvent& event) {
    (void)event;
    return false;
  }
  std::function<void()> OnDblClick;
  std::function<void(int& key, Qt::KeyboardModifiers shift)> OnKeyDown;
  std::function<void(int& key, Qt::KeyboardModifiers shift)> OnKeyUp;
  std::function<void(QChar& key)> OnKeyPress;
  std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)> OnMouseDown;
  std::function<void()> OnChange;
  std::function<void()> OnLoading;
  std::function<void()> OnLoaded;
  std::function<void()> OnSaving;
  std::function<void()> OnSaved;

 private:
  friend class TRTFEditor;
  TRTFEditorClass FEditorClass;
  TRTFEditor* FEditor = nullptr;  // owned through editor_
  std::unique_ptr<TRTFEditor> editor_;
};
