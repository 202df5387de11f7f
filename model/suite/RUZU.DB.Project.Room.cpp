/*
 * Keeps a project's tree of rooms with their variables, positions and media, and carries room
 * quantities into quantity lines. Writing a formula splits it into a short and a long field and
 * runs TRoomQuantityCalculator, which resolves names through the standard variables and, where it
 * has them, a room's own variables, then fills the value field. A medium stores a kind and a name,
 * which TMediaFileInfo turns into the path that import, export, thumbnails and deletion use. The
 * static functions work on temporary lists loaded by example or filter, and those that change
 * records do so in one transaction.
 */
#include "model/suite/RUZU.DB.Project.Room.h"
#include "model/internal/Lookups.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "formula/MParse.h"
#include "foundation/AtomicSave.h"
#include "foundation/DateTime.h"
#include "foundation/FormatSettings.h"
#include "foundation/Stream.h"
#include "foundation/Utils.FileTools.h"
#include "foundation/Utils.Masks.h"
#include "model/RUZU.DB.Project.BQ.QuantityLine.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "model/internal/MainThread.h"
#include "model/internal/MediaPaths.h"
#include "persistence/OP.Filter.h"
#include "persistence/RUZU.DB.Cfg.Path.h"

namespace {

using model::internal::ContainedPath;
using model::internal::IsRootedMediaName;

using model::internal::Example;
using model::internal::TemporaryList;

// Whether the back end keeps what is posted, so that a list read again gives its objects back.
bool StoresObjects(const TOPObjectBase& obj) {
  // A null provider accepts posts without keeping them. Callers drop data held in memory only when
  // this function returns true, because otherwise memory holds the sole copy.
  TOPProvider* provider = obj.Provider();
  return provider && !dynamic_cast<TOPNullProvider*>(provider);
}

// A formula text split into the short field (as much as it takes) and the long rest.
void WriteFormula(TOPField short_field, TOPField long_field, const QString& text, bool trim_rest) {
  // The head has to be a prefix of the text, as the rest is cut off by its length. If the short
  // field takes five characters, "L*B*H+2" is split into "L*B*H" and "+2", and JoinedFormula puts
  // the two together again.
  const QString head = short_field.AdjustStr(text);
  short_field.SetAsString(head);
  QString rest = text.mid(head.size());
  // Just the rest is trimmed. A blank at the end of the head may stand in the middle of the
  // formula, so it is kept.
  if (trim_rest) {
    while (!rest.isEmpty() && rest.back().isSpace()) rest.chop(1);
  }
  long_field.SetAsString(rest);
}

QString JoinedFormula(const TOPField& short_field, const TOPField& long_field) {
  return short_field.AsString() + long_field.AsString();
}

QString TrimmedRight(QString text) {
  while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
  return text;
}

// Null stays null and does not become 0, so that callers can tell "no value" from a value of zero.
TDouble RoundedFloat(const TOPField& field) { return field.IsNull() ? TDouble() : TDouble(field.AsRoundedFloat()); }

TCurrency RoundedCurrency(const TOPField& field) {
  return field.IsNull() ? TCurrency() : TCurrency(field.AsRoundedCurrency());
}

void AddTo(TDouble& sum, const TDouble& value) {
  // Null values are skipped, so a sum over nothing but null values stays null instead of turning
  // into 0.
  if (value.IsNull()) return;
  sum = TDouble(sum.Value() + value.Value());
}

void AddTo(TCurrency& sum, const TCurrency& value) {
  if (value.IsNull()) return;
  sum = TCurrency(sum.Value() + value.Value());
}

// The quantity decimals of the project for a unit; the fixed default without project.
bool QuantityDecs(TProject* project, const QString& unit, TOPDecs& decs) {
  // The decimals can differ by unit, so the caller passes the unit of the record. The constant
  // true lets a GetFieldDecs override return this call directly as "decimals are set".
  decs = TProject::GetDecs_(project, TProject::dkQuantity, 0, unit);
  return true;
}

// The German texts of the media.
QString TextFolderMissing(const QString& dir) { return QStringLiteral("Der Ordner \"%1\" existiert nicht!").arg(dir); }
QString TextFileMissing(const QString& file) { return QStringLiteral("Die Datei \"%1\" existiert nicht!").arg(file); }
QString TextFileNotInFolder(const QString& file, const QString& dir) {
  return QStringLiteral("Die Datei \"%1\" ist nicht in \"%2\" enthalten!").arg(file, dir);
}
QString TextUnknownFileKind() { return QStringLiteral("Unbekannte Dateiart!"); }
QString TextOutsideMediaFolder(const QString& name, const QString& dir) {
  return QStringLiteral(
             "Die gespeicherte Datei \"%1\" liegt nicht im Medienordner \"%2\"; es wurde keine Datei "
             "gelöscht.")
      .arg(name, dir);
}

// The local last-write time of a file or folder; empty on failure.
TDateTime LocalLastWrite(const QString& path, bool& ok) {
  const QFileInfo info(path);
  const QDateTime stamp = info.lastModified();
  // The caller has to look at ok, since the 0 returned on failure is itself a valid TDateTime.
  ok = info.exists() && stamp.isValid();
  if (!ok) return 0;
  const QDate d = stamp.date();
  const QTime t = stamp.time();
  // The date gives the whole days and the time of day the fraction: 18:00 adds 0.75.
  return EncodeDate(d.year(), d.month(), d.day()) + EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

// Saves a stream as the file `target` in blocks of 1 MiB, whole or not at all (an existing file stays
// as it was when the save fails).
void StreamToFile(Stream& source, const QString& target) {
  AtomicSaveStream out(target);
  // The caller may have read from the stream already, so the copy starts from the beginning in any
  // case.
  source.SetPosition(0);
  QByteArray block(1 << 20, Qt::Uninitialized);
  for (;;) {
    const int64_t n = source.Read(block.data(), block.size());
    if (n <= 0) break;
    // Just the n bytes read are written; the rest of the block is uninitialized or left from the
    // previous round. With full reads, 2.5 MiB pass as blocks of 1, 1 and 0.5 MiB.
    out.WriteBuffer(block.constData(), n);
  }
  out.Commit();
}

}  // namespace

// ===================================================================================================
// Rooms

TRoom::TRoomKind TRoom::Kind_() const {
  if (FKind().IsNull()) return rkUnknown;
  const int32_t n = FKind().AsInteger();
  // The range is checked before the cast, so a stored number outside the enumeration reads as
  // rkUnknown instead of becoming an invalid enumerator.
  return n >= rkUnknown && n <= rkRoom ? static_cast<TRoomKind>(n) : rkUnknown;
}

void TRoom::SetKind_(TRoomKind kind) {
  // Unknown is stored as null, which Kind_ reads back as rkUnknown.
  if (kind == rkUnknown) {
    FKind().Clear();
  } else {
    FKind().SetAsInteger(kind);
  }
}

// Tells where a new node of the given kind may be placed relative to this one. A structure node
// takes structures as root, sibling or child, and rooms as children. A room offers sibling places
// only, so by this rule nothing is placed below a room. An empty set means that the kind cannot be
// added here.
TRoom::TNewRoomPossibilities TRoom::GetIsNewItemPossible(TRoomKind kind) const {
  switch (Kind_()) {
    case rkStruct:
      if (kind == rkStruct) return {nrpRoot, nrpSibling, nrpChild};
      if (kind == rkRoom) return {nrpChild};
      return {};
    case rkRoom:
      if (kind == rkStruct || kind == rkRoom) return {nrpSibling};
      return {};
    default:
      return {};
  }
}

TRoomVarList* TRoom::Vars() {
  assert(model::internal::OnMainThread());
  // FVars stays nullptr until the first call. Code that must not cause a load, such as SetFormula
  // or EnumSubs without must_allocate, reads the pointer itself.
  return GetLoadedSubList(FVars);
}

TRoomPosList* TRoom::PosList() {
  assert(model::internal::OnMainThread());
  return GetLoadedSubList(FPosList);
}

TRoomMediaList* TRoom::Media() {
  assert(model::internal::OnMainThread());
  return GetLoadedSubList(FMedia);
}

TRoomList* TRoom::RoomList() const { return static_cast<TRoomList*>(GetSpecialParent(TRoomList::ClassType())); }

TProject* TRoom::Project() const { return static_cast<TProject*>(GetSpecialParent(TProject::ClassType())); }

TRoomStdVarList* TRoom::StdVars() const {
  TRoomList* list = RoomList();
  return list ? list->StdVars() : nullptr;
}

TRoomPosGroupList* TRoom::PosGroups() const {
  TRoomList* list = RoomList();
  return list ? list->PosGroups() : nullptr;
}

std::vector<TRoom::TVarInfo> TRoom::VarInfos() {
  TRoomStdVarList* std_vars = StdVars();
  if (!std_vars) return {};
  // Starts from the standard variables, in their order, and lays the room's own data over them.
  // With the standard formula "2.5" and the room formula "3", the entry shows "3" and has
  // FormulaFromRoom set.
  std::vector<TVarInfo> infos = std_vars->VarInfos();
  for (TVarInfo& info : infos) {
    // A room can replace template variables only; entries of other kinds keep the data of the
    // standard variable.
    if (info.Kind != fkTemplate) continue;
    TRoomVar* var = Vars()->FindFromStdVarID(info.ID);
    if (!var) continue;
    const QString formula = TrimmedRight(var->FFormula().AsString());
    if (!formula.isEmpty()) {
      info.Formula = formula;
      info.FormulaFromRoom = true;
    }
    // The room's value counts even if its formula is blank, because Calc then evaluates the
    // standard formula for the room. It may be null, and it replaces the standard value in that
    // case too.
    info.Value = RoundedFloat(var->FValue_());
  }
  return infos;
}

// Sums the named variables over this node and the rooms below it. The result follows the order of
// names; blank and unknown names are left out, so it can be shorter than the input. A name given
// twice yields two entries, both filled from one record in `used`.
std::vector<TRoom::TVarInfo> TRoom::GetVarSumInfos(const QStringList& names) {
  std::vector<TVarInfo> infos;
  TRoomStdVarList* std_vars = StdVars();
  if (names.isEmpty() || !std_vars) return infos;
  struct TStdVar {
    int64_t ID;
    TDouble Value;
    // Indexes rather than pointers, since `infos` still grows while they are collected and may
    // move its elements.
    std::vector<size_t> Infos;
  };
  std::vector<TStdVar> used;
  for (const QString& raw : names) {
    const QString name = raw.trimmed();
    if (name.isEmpty()) continue;
    auto* var = static_cast<TRoomStdVar*>(std_vars->Locate(QStringLiteral("Name"), name, {oploCaseInsensitive}));
    if (!var) continue;
    TVarInfo info = var->VarInfo();
    // The standard value must not enter the sum by itself; adding starts from null.
    info.Value = TDouble();
    infos.push_back(info);
    const int64_t id = var->FID().AsLargeInt();
    auto it = std::find_if(used.begin(), used.end(), [&](const TStdVar& s) { return s.ID == id; });
    if (it == used.end()) {
      used.push_back({id, RoundedFloat(var->FValue_()), {}});
      // push_back may have moved the elements, so the iterator is taken anew.
      it = used.end() - 1;
    }
    it->Infos.push_back(infos.size() - 1);
  }
  std::sort(used.begin(), used.end(), [](const TStdVar& a, const TStdVar& b) { return a.ID < b.ID; });
  for (TRoom* room = this; room; room = room->Next()) {
    // Next() walks the tree with each node before its children, so the nodes below this one follow
    // it without a gap and the first one outside ends the walk. For A with rooms R1 and R2,
    // followed by B, it visits A, R1 and R2 and stops at B.
    if (room != this && !GetIsAncestorFrom(room)) break;
    if (room->Kind_() != rkRoom) continue;
    for (const TStdVar& s : used) {
      for (const size_t i : s.Infos) {
        TVarInfo& info = infos[i];
        if (info.Kind == fkTemplate) {
          TRoomVar* var = room->Vars()->FindFromStdVarID(s.ID);
          if (!var) continue;
          // Once a room has a formula of its own, no single formula describes the sum, so the
          // standard formula is no longer shown.
          if (!var->FFormula().IsNull() && !var->FFormula().AsString().isEmpty()) info.Formula.clear();
          AddTo(info.Value, RoundedFloat(var->FValue_()));
        } else if (info.Kind == fkPreDefined) {
          // A predefined variable has no value per room, so its standard value is added once for
          // each room: 2.5 over four rooms gives 10.
          AddTo(info.Value, s.Value);
        }
      }
    }
  }
  return infos;
}

std::vector<TRoom::TPosInfo> TRoom::PosInfos() {
  std::vector<TPosInfo> infos;
  for (TRoom* room = this; room; room = room->Next()) {
    if (room != this && !GetIsAncestorFrom(room)) break;
    if (room->Kind_() != rkRoom) continue;
    for (TRoomPos* pos = room->PosList()->FirstChild(); pos; pos = pos->NextSibling()) {
      // Positions without an item ID share the key 0 and are therefore merged with each other.
      const int64_t pos_id = pos->FPosID().IsNull() ? 0 : pos->FPosID().AsLargeInt();
      bool merged = false;
      for (TPosInfo& info : infos) {
        if (info.PosID != pos_id) continue;
        // Only quantity and total price are summed. Number, caption, formula and group remain
        // those of the first position found for the item. Quantities of 3 and 4.5 in two rooms
        // give one entry with 7.5.
        AddTo(info.Quantity, RoundedFloat(pos->FQuantity()));
        AddTo(info.TP, RoundedCurrency(pos->FPosTP()));
        merged = true;
      }
      if (!merged) infos.push_back(pos->PosInfo());
    }
  }
  return infos;
}

void TRoom::ReCalc() {
  if (Kind_() != rkRoom) return;
  Vars()->ReCalc();
  PosList()->ReCalc();
}

TRoomVar* TRoom::SetFormula(int64_t std_var_id, const QString& formula) {
  // Read the variables again only when the back end gives them back; a back end that stores
  // nothing would leave the room without its variables.
  if (FVars && StoresObjects(*this)) {
    // Every TRoomVar pointer that the caller took from the old list is invalid after this. The
    // pointer returned below comes from the list read anew.
    FVars->Free();
    FVars = nullptr;
  }
  return Vars()->SetFormula(std_var_id, formula);
}

void TRoom::ReloadThumbs() {
  // Looks at FMedia, not Media(): a list that was never loaded has no stale thumbnails and need
  // not be loaded for this.
  if (FMedia) FMedia->RefreshThumbField();
}

TOPPtr<TRoom> TRoom::CreateRoom(TOPContext* context, int64_t id) {
  TOPPtr<TRoomList> list = TemporaryList<TRoomList>(context);
  TOPPtr<TRoom> example = Example<TRoom>();
  // The fields set in the example are the search conditions, while fields left unset do not
  // restrict the result.
  example->FID().SetAsLargeInt(id);
  list->Load(example.get(), foAnd);
  TRoom* room = list->FirstChild();
  if (!room) return nullptr;
  // Without Detach the room would be freed together with the temporary list. After it, the
  // returned pointer is the owner.
  room->Detach();
  return TOPPtr<TRoom>(room);
}

bool TRoom::GetProjectID(TOPContext* context, int64_t room_id, int64_t& project_id) {
  TOPPtr<TRoomList> list = TemporaryList<TRoomList>(context);
  // Only these two fields are needed, so the rest of the record is not read. On false, project_id
  // is left as the caller set it.
  list->SetFieldsOverride({QStringLiteral("ID"), QStringLiteral("ProjectID")});
  TOPPtr<TRoom> example = Example<TRoom>();
  example->FID().SetAsLargeInt(room_id);
  list->Load(example.get(), foAnd);
  const TRoom* room = list->FirstChild();
  if (!room || room->FProjectID().IsNull()) return false;
  project_id = room->FProjectID().AsLargeInt();
  return true;
}

std::vector<int64_t> TRoom::GetParentIDs(TOPContext* context, int64_t project_id, int64_t room_id) {
  std::vector<int64_t> ids;
  // Climbs one level per query. For room 9 in floor 4 of house 1 it collects 4, then 1, and the
  // reversal at the end gives {1, 4}: outermost first, without the room itself.
  int64_t next = room_id;
  for (;;) {
    TOPPtr<TRoomList> list = TemporaryList<TRoomList>(context);
    list->SetFieldsOverride({QStringLiteral("ID"), QStringLiteral("ParentID")});
    TOPPtr<TRoom> example = Example<TRoom>();
    example->FID().SetAsLargeInt(next);
    example->FProjectID().SetAsLargeInt(project_id);
    list->Load(example.get(), foAnd);
    const TRoom* room = list->FirstChild();
    // Reaching a root or a record that is not stored in this project ends the climb; what was
    // collected so far is returned.
    if (!room || room->FParentID().IsNull()) break;
    next = room->FParentID().AsLargeInt();
    // A stored cycle ends the walk instead of running forever.
    if (std::find(ids.begin(), ids.end(), next) != ids.end() || next == room_id) break;
    ids.push_back(next);
  }
  std::reverse(ids.begin(), ids.end());
  return ids;
}

int TRoom::GetRoomCount(TOPContext* context, int64_t project_id, const QString& room) {
  TOPProvider* provider = context ? context->GetProvider() : nullptr;
  if (!provider) return 0;
  bool is_id = false;
  const qlonglong room_id = room.trimmed().toLongLong(&is_id);
  // Text that is not a number asks for the whole project, which the provider counts without
  // loading rooms. Structure nodes are records of the same class and are counted too.
  if (!is_id) {
    TOPPtr<TRoom> example = Example<TRoom>();
    example->FProjectID().SetAsLargeInt(project_id);
    return provider->ObjCount(*example, foAnd);
  }
  // The room with every room below it, level by level.
  int count = 0;
  std::vector<int64_t> level{room_id};
  bool first = true;
  while (!level.empty()) {
    std::vector<int64_t> next;
    for (const int64_t id : level) {
      TOPPtr<TRoomList> list = TemporaryList<TRoomList>(context);
      list->SetFieldsOverride({QStringLiteral("ID")});
      TOPPtr<TRoom> example = Example<TRoom>();
      example->FProjectID().SetAsLargeInt(project_id);
      // The first round looks the room up by its own ID, so an ID that is not stored gives 0.
      // Later rounds look for the children of the previous level. A room with two children, one of
      // which has three, counts 1 + 2 + 3 = 6.
      if (first) {
        example->FID().SetAsLargeInt(id);
      } else {
        example->FParentID().SetAsLargeInt(id);
      }
      list->Load(example.get(), foAnd);
      for (const TRoom* r = list->FirstChild(); r; r = r->NextSibling()) {
        ++count;
        if (count > 1000000) return count;  // a stored cycle
        next.push_back(r->FID().AsLargeInt());
      }
    }
    first = false;
    level = std::move(next);
  }
  return count;
}

QString TRoom::GetRoomStrs(TRoomKind kind) {
  switch (kind) {
    case rkStruct:
      return QStringLiteral("S");
    case rkRoom:
      return QStringLiteral("Raum");
    default:
      return QStringLiteral("?");
  }
}

void TRoom::ItemRemoved(TOPObjectBase* child) {
  // The cached pointer is dropped when its list leaves the room; otherwise the next call of
  // Vars(), PosList() or Media() would hand out a dangling pointer.
  if (child == FVars) FVars = nullptr;
  if (child == FPosList) FPosList = nullptr;
  if (child == FMedia) FMedia = nullptr;
  TOPObjHierTemplate<TRoom>::ItemRemoved(child);
}

bool TRoom::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  switch (index) {
    case 0:
      child = must_allocate ? Vars() : FVars;
      return true;
    case 1:
      child = must_allocate ? PosList() : FPosList;
      return true;
    case 2:
      child = must_allocate ? Media() : FMedia;
      return true;
    default:
      // The base class counts its children from 0, after the three above. Another sub-list here
      // needs its own case and a larger shift.
      return TOPObjHierTemplate<TRoom>::EnumSubs(index - 3, child, must_allocate);
  }
}

