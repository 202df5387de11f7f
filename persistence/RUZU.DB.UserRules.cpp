/*
 * Works out which rights a user has in each application area and turns rights trees and tables
 * into stored bytes and back. Saving goes from the nodes to XML and then, when enciphering is on,
 * through the cipher to Base64; loading runs the same steps backwards and ends with an empty
 * object on failure. A table looks up the entries for its master's name and groups, asks each
 * entry's tree, and bounds the result by the master's own tree. Objects without a master share the
 * current-user access, and the ciphers share the process-wide key settings, so keys must be set
 * before any data is handled.
 */
#include "persistence/RUZU.DB.UserRules.h"

#include <algorithm>
#include <mutex>

#include "foundation/Utils.Crypt.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.XML.Simple.h"
#include "persistence/OP.Core.h"

namespace {

// A stored table is a useraccesses element holding useraccess entries, whose trees nest as item
// elements; a single tree has useraccess as its root. ParseWithRoot compares the root name
// exactly, so renaming one of these makes existing data unreadable.
constexpr char16_t kTableRoot[] = u"useraccesses";
constexpr char16_t kEntryElement[] = u"useraccess";
constexpr char16_t kItemElement[] = u"item";

// Expand, ExpandProjectItem and the two project-item summaries walk this list, while the rights
// record uses kRecSlots. A new sub-area has to be added to both.
constexpr TUserSubApp kProjectItemSubApps[] = {usaSubmission, usaAward, usaBilling, usaRooms};

// The key settings. Installations replace them at start-up; a table written under one key is read
// back only under the same key.
struct KeySettings {
  QString store = QStringLiteral("Ruzu.Rights.Store.Key.0001-KxQv7pTz2W");   // 38
  QString text = QStringLiteral("Ruzu.Short.Text.Key1");                     // 20
  QString password = QStringLiteral("Ruzu.Password.Scramble.Key-0001-Hq4");  // 36
  bool crypt_data = true;
};

// The local static is built on first use, so the settings exist even when another static object
// asks for them during start-up. Access is not locked.
KeySettings& Settings() {
  static KeySettings settings;
  return settings;
}

// Wipes the bytes it holds when it goes out of scope, also on failure.
class Wiped {
 public:
  // Taken by value and moved, so passing a temporary leaves no second plain copy behind.
  explicit Wiped(QByteArray bytes) : bytes_(std::move(bytes)) {}
  // Copying is forbidden because a copy would be a second holder of the same plain bytes.
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;
  ~Wiped() { WipeAnsiStrBuf(bytes_); }
  [[nodiscard]] const QByteArray& Bytes() const { return bytes_; }

 private:
  QByteArray bytes_;
};

[[noreturn]] void RaiseListIndex(int index) { throw EListError(index); }

TUserRights RightsForRestriction(TProjItemRestriction restriction, TUserSubApp sub_app) {
  switch (restriction) {
    case pirAllRights:
      return kAllUserRights;
    case pirSubmissionReadRights:
      // Under pirSubmissionReadRights, usaSubmission gets read, while usaAward, usaBilling and
      // usaRooms get nothing.
      return sub_app == usaSubmission ? TUserRights{urRead} : TUserRights();
    case pirNoRights:
      break;
  }
  return {};
}

// The first element child of a parsed document, nullptr when it has none.
const TXMLNode* RootElement(const TXMLNode& doc) {
  // Nodes that are not elements, such as comments, may stand before the root element and are
  // skipped.
  for (const TXMLNode* node = doc.FirstChild(); node != nullptr; node = node->NextSibling())
    if (node->IsElement()) return node;
  return nullptr;
}

// Parses UTF-8 XML; nullptr when it does not parse or its root element has another name.
std::unique_ptr<TXMLNode> ParseWithRoot(Stream& stream, QStringView root_name, const TXMLNode*& root) {
  std::unique_ptr<TXMLNode> doc = TXMLNode::Create();
  try {
    doc->LoadFromStream(stream);
  } catch (const EXMLError&) {
    return nullptr;
  }
  // The root pointer refers into the returned document, so the caller must keep the document alive
  // while using it. After a name mismatch it points into a freed document, which is why callers
  // test the returned pointer and not the root.
  root = RootElement(*doc);
  if (root == nullptr || root->NodeName() != root_name) return nullptr;
  return doc;
}

void WriteDoc(const TXMLNode& doc, Stream& stream) { stream.WriteBytes(doc.AsUTF8String()); }

}  // namespace

// ---- TAccessPersist ----

TAccessPersist::TAccessPersist() : FCryptData(Settings().crypt_data) {}

TAccessPersist::~TAccessPersist() {
  // FMaster is reset directly because SetMaster would erase from the very list this loop is
  // walking. The last call then takes this object out of its own master's list; inside a
  // destructor it runs this class's version of SetMaster.
  for (TAccessPersist* user : FNotifies) user->FMaster = nullptr;
  FNotifies.clear();
  SetMaster(nullptr);
}

