// The printout and export forms of output/widgets bound to the program: the open project as the print
// forms' controller, and the program's settings (app/UGlobals.h) as the settings of every printout
// and export form, handed in by app::widgets::initialize(). GUI thread only.
#pragma once

#include <memory>

#include "output/widgets/FormSettings.h"
#include "output/widgets/PrintController.h"

class TDProject;

namespace app::widgets {

// The print forms' view of the project, which it borrows.
[[nodiscard]] std::unique_ptr<output::widgets::PrintController> ProjectPrintController(TDProject& project);

// The program's settings as the forms see them: a component's folder is its settings path
// (GetCompSettingsPath), values are read and written with ReadSetting and WriteSetting. Lives as long
// as the program.
[[nodiscard]] output::widgets::FormSettings& ProgramFormSettings();

}  // namespace app::widgets
