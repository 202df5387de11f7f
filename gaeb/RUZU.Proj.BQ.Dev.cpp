/*
 * Provides the common base of the devices that carry a BQ between a project and an external
 * format. A device is bound to its project by a link that detaches it when the project is freed,
 * and its class is described by a descriptor object that can be registered and looked up. WriteBQ
 * and ReadBQ walk the tree and hand each visited item to WriteItem or ReadItem twice, before and
 * after its children. While writing, the bidder fixed at the start of the run decides whether
 * values come from a bid or from the calculation.
 */
#include "gaeb/RUZU.Proj.BQ.Dev.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

#include <QFileInfo>

#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "foundation/Utils.GlobalProps.h"
#include "gaeb/LangDevTexts.h"
#include "gaeb/internal/SortOnce.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.CG.h"
#include "model/RUZU.DB.Project.h"
#include "model/RUZU.Utils.RefItem.Text.h"
#include "text/Utils.Text.Access.FmtEditor.h"
#include "text/Utils.Text.Access.h"

// ---- Links between a device or a context and a project ---------------------------------------------

// The device's observer of its project. When the project is freed it only marks the device
// detached: the device belongs to its creator, who frees it.
class TProjectDevice::TOPDevLink : public TOPLink {
 public:
  explicit TOPDevLink(TProjectDevice& dev) : FDev(dev) {}
  [[nodiscard]] TProjectDevice& Dev() const { return FDev; }
  void Notify(TOPObjectBase* obj, TOPLinkNotify kind, void* context) override {
    // With FProject cleared, the device's destructor no longer tries to remove its link from a
    // project that is gone.
    if (kind == Destroy) FDev.ProjectDestroyed();
    TOPLink::Notify(obj, kind, context);
  }

 private:
  TProjectDevice& FDev;
};

// Owns the null context of a project made by CreateProject and frees it, and itself, when that
// project is freed. Nothing else owns the link: it is made attached and lives as long as the project.
class TProjectDevice::TOPContextLink : public TOPLink {
 public:
  // Takes the context over; from then on it lives exactly as long as the link.
  explicit TOPContextLink(TOPPtr<TOPContext> context) : FContext(std::move(context)) {}
  [[nodiscard]] TOPContext* Context() const { return FContext.get(); }
  void Notify(TOPObjectBase* obj, TOPLinkNotify kind, void* context) override {
    TOPLink::Notify(obj, kind, context);
    if (kind != Destroy) return;
    // Leave the project's chain first: the project walks it again after the notification.
    obj->RemoveLink(this);
    // The context is freed along with the link. This has to stay the last statement, since no
    // member may be touched after it.
    delete this;
  }

 private:
  TOPPtr<TOPContext> FContext;
};

namespace {

// The registry: entries of unregistered classes stay as nullptr so the others keep their places.
std::vector<const TProjectDeviceClass*>& Registry() {
  // Built on first use, so a descriptor that registers during static initialisation of another
  // unit finds the list ready.
  static std::vector<const TProjectDeviceClass*> registry;
  return registry;
}

TProjectDevice::TProjectInitHook& InitHook() {
  // Empty until SetProjectInitHook is called; InitProject then returns false.
  static TProjectDevice::TProjectInitHook hook;
  return hook;
}

class TProjectDeviceDescriptor final : public TProjectDeviceClass {
 public:
  TProjectDeviceDescriptor() : TProjectDeviceClass(QStringLiteral("TProjectDevice"), nullptr) {}
};

class TFileDeviceDescriptor final : public TFileDeviceClass {
 public:
  // The parent pointer is what InheritsFrom follows, so a file device class is also found as a
  // TProjectDevice class.
  TFileDeviceDescriptor() : TFileDeviceClass(QStringLiteral("TFileDevice"), &TProjectDevice::ClassType()) {}
};

// Blanks around the number are accepted, anything else is not: " 42 " gives 42, while "42a", an
// empty text and a number beyond 64 bits give nothing.
std::optional<int64_t> ParseID(const QString& text) {
  bool ok = false;
  const qlonglong id = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<int64_t>(id) : std::nullopt;
}

}  // namespace

