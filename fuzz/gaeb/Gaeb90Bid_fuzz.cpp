// libFuzzer target over the GAEB 90 bid read-back: any bytes read back as a D84 into a small fixed BQ
// in bidder mode. Nothing may crash or hang; messages are collected, not raised.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "gaeb/Initialize.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._90.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "persistence/Initialize.h"

namespace {

// Lot 01., section 01.02. with a sum description of two sub-descriptions, a position and a markup
// item, and a performance description with one text.
TBQItem* MakeBQ(TProject& project) {
  TBQItem* root = project.Content()->BQs()->Add();
  root->SetKind(ikBQ);
  root->FNo().SetAsString(QStringLiteral("LV1"));
  root->Post();
  auto child = [](TBQItem* parent, TItemKind kind, const char* no) {
    TBQItem* item = parent->Add(kind);
    if (no) item->FNo().SetAsString(QString::fromLatin1(no));
    item->Post();
    return item;
  };
  TBQItem* section = child(child(root, ikStruct, "01."), ikStruct, "01.02.");
  TBQItem* sum = child(section, ikPosition, "01.02.10.");
  child(sum, ikSubDescr, nullptr);
  child(sum, ikSubDescr, nullptr);
  child(section, ikPosition, "01.02.20.");
  child(section, ikMarkup, "01.02.30.");
  child(child(section, ikPerformMain, "1"), ikPerformText, nullptr);
  return root;
}

}  // namespace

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
  TBQItem* root = MakeBQ(*project);
  {
    TGaeb90Device device(project.get());
    device.SetDPKind(gkD84);
    device.SetDevCalcKind(TProjectDevice::dckBidder);
    device.SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
    MemoryStream stream(input);
    device.SetStream(&stream);
    try {
      device.ReadBQ(*root);
    } catch (const Exception&) {  // a refused file is a clean error, not a crash
    }
  }
  project.reset();
  return 0;
}
