// Parameter sets of item texts from a standard-text library: the entries (gaps) that the tender
// leaves open for the tendering party and the bidder, with their numbers. TTextParams is the base
// of every kind; the registry finds a kind by its type name ("STT", "STL", "DBD" without regard to
// case). The registry and the class-wide settings are filled at start-up and only read afterwards;
// a parameter set belongs to one thread. Nothing here raises on bad input: lookups that find
// nothing give -1, nullptr or empty texts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "foundation/AnsiString.h"
#include "persistence/RUZU.Lib.Types.h"

class TCustomEntry;
class TTextAccessor;
class TTextParams;
class TXMLNode;

// Where a set is stored in the bid data: an XML element, or an entry of the hierarchical GAEB 2000
// form. Borrowed for the call; at most one is set.
struct TTextParamsFolder {
  TXMLNode* xml = nullptr;
  TCustomEntry* entry = nullptr;
};

// The editor of a kind: edits the entries of `params` for entry `idx` of the RTF text; true when the
// user confirmed.
using TTextParamsEditProc = std::function<bool(TTextParams& params, const QString& rtf, int idx, int edit_width)>;
using TOnGetPlainText = std::function<void(TTextParams& sender, QString& text)>;

// One kind of parameter set in the registry.
struct TTextParamsClass {
  QString type_name;   // "STT"
  QString class_name;  // "TStdTextParams"
  std::function<std::unique_ptr<TTextParams>()> create;
};

class TTextParams {
 public:
  enum TNeedsTextInit : uint8_t { ntiNone, ntiBeforePostOpts, ntiAfterPosOpts };

  TTextParams() = default;
  TTextParams(const TTextParams&) = delete;
  TTextParams& operator=(const TTextParams&) = delete;
  // Fires OnDestroy last.
  virtual ~TTextParams();

  [[nodiscard]] virtual QString TypeName() const = 0;
  [[nodiscard]] virtual QString ClassName() const = 0;

  // --- Entries, 0 .. EntryCount() - 1; outside that range reads give empty or false, writes nothing.
  virtual bool GetIsBidderEntry(int idx) = 0;
  virtual int EntryCount() = 0;
  virtual QString Display() = 0;
  virtual bool GetIsEntryEditAble(int idx) = 0;
  virtual QString GetEntry(int idx) = 0;
  virtual void SetEntry(int idx, const QString& value) = 0;
  virtual QString GetVarNr(int idx) = 0;
  virtual bool Fetched() { return true; }
  virtual void SetFetched(bool) {}
  // Name=value lines kept with the item.
  virtual QString PosOpts() { return {}; }
  virtual void SetPosOpts(const QString&) {}
  virtual bool GetIsEntrySwitchAble(int) { return false; }
  virtual int LastVariablesCutted() { return 0; }
  virtual void SetVarNr(int, const QString&) {}
  virtual QString LibNo() { return Display(); }
  virtual void SetLibNo(const QString&) {}
  virtual TNeedsTextInit NeedsTextInit() { return ntiNone; }
  virtual bool NeedsPosOptsUpdate() { return false; }
  virtual int EntryShortCount() { return 0; }
  virtual QString GetGUIDs(int idx) = 0;
  virtual void SetGUIDs(int idx, const QString& value) = 0;
  virtual QString GetGUIDsShort(int) { return {}; }
  virtual void SetGUIDsShort(int, const QString&) {}
  // Copies the data of a set of the same kind; a null source clears.
  virtual void Assign(const TTextParams* source);
  // Clears the own entries (only the bidder's with `bidder_only`), then copies each entry of the
  // source (only its bidder entries) to the editable entry of the same number. Number copied.
  virtual int AssignEqual(TTextParams* source, bool bidder_only);
  // Takes the entries from the complements of text parts, matched by bidder flag and number.
  virtual int AssignTextParts(const TTextParts& parts, bool bidder_only);
  virtual void Clear() {}

  // --- Text operations. Editors are reached through an accessor (borrowed for the call).
  // The entry whose gap the selection touches, -1 when none; writes back a selection for it.
  virtual int IsEntrySelected(const QString& text, int& sel_start, int& sel_length) = 0;
  virtual int IsEntrySelected(TTextAccessor& ed) = 0;
  // Writes the entries into the gaps; the number replaced.
  virtual int ReplaceEntries(TTextAccessor& ed, bool bidder_only) = 0;
  virtual int ReplaceEntries(QString& text, bool bidder_only) = 0;
  virtual void Reduce(TTextAccessor& ed, bool bidder_only) = 0;
  virtual TTextParts GetTextParts(TTextAccessor& ed, bool short_text) = 0;
  virtual int ExtractEntries(TTextAccessor& ed, bool bidder_only) = 0;
  // The text with bookmarks around the gaps, for printouts; sets `ta`/`tb` when gaps of the
  // tendering party or the bidder were marked.
  virtual QByteArray BuildRTF(TTextAccessor& ed, bool& ta, bool& tb, bool short_text) = 0;
  virtual bool SelectEntry(TTextAccessor& ed, int idx, bool with_speech) = 0;
  virtual QString GetSpeech(const QString& text, int idx) = 0;
  virtual QString GetSpeech(TTextAccessor& ed, int idx) = 0;