// ===================================================================================================
// Room list

TRoomStdVarList* TRoomList::StdVars() {
  assert(model::internal::OnMainThread());
  return GetLoadedSubList(FStdVars);
}

TRoomPosGroupList* TRoomList::PosGroups() {
  assert(model::internal::OnMainThread());
  return GetLoadedSubList(FPosGroups);
}

TProject* TRoomList::Project() const { return static_cast<TProject*>(GetSpecialParent(TProject::ClassType())); }

std::vector<int64_t> TRoomList::GetRoomIDs(TOPContext* context, int64_t project_id) {
  TOPPtr<TRoomList> list = TemporaryList<TRoomList>(context);
  list->SetFieldsOverride({QStringLiteral("ID")});
  // The order of the IDs carries no meaning for the callers, which use them only to build filters,
  // so sorting is left out.
  list->SetIsPreventSort(true);
  TOPPtr<TRoom> example = Example<TRoom>();
  example->FProjectID().SetAsLargeInt(project_id);
  list->Load(example.get(), foAnd);
  std::vector<int64_t> ids;
  for (const TRoom* room = list->FirstChild(); room; room = room->NextSibling()) {
    ids.push_back(room->FID().AsLargeInt());
  }
  return ids;
}

void TRoomList::RefreshThumbField() {
  // Only rooms already in memory; nothing is loaded for this.
  const std::function<void(TOPObject*)> visit = [&](TOPObject* first) {
    for (TOPObject* node = first; node; node = node->NextSibling()) {
      static_cast<TRoom*>(node)->ReloadThumbs();
      visit(node->GetFirstChildIfLoaded());
    }
  };
  visit(GetFirstChildIfLoaded());
}

