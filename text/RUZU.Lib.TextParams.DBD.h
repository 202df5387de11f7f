// DBD building-data text parameters (type "DBD"): the catalogue reference of an item text, its
// identifiers (catalogue properties and the complements of the tendering party and the bidder, each
// with its place in the item text as 1-based lines and columns) and an optional building price.
// Exchange forms: GAEB 90 record 79, the position-option lines, the bidder's XML copy and the
// hierarchical GAEB 2000 form. Positions are applied to editors through an accessor's lines
// (LineIndex plus column), never through offsets into its Text. Nothing here raises on bad input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <QString>
#include <QStringList>

#include "persistence/RUZU.DBD.types.h"
#include "text/RUZU.Lib.TextParams.h"

class TStrings;

class TDBDParams : public TTextParams {
 public:
  enum TIDKind : uint8_t { ikBidder, ikOwner, ikNonEditAble };
  using TIDKinds = uint8_t;  // bit (1 << kind) per kind
  static constexpr TIDKinds Kinds(std::initializer_list<TIDKind> kinds) {
    TIDKinds k = 0;
    for (TIDKind x : kinds) k = static_cast<TIDKinds>(k | (1u << x));
    return k;
  }

  struct TDBDRec {
    int32_t Year = 0;
    int32_t Month = 0;
    int32_t TLG = 0;
    QString LB;
    QString Katalog;
    QString LBNr;
    bool IsComplete = false;
    std::vector<TDBDIdentifierEx> IDs;
    std::vector<TDBDExtInfo> ExtInfos;
    std::vector<TDBDPrice> Prices;

    void Clear() { *this = TDBDRec(); }
    void Clone(const TDBDRec& source) { *this = source; }
    [[nodiscard]] bool IsValid() const { return !Katalog.isEmpty() && Year >= 1 && Month >= 1 && !LBNr.isEmpty(); }
    [[nodiscard]] int GetIDCount() const { return static_cast<int>(IDs.size()); }
    void SetIDCount(int count) { IDs.resize(static_cast<size_t>(std::max(count, 0))); }
  };

  // An item text cut into plain parts and complement parts, re-wrapped for GAEB 90 long texts.
  struct TDBDText {
    struct TDBDTextPart {
      struct TDBDCompl {
        QString Speech, Body, Post;
      };
      QStringList Txt;
      int iBegin = 0, iEnd = 0;      // source lines from 0
      std::vector<TDBDTextInfo> TI;  // one info for a complement part, lines from 1 at the part

      void AddLine(const QString& line) { Txt << line; }
      void AddLines(const QStringList& lines, bool clear);
      void Clear();
      [[nodiscard]] QString GetText() const;
      [[nodiscard]] bool IsCompl() const { return !TI.empty() && TI[0].Complement; }
      [[nodiscard]] bool IsBidderCompl() const { return !TI.empty() && TI[0].Bidder; }
      [[nodiscard]] TDBDCompl GetCompl() const;
      void BreakPlain(int width);
      void BreakCompl(int width);
    };
    std::vector<TDBDTextPart> Items;

    // Splits `text` at the complements of `params`; with a positive width re-wraps the parts and
    // stores the new positions into `params`.
    static TDBDText Create(TDBDParams& params, const QString& text, int width);
    void BreakLines(int width);
    void Adjust(TDBDParams& params) const;
    [[nodiscard]] int GetCount() const { return static_cast<int>(Items.size()); }
    [[nodiscard]] QString GetText() const;
    // "26" lines: characters 3-4 the complement number (blank from 100 on), 5 "A" or "B".
    [[nodiscard]] QString GetGAEB90Text(bool bidder_only) const;
    [[nodiscard]] int GetTEOverCount(int lines) const;
    // Puts each complement of a plain text between apostrophes; moves ColBeginPost in `params`.
    static QString MarkVarsForGaeb90(TDBDParams& params, const QString& text);
  };

  TDBDParams();
  ~TDBDParams() override;

  static const TTextParamsClass& Class();
  static void RegisterEditor(TTextParamsEditProc proc);

  [[nodiscard]] QString TypeName() const override { return QStringLiteral("DBD"); }
  [[nodiscard]] QString ClassName() const override { return QStringLiteral("TDBDParams"); }

  // --- entries: entry i is identifier i
  bool GetIsBidderEntry(int idx) override;
  int EntryCount() override { return IDCount(); }
  QString Display() override { return GetKennung(false); }
  bool GetIsEntryEditAble(int idx) override;
  QString GetEntry(int idx) override;
  void SetEntry(int idx, const QString& value) override;
  QString GetVarNr(int idx) override;
  QString PosOpts() override;
  void SetPosOpts(const QString& value) override;
  int LastVariablesCutted() override { return FLastVariablesCutted; }
  bool NeedsPosOptsUpdate() override { return true; }
  QString GetGUIDs(int idx) override;
  void SetGUIDs(int idx, const QString& value) override;
  void Assign(const TTextParams* source) override;
  int AssignEqual(TTextParams* source, bool bidder_only) override;
  int AssignTextParts(const TTextParts& parts, bool bidder_only) override;
  void Clear() override;

