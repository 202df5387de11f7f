// Who may do what: a tree of rights per application area for one user (TUserAccess), the rights
// table of a project for many users and groups (TUserAccesses with TUserItem entries), their XML
// form, and the stored form of that XML: enciphered and written as Base64 text, so a project field
// never carries the table in clear. The three key texts are installation settings; every plain
// copy of a key or password made during an operation is wiped afterwards.
//
// Threading: objects are used on one thread at a time; the key settings are written at start-up.
#pragma once

#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "foundation/AnsiString.h"
#include "foundation/Stream.h"
#include "foundation/Utils.ZVBtypes.h"
#include "persistence/RUZU.DB.UserRules.Types.h"

class TXMLNode;
class TUserAccess;
class TUserAccesses;

// The common part of a rights tree and a rights table: the master (the access of the logged-in user
// that bounds this object's rights) and the stored form.
class TAccessPersist {
 public:
  TAccessPersist(const TAccessPersist&) = delete;
  TAccessPersist& operator=(const TAccessPersist&) = delete;
  // Objects using this one as master forget it; this one leaves its master's list.
  virtual ~TAccessPersist();

  // Replaces the content by the XML from the stream's position to its end; false (content empty)
  // when it does not parse or lacks the root element.
  virtual bool LoadFromXMLStream(Stream& stream) = 0;
  // Appends the XML (UTF-8) at the stream's position.
  virtual void SaveToXMLStream(Stream& stream) const = 0;
  [[nodiscard]] virtual TUserAccess* GetMaster() const { return FMaster; }
  // Registers this object with the master (nullptr: none) so that freeing the master detaches it.
  virtual void SetMaster(TUserAccess* master);
  virtual void Clear() = 0;

  [[nodiscard]] TUserAccess* Master() const { return GetMaster(); }
  // The master, else the program-wide current-user access.
  [[nodiscard]] TUserAccess& GetValidMaster() const;
  // Whether the valid master is an administrator.
  [[nodiscard]] bool IsAdminG() const;

  // Whether the stored form is enciphered; new objects take DefaultCryptData() (true).
  [[nodiscard]] bool CryptData() const { return FCryptData; }
  void SetCryptData(bool value) { FCryptData = value; }
  [[nodiscard]] static bool DefaultCryptData();
  static void SetDefaultCryptData(bool value);

  // The stored form: the XML, enciphered under the store key and written as Base64 text when
  // CryptData(), else the XML as it is. Appended at the stream's position.
  void SaveToStream(Stream& stream) const;
  // Clears the object, then reads the stored form from the stream's position to its end. False with
  // an empty object for an empty stream and for anything that does not decode, decipher and parse.
  bool LoadFromStream(Stream& stream);
  bool LoadFromBytes(const QByteArray& bytes);
  bool LoadFromString(const AnsiString& text) { return LoadFromBytes(text); }
  [[nodiscard]] QByteArray AsBytes() const;
  [[nodiscard]] AnsiString AsString() const { return AsBytes(); }
  void SetAsString(const AnsiString& text) { LoadFromString(text); }

  // Rights from their names joined by "," (brackets allowed, names trimmed and compared ignoring
  // case, other names skipped), not normalised; and the names of a set in the order read, write,
  // new, delete.
  [[nodiscard]] static TUserRights GetRightsSet(const QString& text);
  [[nodiscard]] static QString GetRightsStr(TUserRights rights);

  // Enciphers (`encode`) or deciphers a short text under the text key. Encoding pads a shorter text
  // to `max_length` bytes and never cuts a longer one; max_length 0 gives the empty text. Decoding an
  // empty text gives the empty text. Raises ECipherError for bytes that are no cipher text.
  [[nodiscard]] static AnsiString CryptStr(const AnsiString& text, bool encode, int max_length);
  [[nodiscard]] static AnsiString CryptPswdNew(const AnsiString& text, bool encode, int max_length) {
    return CryptStr(text, encode, max_length);
  }

  // The installation's key texts (defaults of 38, 20 and 36 characters): the store key enciphers
  // the stored form, the text key CryptStr, the password key scrambles a held password. A table is
  // read back only under the key it was written with. Set at start-up, before any object is used.
  static void SetStoreKey(const QString& key);
  static void SetTextKey(const QString& key);
  static void SetPasswordKey(const QString& key);

 protected:
  TAccessPersist();
  // Copies of the key settings as bytes; the caller wipes them.
  [[nodiscard]] static QByteArray StoreKeyBytes();
  [[nodiscard]] static QByteArray PasswordKeyBytes();

 private:
  bool FCryptData;
  TUserAccess* FMaster = nullptr;          // borrowed; clears itself when the master is freed
  std::vector<TAccessPersist*> FNotifies;  // objects whose master this is (only when this is a TUserAccess)
};

// One node of a rights tree; the root holds the user's data (name, password, ID, groups, flags),
// which children answer from their root and ignore when written.
class TUserAccess : public TAccessPersist {
 public:
  // A root after Clear(): area uaNone, all rights, no children.
  TUserAccess();
  ~TUserAccess() override;

