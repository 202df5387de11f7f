// One interface over every editor-like object that holds a text: string lists, edits, memos, the
// rich-text container and its engine, and accessors themselves. Callers make one accessor per
// operation with TTextAccessor::CreateAccessor, use it and free it; freeing never frees the editor.
//
// Positions are 0-based UTF-16 positions in which a line break counts as the accessor's own break:
// a string list counts its line break string (CR LF: two), a rich accessor counts a paragraph break
// and a soft line break once each. `Text` of a rich accessor joins paragraphs with CR LF all the
// same, so offsets into `Text` and positions differ: convert between them by `LineIndex` and
// columns (position = LineIndex(line) + column), never by offsets into `Text`.
//
// The registry of accessor classes is filled by the libraries' initialize() at start-up and only
// read afterwards; accessors belong to the thread that uses their editor.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "text/RTFContainer.h"

class QObject;
class TTextAccessor;
struct RtfGraphic;

// --- Unicode string lists --------------------------------------------------------------------------

// A list of Unicode lines. Index errors raise EListError "Listenindex außerhalb des gültigen
// Bereichs (%d)" (descendants decide which indexes are errors).
class TStrings {
 public:
  TStrings() = default;
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;
  virtual ~TStrings() = default;

  virtual int Count() = 0;
  virtual QString Get(int index) = 0;
  virtual void Put(int index, const QString& s);  // the default deletes, then inserts
  virtual void Insert(int index, const QString& s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  virtual int Add(const QString& s);  // appends; answers the new line's index
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}
  // The break written after every line by Text(); CR LF unless a list says otherwise.
  [[nodiscard]] virtual QString LineBreak() const;

  // Every line followed by LineBreak(), the last one too.
  QString Text();
  // Clears and adds the lines of `text`: split at LineBreak(); with the CR LF break at CR LF, a lone
  // CR and a lone LF. A final break adds no empty line.
  void SetText(const QString& text);
  void AddStrings(const QStringList& lines);

 protected:
  [[noreturn]] static void IndexError(int index);
};

// A list that keeps its lines itself.
class TStringList : public TStrings {
 public:
  TStringList() = default;
  explicit TStringList(QStringList lines) : lines_(std::move(lines)) {}

  int Count() override { return static_cast<int>(lines_.size()); }
  QString Get(int index) override;
  void Put(int index, const QString& s) override;
  void Insert(int index, const QString& s) override;  // 0 <= index <= Count()
  void Delete(int index) override;
  void Clear() override { lines_.clear(); }
  [[nodiscard]] QString LineBreak() const override { return line_break_; }
  void SetLineBreak(const QString& line_break) { line_break_ = line_break; }

  [[nodiscard]] const QStringList& Items() const { return lines_; }

 private:
  QStringList lines_;
  QString line_break_ = QStringLiteral("\r\n");
};

// --- Editor handles ----------------------------------------------------------------------------------

// A borrowed editor of any kind as CreateAccessor receives it: its address, its type, and its class
// name for messages. A pointer to a string list, an accessor, a rich-text container or engine, or a
// Qt object is kept as a pointer to that base (TStrings, TTextAccessor, TRTFContainer, TRTFEditor,
// QObject), so accessor classes probe with As<Base>() (widget probes cast the QObject further); any
// other pointer is kept with its own type. The handle lives as long as the call it is passed to.
class EditorHandle {
 public:
  EditorHandle() = default;  // the null editor
  EditorHandle(std::nullptr_t) {}
  template <class T>
  EditorHandle(T* object) {  // NOLINT: handles convert from editor pointers on purpose
    if (object == nullptr) return;
    using Base = HandleBase<T>;
    object_ = const_cast<void*>(static_cast<const void*>(static_cast<Base*>(object)));
    type_ = typeid(Base);
    class_name_ = ClassNameOf(object);
  }

