// The suite services a persistence context may offer besides its storage: named settings, the current
// user's rights, the suite's folder set and the address book's image switch. No context of this
// program offers them; a context that does derives from this interface as well. Every caller treats
// their absence as "nothing stored, nothing to write".
#pragma once

#include <QString>

#include "persistence/RUZU.DB.Consts.h"

class TAccessPersist;
class TOPContext;
class TZVBPath;

class IContextServices {
 public:
  virtual ~IContextServices() = default;
  // The text of setting `name` in `name_space`; false, with `value` empty, when there is none.
  virtual bool ReadSetting(TDBPropNameSpace name_space, const QString& name, QString& value) = 0;
  virtual void WriteSetting(TDBPropNameSpace name_space, const QString& name, const QString& value) = 0;
  // The current user's rights object, borrowed from the services; nullptr when there is none.
  [[nodiscard]] virtual TAccessPersist* UserRights() = 0;
  // The folder set, borrowed from the services; nullptr when there is none.
  [[nodiscard]] virtual const TZVBPath* FolderSet() = 0;
  [[nodiscard]] virtual bool IsImageEnabled() = 0;
};

// The services `context` offers; nullptr without a context or when it offers none.
[[nodiscard]] IContextServices* ContextServices(const TOPContext* context);
