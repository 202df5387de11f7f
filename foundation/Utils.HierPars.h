// Base of every reader and writer of a hierarchical text file (GAEB 2000, the settings file, the BQ
// header store): a tree of entries (folders, properties, structures, comments) with lookup and
// creation by backslash path, typed values in the manner of an INI file, byte-order-mark detection,
// a character reader over the decoded text and a temporary store for long texts. The base knows no
// syntax: a descendant supplies the entry class (values, Read, Write) and LoadFromStream.
// Values inside files are locale-free: floats are written with "." and read with "." or ",".
// Not thread-safe; one parser belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/Stream.h"

class TEncoding;
class TCustomEntry;
class TCustomParser;
class TCustomReader;

enum TEntryKind : uint8_t { ekFolder, ekProperty, ekStruct, ekComment };

// Entries nest at most this deep (a top-level folder is level 0); deeper entries are refused with an
// Exception, so that walks over a tree read from a hostile file cannot exhaust the stack.
constexpr int kMaxEntryLevel = 1000;
enum TParserState : uint8_t { psNothing, psWriting, psReading };

// Fired with the parser, the entry and a stop flag the handler may set.
using THierParEvent = std::function<void(TCustomParser& sender, TCustomEntry* current, bool& stop)>;
// Makes the reader of a parser over a stream (the stream may be null: the reader then raises).
using TReaderClass = std::function<std::unique_ptr<TCustomReader>(TCustomParser& parser, Stream* stream)>;
// Names with their entries, in child order (the string-list form of the entry lists).
using TEntryNameList = QList<std::pair<QString, TCustomEntry*>>;

// Texts numbered from 0 in the order they were added, 0 the empty text. Each stays in place until
// Reset, so that a reference to it stays good while others are added: the texts lie in blocks of a
// fixed size, and a lookup is two loads.
class TTextTable {
 public:
  TTextTable() { Reset(); }
  [[nodiscard]] const QString& operator[](uint32_t id) const { return FBlocks[id >> kShift][id & kMask]; }
  [[nodiscard]] QString& operator[](uint32_t id) { return FBlocks[id >> kShift][id & kMask]; }
  // The number of the text added; raises Exception beyond 2^32 - 1 texts.
  uint32_t Add(const QString& text);
  void Reset();

 private:
  static constexpr uint32_t kShift = 8;
  static constexpr uint32_t kMask = (1u << kShift) - 1;
  std::vector<std::unique_ptr<QString[]>> FBlocks;
  uint32_t FSize = 0;
};

// One entry. The parser's CreateEntry makes entries; a parent owns its children (deleting an entry
// deletes its children and unlinks it from its parent or from the parser's top-level folders).
class TCustomEntry {
 public:
  using TRuleFunc = std::function<bool(const TCustomEntry& entry)>;

  // Links the new entry into `parent`'s children (sorted when the parser is sorted) or, without
  // parent, appends it to the parser's top-level folders. Kind starts as ekFolder. Raises Exception
  // when the entry would lie deeper than kMaxEntryLevel.
  TCustomEntry(TCustomParser& parser, TCustomEntry* parent, const QString& name);
  // Deletes the children (last first) and unlinks the entry. A descendant with attributes clears
  // them in its own destructor (ClearAttributes is not dispatched from here).
  virtual ~TCustomEntry();
  TCustomEntry(const TCustomEntry&) = delete;
  TCustomEntry& operator=(const TCustomEntry&) = delete;