  [[nodiscard]] bool IsNull() const { return object_ == nullptr; }
  // The editor when the handle was made from a `T` (after the base rules above), else nullptr.
  template <class T>
  [[nodiscard]] T* As() const {
    return object_ != nullptr && type_ == typeid(T) ? static_cast<T*>(object_) : nullptr;
  }
  // The object's class name ("nil" for the null editor).
  [[nodiscard]] QString ClassName() const { return object_ == nullptr ? QStringLiteral("nil") : class_name_; }
  bool operator==(const EditorHandle& other) const { return object_ == other.object_ && type_ == other.type_; }

 private:
  template <class T>
  using HandleBase = std::conditional_t<
      std::is_base_of_v<TTextAccessor, T>, TTextAccessor,
      std::conditional_t<
          std::is_base_of_v<TStrings, T>, TStrings,
          std::conditional_t<std::is_base_of_v<TRTFContainer, T>, TRTFContainer,
                             std::conditional_t<std::is_base_of_v<TRTFEditor, T>, TRTFEditor,
                                                std::conditional_t<std::is_base_of_v<QObject, T>, QObject, T>>>>>;

  template <class T>
  static QString ClassNameOf(T* object) {
    if constexpr (std::is_polymorphic_v<T>) {
      return Demangle(typeid(*object).name());
    } else {
      return Demangle(typeid(T).name());
    }
  }
  static QString Demangle(const char* name);

  void* object_ = nullptr;
  std::type_index type_ = typeid(void);
  QString class_name_;
};

// --- Clipboard -----------------------------------------------------------------------------------------

// The clipboard as the accessors use it: plain text and RTF. The program sets the system's clipboard
// at start-up; until then (and in tests) a clipboard in memory serves.
class TextClipboard {
 public:
  virtual ~TextClipboard() = default;
  [[nodiscard]] virtual bool HasText() = 0;
  [[nodiscard]] virtual bool HasRTF() = 0;
  [[nodiscard]] virtual bool HasPicture() = 0;
  virtual QString GetText() = 0;
  virtual QByteArray GetRTF() = 0;  // empty when there is none
  // Replaces the clipboard's content by the text and, when not empty, its RTF.
  virtual void SetContent(const QString& text, const QByteArray& rtf) = 0;
};

// The clipboard kept in this process's memory.
class MemoryClipboard : public TextClipboard {
 public:
  bool HasText() override { return has_text_; }
  bool HasRTF() override { return !rtf_.isEmpty(); }
  bool HasPicture() override { return false; }
  QString GetText() override { return text_; }
  QByteArray GetRTF() override { return rtf_; }
  void SetContent(const QString& text, const QByteArray& rtf) override {
    text_ = text;
    rtf_ = rtf;
    has_text_ = true;
  }

 private:
  QString text_;
  QByteArray rtf_;
  bool has_text_ = false;
};

// The clipboard all accessors use; never null.
[[nodiscard]] TextClipboard& AccessorClipboard();
// Sets the clipboard (borrowed: it must outlive its use); nullptr goes back to the one in memory.
void SetAccessorClipboard(TextClipboard* clipboard);

// --- Accessors ---------------------------------------------------------------------------------------------

enum TTextAbility : uint8_t { taFormatedText, taGraphic, taExtendedGraphic };
using TTextAbilities = uint8_t;  // a set of TTextAbility bits
constexpr TTextAbilities TextAbility(TTextAbility a) { return static_cast<TTextAbilities>(1u << a); }

// Font and indent attributes of an accessor's selection. The base answers 0, false or an empty
// text and ignores writes (plain accessors).
class TTextSelAttributes {
 public:
  explicit TTextSelAttributes(TTextAccessor* tp) : FTP(tp) {}
  TTextSelAttributes(const TTextSelAttributes&) = delete;
  TTextSelAttributes& operator=(const TTextSelAttributes&) = delete;
  virtual ~TTextSelAttributes() = default;

  [[nodiscard]] TTextAccessor* TP() const { return FTP; }

