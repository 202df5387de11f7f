// RTF as a tree of groups, control words, text runs and binary runs: the one RTF tokenizer of the
// program. Text stays 8-bit as RTF stores it (escapes decoded). Reading, writing, plain text,
// lookup and destruction never recurse, so any nesting depth is handled without exhausting the
// stack; broken input gives a best-effort tree, never an error.
// Threading: a tree and its items belong to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

enum TRTFItemKind : uint8_t { rikGroup, rikText, rikControl, rikBinary };

// The destination a group belongs to. The reader sets rsInfo to rsObject; rsShape, rsList and
// rsTable exist for callers.
enum TRTFSpecial : uint8_t {
  rsNormal,
  rsInfo,
  rsFontTbl,
  rsColorTbl,
  rsStyles,
  rsComment,
  rsPicture,
  rsObject,
  rsShape,
  rsList,
  rsTable
};

class TRTFTree;

// The RTF tokenizer of the program: splits RTF into group starts and ends, text runs (escapes
// decoded to bytes), control words and symbols (text without the backslash, as in TRTFItem) and
// the data of "\bin". Line breaks are no text; a backslash before a line break is the control
// "par"; one blank after a control word is its delimiter. It never fails: a count of "\bin" beyond
// the end takes the rest. Views returned stay valid until the next call of Next or SetPosition.
class RtfTokenizer {
 public:
  enum class Token : uint8_t { kEnd, kGroupStart, kGroupEnd, kText, kControl, kBinary };

  explicit RtfTokenizer(QByteArrayView rtf, qsizetype pos = 0) : rtf_(rtf), pos_(pos) {}

  Token Next();
  // Text bytes, control text or binary data of the last token.
  [[nodiscard]] QByteArrayView Text() const { return text_; }
  // Index of the last token's first byte and of the byte after it.
  [[nodiscard]] qsizetype TokenStart() const { return start_; }
  [[nodiscard]] qsizetype Position() const { return pos_; }
  void SetPosition(qsizetype pos) {
    pos_ = pos;
    pending_binary_ = -1;
  }
  // Skips to the end of the group whose start was the last token; false at the end of the text.
  bool SkipGroup();

 private:
  QByteArrayView rtf_;
  qsizetype pos_;
  qsizetype start_ = 0;
  qsizetype pending_binary_ = -1;  // bytes of "\bin" data that come next
  QByteArrayView text_;
  std::string buffer_;  // decoded text bytes
};

// The value of a control text ("-360" of "li-360") as a 32-bit integer; 0 when there is none.
[[nodiscard]] int RtfControlValue(QByteArrayView text);
// The word of a control text: its leading letters, always including the first byte.
[[nodiscard]] QByteArrayView RtfControlWord(QByteArrayView text);

// One node. A parent owns its children; freeing an item frees its subtree.
class TRTFItem {
 public:
  // A closed item. With a parent it is appended to the parent's children and takes the parent's
  // Special; without a parent but with a tree it becomes that tree's root (replacing an old one).
  TRTFItem(TRTFTree* tree, TRTFItem* parent, TRTFItemKind kind = rikGroup);
  TRTFItem(const TRTFItem&) = delete;
  TRTFItem& operator=(const TRTFItem&) = delete;
  ~TRTFItem();

  // Nodes come from a small per-thread free list: trees are built and dropped in large numbers.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  // Detaches the item from its parent (or its tree) and destroys it with its subtree.
  void Free();
  // Frees all children, last to first.
  void Clear();

  TRTFItem* AddItem(TRTFItemKind kind);
  TRTFItem* AddGroup() { return AddItem(rikGroup); }
  TRTFItem* AddText() { return AddItem(rikText); }
  TRTFItem* AddControl() { return AddItem(rikControl); }
  // A control child whose Text is `control` (for example "par" or "fs24").
  TRTFItem* AddControl(const QByteArray& control);
  // Appends plain text: escaped with EscapeRTFText and read into this item.
  void AddText(const QString& text);
  // Appends 8-bit text bytes as one text run (no parsing). Nothing for empty bytes.
  TRTFItem* AddTextBytes(const QByteArray& bytes);

  // First direct child control whose Control equals `search` exactly; nullptr if none.
  [[nodiscard]] TRTFItem* FindCtrl(const QByteArray& search) const;

  // The reader. `pos` is the 0-based index of this group's opening brace in `rtf`, or -1 to read
  // from the start of `rtf` into this item; it is left just past the closing brace (or at the end).
  void ReadRTF(const QByteArray& rtf, qsizetype& pos);

