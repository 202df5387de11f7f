#include "app/widgets/Initialize.h"

#include "app/UGlobals.h"
#include "app/widgets/LangClient.h"
#include "app/widgets/PrintForms.h"
#include "app/widgets/UGlobals.Forms.h"
#include "app/widgets/UMain.Commands.h"
#include "app/widgets/UMain.Cover.h"
#include "app/widgets/UMain.Detail.h"
#include "app/widgets/UMain.GridView.h"
#include "app/widgets/UMain.Recent.h"
#include "app/widgets/UMain.h"
#include "app/widgets/UStLEdit.h"
#include "foundation/widgets/FormsEx.h"
#include "output/widgets/FormSettings.h"
#include "output/widgets/Initialize.h"
#include "output/widgets/UExpToWP.h"
#include "output/widgets/ULvToSpreadSheet.h"
#include "output/widgets/UPreview.h"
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
  output::widgets::initialize();  // the printouts' text measurer
  // The printout and export forms keep their settings in the program's settings.
  output::widgets::SetFormSettings(&ProgramFormSettings());
  // Every form, once it has built its controls: fonts that are not installed are replaced, then the
  // language file is applied to it (keyed on "T" + its object name, as "TwnCurrChange").
  SetFormLoadedHook([](TFormEx& form) {
    SetupControlFonts(form);
    if (!form.objectName().isEmpty()) {
      (new TLangClient(form, QStringLiteral("T") + form.objectName()))->Loaded();
    }
  });
  text::widgets::SetRTFKerning(KerningSetting());

  // Registration points of the main window: one line per command or page (see app/widgets/UMain.h).
  RegisterMainCommands();
  TwnStLEdit::RegisterEditors();  // the editor of text entries for the three kinds of parameter sets
  MainCommands().Print = [](TwnMain& main) {
    const std::unique_ptr<output::widgets::PrintController> controller = ProjectPrintController(main.Proj());
    TwnExpToWP::ShowDlg(*controller, &main);
  };
  MainCommands().ExportToSpreadSheet = [](TwnMain& m) {
    TwnLVtoSpreadSheet::ShowDlg(m.Proj().Project(), &m.Proj().ProjHeader(), m.Proj().BidderID(), &m);
  };
  TwnPreview::SetPlacementHooks([](QWidget& form) { RestoreFormPlacement(form); },
                                [](QWidget& form) { StoreFormPlacement(form); });
  RegisterTreeAndGridPage();
  RegisterCoverSheet();
  RegisterRecentFiles();
  RegisterMainPage(MainPageKind::kDetail, [](TwnMain& main) { return std::make_unique<TMainDetail>(main); });
}

void finalize() {
  if (g_started <= 0 || --g_started > 0) return;
  TwnPreview::SetPlacementHooks({}, {});
  MainCommands() = TMainCommands{};
  TwnStLEdit::UnregisterEditors();
  for (MainPageKind kind :
       {MainPageKind::kTreeAndGrid, MainPageKind::kDetail, MainPageKind::kBidderData, MainPageKind::kRecentAndLayout}) {
    RegisterMainPage(kind, nullptr);
  }
  SetFormLoadedHook(nullptr);
  output::widgets::SetFormSettings(nullptr);
  output::widgets::finalize();
}

}  // namespace app::widgets