// ---- Descriptors and registry ----------------------------------------------------------------------

TProjectDeviceClass::TProjectDeviceClass(QString class_name, const TProjectDeviceClass* parent)
    : FClassName(std::move(class_name)), FParent(parent) {}

TProjectDeviceClass::~TProjectDeviceClass() = default;

// A class counts as inheriting from itself. Descriptors are compared by address, so there must be
// exactly one object per class.
bool TProjectDeviceClass::InheritsFrom(const TProjectDeviceClass& cls) const {
  for (const TProjectDeviceClass* c = this; c; c = c->FParent)
    if (c == &cls) return true;
  return false;
}

// The base cannot build a device; a concrete class has to override this.
std::unique_ptr<TProjectDevice> TProjectDeviceClass::Create(TProject* owner) const {
  (void)owner;
  throw EAbstractError(QStringLiteral("Abstrakter Fehler: %1.Create").arg(FClassName));
}

TPropertyKind TProjectDeviceClass::PropKind(const QString& name) const {
  (void)name;
  return pkUnknown;
}

bool TProjectDeviceClass::HasVisibleProperty(const QString& name) const {
  (void)name;
  return false;
}

bool TProjectDeviceClass::Supports(TProjDevKind kind) const {
  (void)kind;
  throw EAbstractError(QStringLiteral("Abstrakter Fehler: %1.Supports").arg(FClassName));
}

// The registry keeps the bare pointer, so the descriptor must outlive its entry. Registering twice
// has no effect; after UnRegister the class gets a new place at the end.
void TProjectDeviceClass::Register() const {
  auto& registry = Registry();
  if (std::find(registry.begin(), registry.end(), this) == registry.end()) registry.push_back(this);
}

void TProjectDeviceClass::UnRegister() const {
  // The place is emptied and not erased.
  for (const TProjectDeviceClass*& entry : Registry())
    if (entry == this) entry = nullptr;
}

// Returns the registered descendants in the order of their registration, without this class
// itself.
std::vector<const TProjectDeviceClass*> TProjectDeviceClass::Devices() const {
  std::vector<const TProjectDeviceClass*> devices;
  for (const TProjectDeviceClass* entry : Registry())
    if (entry && entry != this && entry->InheritsFrom(*this)) devices.push_back(entry);
  return devices;
}

// Searches the descendants only, so the class's own name is not found. Case is ignored, and of
// equal names the one registered first wins.
const TProjectDeviceClass* TProjectDeviceClass::GetDevice(const QString& name) const {
  for (const TProjectDeviceClass* entry : Devices())
    if (entry->ClassName().compare(name, Qt::CaseInsensitive) == 0) return entry;
  return nullptr;
}

void TProjectDeviceClass::ClearRegistry() { Registry().clear(); }

bool TFileDeviceClass::SupportsStream(Stream& stream) const {
  (void)stream;
  throw EAbstractError(QStringLiteral("Abstrakter Fehler: %1.SupportsStream").arg(ClassName()));
}

bool TFileDeviceClass::SupportsFile(const QString& file) const {
  try {
    FileStream stream(file, FileMode::kOpenRead);
    // An Exception thrown by the format test itself also ends as "not supported".
    return SupportsStream(stream);
  } catch (const Exception&) {  // a missing, locked or unreadable file is just not supported
    return false;
  }
}

// Cuts off the description in front of the first bar: "Text|*.txt" gives "*.txt". Later bars stay,
// and a filter without one is returned unchanged.
QString TFileDeviceClass::RemFiltBez(const QString& filter) {
  const qsizetype bar = filter.indexOf(u'|');
  return bar < 0 ? filter : filter.mid(bar + 1);
}

const TProjectDeviceClass& TProjectDevice::ClassType() {
  // One object for the life of the program, which the address comparison in InheritsFrom depends
  // on.
  static const TProjectDeviceDescriptor cls;
  return cls;
}