  // --- The value, kept by the descendant.
  [[nodiscard]] virtual QString GetRawValue() const = 0;
  virtual void SetRawValue(const QString& value) = 0;
  [[nodiscard]] virtual QString GetValue() const = 0;
  virtual void SetValue(const QString& value) = 0;
  [[nodiscard]] virtual TDateTime GetAsDate() const = 0;
  virtual void SetAsDate(TDateTime value) = 0;
  [[nodiscard]] virtual TDateTime GetAsTime() const = 0;
  virtual void SetAsTime(TDateTime value) = 0;
  [[nodiscard]] virtual bool GetIsNull() const = 0;
  // Must make the entry an ekStruct.
  virtual void SetAsStruct(const QStringList& values) = 0;
  [[nodiscard]] virtual QStringList GetAsStruct() const = 0;
  [[nodiscard]] virtual TDateTime GetAsDateTime() const = 0;
  virtual void SetAsDateTime(TDateTime value) = 0;
  // Element `index` of GetAsStruct(); empty outside the array.
  [[nodiscard]] virtual QString GetStructIdx(int index) const;
  [[nodiscard]] virtual QString GetAttributeVal(const QString& name) const;  // empty
  virtual void SetAttributeVal(const QString& name, const QString& value);   // nothing
  [[nodiscard]] virtual QVariant GetVarValue() const;                        // GetValue() as a string
  virtual void SetVarValue(const QVariant& value);                           // as text through SetValue
  virtual void SetNumber(uint8_t decs, double value) = 0;
  [[nodiscard]] virtual double GetNumber() const = 0;
  // SetRawValue(""), ClearAttributes, then all children deleted.
  virtual void Clear();
  virtual void ClearAttributes();
  virtual void DelAttribute(const QString& name);
  virtual void GetAttributeList(QStringList& list) const;  // adds nothing
  // Parses this entry from the parser's reader; writes this entry and its children.
  virtual bool Read() = 0;
  virtual void Write() = 0;

  [[nodiscard]] QString Value() const { return GetValue(); }
  [[nodiscard]] double AsFloat() const { return GetNumber(); }
  void SetAsFloat(double value) { SetNumber(4, value); }

  // --- Kind
  [[nodiscard]] bool IsRoot() const { return FParent == nullptr; }
  [[nodiscard]] bool IsFolder() const { return FParent == nullptr || FKind == ekFolder; }
  [[nodiscard]] bool IsProperty() const { return FParent != nullptr && (FKind == ekProperty || FKind == ekStruct); }
  [[nodiscard]] bool IsStruct() const { return FParent != nullptr && FKind == ekStruct; }
  [[nodiscard]] bool IsComment() const { return FParent != nullptr && FKind == ekComment; }
  [[nodiscard]] bool IsEmpty() const { return FEntrys == nullptr || FEntrys->empty(); }
  [[nodiscard]] TEntryKind Kind() const { return FKind; }
  // A top-level entry stays ekFolder; any kind but ekFolder deletes the children.
  void SetKind(TEntryKind kind);

  // --- Children. The add operations raise Exception for a property, structure or comment.
  TCustomEntry* AddFolder(const QString& name);
  TCustomEntry* AddProp(const QString& name, const QString& value);
  TCustomEntry* AddComment(const QString& name, const QString& value);
  TCustomEntry* AddPropStruct(const QString& name, const QStringList& values);
  // First direct child of that name (any kind, folder, property or structure); nullptr if none.
  [[nodiscard]] TCustomEntry* FindEntry(const QString& name) const;
  [[nodiscard]] TCustomEntry* FindFolder(const QString& name) const;
  [[nodiscard]] TCustomEntry* FindProperty(const QString& name) const;
  TCustomEntry* ForceFolder(const QString& name);
  TCustomEntry* ForceProperty(const QString& name);
  TCustomEntry* ForceStruct(const QString& name);
  // A path starting with "\" is looked up from the parser's top-level folders.
  [[nodiscard]] TCustomEntry* FindPath(const QString& path) const;
  [[nodiscard]] TCustomEntry* FindPath(const QStringList& path) const;
  // Forces folders part by part below this entry; this entry for an empty path.
  TCustomEntry* ForcePath(const QString& path);
  TCustomEntry* ForcePath(const QStringList& path);
  // Append (name, entry) for each direct child of that name; the list is not cleared first.
  void GetEntryList(const QString& name, TEntryNameList& list) const;
  void GetFolderList(const QString& name, TEntryNameList& list) const;
  void GetPropList(const QString& name, TEntryNameList& list) const;
  [[nodiscard]] std::vector<TCustomEntry*> GetEntryList(const QString& name) const;
  [[nodiscard]] std::vector<TCustomEntry*> GetFolderList(const QString& name) const;
  [[nodiscard]] std::vector<TCustomEntry*> GetPropList(const QString& name) const;
  [[nodiscard]] std::vector<TCustomEntry*> GetList(const TRuleFunc& rule) const;
  void DelProps(const QString& name);
  void ClearEntrys();

