// The model's totals round commercially (half away from zero): the program installs that rounding
// at start-up (the GAEB library does), so the model's tests install it around the whole run.
#include <gtest/gtest.h>

#include "foundation/Utils.MathFct.h"
#include "foundation/Utils.ZVBtypes.Decs.h"

namespace {

class CommercialRounding : public testing::Environment {
 public:
  void SetUp() override {
    SetDecsFloatRoundFunc(&RoundToDecs);
    SetDecsCurrRoundFunc(&RoundCurrencyDecs);
  }
  void TearDown() override {
    SetDecsFloatRoundFunc(nullptr);
    SetDecsCurrRoundFunc(nullptr);
  }
};

[[maybe_unused]] testing::Environment* const kCommercialRounding =
    testing::AddGlobalTestEnvironment(new CommercialRounding);

}  // namespace