  virtual int32_t IdentFirst() { return 0; }  // twips
  virtual int32_t IdentLeft() { return 0; }
  virtual int32_t IdentRight() { return 0; }
  virtual void SetIdentFirst(int32_t) {}
  virtual void SetIdentLeft(int32_t) {}
  virtual void SetIdentRight(int32_t) {}
  virtual bool Protected() { return false; }
  virtual void SetProtected(bool) {}
  virtual QString FontName() { return {}; }
  virtual void SetFontName(const QString&) {}
  virtual bool GetFontStyle(TFontStyle) { return false; }
  virtual void SetFontStyle(TFontStyle, bool) {}
  virtual int FontSize() { return 0; }  // points
  virtual void SetFontSize(int) {}

  bool FontBold() { return GetFontStyle(fsBold); }
  void SetFontBold(bool v) { SetFontStyle(fsBold, v); }
  bool FontItalic() { return GetFontStyle(fsItalic); }
  void SetFontItalic(bool v) { SetFontStyle(fsItalic, v); }
  bool FontUnderline() { return GetFontStyle(fsUnderline); }
  void SetFontUnderline(bool v) { SetFontStyle(fsUnderline, v); }
  bool FontStrikeOut() { return GetFontStyle(fsStrikeOut); }
  void SetFontStrikeOut(bool v) { SetFontStyle(fsStrikeOut, v); }

 private:
  TTextAccessor* const FTP;  // the accessor that owns this object
};

// The order in which accessor classes stand in the registry, whichever library registers first.
// CreateAccessor asks them from the last to the first, so the most specific one answers.
enum class TextAccessorRank : uint8_t { kStrings, kEdit, kMemo, kRichEd, kWPT, kThis };

// One accessor class in the registry.
struct TTextAccessorClass {
  QString name;  // the class name, for messages ("TTextAccessorStrings")
  TextAccessorRank rank = TextAccessorRank::kStrings;
  bool rich_format = false;  // descends from TTextAccessorRichFormat
  bool (*CanHandle)(const EditorHandle& ed) = nullptr;
  // Makes an accessor for an editor that CanHandle accepted.
  std::unique_ptr<TTextAccessor> (*Create)(const EditorHandle& ed, bool unwrap) = nullptr;
};

// Adds a class at its rank (after classes of the same rank); a class of a name already registered
// is not added again. Start-up only.
void RegisterTextAccessor(const TTextAccessorClass& cls);
// Removes every entry of that name.
void UnregisterTextAccessor(const QString& name);
// The registry in order, for start-up checks.
[[nodiscard]] std::vector<TTextAccessorClass> RegisteredTextAccessors();

class TTextAccessor {
 public:
  TTextAccessor();
  TTextAccessor(const TTextAccessor&) = delete;
  TTextAccessor& operator=(const TTextAccessor&) = delete;
  virtual ~TTextAccessor();

  // An accessor for `ed`, asking the registered classes from the last to the first; the caller
  // owns it. Raises Exception "Die Klasse "%s" wird von TTextAccessor nicht unterstützt." when no
  // class serves the editor, and "Die Klasse "%s" ist kein Editor mit Formatierungen." when
  // `ensure_rich_format` is set and the class found is a plain one.
  static std::unique_ptr<TTextAccessor> CreateAccessor(const EditorHandle& ed, bool unwrap, bool ensure_rich_format);

  [[nodiscard]] virtual QString ClassName() const = 0;
  virtual EditorHandle Editor() = 0;
  // The editor's own line list, to which Lines() forwards.
  virtual TStrings& GetEditorLines() = 0;
  virtual int ExactLineCount();
  [[nodiscard]] virtual bool IsRichFormat() const { return false; }

