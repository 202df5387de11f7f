/*
 * Keeps lists of byte strings, each with an object pointer, and converts them to and from
 * delimited text, line-break text, name/value pairs, streams and files. TAnsiStrings builds these
 * operations on a few primitives such as Get, Count, Insert and Delete; TAnsiStringList supplies
 * them over an item array and adds sorting, duplicate handling and object ownership. Setting a
 * whole text clears the list and adds the items one by one inside an update bracket, so the change
 * events fire once around the outermost bracket.
 */
#include "foundation/Utils.AnsiStrings_.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "foundation/Stream.h"
#include "foundation/Utils.WStrFct.h"

namespace {

QString TextDuplicateString() { return QStringLiteral("In der String-Liste sind Duplikate nicht zulässig"); }
QString TextSortedListError() { return QStringLiteral("Operation für sortierte Listen nicht zulässig"); }
QString TextListCapacityError(int capacity) {
  return QStringLiteral("Kapazität der Liste ist erschöpft (%1)").arg(capacity);
}

// The largest list: the item array must stay addressable with int indexes.
constexpr int kMaxListSize = std::numeric_limits<int>::max() / 16;

// A byte 0 is left out because it ends a text. Bytes from 128 up fail one of the two tests,
// whether char is signed or not.
bool IsBlankOrControl(char ch) { return ch >= 1 && ch <= ' '; }

// Keeps the update bracket balanced when an operation inside it raises.
class UpdateBracket {
 public:
  explicit UpdateBracket(TAnsiStrings& strings) : strings_(strings) { strings_.BeginUpdate(); }
  UpdateBracket(const UpdateBracket&) = delete;
  UpdateBracket& operator=(const UpdateBracket&) = delete;
  ~UpdateBracket() { strings_.EndUpdate(); }

 private:
  TAnsiStrings& strings_;
};

// Reads a quoted string starting at `p` (on the quote): doubled quotes give one; the text ends at the
// closing quote, at a byte 0 or at `end`. Leaves `p` just past the closing quote.
AnsiString ExtractQuoted(const char*& p, const char* end, char quote) {
  AnsiString result;
  ++p;
  while (p < end && *p != '\0') {
    if (*p == quote) {
      // Two quotes in a row stand for one and the text goes on: "a""b" gives a"b. A quote at the
      // very end closes the text.
      if (p + 1 < end && p[1] == quote) {
        result.append(quote);
        p += 2;
        continue;
      }
      ++p;
      return result;
    }
    result.append(*p++);
  }
  return result;
}

AnsiString Quoted(const AnsiString& s, char quote) {
  AnsiString result;
  result.reserve(s.size() + 2);
  result.append(quote);
  for (char ch : s) {
    if (ch == quote) result.append(quote);
    result.append(ch);
  }
  result.append(quote);
  return result;
}

}  // namespace

TObject::~TObject() = default;

// ---- TAnsiStringsEnumerator ----

bool TAnsiStringsEnumerator::MoveNext() {
  // Count is asked anew on each call, so a list that changes during the loop changes where it
  // ends. At the end FIndex stays put and further calls return false again.
  if (FIndex >= FStrings.Count() - 1) return false;
  ++FIndex;
  return true;
}

AnsiString TAnsiStringsEnumerator::Current() const { return FStrings.Strings(FIndex); }

// ---- TAnsiStrings: settings ----

TAnsiStrings::~TAnsiStrings() = default;

// Even reading marks the setting in FDefined, which is why a const method writes a member. The
// other setting getters do the same, so CommaText has to save and restore the mask.
char TAnsiStrings::Delimiter() const {
  FDefined |= sdDelimiter;
  return FDelimiter;
}

void TAnsiStrings::SetDelimiter(char delimiter) {
  FDefined |= sdDelimiter;
  FDelimiter = delimiter;
}

AnsiString TAnsiStrings::LineBreak() const {
  FDefined |= sdLineBreak;
  return FLineBreak;
}

void TAnsiStrings::SetLineBreak(const AnsiString& line_break) {
  FDefined |= sdLineBreak;
  FLineBreak = line_break;
}

char TAnsiStrings::QuoteChar() const {
  FDefined |= sdQuoteChar;
  return FQuoteChar;
}

void TAnsiStrings::SetQuoteChar(char quote) {
  FDefined |= sdQuoteChar;
  FQuoteChar = quote;
}

