#include "persistence/Initialize.h"

#include "persistence/RUZU.DB.Opts.h"

namespace persistence {

void initialize() { ZVBOpts().Init(); }

void finalize() { ZVBOpts().Clear(); }

}  // namespace persistence