void TAccessPersist::SetMaster(TUserAccess* master) {
  // Returning early for the same master keeps an object from being listed twice. The old master's
  // list is cleaned before FMaster changes, since FMaster is the only way to reach it.
  if (FMaster == master) return;
  if (FMaster != nullptr) std::erase(FMaster->FNotifies, this);
  FMaster = master;
  if (FMaster != nullptr) FMaster->FNotifies.push_back(this);
}

TUserAccess& TAccessPersist::GetValidMaster() const {
  TUserAccess* master = GetMaster();
  // The fallback creates the current-user access if it does not exist yet, so there is a master to
  // ask even before a login has filled one in.
  return master != nullptr ? *master : CurrentUserAccess();
}

bool TAccessPersist::IsAdminG() const { return GetValidMaster().IsAdmin(); }

bool TAccessPersist::DefaultCryptData() { return Settings().crypt_data; }
// The constructor copies this value into the object, so a change affects only objects made
// afterwards.
void TAccessPersist::SetDefaultCryptData(bool value) { Settings().crypt_data = value; }

void TAccessPersist::SetStoreKey(const QString& key) { Settings().store = key; }
void TAccessPersist::SetTextKey(const QString& key) { Settings().text = key; }
void TAccessPersist::SetPasswordKey(const QString& key) { Settings().password = key; }
QByteArray TAccessPersist::StoreKeyBytes() { return Settings().store.toUtf8(); }
QByteArray TAccessPersist::PasswordKeyBytes() { return Settings().password.toUtf8(); }

void TAccessPersist::SaveToStream(Stream& stream) const {
  MemoryStream xml;
  SaveToXMLStream(xml);
  // No mark of the chosen form is added to the output. Whoever loads it must have the same
  // CryptData() setting, or the bytes are taken for the wrong form.
  if (!FCryptData) {
    stream.WriteBytes(xml.Bytes());
    return;
  }
  const Wiped key(StoreKeyBytes());
  stream.WriteBytes(Base64EncodeStr(EncipherBytes(xml.Bytes(), key.Bytes())));
}

bool TAccessPersist::LoadFromStream(Stream& stream) {
  // Clearing before the first check means that every early return below leaves an empty object.
  Clear();
  QByteArray bytes = stream.ReadRest();
  if (bytes.isEmpty()) return false;
  if (FCryptData) {
    try {
      const Wiped key(StoreKeyBytes());
      // Reverses SaveToStream: Base64 comes off first, then the cipher. A cipher error ends as a
      // plain false, as an empty stream does.
      bytes = DecipherBytes(Base64DecodeStr(bytes), key.Bytes());
    } catch (const ECipherError&) {
      return false;
    }
  }
  MemoryStream xml(std::move(bytes));
  if (LoadFromXMLStream(xml)) return true;
  Clear();
  return false;
}

bool TAccessPersist::LoadFromBytes(const QByteArray& bytes) {
  MemoryStream stream(bytes);
  return LoadFromStream(stream);
}

QByteArray TAccessPersist::AsBytes() const {
  MemoryStream stream;
  SaveToStream(stream);
  return stream.Bytes();
}

TUserRights TAccessPersist::GetRightsSet(const QString& text) {
  QString names = text;
  names.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
  TUserRights rights;
  // Unknown names are skipped and do not fail the call, so a text without a single known name
  // yields the empty set.
  for (const QString& part : names.split(QLatin1Char(','))) {
    TUserRight right;
    if (UserRightFromName(part.trimmed(), right)) rights.Include(right);
  }
  return rights;
}

QString TAccessPersist::GetRightsStr(TUserRights rights) {
  QStringList names;
  // The fixed order gives equal sets the same text, however they were built.
  for (TUserRight right : {urRead, urWrite, urNew, urDelete})
    if (rights.Contains(right)) names.append(UserRightName(right));
  return names.join(QLatin1Char(','));
}

// Lengths count bytes, not characters. With max_length 40, a text of 12 bytes is padded to 40, and
// one of 50 bytes keeps its 50. Decoding ignores max_length and passes 0.
AnsiString TAccessPersist::CryptStr(const AnsiString& text, bool encode, int max_length) {
  if (encode && max_length <= 0) return {};
  if (!encode && text.isEmpty()) return {};
  const Wiped key(Settings().text.toUtf8());
  // A text longer than the length is kept whole: cutting it would lose part of a name or password.
  const int pad_length = encode ? std::max<int>(max_length, static_cast<int>(text.size())) : 0;
  // The leading :: selects the free function; without it the name would resolve to this member.
  return ::CryptStr(text, key.Bytes(), encode, false, pad_length);
}

// ---- TUserAccess ----

TUserAccess::TUserAccess() = default;

TUserAccess::~TUserAccess() = default;

const TUserAccess& TUserAccess::Root() const {
  const TUserAccess* node = this;
  while (node->FParent != nullptr) node = node->FParent;
  return *node;
}