  bool LoadFromXMLStream(Stream& stream) override;
  void SaveToXMLStream(Stream& stream) const override;
  // Drops the children; all rights, no administrator, user ID null. Name, password and groups stay.
  void Clear() override;

  // Appends a child and answers its index.
  int Add(TUserApp app, TUserSubApp sub_app, TUserRights rights);
  int Add();  // an empty child (uaNone) with all rights
  void Delete(int index);
  // Raises EListError outside 0..Count()-1.
  [[nodiscard]] TUserAccess& GetItems(int index) const;
  [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
  [[nodiscard]] TUserAccess* Parent() const { return FParent; }
  [[nodiscard]] const TUserAccess& Root() const;

  // All rights when the valid master is an administrator, else ComputedRights.
  [[nodiscard]] TUserRights GetRights(TUserApp app, TUserSubApp sub_app) const;
  [[nodiscard]] TUserRights GetRights(TAppID app_id) const;  // empty for an identifier without area
  // All rights when this tree's root is an administrator, else ComputedRights.
  [[nodiscard]] TUserRights GetLocalRights(TUserApp app, TUserSubApp sub_app) const;
  // This node's rights for the area: its own when it is that area, else its own intersected with
  // those of its first child of that area (sub-area none or the asked one); normalised.
  [[nodiscard]] TUserRights ComputedRights(TUserApp app, TUserSubApp sub_app) const;
  // The rights of this node intersected with those of all its ancestors; of the parent (all for a root).
  [[nodiscard]] TUserRights GetPossibleRights() const;
  [[nodiscard]] TUserRights GetParentPossibleRights() const;
  // Read for uaTemplates, nothing for any other area.
  [[nodiscard]] static TUserRights GetMinRights(TUserApp app, TUserSubApp sub_app);
  [[nodiscard]] bool MayStart(TAppID app_id) const;

  // Root: a child for every area and, below uaProjectItem, for every sub-area (new ones with all rights).
  void Expand();
  // This node becomes the uaProjectItem node with a child per sub-area (missing ones get the
  // restriction's rights).
  void ExpandProjectItem(TProjItemRestriction restriction);
  // Removes, bottom-up, every child without children that has all rights.
  void Compress();
  // Orders the children of every node by area, then sub-area.
  void Sort();
  // Every node of `other` widens the node of this tree with the same area and sub-area by its
  // possible rights.
  void Combine(const TUserAccess& other);
  // Copies everything but the master, children included.
  void Assign(const TUserAccess& source);
  // A copy with the same master; the caller owns it.
  [[nodiscard]] std::unique_ptr<TUserAccess> Clone() const;

  [[nodiscard]] QString User() const { return Root().FUser; }
  void SetUser(const QString& value);
  // The password in clear (the node holds it scrambled under the password key).
  [[nodiscard]] QString Pswd() const;
  void SetPswd(const QString& value);
  [[nodiscard]] bool IsPswdSet() const { return !Root().FPswd.isEmpty(); }
  // Deciphers `stored` (CryptPswdNew) and compares it with Pswd(); false for a stored text that does
  // not decipher. Both plain texts are wiped.
  [[nodiscard]] bool IsSamePswd(const AnsiString& stored, bool case_sensitive) const;
  // False without a user name, else whether the names match ignoring case.
  [[nodiscard]] bool IsSameUser(const QString& name) const;
  [[nodiscard]] TInt64 UserID() const { return Root().FUserID; }
  void SetUserID(TInt64 value);
  [[nodiscard]] QStringList Groups() const { return Root().FGroups; }
  void SetGroups(const QStringList& value);
  [[nodiscard]] QString GroupStr() const { return Groups().join(QLatin1Char('\n')); }
  void SetGroupStr(const QString& value);
  [[nodiscard]] bool IsAdmin() const { return Root().FIsAdmin; }
  void SetIsAdmin(bool value);
  [[nodiscard]] bool IsOSUser() const { return Root().FIsOSUser; }
  void SetIsOSUser(bool value);

  // Start parameters "/U:name" and "/P:password" from a given parameter list (trimmed; control
  // characters dropped); each is taken only while unset. True when one was taken. Nothing in this
  // program passes its own command line here: a password there is visible to every user.
  bool InitStartParams(const QStringList& params);
  [[nodiscard]] QString GetStartParams() const;

  [[nodiscard]] TUserApp UserApp() const { return FUserApp; }
  void SetUserApp(TUserApp value);  // keeps the sub-area only for uaProjectItem
  [[nodiscard]] TUserSubApp UserSubApp() const { return FUserSubApp; }
  void SetUserSubApp(TUserSubApp value);  // usaNone unless the area is uaProjectItem
  [[nodiscard]] TUserRights UserRights() const { return FUserRights; }
  void SetUserRights(TUserRights value);  // adds the area's minimum rights, normalised
  [[nodiscard]] QString UserAppStr() const { return UserAppName(FUserApp); }
  [[nodiscard]] QString UserSubAppStr() const { return UserSubAppName(FUserSubApp); }
  [[nodiscard]] QString UserRightsStr() const { return GetRightsStr(FUserRights); }

  // Per area: RightsRec() from GetRights (administrator rule included); RightsRecSetted() from the
  // computed rights. Setting rebuilds the tree from the record.
  [[nodiscard]] TRightsRec RightsRec() const;
  [[nodiscard]] TRightsRec RightsRecSetted() const;
  void SetRightsRecSetted(const TRightsRec& value);

  // The tree's attributes and "item" children on `element`, and back (the node is cleared first).
  void WriteXML(TXMLNode& element) const;
  void ReadXML(const TXMLNode& element);

 private:
  friend class TAccessPersist;
  [[nodiscard]] TUserAccess& MutableRoot();
  [[nodiscard]] TUserAccess* FindNode(TUserApp app, TUserSubApp sub_app);
  void CopyTree(const TUserAccess& source);

  // Rights of this node.
  TUserApp FUserApp = uaNone;
  TUserRights FUserRights = kAllUserRights;
  TUserSubApp FUserSubApp = usaNone;
  std::vector<std::unique_ptr<TUserAccess>> FItems;
  TUserAccess* FParent = nullptr;
  // The user's data; used on the root only.
  QString FUser;
  AnsiString FPswd;  // scrambled
  TInt64 FUserID;
  QStringList FGroups;
  bool FIsAdmin = false;
  bool FIsOSUser = false;
};

// One entry of a rights table: a user, a group, or (empty name, ukCommon) everybody.
class TUserItem {
 public:
  TUserItem(const TUserItem&) = delete;
  TUserItem& operator=(const TUserItem&) = delete;
  ~TUserItem();