void TRoomList::ItemRemoved(TOPObjectBase* child) {
  if (child == FStdVars) FStdVars = nullptr;
  if (child == FPosGroups) FPosGroups = nullptr;
  TOPObjListTemplate<TRoom>::ItemRemoved(child);
}

bool TRoomList::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  switch (index) {
    case 0:
      child = must_allocate ? StdVars() : FStdVars;
      return true;
    case 1:
      child = must_allocate ? PosGroups() : FPosGroups;
      return true;
    default:
      // The shift equals the number of cases above and has to change along with them.
      return TOPObjListTemplate<TRoom>::EnumSubs(index - 2, child, must_allocate);
  }
}

// ===================================================================================================
// Standard variables

TRoomVarFormulaKind TRoomStdVar::FormulaKind() const {
  if (FFormulaKind().IsNull()) return fkUnknown;
  const int32_t n = FFormulaKind().AsInteger();
  // As for the room kind, a number outside the enumeration reads as unknown.
  return n >= fkUnknown && n <= fkPreDefined ? static_cast<TRoomVarFormulaKind>(n) : fkUnknown;
}

void TRoomStdVar::SetFormulaKind(TRoomVarFormulaKind kind) {
  if (kind == fkUnknown) {
    FFormulaKind().Clear();
  } else {
    FFormulaKind().SetAsInteger(kind);
  }
}

TRoom::TVarInfo TRoomStdVar::VarInfo() {
  TRoom::TVarInfo info;
  info.Descr = FDescr().AsString();
  info.Name = FName().AsString();
  info.Formula = FFormula().AsString();
  info.QUnit = FUnit_().AsString();
  info.SortID = FSortID().IsNull() ? 0 : FSortID().AsInteger();
  // Sort number and ID show 0 when they are null, whereas Value stays null, so an uncalculated
  // variable can be told from one with value 0.
  info.ID = FID().IsNull() ? 0 : FID().AsLargeInt();
  info.Value = RoundedFloat(FValue_());
  info.Kind = FormulaKind();
  info.FormulaFromRoom = false;
  return info;
}

bool TRoomStdVar::IsUsedAsRoomVar() {
  TOPProvider* provider = Provider();
  if (!provider || FID().IsNull()) return false;
  TOPPtr<TRoomVar> example = Example<TRoomVar>();
  // The search covers the room variables of all rooms that the back end holds. A variable without
  // ID cannot be referred to yet, so it counts as unused.
  example->FVarID().SetAsLargeInt(FID().AsLargeInt());
  return provider->Exists(*example, foAnd);
}

void TRoomStdVar::DeleteWithChildren(const TOPDeleteEvent& on_delete) {
  // The room variables that refer to this one by VarID are deleted first, so that none is left
  // pointing to a variable that is gone.
  if (TOPProvider* provider = Provider(); provider && !FID().IsNull()) {
    TOPPtr<TRoomVar> example = Example<TRoomVar>();
    example->FVarID().SetAsLargeInt(FID().AsLargeInt());
    provider->Delete(*example, foAnd);
  }
  TRoomStdVarBase::DeleteWithChildren(on_delete);
}

void TRoomStdVar::CalcFieldData(TOPField& field) {
  TRoomStdVarBase::CalcFieldData(field);
  // The formula is not a stored column. It is put together from its two parts when read, and
  // WritePermeableField splits it again when written.
  if (field == FFormula()) field.SetAsString(JoinedFormula(FFormulaShort(), FFormulaLong()));
}

void TRoomStdVar::WritePermeableField(TOPField& field) {
  TRoomStdVarBase::WritePermeableField(field);
  if (!(field == FFormula())) return;
  const QString text = field.AsString();
  WriteFormula(FFormulaShort(), FFormulaLong(), text, true);
  try {
    // Empty text clears the value at once. Other text is evaluated, and CalcToField turns a parse
    // failure into an empty value, so assigning a faulty formula raises nothing here.
    if (text.isEmpty()) {
      FValue_().Clear();
    } else {
      TRoomQuantityCalculator(this).Calc();
    }
  } catch (const Exception&) {
    // A formula failure leaves the value as the calculation left it.
  }
}

void TRoomStdVar::InitNew() {
  TRoomStdVarBase::InitNew();
  // New variables are templates, the kind for which each room gets its own variable in CalcAll.
  SetFormulaKind(fkTemplate);
  FEnabled().SetAsBoolean(true);
}

bool TRoomStdVar::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  if (field == FValue_()) {
    TRoomStdVarList* list = Parent();
    // A variable outside a list, or a list outside a room tree, has no project; the decimals then
    // come from the default without project.
    TRoomList* rooms = list ? list->Parent() : nullptr;
    return QuantityDecs(rooms ? rooms->Project() : nullptr, FUnit_().AsString(), decs);
  }
  return TRoomStdVarBase::GetFieldDecs(field, decs);
}

TRoomStdVar* TRoomStdVarList::FindFromID(int64_t id) {
  // The explicit qlonglong fixes the type inside the QVariant, since int64_t is a different
  // built-in type on some platforms.
  return static_cast<TRoomStdVar*>(Locate(QStringLiteral("ID"), QVariant::fromValue<qlonglong>(id)));
}

std::vector<TRoom::TVarInfo> TRoomStdVarList::VarInfos() {
  std::vector<TRoom::TVarInfo> infos;
  for (TRoomStdVar* var = FirstChild(); var; var = var->NextSibling()) infos.push_back(var->VarInfo());
  return infos;
}

void TRoomStdVarList::ReCalc() {
  if (!FirstChild()) return;
  // The first variable only serves to reach the list: the constructor takes its parent, and
  // CalcAll then sets StdVar for every variable in turn.
  TRoomQuantityCalculator(FirstChild()).CalcAll();
}

// ===================================================================================================
// Room variables

TRoomStdVar* TRoomVar::StdVar() const {
  // Gives nullptr for a variable outside a room, for one without VarID and for an ID that the
  // standard variables do not contain. Callers have to expect this.
  TRoomVarList* list = Parent();
  TRoomStdVarList* std_vars = list ? list->StdVars() : nullptr;
  if (!std_vars || FVarID().IsNull()) return nullptr;
  return std_vars->FindFromID(FVarID().AsLargeInt());
}

void TRoomVar::CalcFieldData(TOPField& field) {
  TRoomVarBase::CalcFieldData(field);
  if (field == FFormula()) {
    field.SetAsString(JoinedFormula(FFormulaShort(), FFormulaLong()));
  } else if (field == FUnit()) {
    if (TRoomStdVar* std_var = StdVar()) {
      const TOPField unit = std_var->FUnit_();
      // The unit belongs to the standard variable and is only shown here. AssignLoading puts it in
      // as a loaded value, not as a change to this record.
      field.AssignLoading(&unit);
    }
  }
}

void TRoomVar::WritePermeableField(TOPField& field) {
  TRoomVarBase::WritePermeableField(field);
  if (!(field == FFormula())) return;
  WriteFormula(FFormulaShort(), FFormulaLong(), field.AsString(), true);
  try {
    // Unlike for a standard variable, empty text does not clear the value: Calc then falls back to
    // the standard formula.
    TRoomQuantityCalculator(this).Calc();
  } catch (const Exception&) {
    // As for a standard variable.
  }
}

bool TRoomVar::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  if (field == FValue_()) {
    TRoomVarList* list = Parent();
    TRoom* room = list ? list->Parent() : nullptr;
    return QuantityDecs(room ? room->Project() : nullptr, FUnit().AsString(), decs);
  }
  return TRoomVarBase::GetFieldDecs(field, decs);
}

TRoomVar* TRoomVarList::FindFromStdVarID(int64_t id) {
  return static_cast<TRoomVar*>(Locate(QStringLiteral("VarID"), QVariant::fromValue<qlonglong>(id)));
}

bool TRoomVarList::FindFromStdVarID(int64_t id, TRoomVar*& var) {
  TRoomVar* found = FindFromStdVarID(id);
  // On a miss the caller's pointer keeps its previous value, so the result has to be checked
  // first.
  if (found) var = found;
  return found != nullptr;
}

TRoomStdVarList* TRoomVarList::StdVars() const {
  TRoom* room = Parent();
  return room ? room->StdVars() : nullptr;
}

TRoomVar* TRoomVarList::SetFormula(int64_t std_var_id, const QString& formula) {
  TRoomVar* var = FindFromStdVarID(std_var_id);
  if (!var) {
    var = Add();
    // The link must be set before the formula, since writing the formula calculates at once and
    // finds the standard variable through VarID.
    var->FVarID().SetAsLargeInt(std_var_id);
  }
  var->FFormula().SetAsString(formula);
  // The calculation started by the assignment does not post a record that is already being
  // changed, so formula and value are stored together here.
  var->Post();
  return var;
}

void TRoomVarList::ReCalc() {
  TRoom* room = Parent();
  if (!room || room->Kind_() != TRoom::rkRoom) return;
  try {
    // CalcAll also adds a room variable for each template variable that the room lacks, so a
    // recalculation can create records and not just change values.
    TRoomQuantityCalculator(this).CalcAll();
  } catch (const Exception&) {
    // Recalculation never raises; failing formulas left their values empty.
  }
}

// ===================================================================================================
// Position groups

TRoomPosGroup::TGroupEntry TRoomPosGroup::Entry() const {
  // A group without ID gives a null TInt64 instead of 0, unlike the IDs in the variable and
  // position infos.
  return {FCap().AsString(), FName().AsString(), FID().IsNull() ? TInt64() : TInt64(FID().AsLargeInt())};
}

std::vector<TRoomPosGroup::TGroupEntry> TRoomPosGroupList::Entries() {
  std::vector<TRoomPosGroup::TGroupEntry> entries;
  for (const TRoomPosGroup* g = FirstChild(); g; g = g->NextSibling()) entries.push_back(g->Entry());
  return entries;
}

TRoomPosGroup* TRoomPosGroupList::GetPosGroup(int64_t id) {
  return static_cast<TRoomPosGroup*>(Locate(QStringLiteral("ID"), QVariant::fromValue<qlonglong>(id)));
}

QString TRoomPosGroupList::GetPosGroupStr(int64_t id) {
  const TRoomPosGroup* group = GetPosGroup(id);
  // An unknown ID gives an empty string, so this text alone does not tell whether the group
  // exists.
  return group ? group->FName().AsString() : QString();
}

// ===================================================================================================
// Positions

TRoom* TRoomPos::Room() const {
  TRoomPosList* list = Parent();
  return list ? list->Parent() : nullptr;
}