char TAnsiStrings::NameValueSeparator() const {
  FDefined |= sdNameValueSeparator;
  return FNameValueSeparator;
}

void TAnsiStrings::SetNameValueSeparator(char separator) {
  FDefined |= sdNameValueSeparator;
  FNameValueSeparator = separator;
}

bool TAnsiStrings::StrictDelimiter() const {
  FDefined |= sdStrictDelimiter;
  return FStrictDelimiter;
}

void TAnsiStrings::SetStrictDelimiter(bool strict) {
  FDefined |= sdStrictDelimiter;
  FStrictDelimiter = strict;
}

// ---- TAnsiStrings: delimited and line-break text ----

AnsiString TAnsiStrings::DelimitedText() const {
  const char delimiter = Delimiter();
  const char quote = QuoteChar();
  const bool strict = StrictDelimiter();
  const int count = Count();
  // A single empty item is written as two quotes, because an empty text reads back as no items at
  // all.
  if (count == 1 && Get(0).isEmpty()) return AnsiString(2, quote);
  AnsiString result;
  for (int i = 0; i < count; ++i) {
    const AnsiString s = Get(i);
    bool needs_quotes = false;
    for (char ch : s) {
      if (ch == '\0') break;
      // Blanks split items on reading unless the delimiter is strict, so the item a b is quoted in
      // normal mode and written bare in strict mode.
      if (ch == quote || ch == delimiter || (!strict && IsBlankOrControl(ch))) {
        needs_quotes = true;
        break;
      }
    }
    if (i > 0) result.append(delimiter);
    result.append(needs_quotes ? Quoted(s, quote) : s);
  }
  return result;
}

void TAnsiStrings::SetDelimitedText(const AnsiString& text) {
  const char delimiter = Delimiter();
  const char quote = QuoteChar();
  const bool strict = StrictDelimiter();
  UpdateBracket bracket(*this);
  Clear();
  const char* p = text.constData();
  const char* const end = p + text.size();
  const auto skip_blanks = [&] {
    if (!strict) {
      while (p < end && IsBlankOrControl(*p)) ++p;
    }
  };
  skip_blanks();
  while (p < end && *p != '\0') {
    AnsiString item;
    if (*p == quote) {
      item = ExtractQuoted(p, end, quote);
    } else {
      // Outside strict mode a blank or control byte ends the item too: with ',' the text a b,c
      // gives the three items a, b and c. The cast keeps bytes from 128 up from looking negative
      // and ending the item early.
      const char* start = p;
      while (p < end && *p != delimiter && (strict ? *p != '\0' : static_cast<unsigned char>(*p) > ' ')) ++p;
      item = AnsiString(start, p - start);
    }
    Add(item);
    skip_blanks();
    if (p < end && *p == delimiter) {
      // A delimiter as the last byte stands for a final empty item: a, gives two items. The loop
      // would end before adding it.
      if (p + 1 == end || p[1] == '\0') Add(AnsiString());
      ++p;
      skip_blanks();
    }
  }
}

// Uses DelimitedText with the delimiter and quote swapped for the call, then puts both back
// together with FDefined, which the getters change. The strict setting is not touched and still
// decides whether blanks cause quoting.
AnsiString TAnsiStrings::CommaText() const {
  const uint8_t old_defined = FDefined;
  const char old_delimiter = FDelimiter;
  const char old_quote = FQuoteChar;
  FDelimiter = ',';
  FQuoteChar = '"';
  FDefined |= sdDelimiter | sdQuoteChar;
  AnsiString result = DelimitedText();
  FDelimiter = old_delimiter;
  FQuoteChar = old_quote;
  FDefined = old_defined;
  return result;
}

void TAnsiStrings::SetCommaText(const AnsiString& text) {
  const uint8_t old_defined = FDefined;
  const char old_delimiter = FDelimiter;
  const char old_quote = FQuoteChar;
  FDelimiter = ',';
  FQuoteChar = '"';
  FDefined |= sdDelimiter | sdQuoteChar;
  // Adding can raise, for example on a duplicate in a sorted list with dupError, so the borrowed
  // settings are put back on both ways out.
  try {
    SetDelimitedText(text);
  } catch (...) {
    FDelimiter = old_delimiter;
    FQuoteChar = old_quote;
    FDefined = old_defined;
    throw;
  }
  FDelimiter = old_delimiter;
  FQuoteChar = old_quote;
  FDefined = old_defined;
}

