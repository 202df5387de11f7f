/*
 * Ties the set-up and tear-down of the program to the lifetime of one ProgramStartUp object.
 * RunProgram creates it first and keeps the main window in an inner block, so the window lives
 * entirely between initialisation and finalisation.
 */
#include "app/widgets/StartUp.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QProxyStyle>
#include <QTranslator>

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

QTranslator* InstallQtTranslations(QCoreApplication& app, const QString& folder) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qt_de"), folder)) {
    delete translator;
    return nullptr;
  }
  QCoreApplication::installTranslator(translator);
  return translator;
}

QString QtTranslationsFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

ProgramStartUp::ProgramStartUp(QApplication& app) {
  app::initialize();
  text::widgets::initialize();
  app::widgets::initialize();
  QApplication::setApplicationName(QStringLiteral("Ruzodadarizadid"));
  QApplication::setApplicationDisplayName(QStringLiteral("Ruzodadarizadid"));
  app.setStyle(new ProgramStyle);  // the application owns the style
  FQtTranslator = InstallQtTranslations(app, QtTranslationsFolder());
}

ProgramStartUp::~ProgramStartUp() {
  // Deleting the translator here also removes it from the application's children, so it is not
  // deleted a second time when the application goes. It happens before the finalisers run.
  delete FQtTranslator;
  app::widgets::finalize();
  text::widgets::finalize();
  app::finalize();
}

int RunProgram(QApplication& app) {
  const ProgramStartUp start_up(app);
  int result = 0;
  {
    // The block ends the window's life before start_up is destroyed; its destructor therefore
    // never finalises the libraries under a living main window.
    TwnMain main;
    main.show();
    main.activateWindow();
    result = app.exec();
  }
  return result;
}