TProject* TRoomPos::Project() const {
  TRoom* room = Room();
  return room ? room->Project() : nullptr;
}

TRoomStdVarList* TRoomPos::StdVars() const {
  TRoom* room = Room();
  return room ? room->StdVars() : nullptr;
}

TRoomPosGroup* TRoomPos::PosGroup() const {
  TRoom* room = Room();
  TRoomList* rooms = room ? room->RoomList() : nullptr;
  if (!rooms) return nullptr;
  // A position stores the name of its group, not an ID. The match ignores case and takes the first
  // group with that name. Renaming a group therefore has to change its positions as well, which
  // ChangePosGroup does.
  const QString group = FGroup().AsString();
  for (TRoomPosGroup* g = rooms->PosGroups()->FirstChild(); g; g = g->NextSibling()) {
    if (g->FName().AsString().compare(group, Qt::CaseInsensitive) == 0) return g;
  }
  return nullptr;
}

TRoom::TPosInfo TRoomPos::PosInfo() {
  TRoom::TPosInfo info;
  info.ID = FID().IsNull() ? 0 : FID().AsLargeInt();
  info.PosID = FPosID().IsNull() ? 0 : FPosID().AsLargeInt();
  info.No = FPosNo().AsString();
  info.Cap = FPosCap().AsString();
  info.Formula = FFormula().AsString();
  info.Group = FGroup().AsString();
  info.GroupCap = FGroupCap().AsString();
  info.Quantity = RoundedFloat(FQuantity());
  info.QUnit = FPosUPUnit().AsString();
  info.UP = RoundedCurrency(FPosUP());
  info.TP = RoundedCurrency(FPosTP());
  return info;
}

void TRoomPos::CalcFieldData(TOPField& field) {
  TRoomPosBase::CalcFieldData(field);
  if (field == FFormula()) {
    field.SetAsString(JoinedFormula(FFormulaShort(), FFormulaLong()));
  } else if (field == FPosNo() || field == FPosCap() || field == FPosUPUnit() || field == FPosUP()) {
    // The four fields come from the same item, so a request for one of them fills all.
    LoadItemFields();
  } else if (field == FPosTP()) {
    // Without quantity or unit price the total stays null rather than 0.
    if (FQuantity().IsNull() || FPosUP().IsNull()) return;
    try {
      // The product is formed from the rounded quantity and the rounded unit price, so it agrees
      // with the figures shown: 2.5 at 12.40 gives 31.00. A conversion or product that raises
      // leaves the total empty.
      const Currency quantity = Currency::FromDouble(FQuantity().AsRoundedFloat());
      field.SetAsCurrency(quantity * FPosUP().AsRoundedCurrency());
    } catch (const Exception&) {
      field.Clear();
    }
  } else if (field == FGroupCap()) {
    if (const TRoomPosGroup* group = PosGroup()) field.SetAsString(group->FCap().AsString());
  }
}

void TRoomPos::LoadItemFields() {
  const TRoom* room = Room();
  if (!room) return;
  // One load gives all four; each is set as loaded, so reading the others asks nothing more.
  TOPPtr<TBQItemList> list(TBQItemList::Create(nullptr, Context()));
  // Just the fields that are shown are read, since this runs for each position whose item data is
  // requested.
  list->SetFieldsOverride(
      {QStringLiteral("No"), QStringLiteral("Cap"), QStringLiteral("UPUnit"), QStringLiteral("Estimate_UP")});
  TOPPtr<TBQItem> example(TBQItem::Create(nullptr, nullptr));
  // A null ID is searched as 0. Left unset, it would be no condition at all, and any item of the
  // project could match.
  example->FID().SetAsLargeInt(FPosID().IsNull() ? 0 : FPosID().AsLargeInt());
  example->FProjectID().SetAsLargeInt(room->FProjectID().IsNull() ? 0 : room->FProjectID().AsLargeInt());
  list->Load(example.get(), foAnd);
  TBQItem* item = list->FirstChild();
  // If the item is not found, the four fields stay as they were and no error is raised.
  if (!item) return;
  const std::pair<TOPField, TOPField> pairs[] = {{FPosNo(), item->FNo()},
                                                 {FPosCap(), item->FCap()},
                                                 {FPosUPUnit(), item->FUPUnit()},
                                                 {FPosUP(), item->FieldByName(QStringLiteral("Estimate_UP"))}};
  for (const auto& [own, source] : pairs) TOPField(own).AssignLoading(&source);
}

void TRoomPos::WritePermeableField(TOPField& field) {
  TRoomPosBase::WritePermeableField(field);
  if (!(field == FFormula())) return;
  // Trimming comes first, so a formula of nothing but blanks counts as empty and clears the
  // quantity.
  const QString text = TrimmedRight(field.AsString());
  WriteFormula(FFormulaShort(), FFormulaLong(), text, true);
  try {
    if (text.isEmpty()) {
      FQuantity().Clear();
    } else if (TRoomStdVarList* std_vars = StdVars(); std_vars && std_vars->FirstChild()) {
      TRoomQuantityCalculator(this).Calc();
    }
  } catch (const Exception&) {
    // A failing formula leaves the quantity as the calculation left it.
  }
}

bool TRoomPos::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  if (field == FPosUP()) {
    decs = TProject::GetDecs_(Project(), TProject::dkUP, 0, QString());
    return true;
  }
  if (field == FPosTP()) {
    decs = TProject::GetDecs_(Project(), TProject::dkTP, 0, QString());
    return true;
  }
  // The quantity follows the unit of the item, while the prices above have decimals of their own
  // that do not depend on the unit.
  if (field == FQuantity()) return QuantityDecs(Project(), FPosUPUnit().AsString(), decs);
  return TRoomPosBase::GetFieldDecs(field, decs);
}

std::vector<TRoom::TPosInfo> TRoomPosList::GetPosInfos(const QString& group) {
  std::vector<TRoom::TPosInfo> infos;
  for (TRoomPos* pos = FirstChild(); pos; pos = pos->NextSibling()) {
    // An empty group name switches the filter off and gives all positions of the room.
    if (!group.isEmpty() && pos->FGroup().AsString().compare(group, Qt::CaseInsensitive) != 0) continue;
    infos.push_back(pos->PosInfo());
  }
  return infos;
}

void TRoomPosList::ReCalc() {
  TRoom* room = Parent();
  if (!room || !FirstChild()) return;
  try {
    // One calculator serves all positions, so the parser and the table of variable names are built
    // only once.
    TRoomQuantityCalculator calculator(FirstChild());
    for (TRoomPos* pos = FirstChild(); pos; pos = pos->NextSibling()) {
      // Calc reaches the position only while StdVar and RoomVar are null. This holds during the
      // loop; CalcAll sets StdVar, so the positions could not be calculated after it with the same
      // object.
      calculator.RoomPos = pos;
      calculator.Calc();
    }
    calculator.CalcAll();
  } catch (const Exception&) {
    // Recalculation never raises.
  }
}

namespace {

// The stored positions of the project's rooms with that group name, into `list`.
void LoadGroupPositions(TOPContext* context, int64_t project_id, const QString& name, TRoomPosList& list) {
  const std::vector<int64_t> rooms = TRoomList::GetRoomIDs(context, project_id);
  // Without rooms there is nothing to search, and a filter with an empty ID list is never built.
  if (rooms.empty()) return;
  const TOPObjectInfos& infos = *TRoomPos::ClassType().Infos();
  // The back end limits how many values one enumeration may hold, so the room IDs are sent in
  // portions. With a limit of 1000, 2500 rooms take three loads of 1000, 1000 and 500. The lower
  // bound of 1 keeps the loop advancing when the limit is reported as 0.
  const int chunk = std::max(1, list.MaxEnumerationElements());
  for (size_t first = 0; first < rooms.size(); first += static_cast<size_t>(chunk)) {
    QStringList ids;
    for (size_t i = first; i < rooms.size() && i < first + static_cast<size_t>(chunk); ++i) {
      ids << QString::number(rooms[i]);
    }
    IOPFilterPtr filter = CreateOPFilter();
    filter->SetOPClass(&TRoomPos::ClassType());
    filter->Add(infos.FieldByName(QStringLiteral("ParentID")), ids.join(u','), fcCaseInSensitive, foAnd, fcIn);
    filter->Add(infos.FieldByName(QStringLiteral("Group")), name, fcCaseInSensitive, foAnd, fcEqual);
    // LoadAdd appends to the list, so the positions found by earlier portions stay in it.
    list.LoadAdd(filter);
  }
}

}  // namespace

// Returns the number of positions changed, 0 without provider and -1 on failure. After a failure
// the rollback has undone the posts, so the group names are either all changed or all as before.
int TRoomPosList::ChangePosGroup(TOPContext* context, int64_t project_id, const QString& old_name,
                                 const QString& new_name) {
  TOPProvider* provider = context ? context->GetProvider() : nullptr;
  if (!provider) return 0;
  provider->TransactionStart();
  int changed = 0;
  try {
    TOPPtr<TRoomPosList> list = TemporaryList<TRoomPosList>(context);
    LoadGroupPositions(context, project_id, old_name, *list);
    for (TRoomPos* pos = list->FirstChild(); pos; pos = pos->NextSibling()) {
      pos->FGroup().SetAsString(new_name);
      pos->Post();
      ++changed;
    }
    provider->TransactionCommit();
  } catch (const Exception&) {
    provider->TransactionRollback();
    return -1;
  }
  return changed;
}

bool TRoomPosList::IsGroupToPosAssigned(TOPContext* context, int64_t project_id, const QString& name) {
  if (!context || !context->GetProvider()) return false;
  TOPPtr<TRoomPosList> list = TemporaryList<TRoomPosList>(context);
  LoadGroupPositions(context, project_id, name, *list);
  // The names are compared in the filter without regard to case, as in PosGroup, so both agree on
  // which positions belong to a group.
  return list->FirstChild() != nullptr;
}

// ===================================================================================================
// Quantity calculator

TRoomQuantityCalculator::TRoomQuantityCalculator(TRoomStdVar* std_var) : StdVar(std_var) {
  StdVars = std_var ? std_var->Parent() : nullptr;
}

TRoomQuantityCalculator::TRoomQuantityCalculator(TRoomPos* pos) : RoomPos(pos) {
  StdVars = pos ? pos->StdVars() : nullptr;
}

TRoomQuantityCalculator::TRoomQuantityCalculator(TRoomVar* room_var) : RoomVar(room_var) {
  RoomVars = room_var ? room_var->Parent() : nullptr;
  StdVar = room_var ? room_var->StdVar() : nullptr;
  // Normally the list comes from the standard variable itself. If VarID leads to none, the way
  // through the room still gives the list, so the room variable's own formula can use the names.
  StdVars = StdVar ? StdVar->Parent() : (RoomVars ? RoomVars->StdVars() : nullptr);
}

