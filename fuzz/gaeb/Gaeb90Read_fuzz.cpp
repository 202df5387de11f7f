// libFuzzer target over the GAEB 90 reader: any bytes through the header probe and the whole tender
// read into a fresh project. Nothing may crash or hang; messages are collected, not raised.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "gaeb/Initialize.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._90.h"
#include "model/RUZU.DB.Project.h"
#include "persistence/Initialize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    persistence::initialize();
    gaeb::initialize();
    return true;
  }();
  (void)started;
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  TOPPtr<TOPContextNull> context = TOPContextNull::Create();
  TOPPtr<TProject> project(TProject::Create(nullptr, context.get()));
  project->FCurrency().SetAsString(QStringLiteral("EUR"));
  {
    TGaeb90Device device(project.get());
    device.CompleteCGs = (size > 0 && (data[0] & 1) != 0);
    device.EntryLVInfoInLVText = (size > 0 && (data[0] & 2) != 0);
    device.SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
    MemoryStream stream(input);
    try {
      (void)device.ReadHeader(stream);
      stream.SetPosition(0);
      device.SetStream(&stream);
      (void)device.ReadBQ();
    } catch (const EGAEBFileDamaged&) {  // a cut or damaged file is refused: a clean error, not a crash
    }
  }
  project.reset();
  return 0;
}
