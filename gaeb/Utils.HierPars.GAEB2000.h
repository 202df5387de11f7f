// The tagged text of GAEB 2000 files (and of the program's settings file): sections
// "#begin[Name]" .. "#end[Name]", properties "[Name]value[end]" on one line or over several,
// structured properties whose elements are split by "|", and comment lines "##".
// Values are kept in their file form (the raw value, with "#", "&", "[", "]" and "|" written as
// "&#35;" and so on); Value() is the decoded text. Numbers are written with a decimal comma whatever
// the user's settings; dates as dd.mm.yyyy, times as hh:mm. Not thread-safe.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "foundation/Currency.h"
#include "foundation/DateTime.h"
#include "foundation/Utils.HierPars.h"

class Stream;
class TGAEB2000Parser;

// ---- Value forms. Locale-free; each is a pure function of its arguments.

// `value` with "#", "&", "[", "]" and "|" replaced by "&#35;", "&#38;", "&#91;", "&#93;", "&#124;".
[[nodiscard]] QString EncodeDA2Value(const QString& value);
// Undoes the entities: "&#" + decimal digits + ";" becomes that character when the code is a
// character (1..0x10FFFF, no surrogate), else it stays as written; "&#;" is dropped; any other "&"
// stays. With `is_struct`, "\|" becomes "|" (the escape of a bar inside a structure element).
[[nodiscard]] QString DecodeDA2Value(const QString& raw, bool is_struct);
// The elements encoded and joined by "|"; no elements give an empty text.
[[nodiscard]] QString JoinDA2Struct(const QStringList& values);
// Cut at every "|" without a backslash before it, each piece decoded as a structure element. A
// trailing empty piece is dropped, inner empty pieces are kept; an empty text gives no elements.
[[nodiscard]] QStringList SplitDA2Struct(const QString& raw);

// "dd.mm.yyyy" of the date part.
[[nodiscard]] QString DA2DateToStr(TDateTime date);
// Day from characters 1-2, month 4-5, year 7-10 (separators not looked at); 0 for anything that
// is no valid date.
[[nodiscard]] TDateTime DA2StrToDate(const QString& text);
// "hh:mm" of the time part.
[[nodiscard]] QString DA2TimeToStr(TDateTime time);
// "h:m", "h:m:s" or "h:m:s:ms"; unreadable seconds or milliseconds count 0; 0 when the hour or the
// minute is unreadable or the time is invalid.
[[nodiscard]] TDateTime DA2StrToTime(const QString& text);

// One entry of a GAEB 2000 tree. Values of 120 characters or more live in the parser's temporary
// store (unless the parser keeps everything in memory); shorter ones in the entry.
class TDA2Entry : public TCustomEntry {
 public:
  // Raises Exception "TDA2Entry: Übergeordnete Klasse muß ... sein!" unless `parser` is a
  // TGAEB2000Parser and `parent` is null or a TDA2Entry.
  TDA2Entry(TCustomParser& parser, TCustomEntry* parent, const QString& name);
  ~TDA2Entry() override;
  TDA2Entry(const TDA2Entry&) = delete;
  TDA2Entry& operator=(const TDA2Entry&) = delete;

