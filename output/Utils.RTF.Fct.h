// The RTF document composer of the printouts: the document's font, colour and style tables, its
// page set-up and an ordered list of sections, written at the end as one RTF document (8-bit text,
// code page 1252 declared). Item texts, complete RTF documents of their own, become body fragments
// through MergeRTFText, which folds their fonts and colours into the composer's tables.
// Lengths are thousandths of a millimetre, turned into twips (truncating) only when written.
// Item texts come from tender files: no input makes the composer read past it, overflow a number
// or emit an unbalanced document.
//
// Texts keep their column. A text is printed in a column: the page's usable width less the left and
// right indents of the paragraph text it is merged with (the printouts' text styles). The indents a
// text brings along (RTF "\li", "\ri", "\fi" and "\lin", "\rin"; the CSS margins and text-indent
// of DA XML texts arrive as these) are its own, and so are its tab stops ("\tx", "\tb"): all of them
// are moved by the column's left indent, the right indent by the column's right one.
//   - A paragraph's own indents stand as the text gives them while every line of the paragraph
//     keeps at least 6 cm of the column (the whole column where it is narrower): a tender that
//     narrows its paragraphs with a right indent and ends its lines with tabs prints the lines as
//     its author broke them. The indents that decide are those standing together in the paragraph's
//     format (up to its text); one given after the text is weighed with those.
//   - Indents that would leave a line less (a text laid out for a wider page than its column) are
//     bounded by the column instead: together the left and right indents take at most the margin
//     M = a fifth of the column width, at most 2 cm; three quarters of M are the most a left indent
//     takes, one quarter the most a right indent takes, and a first-line indent or hanging indent
//     is at most the left bound either way. Every line then keeps at least the column's width less
//     M (the first line less M and the left bound).
//   - A right indent of the text's own gives way to the lines of its paragraphs: where a line (ended
//     by a paragraph or line end) is wider than the column the indent leaves, and the column
//     without the text's own right indent has room for it, the indent shrinks as far as the widest
//     such line needs, so a text written one paragraph per line of its author (as tenders narrowed
//     by right indents of about 220 pt in "Arial Narrow" are) prints each line on one line. Lines
//     are measured in the fonts and sizes they print in through the installed text measurer
//     (RtfTextMeasurer; without one nothing gives way), with a fiftieth and 20 twips to spare for
//     the word processor's rounding. A tab takes its line to the next stop past it, as the word
//     processor and the preview lay it out: the paragraph's stops, the left indent of a hanging
//     first line, then the document's default stops every "\deftab" from the margin. A paragraph
//     with a tab whose stop lies beyond the line the indent leaves keeps its indent (such tabs end
//     the lines at the width the indent leaves), and so does one with a picture or an object. Left
//     and first-line indents are never moved by it.
// A negative indent is kept up to the page's margin, either way. Indents inside table rows are the
// cells' and stay as they are. The preview lays out this same document, so both agree.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include "text/Utils.RTF.Hlp.h"

class Stream;
class TRTFFiler;

// Base of the three tables: the table keys in order; the position of a key is its RTF number.
class TCustomList {
 public:
  TCustomList(const TCustomList&) = delete;
  TCustomList& operator=(const TCustomList&) = delete;
  virtual ~TCustomList();

  [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
  [[nodiscard]] const QByteArrayList& Items() const { return FItems; }
  // The table as RTF text; empty in the base.
  [[nodiscard]] QByteArray RTFStr() const { return GetRTFStr(); }
  [[nodiscard]] virtual QByteArray GetRTFStr() const;
  virtual void Clear();
  // Refills the table with its default entries; the base only clears.
  virtual void Default();

 protected:
  TCustomList() = default;

  QByteArrayList FItems;
};

// The font table: name and family text ("\fnil", "\froman\fcharset0") per font. Names and families
// are stored cleaned of braces, nested groups and stray control symbols, so the written table is
// always one balanced group whatever a tender's font table carried.
class TFontList final : public TCustomList {
 public:
  TFontList();
  ~TFontList() override;

  [[nodiscard]] QByteArray GetRTFStr() const override;
  void Clear() override;
  void Default() override;  // Arial, "\fnil"