AnsiString TAnsiStrings::GetTextStr() const {
  const AnsiString line_break = LineBreak();
  const int count = Count();
  // The first pass adds up the exact size, so the second appends without growing the buffer. The
  // last item gets a line break as well: a and b with CR LF make 6 bytes.
  qsizetype size = 0;
  for (int i = 0; i < count; ++i) size += Get(i).size() + line_break.size();
  AnsiString result;
  result.reserve(size);
  for (int i = 0; i < count; ++i) {
    result.append(Get(i));
    result.append(line_break);
  }
  return result;
}

void TAnsiStrings::SetTextStr(const AnsiString& text) {
  const AnsiString line_break = LineBreak();
  UpdateBracket bracket(*this);
  Clear();
  const char* p = text.constData();
  const char* const end = p + text.size();
  // With CR LF as the line break, a lone CR or a lone LF ends a line too, so texts with mixed
  // breaks split as expected. A break at the very end adds no empty item, which matches the
  // trailing break GetTextStr writes.
  if (line_break == "\r\n") {
    while (p < end) {
      const char* start = p;
      while (p < end && *p != '\r' && *p != '\n') ++p;
      Add(AnsiString(start, p - start));
      if (p < end && *p == '\r') ++p;
      if (p < end && *p == '\n') ++p;
    }
    return;
  }
  // Searching for an empty break would find it at pos every time and never advance.
  if (line_break.isEmpty()) {
    if (!text.isEmpty()) Add(text);
    return;
  }
  qsizetype pos = 0;
  while (pos < text.size()) {
    const qsizetype found = text.indexOf(line_break, pos);
    if (found < 0) {
      Add(text.mid(pos));
      break;
    }
    Add(text.mid(pos, found - pos));
    pos = found + line_break.size();
  }
}

// ---- TAnsiStrings: name/value pairs ----

AnsiString TAnsiStrings::Names(int index) const {
  const AnsiString s = Get(index);
  // The first separator splits the item: with '=' the item a=b=c has the name a and the value b=c.
  // An item without a separator has neither.
  const qsizetype separator = s.indexOf(NameValueSeparator());
  return separator < 0 ? AnsiString() : s.left(separator);
}

AnsiString TAnsiStrings::Values(const AnsiString& name) const {
  const int index = IndexOfName(name);
  return index < 0 ? AnsiString() : ValueFromIndex(index);
}

void TAnsiStrings::SetValue(const AnsiString& name, const AnsiString& value) {
  // An empty value removes the pair instead of storing a name with nothing behind it; for an
  // unknown name it leaves the list as it is.
  const int index = IndexOfName(name);
  const AnsiString item = name + NameValueSeparator() + value;
  if (!value.isEmpty()) {
    // A new pair is added whole, so a sorted list places it and no empty item is left behind.
    if (index < 0) {
      Add(item);
    } else {
      Put(index, item);
    }
  } else if (index >= 0) {
    Delete(index);
  }
}

AnsiString TAnsiStrings::ValueFromIndex(int index) const {
  if (index < 0) return {};
  const AnsiString s = Get(index);
  const qsizetype separator = s.indexOf(NameValueSeparator());
  return separator < 0 ? AnsiString() : s.mid(separator + 1);
}

void TAnsiStrings::SetValueFromIndex(int index, const AnsiString& value) {
  if (!value.isEmpty()) {
    if (index < 0) {
      Add(NameValueSeparator() + value);
    } else {
      Put(index, Names(index) + NameValueSeparator() + value);
    }
  } else if (index >= 0) {
    Delete(index);
  }
}

// ---- TAnsiStrings: operations on the primitives ----

int TAnsiStrings::Add(const AnsiString& s) {
  const int index = Count();
  Insert(index, s);
  return index;
}

int TAnsiStrings::AddObject(const AnsiString& s, TObject* object) {
  const int index = Add(s);
  PutObject(index, object);
  return index;
}

void TAnsiStrings::AddStrings(const TAnsiStrings& strings) {
  UpdateBracket bracket(*this);
  const int count = strings.Count();  // taken first: adding a list to itself adds each item once
  // Only the pointers are copied, so both lists then refer to the same objects; this matters when
  // either one owns its objects.
  for (int i = 0; i < count; ++i) AddObject(strings.Get(i), strings.GetObject(i));
}