  // --- positions in texts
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
  // The complement numbers a GAEB 90 long text cannot carry (100 and more), one per line.
  QString GetInvalidGAEB90Nrs(bool bidder_only) override;

  // --- the record
  [[nodiscard]] const TDBDRec& DBDRec() const { return FDBDRec; }
  [[nodiscard]] int32_t Year() const { return FDBDRec.Year; }
  void SetYear(int32_t value);
  [[nodiscard]] int32_t Month() const { return FDBDRec.Month; }
  void SetMonth(int32_t value);
  [[nodiscard]] int32_t TLG() const { return FDBDRec.TLG; }
  void SetTLG(int32_t value);
  [[nodiscard]] QString LB() const { return FDBDRec.LB; }
  void SetLB(const QString& value);
  [[nodiscard]] QString Katalog() const { return FDBDRec.Katalog; }
  void SetKatalog(const QString& value);
  [[nodiscard]] QString LBNr() const { return FDBDRec.LBNr; }
  void SetLBNr(const QString& value);
  [[nodiscard]] bool IsComplete() const { return FDBDRec.IsComplete; }
  void SetIsComplete(bool value);
  [[nodiscard]] bool IsSetFromText() const { return FIsSetFromText; }
  [[nodiscard]] bool MarkGAEB90Vars() const { return FMarkGAEB90Vars; }
  void SetMarkGAEB90Vars(bool value) { FMarkGAEB90Vars = value; }
  // The catalogue's extension infos (captions, extra infos, errors, quantity term). The position-option
  // lines keep them; record 79 and the folder forms have no place for them.
  [[nodiscard]] const std::vector<TDBDExtInfo>& ExtInfos() const { return FDBDRec.ExtInfos; }
  void SetExtInfos(const std::vector<TDBDExtInfo>& value);

  // --- identifiers; outside 0 .. IDCount() - 1 reads give cleared records, writes nothing
  [[nodiscard]] int IDCount() const { return FDBDRec.GetIDCount(); }
  void SetIDCount(int count);
  [[nodiscard]] TDBDIdentifier GetIDs(int idx) const;
  void SetIds(int idx, const TDBDIdentifier& id);
  [[nodiscard]] TDBDIdentifierEx GetIDsEx(int idx) const;
  void SetIDsEx(int idx, const TDBDIdentifierEx& id);
  [[nodiscard]] TDBDTextInfo IDTextInfo(int idx) const;
  void SetIDTextInfo(int idx, const TDBDTextInfo& info);
  void AddId(const TDBDIdentifier& id);
  [[nodiscard]] int FindID(int id) const;
  [[nodiscard]] std::vector<TDBDIdentifier> AllIDS() const;
  void SetAllIDS(const std::vector<TDBDIdentifier>& ids);
  // The first non-empty text part `idx` (from 1) over the identifiers; empty for 0.
  [[nodiscard]] QString GetTNr(int idx) const;
  QString GetKNr(int idx);
  void SetKNr(int idx, const QString& value);

  // --- label and record 79
  [[nodiscard]] QString GetKennung(bool plus_tlg) const;
  [[nodiscard]] QString GAEBText() const;
  void SetGAEBText(const QString& lines);

  // --- building price (the first price record)
  [[nodiscard]] bool IsBaupreis() const { return !FDBDRec.Prices.empty(); }
  void SetIsBaupreis(bool value);
  void EnsurePrice();
  [[nodiscard]] TDBDPrice BPPriceRec() const;
  void SetBPPriceRec(const TDBDPrice& value);
  [[nodiscard]] int32_t BPRepId() const;
  void SetBPRepId(int32_t value);
  [[nodiscard]] int32_t BPRepIdx() const;
  void SetBPRepIdx(int32_t value);
  [[nodiscard]] QString RegionCap() const;
  void SetRegionCap(const QString& value);
  [[nodiscard]] QString RegionID() const;
  void SetRegionID(const QString& value);
  [[nodiscard]] double BPprice() const;
  void SetBPprice(double value);
  [[nodiscard]] QString BPcurrency() const;
  void SetBPcurrency(const QString& value);
  [[nodiscard]] double BPfactor() const;
  void SetBPfactor(double value);

  // --- complement positions
  [[nodiscard]] std::vector<TDBDTextInfo> GetTextInfos(TIDKinds kinds) const;
  [[nodiscard]] std::vector<TDBDTextInfo> SortedTextInfos(TIDKinds kinds) const;
  int SetPos(const TDBDTextInfo& pos);
  // Writes the positions of `info` into identifier info.IDX in the extended form.
  void StoreTextPositions(const TDBDTextInfo& info);
  // Reads the complement bookmarks of an RTF text (or, with `try_plain`, the GAEB 2000 marks of a
  // plain one) into the positions: the number of complements, negative for stray bookmarks.
  int AdjustToRTF(QString& text, bool try_plain);
  QString AdjustGAEB90Text(const QString& text, int max_length);
  QString CorrectGAEB90Text(const QString& text, const QString& knrs);
  // A complement's text wrapped at the break set to `length`, its first line `speech_len` shorter;
  // at most 10 lines.
  static QString BreakVar(const QString& var, int speech_len, int length);

