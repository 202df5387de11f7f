// The building of a project as a tree of structures and rooms, with standard variables that every
// room may give its own formula (room variables), BQ positions assigned to rooms with a quantity
// formula, position groups, and media attached to rooms. Quantities are computed through the formula
// engine; formula failures never leave the model, they leave the value empty.
//
// Media copied into the project's media folder are named by stored text: such a name is resolved only
// below that folder, and nothing outside it is ever opened, copied over or deleted. Linked media may
// point anywhere; opening them is their purpose.
//
// Threading: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "foundation/Exceptions.h"
#include "foundation/Utils.GrphFct.h"
#include "foundation/Utils.ZVBtypes.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Tmp.h"

class Stream;
class TMathParser;
class TCustomMathParser;
struct TPVarRec;
class TProject;
class TRoom;
class TRoomList;
class TRoomStdVar;
class TRoomStdVarList;
class TRoomVar;
class TRoomVarList;
class TRoomPosGroup;
class TRoomPosGroupList;
class TRoomPos;
class TRoomPosList;
class TRoomMedia;
class TRoomMediaList;

using TRoomStdVarBase = TOPObjectTemplate<TRoomStdVar, TRoomStdVarList>;
using TRoomStdVarListBase = TOPObjListTemplatePar<TRoomStdVar, TRoomList>;
using TRoomVarBase = TOPObjectTemplate<TRoomVar, TRoomVarList>;
using TRoomVarListBase = TOPObjListTemplatePar<TRoomVar, TRoom>;
using TRoomPosGroupBase = TOPObjectTemplate<TRoomPosGroup, TRoomPosGroupList>;
using TRoomPosGroupListBase = TOPObjListTemplatePar<TRoomPosGroup, TRoomList>;
using TRoomPosBase = TOPObjectTemplate<TRoomPos, TRoomPosList>;
using TRoomPosListBase = TOPObjListTemplatePar<TRoomPos, TRoom>;
using TRoomMediaBase = TOPObjectTemplate<TRoomMedia, TRoomMediaList>;
using TRoomMediaListBase = TOPObjListTemplatePar<TRoomMedia, TRoom>;

enum TRoomVarFormulaKind : uint8_t { fkUnknown, fkTemplate, fkPreDefined };

// Progress of a walk: the object just done, the count done and the total.
using TProgressExEvent = std::function<void(TOPObjectBase* sender, int current, int maximum)>;

// ---------------------------------------------------------------------------------------------------
// Rooms and structures

class TRoom : public TOPObjHierTemplate<TRoom> {
  OP_CLASS(TRoom, TOPObjHierTemplate<TRoom>, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndProjectIDParentID"),
           OPIndexInfo(u"IndSortID", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FProjectID, OPFieldInfoDataKind(fdkGlobal), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 1))
  OP_FIELD(TOPIntegerField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPSmallIntField, FKind)
  OP_FIELD(TOPStringField, FNo, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FCap, OPFieldInfoSize(70))
  OP_FIELD(TOPMemoField, FText, OPFieldInfoLoadGroup(1), OPFieldInfoLoadKind(flkPaged))
  OP_FIELD(TOPMemoField, FNotice, OPFieldInfoLoadGroup(2), OPFieldInfoLoadKind(flkPaged))
  OP_FIELD(TOPStringField, FCreator, OPFieldInfoSize(20))
  OP_FIELD(TOPDateTimeField, FCreated)
  OP_FIELD(TOPStringField, FChanger, OPFieldInfoSize(20))
  OP_FIELD(TOPDateTimeField, FChanged)

 public:
  enum TRoomKind : uint8_t { rkUnknown, rkStruct, rkRoom };
  enum TNewRoomPossibility : uint8_t { nrpRoot, nrpAnchestor, nrpSibling, nrpChild };
  using TNewRoomPossibilities = TOPSet<TNewRoomPossibility>;

  struct TVarInfo {
    QString Descr;
    QString Name;
    QString Formula;
    QString QUnit;
    int32_t SortID = 0;
    int64_t ID = 0;
    TDouble Value;
    TRoomVarFormulaKind Kind = fkUnknown;
    bool FormulaFromRoom = false;  // the formula is the room's own
  };
  struct TPosInfo {
    QString No;
    QString Cap;
    int64_t PosID = 0;
    int64_t ID = 0;
    QString Formula;
    TDouble Quantity;
    QString Group;
    QString GroupCap;
    QString QUnit;
    TCurrency UP;
    TCurrency TP;
  };