void TAnsiStrings::Assign(const TAnsiStrings& source) {
  if (&source == this) return;
  UpdateBracket bracket(*this);
  Clear();
  // The fields are copied directly, because the source's getters would mark its settings as
  // defined.
  FDefined = source.FDefined;
  FNameValueSeparator = source.FNameValueSeparator;
  FQuoteChar = source.FQuoteChar;
  FDelimiter = source.FDelimiter;
  FLineBreak = source.FLineBreak;
  FStrictDelimiter = source.FStrictDelimiter;
  AddStrings(source);
}

void TAnsiStrings::BeginUpdate() {
  // The state is switched while the count is still 0, since TAnsiStringList fires its events only
  // then. EndUpdate lowers the count first for the same reason.
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TAnsiStrings::EndUpdate() {
  if (FUpdateCount <= 0) return;
  --FUpdateCount;
  if (FUpdateCount == 0) SetUpdateState(false);
}

bool TAnsiStrings::Equals(const TAnsiStrings& other) const {
  const int count = Count();
  if (count != other.Count()) return false;
  for (int i = 0; i < count; ++i) {
    // Compares the exact bytes, unlike IndexOf, which goes by CompareStrings. Objects and settings
    // do not count.
    if (Get(i) != other.Get(i)) return false;
  }
  return true;
}

void TAnsiStrings::Exchange(int index1, int index2) {
  UpdateBracket bracket(*this);
  TObject* object = GetObject(index1);
  const AnsiString s = Get(index1);
  PutObject(index1, GetObject(index2));
  Put(index1, Get(index2));
  PutObject(index2, object);
  Put(index2, s);
}

void TAnsiStrings::Move(int cur_index, int new_index) {
  if (cur_index == new_index) return;
  UpdateBracket bracket(*this);
  const AnsiString s = Get(cur_index);
  TObject* object = GetObject(cur_index);
  PutObject(cur_index, nullptr);  // so a list that owns its objects does not free the moving one
  Delete(cur_index);
  // The index applies after the removal, so it is the item's final position: moving 0 to 2 in a,
  // b, c gives b, c, a.
  InsertObject(new_index, s, object);
}

void TAnsiStrings::InsertObject(int index, const AnsiString& s, TObject* object) {
  Insert(index, s);
  PutObject(index, object);
}

// Replaces the item by deleting it and inserting the new text with the same object.
// TAnsiStringList overwrites the text in place instead, as its Delete would free an owned object.
void TAnsiStrings::Put(int index, const AnsiString& s) {
  UpdateBracket bracket(*this);
  TObject* object = GetObject(index);
  Delete(index);
  InsertObject(index, s, object);
}

int TAnsiStrings::IndexOf(const AnsiString& s) const {
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    if (CompareStrings(Get(i), s) == 0) return i;
  }
  return -1;
}

int TAnsiStrings::IndexOfName(const AnsiString& name) const {
  const char separator = NameValueSeparator();
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    const AnsiString s = Get(i);
    const qsizetype pos = s.indexOf(separator);
    // An item without a separator never matches, not even an empty name. The first match wins.
    if (pos >= 0 && CompareStrings(s.left(pos), name) == 0) return i;
  }
  return -1;
}

int TAnsiStrings::IndexOfObject(const TObject* object) const {
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    if (GetObject(i) == object) return i;
  }
  return -1;
}

// The base ignores case; TAnsiStringList passes its own case setting instead.
int TAnsiStrings::CompareStrings(const AnsiString& s1, const AnsiString& s2) const {
  return UserLocaleCompareAnsi(s1, s2, false);
}

// ---- TAnsiStrings: streams and files ----

void TAnsiStrings::LoadFromStream(Stream& stream) { LoadFromStream(stream, nullptr); }