  // Text in the editor's own form (RTF for formatting editors), 8-bit.
  virtual QByteArray NativeText() = 0;
  virtual void SetNativeText(const QByteArray& value) = 0;
  virtual QByteArray SelNativeText() = 0;
  virtual void SetSelNativeText(const QByteArray& value) = 0;  // replaces the selection
  virtual int SelStart() = 0;
  virtual void SetSelStart(int value) = 0;  // moves the caret, empties the selection
  virtual int SelLength() = 0;
  virtual void SetSelLength(int value) = 0;  // kSelectToEnd selects up to the end of the text
  virtual QString SelText() = 0;
  virtual void SetSelText(const QString& value) = 0;  // replaces the selection by plain text
  virtual QString Text() = 0;
  virtual void SetText(const QString& value) = 0;
  virtual int TextLen() = 0;

  virtual void Changed();
  virtual bool AllowOLE() { return false; }
  virtual void SetAllowOLE(bool) {}
  virtual std::unique_ptr<TTextSelAttributes> CreateSelAttributes();
  // Made on first use; the same object on every call, owned by the accessor.
  virtual TTextSelAttributes& SelAttributes();
  // X: column, Y: line of the end of the selection.
  virtual TPoint CaretPos();
  virtual bool IsEmpty();
  virtual bool IsParSelectAble() { return true; }
  virtual TTextAbilities Abilities() { return 0; }
  virtual bool Modified() { return FModified; }
  virtual bool ReadOnly() = 0;
  virtual void SetReadOnly(bool value) = 0;
  virtual void UnWrap() {}
  virtual void AddLine(const QString& line) = 0;
  virtual void Clear() = 0;
  // Position of the first occurrence at or after `start_pos`, -1 when none.
  virtual int Find(const QString& find, int start_pos) = 0;
  virtual void GotoEnd();
  // The line holding the position, -1 when none.
  virtual int LineFromChar(int char_idx) = 0;
  // Length of the line holding the position, 0 when none.
  virtual int LineLength(int char_idx) = 0;
  // Position of the line's first character, -1 when there is no such line; -1 means the caret's line.
  virtual int LineIndex(int line_idx) = 0;
  virtual void SetFont(const QString& name, uint16_t size) {
    (void)name;
    (void)size;
  }
  virtual void SelectAll();
  // Deletes the empty lines at the end.
  virtual void TrimRight();
  virtual void RemoveContinuousIndents(bool left, bool right) {
    (void)left;
    (void)right;
  }
  virtual bool CanPaste();
  virtual void PasteFromClipboard();
  virtual void CutToClipboard();
  virtual void CopyToClipboard();
  // Appends a picture in a new paragraph; sizes in thousandths of a millimetre (see the rich accessor).
  virtual bool AppendGraphic(const RtfGraphic& graphic, int32_t tmm_height, int32_t tmm_width, const QString& name);

  TStrings& Lines();
  // NativeText widened from code page 1252; writing RTF sets NativeText, anything else Text.
  QString NativeTextW();
  void SetNativeTextW(const QString& value);
  QString SelNativeTextW();
  void SetSelNativeTextW(const QString& value);
  TTextAccessor& This() { return *this; }
  // The text of [from, to), "" unless from < to; the selection is kept.
  QString GetTextRange(int from, int to);
  // Removes whatever follows the end of the last line (such as a final paragraph mark).
  void ClearEnd();
  void GotoEndOfControl() { SetSelStart(kSelectToEnd); }
  bool GotoLine(int line_idx);
  bool GotoLineEnd();
  bool SelectLine(int line_idx);

  static constexpr int kSelectToEnd = 2147483647;

 protected:
  // Set by Changed().
  bool FModified = false;

 private:
  std::unique_ptr<TStrings> FLines;  // the TTPStrings behind Lines()
  std::unique_ptr<TTextSelAttributes> FSelAttribtes;
};

// Base of the plain accessors: native text is plain text (RTF written to it arrives as its plain
// text), and Find searches a copy of the text kept until the next change made through the accessor.
class TTextAccessorCached : public TTextAccessor {
 public:
  QByteArray NativeText() override;
  QByteArray SelNativeText() override;
  void SetNativeText(const QByteArray& value) override;
  void SetSelNativeText(const QByteArray& value) override;
  void Changed() override;
  void Clear() override { SetText(QString()); }
  int Find(const QString& find, int start_pos) override;