  [[nodiscard]] QString GetRawValue() const override;
  void SetRawValue(const QString& value) override;
  [[nodiscard]] QString GetValue() const override;  // the raw value decoded
  // Encoded into the raw value. Control characters but tab and the line breaks, and U+FFFE, U+FFFF,
  // become blanks first (foundation::FixFileText; the value is noted in the thread's FixedTextLog):
  // a file must not carry them; so do tabs and DEL in a parser whose ValuesWithoutTabs is set. A
  // value with characters the parser's code page lacks is noted in the log with what the file will
  // hold (FixedTextLog::NoteRecoded). SetAsStruct does the same for each of its values.
  void SetValue(const QString& value) override;
  // SetValue for a value the file keeps on one line (a name, an address line): its line breaks
  // become blanks too, and the value is noted with the other fixes, so that the file holds what the
  // note says.
  void SetLineValue(const QString& value);
  [[nodiscard]] TDateTime GetAsDate() const override;
  void SetAsDate(TDateTime value) override;
  [[nodiscard]] TDateTime GetAsTime() const override;
  void SetAsTime(TDateTime value) override;
  // True for an empty raw value.
  [[nodiscard]] bool GetIsNull() const override;
  void SetAsStruct(const QStringList& values) override;
  [[nodiscard]] QStringList GetAsStruct() const override;
  // "dd.mm.yyyy hh:mm": date and time; one part alone: its date, or its time when it is no date;
  // 0 when empty.
  [[nodiscard]] TDateTime GetAsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  void SetNumber(uint8_t decs, double value) override;
  [[nodiscard]] double GetNumber() const override;  // 0 when unreadable
  // Reads this entry from the parser's reader: a section just after its "#begin", a property on
  // its "[". False after a syntax error (already counted).
  bool Read() override;
  // Writes the entry and its children; a section without children is left out. A value of several
  // lines closes with "[end]" indented like its lines when it ends with a line break, else with
  // "[end]" at the start of its line: either reads back as the value was.
  void Write() override;

  // Number texts of the file: a decimal comma, no thousands separators, whatever the settings.
  // Trimmed, with the first "," or "." as the decimal point.
  [[nodiscard]] static QString ValConvNumber(const QString& text);
  // Reads "," and "." as the decimal point; false for an empty or unreadable text (a thousands
  // separator makes it unreadable) and for infinities and not-a-number.
  [[nodiscard]] static bool ValGetNumber(const QString& text, double& value);
  [[nodiscard]] static double ValGetNumber(const QString& text);  // 0 when unreadable
  // Fixed-point with `decs` decimals (at most 18) and 15 significant digits: 1234.5, 2 -> "1234,50".
  [[nodiscard]] static QString ValSetNumber(uint8_t decs, double value);
  // The same text as ValSetNumber for an amount, from its exact four decimals without a detour
  // through floating point where the amount allows (the writers' hot path).
  [[nodiscard]] static QString ValSetCurrency(uint8_t decs, Currency value);

 private:
  bool ReadFolder();
  bool ReadProperty();
  // The value read, one the parser keeps in its pool (TGAEB2000Parser::PooledValue).
  void SetReadValue(uint64_t pooled);
  [[nodiscard]] TGAEB2000Parser& DA2Parser() const;

  // The value: a short one as read from the file in the parser's pool (FRead, 0 for none), else in
  // the parser's temporary store (FStored, in steps of two bytes, for the store's records begin at
  // even positions, plus one; it reaches 8 GB of store), else this entry's own place in the parser's
  // values (FValue, 0 for none: the empty value). The fields take the room behind the base's: the
  // millions of entries of a large file are most of its memory.
  uint32_t FStored = 0;
  uint32_t FValue = 0;
  uint64_t FRead = 0;
};

// Reader and writer of the tagged text. A load reads the first root section of the stream (text
// around it is ignored); syntax errors never raise, they are counted in SyntaxErrors() and reading
// goes on with what can be understood. Without a byte-order mark a file is read as cp1252 until a
// finished "GAEBinfo" section says "Zeichensatz" "OEM" (DOS code page) or "UNICODE" (UTF-8); a mark
// wins, also over a code page set before, but for a UTF-8 mark before a text that is no UTF-8, which
// the code page "ANSI" or "OEM" of "GAEBinfo" then decodes.
class TGAEB2000Parser : public TCustomParser {
 public:
  enum TCodePage : uint8_t { cpNone, cpANSI, cpASCII, cpUnicode, cpOther };

  TGAEB2000Parser() = default;
  ~TGAEB2000Parser() override;