  // A stored number outside the enumeration reads rkUnknown; rkUnknown is stored as null.
  [[nodiscard]] TRoomKind Kind_() const;
  void SetKind_(TRoomKind kind);
  [[nodiscard]] bool IsStruct() const { return Kind_() == rkStruct; }
  // Where a new item of `kind` may go relative to this one.
  [[nodiscard]] TNewRoomPossibilities GetIsNewItemPossible(TRoomKind kind) const;

  // The sub-lists, made and loaded on first use; owned by the room.
  [[nodiscard]] TRoomVarList* Vars();
  [[nodiscard]] TRoomPosList* PosList();
  [[nodiscard]] TRoomMediaList* Media();
  // The room list holding the tree, its project and its lists; nullptr outside one.
  [[nodiscard]] TRoomList* RoomList() const;
  [[nodiscard]] TProject* Project() const;
  [[nodiscard]] TRoomStdVarList* StdVars() const;
  [[nodiscard]] TRoomPosGroupList* PosGroups() const;

  [[nodiscard]] std::vector<TVarInfo> VarInfos();
  // The standard variables named (ignoring case; unknown names left out) with their values summed
  // over this room and the rooms below it.
  [[nodiscard]] std::vector<TVarInfo> GetVarSumInfos(const QStringList& names);
  // The positions of this room and the rooms below it; one entry per BQ position, quantities summed.
  [[nodiscard]] std::vector<TPosInfo> PosInfos();

  // Rooms only: recomputes the room variables, then the positions.
  void ReCalc();
  // Writes the room's own formula of a standard variable and posts it. The loaded room variables are
  // read again from storage first when the back end stores objects; without one they are kept.
  TRoomVar* SetFormula(int64_t std_var_id, const QString& formula);
  // Makes the thumbnails of the loaded media be read again, when the back end can give them back.
  void ReloadThumbs();

  // Lookups in storage; nothing is found without one.
  [[nodiscard]] static TOPPtr<TRoom> CreateRoom(TOPContext* context, int64_t id);
  static bool GetProjectID(TOPContext* context, int64_t room_id, int64_t& project_id);
  // The IDs of the room's ancestors, the root first.
  [[nodiscard]] static std::vector<int64_t> GetParentIDs(TOPContext* context, int64_t project_id, int64_t room_id);
  // The number of stored rooms of the project; for a room ID as text, that room with the rooms below.
  [[nodiscard]] static int GetRoomCount(TOPContext* context, int64_t project_id, const QString& room);
  [[nodiscard]] static QString GetRoomStrs(TRoomKind kind);

  void ItemRemoved(TOPObjectBase* child) override;
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override;

 private:
  // Owned as sub-lists.
  TRoomVarList* FVars = nullptr;
  TRoomPosList* FPosList = nullptr;
  TRoomMediaList* FMedia = nullptr;
};

class TRoomList : public TOPObjListTemplate<TRoom> {
  OP_CLASS(TRoomList, TOPObjListTemplate<TRoom>)

 public:
  // Made and loaded on first use; owned by the list.
  [[nodiscard]] TRoomStdVarList* StdVars();
  [[nodiscard]] TRoomPosGroupList* PosGroups();
  [[nodiscard]] TRoomStdVarList* StdVarsIfMade() const { return FStdVars; }
  [[nodiscard]] TRoomPosGroupList* PosGroupsIfMade() const { return FPosGroups; }
  [[nodiscard]] TProject* Project() const;
  // The IDs of the project's stored rooms in load order.
  [[nodiscard]] static std::vector<int64_t> GetRoomIDs(TOPContext* context, int64_t project_id);
  // Makes the thumbnails of the media of every loaded room be read again (see TRoom::ReloadThumbs).
  void RefreshThumbField();

  void ItemRemoved(TOPObjectBase* child) override;
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override;

 private:
  TRoomStdVarList* FStdVars = nullptr;      // owned as a sub-list
  TRoomPosGroupList* FPosGroups = nullptr;  // owned as a sub-list
};

// ---------------------------------------------------------------------------------------------------
// Variables

