#include <gtest/gtest.h>
#include "text/Utils.RTF.Tree.h"
TEST(RtfTree, Builds) { SUCCEED(); }
