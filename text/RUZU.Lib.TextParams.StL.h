// STLB-Bau text parameters (type "STL"): the book's number and the K-numbers of the gaps of the
// long and the short text. A K-number's first two characters are the number; a third character
// gives the role: "1" the bidder may fill it in, "2", "B" or "b" the bidder's, else the tendering
// party's.
#pragma once

#include "text/RUZU.Lib.TextParams.h"
#include "text/RUZU.Lib.Types.StL.h"

class TStLParams : public TTextParams {
 public:
  struct TEntry {
    QString KNo;
    QString Entry;
    QString GUID;
    bool operator==(const TEntry&) const = default;
  };

  static const TTextParamsClass& Class();

  [[nodiscard]] QString TypeName() const override { return QStringLiteral("STL"); }
  [[nodiscard]] QString ClassName() const override { return QStringLiteral("TStLParams"); }

  bool GetIsBidderEntry(int idx) override;
  int EntryCount() override { return static_cast<int>(FKNr.size()); }
  int EntryShortCount() override { return static_cast<int>(FKNrShort.size()); }
  QString Display() override { return FStLNo.GetLibNo(); }
  QString LibNo() override { return FStLNo.GetLibNo(); }
  void SetLibNo(const QString& value) override;
  bool GetIsEntryEditAble(int idx) override { return InRange(FKNr, idx); }
  QString GetEntry(int idx) override;
  void SetEntry(int idx, const QString& value) override;
  QString GetVarNr(int idx) override { return GetKNr(idx); }
  QString PosOpts() override;
  void SetPosOpts(const QString& value) override;
  bool GetIsEntrySwitchAble(int idx) override;
  TNeedsTextInit NeedsTextInit() override { return FStLNo.FTyp == stStutLB ? ntiAfterPosOpts : ntiNone; }
  QString GetGUIDs(int idx) override;
  void SetGUIDs(int idx, const QString& value) override;
  QString GetGUIDsShort(int idx) override;
  void SetGUIDsShort(int idx, const QString& value) override;
  void Assign(const TTextParams* source) override;
  int AssignEqual(TTextParams* source, bool bidder_only) override;
  void Clear() override;

  int IsEntrySelected(const QString& text, int& sel_start, int& sel_length) override;
  int IsEntrySelected(TTextAccessor& ed) override;
  int ReplaceEntries(TTextAccessor& ed, bool bidder_only) override;
  int ReplaceEntries(QString& text, bool bidder_only) override;
  using TTextParams::ReplaceEntries;
  void Reduce(TTextAccessor& ed, bool bidder_only) override;
  TTextParts GetTextParts(TTextAccessor& ed, bool short_text) override;
  int ExtractEntries(TTextAccessor& ed, bool bidder_only) override;
  using TTextParams::ExtractEntries;
  QByteArray BuildRTF(TTextAccessor& ed, bool& ta, bool& tb, bool short_text) override;
  bool SelectEntry(TTextAccessor& ed, int idx, bool with_speech) override;
  QString GetSpeech(const QString& text, int idx) override;
  QString GetSpeech(TTextAccessor& ed, int idx) override;
  bool ReadFromFolder(const TTextParamsFolder& folder) override;
  void WriteToFolder(const TTextParamsFolder& folder, bool bidder_only) override;
  bool Edit(const QString& rtf, int idx, int edit_width) override;
  // The first long entry whose K-number equals the first two characters of `var_nr`.
  int IndexOf(const QString& var_nr) override;
  AnsiString BuildGAEB90Text(const QString& text, bool short_text, bool bidder_only, int length) override;
  QString ExtractGAEB_90_84_Vars(const QString& gaeb_lines) override;
  void MarkBidders() override;
  // Only for a StutLB number: one entry per gap, numbered 60 to 99 (later gaps get none).
  int Init(const QString& text) override;
  using TTextParams::Init;

  // The index of the entry with that K-number (added when missing), -1 for a K-number of fewer
  // than two characters.
  int AddKNr(const QString& knr);
  int AddKNrShort(const QString& knr);
  QString GetKNr(int idx);  // the first two characters
  QString GetKNrShort(int idx);
  QString GetFullKNr(int idx);
  int IndexOfShort(const QString& var_nr);
  QString KNrs();
  void SetKNrs(const QString& lines);
  QString KNrShorts();
  void SetKNrShorts(const QString& lines);
  QString FullKNrs();
  QString GetEntryShort(int idx);
  void SetEntryShort(int idx, const QString& value);
  bool GetIsPossibleBidder(int idx);
  void DeleteEntry(bool short_list, int idx);

  [[nodiscard]] const TStLNo& STLNo() const { return FStLNo; }
  void SetSTLNo(const TStLNo& no);
  [[nodiscard]] QString LB() const { return FStLNo.FLB; }
  void SetLB(const QString& value);
  void SetMonth(const QString& value);
  void SetYear(const QString& value);
  void SetVersion(const QString& value);
  [[nodiscard]] TStLType Typ() const { return FStLNo.FTyp; }
  // The year with its century by the program's two-digit-year window; -1 when it is no number.
  [[nodiscard]] int YearFull() const;
  [[nodiscard]] QString AsGAEBNo() const { return FStLNo.GetGAEBNo(); }
  void SetAsGAEBNo(const QString& value);
  [[nodiscard]] QString GetTNr(int idx) const;  // parts counted from 1
  void SetTNr(int idx, const QString& value);

  static void RegisterEditor(TTextParamsEditProc proc);
  // Stores the class-wide source of K-numbers (see TextParamsSettings); an empty one removes it.
  using TGetKVarNrsProc = std::function<QString(const QString& lib_no)>;
  static void RegisterGetKVarNrsProc(TGetKVarNrsProc proc);
  [[nodiscard]] static const TGetKVarNrsProc& GetKVarNrsProc();
  // A gap text of only tabs, line breaks, blanks, full stops and underscores (or none).
  static bool IsBlankGapText(const QString& text);

 private:
  static bool InRange(const std::vector<TEntry>& list, int idx) {
    return idx >= 0 && idx < static_cast<int>(list.size());
  }
  int AddTo(std::vector<TEntry>& list, const QString& knr);
  bool Qualifies(int idx, bool bidder_only);
  bool Written(int idx, bool bidder_only);

  TStLNo FStLNo;
  std::vector<TEntry> FKNr;       // long text, in text order
  std::vector<TEntry> FKNrShort;  // short text
};