void TAnsiStrings::LoadFromStream(Stream& stream, const TEncoding* encoding) {
  UpdateBracket bracket(*this);
  // Reads from the current position, and before SetTextStr clears the list, so a failed read
  // leaves the items as they were.
  const QByteArray bytes = stream.ReadRest();
  int preamble = 0;
  if (!encoding) {
    encoding = TEncoding::DetectPreamble(bytes, &preamble);
  } else {
    const QByteArray mark = encoding->GetPreamble();
    if (!mark.isEmpty() && bytes.startsWith(mark)) preamble = static_cast<int>(mark.size());
  }
  // Bytes without a preamble that are in the ANSI code page, or whose encoding is not known, are
  // taken as they are. Any others lose their preamble and are converted to the ANSI code page,
  // which the items are kept in.
  if (encoding && (preamble > 0 || encoding->CodePage() != TEncoding::ANSI().CodePage())) {
    SetTextStr(TEncoding::ANSI().GetBytes(encoding->GetString(QByteArrayView(bytes).sliced(preamble))));
  } else {
    SetTextStr(bytes);
  }
}

void TAnsiStrings::SaveToStream(Stream& stream) const { SaveToStream(stream, nullptr); }

void TAnsiStrings::SaveToStream(Stream& stream, const TEncoding* encoding) const {
  const AnsiString text = GetTextStr();
  if (!encoding || encoding->CodePage() == TEncoding::ANSI().CodePage()) {
    stream.WriteBytes(text);
    return;
  }
  stream.WriteBytes(encoding->GetPreamble());
  stream.WriteBytes(encoding->GetBytes(TEncoding::ANSI().GetString(text)));
}

void TAnsiStrings::LoadFromFile(const QString& file_name) { LoadFromFile(file_name, nullptr); }

void TAnsiStrings::LoadFromFile(const QString& file_name, const TEncoding* encoding) {
  FileStream stream(file_name, FileMode::kOpenRead);
  LoadFromStream(stream, encoding);
}

void TAnsiStrings::SaveToFile(const QString& file_name) const { SaveToFile(file_name, nullptr); }

void TAnsiStrings::SaveToFile(const QString& file_name, const TEncoding* encoding) const {
  // The text is built completely in memory first, so a failing conversion never touches the file.
  MemoryStream stream;
  SaveToStream(stream, encoding);
  stream.SaveToFile(file_name);
}

// ---- TAnsiStringList ----

TAnsiStringList::~TAnsiStringList() {
  FOnChange = nullptr;
  FOnChanging = nullptr;
  if (FOwnsObject) {
    // The slot is emptied before its object is deleted, so a destructor that looks into the list
    // does not find the dying object.
    for (int i = 0; i < FCount; ++i) delete std::exchange(FList[i].FObject, nullptr);
  }
}

void TAnsiStringList::CheckIndex(int index, int high) const {
  // The caller passes the upper bound because an insert may go to FCount, one past the last item,
  // while other accesses end at FCount - 1.
  if (index < 0 || index > high) throw EStringListError(TextListIndexError(index));
}

int TAnsiStringList::Add(const AnsiString& s) { return AddObject(s, nullptr); }

int TAnsiStringList::AddObject(const AnsiString& s, TObject* object) {
  int index = FCount;
  if (FSorted) {
    // Find sets index even without a match, to the place where s keeps the list in order.
    if (Find(s, index)) {
      switch (FDuplicates) {
        case dupIgnore:
          // The passed object is neither stored nor freed here; the caller gets the index of the
          // item already present.
          return index;
        case dupError:
          throw EStringListError(TextDuplicateString());
        case dupAccept:
          break;
      }
    }
  }
  InsertItem(index, s, object);
  return index;
}

void TAnsiStringList::Changed() {
  if (UpdateCount() == 0 && FOnChange) FOnChange(*this);
}

void TAnsiStringList::Changing() {
  if (UpdateCount() == 0 && FOnChanging) FOnChanging(*this);
}

void TAnsiStringList::Clear() {
  if (FCount == 0) return;
  Changing();
  std::vector<TAnsiStringItem> items;
  // Swapping leaves FList without any slots, so the count and the capacity must drop to 0 with it.
  items.swap(FList);
  const int count = FCount;
  FCount = 0;
  FCapacity = 0;
  // The owned objects go only after the list is empty, so their destructors see a consistent list.
  if (FOwnsObject) {
    for (int i = 0; i < count; ++i) delete items[i].FObject;
  }
  Changed();
}