TRoomQuantityCalculator::TRoomQuantityCalculator(TRoomVarList* room_vars) : RoomVars(room_vars) {
  RoomVar = room_vars ? room_vars->FirstChild() : nullptr;
  StdVars = room_vars ? room_vars->StdVars() : nullptr;
}

TRoomQuantityCalculator::~TRoomQuantityCalculator() = default;

TMathParser& TRoomQuantityCalculator::Parser() {
  if (!FParser) {
    FParser = TProject::CreateParser();
    // The callback captures this, so the calculator has to stay at its address for as long as the
    // parser is used.
    FParser->SetOnVarSearch(
        [this](TCustomMathParser*, const QString& name, TPVarRec& rec) { return DoVarSearch(name, rec); });
  }
  return *FParser;
}

void TRoomQuantityCalculator::Calc() {
  if (RoomVar) {
    QString formula = RoomVar->FFormula().AsString();
    // A room variable without a formula of its own uses the standard one, evaluated with the
    // room's values. With the standard formula "L*B" and L = 4 and B = 3 in the room, the room's
    // value becomes 12 and the standard variable is not touched.
    if (formula.isEmpty() && StdVars && !RoomVar->FVarID().IsNull()) {
      if (TRoomStdVar* std_var = StdVars->FindFromID(RoomVar->FVarID().AsLargeInt())) {
        formula = std_var->FFormula().AsString();
      }
    }
    CalcToField(formula, RoomVar->FValue_());
  } else if (StdVar) {
    CalcToField(StdVar->FFormula().AsString(), StdVar->FValue_());
  } else if (RoomPos) {
    CalcToField(RoomPos->FFormula().AsString(), RoomPos->FQuantity());
  }
}

// Evaluates the formula and writes the result into the field. Parser errors and results that are
// not finite both end as an empty field, so a wrong formula never leaves an outdated number
// behind.
void TRoomQuantityCalculator::CalcToField(const QString& formula, TOPField field) {
  TDouble result;
  try {
    TMathParser& parser = Parser();
    parser.SetExpression(formula);
    const double value = static_cast<double>(parser.Value());
    if (std::isfinite(value)) result = TDouble(value);
  } catch (const Exception&) {
    // An empty result.
  }
  // An unchanged result ends here, so recalculating does not edit and post records needlessly.
  // Both null counts as equal; the numbers are compared only when both are present.
  if (field.IsNull() == result.IsNull() && (result.IsNull() || field.AsFloat() == result.Value())) return;
  TOPObject* obj = field.Parent();
  // An object the caller is editing (new, locked or with unposted changes) is left to the caller to post.
  const bool edit_here = !obj->IsNew() && !obj->IsLocked() && !obj->IsModified();
  if (edit_here) obj->Edit();
  if (result.IsNull()) {
    field.Clear();
  } else {
    field.SetAsFloat(result.Value());
  }
  // Posts only what was opened here. During SetFormula, for instance, the record is already being
  // changed, and the Post there stores formula and value in one step.
  if (edit_here) obj->Post();
}

bool TRoomQuantityCalculator::DoVarSearch(const QString& name, TPVarRec& rec) {
  // The name table is built at the first search and kept for the life of the calculator. Keys are
  // in upper case, so formulas may write names in any case. Nameless variables are left out, and
  // of several variables with the same name the first one wins.
  if (!FVars) {
    FVars = std::make_unique<QHash<QString, TSearchRec>>();
    if (StdVars) {
      for (TRoomStdVar* var = StdVars->FirstChild(); var; var = var->NextSibling()) {
        const QString key = var->FName().AsString().toUpper();
        if (key.isEmpty() || FVars->contains(key)) continue;
        // Without room variables there is nothing to look up later, so the entry starts as already
        // searched.
        FVars->insert(key, {var, nullptr, RoomVars == nullptr});
      }
    }
  }
  const auto it = FVars->find(name.toUpper());
  if (it == FVars->end()) return false;
  TSearchRec& entry = it.value();
  // The room variable is looked up once per name, when a formula first uses it. The flag also
  // records that none was found, which a null pointer alone could not tell from "not searched
  // yet".
  if (!entry.RoomVarSearched) {
    if (RoomVars && !entry.StdVar->FID().IsNull()) {
      entry.RoomVar = RoomVars->FindFromStdVarID(entry.StdVar->FID().AsLargeInt());
    }
    entry.RoomVarSearched = true;
  }
  // The table holds the variables, not their values, so a result written earlier in the same pass
  // is seen here. A room variable takes precedence even when its value is null; the standard value
  // does not step in for it.
  const TOPField value = entry.RoomVar ? entry.RoomVar->FValue_() : entry.StdVar->FValue_();
  // A variable without a value is reported as not found, so a formula does not silently calculate
  // with 0.
  if (value.IsNull()) return false;
  // Formulas work with the rounded value: with two decimals, 2.346 enters as 2.35.
  rec.Value = value.AsRoundedFloat();
  rec.Flag = entry.RoomVar ? 3 : 2;
  return true;
}

void TRoomQuantityCalculator::CalcAll() {
  if (!StdVars) return;
  // The second pass serves formulas that use a variable further down the list. With A = B*2 in
  // front of B = 3 and no value for B yet, the first pass leaves A empty and sets B to 3; the
  // second gives A = 6.
  for (int pass = 0; pass < 2; ++pass) {
    for (TRoomStdVar* var = StdVars->FirstChild(); var; var = var->NextSibling()) {
      StdVar = var;
      // Calc prefers RoomVar, so a pointer left from the previous round would calculate that
      // variable again instead of this one.
      RoomVar = nullptr;
      if (var->FormulaKind() == fkTemplate && RoomVars) {
        if (!var->FID().IsNull()) RoomVar = RoomVars->FindFromStdVarID(var->FID().AsLargeInt());
        if (!RoomVar) {
          // Every template variable gets a record in the room, since the value calculated for the
          // room needs a field to be stored in. It is posted before Calc, which then opens it
          // again only if there is a result to write.
          RoomVar = RoomVars->Add();
          RoomVar->FVarID().Assign(nullptr);
          if (!var->FID().IsNull()) RoomVar->FVarID().SetAsLargeInt(var->FID().AsLargeInt());
          RoomVar->Post();
          if (FVars) {
            // The look-up table saw no room variable for this one yet.
            const auto it = FVars->find(var->FName().AsString().toUpper());
            // With duplicate names the table entry belongs to the first variable of that name, so
            // it is reset only if it stands for this one.
            if (it != FVars->end() && it->StdVar == var) it->RoomVarSearched = false;
          }
        }
      }
      Calc();
    }
  }
}

// ===================================================================================================
// Media

namespace {

// Separates the folder from the file within a single stored name. TMediaFileInfo::Create splits at
// it.
const QChar kEntrySeparator = u'|';

// The stored delimiter of names in the media folder.
QString StoredDelims(QString path) { return path.replace(u'/', u'\\'); }

}  // namespace

TRoomMedia::TMediaKind TRoomMedia::Kind_() const {
  const int32_t n = FKind().IsNull() ? 0 : FKind().AsInteger();
  return n >= mkUnknown && n <= mkDoc ? static_cast<TMediaKind>(n) : mkUnknown;
}

void TRoomMedia::SetKind_(TMediaKind kind) {
  if (kind == mkUnknown) {
    FKind().Clear();
  } else {
    FKind().SetAsInteger(kind);
  }
}

TRoomMedia::TMediaShowKind TRoomMedia::ShowKind() const {
  const int32_t n = FShowFlag().IsNull() ? 0 : FShowFlag().AsInteger();
  // Any stored number other than mskOnFirstPage reads as mskNone.
  return n == mskOnFirstPage ? mskOnFirstPage : mskNone;
}

void TRoomMedia::SetShowKind(TMediaShowKind kind) {
  if (kind == mskNone) {
    FShowFlag().Clear();
  } else {
    FShowFlag().SetAsInteger(kind);
  }
}

TRoomMedia::TMediaFileKind TRoomMedia::FileKind_() const {
  const int32_t n = FFileKind().IsNull() ? 0 : FFileKind().AsInteger();
  // A number outside the enumeration reads as mfkUnknown, for which no path is built and nothing
  // is imported, exported or deleted on disk.
  return n >= mfkUnknown && n <= mfkData ? static_cast<TMediaFileKind>(n) : mfkUnknown;
}

void TRoomMedia::SetFileKind_(TMediaFileKind kind) {
  if (kind == mfkUnknown) {
    FFileKind().Clear();
  } else {
    FFileKind().SetAsInteger(kind);
  }
}

TRoom* TRoomMedia::Room() const {
  TRoomMediaList* list = Parent();
  return list ? list->Parent() : nullptr;
}

int64_t TRoomMedia::ProjectIDForFolders() const {
  // A medium inside a room takes the ID from memory. One loaded into a temporary list has no room
  // above it, so the room's record is queried through ParentID; lists that restrict their fields
  // have to include that field. -1 means that no project was found.
  if (const TRoom* room = Room(); room && !room->FProjectID().IsNull()) return room->FProjectID().AsLargeInt();
  int64_t project_id = -1;
  if (!FParentID().IsNull() && TRoom::GetProjectID(Context(), FParentID().AsLargeInt(), project_id)) {
    return project_id;
  }
  return -1;
}

QString TRoomMedia::MediaDir() {
  IContextServices* services = ContextServices(Context());
  const TZVBPath* folders = services ? services->FolderSet() : nullptr;
  if (!folders) return {};
  const int64_t project_id = ProjectIDForFolders();
  // An empty result means "no media folder", be it for lack of folder settings or of a project.
  // Import refuses to copy then, and deletion leaves the disk alone.
  return project_id < 0 ? QString() : folders->GetRoomMediaDir(project_id);
}

QString TRoomMedia::ProjectDir() {
  IContextServices* services = ContextServices(Context());
  const TZVBPath* folders = services ? services->FolderSet() : nullptr;
  if (!folders) return {};
  const int64_t project_id = ProjectIDForFolders();
  return project_id < 0 ? QString() : folders->GetProjectDir(project_id);
}

QString TRoomMedia::MediaLinkDir() {
  IContextServices* services = ContextServices(Context());
  const TZVBPath* folders = services ? services->FolderSet() : nullptr;
  return folders ? folders->FRoomMediaLinkDir : QString();
}

// ---- File info -----------------------------------------------------------------------------------

TRoomMedia::TMediaFileInfo TRoomMedia::TMediaFileInfo::Create(TRoomMedia& medium) {
  // Takes a copy of all that is needed to build the paths, so the info can still be used when the
  // medium has been deleted or freed. DeleteWithChildren and GetFileInfo depend on this.
  TMediaFileInfo info;
  const QString name = medium.FFileName().AsString();
  if (!name.isEmpty()) {
    for (const QString& entry : name.split(kEntrySeparator)) info.FEntries.push_back(entry);
  }
  info.ID = medium.FID().IsNull() ? 0 : medium.FID().AsLargeInt();
  info.FileKind = medium.FileKind_();
  info.MediaKind = medium.Kind_();
  info.MediaDir = medium.MediaDir();
  info.MediaLinkDir = medium.MediaLinkDir();
  return info;
}