  [[nodiscard]] QString GetPropVal(const QString& name) const;
  void SetPropVal(const QString& name, const QString& value);
  [[nodiscard]] QString GetStructPropIdx(const QString& name, int index) const;

  [[nodiscard]] int Count() const { return FEntrys == nullptr ? 0 : static_cast<int>(FEntrys->size()); }
  [[nodiscard]] int FolderCount() const;
  [[nodiscard]] int PropertyCount() const;
  [[nodiscard]] int GetAllFolderCount(const QStringList& names) const;
  // Raises Exception for an index outside the children.
  [[nodiscard]] TCustomEntry* Items(int index) const;
  [[nodiscard]] TCustomEntry* GetEntrys(int index) const { return Items(index); }
  // nullptr outside the range.
  [[nodiscard]] TCustomEntry* Folders(int index) const;
  [[nodiscard]] TCustomEntry* Propertys(int index) const;

  [[nodiscard]] const QString& Name() const;
  void SetName(const QString& name);
  // SetName with a name the parser keeps already (TCustomParser::InternName).
  void SetNameId(uint32_t id);
  [[nodiscard]] TCustomEntry* Parent() const { return FParent; }
  // Ignored for the current parent, the entry itself and its descendants; nullptr makes it top-level.
  void SetParent(TCustomEntry* parent);
  [[nodiscard]] int Index() const;
  void SetIndex(int index);
  [[nodiscard]] int Level() const;
  [[nodiscard]] TCustomEntry* Root();
  // Names of the ancestors joined by "\"; empty for a top-level folder.
  [[nodiscard]] QString Path() const;
  [[nodiscard]] bool Modified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }
  [[nodiscard]] bool ChildsModified() const;
  void SetChildsModified(bool value);
  [[nodiscard]] bool SameName(const QString& name) const;
  [[nodiscard]] bool IsAncestor(const TCustomEntry* entry) const;
  // Copies kind, name, value, attributes and (for folders) children made by this parser's CreateEntry.
  void Assign(const TCustomEntry* entry);
  [[nodiscard]] TCustomParser& Parser() const { return FParser; }
  [[nodiscard]] const std::vector<TCustomEntry*>& Entrys() const { return FEntrys != nullptr ? *FEntrys : NoEntrys(); }
  // Range-for over the children.
  [[nodiscard]] auto begin() const { return Entrys().begin(); }
  [[nodiscard]] auto end() const { return Entrys().end(); }

 protected:
  // Forwarded to the parser, for the descendant's Read and Write.
  void AddSyntaxError();
  void DoReadyEntry();
  void DoStartEntry();
  TCustomReader& GetReader();
  void WriteLine(const QString& text, int indent);
  void WriteText(const QString& text);
  int64_t StoreTempString(const QString& text);
  QString ReadTempString(int64_t position);

 private:
  friend class TCustomParser;
  void CheckCanHaveChildren() const;
  void LinkTo(TCustomEntry* parent);
  void Unlink();
  std::vector<TCustomEntry*>& SiblingList();
  void PlaceSorted();
  std::vector<TCustomEntry*>& OwnEntrys();  // made when missing
  static const std::vector<TCustomEntry*>& NoEntrys();

  TCustomParser& FParser;
  TCustomEntry* FParent;
  // Owned: deleted by this entry's destructor. Made with the first child: most entries of a large
  // tree are properties, which have none.
  std::unique_ptr<std::vector<TCustomEntry*>> FEntrys;
  uint32_t FNameId;  // in the parser's names
  // The small fields come last: a descendant's small fields fill the room behind them, so that the
  // millions of entries of a large file take no more memory than they need.
  bool FDestroying = false;
  TEntryKind FKind = ekFolder;
  bool FModified = false;
};