 private:
  bool FIsChacheValid = false;
  QString FCache;
};

// Base of the accessors over formatting editors.
class TTextAccessorRichFormat : public TTextAccessor {
 public:
  [[nodiscard]] bool IsRichFormat() const override { return true; }
};

// An accessor over another accessor (not owned): everything but the graphics goes to it.
class TTextAccessorThis : public TTextAccessor {
 public:
  TTextAccessorThis(TTextAccessor& tp, bool unwrap);
  static const TTextAccessorClass& Class();

  [[nodiscard]] QString ClassName() const override { return QStringLiteral("TTextAccessorThis"); }
  EditorHandle Editor() override { return EditorHandle(&FTP); }
  TStrings& GetEditorLines() override { return FTP.GetEditorLines(); }
  int ExactLineCount() override { return FTP.ExactLineCount(); }
  [[nodiscard]] bool IsRichFormat() const override { return FTP.IsRichFormat(); }
  QByteArray NativeText() override { return FTP.NativeText(); }
  void SetNativeText(const QByteArray& v) override { FTP.SetNativeText(v); }
  QByteArray SelNativeText() override { return FTP.SelNativeText(); }
  void SetSelNativeText(const QByteArray& v) override { FTP.SetSelNativeText(v); }
  int SelStart() override { return FTP.SelStart(); }
  void SetSelStart(int v) override { FTP.SetSelStart(v); }
  int SelLength() override { return FTP.SelLength(); }
  void SetSelLength(int v) override { FTP.SetSelLength(v); }
  QString SelText() override { return FTP.SelText(); }
  void SetSelText(const QString& v) override { FTP.SetSelText(v); }
  QString Text() override { return FTP.Text(); }
  void SetText(const QString& v) override { FTP.SetText(v); }
  int TextLen() override { return FTP.TextLen(); }
  void Changed() override;
  bool AllowOLE() override { return FTP.AllowOLE(); }
  void SetAllowOLE(bool v) override { FTP.SetAllowOLE(v); }
  TTextSelAttributes& SelAttributes() override { return FTP.SelAttributes(); }
  TPoint CaretPos() override { return FTP.CaretPos(); }
  bool IsEmpty() override { return FTP.IsEmpty(); }
  bool IsParSelectAble() override { return FTP.IsParSelectAble(); }
  TTextAbilities Abilities() override { return FTP.Abilities(); }
  bool Modified() override { return FTP.Modified(); }
  bool ReadOnly() override { return FTP.ReadOnly(); }
  void SetReadOnly(bool v) override { FTP.SetReadOnly(v); }
  void UnWrap() override { FTP.UnWrap(); }
  void AddLine(const QString& line) override { FTP.AddLine(line); }
  void Clear() override { FTP.Clear(); }
  int Find(const QString& find, int start_pos) override { return FTP.Find(find, start_pos); }
  void GotoEnd() override { FTP.GotoEnd(); }
  int LineFromChar(int i) override { return FTP.LineFromChar(i); }
  int LineLength(int i) override { return FTP.LineLength(i); }
  int LineIndex(int i) override { return FTP.LineIndex(i); }
  void SetFont(const QString& name, uint16_t size) override { FTP.SetFont(name, size); }
  void SelectAll() override { FTP.SelectAll(); }
  void TrimRight() override { FTP.TrimRight(); }
  void RemoveContinuousIndents(bool l, bool r) override { FTP.RemoveContinuousIndents(l, r); }
  bool CanPaste() override { return FTP.CanPaste(); }
  void PasteFromClipboard() override { FTP.PasteFromClipboard(); }
  void CutToClipboard() override { FTP.CutToClipboard(); }
  void CopyToClipboard() override { FTP.CopyToClipboard(); }

 private:
  TTextAccessor& FTP;  // not owned; outlives the wrapper
};
