// Record locks between the users of a shared installation. A lock is a small file in the lock
// folder of the context's folder set, held open while the lock lasts and naming the computer and
// user of every holder; the operating system's locks on the open file decide between processes
// (shared for reading, exclusive for writing), so a holder that dies releases its lock with it.
// The process keeps a registry of its own locks per context, table and lock kind, under one mutex.
// A context without folder set (every context of this program) locks nothing.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>
#include <QStringList>

#include "foundation/Exceptions.h"

class TOPClass;
class TOPContext;
class TOPObject;

// A record held by another user. The message lists the holders as computer "/" user, one per line.
class EDBRecordLocked : public Exception {
 public:
  struct TUserEntry {
    QString Computer;
    QString User;
  };
  EDBRecordLocked(const QString& message, std::vector<TUserEntry> users, bool is_local_locked);

  [[nodiscard]] const std::vector<TUserEntry>& Users() const { return FUsers; }
  // Keeps each computer and user pair once (compared ignoring case), in the given order.
  void SetUsers(const std::vector<TUserEntry>& users);
  [[nodiscard]] bool IsLocalLocked() const { return FIsLocalLocked; }
  // The entries as computer "/" user, joined by the separator.
  [[nodiscard]] QString GetAsString(const QString& separator) const;

 private:
  std::vector<TUserEntry> FUsers;
  bool FIsLocalLocked;
};

class TZVBDBLocker {
 public:
  enum TLockSpecial : uint8_t { lsNone, lsBQNo, lsProjectOpen, lsProjectRights, lsResource, lsBQRoot, lsBidder };

  // Takes the lock of the record of `cls` with these IDs: shared, or exclusive when asked (a shared
  // lock this process holds is upgraded in place). Raises EDBRecordLocked when another holder
  // prevents it (a refused upgrade keeps the shared lock), EOSError with the path when the lock
  // folder or file cannot be made, and EOPError for a table name or ID that cannot be part of a file
  // name ("/" or NUL). Nothing happens for a context without folder set.
  static void LockObj(TOPContext* context, const TOPClass& cls, const QStringList& ids, bool exclusive,
                      TLockSpecial kind);
  static void LockObj(TOPObject& obj, TLockSpecial kind, bool exclusive);
  // Gives the lock back once; the file goes when the last holder in this process gives it back and
  // no other process holds it.
  static void UnLockObj(TOPContext* context, const TOPClass& cls, const QStringList& ids, bool exclusive,
                        TLockSpecial kind);
  static void UnLockObj(TOPObject& obj, TLockSpecial kind, bool exclusive);
  // Whether this process holds the lock (the file system is not asked).
  [[nodiscard]] static bool IsLockedObj(TOPContext* context, const TOPClass& cls, const QStringList& ids,
                                        TLockSpecial kind);
  [[nodiscard]] static bool IsLockedObj(TOPObject& obj, TLockSpecial kind);
  // Drops every lock of the context.
  static void UnLockContext(TOPContext* context);
  // The texts of the object's ID fields, in field order.
  [[nodiscard]] static QStringList GetObjIDS(TOPObject& obj);
  // The file that stands for the lock below `lock_folder`; raises EOPError for a name part with "/"
  // or NUL.
  [[nodiscard]] static QString LockFileName(const QString& lock_folder, const QString& table_name,
                                            const QStringList& ids, TLockSpecial kind);
};