QString TRoomMedia::TMediaFileInfo::GetFirstEntry() const { return FEntries.empty() ? QString() : FEntries.front(); }

QString TRoomMedia::TMediaFileInfo::GetDirPath() const {
  if (FEntries.empty()) return {};
  const QString& first = FEntries.front();
  switch (FileKind) {
    case mfkDirectory: {
      // A copied folder lies below the media folder, or it is no folder of this medium.
      const QString dir = ContainedPath(MediaDir, first);
      return dir.isEmpty() ? QString() : IncludeTrailingDelim(dir);
    }
    case mfkDirLink:
      // A rooted name is used as it stands. A relative one is appended directly to the link
      // folder, so that setting has to end with a delimiter.
      return IsRootedMediaName(first) ? first : MediaLinkDir + first;
    default:
      return {};
  }
}

QString TRoomMedia::TMediaFileInfo::GetFilePath() const {
  if (FEntries.empty()) return {};
  const QString& first = FEntries.front();
  // One entry names a file, two name a folder and a file in it. A folder kind with a single entry
  // has no file path, and entries after the second are ignored.
  if (FEntries.size() == 1) {
    switch (FileKind) {
      case mfkFile:
        return ContainedPath(MediaDir, first);
      case mfkLink:
        return IsRootedMediaName(first) ? first : MediaLinkDir + first;
      case mfkData:
        // For embedded data this is just the name the content had on import; there is no file to
        // open.
        return first;
      default:
        return {};
    }
  }
  const QString& second = FEntries[1];
  switch (FileKind) {
    case mfkDirectory: {
      const QString dir = GetDirPath();
      return dir.isEmpty() ? QString() : ContainedPath(dir, second);
    }
    case mfkDirLink:
      // ImportMedia stores the file of a linked folder as it was passed, often with its full path,
      // so a rooted second entry is not joined to the folder.
      return IsRootedMediaName(second) ? second : GetDirPath() + second;
    default:
      return {};
  }
}

// ---- Calculated and permeable fields -------------------------------------------------------------

void TRoomMedia::CalcFieldData(TOPField& field) {
  TRoomMediaBase::CalcFieldData(field);
  if (field == FFileName()) {
    field.SetAsString(FFileShort().AsString() + FFileLong().AsString());
  } else if (field == FFileType()) {
    const QString path = FileInfo().GetFilePath();
    const QString suffix = QFileInfo(path).suffix();
    // The type is the part after the last dot, in the case it is written: "a.tar.gz" gives "gz"
    // and "Plan.PDF" gives "PDF". A name without a dot gives an empty type.
    field.SetAsString(path.isEmpty() || !QFileInfo(path).fileName().contains(u'.') ? QString() : suffix);
  } else if (field == FFileSize()) {
    const TMediaFileKind kind = FileKind_();
    if (kind == mfkFile || kind == mfkLink) {
      const QString path = FileInfo().GetFilePath();
      // -1 stands for a medium whose path cannot be built, so it is not mistaken for an empty
      // file. Folder kinds leave the field as it is.
      field.SetAsLargeInt(path.isEmpty() ? -1 : GetFileSizeEx(path));
    } else if (kind == mfkData) {
      field.SetAsLargeInt(FData().AsBytes().size());
    }
  } else if (field == FOrigNameMain()) {
    field.SetAsString(FileInfo().GetFirstEntry());
  }
}

void TRoomMedia::WritePermeableField(TOPField& field) {
  TRoomMediaBase::WritePermeableField(field);
  if (!(field == FFileName())) return;
  const QString text = field.AsString();
  // Split as in WriteFormula but without trimming, since trailing blanks can be part of a file
  // name.
  const QString head = FFileShort().AdjustStr(text);
  FFileShort().SetAsString(head);
  FFileLong().SetAsString(text.mid(head.size()));
}

// ---- Import --------------------------------------------------------------------------------------

void TRoomMedia::ImportMedia(TMediaFileKind kind, const QString& file_or_dir, const QString& dir_file, Stream* data,
                             bool entry_file_descr) {
  QString relative_entry;
  // The arguments are checked before anything is created or posted, so a refused import leaves
  // both the record and the disk unchanged.
  switch (kind) {
    case mfkFile:
      // With a stream the name does not have to exist on disk; it only supplies the suffix and the
      // description.
      if (!data && (file_or_dir.isEmpty() || !FileExistsNoDir(file_or_dir))) {
        throw EMediaImportError(TextFileMissing(file_or_dir));
      }
      break;
    case mfkDirectory:
    case mfkDirLink:
      if (file_or_dir.isEmpty() || !DirExists(file_or_dir)) throw EMediaImportError(TextFolderMissing(file_or_dir));
      if (dir_file.isEmpty() || !FileExistsNoDir(dir_file)) throw EMediaImportError(TextFileMissing(dir_file));
      // Containment by canonical path components: "/a" does not hold "/ab/x".
      if (!model::internal::ContainsPath(file_or_dir, dir_file, relative_entry)) {
        throw EMediaImportError(TextFileNotInFolder(dir_file, file_or_dir));
      }
      break;
    case mfkLink:
      // The target of a link is not checked for existence; only an empty name is refused.
      if (file_or_dir.isEmpty()) throw EMediaImportError(TextFileMissing(file_or_dir));
      break;
    case mfkData:
      break;
    default:
      throw EMediaImportError(TextUnknownFileKind());
  }

  const QString media_dir = MediaDir();
  if (kind == mfkFile || kind == mfkDirectory) {
    // Without a media folder there is nowhere to copy to.
    if (media_dir.isEmpty()) RaiseOSError(ENOENT, media_dir);
    // errno is cleared first, so that an old value is not reported as the cause. If the call fails
    // without setting it, EACCES is used.
    errno = 0;
    if (!ForceDirectoriesEx(media_dir)) RaiseOSError(errno ? errno : EACCES, media_dir);
  }

  bool dated = false;
  TDateTime import_date = 0;
  if (kind == mfkDirectory || kind == mfkDirLink) {
    import_date = LocalLastWrite(file_or_dir, dated);
  } else if (!data) {
    import_date = LocalLastWrite(file_or_dir, dated);
  }
  // Content from a stream has no file date. It keeps the date already in the record, or gets the
  // current time. For copied media this date also chooses the folder they are stored in.
  if (!dated) import_date = FDateTime().IsNull() ? Now() : FDateTime().AsDateTime();

  QString stored;
  if (kind == mfkFile || kind == mfkDirectory) {
    // The stored name contains the ID, so a new record has to be posted first to get one.
    if (FID().IsNull()) Post();
    const DateParts parts = DecodeDate(import_date);
    const QString dated_folder =
        QStringLiteral("%1\\%2\\").arg(parts.year, 4, 10, QChar(u'0')).arg(parts.month, 2, 10, QChar(u'0'));
    const QString id = QString::number(FID().AsLargeInt());
    if (kind == mfkFile) {
      const QString suffix = QFileInfo(file_or_dir).suffix();
      // The ID makes the name unique, so two imported files both called "plan.pdf" do not collide.
      // A file dated March 2021 on record 17 becomes "2021\03\17.pdf".
      stored = dated_folder + id + (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix);
    } else {
      // The copied folder is named after the ID and the chosen file follows the separator:
      // "2021\03\17\|img\a.png" for the file img/a.png in the folder.
      stored = dated_folder + id + u'\\' + kEntrySeparator + StoredDelims(relative_entry);
    }
  } else if (kind == mfkLink) {
    stored = file_or_dir;
  } else if (kind == mfkDirLink) {
    stored = file_or_dir;
    if (!dir_file.isEmpty()) stored += kEntrySeparator + dir_file;
  } else {
    stored = QFileInfo(file_or_dir).fileName();
  }
  // Kind and name have to be set before the copying below, because FileInfo() derives the target
  // path from these two fields.
  SetFileKind_(kind);
  FFileName().SetAsString(stored);

  if (entry_file_descr) {
    const QString source = (kind == mfkDirectory || kind == mfkDirLink) ? dir_file : file_or_dir;
    // Only the last suffix is removed: "plan.v2.pdf" gives "plan.v2".
    FDescr().SetAsString(QFileInfo(source).completeBaseName());
  }

  if (kind == mfkFile) {
    const QString target = FileInfo().GetFilePath();
    if (target.isEmpty()) RaiseOSError(EACCES, media_dir + stored);
    const QString folder = QFileInfo(target).absolutePath();
    // Cleared once for both steps: the copying below reports errno too and falls back to EIO if
    // none was set.
    errno = 0;
    if (!ForceDirectoriesEx(folder)) RaiseOSError(errno ? errno : EACCES, folder);
    if (data) {
      StreamToFile(*data, target);
    } else if (!CopyFileEx(file_or_dir, target, false)) {
      RaiseOSError(errno ? errno : EIO, target);
    }
  } else if (kind == mfkDirectory) {
    const QString target = FileInfo().GetDirPath();
    if (target.isEmpty()) RaiseOSError(EACCES, media_dir + stored);
    TCopyDirRslt result;
    CopyDirTree(file_or_dir, target, true, result, true);
    // The copying gathers its failures instead of stopping at the first. They are raised together,
    // each as "source -> target" followed by the system's text.
    if (!result.Errors.empty()) {
      QString message;
      for (const TCopyDirFailRec& fail : result.Errors) {
        message += fail.Source + QStringLiteral(" -> ") + fail.Target + u'\n' +
                   QString::fromLocal8Bit(std::strerror(static_cast<int>(fail.ErrorCode))) + u'\n';
      }
      throw Exception(message.trimmed());
    }
  } else if (kind == mfkData) {
    if (data) {
      // The stream may have been read before, so it is rewound to store the whole content.
      data->SetPosition(0);
      FData().SetAsBytes(data->ReadAll());
    } else {
      MemoryStream content;
      content.LoadFromFile(file_or_dir);
      FData().SetAsBytes(content.Bytes());
    }
  }

  // Comes after the copying, because the thumbnail is made from the stored content and not from
  // the source.
  BuildThumb();
  if (entry_file_descr) FDateTime().SetAsDateTime(import_date);
  Post();
}

// ---- Thumbnail and content -----------------------------------------------------------------------