class TRoomStdVar : public TRoomStdVarBase {
  OP_CLASS(TRoomStdVar, TRoomStdVarBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndProjectID"),
           OPIndexInfo(u"IndSortID", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FProjectID, OPFieldInfoDataKind(fdkGlobal), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPIntegerField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPIntegerField, FKind)
  OP_FIELD(TOPStringField, FName, OPFieldInfoSize(64))
  OP_FIELD(TOPStringField, FDescr, OPFieldInfoSize(64))
  OP_FIELD(TOPStringField, FFormulaShort, OPFieldInfoSize(80))
  OP_FIELD(TOPMemoField, FFormulaLong)
  OP_FIELD(TOPMemoField, FFormula, OPFieldInfoDataKind(fdkPermeable))
  OP_FIELD(TOPFloatField, FValue_)
  OP_FIELD(TOPStringField, FUnit_, OPFieldInfoSize(20))
  OP_FIELD(TOPBooleanField, FEnabled)
  OP_FIELD(TOPSmallIntField, FFormulaKind)
  OP_FIELD(TOPMemoField, FNotice, OPFieldInfoLoadGroup(1))

 public:
  [[nodiscard]] TRoomVarFormulaKind FormulaKind() const;
  void SetFormulaKind(TRoomVarFormulaKind kind);
  [[nodiscard]] TRoom::TVarInfo VarInfo();
  // Whether the back end stores a room variable of this one; false without back end.
  [[nodiscard]] bool IsUsedAsRoomVar();

  void DeleteWithChildren(const TOPDeleteEvent& on_delete) override;
  void CalcFieldData(TOPField& field) override;
  void WritePermeableField(TOPField& field) override;
  void InitNew() override;
  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;
};

class TRoomStdVarList : public TRoomStdVarListBase {
  OP_CLASS(TRoomStdVarList, TRoomStdVarListBase)

 public:
  [[nodiscard]] TRoomStdVar* FindFromID(int64_t id);  // nullptr when absent
  [[nodiscard]] std::vector<TRoom::TVarInfo> VarInfos();
  void ReCalc();
};

class TRoomVar : public TRoomVarBase {
  OP_CLASS(TRoomVar, TRoomVarBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndParentIDVarID"))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPLargeIntField, FVarID, OPFieldInfoDataKind(fdkReference), OPFieldInfoIndex(1, 1))
  OP_FIELD(TOPStringField, FFormulaShort, OPFieldInfoSize(80))
  OP_FIELD(TOPMemoField, FFormulaLong)
  OP_FIELD(TOPMemoField, FFormula, OPFieldInfoDataKind(fdkPermeable))
  OP_FIELD(TOPFloatField, FValue_)
  OP_FIELD(TOPStringField, FUnit, OPFieldInfoSize(20), OPFieldInfoDataKind(fdkCalculated))

 public:
  // The standard variable of VarID in the room list above; nullptr outside one.
  [[nodiscard]] TRoomStdVar* StdVar() const;

  void CalcFieldData(TOPField& field) override;
  void WritePermeableField(TOPField& field) override;
  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;
};

class TRoomVarList : public TRoomVarListBase {
  OP_CLASS(TRoomVarList, TRoomVarListBase)

 public:
  [[nodiscard]] TRoomVar* FindFromStdVarID(int64_t id);  // nullptr when absent
  bool FindFromStdVarID(int64_t id, TRoomVar*& var);
  [[nodiscard]] TRoomStdVarList* StdVars() const;
  // The room variable of that standard variable (added when missing) with its formula written and
  // posted.
  TRoomVar* SetFormula(int64_t std_var_id, const QString& formula);
  void ReCalc();
};

// ---------------------------------------------------------------------------------------------------
// Positions and groups

class TRoomPosGroup : public TRoomPosGroupBase {
  OP_CLASS(TRoomPosGroup, TRoomPosGroupBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndProjectID"),
           OPIndexInfo(u"IndCap", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FProjectID, OPFieldInfoDataKind(fdkGlobal), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPStringField, FName, OPFieldInfoSize(10))
  OP_FIELD(TOPStringField, FCap, OPFieldInfoSize(80), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPMemoField, FNotice, OPFieldInfoLoadGroup(1), OPFieldInfoLoadKind(flkPaged))

 public:
  struct TGroupEntry {
    QString Cap;
    QString Name;
    TInt64 ID;
  };
  [[nodiscard]] TGroupEntry Entry() const;
};

class TRoomPosGroupList : public TRoomPosGroupListBase {
  OP_CLASS(TRoomPosGroupList, TRoomPosGroupListBase)