  // Position of the font with this name and family (both ignoring case; an empty family counts as
  // "\fnil"), -1 when there is none.
  [[nodiscard]] int Find(const QByteArray& name, const QByteArray& family) const;
  // Find's position, or the position of the font appended for it.
  int GetItems(const QByteArray& name, const QByteArray& family);
  // Invalid positions read empty and ignore writes. A written family is trimmed; empty becomes "\fnil".
  [[nodiscard]] QByteArray Names(int index) const;
  void SetNames(int index, const QByteArray& name);
  [[nodiscard]] QByteArray Families(int index) const;
  void SetFamilies(int index, const QByteArray& family);
  // Folds the entries of a foreign font table (the text after "\fonttbl") into this table; `map`
  // gets one pair per entry: its font number ("-1" without one) and the number here.
  void Merge(const QByteArray& table, TMergeMap& map);

 private:
  std::vector<QByteArray> FFamilies;  // parallel to FItems
  // The last merged table and its map: the item texts of one tender mostly share one font table.
  // Appending keeps the map right; Clear, SetNames and SetFamilies drop it.
  QByteArray FLastMerged;
  TMergeMap FLastMap;
  bool FLastValid = false;
};

// The colour table: each key is the colour as nine decimal digits (ColorToRGBDigits).
class TColorList final : public TCustomList {
 public:
  TColorList();
  ~TColorList() override;

  [[nodiscard]] QByteArray GetRTFStr() const override;
  void Clear() override;
  void Default() override;  // black, white

  [[nodiscard]] int Find(TColor color) const;
  int GetItems(TColor color);
  // Folds the entries of a foreign colour table (the text after "\colortbl") into this table; `map`
  // gets one pair per entry: its position and the number here.
  void Merge(const QByteArray& table, TMergeMap& map);

 private:
  QByteArray FLastMerged;  // as in TFontList; Clear drops it
  TMergeMap FLastMap;
  bool FLastValid = false;
};

class TStyleSheetsList;

// One paragraph style of the document. The fields are plain values; `Index` is kept equal to the
// style's position by the list.
class TStyleSheet {
 public:
  explicit TStyleSheet(TStyleSheetsList* parent);
  TStyleSheet(const TStyleSheet&) = delete;
  TStyleSheet& operator=(const TStyleSheet&) = delete;

  // Copies every field but the parent.
  void Assign(const TStyleSheet& source);
  // Appends a tab stop and returns its position.
  int AddTab(int32_t position, TTabAlign alignment, TTabLetter leader);
  [[nodiscard]] int TabCount() const { return static_cast<int>(Tabs.size()); }
  // An all-zero record for an invalid position.
  [[nodiscard]] TTabRec GetTab(int index) const;
  // Writes Pos, Align and Letter of an existing tab stop; ignored for an invalid position.
  void SetTab(int index, const TTabRec& tab);

  [[nodiscard]] QByteArray StyleStr() const;  // "\s" + Index
  [[nodiscard]] QByteArray TabStr() const;
  [[nodiscard]] QByteArray ParaStr() const;
  [[nodiscard]] QByteArray FontStr() const;
  [[nodiscard]] QByteArray AttrStr() const;
  [[nodiscard]] QByteArray Format() const;  // TabStr, ParaStr, FontStr joined by single blanks
  // The style's entry of the style sheet (Import for an imported style).
  [[nodiscard]] QByteArray RTFStr() const;
  // Parses a style entry into the fields (nothing is cleared first).
  void SetRTFStr(const QByteArray& entry);
  void SetImport(const QByteArray& text);
  [[nodiscard]] TStyleSheetsList* Parent() const { return FParent; }

  QByteArray Name;
  int Index = 0;
  int Next = -1;  // -1: none
  QByteArray FontName;
  QByteArray FontFamilly;
  int Font = -1;      // number in the composer's font table, -1: none
  int FontSize = -1;  // points, -1: none
  TFontStyles FontStyles = 0;
  int32_t Left = 0;  // thousandths of a mm, 0: none
  int32_t Right = 0;
  std::vector<TTabRec> Tabs;
  QByteArray Import;  // verbatim entry of a foreign style sheet
  bool Imported = false;
  int BasedOn = -1;
  int Language = 1031;
  int BackGround = -1;
  int ForeGround = -1;
  bool WidCtl = true;
  bool AdjustRight = true;
  int Level = -1;
  bool Keep = false;

