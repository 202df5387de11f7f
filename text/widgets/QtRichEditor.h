// The editor engine of the visible rich-text controls: a QTextEdit with a vertical scroll bar of its
// own, filled from and read into the document model through the bridge. It answers in the model's
// positions (objects and table frame markers take none), so selections, searches and accessors
// give the same results as the windowless engine. A line of `Lines` is a line of the layout.
//
// Lives on the GUI thread. The engine owns its host widget (editor and scroll bar) until a control
// adopts it; the control then shows it, and deleting the engine removes it from the control.
#pragma once

#include <memory>

#include <QPoint>
#include <QPointer>
#include <QString>

#include "text/RTFContainer.h"

class QPrinter;
class QScrollBar;
class QTextCursor;
class QKeyEvent;
class QMimeData;
class QTextDocument;
class QTextEdit;
class QWidget;
class RichDocument;

namespace text::widgets {

class PositionMap;
class RichTextEdit;

// Program-wide default for kerning, copied by every engine made afterwards (the setting "Kerning"
// in "wnMain" of the settings file; on by default).
void SetRTFKerning(bool on);
[[nodiscard]] bool RTFKerning();

class QtRichEditor : public TRTFEditor {
 public:
  explicit QtRichEditor(TRTFContainer* container);
  ~QtRichEditor() override;

  // The factory to give a container as its editor class.
  static std::unique_ptr<TRTFEditor> Create(TRTFContainer* container);

  [[nodiscard]] QWidget* Host() const { return host_; }  // editor and scroll bar
  [[nodiscard]] QTextEdit* Edit() const;
  [[nodiscard]] QScrollBar* ScrollBar() const { return scroll_bar_; }
  [[nodiscard]] QTextDocument& Document() const;

  TRTFLines& Lines() override;
  bool ReadOnly() override;
  void SetReadOnly(bool value) override;
  QByteArray RTF() override;
  int SelLength() override;
  QByteArray SelRTF() override;
  int SelStart() override;
  QString SelText() override;
  QString Text() override;
  void SetRTF(const QByteArray& value) override;
  void SetSelLength(int value) override;
  void SetSelRTF(const QByteArray& value) override;
  void SetSelStart(int value) override;
  void SetSelText(const QString& value) override;
  void SetText(const QString& value) override;
  std::unique_ptr<TRTFSelAttr> CreateSelAttr() override;
  std::unique_ptr<TRTFSelPar> CreateSelPar() override;
  TPoint CaretPos() override;
  void SetCaretPos(TPoint value) override;
  QString GetTextRange(int from, int to) override;
  bool IsEmpty() override;
  bool WordWrap() override { return word_wrap_; }
  void SetWordWrap(bool value) override;
  bool AllowOle() override { return allow_ole_; }
  void SetAllowOle(bool value) override { allow_ole_ = value; }
  bool IsExtendedEditor() override { return true; }
  // Ctrl+minus types a soft hyphen (U+00AD) while this is on.
  [[nodiscard]] bool AllowSoftBreak() const { return allow_soft_break_; }
  void SetAllowSoftBreak(bool value) { allow_soft_break_ = value; }
  bool WrapsLines() override { return word_wrap_; }
  // Every line of the layout, an empty last paragraph included (Lines() leaves that one out).
  int LineCount() override;
  LineSpan LineAt(int line) override;
  int LineFromChar(int pos) override;
  bool AllowProtection() override { return allow_protection_; }
  void SetAllowProtection(bool value) override { allow_protection_ = value; }
  int32_t EditWidthTwips() override;
  bool WantReturns() override { return want_returns_; }
  void SetWantReturns(bool value) override { want_returns_ = value; }
  void SetViewOptions(TViewOptions value) override;
  bool Modified() override;
  void SetModified(bool value) override;
  bool UseKerning() override;
  void SetUseKerning(bool value) override;
  int GraphicCount() override;
  bool EmbeddedGraphicsOnly() override { return embedded_graphics_only_; }
  void SetEmbeddedGraphicsOnly(bool value) override { embedded_graphics_only_ = value; }
  void GraphicArrived(const QString& id, const RtfGraphic& graphic) override;
  int Zoom() override { return zoom_; }
  void SetZoom(int value) override;
  bool CanUndo() override;
  void Undo() override;
  void SelectAll() override;
  void SetSelPosLen(int pos, int len) override;
  void SetEditWidthTwips(int32_t twips, bool rerender) override;
  bool SelectNextWord() override;
  void TrimRight() override;
  void TypeText(const QString& text) override;
  bool WordAt(int pos, QString& word, int& start, int& end) override;
  bool GotoBeginOfLine(int line) override;
  int Find(const QString& find, int start_pos, bool select) override;
  void Clear() override;
  bool AppendGraphic(const RtfGraphic& graphic, int32_t tmm_height, int32_t tmm_width, const QString& name) override;
  bool Reset(const QString& font_name, int font_size) override;
  void WorkHidden() override;
  TPoint PosAtChar(int pos) override;
  int CharAtPos(TPoint point) override;
  int32_t GetClientWidth() override;
  int32_t GetWidth() override;
  void SetClientWidth(int32_t value) override;
  void SetWidth(int32_t value) override;
  TRect GetBoundsRect() override;
  void SetBoundsRect(const TRect& rect) override;
  void PaintTo(QPainter& painter, int32_t x, int32_t y) override;
  // The engine whose editor widget is `object` or, for its host, one of the object's children;
  // nullptr for any other object.
  static QtRichEditor* OfWidget(QObject* object);