TRoomMedia::TMediaKind TRoomMedia::BuildThumb() {
  // Opens and posts the record only if nobody is editing it. During an import the caller is
  // changing the record, so the caller's own Post stores the thumbnail.
  const bool edit_here = !IsNew() && !IsLocked() && !IsModified();
  if (edit_here) Edit();
  // The kind follows from the content, not from the suffix: whatever loads as a picture is a
  // graphic, and anything else, including a missing file, is a document.
  TMediaKind result = mkDoc;
  std::unique_ptr<TGraphic> picture;
  try {
    if (FileKind_() == mfkData) {
      MemoryStream content(FData().AsBytes());
      picture = LoadGraphicFromStream(content, false);
    } else if (const QString path = FileInfo().GetFilePath(); !path.isEmpty()) {
      FileStream content(path, FileMode::kOpenRead);
      picture = LoadGraphicFromStream(content, false);
    }
  } catch (const Exception&) {
    picture.reset();  // unreadable content: a document without thumbnail
  }
  if (picture) {
    result = mkGraphic;
    try {
      const std::unique_ptr<TGraphic> thumb = MetafileToGraphic(*picture, kThumbSize, TJPEGImage::ClassInfo());
      // The field is cleared before it is filled, so a conversion that yields no data also removes
      // the previous thumbnail.
      FThumb().Clear();
      if (thumb && !thumb->Data().isEmpty()) FThumb().SetAsBytes(thumb->Data());
    } catch (const Exception&) {
      // A picture without thumbnail (a metafile, an icon, pixels that do not decode).
    }
  }
  SetKind_(result);
  if (edit_here) Post();
  return result;
}

bool TRoomMedia::GetFileStream(std::unique_ptr<Stream>& stream, bool read_only) {
  // The caller's pointer is emptied first, so that on false it never holds an older stream.
  stream.reset();
  switch (FileKind_()) {
    case mfkFile:
    case mfkDirectory:
    case mfkLink:
    case mfkDirLink: {
      const QString path = FileInfo().GetFilePath();
      if (path.isEmpty()) return false;
      try {
        // Without read_only this opens the stored or linked file itself for writing, so changes
        // reach the original file of a link. A file that cannot be opened gives false, not an
        // exception.
        stream = std::make_unique<FileStream>(path, read_only ? FileMode::kOpenRead : FileMode::kOpenReadWrite);
        return true;
      } catch (const Exception&) {
        return false;
      }
    }
    case mfkData:
      // The content itself: handing out the thumbnail would give 128 pixels where the picture is meant.
      try {
        stream = std::make_unique<MemoryStream>(FData().AsBytes());
        return true;
      } catch (const Exception&) {
        stream.reset();
        return false;
      }
    default:
      return false;
  }
}

bool TRoomMedia::GetGraphic(std::unique_ptr<TGraphic>& graphic) {
  graphic.reset();
  try {
    std::unique_ptr<Stream> stream;
    // Returns false both for media without content and for content that is not a picture; the
    // caller cannot tell these apart.
    if (!GetFileStream(stream, true)) return false;
    graphic = LoadGraphicFromStream(*stream, false);
  } catch (const Exception&) {
    graphic.reset();
  }
  return graphic != nullptr;
}

// ---- Export --------------------------------------------------------------------------------------

void TRoomMedia::ExportMedia(const QString& target) {
  const auto make_folder = [](const QString& folder) {
    errno = 0;
    if (!ForceDirectoriesEx(folder)) RaiseOSError(errno ? errno : EACCES, folder);
  };
  switch (FileKind_()) {
    case mfkFile:
    case mfkLink: {
      const QString source = FileInfo().GetFilePath();
      // For a single file the target is a file name, so its parent folder is created. For the
      // folder kinds below, the target is the folder itself.
      make_folder(QFileInfo(target).absolutePath());
      if (source.isEmpty()) RaiseOSError(ENOENT, source);
      if (!CopyFileEx(source, target, true)) RaiseOSError(errno ? errno : EIO, target);
      break;
    }
    case mfkDirectory:
    case mfkDirLink: {
      const QString source = FileInfo().GetDirPath();
      if (source.isEmpty()) RaiseOSError(ENOENT, source);
      make_folder(target);
      TCopyDirRslt result;
      CopyDirTree(source, target, true, result, false);
      break;
    }
    case mfkData: {
      make_folder(QFileInfo(target).absolutePath());
      MemoryStream content(FData().AsBytes());
      // The content is written whole or not at all, so a failed export does not leave half a file.
      StreamToFile(content, target);
      break;
    }
    default:
      break;
  }
}

// ---- Deletion ------------------------------------------------------------------------------------

void TRoomMedia::DoDelete(const TOPDeleteEvent& on_delete) {
  QString refused;
  // DeleteWithChildren runs inside the base call and has no way to return a message, so it writes
  // the refusal through this pointer into the local string.
  FDeleteRefused = &refused;
  TOPProvider* provider = Provider();
  // Read beforehand, because this object no longer exists after a successful deletion; from there
  // on only local variables may be used. A count of 1 means that only the transaction of the
  // deletion itself is open. With a caller's transaction around it the count is higher, and
  // nothing is committed on the caller's behalf.
  const bool own_transaction = provider && provider->GetTransactionCount() == 1;
  try {
    TRoomMediaBase::DoDelete(on_delete);  // frees this medium when it succeeds
  } catch (...) {
    // After a failure the medium still exists, so the pointer to the local string must not stay in
    // it.
    FDeleteRefused = nullptr;
    throw;
  }
  if (refused.isEmpty()) return;
  // The record is gone and must stay gone: when the deletion runs in the transaction of its own
  // Delete, that transaction is committed before the error leaves, so the rollback that the error
  // causes finds nothing to undo.
  if (own_transaction) {
    provider->TransactionCommit();
    // The surrounding deletion still expects an open transaction to close, so a new, empty one
    // takes the place of the committed one.
    provider->TransactionStart();
  }
  throw EMediaPathError(refused);
}

void TRoomMedia::DeleteWithChildren(const TOPDeleteEvent& on_delete) {
  // Kind, folders and stored name are collected before the record is deleted, because the paths
  // are built from its fields.
  const TMediaFileKind kind = FileKind_();
  const QString media_dir = MediaDir();
  if ((kind != mfkFile && kind != mfkDirectory) || media_dir.isEmpty()) {
    TRoomMediaBase::DeleteWithChildren(on_delete);  // linked files and folders are never touched
    return;
  }
  const QString project_dir = ProjectDir();
  const TMediaFileInfo info = FileInfo();
  const QString stored = FFileName().AsString();
  // If deleting the record fails, the exception leaves from here and the file is still in place.
  // The other order could leave a record without its file.
  TRoomMediaBase::DeleteWithChildren(on_delete);  // the record goes first

  namespace fs = std::filesystem;
  std::error_code error;
  if (kind == mfkFile) {
    const QString path = info.GetFilePath();
    if (path.isEmpty()) {
      // The pointer is set only while DoDelete of this medium is running. If the medium is deleted
      // in another way, the file is left alone without a message.
      if (FDeleteRefused) *FDeleteRefused = TextOutsideMediaFolder(stored, media_dir);
      return;
    }
    const fs::path file(path.toStdU16String());
    // A file that is already gone is no error: remove then returns false with no error code.
    // symlink_status looks at the entry itself, so a link whose target is missing still counts as
    // present.
    if (!fs::remove(file, error) && error && fs::exists(fs::symlink_status(file))) {
      RaiseOSError(error.value(), path);
    }
    model::internal::RemoveEmptyFolders(path, media_dir, project_dir);
  } else {
    const QString dir = info.GetDirPath();
    if (dir.isEmpty()) {
      if (FDeleteRefused) *FDeleteRefused = TextOutsideMediaFolder(stored, media_dir);
      return;
    }
    // GetDirPath ends with a delimiter. Without it the path names the folder entry itself, which
    // is what the check by symlink_status is about.
    const QString path = ExcludeTrailingDelim(dir);
    const fs::path folder(path.toStdU16String());
    fs::remove_all(folder, error);
    // Raises only if the folder is still there afterwards, so one that vanished in the meantime
    // counts as deleted.
    if (error && fs::exists(fs::symlink_status(folder))) RaiseOSError(error.value(), path);
    model::internal::RemoveEmptyFolders(path, media_dir, project_dir);
  }
}

// ===================================================================================================
// Media list

TRoomMedia* TRoomMediaList::ImportMedia(TRoomMedia::TMediaFileKind kind, const QString& file_or_dir,
                                        const QString& dir_file, Stream* data) {
  // The medium joins the list before the import, as it finds the project, and with it the media
  // folder, through the room above the list. The list owns the medium that is returned.
  TRoomMedia* medium = Add();
  medium->ImportMedia(kind, file_or_dir, dir_file, data, true);
  medium->Post();
  return medium;
}

TRoomMedia* TRoomMediaList::ImportMedia(const QString& file, Stream* data) {
  return ImportMedia(TRoomMedia::mfkFile, file, QString(), data);
}

void TRoomMediaList::RefreshThumbField() {
  // A back end that stores nothing would give back no thumbnail: keep the ones in memory.
  if (!StoresObjects(*this)) return;
  // Unloading drops the value from memory, so the thumbnail is read from the back end when it is
  // next needed. The media themselves stay loaded.
  for (TRoomMedia* medium = FirstChild(); medium; medium = medium->NextSibling()) medium->FThumb().UnLoad();
}

int TRoomMediaList::GetGraphicList(std::vector<TGraphicEntry>& list, int64_t exclude_id, int max) {
  int added = 0;
  for (TRoomMedia* medium = FirstChild(); medium && max > 0; medium = medium->NextSibling()) {
    if (medium->Kind_() != TRoomMedia::mkGraphic) continue;
    const int64_t id = medium->FID().IsNull() ? 0 : medium->FID().AsLargeInt();
    if (id == exclude_id) continue;
    // Entries are appended to what the list already holds, and the return value counts only the
    // new ones. A max of 0 or less adds nothing.
    list.emplace_back(medium->FDescr().AsString(), id);
    --max;
    ++added;
  }
  return added;
}

bool TRoomMediaList::CreateObjForGrphFilter(const QString& filter, bool graphic, bool add_data, int64_t& first_id,
                                            std::unique_ptr<TGraphic>& picture, std::vector<TGraphicEntry>& list,
                                            QByteArray& data) {
  data.clear();
  // The mask is widened to a search anywhere in the description: "bath" becomes "*bath*", "*bath"
  // becomes "*bath*", and an empty filter becomes "*", which matches everything.
  QString mask_text = filter.isEmpty() ? QStringLiteral("*") : filter;
  if (!mask_text.startsWith(u'*')) mask_text.prepend(u'*');
  if (!mask_text.endsWith(u'*')) mask_text.append(u'*');
  std::unique_ptr<TMask> mask;
  try {
    mask = std::make_unique<TMask>(mask_text);
  } catch (const Exception&) {
    return false;  // a faulty mask matches nothing
  }
  bool result = false;
  for (TRoomMedia* medium = FirstChild(); medium; medium = medium->NextSibling()) {
    if (medium->Kind_() != TRoomMedia::mkGraphic || !mask->Matches(medium->FDescr().AsString())) continue;
    const int64_t id = medium->FID().IsNull() ? 0 : medium->FID().AsLargeInt();
    if (graphic) {
      // Set before the picture is loaded, so first_id is meaningful only when the function returns
      // true.
      first_id = id;
      picture.reset();
      if (medium->GetGraphic(picture)) {
        if (add_data) data = medium->FHotSpots().AsBytes();
        return true;
      }
      // A match that does not load as a picture is passed over, and the next match gets its turn.
      continue;
    }
    if (!result) {
      // The list is emptied at the first match, not at the start. Without a match the caller's
      // list and first_id stay as they were.
      list.clear();
      first_id = id;
    }
    list.emplace_back(medium->FDescr().AsString(), id);
    result = true;
  }
  return result;
}