class TCustomParser {
 public:
  TCustomParser();
  virtual ~TCustomParser();
  TCustomParser(const TCustomParser&) = delete;
  TCustomParser& operator=(const TCustomParser&) = delete;

  // The reader over the current stream, made by ReaderClass() on first use; lives until EndStream.
  virtual TCustomReader& GetReader();
  // Makes an entry of the descendant's class with TCustomEntry's constructor (owned as described there).
  virtual TCustomEntry* CreateEntry(TCustomEntry* parent, const QString& name) = 0;
  virtual void AddSyntaxError() { ++FSyntaxErrors; }
  virtual void DoReadyEntry(TCustomEntry* entry);
  [[nodiscard]] virtual const TEncoding& GetDefEncoding() const;  // code page 1252
  virtual TCustomEntry* AddFolder(const QString& name);
  virtual void LoadFromStream(Stream& stream) = 0;
  // Raises Exception for an empty tree before anything is written.
  virtual void SaveToStream(Stream& stream);
  virtual void Clear();
  // Case-insensitive; negative, 0 or positive.
  [[nodiscard]] virtual int CompareName(const QString& name1, const QString& name2) const;
  // The class name used in the messages of the base ("TCustomParser" unless overridden).
  [[nodiscard]] virtual QString ClassName() const;

  [[nodiscard]] TCustomEntry* FindFolder(const QString& name) const;
  TCustomEntry* ForceFolder(const QString& name);
  [[nodiscard]] TCustomEntry* FindPath(const QString& path) const;
  [[nodiscard]] TCustomEntry* FindPath(const QStringList& path) const;
  TCustomEntry* ForcePath(const QString& path);  // nullptr for an empty path
  TCustomEntry* ForcePath(const QStringList& path);
  [[nodiscard]] TCustomEntry* FindFolders(const QString& names) const;
  TCustomEntry* ForceFolders(const QString& names);
  // The non-empty items joined by "\".
  [[nodiscard]] static QString BuildPath(const QStringList& path);
  [[nodiscard]] int GetAllFolderCount(const QStringList& names) const;
  void DelProperty(const QString& path);
  void DelFolder(const QString& path, int index);
  void DelFolders(const QString& path);

  // Typed values at BuildPath({section, ident}); `section` may itself be a path of folders.
  // Reads create nothing and fall back to the default.
  [[nodiscard]] QString ReadString(const QString& section, const QString& ident, const QString& def) const;
  [[nodiscard]] bool ReadBool(const QString& section, const QString& ident, bool def) const;
  [[nodiscard]] int ReadInteger(const QString& section, const QString& ident, int def) const;
  [[nodiscard]] double ReadFloat(const QString& section, const QString& ident, double def) const;
  [[nodiscard]] TDateTime ReadReadDate(const QString& section, const QString& ident, TDateTime def) const;
  [[nodiscard]] TDateTime ReadTime(const QString& section, const QString& ident, TDateTime def) const;
  [[nodiscard]] TDateTime ReadDateTime(const QString& section, const QString& ident, TDateTime def) const;
  [[nodiscard]] QStringList ReadStruct(const QString& section, const QString& ident, const QStringList& def) const;
  [[nodiscard]] QByteArray ReadBin(const QString& section, const QString& ident, const QByteArray& def) const;
  // An empty value removes the property (and creates nothing).
  void WriteString(const QString& section, const QString& ident, const QString& value);
  void WriteBool(const QString& section, const QString& ident, bool value);
  void WriteInteger(const QString& section, const QString& ident, int value);
  void WriteFloat(const QString& section, const QString& ident, double value);
  void WriteDate(const QString& section, const QString& ident, TDateTime value);
  void WriteTime(const QString& section, const QString& ident, TDateTime value);
  void WriteDateTime(const QString& section, const QString& ident, TDateTime value);
  void WriteStruct(const QString& section, const QString& ident, const QStringList& value);
  void WriteBin(const QString& section, const QString& ident, const QByteArray& value);
  [[nodiscard]] bool ValueExists(const QString& section, const QString& ident) const;
  [[nodiscard]] QString PropertyVal(const QString& path) const;
  void SetPropertyVal(const QString& path, const QString& value);