TUserAccess& TUserAccess::MutableRoot() { return const_cast<TUserAccess&>(Root()); }

// The area, the sub-area and the OS-user flag are left as they are too, so clearing a node does
// not move it to another area.
void TUserAccess::Clear() {
  FItems.clear();
  FUserRights = kAllUserRights;
  FIsAdmin = false;
  FUserID = TInt64();
}

int TUserAccess::Add(TUserApp app, TUserSubApp sub_app, TUserRights rights) {
  auto child = std::make_unique<TUserAccess>();
  child->FParent = this;
  // The order matters: SetUserSubApp drops the sub-area unless the area is already uaProjectItem,
  // and SetUserRights takes the minimum rights from the area.
  child->SetUserApp(app);
  child->SetUserSubApp(sub_app);
  child->SetUserRights(rights);
  FItems.push_back(std::move(child));
  return Count() - 1;
}

int TUserAccess::Add() { return Add(uaNone, usaNone, kAllUserRights); }

void TUserAccess::Delete(int index) {
  if (index < 0 || index >= Count()) RaiseListIndex(index);
  FItems.erase(FItems.begin() + index);
}

TUserAccess& TUserAccess::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndex(index);
  // Nodes live on the heap and the vector holds only their pointers, so this reference stays valid
  // when siblings are added or sorted. Deleting the node ends it.
  return *FItems[static_cast<size_t>(index)];
}

// Descends into the first matching child and intersects on the way. With a root of {read, write},
// a uaProjectItem child of {read, write, delete} and a usaBilling child of {read, new} below it,
// billing comes to {read}. An area without a child keeps the rights of the node where the search
// stopped, so a missing child means no further limit.
TUserRights TUserAccess::ComputedRights(TUserApp app, TUserSubApp sub_app) const {
  if (FUserApp == app && FUserSubApp == sub_app) return NormalizeRights(FUserRights);
  for (const auto& child : FItems) {
    if (child->FUserApp == app && (child->FUserSubApp == usaNone || child->FUserSubApp == sub_app))
      return NormalizeRights(FUserRights * child->ComputedRights(app, sub_app));
  }
  return NormalizeRights(FUserRights);
}

TUserRights TUserAccess::GetRights(TUserApp app, TUserSubApp sub_app) const {
  // The administrator asked here is the valid master, not this tree's root. GetLocalRights asks
  // the root and so works without a master.
  if (IsAdminG()) return kAllUserRights;
  return ComputedRights(app, sub_app);
}

TUserRights TUserAccess::GetRights(TAppID app_id) const {
  TUserApp app;
  TUserSubApp sub_app;
  if (!TRightsRec::AppIDToUser(app_id, app, sub_app)) return {};
  return GetRights(app, sub_app);
}

TUserRights TUserAccess::GetLocalRights(TUserApp app, TUserSubApp sub_app) const {
  if (Root().FIsAdmin) return kAllUserRights;
  return ComputedRights(app, sub_app);
}

// Walks upwards, where ComputedRights walks down. A node with {read, write, new} under a parent
// with {read, write} and a root with all rights gives {read, write}.
TUserRights TUserAccess::GetPossibleRights() const {
  TUserRights rights = FUserRights;
  for (const TUserAccess* node = FParent; node != nullptr; node = node->FParent) rights = rights * node->FUserRights;
  return NormalizeRights(rights);
}

TUserRights TUserAccess::GetParentPossibleRights() const {
  return FParent != nullptr ? FParent->GetPossibleRights() : kAllUserRights;
}

TUserRights TUserAccess::GetMinRights(TUserApp app, TUserSubApp sub_app) {
  (void)sub_app;
  return app == uaTemplates ? TUserRights{urRead} : TUserRights();
}

bool TUserAccess::MayStart(TAppID app_id) const { return GetRights(app_id).Contains(urRead); }

void TUserAccess::Expand() {
  // Only a root without an area can be expanded; for any other node the call does nothing.
  if (FParent != nullptr || FUserApp != uaNone) return;
  for (TUserApp app : {uaAddress, uaDocument, uaTermin, uaProject, uaProjectItem, uaTemplates}) {
    TUserAccess* node = nullptr;
    for (const auto& child : FItems)
      if (child->FUserApp == app) node = child.get();
    // Existing children keep their rights. New ones get all rights, which leaves the computed
    // result for the area unchanged.
    if (node == nullptr) node = &GetItems(Add(app, usaNone, kAllUserRights));
    if (app != uaProjectItem) continue;
    for (TUserSubApp sub_app : kProjectItemSubApps) {
      const bool present = std::any_of(node->FItems.begin(), node->FItems.end(), [&](const auto& child) {
        return child->FUserApp == uaProjectItem && child->FUserSubApp == sub_app;
      });
      if (!present) node->Add(uaProjectItem, sub_app, kAllUserRights);
    }
  }
  Sort();
}

