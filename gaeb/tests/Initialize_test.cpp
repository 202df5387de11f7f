#include "gaeb/Initialize.h"

#include <gtest/gtest.h>

#include "foundation/Currency.h"
#include "foundation/Extended.h"
#include "foundation/Utils.ZVBtypes.Decs.h"

namespace {

TEST(GaebInitialize, InstallsCommercialRoundingUntilFinalize) {
  const TDecs two(2);
  const TDecs none(0);
  gaeb::finalize();  // balances the test main's start-up
  gaeb::initialize();
  EXPECT_EQ(two.Round(Extended(0.125L)), Extended(0.13L));
  EXPECT_EQ(none.Round(Currency::FromRaw(25000)), Currency::FromRaw(30000));  // 2.5 -> 3
  gaeb::finalize();
  EXPECT_EQ(none.Round(Currency::FromRaw(25000)), Currency::FromRaw(20000));  // ties to even again
  gaeb::initialize();                                                         // started again, as the test main left it
}

}  // namespace