  void Assign(const TCustomParser& parser);
  void LoadFromFile(const QString& file_name);
  // Raises before the file is touched when the tree is empty; the file is replaced only when the
  // whole text was written.
  void SaveToFile(const QString& file_name);

  [[nodiscard]] TCustomEntry* Folders(int index) const;  // raises Exception outside the range
  [[nodiscard]] int FolderCount() const { return static_cast<int>(FFolders.size()); }
  [[nodiscard]] const std::vector<TCustomEntry*>& FolderList() const { return FFolders; }
  [[nodiscard]] int TotalFolderCount() const;
  [[nodiscard]] int TotalPropertyCount() const;
  [[nodiscard]] int TotalItemCount() const { return FTotalItemCount; }
  [[nodiscard]] bool Modified() const;
  void SetModified(bool value);
  [[nodiscard]] const TEncoding& Encoding() const;
  // nullptr returns to DefEncoding. The program-wide instances are kept by reference, others copied.
  void SetEncoding(const TEncoding* encoding);
  [[nodiscard]] int CodePageNo() const;
  [[nodiscard]] int Progress();
  [[nodiscard]] QByteArray Raw();
  void SetRaw(const QByteArray& bytes);
  [[nodiscard]] bool UseMemOnly() const { return FUseMemOnly; }
  void SetUseMemOnly(bool value);
  [[nodiscard]] bool WriteBOM() const { return FWriteBOM; }
  void SetWriteBOM(bool value) { FWriteBOM = value; }
  [[nodiscard]] uint16_t WriteOffset() const { return FWriteOffset; }
  void SetWriteOffset(uint16_t value) { FWriteOffset = value; }
  [[nodiscard]] bool Sorted() const { return FSorted; }
  [[nodiscard]] TParserState State() const { return FState; }
  [[nodiscard]] bool Stop() const { return FStop; }
  void SetStop(bool value) { FStop = value; }
  [[nodiscard]] int SyntaxErrors() const { return FSyntaxErrors; }
  [[nodiscard]] const QString& Wrap() const { return FWrap; }
  void SetWrap(const QString& wrap) { FWrap = wrap; }
  THierParEvent OnReadyEntry;
  THierParEvent OnStartEntry;
  [[nodiscard]] const TReaderClass& ReaderClass() const { return FReaderClass; }
  void SetReaderClass(TReaderClass reader_class) { FReaderClass = std::move(reader_class); }
  [[nodiscard]] auto begin() const { return FFolders.begin(); }
  [[nodiscard]] auto end() const { return FFolders.end(); }

  // --- Services for descendants and their entries.
  // Clears the tree, takes the stream, detects a byte-order mark when no encoding is set.
  void BeginRead(Stream* stream);
  // Raises "Es liegen keine Daten zum Schreiben vor! <class>" for an empty tree.
  void BeginWrite(Stream* stream);
  void EndStream();
  void WriteText(const QString& text);
  void WriteLine(const QString& text, int indent);
  void DoStartEntry(TCustomEntry* entry);
  // Appends a 32-bit count and the UTF-16 units; returns the position of the count.
  int64_t StoreTempString(const QString& text);
  // Empty when there is no store or the count is not positive.
  QString ReadTempString(int64_t position);
  [[nodiscard]] Stream* CurrentStream() const { return FStream; }
  // The names of the entries are kept here, each once, and an entry holds the number of its name:
  // the millions of entries of a large file share a few hundred names. Clear forgets them.
  [[nodiscard]] const QString& NameOf(uint32_t id) const { return FNames[id]; }
  // The number of an equal name kept before, else of the name kept anew.
  uint32_t InternName(const QString& name);
  // Whether InternName kept an equal name, and how many different names it keeps.
  [[nodiscard]] bool IsInterned(const QString& name) const { return FNameIds.contains(name); }
  [[nodiscard]] int64_t InternedCount() const { return FNameIds.size(); }