void TUserAccess::ExpandProjectItem(TProjItemRestriction restriction) {
  SetUserApp(uaProjectItem);
  // The node now stands for the whole area, so the sub-areas hang below it. Its own rights stay
  // and still bound those of the new children.
  FUserSubApp = usaNone;
  for (TUserSubApp sub_app : kProjectItemSubApps) {
    const bool present = std::any_of(FItems.begin(), FItems.end(), [&](const auto& child) {
      return child->FUserApp == uaProjectItem && child->FUserSubApp == sub_app;
    });
    if (!present) Add(uaProjectItem, sub_app, RightsForRestriction(restriction, sub_app));
  }
  Sort();
}

void TUserAccess::Compress() {
  // Children go first, so a node whose own children all disappear can be removed in the same pass.
  // Dropping an all-rights leaf does not change ComputedRights, because intersecting with all
  // rights changes nothing.
  for (const auto& child : FItems) child->Compress();
  std::erase_if(FItems,
                [](const auto& child) { return child->FItems.empty() && child->FUserRights == kAllUserRights; });
}

void TUserAccess::Sort() {
  // The sort is stable because ComputedRights and FindNode take the first match: siblings with the
  // same area and sub-area must keep their relative order.
  std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) {
    if (a->FUserApp != b->FUserApp) return a->FUserApp < b->FUserApp;
    return a->FUserSubApp < b->FUserSubApp;
  });
  for (const auto& child : FItems) child->Sort();
}

// Takes the same route as ComputedRights, but answers nullptr where that method would fall back on
// the parent's rights.
TUserAccess* TUserAccess::FindNode(TUserApp app, TUserSubApp sub_app) {
  if (FUserApp == app && FUserSubApp == sub_app) return this;
  for (const auto& child : FItems) {
    if (child->FUserApp == app && (child->FUserSubApp == usaNone || child->FUserSubApp == sub_app))
      return child->FindNode(app, sub_app);
  }
  return nullptr;
}

// Using the possible rights keeps the limits set higher up in the other tree: its node with {read,
// write} under a parent with {read} adds only read here. A node without a counterpart adds nothing
// itself, but its children are still visited.
void TUserAccess::Combine(const TUserAccess& other) {
  if (TUserAccess* node = FindNode(other.FUserApp, other.FUserSubApp))
    node->SetUserRights(node->FUserRights + other.GetPossibleRights());
  for (const auto& child : other.FItems) Combine(*child);
}

void TUserAccess::CopyTree(const TUserAccess& source) {
  FUserApp = source.FUserApp;
  FUserSubApp = source.FUserSubApp;
  FUserRights = source.FUserRights;
  FItems.clear();
  for (const auto& child : source.FItems) {
    auto copy = std::make_unique<TUserAccess>();
    // The parent is set before the recursion, so every copied node hangs in the new tree and not
    // in the source.
    copy->FParent = this;
    copy->CopyTree(*child);
    FItems.push_back(std::move(copy));
  }
}

void TUserAccess::Assign(const TUserAccess& source) {
  if (&source == this) return;
  SetCryptData(source.CryptData());
  CopyTree(source);
  // Only a root holds user data. It comes from the source's root, so copying a subtree into a root
  // still brings the name, password and groups along.
  if (FParent == nullptr) {
    const TUserAccess& root = source.Root();
    FUser = root.FUser;
    FPswd = root.FPswd;
    FUserID = root.FUserID;
    FGroups = root.FGroups;
    FIsAdmin = root.FIsAdmin;
    FIsOSUser = root.FIsOSUser;
  }
}

std::unique_ptr<TUserAccess> TUserAccess::Clone() const {
  auto copy = std::make_unique<TUserAccess>();
  copy->Assign(*this);
  // Assign leaves the master out, so it is set here; SetMaster also registers the copy with that
  // master.
  copy->SetMaster(GetMaster());
  return copy;
}

void TUserAccess::SetUser(const QString& value) {
  if (FParent == nullptr) FUser = value;
}

QString TUserAccess::Pswd() const {
  const TUserAccess& root = Root();
  if (root.FPswd.isEmpty()) return {};
  const Wiped key(PasswordKeyBytes());
  // The same XorScramble call both hides and restores the text, so the password key must not
  // change between SetPswd and this call.
  AnsiString plain = XorScramble(root.FPswd, key.Bytes());
  QString text = QString::fromUtf8(plain);
  WipeAnsiStrBuf(plain);
  return text;
}

void TUserAccess::SetPswd(const QString& value) {
  if (FParent != nullptr) return;
  // The old password is wiped before the empty check, so setting an empty value also removes it.
  WipeAnsiStrBuf(FPswd);
  if (value.isEmpty()) return;
  const Wiped key(PasswordKeyBytes());
  AnsiString plain = value.toUtf8();
  FPswd = XorScramble(plain, key.Bytes());
  WipeAnsiStrBuf(plain);
}