  [[nodiscard]] TRTFItem* Items(int index) const { return FItems[static_cast<size_t>(index)].get(); }
  [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
  [[nodiscard]] TRTFItemKind Kind() const { return FKind; }
  [[nodiscard]] TRTFSpecial Special() const { return FSpecial; }
  // Sets the item and all its descendants.
  void SetSpecial(TRTFSpecial special);
  [[nodiscard]] TRTFItem* Parent() const { return FParent; }
  [[nodiscard]] TRTFTree* Tree() const { return FTree; }
  [[nodiscard]] const QByteArray& Text() const { return FText; }
  void SetText(const QByteArray& text) { FText = text; }
  // Control items: the leading letters of Text (always including the first byte); empty otherwise.
  [[nodiscard]] QByteArray Control() const;
  void SetControl(const QByteArray& control);
  // Control items: Text after the letters ("-360" of "li-360").
  [[nodiscard]] QByteArray ValueStr() const;
  void SetValueStr(const QByteArray& value);
  // ValueStr as a 32-bit integer; 0 when it is no number (or does not fit) or for other kinds.
  [[nodiscard]] int Value() const;
  void SetValue(int value);
  [[nodiscard]] bool HasValue() const { return !ValueStr().isEmpty(); }
  // A control whose ValueStr is not "0" (b and b1 are on, b0 is off); false for other kinds.
  [[nodiscard]] bool IsValueOn() const;

  // The RTF of this item. A "\bin" control is written with the size of the data after it (0 without
  // any), so that what is written reads back as this tree and writes the same again.
  [[nodiscard]] QByteArray RTF() const;
  // Appends the RTF of this item to `out`.
  void WriteRTF(QByteArray& out) const;
  // Plain text: destinations other than rsNormal give nothing; \u honours the \uc skip count.
  [[nodiscard]] QString Plain() const;

  [[nodiscard]] TRTFItem* NextSibling() const;
  [[nodiscard]] TRTFItem* PrevSibling() const;
  [[nodiscard]] int Level() const;
  [[nodiscard]] int Index() const;
  // Moves the item within its parent's list.
  void SetIndex(int index);
  [[nodiscard]] bool NeedsFollowingSpace() const;
  [[nodiscard]] bool Closed() const { return FClosed; }

  // Direct children, for range-for.
  [[nodiscard]] auto begin() const { return FItems.begin(); }
  [[nodiscard]] auto end() const { return FItems.end(); }

 private:
  friend class TRTFTree;
  void AdoptChild(std::unique_ptr<TRTFItem> child);
  std::unique_ptr<TRTFItem> ReleaseChild(const TRTFItem* child);
  // Renumbers FIndex of the children in [first, last).
  void Renumber(size_t first, size_t last);
  bool NeedsSpaceBefore(const TRTFItem* next) const;

  TRTFItem* FParent = nullptr;  // owning group, nullptr for a root
  TRTFTree* FTree = nullptr;    // may be nullptr
  int32_t FIndex = 0;           // position in FParent->FItems, kept by every change of that list
  bool FClearing = false;
  std::vector<std::unique_ptr<TRTFItem>> FItems;
  TRTFItemKind FKind = rikGroup;
  QByteArray FText;
  TRTFSpecial FSpecial = rsNormal;
  bool FClosed = true;  // a group read from RTF is false until its closing brace has been read
};

class TRTFTree {
 public:
  TRTFTree();  // an empty root group
  TRTFTree(const TRTFTree&) = delete;
  TRTFTree& operator=(const TRTFTree&) = delete;
  ~TRTFTree();

  // Frees the root and makes a new empty root group.
  void Clear();

  // The root, nullptr after an RTF write of a text without "{".
  [[nodiscard]] TRTFItem* Item() const { return FItem.get(); }
  [[nodiscard]] QByteArray RTF() const;
  // Text with HasRTFHeaderA is read from its first "{" (the rest after the root's closing brace is
  // ignored); any other text is taken as plain text in code page 1252.
  void SetRTF(const QByteArray& rtf);
  [[nodiscard]] QString RTFW() const;
  void SetRTFW(const QString& rtf);
  [[nodiscard]] QString Plain() const;
  void SetPlain(const QString& text);

  [[nodiscard]] const QByteArray& DefFontName() const { return FDefFontName; }
  void SetDefFontName(const QByteArray& name) { FDefFontName = name; }

  // A fresh document head: rtf1, ansi, ansicpg1252, font table, colour table, deff.
  void AddStdRTF();
  // Font-table index of the named font, added when missing.
  int EnsureFont(const QByteArray& name);
  // Colour-table index of the RGB colour (red in the low byte), added when missing.
  int EnsureColor(uint32_t color);
  // The font name of entry `index`; "Arial" when there is none.
  [[nodiscard]] QByteArray Font(int index) const;
  // The colour of entry `index`; `def` when there is none.
  [[nodiscard]] uint32_t GetColor(int index, uint32_t def) const;
  // First control in document order (root included) whose Control equals `search`.
  [[nodiscard]] TRTFItem* FindCtrl(const QByteArray& search) const;
  // The code page of the text: the value of \ansicpg in the root, 1252 without one.
  [[nodiscard]] int CodePage() const;

 private:
  friend class TRTFItem;
  TRTFItem* FindTable(TRTFSpecial special) const;
  TRTFItem* EnsureTable(TRTFSpecial special, const QByteArray& control);

  std::unique_ptr<TRTFItem> FItem;  // the root, owned
  QByteArray FDefFontName;
};
