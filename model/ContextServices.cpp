/*
 * Cross-casts a storage context to its optional services; null stays null.
 */
#include "model/ContextServices.h"

#include "persistence/OP.Core.h"

IContextServices* ContextServices(const TOPContext* context) {
  return dynamic_cast<IContextServices*>(const_cast<TOPContext*>(context));
}