// The two passwords are held under different keys, the stored one under the text key and the own
// one under the password key. They can only be compared after both are turned back into plain
// text.
bool TUserAccess::IsSamePswd(const AnsiString& stored, bool case_sensitive) const {
  AnsiString stored_plain;
  try {
    stored_plain = CryptPswdNew(stored, false, 40);
  } catch (const ECipherError&) {
    return false;
  }
  QString given = QString::fromUtf8(stored_plain);
  WipeAnsiStrBuf(stored_plain);
  QString own = Pswd();
  const bool same = given.compare(own, case_sensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
  WipeStr(given);
  WipeStr(own);
  return same;
}

bool TUserAccess::IsSameUser(const QString& name) const {
  const QString user = User();
  return !user.isEmpty() && user.compare(name, Qt::CaseInsensitive) == 0;
}

void TUserAccess::SetUserID(TInt64 value) {
  if (FParent == nullptr) FUserID = value;
}

void TUserAccess::SetGroups(const QStringList& value) {
  if (FParent == nullptr) FGroups = value;
}

void TUserAccess::SetGroupStr(const QString& value) {
  QStringList groups;
  // Trimming also removes a carriage return, and blank lines are dropped: "A\r\n\r\nB" gives the
  // groups A and B.
  for (const QString& line : value.split(QLatin1Char('\n'))) {
    const QString group = line.trimmed();
    if (!group.isEmpty()) groups.append(group);
  }
  SetGroups(groups);
}

void TUserAccess::SetIsAdmin(bool value) {
  if (FParent == nullptr) FIsAdmin = value;
}

void TUserAccess::SetIsOSUser(bool value) {
  if (FParent == nullptr) FIsOSUser = value;
}

bool TUserAccess::InitStartParams(const QStringList& params) {
  const auto value_of = [](const QString& param) {
    // Skips the three characters of the prefix, so "/U:guest" gives "guest". The prefixes are
    // matched with their case.
    QString value = param.mid(3);
    value.removeIf([](QChar c) { return c.unicode() < 32; });
    return value;
  };
  bool taken = false;
  for (const QString& raw : params) {
    const QString param = raw.trimmed();
    if (param.startsWith(QLatin1String("/U:"))) {
      // The first non-empty name wins, since a later "/U:" finds User() already set. The password
      // below follows the same rule.
      if (User().isEmpty()) {
        SetUser(value_of(param));
        taken = true;
      }
    } else if (param.startsWith(QLatin1String("/P:"))) {
      if (!IsPswdSet()) {
        QString value = value_of(param);
        SetPswd(value);
        WipeStr(value);
        taken = true;
      }
    }
  }
  return taken;
}

QString TUserAccess::GetStartParams() const { return QStringLiteral("/U:") + User() + QStringLiteral(" /P:") + Pswd(); }

void TUserAccess::SetUserApp(TUserApp value) {
  FUserApp = value;
  if (value != uaProjectItem) FUserSubApp = usaNone;
}

void TUserAccess::SetUserSubApp(TUserSubApp value) { FUserSubApp = FUserApp == uaProjectItem ? value : usaNone; }

void TUserAccess::SetUserRights(TUserRights value) {
  // The minimum is added here, so uaTemplates keeps read even when an empty set is assigned.
  FUserRights = NormalizeRights(value + GetMinRights(FUserApp, FUserSubApp));
}

namespace {

// The areas of a rights record in their order, with the member that holds each.
struct RecSlot {
  TUserApp app;
  TUserSubApp sub_app;
  TUserRights TRightsRec::*member;
};
// This table drives both record readers and the record writer. A new area needs its member in
// TRightsRec and a row here.
constexpr RecSlot kRecSlots[] = {
    {uaAddress, usaNone, &TRightsRec::Address},
    {uaDocument, usaNone, &TRightsRec::Document},
    {uaTermin, usaNone, &TRightsRec::Termin},
    {uaProject, usaNone, &TRightsRec::Project},
    {uaProjectItem, usaSubmission, &TRightsRec::Submission},
    {uaProjectItem, usaAward, &TRightsRec::Award},
    {uaProjectItem, usaBilling, &TRightsRec::Billing},
    {uaProjectItem, usaRooms, &TRightsRec::Rooms},
    {uaTemplates, usaNone, &TRightsRec::Templates},
};

}  // namespace

TRightsRec TUserAccess::RightsRec() const {
  TRightsRec rec;
  rec.IsAdmin = IsAdmin();
  for (const RecSlot& slot : kRecSlots) rec.*slot.member = GetRights(slot.app, slot.sub_app);
  return rec;
}

TRightsRec TUserAccess::RightsRecSetted() const {
  TRightsRec rec;
  rec.IsAdmin = IsAdmin();
  for (const RecSlot& slot : kRecSlots) rec.*slot.member = ComputedRights(slot.app, slot.sub_app);
  return rec;
}

void TUserAccess::SetRightsRecSetted(const TRightsRec& value) {
  // Clear also resets the administrator flag, so it has to come before SetIsAdmin. Without it, old
  // children would stand before the new ones and win the lookup.
  Clear();
  SetIsAdmin(value.IsAdmin);
  TUserAccess* project_item = nullptr;
  for (const RecSlot& slot : kRecSlots) {
    if (slot.app != uaProjectItem) {
      Add(slot.app, usaNone, value.*slot.member);
      continue;
    }
    // The four sub-areas share one uaProjectItem node, made at the first of them. It has all
    // rights, so each sub-area's own set decides.
    if (project_item == nullptr) project_item = &GetItems(Add(uaProjectItem, usaNone, kAllUserRights));
    project_item->Add(uaProjectItem, slot.sub_app, value.*slot.member);
  }
}

// Only the flag, the area and the rights are written. Password, groups and user ID never reach the
// XML, and the name is added by the table.
void TUserAccess::WriteXML(TXMLNode& element) const {
  element.SetAttrValue(u"ia", FIsAdmin ? u"1" : u"0");
  element.SetAttrValue(u"ua", UserAppStr());
  element.SetAttrValue(u"usa", UserSubAppStr());
  element.SetAttrValue(u"ur", UserRightsStr());
  for (const auto& child : FItems) child->WriteXML(*TXMLNode::CreateElement(element, kItemElement));
}

void TUserAccess::ReadXML(const TXMLNode& element) {
  FItems.clear();
  FUserApp = uaNone;
  FUserSubApp = usaNone;
  const QString admin = element.GetAttrValue(u"ia").trimmed();
  const bool is_admin = admin == QLatin1String("1") || admin.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
  FIsAdmin = is_admin;  // the flag of this node; it counts on the root
  TUserApp app;
  // The area is read before the sub-area and the rights because both setters depend on it. An
  // unknown name leaves uaNone.
  if (UserAppFromName(element.GetAttrValue(u"ua").trimmed(), app)) SetUserApp(app);
  TUserSubApp sub_app;
  if (UserSubAppFromName(element.GetAttrValue(u"usa").trimmed(), sub_app)) SetUserSubApp(sub_app);
  SetUserRights(GetRightsSet(element.GetAttrValue(u"ur")));
  for (const TXMLNode* node = element.FirstChild(); node != nullptr; node = node->NextSibling()) {
    if (!node->IsElement() || node->NodeName() != kItemElement) continue;
    auto child = std::make_unique<TUserAccess>();
    child->FParent = this;
    child->ReadXML(*node);
    FItems.push_back(std::move(child));
  }
}

bool TUserAccess::LoadFromXMLStream(Stream& stream) {
  Clear();
  const TXMLNode* root = nullptr;
  const std::unique_ptr<TXMLNode> doc = ParseWithRoot(stream, kEntryElement, root);
  // On failure the tree stays as Clear() left it, which means all rights; the result tells this
  // apart from a loaded tree.
  if (doc == nullptr) return false;
  ReadXML(*root);
  return true;
}

void TUserAccess::SaveToXMLStream(Stream& stream) const {
  const std::unique_ptr<TXMLNode> doc = TXMLNode::CreateDoc(enUTF8);
  WriteXML(*TXMLNode::CreateElement(*doc, kEntryElement));
  WriteDoc(*doc, stream);
}

// ---- TUserItem ----

TUserItem::TUserItem(TUserAccesses* parent, TUserKind kind)
    : FUserAccess(std::make_unique<TUserAccess>()), FParent(parent), FKind(kind) {}

TUserItem::~TUserItem() = default;

void TUserItem::SetUser(const QString& value) {
  FUserAccess->SetUser(value);
  // The name is the sort key, so the entry must move at once or the binary searches in the table
  // would miss it.
  if (FParent != nullptr) FParent->Resort(*this);
}

void TUserItem::SetKind(TUserKind value) {
  FKind = value;
  // The kind is not part of the order. Resort only puts the entry behind the others of the same
  // name.
  if (FParent != nullptr) FParent->Resort(*this);
}

TUserAccess* TUserItem::Master() const { return FParent != nullptr ? FParent->GetMaster() : nullptr; }

std::unique_ptr<TUserItem> TUserItem::Clone() const {
  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<TUserItem> copy(new TUserItem(nullptr, FKind));
  copy->FUserAccess->Assign(*FUserAccess);
  return copy;
}

// ---- TUserAccesses ----

TUserAccesses::TUserAccesses() = default;

TUserAccesses::~TUserAccesses() = default;

void TUserAccesses::Clear() {
  FItems.clear();
  FLockedApps = {};
}

// The first position whose name is not less than the key, or Count() when there is none. Callers
// scan on from here and must compare the name themselves.
int TUserAccesses::LowerBound(const QString& name) const {
  const auto it = std::lower_bound(FItems.begin(), FItems.end(), name, [](const auto& item, const QString& key) {
    return item->User().compare(key, Qt::CaseInsensitive) < 0;
  });
  return static_cast<int>(it - FItems.begin());
}

int TUserAccesses::Insert(std::unique_ptr<TUserItem> item) {
  const QString name = item->User();
  const auto it = std::upper_bound(FItems.begin(), FItems.end(), name, [](const QString& key, const auto& entry) {
    return key.compare(entry->User(), Qt::CaseInsensitive) < 0;
  });
  // The index is taken first, because inserting invalidates the iterator.
  const auto index = it - FItems.begin();
  FItems.insert(it, std::move(item));
  return static_cast<int>(index);
}

void TUserAccesses::Resort(TUserItem& item) {
  const auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& entry) { return entry.get() == &item; });
  if (it == FItems.end()) return;
  // The entry is taken out before the search for its new place, since Insert needs a sorted list
  // and this entry may be the one out of order. The object itself does not move, so references to
  // it stay valid.
  std::unique_ptr<TUserItem> taken = std::move(*it);
  FItems.erase(it);
  Insert(std::move(taken));
}

