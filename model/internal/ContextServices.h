// The suite services a persistence context may offer besides its storage.
// TODO(issue 29: Model: suite organisation data (projects, categories, addresses, contracts)): the
// interface with all its services lands with that issue in RUZU.DB.Project; this stand-in carries
// only the folder set that the room media need, and goes when that one lands.
#pragma once

#include "persistence/OP.Core.h"
#include "persistence/RUZU.DB.Cfg.Path.h"

class IContextServices {
 public:
  virtual ~IContextServices() = default;
  // The folder set, borrowed from the services; nullptr when there is none.
  [[nodiscard]] virtual const TZVBPath* FolderSet() = 0;
};

// The services `context` offers; nullptr without a context or when it offers none.
[[nodiscard]] inline IContextServices* ContextServices(const TOPContext* context) {
  return dynamic_cast<IContextServices*>(const_cast<TOPContext*>(context));
}