  TCustomEntry* CreateEntry(TCustomEntry* parent, const QString& name) override;
  // The base's, and the values, Cuts and ValueCuts of the tree with it.
  void Clear() override;
  // The base events, then (while reading) the code-page switch of a finished "GAEBinfo".
  void DoReadyEntry(TCustomEntry* entry) override;
  void LoadFromStream(Stream& stream) override;
  // Raises Exception "Es liegen keine Daten zum Schreiben vor! TGAEB2000Parser" for an empty tree.
  void SaveToStream(Stream& stream) override;
  [[nodiscard]] QString ClassName() const override;
  // Without regard to case, as the base compares; names of ASCII letters without Unicode folding.
  [[nodiscard]] int CompareName(const QString& name1, const QString& name2) const override;

  // The kind of the current encoding: cp1252 is cpANSI, the DOS code pages cpASCII, UTF-8 and
  // UTF-16 cpUnicode. Setting cpNone returns to cp1252; cpOther changes nothing.
  [[nodiscard]] TCodePage CodePage() const;
  void SetCodePage(TCodePage code_page);
  // Whether the last load switched the code page on its way: such a load began in another encoding
  // than the parser has after it.
  [[nodiscard]] bool CodePageSwitched() const { return FCodePageSwitched; }

  // The first fault of the last load that shows the text is cut short or broken: a section or a
  // value that the end of the text leaves open, a section closed by "#end" with another name, a
  // section without a name. `name` is the section or value concerned, `closing` the other name,
  // `line` (1-based) where it stands. kNone when the load found none. A load that passed its Bounds
  // ended there with kTooManyEntries (`name` the section the entry would have gone into),
  // kTooManySections (`name` the section counted) or kTooManyNames (`name` the first name beyond),
  // whatever was found before.
  struct Fault {
    enum Kind : uint8_t {
      kNone,
      kNoName,
      kSectionNotClosed,
      kClosedByOther,
      kPropertyNotClosed,
      kTooManyEntries,
      kTooManySections,
      kTooManyNames
    };
    Kind kind = kNone;
    QString name;
    QString closing;
    int64_t line = 0;
  };
  [[nodiscard]] const Fault& FirstFault() const { return FFault; }
  // The line (1-based) of the first zero byte of the last load's text, and of its first control
  // character other than tab and the line breaks (zero bytes among them); 0 for none. No writer of
  // the format writes them: zero bytes are what a crash or a bad disk leaves in a file. A run of DOS
  // end-of-file marks (Ctrl-Z) that ends the text, with line breaks and blanks among them, counts
  // as none. The load itself reads them as any other character.
  [[nodiscard]] int64_t ZeroByteLine() const { return FZeroByteLine; }
  [[nodiscard]] int64_t ControlLine() const { return FControlLine; }
  // Sections nested deeper than an entry may lie (kMaxEntryLevel) are passed over whole, with
  // everything in them: the section they stood in, how many sections were left out and the line of
  // the first.
  struct Cut {
    TCustomEntry* parent = nullptr;
    int64_t sections = 0;
    int64_t line = 0;
  };
  [[nodiscard]] const std::vector<Cut>& Cuts() const { return FCuts; }
  // A value read that is longer than MaxValueChars keeps its first MaxValueChars characters (of the
  // raw value), so that a value of hundreds of megabytes is never built whole; 0 (the default) keeps
  // every value whole. Each value cut is noted: its entry (owned by the tree), the characters it had
  // and the line where it begins.
  [[nodiscard]] qsizetype MaxValueChars() const { return FMaxValueChars; }
  void SetMaxValueChars(qsizetype chars) { FMaxValueChars = std::max<qsizetype>(chars, 0); }
  struct ValueCut {
    TCustomEntry* entry = nullptr;
    int64_t length = 0;
    int64_t line = 0;
  };
  [[nodiscard]] const std::vector<ValueCut>& ValueCuts() const { return FValueCuts; }
  // What a load makes at most: `entries` entries in all (sections, properties and comments, the root
  // section not counted), and `sections` sections of the names in `section_names` (compared as names
  // are), and `names` different names of entries (as written, letter case too). The first beyond
  // ends the load there, as if a handler had set Stop, with the fault kTooManyEntries,
  // kTooManySections or kTooManyNames. 0 makes any number (the default). A section counted, and an
  // entry whose name is one too many, is made before its name is known: the load ends with it empty.
  // The first of those sections beyond `noted_sections` (when above 0) is only noted (NotedSection)
  // and the load goes on, for a bound that depends on what the file says further on.
  struct Bounds {
    int64_t entries = 0;
    QStringList section_names;
    int64_t sections = 0;
    int64_t names = 0;
    int64_t noted_sections = 0;
  };
  [[nodiscard]] const Bounds& LoadBounds() const { return FBounds; }
  void SetLoadBounds(Bounds bounds) { FBounds = std::move(bounds); }
  // The section of the last load beyond LoadBounds().noted_sections: its name and line (1-based);
  // a `line` of 0 when the load made no more.
  struct Noted {
    QString name;
    int64_t line = 0;
  };
  [[nodiscard]] const Noted& NotedSection() const { return FNoted; }