int TUserAccesses::Add(const QString& name, TUserKind kind) {
  std::unique_ptr<TUserItem> item(new TUserItem(this, kind));
  item->FUserAccess->SetUser(name);
  return Insert(std::move(item));
}

void TUserAccesses::Delete(int index) {
  if (index < 0 || index >= Count()) RaiseListIndex(index);
  FItems.erase(FItems.begin() + index);
}

TUserItem& TUserAccesses::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndex(index);
  return *FItems[static_cast<size_t>(index)];
}

int TUserAccesses::Find(const QString& name, TUserKind kind) const {
  for (int i = LowerBound(name); i < Count(); ++i) {
    const TUserItem& item = *FItems[static_cast<size_t>(i)];
    // Equal names stand together, so the first different one ends the search. With "alpha" as a
    // group at 0 and "Alpha" as a user at 1, looking for the user "ALPHA" starts at 0 and returns
    // 1.
    if (item.User().compare(name, Qt::CaseInsensitive) != 0) break;
    if (item.Kind() == kind) return i;
  }
  return -1;
}

TUserRights TUserAccesses::GetRights(TUserApp app, TUserSubApp sub_app) const {
  const TUserAccess& master = GetValidMaster();
  if (master.IsAdmin()) return kAllUserRights;
  // Tells an entry that grants nothing from no entry at all: a user entry with empty rights still
  // keeps the common entry from being used.
  bool found = false;
  TUserRights rights;
  const QString user = master.User();
  if (!user.isEmpty()) {
    const int index = Find(user, ukUser);
    if (index >= 0) {
      rights = GetItems(index).UserAccess().GetLocalRights(app, sub_app);
      found = true;
    }
  }
  for (const QString& group : master.Groups()) {
    if (group.isEmpty()) continue;
    // Every group entry of this name counts, not just the first. A user entry with {read} and a
    // group entry with {read, write} together give {read, write}.
    for (int i = LowerBound(group); i < Count(); ++i) {
      const TUserItem& item = *FItems[static_cast<size_t>(i)];
      if (item.User().compare(group, Qt::CaseInsensitive) != 0) break;
      if (item.Kind() != ukGroup) continue;
      rights = rights + item.UserAccess().GetLocalRights(app, sub_app);
      found = true;
    }
  }
  if (!found) {
    const int index = Find(QString(), ukCommon);
    if (index >= 0) {
      rights = GetItems(index).UserAccess().GetLocalRights(app, sub_app);
      found = true;
    }
  }
  if (!found) return {};
  // Entries can only narrow what the master has: {read, write} from the table and {read} from the
  // master give {read}.
  return NormalizeRights(rights * master.GetLocalRights(app, sub_app));
}