void TAnsiStringList::Delete(int index) {
  CheckIndex(index, FCount - 1);
  Changing();
  TObject* object = FList[index].FObject;
  std::move(FList.begin() + index + 1, FList.begin() + FCount, FList.begin() + index);
  --FCount;
  // Resetting the freed slot releases its text and drops the stale pointer. Only then is an owned
  // object deleted, so its destructor sees a consistent list.
  FList[FCount] = TAnsiStringItem();
  if (FOwnsObject) delete object;
  Changed();
}

void TAnsiStringList::Exchange(int index1, int index2) {
  CheckIndex(index1, FCount - 1);
  CheckIndex(index2, FCount - 1);
  Changing();
  ExchangeItems(index1, index2);
  Changed();
}

void TAnsiStringList::ExchangeItems(int index1, int index2) { std::swap(FList[index1], FList[index2]); }

void TAnsiStringList::Move(int cur_index, int new_index) {
  if (cur_index == new_index) return;
  // Checked before the item is taken out: a failing insert would otherwise lose it.
  if (FSorted) throw EStringListError(TextSortedListError());
  CheckIndex(cur_index, FCount - 1);
  CheckIndex(new_index, FCount - 1);
  TAnsiStrings::Move(cur_index, new_index);
}

// Binary search that relies on ascending order by CompareStrings. Without a match, index is the
// insertion point: in a, c, e the text d gives 2 and false.
bool TAnsiStringList::Find(const AnsiString& s, int& index) const {
  bool found = false;
  int low = 0;
  int high = FCount - 1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const int comparison = CompareStrings(FList[middle].FString, s);
    if (comparison < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (comparison == 0) {
        found = true;
        // With dupAccept the search goes on to the left and ends at the first of several equal
        // items. Otherwise one hit is enough: low is now above high, which ends the loop with
        // index at the hit.
        if (FDuplicates != dupAccept) low = middle;
      }
    }
  }
  index = low;
  return found;
}

AnsiString TAnsiStringList::Get(int index) const {
  CheckIndex(index, FCount - 1);
  return FList[index].FString;
}

TObject* TAnsiStringList::GetObject(int index) const {
  CheckIndex(index, FCount - 1);
  return FList[index].FObject;
}

void TAnsiStringList::Grow() {
  // From an empty list the capacity runs 4, 8, 12, 28, 44, 60, 76, 95, so large lists grow by a
  // quarter and are copied less often.
  int delta = 4;
  if (FCapacity > 64) {
    delta = FCapacity / 4;
  } else if (FCapacity > 8) {
    delta = 16;
  }
  SetCapacity(FCapacity + delta);
}

int TAnsiStringList::IndexOf(const AnsiString& s) const {
  if (!FSorted) return TAnsiStrings::IndexOf(s);
  int index = -1;
  // The result of Find must be tested, as index holds an insertion point when nothing matches.
  return Find(s, index) ? index : -1;
}

void TAnsiStringList::Insert(int index, const AnsiString& s) { InsertObject(index, s, nullptr); }

void TAnsiStringList::InsertObject(int index, const AnsiString& s, TObject* object) {
  if (FSorted) throw EStringListError(TextSortedListError());
  CheckIndex(index, FCount);
  InsertItem(index, s, object);
}

void TAnsiStringList::InsertItem(int index, const AnsiString& s, TObject* object) {
  Changing();
  if (FCount == FCapacity) Grow();
  // Shifts the tail up from the back, so no item is overwritten before it has moved. Grow has made
  // sure that the slot at FCount exists. The index is not checked here; the callers do that.
  std::move_backward(FList.begin() + index, FList.begin() + FCount, FList.begin() + FCount + 1);
  FList[index].FString = s;
  FList[index].FObject = object;
  ++FCount;
  Changed();
}

void TAnsiStringList::Put(int index, const AnsiString& s) {
  // New text in place could break the order Find depends on. SetValue on an existing name
  // therefore raises in a sorted list.
  if (FSorted) throw EStringListError(TextSortedListError());
  CheckIndex(index, FCount - 1);
  Changing();
  FList[index].FString = s;
  Changed();
}

// The old object is not freed, even when the list owns its objects; Move depends on this to take
// an object out unharmed.
void TAnsiStringList::PutObject(int index, TObject* object) {
  CheckIndex(index, FCount - 1);
  Changing();
  FList[index].FObject = object;
  Changed();
}

