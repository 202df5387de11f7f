// Constants of the suite's database layer shared by the option table and the context services.
#pragma once

#include <cstdint>

// Where a suite setting lives.
enum TDBPropNameSpace : uint8_t {
  pnsNone,
  pnsDB,
  pnsCommon,
  pnsUser,
  pnsAddress,
  pnsDocument,
  pnsOccurrence,
  pnsReport,
  pnsProjectMain,
  pnsProjectItem
};