 private:
  [[nodiscard]] bool InRange(int idx) const { return idx >= 0 && idx < IDCount(); }
  [[nodiscard]] bool Qualifies(int idx, bool bidder_only);
  TDBDPrice& Price();
  // The selection range of identifier idx as accessor positions; false when it has none.
  bool EntryRange(TTextAccessor& ed, int idx, bool with_speech, int& start, int& end);
  void PackIdentifiers();

  TDBDRec FDBDRec;
  bool FIsSetFromText = false;
  bool FMarkGAEB90Vars = false;
  int32_t FLastVariablesCutted = 0;
};

// One identifier as an object, to read and change its fields one by one. Extending to the extended
// position form is allowed from construction on (AutoExtent).
class TDBDId {
 public:
  TDBDId();  // an empty identifier
  explicit TDBDId(const TDBDIdentifier& id);
  explicit TDBDId(const TDBDIdentifierEx& id);

  [[nodiscard]] TDBDIdentifier ID() const { return FID; }
  void SetID(const TDBDIdentifier& id) { FID = id; }
  [[nodiscard]] TDBDIdentifierEx IDEx() const { return {FID, Text, KNr}; }
  void SetIDEx(const TDBDIdentifierEx& id);
  [[nodiscard]] TDBDTextInfo TextInfo() const;
  void SetTextInfo(const TDBDTextInfo& info);

  QString Text;
  QString KNr;
  [[nodiscard]] int16_t PropID() const { return FID.PropID; }
  void SetPropID(int16_t v) { FID.PropID = v; }
  [[nodiscard]] int16_t PropIdx() const { return FID.PropIdx; }
  void SetPropIdx(int16_t v) { FID.PropIdx = v; }
  [[nodiscard]] int16_t PropValue() const { return FID.PropValue; }
  void SetPropValue(int16_t v) { FID.PropValue = v; }
  [[nodiscard]] QString GUID() const { return FID.FGUID; }
  void SetGUID(const QString& v) { FID.FGUID = v; }
  [[nodiscard]] QString T1() const { return FID.GetT(0); }
  [[nodiscard]] QString T2() const { return FID.GetT(1); }
  [[nodiscard]] QString T3() const { return FID.GetT(2); }
  [[nodiscard]] bool IsComplement() const { return FID.GetIsComplement(); }
  [[nodiscard]] bool IsBaseComplement() const { return FID.GetIsValid(); }
  [[nodiscard]] bool IsBidder() const { return FID.GetIsBidder(); }
  void SetIsBidder(bool v) { FID.SetIsBidder(v); }
  [[nodiscard]] bool IsPlaner() const { return FID.GetIsPlannerComplement(); }
  void SetIsPlaner(bool v) { FID.SetIsBidder(!v); }
  [[nodiscard]] bool IsExtended() const { return FID.GetIsExtended(); }
  void SetIsExtended(bool v) { FID.SetExtended(v); }
  [[nodiscard]] bool AutoExtent() const { return FID.GetCanExtend(); }
  void SetAutoExtent(bool v) { FID.SetCanExtend(v); }
  [[nodiscard]] bool OutlTextPart() const { return FID.OutlTextPart; }
  void SetOutlTextPart(bool v) { FID.OutlTextPart = v; }
  [[nodiscard]] TComplementType DataType() const { return FID.DataType; }
  void SetDataType(TComplementType v) { FID.DataType = v; }

  // Positions as the identifier keeps them: the speech's first line and the complement's column
  // absolute, the complement's first and last line and the post text's last line (the C... lines)
  // counted from the speech line. Reads of an invalid identifier give -1 (the post columns 0);
  // writes to it do nothing.
  [[nodiscard]] int32_t LineBeginSpeech() const { return FID.GetLineBeginSpeech(); }
  void SetLineBeginSpeech(int32_t v) { FID.SetLineBeginSpeech(v); }
  [[nodiscard]] int32_t ColBeginCompl() const { return FID.GetColBeginCompl(); }
  void SetColBeginCompl(int32_t v) { FID.SetColBeginCompl(v); }
  [[nodiscard]] int32_t CLineBeginCompl() const { return FID.GetBeginCompl(); }
  void SetCLineBeginCompl(int32_t v) { FID.SetBeginCompl(v); }
  [[nodiscard]] int32_t CLineEndCompl() const { return FID.GetEndCompl(); }
  void SetCLineEndCompl(int32_t v) { FID.SetEndCompl(v); }
  [[nodiscard]] int32_t CLineEndPost() const { return FID.GetEndPost(); }
  void SetCLineEndPost(int32_t v) { FID.SetEndPost(v); }
  [[nodiscard]] int32_t ColBeginPost() const { return FID.GetColBeginPost(); }
  void SetColBeginPost(int32_t v) { FID.SetColBeginPost(v); }
  [[nodiscard]] int32_t ColEndPost() const { return FID.GetColEndPost(); }
  void SetColEndPost(int32_t v) { FID.SetColEndPost(v); }

 private:
  TDBDIdentifier FID;
};