TUserRights TUserAccesses::GetRights(TAppID app_id) const {
  TUserApp app;
  TUserSubApp sub_app;
  if (!TRightsRec::AppIDToUser(app_id, app, sub_app)) return {};
  return GetRights(app, sub_app);
}

TRightsRec TUserAccesses::RightsRec() const {
  TRightsRec rec;
  rec.IsAdmin = IsAdminG();
  for (const RecSlot& slot : kRecSlots) rec.*slot.member = GetRights(slot.app, slot.sub_app);
  return rec;
}

bool TUserAccesses::MayOpenProject(TAppID app_id) const {
  TUserApp app;
  TUserSubApp sub_app;
  // Asked before the identifier is mapped, so an administrator also gets true for an identifier
  // without an area.
  if (IsAdminG()) return true;
  if (!TRightsRec::AppIDToUser(app_id, app, sub_app)) return false;
  return MayOpenProject(app, sub_app);
}

bool TUserAccesses::MayOpenProject(TUserApp app, TUserSubApp sub_app) const {
  return IsAdminG() || GetRights(app, sub_app).Contains(urRead);
}

TUserRights TUserAccesses::GetProjectItemRights() const {
  TUserRights rights = kAllUserRights;
  for (TUserSubApp sub_app : kProjectItemSubApps) {
    rights = rights * GetRights(uaProjectItem, sub_app);
    // Intersecting can never bring a right back, so the remaining lookups are spared.
    if (rights.IsEmpty()) break;
  }
  return rights;
}