  [[nodiscard]] QString User() const { return FUserAccess->User(); }
  // Renaming or changing the kind moves the entry to its new place in the table.
  void SetUser(const QString& value);
  [[nodiscard]] TUserKind Kind() const { return FKind; }
  void SetKind(TUserKind value);
  [[nodiscard]] QString KindStr() const { return UserKindName(FKind); }
  [[nodiscard]] TUserAccess* Master() const;
  [[nodiscard]] TUserAccess& UserAccess() const { return *FUserAccess; }
  [[nodiscard]] TUserAccesses* Parent() const { return FParent; }
  // A copy outside any table; the caller owns it.
  [[nodiscard]] std::unique_ptr<TUserItem> Clone() const;

 private:
  friend class TUserAccesses;
  TUserItem(TUserAccesses* parent, TUserKind kind);

  std::unique_ptr<TUserAccess> FUserAccess;  // holds the name and the rights tree
  TUserAccesses* FParent;                    // back pointer; nullptr for a clone
  TUserKind FKind;
};

// The rights table of a project or object: entries sorted by name ignoring case (duplicates
// allowed), and the locked areas.
class TUserAccesses : public TAccessPersist {
 public:
  TUserAccesses();
  ~TUserAccesses() override;

  bool LoadFromXMLStream(Stream& stream) override;
  void SaveToXMLStream(Stream& stream) const override;
  void Clear() override;  // no entries, no locked areas

  // Adds an entry (all rights, no children) and answers its index.
  int Add(const QString& name, TUserKind kind);
  void Delete(int index);
  // Raises EListError outside 0..Count()-1.
  [[nodiscard]] TUserItem& GetItems(int index) const;
  [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
  // The index of the entry with that name (ignoring case) and kind, -1 when none.
  [[nodiscard]] int Find(const QString& name, TUserKind kind) const;

  // All rights for an administrator master; else the master's user entry united with the entries of
  // the master's groups, or when neither exists the common entry; intersected with the master's own
  // rights when anything was found. Empty when nothing applies.
  [[nodiscard]] TUserRights GetRights(TUserApp app, TUserSubApp sub_app) const;
  [[nodiscard]] TUserRights GetRights(TAppID app_id) const;
  [[nodiscard]] TRightsRec RightsRec() const;
  [[nodiscard]] bool MayOpenProject(TAppID app_id) const;
  [[nodiscard]] bool MayOpenProject(TUserApp app, TUserSubApp sub_app) const;
  // The rights of the four project-item areas intersected, and united.
  [[nodiscard]] TUserRights GetProjectItemRights() const;
  [[nodiscard]] TUserRights GetProjectItemRightsMax() const;
  void ExpandProjectItem(TProjItemRestriction restriction);
  void Compress();
  // A copy with the same master; the caller owns it.
  [[nodiscard]] std::unique_ptr<TUserAccesses> Clone() const;

  [[nodiscard]] TUserApps LockedApps() const { return FLockedApps; }
  void SetLockedApps(TUserApps value) { FLockedApps = value; }

 private:
  friend class TUserItem;
  // Inserts after the entries of an equal name; answers the index.
  int Insert(std::unique_ptr<TUserItem> item);
  void Resort(TUserItem& item);
  [[nodiscard]] int LowerBound(const QString& name) const;

  std::vector<std::unique_ptr<TUserItem>> FItems;  // sorted by name ignoring case
  TUserApps FLockedApps;
};

// The program-wide access of the current user (created on first use: not an administrator, all
// rights): the master of every object without one. FreeCurrentUserAccess frees it at shutdown.
[[nodiscard]] TUserAccess& CurrentUserAccess();
void FreeCurrentUserAccess();