  // The top of the visible part in layout pixels.
  [[nodiscard]] int TopPositon() const;
  void SetTopPositon(int value);

  // Clipboard: "text/rtf" with the pictures embedded and "text/plain"; pasting takes "text/rtf" or
  // "application/rtf", else plain text, pictures only with AllowOle; with PastesPlainText only the text
  // of what is pasted, without its formatting. Cutting a read-only text copies.
  [[nodiscard]] bool PastesPlainText() const { return pastes_plain_text_; }
  void SetPastesPlainText(bool value) { pastes_plain_text_ = value; }
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  [[nodiscard]] bool CanPaste();

  // Prints a copy of the text without word wrap on `printer` (page size from the printer, margins
  // in twips, all pages, `caption` as the document name). Without a printer given, the system's
  // default printer; without any printer nothing happens.
  void Print(const QString& caption, int32_t left, int32_t top, int32_t right, int32_t bottom,
             QPrinter* printer = nullptr);

  // URL detection: addresses ("http://", "https://", "ftp://", "mailto:", "www.") are shown as
  // links (drawn over the text, the text itself keeps its format) and mouse actions on them fire the
  // URL events. Off by default.
  [[nodiscard]] bool AutoURLDetect() const { return auto_url_detect_; }
  void SetAutoURLDetect(bool value);
  // The address under a point of the editor's viewport, empty when there is none.
  [[nodiscard]] QString URLAt(const QPoint& viewport_point) const;

  enum class URLAction : uint8_t { kMove, kDown, kUp, kDoubleClick };
  // A mouse action on an address: position in viewport pixels.
  std::function<void(URLAction action, const QString& url, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                     int y)>
      OnURLMouse;
  // A click (button released) on an address.
  std::function<void(const QString& url, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>
      OnURLMouseClick;
  // Asked while the mouse rests on an address (`where`: the character under it); true when the
  // handler set the cursor itself, else the pointing hand is shown.
  std::function<bool(const QString& url, int where, int x, int y)> OnURLSetCursor;
  // Called by the editor widget; answers whether the point was on an address.
  bool URLMouse(URLAction action, const QPoint& viewport_point, Qt::MouseButton button, Qt::KeyboardModifiers shift);

  // For the selection attributes and lines: the cursor of the selection, the map of the text.
  [[nodiscard]] QTextCursor Cursor() const;
  [[nodiscard]] const PositionMap& Map();
  // Fires the container's loading/loaded or saving/saved events; a handler's exception is dropped.
  void Notify(bool saving, bool done);
  // True when changing Qt's range [from, to) (an insertion when equal) would change protected text
  // while protection is on.
  [[nodiscard]] bool IsProtected(int qt_from, int qt_to);

  // What the editor widget asks of the engine.
  [[nodiscard]] QMimeData* MimeOfSelection();
  [[nodiscard]] bool AcceptsMime(const QMimeData& mime) const;
  void InsertMime(const QMimeData& mime);
  [[nodiscard]] bool RefusesKey(const QKeyEvent& event);

 private:
  // The RTF of the whole text (`from` < 0) or of the model range [from, to); with `prepare` the
  // picture events prepare the pictures (not for the clipboard, which always gets them embedded).
  QByteArray WriteRTF(int from, int to, bool prepare);
  void ApplyEditWidth();
  // Walks the lines of the layout in model positions until `f(index, span)` answers false.
  void ForEachLine(const std::function<bool(int, LineSpan)>& f);
  void MarkURLs();
  void Select(int start, int length);
  [[nodiscard]] bool SelectionAsSet();
  // Replaces the selection by `content` and selects what came in.
  void ReplaceSelection(const RichDocument& content);
  // A windowless engine holding this text and selection, for operations that must answer exactly
  // as the windowless engine does.
  [[nodiscard]] std::unique_ptr<TRTFContainer> Headless();

  QPointer<QWidget> host_;            // deleted by the engine; a control that adopted it only shows it
  RichTextEdit* edit_ = nullptr;      // child of host_
  QScrollBar* scroll_bar_ = nullptr;  // child of host_
  std::unique_ptr<TRTFLines> lines_;
  std::unique_ptr<PositionMap> map_;  // valid until the text changes
  // The selection last set in model positions, with the Qt cursor it gave. Qt widens a selection
  // that enters a table to whole cells; as long as the cursor is unchanged the set one is answered.
  struct SetSelection {
    int start = 0, length = 0;
    int qt_anchor = -1, qt_position = -1;
  } set_selection_;
  int32_t edit_width_twips_ = 0;
  int zoom_ = 100;
  bool word_wrap_ = true;
  bool allow_ole_ = true;
  bool pastes_plain_text_ = false;
  bool allow_protection_ = false;
  bool want_returns_ = true;
  bool allow_soft_break_ = false;
  bool auto_url_detect_ = false;
  bool kerning_ = true;
  bool embedded_graphics_only_ = true;
};

}  // namespace text::widgets
