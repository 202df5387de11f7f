#include "app/widgets/Initialize.h"

#include "app/UGlobals.h"
#include "app/widgets/UMain.Commands.h"
#include "app/widgets/UMain.h"
#include "foundation/widgets/FormsEx.h"
#include "text/widgets/QtRichEditor.h"

namespace app::widgets {

namespace {
int g_started = 0;  // initialize() calls not yet balanced by finalize()

// The setting as a Boolean text: empty or unreadable counts as true.
bool KerningSetting() {
  const QString text = ReadSetting({QStringLiteral("wnMain")}, QStringLiteral("Kerning"), QString()).trimmed();
  return !(text == u"0" || text.compare(u"false", Qt::CaseInsensitive) == 0);
}
}  // namespace

void initialize() {
  if (g_started++ > 0) return;
  SetFormLoadedHook(&SetupControlFonts);
  text::widgets::SetRTFKerning(KerningSetting());

  // Registration points of the main window: one line per command or page (see app/widgets/UMain.h).
  RegisterMainCommands();
  // RegisterMainPage(MainPageKind::kTreeAndGrid, ...);
}

void finalize() {
  if (g_started <= 0 || --g_started > 0) return;
  MainCommands() = TMainCommands{};
  for (MainPageKind kind :
       {MainPageKind::kTreeAndGrid, MainPageKind::kDetail, MainPageKind::kBidderData, MainPageKind::kRecentAndLayout}) {
    RegisterMainPage(kind, nullptr);
  }
  SetFormLoadedHook(nullptr);
}

}  // namespace app::widgets
