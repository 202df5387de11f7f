#include "app/widgets/StartUp.h"

#include <QApplication>
#include <QProxyStyle>

#include "app/Initialize.h"
#include "app/widgets/Initialize.h"
#include "app/widgets/UMain.h"
#include "text/widgets/Initialize.h"

namespace {

// The platform style with the program's tool-tip delay.
class ProgramStyle final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* result) const override {
    if (hint == QStyle::SH_ToolTip_WakeUpDelay) return 200;
    return QProxyStyle::styleHint(hint, option, widget, result);
  }
};

}  // namespace

ProgramStartUp::ProgramStartUp(QApplication& app) {
  app::initialize();
  text::widgets::initialize();
  app::widgets::initialize();
  QApplication::setApplicationName(QStringLiteral("Ruzodadarizadid"));
  QApplication::setApplicationDisplayName(QStringLiteral("Ruzodadarizadid"));
  app.setStyle(new ProgramStyle);  // the application owns the style
}

ProgramStartUp::~ProgramStartUp() {
  app::widgets::finalize();
  text::widgets::finalize();
  app::finalize();
}

int RunProgram(QApplication& app) {
  const ProgramStartUp start_up(app);
  int result = 0;
  {
    TwnMain main;
    main.show();
    main.activateWindow();
    result = app.exec();
  }
  return result;
}