void TAnsiStringList::QuickSort(int left, int right, const TAnsiStringListSortCompare& compare) {
  while (left < right) {
    int i = left;
    int j = right;
    int pivot = left + (right - left) / 2;
    do {
      // The bounds keep a compare function that contradicts itself from running off the partition.
      while (i < right && compare(*this, i, pivot) < 0) ++i;
      while (j > left && compare(*this, j, pivot) > 0) --j;
      if (i <= j) {
        if (i != j) ExchangeItems(i, j);
        // The pivot is an index, not a copy of the item, because compare takes indexes. When the
        // swap moves the pivot item, the index has to follow it.
        if (pivot == i) {
          pivot = j;
        } else if (pivot == j) {
          pivot = i;
        }
        ++i;
        --j;
      }
    } while (i <= j);
    // Recursing into the smaller part keeps the stack depth logarithmic.
    if (j - left < right - i) {
      if (left < j) QuickSort(left, j, compare);
      // The larger part is left to the next turn of the outer loop.
      left = i;
    } else {
      if (i < right) QuickSort(i, right, compare);
      right = j;
    }
  }
}

void TAnsiStringList::CustomSort(const TAnsiStringListSortCompare& compare) {
  // A sorted list is left alone, because another order would make Find miss items.
  if (FSorted || FCount <= 1) return;
  Changing();
  QuickSort(0, FCount - 1, compare);
  Changed();
}

void TAnsiStringList::Sort() {
  CustomSort([](TAnsiStringList& list, int index1, int index2) {
    return list.CompareStrings(list.FList[index1].FString, list.FList[index2].FString);
  });
}

void TAnsiStringList::SetCapacity(int capacity) {
  if (capacity < FCount || capacity > kMaxListSize) throw EStringListError(TextListCapacityError(capacity));
  // FList always has FCapacity slots, and those from FCount on are spare. Loops over the items
  // must therefore stop at FCount, not at the size of the array.
  FList.resize(capacity);
  FCapacity = capacity;
}

void TAnsiStringList::SetSorted(bool sorted) {
  if (FSorted == sorted) return;
  // Sorting comes before the flag is set, since CustomSort does nothing on a sorted list.
  // Switching the flag off keeps the present order.
  if (sorted) Sort();
  FSorted = sorted;
}

void TAnsiStringList::SetCaseSensitive(bool case_sensitive) {
  if (FCaseSensitive == case_sensitive) return;
  FCaseSensitive = case_sensitive;
  if (FSorted) {
    // The case setting changes the order, so the items are sorted again; the flag is lifted
    // meanwhile because CustomSort would otherwise return at once.
    FSorted = false;
    Sort();
    FSorted = true;
  }
}

void TAnsiStringList::SetUpdateState(bool updating) {
  if (updating) {
    Changing();
  } else {
    Changed();
  }
}

int TAnsiStringList::CompareStrings(const AnsiString& s1, const AnsiString& s2) const {
  return UserLocaleCompareAnsi(s1, s2, FCaseSensitive);
}

// ---- Line breaks ----

AnsiString AdjustLineBreaksAnsi(const AnsiString& text, TTextLineBreakStyle style) {
  // First see whether anything changes at all; most texts already have the wanted breaks.
  bool needs_change = false;
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size && !needs_change; ++i) {
    const char ch = text[i];
    if (style == tlbsCRLF) {
      if (ch == '\r') {
        // A complete CR LF pair is already right, and its LF is stepped over so that it does not
        // count as a lone one.
        if (i + 1 < size && text[i + 1] == '\n') {
          ++i;
        } else {
          needs_change = true;
        }
      } else if (ch == '\n') {
        needs_change = true;
      }
    } else if (ch == '\r') {
      needs_change = true;
    }
  }
  if (!needs_change) return text;
  AnsiString result;
  // An eighth more is only a first guess for added CRs; the buffer still grows when a text has
  // more breaks.
  result.reserve(size + size / 8);
  for (qsizetype i = 0; i < size; ++i) {
    const char ch = text[i];
    if (ch == '\r' || ch == '\n') {
      // A CR LF pair counts as one break: a CR LF b CR c becomes a LF b LF c in the LF style.
      if (ch == '\r' && i + 1 < size && text[i + 1] == '\n') ++i;
      if (style == tlbsCRLF) result.append('\r');
      result.append('\n');
    } else {
      result.append(ch);
    }
  }
  return result;
}
