#include "gaeb/Initialize.h"

#include "foundation/Utils.GrphFct.h"
#include "foundation/Utils.MathFct.h"
#include "foundation/Utils.ZVBtypes.Decs.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.wpt.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._90.h"
#include "gaeb/RUZU.Proj.BQ.Dev.h"
#include "model/Initialize.h"

namespace gaeb {

namespace {
int g_started = 0;  // initialize() calls not yet balanced by finalize()
}  // namespace

void initialize() {
  if (g_started++ > 0) return;
  model::initialize();
  SetDecsFloatRoundFunc(&RoundToDecs);
  SetDecsCurrRoundFunc(&RoundCurrencyDecs);
  // The device registry, in the order files are probed: GAEB DA XML, GAEB 2000, GAEB 90.
  TGAEBXMLDevice::ClassType().Register();
  RegisterStandardGraphicFormats();
  TGAEB2000Device::ClassType().Register();
  TGaeb90Device::ClassType().Register();  // last: its content probe is the weakest
  // The text processor of the default editor engine replaces the converter for every device.
  RegisterGAEBXMLproc(&TGAEBXMLwpt::Class());
}

void finalize() {
  if (g_started <= 0 || --g_started > 0) return;
  SetDecsFloatRoundFunc(nullptr);
  SetDecsCurrRoundFunc(nullptr);
  UnregisterGAEBXMLproc(&TGAEBXMLwpt::Class());
  TGAEB2000Device::ClassType().UnRegister();
  TProjectDeviceClass::ClearRegistry();
  model::finalize();
}

}  // namespace gaeb
