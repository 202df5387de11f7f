// Text additions of position texts (type "STT"): every gap of the text, written between two
// apostrophes with at most one gap per line, is one entry of the tendering party ("A") or of the
// bidder ("B"), numbered for GAEB 90 from the class-wide VarStart on unless the entry carries its
// own number.
#pragma once

#include "text/RUZU.Lib.TextParams.h"

class TStdTextParams : public TTextParams {
 public:
  struct TEntry {
    bool Bidder = false;
    QString No;  // empty: numbered automatically
    QString Entry;
    QString GUID;
    bool operator==(const TEntry&) const = default;
  };

  static const TTextParamsClass& Class();

  [[nodiscard]] QString TypeName() const override { return QStringLiteral("STT"); }
  [[nodiscard]] QString ClassName() const override { return QStringLiteral("TStdTextParams"); }

  bool GetIsBidderEntry(int idx) override;
  int EntryCount() override { return static_cast<int>(FEntries.size()); }
  QString Display() override { return {}; }
  bool GetIsEntryEditAble(int idx) override { return InRange(idx); }
  QString GetEntry(int idx) override;
  // Apostrophes become double quotes (not an RTF escape "\'"); a final "\par" of RTF goes.
  void SetEntry(int idx, const QString& value) override;
  // The entry's own number, else the previous entry's number plus 1, VarStart for the first.
  QString GetVarNr(int idx) override;
  void SetVarNr(int idx, const QString& value) override;
  TNeedsTextInit NeedsTextInit() override { return ntiBeforePostOpts; }
  QString GetGUIDs(int idx) override;
  void SetGUIDs(int idx, const QString& value) override;
  QString PosOpts() override;
  void SetPosOpts(const QString& value) override;
  void Assign(const TTextParams* source) override;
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
  AnsiString BuildGAEB90Text(const QString& text, bool short_text, bool bidder_only, int length) override;
  QString ExtractGAEB_90_84_Vars(const QString& gaeb_lines) override;
  QString GetInvalidGAEB90Nrs(bool bidder_only) override;
  // One entry per gap, all the bidder's; answers 1 when an opening apostrophe has no closing one.
  int Init(const QString& text) override;
  int Init(TTextAccessor& ed) override;
  using TTextParams::Init;

  int AddVarNr(const QString& nr, bool bidder);
  void DeleteEntry(int idx);
  [[nodiscard]] TEntry TrueEntry(int idx) const;
  void SetTrueEntry(int idx, const TEntry& entry);

  // Class-wide: the number of the first automatic gap (0 becomes 1, above 90 becomes 90) and
  // whether entries go to the position options.
  static int GetVarStart();
  static void SetVarStart(int value);
  static bool GetSavePosOpts();
  static void SetSavePosOpts(bool value);
  static void RegisterEditor(TTextParamsEditProc proc);

 private:
  [[nodiscard]] bool InRange(int idx) const { return idx >= 0 && idx < static_cast<int>(FEntries.size()); }
  // Entries whose gap the replace and extract operations fill.
  bool Qualifies(int idx, bool bidder_only);

  std::vector<TEntry> FEntries;  // in text order
};