bool TRoomMediaList::CreateGraphicForFilter(const QString& filter, int64_t& id, bool add_data,
                                            std::unique_ptr<TGraphic>& picture, QByteArray& data) {
  data.clear();
  std::vector<TGraphicEntry> unused;
  return CreateObjForGrphFilter(filter, true, add_data, id, picture, unused, data);
}

bool TRoomMediaList::CreateGraphicForID(int64_t id, bool add_data, std::unique_ptr<TGraphic>& picture,
                                        QByteArray& data) {
  data.clear();
  picture.reset();
  for (TRoomMedia* medium = FirstChild(); medium; medium = medium->NextSibling()) {
    if (medium->FID().IsNull() || medium->FID().AsLargeInt() != id) continue;
    // The medium with this ID is the only candidate, so an unreadable picture ends the search. The
    // hot spots are returned only together with a picture.
    if (!medium->GetGraphic(picture)) return false;
    if (add_data) data = medium->FHotSpots().AsBytes();
    return true;
  }
  return false;
}

namespace {

TRoomMedia* LoadMedium(TOPContext* context, int64_t id, TOPPtr<TRoomMediaList>& list) {
  // The list owns the medium that is returned, which is why it is handed to the caller: it has to
  // outlive every use of the pointer.
  list = TemporaryList<TRoomMediaList>(context);
  TOPPtr<TRoomMedia> example = Example<TRoomMedia>();
  example->FID().SetAsLargeInt(id);
  list->Load(example.get(), foAnd);
  return list->FirstChild();
}

}  // namespace

bool TRoomMediaList::GetFileInfo(TOPContext* context, int64_t id, TRoomMedia::TMediaFileInfo& info) {
  info = {};
  TOPPtr<TRoomMediaList> list;
  TRoomMedia* medium = LoadMedium(context, id, list);
  if (!medium) return false;
  // The info is a copy without any tie to the medium, so it stays usable after the temporary list
  // is freed.
  info = medium->FileInfo();
  return true;
}

bool TRoomMediaList::GetFileStream(TOPContext* context, int64_t id, std::unique_ptr<Stream>& stream, bool read_only) {
  stream.reset();
  TOPPtr<TRoomMediaList> list;
  TRoomMedia* medium = LoadMedium(context, id, list);
  return medium && medium->GetFileStream(stream, read_only);
}

void TRoomMediaList::ActualizeThumbs(TOPContext* context, TInt64 project_id, const TProgressExEvent& on_progress) {
  TOPProvider* provider = context ? context->GetProvider() : nullptr;
  if (provider) provider->TransactionStart();
  try {
    TOPPtr<TRoomMediaList> list = TemporaryList<TRoomMediaList>(context);
    // Besides Thumb and Kind, which are rewritten, these are the fields needed to find the file:
    // the file kind, both parts of the name, and ParentID, which leads to the project and its
    // media folder.
    const QStringList fields = {QStringLiteral("ID"),       QStringLiteral("ParentID"), QStringLiteral("SortID"),
                                QStringLiteral("Kind"),     QStringLiteral("FileKind"), QStringLiteral("FileShort"),
                                QStringLiteral("FileLong"), QStringLiteral("Thumb")};
    list->SetFieldsOverride(fields);
    int total = 0;
    // A null project ID means the media of all projects.
    if (project_id.IsNull()) {
      total = list->Load();
    } else {
      const std::vector<int64_t> rooms = TRoomList::GetRoomIDs(context, project_id.Value());
      const TOPObjectInfos& infos = *TRoomMedia::ClassType().Infos();
      // The room IDs are sent in portions as in LoadGroupPositions, with a fixed size when there
      // is no provider to ask.
      const int chunk = std::max(1, provider ? provider->GetMaxEnumerationElements() : 65535);
      for (size_t first = 0; first < rooms.size(); first += static_cast<size_t>(chunk)) {
        QStringList ids;
        for (size_t i = first; i < rooms.size() && i < first + static_cast<size_t>(chunk); ++i) {
          ids << QString::number(rooms[i]);
        }
        IOPFilterPtr filter = CreateOPFilter();
        filter->SetOPClass(&TRoomMedia::ClassType());
        filter->Add(infos.FieldByName(QStringLiteral("ParentID")), ids.join(u','), fcCaseInSensitive, foAnd, fcIn);
        filter->SetFieldsOverride(fields);
        // The total is complete before the first thumbnail is built, so the progress has a fixed
        // end.
        total += list->LoadAdd(filter);
      }
    }
    int done = 0;
    for (TRoomMedia* medium = list->FirstChild(); medium; medium = medium->NextSibling()) {
      // The loaded media are neither new nor changed, so BuildThumb edits and posts each one
      // itself. All these posts belong to the one transaction, and a failure undoes them together.
      medium->BuildThumb();
      ++done;
      if (on_progress) on_progress(medium, done, total);
    }
    if (provider) provider->TransactionCommit();
  } catch (...) {
    if (provider) provider->TransactionRollback();
    throw;
  }
}

// ===================================================================================================
// Room quantities into quantity lines

namespace {

// The position's quantity rounded to its decimals, as formula text in the plain notation.
QString QuantityFormula(TRoomPos& pos) {
  if (pos.FQuantity().IsNull()) return {};
  // The invariant settings write a decimal point whatever the user's locale is: 12.5 gives "12.5".
  // SyncRoom compares this text with the formula of the line, so the notation must not vary.
  return FloatToStr(pos.FQuantity().AsRoundedFloat(), FormatSettings::Invariant());
}

TDouble QuantityValue(TRoomPos& pos) {
  return pos.FQuantity().IsNull() ? TDouble() : TDouble(pos.FQuantity().AsRoundedFloat());
}

// Brings the quantities of the positions of `room` naming `pos_id` into `lines`.
void SyncRoom(TRoom& room, int64_t pos_id, TBQQuantityLineList& lines) {
  const int64_t room_id = room.FID().IsNull() ? 0 : room.FID().AsLargeInt();
  for (TRoomPos* pos = room.PosList()->FirstChild(); pos; pos = pos->NextSibling()) {
    if (pos->FPosID().IsNull() || pos->FPosID().AsLargeInt() != pos_id) continue;
    const QString formula = QuantityFormula(*pos);
    bool found = false;
    for (TBQQuantityLine* line = lines.FirstChild(); line; line = line->NextSibling()) {
      // LinkID ties a quantity line to the room it came from, so lines without a link or from
      // other rooms are left alone.
      if (line->FLinkID().IsNull() || line->FLinkID().AsLargeInt() != room_id) continue;
      // Set before the comparison, so that a line which is already up to date also prevents a
      // second one from being added.
      found = true;
      // Lines with the same formula are not posted again. If position 7 in room 12 has 3.5 and the
      // line linked to room 12 says "3", formula and value change to 3.5; a repeated run then
      // changes nothing.
      if (line->Formula() == formula) continue;
      line->Edit();
      line->SetFormula(formula);
      const TDouble value = QuantityValue(*pos);
      if (value.IsNull()) {
        line->FValue_().Clear();
      } else {
        line->FValue_().SetAsFloat(value.Value());
      }
      line->Post();
    }
    if (found) continue;
    QStringList caption;
    for (const QString& part : {room.FNo().AsString(), room.FCap().AsString()}) {
      // An empty part is left out, so no stray blank appears: "1.02" and "Kitchen" give "1.02
      // Kitchen", and a room without number gives "Kitchen".
      if (!part.isEmpty()) caption << part;
    }
    lines.AddLine_(caption.join(u' '), QString(), nullptr, TInt64(room_id), QuantityValue(*pos), TDouble(), TBillRec(),
                   qlkNormal, formula);
  }
}

}  // namespace

void TRoomPosList::SyncRoomPosQuantity(TOPContext* context, int64_t project_id, TInt64 pos_id,
                                       TBQItem::TCalcKind calc_kind, const TProgressExEvent& on_progress) {
  TOPProvider* provider = context ? context->GetProvider() : nullptr;
  if (provider) provider->TransactionStart();
  try {
    // The item is declared out here because `lines` points into its calculation data; it has to
    // live until the last room is done.
    TOPPtr<TBQItem> item;
    TOPPtr<TProject> project;
    TBQQuantityLineList* lines = nullptr;
    int maximum = 0;
    // Without a position ID, a stored item or an item that can have quantities, nothing is
    // synchronized and the empty transaction is simply committed.
    if (!pos_id.IsNull() && TBQItem::CreateItem(context, item, pos_id.Value(), project_id) && item->IsQuantityAble()) {
      if (TBQCalcData* view = item->GetCalcData(calc_kind)) lines = view->QuantityLines();
      project = TProject::CreateProject(context, project_id);
      maximum = TRoom::GetRoomCount(context, project_id, QString());
    }
    if (lines && project) {
      int count = 0;
      // Every room of the project in tree order.
      std::vector<TRoom*> pending;
      // The stack is filled from last to first, so that the first room is taken off first. For the
      // roots A, with children A1 and A2, and B, the order is A, A1, A2, B.
      for (TRoom* root = project->Content()->Rooms()->LastChild(); root; root = root->PrevSibling()) {
        pending.push_back(root);
      }
      while (!pending.empty()) {
        TRoom* room = pending.back();
        pending.pop_back();
        if (room->Kind_() == TRoom::rkRoom) SyncRoom(*room, pos_id.Value(), *lines);
        // Structure nodes are counted although they have no quantities to bring over, because
        // `maximum` from GetRoomCount includes them as well.
        ++count;
        if (on_progress) on_progress(room, count, maximum);
        for (TRoom* child = room->LastChild(); child; child = child->PrevSibling()) pending.push_back(child);
      }
    }
    if (provider) provider->TransactionCommit();
  } catch (...) {
    // A failure, also one raised by the progress callback, undoes the lines changed so far for all
    // rooms and is passed on to the caller.
    if (provider) provider->TransactionRollback();
    throw;
  }
}
