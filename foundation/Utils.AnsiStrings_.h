// Lists of 8-bit strings (ANSI code page bytes) with an object per item, name/value pairs, delimited
// and line-break text, sorting and stream and file input and output. Not thread-safe: one list is
// used by one thread at a time.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/AnsiString.h"
#include "foundation/Exceptions.h"

class Stream;
class TEncoding;

// Root of the objects that hang on list items; a list that owns its objects deletes them through it.
class TObject {
 public:
  virtual ~TObject();
};

enum TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };
enum TTextLineBreakStyle : uint8_t { tlbsLF, tlbsCRLF };

class TAnsiStrings;

// Walks the items of a list in order: MoveNext() before each Current().
class TAnsiStringsEnumerator {
 public:
  explicit TAnsiStringsEnumerator(const TAnsiStrings& strings) : FStrings(strings) {}
  [[nodiscard]] bool MoveNext();
  [[nodiscard]] AnsiString Current() const;

 private:
  int FIndex = -1;
  const TAnsiStrings& FStrings;  // borrowed; must outlive the enumerator
};

// Abstract list of 8-bit strings. Descendants supply Get, GetCount, Clear, Delete and Insert.
class TAnsiStrings : public TObject {
 public:
  TAnsiStrings() = default;
  TAnsiStrings(const TAnsiStrings&) = delete;
  TAnsiStrings& operator=(const TAnsiStrings&) = delete;
  ~TAnsiStrings() override;

  // Items and objects. Index errors raise EStringListError (see the descendant).
  [[nodiscard]] int Count() const { return GetCount(); }
  [[nodiscard]] int Capacity() const { return GetCapacity(); }
  virtual void SetCapacity(int /*capacity*/) {}  // the base keeps no capacity
  [[nodiscard]] AnsiString Strings(int index) const { return Get(index); }
  void SetStrings(int index, const AnsiString& s) { Put(index, s); }
  [[nodiscard]] TObject* Objects(int index) const { return GetObject(index); }
  void SetObjects(int index, TObject* object) { PutObject(index, object); }

  // Every item followed by LineBreak (also the last).
  [[nodiscard]] AnsiString Text() const { return GetTextStr(); }
  // Clears and splits the text into items (see SetTextStr).
  void SetText(const AnsiString& text) { SetTextStr(text); }

  // Items joined by Delimiter, quoted where needed; one empty item gives two quote characters.
  [[nodiscard]] AnsiString DelimitedText() const;
  // Clears and splits the text into items. The text ends at its first byte 0.
  void SetDelimitedText(const AnsiString& text);
  // DelimitedText with delimiter "," and quote '"' for the duration of the call.
  [[nodiscard]] AnsiString CommaText() const;
  void SetCommaText(const AnsiString& text);

  [[nodiscard]] char Delimiter() const;
  void SetDelimiter(char delimiter);
  [[nodiscard]] AnsiString LineBreak() const;
  void SetLineBreak(const AnsiString& line_break);
  [[nodiscard]] char QuoteChar() const;
  void SetQuoteChar(char quote);
  [[nodiscard]] char NameValueSeparator() const;
  void SetNameValueSeparator(char separator);
  [[nodiscard]] bool StrictDelimiter() const;
  void SetStrictDelimiter(bool strict);

  // Name/value pairs "name=value".
  [[nodiscard]] AnsiString Names(int index) const;                // empty when the item has no separator
  [[nodiscard]] AnsiString Values(const AnsiString& name) const;  // empty when absent
  // A non-empty value replaces or appends "name=value"; an empty value deletes the item.
  void SetValue(const AnsiString& name, const AnsiString& value);
  // Empty for a negative index or an item without separator.
  [[nodiscard]] AnsiString ValueFromIndex(int index) const;
  // An empty value deletes the item; a negative index appends a new item first.
  void SetValueFromIndex(int index, const AnsiString& value);

