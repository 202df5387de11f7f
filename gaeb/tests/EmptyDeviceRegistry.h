// Tests of the device registry itself run on an empty registry: the guard takes the devices that
// the library's start-up registered out and puts them back, in their order, when it goes.
#pragma once

#include <vector>

#include "gaeb/RUZU.Proj.BQ.Dev.h"

class EmptyDeviceRegistry {
 public:
  EmptyDeviceRegistry() : saved_(TProjectDevice::ClassType().Devices()) { TProjectDeviceClass::ClearRegistry(); }
  ~EmptyDeviceRegistry() {
    TProjectDeviceClass::ClearRegistry();
    for (const TProjectDeviceClass* cls : saved_) cls->Register();
  }
  EmptyDeviceRegistry(const EmptyDeviceRegistry&) = delete;
  EmptyDeviceRegistry& operator=(const EmptyDeviceRegistry&) = delete;

 private:
  std::vector<const TProjectDeviceClass*> saved_;
};