  // Values set from now on take no tab and no DEL: each becomes a blank, as a control character
  // does (the GAEB files; the settings file keeps its tabs). Off by default.
  [[nodiscard]] bool ValuesWithoutTabs() const { return FValuesWithoutTabs; }
  void SetValuesWithoutTabs(bool value) { FValuesWithoutTabs = value; }
  // `value` as a file written by this parser holds it and a reader takes it back: the characters
  // SetValue replaces as blanks, each character the code page lacks as the encoding writes it, and
  // its lines joined by CR LF without a last line break.
  [[nodiscard]] QString CarriedText(const QString& value) const;

 private:
  friend class TDA2Entry;
  // The text of the running load is held as bytes in which every character of the syntax is one ASCII
  // byte: the file's own bytes in its one-byte code page or in UTF-8, a UTF-16 file as UTF-8. Names and
  // values are decoded slice by slice, so that a load holds its file once, not as twice as many bytes
  // of UTF-16 text. Positions are byte indexes (0-based) into it; a code-page switch keeps them.
  void ReadText(Stream& stream);
  [[nodiscard]] bool TextIsUTF8() const;
  // The characters of `length` bytes from `start`, decoded.
  [[nodiscard]] QString TextOf(qsizetype start, qsizetype length) const;
  // At most `chars` characters of them (all for a negative `chars`); only about as many bytes as
  // those need are decoded.
  [[nodiscard]] QString TextOf(qsizetype start, qsizetype length, qsizetype chars) const;
  // How many characters (UTF-16 units) the bytes make.
  [[nodiscard]] int64_t CharsOf(qsizetype start, qsizetype length) const;
  // The decoded slice as a string, a short one shared with an entry read shortly before that holds
  // the same, so that the millions of entries of a large file keep their few hundred names and common
  // values once, not one copy each. The table of recent texts has a fixed size and is forgotten at
  // the end of each load and at a code-page switch.
  [[nodiscard]] QString SharedText(qsizetype start, qsizetype length);
  struct SharedSlot;
  // The slot of the table of recent texts for the bytes (at most kSharedChars), made theirs when
  // it held others.
  SharedSlot& SlotOf(qsizetype start, qsizetype length);
  // The same as a value in the pool, the characters of the values read one after the other, so that
  // each costs its characters and no string of its own; shared with the entries read shortly before
  // that hold the same. At most kSharedChars bytes. PooledText makes the string of a value anew.
  [[nodiscard]] uint64_t PooledValue(qsizetype start, qsizetype length);
  [[nodiscard]] QString PooledText(uint64_t pooled) const;
  // The values entries set after reading, a place each. Freed places (FreeValue(0) frees nothing)
  // are taken again; Clear forgets them all.
  uint32_t NewValue(const QString& value);
  void FreeValue(uint32_t id);
  // From the read position: the next "[" and the next "]" after it, the position past that "]";
  // false, with the position at the end, without both.
  bool FindName(qsizetype& open, qsizetype& close);
  // The text between them (untrimmed); empty without both.
  std::optional<QString> ReadName();
  // The same as the number of the name kept by the parser (TCustomParser::InternName), found through
  // the recent texts for the entries read shortly before that have the same name; `name` is set to
  // the name. Empty also at the bound of names (the load stops there).
  std::optional<uint32_t> ReadNameId(QString& name);
  bool ReadNextRoot();
  // The positions of the first zero byte and control character of the text read, and then their
  // lines (ZeroByteLine, ControlLine).
  void FindControls();
  void FindControlLines();
  [[nodiscard]] int64_t LineOf(int position);
  void NoteFault(Fault::Kind kind, const QString& name, const QString& closing, int position);
  // Count an entry about to be made in `section` at `position`, and a section whose name was read at
  // `position`; false, with the fault noted and Stop set, when that passes the bounds.
  bool TakeEntry(const TCustomEntry& section, int position);
  bool TakeSection(const TCustomEntry& section, int position);
  void StopAtBound(Fault::Kind kind, const QString& name, int position);
  // From just after a "#begin" at `begin` to the end of its matching "#end[..]"; false when the text
  // ends first. Notes the cut under `parent`.
  bool SkipSection(TCustomEntry* parent, int begin);
  // Appends the indentation, the parts and (with `line_break`) the line break to the text being
  // written; whole lines go to the stream in pieces.
  void Emit(int indent, std::initializer_list<QStringView> parts, bool line_break = true);
  void FlushOutput();

