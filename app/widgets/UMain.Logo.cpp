// The main window's logo panel in the top right corner of the tool bar, and the tool bar's
// configuration by the user.
#include <algorithm>

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

#include "app/widgets/QZToolBar.h"
#include "app/widgets/UMain.h"
#include "foundation/widgets/FormsEx.h"

using namespace Qt::StringLiterals;

// Outside any namespace, as Q_INIT_RESOURCE requires: the logo lives in this static library.
static void InitLogoResources() { Q_INIT_RESOURCE(logo); }

namespace {

// Keeps the logo panel in the top right corner of its parent and opens the about box on a click on
// any of its parts.
class LogoCornerFilter : public QObject {
 public:
  LogoCornerFilter(TwnMain& main, QWidget& logo) : QObject(&logo), main_(main), logo_(logo) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == logo_.parentWidget()) {
      if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)
        Place();
      return false;
    }
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      TwnMain* main = &main_;
      RunGuardedCommand(main, [main] {
        if (MainCommands().About) MainCommands().About(*main);
      });
      return true;
    }
    return false;
  }

  void Place() {
    logo_.adjustSize();
    logo_.move(logo_.parentWidget()->width() - logo_.width(), 0);
    logo_.raise();
  }

 private:
  TwnMain& main_;
  QWidget& logo_;
};

}  // namespace

void TwnMain::BuildLogo() {
  // The program's own logo; a picture that cannot be read leaves the panel out.
  InitLogoResources();
  const QPixmap picture(u":/logo/logo.png"_s);
  paLogo = new QWidget(qztbMain);
  paLogo->setObjectName(u"paLogo"_s);
  auto* row = new QHBoxLayout(paLogo);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const auto panel = [this, row](const char* name) {
    auto* p = new QFrame(paLogo);
    p->setObjectName(QString::fromLatin1(name));
    row->addWidget(p);
    return p;
  };
  paLogo1 = panel("paLogo1");
  paLogo2 = panel("paLogo2");
  paLogo3 = panel("paLogo3");
  auto* image_panel = panel("paLogoImg");
  image_panel->setFrameShape(QFrame::Panel);
  image_panel->setFrameShadow(QFrame::Raised);
  paLogoImg = image_panel;
  auto* inside = new QHBoxLayout(paLogoImg);
  const int bevel = image_panel->frameWidth();
  inside->setContentsMargins(bevel, bevel, bevel, bevel);
  imgLogo = new QLabel(paLogoImg);
  imgLogo->setObjectName(u"imgLogo"_s);
  inside->addWidget(imgLogo);
  auto* corner = new LogoCornerFilter(*this, *paLogo);
  for (QWidget* part : {paLogo, paLogo1, paLogo2, paLogo3, paLogoImg, static_cast<QWidget*>(imgLogo)}) {
    part->installEventFilter(corner);
    part->setCursor(Qt::PointingHandCursor);
  }
  if (picture.isNull()) {
    paLogo->hide();
  } else {
    // As high as the tool bar's rows; the bar keeps its right edge free for it.
    const int height = std::max(24, qztbMainLayout->RowMinSize());
    imgLogo->setPixmap(picture.scaledToHeight(height, Qt::SmoothTransformation));
    imgLogo->setFixedSize(imgLogo->pixmap().size());
    paLogo->adjustSize();
    QMargins margins = qztbMainLayout->contentsMargins();
    margins.setRight(margins.right() + paLogo->width());
    qztbMainLayout->setContentsMargins(margins);
  }
  qztbMain->installEventFilter(corner);
  corner->Place();

  // The user's choice of the bar's buttons, kept in the settings.
  acToolBarConfig = new QAction(u"Werkzeugleiste konfigurieren..."_s, this);
  acToolBarConfig->setObjectName(u"acToolBarConfig"_s);
  connect(acToolBarConfig, &QAction::triggered, this,
          [this] { RunGuardedCommand(this, [this] { qztbMainLayout->Configure(nullptr); }); });
  qztbMain->setContextMenuPolicy(Qt::ActionsContextMenu);
  qztbMain->addAction(acToolBarConfig);
  qztbMainLayout->SetSettingsKey({objectName()}, u"ToolBar"_s);
}
