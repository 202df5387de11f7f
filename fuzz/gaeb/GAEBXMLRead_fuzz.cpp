// libFuzzer target over the GAEB DA XML reader: any bytes are read as a header and as a tender into
// a fresh project. Nothing may crash; bad input ends with errors in the device's collection.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "foundation/Stream.h"
#include "gaeb/Initialize.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"
#include "model/RUZU.DB.Project.h"
#include "persistence/OP.Core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    gaeb::initialize();
    return true;
  }();
  (void)started;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  TOPPtr<TOPContextNull> context = TOPContextNull::Create();
  TOPPtr<TProject> project(TProject::Create(nullptr, context.get()));
  {
    TGAEBXMLDevice device(project.get());
    MemoryStream header(bytes);
    MemoryStream tender(bytes);
    try {
      (void)device.ReadHeader(header);
      device.SetStream(&tender);
      (void)device.ReadBQ();
    } catch (const EGAEBFileDamaged&) {  // a damaged file is refused: a clean error, not a crash
    }
  }
  project.reset();
  context.reset();
  return 0;
}