  QByteArray FText;             // of the running load, see ReadText
  bool FTextFromUTF16 = false;  // FText holds a UTF-16 file as UTF-8
  int FAt = 0;                  // the read position in FText
  bool FCodePageSwitched = false;
  Fault FFault;
  int64_t FZeroByteLine = 0;
  int64_t FControlLine = 0;
  qsizetype FZeroByteAt = -1;  // positions in FText while the load runs
  qsizetype FControlAt = -1;
  std::vector<Cut> FCuts;
  qsizetype FMaxValueChars = 0;
  bool FValuesWithoutTabs = false;
  std::vector<ValueCut> FValueCuts;
  Bounds FBounds;
  int64_t FEntriesMade = 0;   // of the running load
  int64_t FSectionsMade = 0;  // of the names counted
  Noted FNoted;               // of the running load
  // The line LineOf found last and the character it counted to.
  struct LineCount {
    int position = 0;
    int64_t line = 1;
  } FLineCount;
  // Fields of the running save: the sections written so far and the text not yet in the stream.
  int32_t FObjectsWritten = 0;
  QString FOutput;
  // The texts SharedText met last, one slot per hash of their bytes; empty outside a load.
  struct SharedSlot {
    QByteArray bytes;
    QString text;
    uint64_t value = 0;  // the pooled value of the text, once one was asked for
    uint32_t name = 0;   // the kept name of the text, once one was asked for
  };
  std::vector<SharedSlot> FShared;
  TTextTable FValues;
  std::vector<uint32_t> FFreeValues;
  // Blocks of the pool and the characters taken in the last; a pooled value is (block + 1) << 32 |
  // offset << 6 | length. Clear forgets them.
  static constexpr uint32_t kFirstPoolBlock = 1u << 12;
  static constexpr uint32_t kPoolBlock = 1u << 20;
  std::vector<std::unique_ptr<char16_t[]>> FPool;
  uint32_t FPoolUsed = 0;
  uint32_t FPoolBlock = 0;  // characters of the last block
};