// With submission {read, write}, award and billing {read} and rooms empty, this gives {read,
// write}, while GetProjectItemRights gives nothing.
TUserRights TUserAccesses::GetProjectItemRightsMax() const {
  TUserRights rights;
  for (TUserSubApp sub_app : kProjectItemSubApps) rights = rights + GetRights(uaProjectItem, sub_app);
  return rights;
}

void TUserAccesses::ExpandProjectItem(TProjItemRestriction restriction) {
  for (const auto& item : FItems) item->UserAccess().ExpandProjectItem(restriction);
}

void TUserAccesses::Compress() {
  for (const auto& item : FItems) item->UserAccess().Compress();
}

std::unique_ptr<TUserAccesses> TUserAccesses::Clone() const {
  auto copy = std::make_unique<TUserAccesses>();
  copy->SetCryptData(CryptData());
  copy->FLockedApps = FLockedApps;
  for (const auto& item : FItems) {
    std::unique_ptr<TUserItem> entry = item->Clone();
    // The cloned entry has no table yet; without this link, renaming it would not re-sort the
    // copy. Appending in the source's order keeps the list sorted.
    entry->FParent = copy.get();
    copy->FItems.push_back(std::move(entry));
  }
  copy->SetMaster(GetMaster());
  return copy;
}

bool TUserAccesses::LoadFromXMLStream(Stream& stream) {
  Clear();
  const TXMLNode* root = nullptr;
  const std::unique_ptr<TXMLNode> doc = ParseWithRoot(stream, kTableRoot, root);
  if (doc == nullptr) return false;
  for (const QString& part : root->GetAttrValue(u"lua").split(QLatin1Char(','))) {
    TUserApp app;
    if (UserAppFromName(part.trimmed(), app) && app != uaNone) FLockedApps.Include(app);
  }
  for (const TXMLNode* node = root->FirstChild(); node != nullptr; node = node->NextSibling()) {
    if (!node->IsElement() || node->NodeName() != kEntryElement) continue;
    // The reference survives the moves that SetUser and SetKind cause, because sorting shifts only
    // the pointers to the entries.
    TUserItem& item = GetItems(Add(QString(), ukCommon));
    item.SetUser(node->GetAttrValue(u"un"));
    TUserKind kind;
    if (UserKindFromName(node->GetAttrValue(u"uk").trimmed(), kind)) item.SetKind(kind);
    item.UserAccess().ReadXML(*node);
  }
  return true;
}

void TUserAccesses::SaveToXMLStream(Stream& stream) const {
  const std::unique_ptr<TXMLNode> doc = TXMLNode::CreateDoc(enUTF8);
  TXMLNode& root = *TXMLNode::CreateElement(*doc, kTableRoot);
  QStringList locked;
  // Lists the areas by hand, so a new area must be added here or its lock is lost on saving.
  for (TUserApp app : {uaAddress, uaDocument, uaTermin, uaProject, uaProjectItem, uaTemplates})
    if (FLockedApps.Contains(app)) locked.append(UserAppName(app));
  root.SetAttrValue(u"lua", locked.join(QLatin1Char(',')));
  for (const auto& item : FItems) {
    TXMLNode& entry = *TXMLNode::CreateElement(root, kEntryElement);
    // Name and kind share the element with the tree's own attributes; ReadXML does not look at
    // them, so the table reads them itself.
    entry.SetAttrValue(u"un", item->User());
    entry.SetAttrValue(u"uk", item->KindStr());
    item->UserAccess().WriteXML(entry);
  }
  WriteDoc(*doc, stream);
}

// ---- The current user ----

namespace {

std::mutex& CurrentUserLock() {
  static std::mutex lock;
  return lock;
}

std::unique_ptr<TUserAccess>& CurrentUserSlot() {
  static std::unique_ptr<TUserAccess> slot;
  return slot;
}

}  // namespace

TUserAccess& CurrentUserAccess() {
  // The lock covers creating and freeing, not later use of the returned reference, which ends with
  // FreeCurrentUserAccess.
  const std::lock_guard<std::mutex> guard(CurrentUserLock());
  std::unique_ptr<TUserAccess>& slot = CurrentUserSlot();
  if (slot == nullptr) slot = std::make_unique<TUserAccess>();
  return *slot;
}

void FreeCurrentUserAccess() {
  const std::lock_guard<std::mutex> guard(CurrentUserLock());
  // The destructor detaches every object that was given this access as its master. It runs under a
  // lock that is not recursive, so it must not call CurrentUserAccess. A later call to that
  // function starts with a fresh access.
  CurrentUserSlot().reset();
}
