// Every test of this executable runs as on a desktop that has a program for both kinds of workbook,
// whatever this machine has: the MIME query answers with its own arguments, and it is waited for as
// long as it takes, so that no test depends on how fast it answers. Tests of a desktop without such
// programs set another query program and put this one back.
#include <gtest/gtest.h>

#include <chrono>

#include "output/internal/DesktopMime.h"

namespace {

class DesktopPrograms final : public testing::Environment {
 public:
  void SetUp() override {
    output::internal::SetMimeQueryProgram(QStringLiteral("/bin/echo"));
    output::internal::SetMimeQueryWait(std::chrono::minutes(5));
  }
};

[[maybe_unused]] testing::Environment* const kDesktopPrograms = testing::AddGlobalTestEnvironment(new DesktopPrograms);

}  // namespace