 public:
  [[nodiscard]] std::vector<TRoomPosGroup::TGroupEntry> Entries();
  [[nodiscard]] TRoomPosGroup* GetPosGroup(int64_t id);  // nullptr when absent
  [[nodiscard]] QString GetPosGroupStr(int64_t id);      // "" when absent
};

class TRoomPos : public TRoomPosBase {
  OP_CLASS(TRoomPos, TRoomPosBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndParentID"),
           OPIndexInfo(u"IndSortID", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPIntegerField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPStringField, FGroup, OPFieldInfoSize(10))
  OP_FIELD(TOPLargeIntField, FPosID, OPFieldInfoDataKind(fdkReference))
  OP_FIELD(TOPStringField, FFormulaShort, OPFieldInfoSize(80))
  OP_FIELD(TOPMemoField, FFormulaLong)
  OP_FIELD(TOPMemoField, FFormula, OPFieldInfoDataKind(fdkPermeable))
  OP_FIELD(TOPFloatField, FQuantity)
  OP_FIELD(TOPStringField, FPosNo, OPFieldInfoSize(20), OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPStringField, FPosCap, OPFieldInfoSize(70), OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPStringField, FPosUPUnit, OPFieldInfoSize(20), OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FPosUP, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FPosTP, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPSmallIntField, FLinkKind)
  OP_FIELD(TOPStringField, FGroupCap, OPFieldInfoSize(80), OPFieldInfoDataKind(fdkCalculated))

 public:
  // The group of the room list whose Name equals Group (ignoring case); nullptr when none.
  [[nodiscard]] TRoomPosGroup* PosGroup() const;
  [[nodiscard]] TRoom::TPosInfo PosInfo();
  [[nodiscard]] TRoom* Room() const;
  [[nodiscard]] TProject* Project() const;
  [[nodiscard]] TRoomStdVarList* StdVars() const;

  // PosNo, PosCap, PosUPUnit and PosUP come from the position's stored BQ item of the room's
  // project (below a room only); empty when there is none.
  void CalcFieldData(TOPField& field) override;
  void WritePermeableField(TOPField& field) override;
  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;

 private:
  void LoadItemFields();
};

class TRoomPosList : public TRoomPosListBase {
  OP_CLASS(TRoomPosList, TRoomPosListBase)

 public:
  // The positions in list order; with a group only those of that group (ignoring case).
  [[nodiscard]] std::vector<TRoom::TPosInfo> GetPosInfos(const QString& group);
  void ReCalc();
  // Renames the group of every stored position of the project in one transaction: the number of
  // positions changed, 0 without back end, -1 when the change failed and was rolled back.
  static int ChangePosGroup(TOPContext* context, int64_t project_id, const QString& old_name, const QString& new_name);
  [[nodiscard]] static bool IsGroupToPosAssigned(TOPContext* context, int64_t project_id, const QString& name);
  // Brings the room quantities of BQ position `pos_id` into the quantity lines of its view of
  // `calc_kind`: per room of the project holding the position, the line linked to the room takes
  // the rounded quantity as formula and value, or a new line is added for it. The formula is the
  // plain number ("1234.5"), never the display text. Nothing without a stored quantity-able
  // position. One transaction; a failure rolls it back and raises. `on_progress` (may be empty)
  // hears of every room visited, with the project's room count as maximum.
  static void SyncRoomPosQuantity(TOPContext* context, int64_t project_id, TInt64 pos_id, TBQItem::TCalcKind calc_kind,
                                  const TProgressExEvent& on_progress);
};

// ---------------------------------------------------------------------------------------------------
// The quantity calculator: evaluates the formulas of variables and positions, looking names up among
// the standard variables and the room's own variables. Made for one operation.

class TRoomQuantityCalculator {
 public:
  explicit TRoomQuantityCalculator(TRoomStdVar* std_var);
  explicit TRoomQuantityCalculator(TRoomPos* pos);
  explicit TRoomQuantityCalculator(TRoomVar* room_var);
  explicit TRoomQuantityCalculator(TRoomVarList* room_vars);
  ~TRoomQuantityCalculator();
  TRoomQuantityCalculator(const TRoomQuantityCalculator&) = delete;
  TRoomQuantityCalculator& operator=(const TRoomQuantityCalculator&) = delete;

