// A back end for tests that keeps what is posted in memory, so that code which loads, counts, finds or
// deletes stored objects can be driven without a database. It answers the criteria the model uses:
// equal and the comparisons, is-null and is-not-null, contains, starts-with, like ("%" and "_") and in;
// criteria join by their operator with AND binding tighter than OR, and the criteria of one numbered
// group form one bracket that joins the rest with AND. Criterion values are compared as values, never
// run as statement text; text values that come quoted from an example object are unquoted first.
// Sub-filters are not evaluated. Statements handed to QueryDirect are recorded, not run.
//
// Rows are kept per table: classes that share a table (a partial view of a record) see the same rows
// by field name. Integer IDs count from 1 per provider, so tests see stable IDs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

#include "model/RUZU.DB.Project.h"
#include "persistence/OP.Core.h"

namespace testsupport {

class StoringProvider : public TOPProvider {
 public:
  explicit StoringProvider(TOPContext* context);
  ~StoringProvider() override;

  // What is stored, for tests to look at.
  [[nodiscard]] int RowCount(const QString& table) const;
  [[nodiscard]] const QStringList& Statements() const { return statements_; }
  [[nodiscard]] int StoreCount() const { return store_count_; }  // posts since construction
  // A row as a free-standing object of `cls` (its table), nullptr when no row has that ID; the caller owns it.
  [[nodiscard]] TOPPtr<TOPObject> Fetch(const TOPClass& cls, int64_t id) const;

  void StoreObject(TOPObject* obj) override;
  int LoadChildren(TOPObject* obj) override;
  bool LoadFields(TOPObject* obj, int group) override;
  int LoadList(TOPObjList* list, const IOPFilterPtr& filter) override;
  [[nodiscard]] bool GetCanRefresh() const override { return true; }
  [[nodiscard]] bool GetConnected() const override { return true; }
  [[nodiscard]] bool GetIsInTransaction() const override { return !snapshots_.empty(); }
  [[nodiscard]] int GetTransactionCount() const override { return static_cast<int>(snapshots_.size()); }
  void TransactionStart() override;
  void TransactionCommit() override;
  void TransactionRollback() override;
  void DeleteObject(TOPObject* obj) override;
  void Delete(const IOPFilterPtr& filter) override;
  using TOPProvider::Delete;
  [[nodiscard]] int ObjCount(const IOPFilterPtr& filter) override;
  using TOPProvider::ObjCount;
  void Enum(const TOPObjEnumEvent& proc, const IOPFilterPtr& filter) override;
  int QueryDirect(const QString& query, TOPObjList* list) override;
  bool GetQueryDescriptor(TScriptDescr& descr) const override;
  void GetUniqueID(TOPField& field) override;

 private:
  using Rows = std::vector<TOPPtr<TOPObject>>;
  using Tables = QHash<QString, std::shared_ptr<Rows>>;

  [[nodiscard]] Rows& TableRows(const QString& table);
  [[nodiscard]] const Rows* FindTable(const QString& table) const;
  [[nodiscard]] TOPObject* FindRow(const TOPObjectInfos& infos, TOPObject& obj) const;
  // The rows of `cls`'s table that `filter` selects, in the filter's, else the class's main, order.
  [[nodiscard]] std::vector<TOPObject*> Select(const TOPClass& cls, const IOPFilterPtr& filter) const;
  [[nodiscard]] bool HasChildRows(const TOPClass& cls, TOPObject& row) const;
  static void FillFrom(TOPObject& target, TOPObject& row, bool only_unloaded);
  [[nodiscard]] static Tables CopyTables(const Tables& tables);

  Tables tables_;
  std::vector<Tables> snapshots_;  // one per open transaction, taken at its start
  QStringList statements_;
  int64_t next_id_ = 0;
  int store_count_ = 0;
};

// A context whose back end is a StoringProvider. The user name is the tests' to set.
class StoringContext : public TOPContext {
 public:
  [[nodiscard]] static TOPPtr<StoringContext> Create();
  [[nodiscard]] TOPPtr<TOPContext> Clone() const override;
  [[nodiscard]] QString GetUserName() const override { return user_name_; }
  [[nodiscard]] QString GetDBVersion() const override { return {}; }
  [[nodiscard]] QString GetDBID() const override { return {}; }
  [[nodiscard]] StoringProvider& Storage() const { return *static_cast<StoringProvider*>(GetProvider()); }
  void SetUserName(const QString& name) { user_name_ = name; }

 protected:
  StoringContext();
  ~StoringContext() override;

 private:
  QString user_name_;
};

// A storing context that also offers the suite services: settings kept in memory (names compared
// ignoring case), a folder set, the image switch and the user's rights, all set by the test.
class ServicesContext : public StoringContext, public IContextServices {
 public:
  [[nodiscard]] static TOPPtr<ServicesContext> Create();
  [[nodiscard]] TOPPtr<TOPContext> Clone() const override;

  bool ReadSetting(TDBPropNameSpace name_space, const QString& name, QString& value) override;
  void WriteSetting(TDBPropNameSpace name_space, const QString& name, const QString& value) override;
  [[nodiscard]] TAccessPersist* UserRights() override { return user_rights_; }
  [[nodiscard]] const TZVBPath* FolderSet() override { return folder_set_; }
  [[nodiscard]] bool IsImageEnabled() override { return image_enabled_; }

  // The setting as stored, "" when absent.
  [[nodiscard]] QString Setting(TDBPropNameSpace name_space, const QString& name) const;
  void SetFolderSet(const TZVBPath* folders) { folder_set_ = folders; }
  void SetUserRights(TAccessPersist* rights) { user_rights_ = rights; }
  void SetImageEnabled(bool enabled) { image_enabled_ = enabled; }

 protected:
  ServicesContext() = default;
  ~ServicesContext() override;

 private:
  [[nodiscard]] static QString Key(TDBPropNameSpace name_space, const QString& name);
  QHash<QString, QString> settings_;
  const TZVBPath* folder_set_ = nullptr;   // borrowed from the test
  TAccessPersist* user_rights_ = nullptr;  // borrowed from the test
  bool image_enabled_ = false;
};

}  // namespace testsupport