  // Appends and returns the index (sorted lists: see TAnsiStringList::Add).
  virtual int Add(const AnsiString& s);
  virtual int AddObject(const AnsiString& s, TObject* object);
  void Append(const AnsiString& s) { Add(s); }
  virtual void AddStrings(const TAnsiStrings& strings);
  // Copies items, objects and the delimiter, quote, separator and line-break settings.
  virtual void Assign(const TAnsiStrings& source);
  void BeginUpdate();
  void EndUpdate();
  [[nodiscard]] bool Equals(const TAnsiStrings& other) const;
  virtual void Clear() = 0;
  virtual void Delete(int index) = 0;
  virtual void Exchange(int index1, int index2);
  virtual void Move(int cur_index, int new_index);
  virtual void Insert(int index, const AnsiString& s) = 0;
  virtual void InsertObject(int index, const AnsiString& s, TObject* object);
  [[nodiscard]] virtual int IndexOf(const AnsiString& s) const;  // -1 when absent
  [[nodiscard]] virtual int IndexOfName(const AnsiString& name) const;
  [[nodiscard]] virtual int IndexOfObject(const TObject* object) const;
  // -1, 0 or 1; identical strings give 0, else the program's collation ignoring case.
  [[nodiscard]] virtual int CompareStrings(const AnsiString& s1, const AnsiString& s2) const;

  // Reads from the stream's position to its end. Without encoding a UTF-8 or UTF-16 byte-order mark
  // selects the decoding (the text is then converted to cp1252); bytes without mark are taken as they are.
  virtual void LoadFromStream(Stream& stream);
  virtual void LoadFromStream(Stream& stream, const TEncoding* encoding);
  // Writes Text; with an encoding other than ANSI its byte-order mark first and the text re-encoded.
  virtual void SaveToStream(Stream& stream) const;
  virtual void SaveToStream(Stream& stream, const TEncoding* encoding) const;
  // File errors raise the stream errors (EFOpenError, EReadError, ...). Saving writes a temporary
  // file and renames it over the target, so a failed save keeps the old file.
  virtual void LoadFromFile(const QString& file_name);
  virtual void LoadFromFile(const QString& file_name, const TEncoding* encoding);
  virtual void SaveToFile(const QString& file_name) const;
  virtual void SaveToFile(const QString& file_name, const TEncoding* encoding) const;

  [[nodiscard]] TAnsiStringsEnumerator GetEnumerator() const { return TAnsiStringsEnumerator(*this); }
  // Range-for over the strings.
  class ConstIterator {
   public:
    ConstIterator(const TAnsiStrings* strings, int index) : strings_(strings), index_(index) {}
    AnsiString operator*() const { return strings_->Get(index_); }
    ConstIterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator!=(const ConstIterator& other) const { return index_ != other.index_; }

   private:
    const TAnsiStrings* strings_;
    int index_;
  };
  [[nodiscard]] ConstIterator begin() const { return ConstIterator(this, 0); }
  [[nodiscard]] ConstIterator end() const { return ConstIterator(this, Count()); }

 protected:
  enum TStringsDefined : uint8_t {
    sdDelimiter = 1,
    sdQuoteChar = 2,
    sdNameValueSeparator = 4,
    sdLineBreak = 8,
    sdStrictDelimiter = 16
  };

  [[nodiscard]] virtual AnsiString Get(int index) const = 0;
  [[nodiscard]] virtual int GetCapacity() const { return GetCount(); }
  [[nodiscard]] virtual int GetCount() const = 0;
  [[nodiscard]] virtual TObject* GetObject(int /*index*/) const { return nullptr; }
  [[nodiscard]] virtual AnsiString GetTextStr() const;
  virtual void Put(int index, const AnsiString& s);
  virtual void PutObject(int /*index*/, TObject* /*object*/) {}
  // CR LF as line break splits at CR, at LF and at CR LF; any other line break splits at its exact text.
  virtual void SetTextStr(const AnsiString& text);
  virtual void SetUpdateState(bool /*updating*/) {}
  [[nodiscard]] int UpdateCount() const { return FUpdateCount; }

 private:
  // An unset setting reads as its default; reading marks it set (Assign copies the marks).
  mutable uint8_t FDefined = 0;
  mutable char FDelimiter = ',';
  mutable AnsiString FLineBreak = AnsiString("\r\n");
  mutable char FQuoteChar = '"';
  mutable char FNameValueSeparator = '=';
  mutable bool FStrictDelimiter = false;
  int FUpdateCount = 0;
};

struct TAnsiStringItem {
  AnsiString FString;
  TObject* FObject = nullptr;  // owned only when the list owns its objects
};