  // Computes the formula of RoomVar, else StdVar, else RoomPos into its value.
  void Calc();
  // Two passes over the standard variables: template variables into the room's variables (made
  // when missing), the others into themselves.
  void CalcAll();
  [[nodiscard]] TMathParser& Parser();

  TRoomStdVarList* StdVars = nullptr;
  TRoomVarList* RoomVars = nullptr;
  TRoomStdVar* StdVar = nullptr;
  TRoomVar* RoomVar = nullptr;
  TRoomPos* RoomPos = nullptr;

 private:
  struct TSearchRec {
    TRoomStdVar* StdVar = nullptr;
    TRoomVar* RoomVar = nullptr;
    bool RoomVarSearched = false;
  };
  void CalcToField(const QString& formula, TOPField field);
  bool DoVarSearch(const QString& name, TPVarRec& rec);

  std::unique_ptr<TMathParser> FParser;
  std::unique_ptr<QHash<QString, TSearchRec>> FVars;  // upper-cased name -> entry; built on first look-up
};

// ---------------------------------------------------------------------------------------------------
// Media

class TRoomMedia : public TRoomMediaBase {
  OP_CLASS(TRoomMedia, TRoomMediaBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndParentID"),
           OPIndexInfo(u"IndSortID", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPIntegerField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPSmallIntField, FKind)
  OP_FIELD(TOPSmallIntField, FShowFlag)
  OP_FIELD(TOPStringField, FDescr, OPFieldInfoSize(60))
  OP_FIELD(TOPDateTimeField, FDateTime)
  OP_FIELD(TOPBlobField, FThumb)
  OP_FIELD(TOPMemoField, FNotice, OPFieldInfoLoadGroup(1))
  OP_FIELD(TOPBlobField, FData, OPFieldInfoLoadGroup(2), OPFieldInfoLoadKind(flkPaged))
  OP_FIELD(TOPSmallIntField, FFileKind)
  OP_FIELD(TOPStringField, FFileShort, OPFieldInfoSize(60))
  OP_FIELD(TOPMemoField, FFileLong)
  OP_FIELD(TOPMemoField, FFileName, OPFieldInfoDataKind(fdkPermeable))
  OP_FIELD(TOPMemoField, FKeys, OPFieldInfoLoadGroup(3))
  OP_FIELD(TOPBlobField, FHotSpots, OPFieldInfoLoadGroup(4))
  OP_FIELD(TOPIntegerField, FPrintWidth)
  OP_FIELD(TOPStringField, FFileType, OPFieldInfoSize(40), OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPLargeIntField, FFileSize, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPMemoField, FOrigNameMain, OPFieldInfoDataKind(fdkCalculated))

 public:
  enum TMediaKind : uint8_t { mkUnknown, mkGraphic, mkDoc };
  enum TMediaShowKind : uint8_t { mskNone, mskOnFirstPage };
  enum TMediaFileKind : uint8_t { mfkUnknown, mfkFile, mfkDirectory, mfkLink, mfkDirLink, mfkData };

  static constexpr int kThumbSize = 128;  // pixels of the larger side

  // Raised by the import with a German text naming the file or folder.
  class EMediaImportError : public Exception {
   public:
    using Exception::Exception;
  };
  // Raised when a medium is deleted whose stored name leaves the media folder: the record goes, no
  // file is touched.
  class EMediaPathError : public Exception {
   public:
    using Exception::Exception;
  };

  // The stored name split into its entries, with the folders it is resolved against.
  struct TMediaFileInfo {
    std::vector<QString> FEntries;  // FileName split at "|", empty parts kept; none for an empty name
    int64_t ID = 0;
    TMediaFileKind FileKind = mfkUnknown;
    TMediaKind MediaKind = mkUnknown;
    QString MediaDir;
    QString MediaLinkDir;

    [[nodiscard]] static TMediaFileInfo Create(TRoomMedia& medium);
    // The folder of a directory medium with a trailing "/"; for a copied folder only below MediaDir.
    [[nodiscard]] QString GetDirPath() const;
    // The file of the medium; for copied media only below MediaDir. Empty when there is none.
    [[nodiscard]] QString GetFilePath() const;
    [[nodiscard]] QString GetFirstEntry() const;
  };

  [[nodiscard]] TMediaKind Kind_() const;
  void SetKind_(TMediaKind kind);
  [[nodiscard]] TMediaShowKind ShowKind() const;
  void SetShowKind(TMediaShowKind kind);
  [[nodiscard]] TMediaFileKind FileKind_() const;
  void SetFileKind_(TMediaFileKind kind);
  [[nodiscard]] TMediaFileInfo FileInfo() { return TMediaFileInfo::Create(*this); }
  // The project's media folder, its project folder and the base of relative links; all empty
  // without context services or without a project.
  [[nodiscard]] QString MediaDir();
  [[nodiscard]] QString ProjectDir();
  [[nodiscard]] QString MediaLinkDir();
  [[nodiscard]] TRoom* Room() const;

  // Fills the medium from a file, a folder with its entry file, a link or a stream, and posts it.
  // Raises EMediaImportError for a missing or misplaced source, and the system's error when a copy
  // fails.
  void ImportMedia(TMediaFileKind kind, const QString& file_or_dir, const QString& dir_file, Stream* data,
                   bool entry_file_descr);
  // Writes the content to `target`.
  void ExportMedia(const QString& target);
  // Makes the thumbnail and sets Kind: mkGraphic for a picture (even one without thumbnail), else
  // mkDoc. Never raises for unreadable content.
  TMediaKind BuildThumb();
  // The content as a stream (a data medium's Data, the file otherwise); false when there is none or
  // it cannot be opened. The caller owns the stream.
  bool GetFileStream(std::unique_ptr<Stream>& stream, bool read_only);
  // The content as a picture; false when it is none. The caller owns the picture.
  bool GetGraphic(std::unique_ptr<TGraphic>& graphic);

  void DoDelete(const TOPDeleteEvent& on_delete) override;
  void DeleteWithChildren(const TOPDeleteEvent& on_delete) override;
  void CalcFieldData(TOPField& field) override;
  void WritePermeableField(TOPField& field) override;

 private:
  [[nodiscard]] int64_t ProjectIDForFolders() const;
  QString* FDeleteRefused = nullptr;  // set by DoDelete while it runs
};

class TRoomMediaList : public TRoomMediaListBase {
  OP_CLASS(TRoomMediaList, TRoomMediaListBase)

