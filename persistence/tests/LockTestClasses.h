// A context with a folder set and a user, and a record class of table "BQItem", shared by the lock
// tests and the helper program that plays the second process.
#pragma once

#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"
#include "persistence/RUZU.DB.Cfg.Path.h"

class TLockTestContext : public TOPContextNull {
 public:
  // The caller owns the result (TOPPtr).
  static TOPPtr<TLockTestContext> Create(const QString& lock_folder, const QString& user) {
    return TOPPtr<TLockTestContext>(new TLockTestContext(lock_folder, user));
  }
  [[nodiscard]] const TZVBPath* GetFolderSet() const override { return &folders_; }
  [[nodiscard]] QString GetUserName() const override { return user_; }

 private:
  TLockTestContext(const QString& lock_folder, const QString& user) : user_(user) { folders_.FLock = lock_folder; }

  TZVBPath folders_;
  const QString user_;
};

class TLockTestItem : public TOPObject {
  OP_CLASS(TLockTestItem, TOPObject, OPTableInfo(u"BQItem"))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID))
};