 private:
  TStyleSheetsList* FParent;  // the owning list
};

// The style sheet: the style name is the key; the list owns its styles.
class TStyleSheetsList final : public TCustomList {
 public:
  TStyleSheetsList();
  ~TStyleSheetsList() override;

  [[nodiscard]] QByteArray GetRTFStr() const override;
  void Clear() override;
  void Default() override;  // "Normal": Arial, "\fnil", font 0, 10 points

  // Appends a new style and returns it (owned by the list).
  TStyleSheet& AddStyle(const QByteArray& name, const QByteArray& font_name, int font, int size, TFontStyles styles,
                        const QByteArray& family);
  [[nodiscard]] int Find(const QByteArray& name) const;  // ignoring case; -1 when missing
  // Find's position, or the position of a new style of that name with the default font.
  int GetItems(const QByteArray& name);
  // nullptr for an invalid position.
  [[nodiscard]] TStyleSheet* GetStyleSheet(int index) const;
  // Sets every style's font number to its font in `fonts` (adding missing fonts); nothing without a list.
  void MergeFonts(TFontList* fonts);
  // Folds a foreign style sheet (the text after "\stylesheet") into this list; styles of a new name
  // are imported with their references renumbered through the font and colour maps. `map` gets the
  // style numbers.
  void Merge(const QByteArray& table, const TMergeMap& font_map, const TMergeMap& color_map, TMergeMap& map);

 private:
  std::vector<std::unique_ptr<TStyleSheet>> FStyles;  // parallel to FItems
};

// The bounds of the indents a merged text brings along, in twips, for a column of the page less the
// paragraph text's left and right indents (twips); the rule is at the top of this file.
struct TextIndentBounds {
  static constexpr int32_t kMaxMarginTwips = 1134;  // 2 cm
  static constexpr int32_t kMinLineTwips = 3402;    // 6 cm
  int32_t column = 0;                               // the column's width
  int32_t left = 0;                                 // the bounds, where a paragraph's own indents do not stand
  int32_t right = 0;
  [[nodiscard]] static TextIndentBounds ForColumn(const TPageRect& page, int32_t left_twips, int32_t right_twips);
  // Whether a paragraph's own indents (twips, none left of the page's margin) stand as given: every
  // line of it keeps at least kMinLineTwips of the column, or the whole column where it is narrower.
  // `first_line` is where its first line starts (the left indent plus the first-line indent).
  [[nodiscard]] bool KeepsOwn(int32_t left_indent, int32_t right_indent, int32_t first_line) const;
};

// One section of the document with its own body and page set-up, copied from the composer when the
// section is made.
class TSection {
 public:
  // Raises Exception("Sektion benötigt RTFFiler als Parent") without a composer.
  explicit TSection(TRTFFiler* parent);
  TSection(const TSection&) = delete;
  TSection& operator=(const TSection&) = delete;
  ~TSection();

  // Appends bytes to the body; returns the count.
  int64_t Write(const QByteArray& bytes);
  // Appends the rest of `source` from its position; returns the count (0 when nothing is left).
  int64_t WriteStr(Stream& source);
  void PageBreak();  // CR LF, "\page", CR LF
  // Writes the section as a part of the document; returns the number of bytes written.
  int64_t CopyToStream(Stream& target);

  [[nodiscard]] Stream& File() { return *FFile; }  // the body
  [[nodiscard]] TRTFFiler* Parent() const { return FParent; }

  TPageRect Page;
  int32_t HeaderY = 0;
  int StartPage = 1;
  int32_t FooterY = 0;
  bool PageNrReset = false;
  TPageNrStyle PageNrStyle = psDec;

 private:
  TRTFFiler* FParent;             // the owning composer
  std::unique_ptr<Stream> FFile;  // memory, then a temporary file
};

class TRTFFiler {
 public:
  TRTFFiler();
  TRTFFiler(const TRTFFiler&) = delete;
  TRTFFiler& operator=(const TRTFFiler&) = delete;
  // Closes (a failure while closing is ignored).
  ~TRTFFiler();

