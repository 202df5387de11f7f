// Every test of this executable runs as on a desktop that has a program for both kinds of workbook,
// whatever this machine has: the MIME query answers with its own arguments. Tests of a desktop
// without such programs set another query program and put this one back.
#include <gtest/gtest.h>

#include "output/internal/DesktopMime.h"

namespace {

class DesktopPrograms final : public testing::Environment {
 public:
  void SetUp() override { output::internal::SetMimeQueryProgram(QStringLiteral("/bin/echo")); }
};

[[maybe_unused]] testing::Environment* const kDesktopPrograms = testing::AddGlobalTestEnvironment(new DesktopPrograms);

}  // namespace