  // --- Stored forms.
  virtual bool ReadOldFromFolder(const TTextParamsFolder& folder) { return ReadFromFolder(folder); }
  virtual bool ReadFromFolder(const TTextParamsFolder& folder) = 0;
  virtual void WriteToFolder(const TTextParamsFolder& folder, bool bidder_only) = 0;
  // True when an editor is registered for this kind, the entry is editable and the editor confirms.
  virtual bool Edit(const QString& rtf, int idx, int edit_width);
  virtual bool Fetch() { return true; }
  // The first editable entry whose number equals `var_nr` (trimmed, one final "A" or "B" dropped,
  // compared as integers); -1 when none.
  virtual int IndexOf(const QString& var_nr);
  // GAEB 90 lines of a short ("25") or long ("26" + three blanks) text, each ended by CR LF; empty
  // with `bidder_only`.
  virtual AnsiString BuildGAEB90Text(const QString& text, bool short_text, bool bidder_only, int length);
  // Takes the bidder's entries from the lines of a bid; the other lines come back.
  virtual QString ExtractGAEB_90_84_Vars(const QString& gaeb_lines) = 0;
  virtual void MarkBidders() {}
  virtual void ClearBidderEntries();
  virtual QString GetInvalidGAEB90Nrs(bool) { return {}; }
  // Builds the entries from the item text; the number of unpaired gap marks.
  virtual int Init(const QString& text);
  virtual int InitRTF(const QByteArray& rtf);  // the RTF's plain text, not trimmed
  virtual int Init(TTextAccessor& ed);

  // --- Non-virtual.
  [[nodiscard]] bool Modified() const { return FModified; }
  void SetModified(bool value);  // true fires OnModify
  // A new set of the same kind with the same data, not modified; the caller owns it. Nullptr when
  // the kind is not registered.
  [[nodiscard]] std::unique_ptr<TTextParams> Clone();
  void ClearEntries(bool bidder_only);
  QString GetBidderEntry(int idx);
  void SetBidderEntry(int idx, const QString& value);
  int BidderEntryCount();
  bool BidderEntrysModified();
  QString GetEntryStr(const QString& var_nr);
  void SetEntryStr(const QString& var_nr, const QString& value);
  QString GetPlainEntry(int idx);
  void SetPlainEntry(int idx, const QString& value);
  // False when the entry holds only blanks, control characters, "'", "." and "_".
  bool GetIsTextInEntry(int idx);
  QString VarNrs();
  QStringList GUIDsAr();
  void SetGUIDsAr(const QStringList& guids);
  QStringList GUIDsShortAr();
  void SetGUIDsShortAr(const QStringList& guids);
  // The string forms through a hidden editor: RTF keeps its formatting.
  int ExtractEntries(const QByteArray& rtf, bool bidder_only);
  int ReplaceEntries(QByteArray& rtf, bool bidder_only);
  // Removes the children named like the lower-case type name.
  void DeleteFromFolder(const TTextParamsFolder& folder);
  [[nodiscard]] bool IsTypeMatch(const QString& type_name) const;
  [[nodiscard]] QString PosOptsSection() const { return TypeName(); }
  [[nodiscard]] bool ReplaceEmptys() const { return FReplaceEmptys; }
  void SetReplaceEmptys(bool value) { FReplaceEmptys = value; }
  [[nodiscard]] bool DummyEntries() const { return FDummyEntries; }
  void SetDummyEntries(bool value) { FDummyEntries = value; }
  [[nodiscard]] const QString& LastFetchError() const { return FLastFetchError; }

  // --- The registry and class-wide functions.
  // The registered kind of that type name (ASCII case ignored); nullptr for an empty or unknown one.
  static const TTextParamsClass* FindForType(const QString& type_name);
  static const TTextParamsClass* FindForClass(const QString& class_name);
  // A new set of that type, nullptr when none is registered; the caller owns it.
  static std::unique_ptr<TTextParams> CreateForType(const QString& type_name);

  // A complement of a GAEB 2000 text: "[TA12 lead-in [value] tail]" ("TB" for the bidder). Lines
  // and columns count from 1 in the cleaned text.
  struct TTextVarInfo {
    bool Bidder = false;
    QString No;
    int32_t LineSpeechBegin = 0, LineSpeechEnd = 0, LineVarBegin = 0, LineVarEnd = 0;
    int32_t ColumnSpeechBegin = 0, ColumnVarBegin = 0, ColumnVarEnd = 0, ColumnSpeechEnd = 0;
  };
  // Removes the complement marks of `text` (with `mark` the value between apostrophes) and
  // reports each complement; a mark missing one of its brackets stays as it is.
  static std::vector<TTextVarInfo> GAEB2000TextVarInfos(QString& text, bool mark);
  // The same, answering the numbers with "A" or "B", joined by CR LF.
  static QString GAEB2000TextKNr(QString& text, bool mark);

  std::function<void(TTextParams&)> OnModify;
  std::function<void(TTextParams&)> OnDestroy;
  TOnGetPlainText OnGetPlainTextEntry;

 protected:
  bool FModified = false;
  bool FReplaceEmptys = false;
  bool FDummyEntries = false;
  QString FLastFetchError;
};

// Registry: adds a kind once (by class name); removes it. Start-up and shut-down only.
void RegisterTextParamsClass(const TTextParamsClass& cls);
void UnregisterTextParamsClass(const QString& class_name);
[[nodiscard]] std::vector<TTextParamsClass> RegisteredTextParamsClasses();

// Class-wide settings of the parameter kinds, set at start-up (and by the application's start-up)
// and read afterwards.
struct TextParamsSettings {
  uint8_t std_var_start = 1;       // first automatic gap number of text additions; start-up sets 60
  bool std_save_pos_opts = false;  // text additions written to the position options
  TTextParamsEditProc std_editor;  // editor of text additions
  TTextParamsEditProc stl_editor;  // editor of STLB-Bau complements
  // Source of the K-numbers of an STLB-Bau number: given the formatted number, the K-numbers one per
  // line. Kept for a catalogue service; nothing in the program registers one.
  std::function<QString(const QString& lib_no)> stl_get_kvar_nrs;
};
[[nodiscard]] TextParamsSettings& TextParamsConfig();
