// libFuzzer target over reading a GAEB 2000 tender: any bytes through ReadHeader and ReadBQ into a
// fresh project. The device reads from memory and has no file name, so no external file it names
// can be opened.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "gaeb/Initialize.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.h"
#include "model/RUZU.DB.Project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    gaeb::initialize();
    return true;
  }();
  (void)started;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  TOPPtr<TProject> project = TProjectDevice::CreateProject(QString(), nullptr);
  TGAEB2000Device dev(project.get());
  dev.SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
  MemoryStream stream(bytes);
  dev.SetStream(&stream);
  try {
    (void)dev.ReadHeader(stream);
    stream.SetPosition(0);
    (void)dev.ReadBQ();
  } catch (const Exception&) {
    // A broken file may end the read with one of the program's exceptions; never with anything else.
  }
  return 0;
}