class TAnsiStringList;
using TAnsiStringListSortCompare = std::function<int(TAnsiStringList& list, int index1, int index2)>;
using TAnsiStringListNotifyEvent = std::function<void(TAnsiStringList& sender)>;

// The concrete list: an item array with sorting, binary search, duplicate rules, case handling,
// change events and optional ownership of the attached objects.
class TAnsiStringList : public TAnsiStrings {
 public:
  TAnsiStringList() = default;
  explicit TAnsiStringList(bool owns_objects) : FOwnsObject(owns_objects) {}
  ~TAnsiStringList() override;

  // Sorted lists insert at the sorted place; a duplicate is ignored (the existing index is returned),
  // accepted, or raises "In der String-Liste sind Duplikate nicht zulässig" per Duplicates.
  int Add(const AnsiString& s) override;
  int AddObject(const AnsiString& s, TObject* object) override;
  void Clear() override;
  void Delete(int index) override;
  void Exchange(int index1, int index2) override;
  void Move(int cur_index, int new_index) override;
  // Raises on a sorted list and for an index outside 0..Count.
  void Insert(int index, const AnsiString& s) override;
  void InsertObject(int index, const AnsiString& s, TObject* object) override;
  [[nodiscard]] int IndexOf(const AnsiString& s) const override;
  [[nodiscard]] int CompareStrings(const AnsiString& s1, const AnsiString& s2) const override;
  // Binary search of a sorted list. Returns true on a match; `index` is the match (with dupAccept the
  // first of equal items) or the insertion point.
  [[nodiscard]] virtual bool Find(const AnsiString& s, int& index) const;
  virtual void Sort();
  // Quicksort with `compare`; nothing for a sorted list or fewer than two items.
  virtual void CustomSort(const TAnsiStringListSortCompare& compare);

  [[nodiscard]] bool Sorted() const { return FSorted; }
  void SetSorted(bool sorted);
  [[nodiscard]] TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates duplicates) { FDuplicates = duplicates; }
  [[nodiscard]] bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool case_sensitive);
  // Raises "Kapazität der Liste ist erschöpft (%d)" below the count.
  void SetCapacity(int capacity) override;
  [[nodiscard]] bool OwnsObjects() const { return FOwnsObject; }
  void SetOwnsObjects(bool owns) { FOwnsObject = owns; }
  // Fired only outside BeginUpdate/EndUpdate brackets (the outermost bracket fires once each).
  void SetOnChange(TAnsiStringListNotifyEvent handler) { FOnChange = std::move(handler); }
  void SetOnChanging(TAnsiStringListNotifyEvent handler) { FOnChanging = std::move(handler); }

 protected:
  virtual void Changed();
  virtual void Changing();
  virtual void InsertItem(int index, const AnsiString& s, TObject* object);
  [[nodiscard]] AnsiString Get(int index) const override;
  [[nodiscard]] int GetCapacity() const override { return FCapacity; }
  [[nodiscard]] int GetCount() const override { return FCount; }
  [[nodiscard]] TObject* GetObject(int index) const override;
  void Put(int index, const AnsiString& s) override;
  void PutObject(int index, TObject* object) override;
  void SetUpdateState(bool updating) override;

 private:
  void Grow();
  void CheckIndex(int index, int high) const;
  void ExchangeItems(int index1, int index2);
  void QuickSort(int left, int right, const TAnsiStringListSortCompare& compare);

  // FList.size() is the capacity; items [0, FCount) are in use.
  std::vector<TAnsiStringItem> FList;
  int FCount = 0;
  int FCapacity = 0;
  bool FSorted = false;
  TDuplicates FDuplicates = dupIgnore;
  bool FCaseSensitive = false;
  TAnsiStringListNotifyEvent FOnChange;
  TAnsiStringListNotifyEvent FOnChanging;
  bool FOwnsObject = false;
};

// Line breaks of an 8-bit text made uniform: every LF, lone CR and CR LF pair becomes the style's break.
// A text that needs no change is returned as it is (shared, no copy).
[[nodiscard]] AnsiString AdjustLineBreaksAnsi(const AnsiString& text, TTextLineBreakStyle style = tlbsCRLF);