 protected:
  void SetSorted(bool value) { FSorted = value; }

 private:
  friend class TCustomEntry;
  // Walks parts: first a top-level folder, then child folders, the last a property. nullptr when a
  // step is missing, unless `create`.
  TCustomEntry* ResolveProperty(const QString& path, bool create) const;
  TCustomEntry* ResolveFolderOf(const QStringList& parts) const;
  void CheckCanWrite() const;
  Stream& TempStore();

  std::vector<TCustomEntry*> FFolders;  // owned: deleted by Clear
  uint16_t FWriteOffset = 0;
  bool FStop = false;
  int FSyntaxErrors = 0;
  TParserState FState = psNothing;
  std::unique_ptr<Stream> FTemp;
  int FTotalItemCount = 0;
  int FWritten = 0;
  Stream* FStream = nullptr;  // borrowed between BeginRead/BeginWrite and EndStream
  std::unique_ptr<TCustomReader> FReader;
  bool FUseMemOnly = false;
  bool FWriteBOM = true;
  TReaderClass FReaderClass;
  QString FWrap = QStringLiteral("\r\n");
  bool FSorted = false;
  const TEncoding* FEncoding = nullptr;  // nullptr: DefEncoding
  std::unique_ptr<TEncoding> FOwnedEncoding;
  bool FEncodingDetected = false;  // FEncoding came from BeginRead's look at the file, not from SetEncoding
  TTextTable FNames;
  QHash<QString, uint32_t> FNameIds;
};

inline const QString& TCustomEntry::Name() const { return FParser.NameOf(FNameId); }

// Character reader over the decoded text of the current stream. Positions are 1-based.
class TCustomReader {
 public:
  // Raises Exception "Es ist kein Stream zugewiesen! TCustomReader" without a stream. Reads the
  // stream from its position to its end and decodes it with the parser's encoding; the stream is left
  // at its end and must outlive the reader.
  TCustomReader(TCustomParser& parser, Stream* stream);
  virtual ~TCustomReader();
  TCustomReader(const TCustomReader&) = delete;
  TCustomReader& operator=(const TCustomReader&) = delete;

  // Reads the bytes again and decodes them with the parser's current encoding; Pos stays.
  void EncodingChanged();
  [[nodiscard]] TCustomParser& Parser() const { return FParser; }
  [[nodiscard]] int BufLen() const { return FBufLen; }
  [[nodiscard]] const QString& Buffer() const { return FBuffer; }
  [[nodiscard]] int Pos() const { return FPos; }
  void SetPos(int pos) { FPos = pos; }
  // u'\0' outside the buffer.
  [[nodiscard]] QChar ActChar() const;
  [[nodiscard]] QChar PrevChar() const;
  [[nodiscard]] QChar NextChar() const;
  [[nodiscard]] bool Eof() const { return FPos > FBufLen; }
  void IncPos() { ++FPos; }
  void DecPos() { --FPos; }
  // Passes characters up to code 32 while Pos <= BufLen and Pos < max_pos.
  void GotoFirst(int max_pos);
  // Moves Pos to the next occurrence at or after Pos; false (Pos unchanged) when there is none.
  bool GotoSign(QChar sign);
  bool GotoStr(const QString& text);
  // The characters from Pos up to #0, CR, LF or the end; Pos ends on that character.
  QString RestStr();
  [[nodiscard]] int LineStart() const;

 private:
  TCustomParser& FParser;
  int FBufLen = 0;
  QString FBuffer;
  int FPos = 1;
  Stream* const FStream;  // borrowed: the parser's stream while it reads
  int64_t FStart = 0;     // where the text begins in it
};

// Path helpers at backslashes.
void SplitEntryPath(const QString& path, QString& parent, QString& name);  // at the last "\"
void SplitFirstName(const QString& path, QString& rest, QString& first);   // at the first "\"
[[nodiscard]] QStringList SplitPathParts(const QString& path);             // non-empty parts