  // Active while the header and footer scratch streams exist. Any change drops all sections and
  // both scratch streams; becoming active makes two new empty ones.
  [[nodiscard]] bool Active() const { return FHeader != nullptr; }
  void SetActive(bool active);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  // HeaderY and FooterY := 12700, DefFontSize := 0.
  void Reset();

  // Appends a section; it lives until the composer closes.
  TSection& Add();
  [[nodiscard]] int Count() const { return static_cast<int>(FSections.size()); }
  // Requires 0 <= index < Count().
  [[nodiscard]] TSection& Sections(int index) const { return *FSections.at(static_cast<size_t>(index)); }

  // The whole document, written at the stream's position. Raise Exception("Datei ist nicht geöffnet!")
  // when inactive.
  void WriteToStream(Stream& stream);
  // Saves the document as the file FileName, whole or not at all (AtomicSaveStream): a failure leaves an
  // existing file as it was and raises EFileSaveError.
  void WriteTarget();
  [[nodiscard]] QByteArray AsString();

  // Turns a foreign RTF document into a body fragment of this document: fonts and colours are folded
  // into the tables and their references renumbered, foreign styles dropped, each paragraph reset
  // replaced by "\pard" + `sAfterPard`, indents kept or bounded by the column (the rule at the top),
  // right ones giving way to the lines, and moved by its "\li" and "\ri". One forward scan (with a
  // look over each paragraph's format ahead; a right indent's number is rewritten when its
  // paragraphs end), linear in the input; groups left open by the input are closed. Requires `sAfterPard` to be the
  // program's own paragraph text (a style prefix): balanced, any `sRTF` then gives a balanced body.
  void MergeRTFText(const QByteArray& sRTF, const QByteArray& sAfterPard, QByteArray& result);

  // The scratch streams for page headers and footers; nullptr while inactive.
  [[nodiscard]] Stream* Header() const { return FHeader.get(); }
  [[nodiscard]] Stream* Footer() const { return FFooter.get(); }
  [[nodiscard]] TFontList& Fonts() { return FFonts; }
  [[nodiscard]] TColorList& Colors() { return FColors; }
  [[nodiscard]] TStyleSheetsList& Styles() { return FStyles; }

  [[nodiscard]] const QString& FileName() const { return FFileName; }
  void SetFileName(const QString& file_name) { FFileName = file_name; }
  [[nodiscard]] const TPageRect& Page() const { return FPage; }
  void SetPage(const TPageRect& page) { FPage = page; }
  [[nodiscard]] int32_t HeaderY() const { return FHeaderY; }
  void SetHeaderY(int32_t value) { FHeaderY = value; }
  [[nodiscard]] int32_t FooterY() const { return FFooterY; }
  void SetFooterY(int32_t value) { FFooterY = value; }
  [[nodiscard]] int StartPage() const { return FStartPage; }
  void SetStartPage(int value) { FStartPage = value; }
  [[nodiscard]] TPageNrStyle PageNrStyle() const { return FPageNrStyle; }
  void SetPageNrStyle(TPageNrStyle value) { FPageNrStyle = value; }
  [[nodiscard]] int32_t DefaultTab() const { return FDefaultTab; }
  void SetDefaultTab(int32_t value) { FDefaultTab = value; }
  [[nodiscard]] int DefFontSize() const { return FDefFontSize; }
  void SetDefFontSize(int value) { FDefFontSize = value; }

 private:
  std::unique_ptr<Stream> FHeader;  // both exist exactly while active
  std::unique_ptr<Stream> FFooter;
  QString FFileName;
  TFontList FFonts;
  TColorList FColors;
  TStyleSheetsList FStyles;
  int32_t FHeaderY = 0;
  int32_t FFooterY = 0;
  TPageRect FPage{25000, 15000, 10000, 10000, 297000, 210000};
  int FStartPage = 1;
  TPageNrStyle FPageNrStyle = psDec;
  int32_t FDefaultTab = 0;
  int FDefFontSize = 0;
  std::vector<std::unique_ptr<TSection>> FSections;
};