 public:
  using TGraphicEntry = std::pair<QString, int64_t>;  // description and ID

  // A new medium of the list, imported (the description from the file name) and posted.
  TRoomMedia* ImportMedia(TRoomMedia::TMediaFileKind kind, const QString& file_or_dir, const QString& dir_file,
                          Stream* data);
  TRoomMedia* ImportMedia(const QString& file, Stream* data);
  // Makes the thumbnails be read again, when the back end can give them back.
  void RefreshThumbField();
  // Adds at most `max` graphic media but `exclude_id`; the number added.
  int GetGraphicList(std::vector<TGraphicEntry>& list, int64_t exclude_id, int max);
  // Graphic media whose description matches `filter` ("*" and "?"; plain text matches where it is
  // contained). With `graphic` the first that gives a picture (and its hot spots with `add_data`),
  // else every match into `list`; false when nothing matched.
  bool CreateObjForGrphFilter(const QString& filter, bool graphic, bool add_data, int64_t& first_id,
                              std::unique_ptr<TGraphic>& picture, std::vector<TGraphicEntry>& list, QByteArray& data);
  bool CreateGraphicForFilter(const QString& filter, int64_t& id, bool add_data, std::unique_ptr<TGraphic>& picture,
                              QByteArray& data);
  bool CreateGraphicForID(int64_t id, bool add_data, std::unique_ptr<TGraphic>& picture, QByteArray& data);

  static bool GetFileInfo(TOPContext* context, int64_t id, TRoomMedia::TMediaFileInfo& info);
  static bool GetFileStream(TOPContext* context, int64_t id, std::unique_ptr<Stream>& stream, bool read_only);
  // Builds the thumbnail of every stored medium of the project (every project for a null ID).
  static void ActualizeThumbs(TOPContext* context, TInt64 project_id, const TProgressExEvent& on_progress);
};