const TFileDeviceClass& TFileDevice::ClassType() {
  static const TFileDeviceDescriptor cls;
  return cls;
}

// ---- Creation and the project ----------------------------------------------------------------------

TProjectDevice::TProjectDevice(TProject* owner, const TProjectDeviceClass& cls)
    : FClass(cls), FLinks(std::make_unique<TOPDevLink>(*this)), FErrors(std::make_unique<TItemErrors>()) {
  // Throws for a null owner, so no device comes into being without a project. It also runs Init
  // before the defaults below are set, so these replace what Init may put into the same fields.
  SetProject(owner);
  StLPath = TGlobalProperties::GetProp(QStringLiteral("Pathes.StL"));
  OZchars = MakeCharSet(u"0123456789");
  // Index parts may contain ASCII letters in both cases; CheckPart then marks the index part of
  // the mask as alphanumeric.
  OZIdxChars = MakeCharSet(u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  OZPerformChars = MakeCharSet(u"0123456789");
  FontLangText = {QStringLiteral("Arial"), 10};
  FontKurzText = FontLangText;
}

TProjectDevice::~TProjectDevice() {
  Clear();
  ClearErrors();
  // The project must drop the link before FLinks frees it. FProject is null if the project went
  // first.
  if (FProject) FProject->RemoveLink(FLinks.get());
}

void TProjectDevice::ProjectDestroyed() { FProject = nullptr; }

// Moves the device to another project. With null it throws after the old project has been left, so
// the device is then detached.
void TProjectDevice::SetProject(TProject* project) {
  if (FProject) FProject->RemoveLink(FLinks.get());
  // Cleared before the throw; otherwise the destructor would remove the link a second time.
  FProject = nullptr;
  if (!project) throw EOutOfParent(ClassName() + QStringLiteral(": ") + LangProjObj::sERROR_PosItem_Have_No_Parent());
  FProject = project;
  project->AddLink(FLinks.get());
  Init(*project);
}

// Null for a detached device and for a project without content; callers have to check.
TCGList* TProjectDevice::ProjCGs() const {
  if (!FProject) return nullptr;
  TBQObj* content = FProject->Content();
  return content ? content->CGs() : nullptr;
}

// `dev` is written only on success, so the caller's value survives a failed search. A null `cls`
// accepts a device of whatever class.
bool TProjectDevice::FindDevice(TProject* project, TProjectDevice*& dev, const TProjectDeviceClass* cls) {
  if (!project) return false;
  TProjectDevice* found = nullptr;
  project->EnumLinks([&](TOPLink* link) {
    auto* dev_link = dynamic_cast<TOPDevLink*>(link);
    if (dev_link && (!cls || dev_link->Dev().ClassInfo().InheritsFrom(*cls))) found = &dev_link->Dev();
    // True while nothing has been found yet, so the enumeration can end at the first match.
    return found == nullptr;
  });
  if (found) dev = found;
  return found != nullptr;
}

// With a context, the project of that ID is opened, and a new one is made if the ID is not a
// number or yields no project. Without a context a new project is made, with a null context of its
// own.
TOPPtr<TProject> TProjectDevice::CreateProject(const QString& id, TOPContext* context) {
  const std::optional<int64_t> parsed = ParseID(id);
  TOPPtr<TProject> project;
  if (context) {
    if (parsed) project = TProject::CreateProject(context, *parsed);
    if (!project) project = TProject::Create(nullptr, context);
  } else {
    TOPPtr<TOPContext> own(TOPContextNull::Create().release());
    // Taken before the move below empties `own`; the link keeps the context alive.
    TOPContext* raw = own.get();
    auto link = std::make_unique<TOPContextLink>(std::move(own));
    // Until the project exists the link is held by the unique_ptr, so an exception here frees the
    // link and the context.
    project = TProject::Create(nullptr, raw);
    project->AddLink(link.release());  // from here the project's end frees the link and the context
  }
  // Runs for opened and new projects alike, but only with a numeric ID. Its result is not passed
  // on.
  if (parsed) InitProject(*project, nullptr, id, {}, QString());
  return project;
}

bool TProjectDevice::InitProject(TProject& project, THeadedProjObj* header, const QString& project_id,
                                 TProjectInitOpts opts, const QString& an_id) {
  const TProjectInitHook& hook = InitHook();
  return hook ? hook(project, header, project_id, opts, an_id) : false;
}

void TProjectDevice::SetProjectInitHook(TProjectInitHook hook) { InitHook() = std::move(hook); }

// ---- Virtual operations of the base -----------------------------------------------------------------

void TProjectDevice::SetOZfree(const TOZ& value) {
  FOZfree = value;
  // Brought into the same form as the computed mask: no empty parts, structure levels first to
  // last.
  FOZfree.Sort(true);
  // Setting an empty mask withdraws the request. A handler of OnFreeOZFailed can use this to let
  // CheckOZMask keep the computed mask.
  FOZfreeIsSet = FOZfree.TotalSize() > 0;
}

void TProjectDevice::SetOZ(const TOZ& value) {
  FOZ = value;
  FOZ.Sort(true);
}

// `begin` is true for the call before the children and false for the one after them. The base does
// nothing in either.
void TProjectDevice::WriteItem(TBQItem& item, bool begin) {
  (void)item;
  (void)begin;
}

void TProjectDevice::ReadItem(TBQItem& item, bool begin) {
  (void)item;
  (void)begin;
}

QVariant TProjectDevice::GetPropVal(const QString& name) {
  (void)name;
  return {};
}

void TProjectDevice::SetPropVal(const QString& name, const QVariant& value) {
  (void)name;
  (void)value;
}

bool TProjectDevice::IsNumberedKind(TItemKind kind) {
  switch (kind) {
    case ikStruct:
    case ikPosition:
    case ikSubDescr:
    case ikMarkup:
    case ikPerformMain:
    case ikPerformText:
      return true;
    default:
      return false;
  }
}

// The three hooks of VerifyBQ: CheckBQ runs before the walk, CheckItem for each item during it,
// and AfterVerifyBQ once the mask is settled. Critical errors added in them stop the write.
void TProjectDevice::CheckBQ(TBQItem& bq) { (void)bq; }
void TProjectDevice::AfterVerifyBQ(TBQItem& bq) { (void)bq; }
void TProjectDevice::CheckItem(TBQItem& item) { (void)item; }

// The converter goes before the editor because ReplacePosVerws has given it a handle to that
// editor. GetPVC and GetED build both again on demand.
void TProjectDevice::Clear() {
  FPVC.reset();
  FED.reset();
  FPVCItem = nullptr;
}

bool TProjectDevice::ItemIsToWrite(TBQItem& item) {
  (void)item;
  return true;
}

// A stored ID is returned unchanged, whatever `ref` says. Otherwise the ID is built from the
// project and the item: project 7 and item 42 give "I_7_42", and "I_7_42_R" as a reference.
QString TProjectDevice::GetItemDevID(TBQItem& item, bool ref) {
  if (auto* odid = static_cast<TBQODID*>(item.FindOptData(TBQODID::ClassType(), false, false));
      odid && !odid->ID.isEmpty())
    return odid->ID;
  QString id = QStringLiteral("I_%1_%2").arg(item.FProjectID().AsLargeInt()).arg(item.FID().AsLargeInt());
  if (ref) id += QStringLiteral("_R");
  return id;
}

TBQItem* TProjectDevice::ReadBQ() { return nullptr; }

// If several kinds are set, the first in this order wins: estimate, contract, billed. With none
// set it is the estimate.
TBQItem::TCalcKind TProjectDevice::CalcKind() const {
  for (TBQItem::TCalcKind kind : {TBQItem::ckEstimate, TBQItem::ckContract, TBQItem::ckBilled})
    if (FCalcKinds.Contains(kind)) return kind;
  return TBQItem::ckEstimate;
}

// ---- Bid values ----------------------------------------------------------------------------------------

TInt64 TProjectDevice::WriteBidder() const {
  // A separate flag is needed because null is a valid value for a run: it means that the run has
  // no bidder and writes calculated values.
  if (FRunBidderSet) return FRunBidder;
  return FDevCalcKind == dckBidder ? BidderID() : TInt64();
}

// Looks up either the bid or the calculation and sets the other pointer to null, so callers can
// tell from the pointers which source applies.
void TProjectDevice::GetItemData(TBQItem& item, TBQCalcData*& calc_data, TBQBiddData*& bidd_data) {
  if (const TInt64 bidder = WriteBidder(); !bidder.IsNull()) {
    calc_data = nullptr;
    bidd_data = item.GetBiddData(bidder.Value());
  } else {
    calc_data = item.GetCalcData(CalcKind());
    bidd_data = nullptr;
  }
}

TBQBiddData* TProjectDevice::GetItemBiddData(TBQItem& item) {
  const TInt64 bidder = WriteBidder();
  return bidder.IsNull() ? nullptr : item.GetBiddData(bidder.Value());
}

ItemValues TProjectDevice::ValuesOf(TBQItem& item) {
  TBQCalcData* calc = nullptr;
  TBQBiddData* bid = nullptr;
  GetItemData(item, calc, bid);
  return ItemValues(item, bid, calc, CalcKind());
}

std::optional<int64_t> TProjectDevice::ValuesBidder() const {
  const TInt64 bidder = WriteBidder();
  if (bidder.IsNull()) return std::nullopt;
  return bidder.Value();
}

TDouble TProjectDevice::VATRate(TBQItem& item) { return ApplicableVAT(*this, &item, WriteBidder(), Project()); }

// The first source that decides wins: the header's rate, the bidder, the BQ's properties, the
// project. The result is null if none has a rate.
TDouble ApplicableVAT(const THeadedProjObj& header, TBQItem* item, TInt64 bidder, TProject* project) {
  TBQItem* bq = item != nullptr ? item->BQ() : nullptr;
  // An item in a BQ brings its own project, which replaces the one passed in. The lambda below
  // copies the pointer, so this must come before it.
  if (bq != nullptr) project = item->Project();
  const auto rounded = [project](double rate) {
    return TDouble(TProject::GetDecs_(project, TProject::dkVAT, -1, QString()).Round(rate));
  };
  if (const TPHFloat& vat = header.LVInfo().VAT(); !vat.IsNull()) return rounded(vat.Value());
  TBQOptBQData* data = bq != nullptr ? bq->BQData() : nullptr;
  if (data != nullptr && !bidder.IsNull()) {
    if (TBQBidder* found = data->Bidders()->FindBidder(bidder.Value())) {
      // A known bidder without a rate ends the search with null and does not inherit the BQ's
      // rate. A bidder that is not found falls through to the BQ.
      if (found->FVAT().IsNull()) return {};
      return rounded(found->FVAT().AsFloat());
    }
  }
  if (data != nullptr && !data->Props()->FVAT().IsNull()) return rounded(data->Props()->FVAT().AsFloat());
  if (project != nullptr && !project->FVAT().IsNull()) return rounded(project->FVAT().AsFloat());
  return {};
}

// Adds a bidder filled from the header data and makes it the device's bidder. Values missing from
// the header are left as Add made them. Returns null if the item has no BQ data.
TBQBidder* TProjectDevice::CreateBidder(TBQItem& bq) {
  TBQOptBQData* data = bq.BQData();
  if (!data) return nullptr;
  TBQBidder* bidder = data->Bidders()->Add();
  bidder->FName().SetAsString(AN().Name1());
  if (!LVInfo().VAT().IsNull()) bidder->FVAT().SetAsFloat(LVInfo().VAT().Value());
  if (!LVInfo().SkontoDays().IsNull()) bidder->FSkontoDays().SetAsInteger(LVInfo().SkontoDays().Value());
  if (!LVInfo().Skonto().IsNull()) bidder->FSkonto().SetAsFloat(LVInfo().Skonto().Value());
  bidder->FInCompare().SetAsBoolean(true);
  bidder->FInMin().SetAsBoolean(true);
  bidder->FInMiddle().SetAsBoolean(true);
  bidder->FInMax().SetAsBoolean(true);
  bidder->Post();
  // From here WriteBidder returns the new bidder if the device writes bidder values, except during
  // a run, which keeps the one it started with.
  SetBidderID(TInt64(false, bidder->FID().AsLargeInt()));
  return bidder;
}

// ---- Walks ------------------------------------------------------------------------------------------
// Neither walk recurses: the tree's parent and sibling links lead back, so a deep tree from a file
// cannot exhaust the call stack.

void TProjectDevice::WriteBQ(TBQItem& bq) {
  // If the BQ itself is refused, nothing is written, not even its begin and end calls.
  if (!ItemIsToWrite(bq)) return;
  // The run's bidder, given back as it was when the run ends (a run may start another).
  struct RunBidder {
    TProjectDevice& device;
    // The two saved values are initialised before the constructor's body changes the device. In a
    // nested run WriteBidder still sees the outer run's bidder, so the inner run takes that one
    // over.
    const bool was_set = device.FRunBidderSet;
    const TInt64 was = device.FRunBidder;
    explicit RunBidder(TProjectDevice& d) : device(d) {
      const TInt64 bidder = device.WriteBidder();
      device.FRunBidder = bidder;
      device.FRunBidderSet = true;
    }
    // Runs when an item's write throws as well, so a failed run does not leave its bidder behind.
    ~RunBidder() {
      device.FRunBidder = was;
      device.FRunBidderSet = was_set;
    }
  } run_bidder(*this);
  WriteItem(bq, true);
  TBQItem* node = &bq;  // the item whose begin call was made last and whose end call is due
  TBQItem* child = node->FirstChild();
  for (;;) {
    if (child) {
      // A refused item is passed over with its whole subtree, as its children are never looked at.
      if (ItemIsToWrite(*child)) {
        WriteItem(*child, true);
        node = child;
        // Read after the begin call, so children created by that call are visited too.
        child = node->FirstChild();
      } else {
        child = child->NextSibling();
      }
      continue;
    }
    // No child is left, so the node is closed. For a root with A (child a) and B the calls are:
    // begin root, A, a; end a, A; begin B; end B, root.
    WriteItem(*node, false);
    // Tested before the sibling is read, so the walk does not leave the subtree of `bq`.
    if (node == &bq) return;
    // The sibling is taken before `node` moves up; if there is none, the next pass closes the
    // parent.
    child = node->NextSibling();
    node = node->ParentItem();
  }
}

void TProjectDevice::ReadBQ(TBQItem& bq) {
  // Reading an item posts it, and a posted item has its parent check the order of all its children:
  // n items side by side cost n*n/2 comparisons. The walk holds each item whose children it visits
  // from sorting until it has left the last of them; then the item sorts them once, before its own
  // end call. The read moves no item, so that sort finds them in their order; the walk follows the
  // same links as before.
  std::deque<gaeb::internal::SortChildrenOnce> held;  // the items on the way down that have children
  ReadItem(bq, true);
  TBQItem* node = &bq;
  TBQItem* child = node->FirstChild();
  // Held after the item's begin call and before its first child is read. The deque does not move
  // its elements when one is added or removed at the end, so the holders stay where they are.
  if (child) held.emplace_back(*node);
  for (;;) {
    if (child) {
      ReadItem(*child, true);
      node = child;
      child = node->FirstChild();
      if (child) held.emplace_back(*node);
      continue;
    }
    // Items without children have no entry, so the last entry belongs to `node` only if it had
    // some. The check keeps a leaf from releasing its parent too early.
    if (!held.empty() && &held.back().Section() == node) {
      held.back().Done();
      held.pop_back();
    }
    // Comes after the sort, so the end call finds the children in their final order.
    ReadItem(*node, false);
    if (node == &bq) return;
    child = node->NextSibling();
    node = node->ParentItem();
  }
}

// Writes one item without its children. Unlike WriteBQ it neither asks ItemIsToWrite nor fixes a
// bidder.
void TProjectDevice::Write(TBQItem& item) {
  WriteItem(item, true);
  WriteItem(item, false);
}

void TProjectDevice::Read(TBQItem& item) {
  ReadItem(item, true);
  ReadItem(item, false);
}

// ---- Errors, progress, messages ---------------------------------------------------------------------

TItemReadDataErrors& TProjectDevice::ReadErrors() {
  if (!FReadErrors) FReadErrors = std::make_unique<TItemReadDataErrors>();
  return *FReadErrors;
}

void TProjectDevice::ClearErrors() {
  // The read errors are freed, while the item errors are emptied in place, as FErrors is used
  // without a null check elsewhere.
  FReadErrors.reset();
  FErrors->Clear();
}

// True means that a handler was called, not that the errors are dealt with.
bool TProjectDevice::DoVerifyError() {
  if (!FOnVerifyError) return false;
  FOnVerifyError(*this, *FErrors);
  return true;
}

void TProjectDevice::DoProgress(TProgAction action) {
  if (OnProgress) OnProgress(*this, action, Progress, MaxProgress);
}

void TProjectDevice::IncProgress() {
  // Counted even without a handler, and not held at MaxProgress.
  ++Progress;
  DoProgress(paProgress);
}

void TProjectDevice::DoMessage(const QString& message) {
  if (OnMessage) OnMessage(*this, message);
}

void TProjectDevice::DoMessageFmt(const QString& format, const std::vector<FormatArg>& args) {
  DoMessage(SafeFormat(format, args));
}

// With a handler, the name passed in is discarded and the handler's answer counts, without a check
// that the file exists. Without one, `full_name` must already name an existing file.
bool TProjectDevice::DoNeedExtFile(const QString& short_name, QString& full_name) {
  if (OnNeedExtFile) {
    full_name.clear();
    return OnNeedExtFile(*this, short_name, full_name);
  }
  return !full_name.isEmpty() && QFileInfo(full_name).isFile();
}

bool TProjectDevice::DoItemShallWrite(TBQItem& item) {
  // Items are written unless a handler says otherwise.
  bool write = true;
  if (OnItemShallWrite) OnItemShallWrite(*this, item, write);
  return write;
}

// ---- Editor and position references ------------------------------------------------------------------

TTextAccessor& TProjectDevice::GetED() {
  if (!FED) FED = std::make_unique<TFmtEdit>();
  return FED->ED();
}

// Empties the editor before the font is set, so text has to be put in afterwards.
void TProjectDevice::SetEDFont(const TEDFont& font) {
  TTextAccessor& ed = GetED();
  ed.Clear();
  ed.SelectAll();
  // The size is clamped before the cast, which would otherwise wrap: 70000 becomes 65535 and -1
  // becomes 0.
  ed.SetFont(font.Name, static_cast<uint16_t>(std::clamp(font.Size, 0, 0xFFFF)));
}

TPosVerwConv& TProjectDevice::GetPVC() {
  if (!FPVC) {
    FPVC = std::make_unique<TPosVerwConv>();
    // Installed once per converter. The callback reads FPVCItem when it is called, so the same
    // converter serves one item after another.
    FPVC->SetOnFind([this](TPosVerwConv&, TRefItemKind kind, QString& id) -> TRefItemKind {
      if (!FPVCItem) return rikNone;
      TBQItem* target = FPVCItem->FindRefItem(kind, id, true);
      if (!target) return rikNone;
      // The reference's ID is replaced by the number of the item it points to, which is what the
      // text will show.
      id = target->FNo().AsString();
      return kind;
    });
  }
  return *FPVC;
}

void TProjectDevice::ReplacePosVerws(TBQItem& item) {
  TPosVerwConv& pvc = GetPVC();
  // Called to make sure that FED exists; the next line uses it directly.
  GetED();
  pvc.SetEditor(EditorHandle(&FED->IntEd()));
  // Clears FPVCItem even if Replace throws, so the callback never works with an item from an
  // earlier call.
  struct Reset {
    TBQItem*& item;
    ~Reset() { item = nullptr; }
  } reset{FPVCItem};
  FPVCItem = &item;
  pvc.Replace();
}

// ---- Cost-group map ----------------------------------------------------------------------------------

void TProjectDevice::AddCGMap(const QString& map, TCG* cg) { FCGMaps.push_back({map, cg}); }

// Case is ignored. If a text was added twice, the first entry wins.
TCG* TProjectDevice::FindCGMap(const QString& map) const {
  for (const TCGMap& entry : FCGMaps)
    if (entry.MapStr.compare(map, Qt::CaseInsensitive) == 0) return entry.CG;
  return nullptr;
}

// The way back from a cost group to its text; empty if the group is not mapped.
QString TProjectDevice::GetCGMapStr(const TCG* cg) const {
  for (const TCGMap& entry : FCGMaps)
    if (entry.CG == cg) return entry.MapStr;
  return {};
}

bool TProjectDevice::IsCGMapped(const TCG* cg) const {
  return std::any_of(FCGMaps.begin(), FCGMaps.end(), [cg](const TCGMap& entry) { return entry.CG == cg; });
}

// Creates the cost group, saves it and maps it at once, so later searches treat it as taken.
// Returns null, and maps nothing, without a cost-group list.
TCG* TProjectDevice::AddNewCG(const QString& map, const TCGFullRec& rec) {
  TCGList* cgs = ProjCGs();
  if (!cgs) return nullptr;
  TCG* cg = cgs->Add();
  cg->SetFullRec(rec);
  cg->Post();
  AddCGMap(map, cg);
  return cg;
}

TCG* TProjectDevice::FindCompatibleCG(const QString& map, const TCGFullRec& rec) {
  TCGList* cgs = ProjCGs();
  if (!cgs) return nullptr;
  // The list gives a starting point, and the walk goes on through its siblings. These need not
  // match, so each is tested again.
  for (TCG* cg = cgs->FindCompatible(rec); cg; cg = static_cast<TCG*>(cg->NextSibling())) {
    // A cost group that already has a text is passed over, so two texts from a file are not merged
    // into one group.
    if (cg->IsCompatible(rec) && !IsCGMapped(cg)) {
      AddCGMap(map, cg);
      return cg;
    }
  }
  // Creates nothing, in contrast to FindOrAddEqualCG.
  return nullptr;
}

TCG* TProjectDevice::FindOrAddEqualCG(const QString& map, const TCGFullRec& rec) {
  TCGList* cgs = ProjCGs();
  if (!cgs) return nullptr;
  for (TCG* cg = cgs->FindEqual(rec, nullptr); cg; cg = static_cast<TCG*>(cg->NextSibling())) {
    if (cg->IsEqual(rec) && !IsCGMapped(cg)) {
      AddCGMap(map, cg);
      return cg;
    }
  }
  // A new group is made only if the device may create cost groups; otherwise the text stays
  // unmapped and the caller gets null.
  return GetCreateCGs() ? AddNewCG(map, rec) : nullptr;
}

// Characters from code 256 up have no place in the set and are dropped; InSet rejects them on its
// side as well.
TProjectDevice::CharSet TProjectDevice::MakeCharSet(QStringView chars) {
  CharSet set;
  for (QChar c : chars)
    if (c.unicode() < 256) set.set(c.unicode());
  return set;
}

// ---- TFileDevice, TBQDevItemData ---------------------------------------------------------------------

TFileDevice::TFileDevice(TProject* owner, const TProjectDeviceClass& cls) : TProjectDevice(owner, cls) {}
TFileDevice::~TFileDevice() = default;

// One error per line, with no line break after the last; empty if there are none.
QString TBQDevItemData::ErrorStr() const {
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(FErrors.size()));
  for (const TItemErrorRec& rec : FErrors) texts << rec.Error;
  return texts.join(QStringLiteral("\r\n"));
}
