#include "output/widgets/ULvToSpreadSheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <iostream>

#include <sys/stat.h>

#include "foundation/Utils.FileTools.h"
#include "foundation/Utils.HierPars.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/tests/BQFixture.h"
#include "output/RUZU.Doc.SpreadSheet.MSExcel.h"
#include "output/RUZU.Doc.SpreadSheet.OpenCalc.h"
#include "output/USS_Device.h"
#include "output/internal/DesktopMime.h"
#include "output/widgets/tests/TestApplication.h"
#include "output/widgets/tests/TreeFormSettings.h"
#include "testsupport/TestSupport.h"

namespace {

// A project with one BQ that names two unit-price components, settings and exports in temporary
// folders, a desktop opener that does nothing and the messages of the dialog collected.
class ExportDialogTest : public BQTest {
 protected:
  ExportDialogTest() {
    output::widgets::testenv::Application();
    SetSpreadSheetExportFolder(folder_.File(QStringLiteral("Export")));
    saved_opener_ = ShellOpener();
    SetShellOpener(QStringLiteral("/bin/true"));
    TFormEx::SetErrorPresenter([this](QWidget*, const QString& m) { shown_ << m; });
    root_ = NewBQ(QStringLiteral("1"));
    root_->BQData()->UPNames()->SetUPNames({QStringLiteral("Lohn"), QStringLiteral("Stoffe")});
    for (int i = 1; i <= 5; ++i) Child(root_, ikPosition, QString::number(i * 10));
    TBQBidder* bidder = root_->BQData()->Bidders()->Add();
    bidder->Post();
    bidder_ = bidder->FID().AsLargeInt();
    header_.SetBidderID(bidder_);
  }
  ~ExportDialogTest() override {
    TFormEx::SetErrorPresenter(nullptr);
    SetShellOpener(saved_opener_);
    SetSpreadSheetExportFolder(QString());
  }

  std::unique_ptr<TwnLVtoSpreadSheet> Dialog() {
    auto dialog = std::make_unique<TwnLVtoSpreadSheet>();
    dialog->SetProj(&Project());
    dialog->SetProjHeader(&header_);
    return dialog;
  }
  // The stored column list: the folder "Items" of the list's settings folder.
  TCustomEntry* Items(bool create) {
    const QStringList path{QStringLiteral("wnLVtoSpreadSheet"), QStringLiteral("lvFields"), QStringLiteral("Items")};
    return settings_.Folder(path, create);
  }
  QStringList ExportedFiles() const {
    return QDir(SpreadSheetExportFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot);
  }

  testsupport::TempFolder folder_;
  output::widgets::testenv::TreeFormSettings settings_;
  QString saved_opener_;
  TBQItem* root_;
  int64_t bidder_ = 0;
  THeadedProjObj header_;
  QStringList shown_;
};

TEST_F(ExportDialogTest, DefaultListTicksAllAndGreysPricePartsTheBQDoesNotName) {
  auto dialog = Dialog();
  QListWidget& list = *dialog->lvFields;
  ASSERT_EQ(list.count(), 20);
  for (int r = 0; r < list.count(); ++r) EXPECT_EQ(list.item(r)->checkState(), Qt::Checked) << r;
  EXPECT_EQ(list.item(efkEP1)->text(), QStringLiteral("EP Lohn"));
  EXPECT_EQ(list.item(efkEP3)->text(), QStringLiteral("EP 3"));
  const QColor normal = list.item(efkEP2)->foreground().color();
  for (int k = efkEP3; k <= efkEP6; ++k) {
    EXPECT_EQ(list.item(k)->foreground().color(), dialog->palette().color(QPalette::Disabled, QPalette::WindowText))
        << k;
    EXPECT_NE(list.item(k)->foreground().color(), normal) << k;
  }
  // Ticked greyed fields are never exported.
  int fields = -1;
  dialog->OnBeforeBQ = [&](TProjectDevice& dev, TBQItem&) { fields = dynamic_cast<TSS_Device&>(dev).FieldCount(); };
  dialog->Export();
  EXPECT_EQ(fields, 16);
  EXPECT_EQ(ExportedFiles().size(), 1);
  EXPECT_TRUE(shown_.isEmpty()) << shown_.join(u'\n').toStdString();
}

TEST_F(ExportDialogTest, StoredFieldsComeFirstAndTheDefaultsStoreNothing) {
  TCustomEntry* items = Items(true);
  items->AddPropStruct(QStringLiteral("efkNr"), {QStringLiteral("Pos"), QStringLiteral("1")});
  items->AddPropStruct(QStringLiteral("efkBez"), {QString(), QStringLiteral("1")});
  {
    auto dialog = Dialog();
    EXPECT_EQ(dialog->lvFields->item(0)->text(), QStringLiteral("Pos"));
    EXPECT_EQ(dialog->lvFields->item(1)->text(), QStringLiteral("Bez."));
    EXPECT_EQ(dialog->lvFields->item(2)->text(), QStringLiteral("Gliederung"));
    dialog->ResetFields();
  }
  EXPECT_EQ(Items(false), nullptr);
  settings_.changes = 0;
  {
    auto dialog = Dialog();
    dialog->lvFields->setCurrentRow(0);
    dialog->MoveSelected(1);
    EXPECT_EQ(dialog->lvFields->currentRow(), 1);
    EXPECT_TRUE(dialog->sbtUp->isEnabled());
  }
  TCustomEntry* found = Items(false);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Items(0)->Name(), QStringLiteral("efkPosArt"));
  EXPECT_EQ(settings_.changes, 1);  // so that the settings are saved
}

TEST_F(ExportDialogTest, StoredDriverNotOfferedSelectsTheFirstProgram) {
  settings_.Write({QStringLiteral("wnLVtoSpreadSheet")}, QStringLiteral("Driver"), QStringLiteral("Gone"));
  auto dialog = Dialog();
  ASSERT_GE(dialog->cbDrivers->count(), 2);
  EXPECT_EQ(dialog->cbDrivers->currentText(), QStringLiteral("Excel"));
  dialog->cbDrivers->setCurrentIndex(dialog->cbDrivers->findText(QStringLiteral("OpenCalc")));
  dialog.reset();
  EXPECT_EQ(settings_.Read({QStringLiteral("wnLVtoSpreadSheet")}, QStringLiteral("Driver"), QString()),
            QStringLiteral("OpenCalc"));
}

// The programs offered are those whose files the desktop can open; when it can open none, both are
// offered, a note says so, and the export writes the file without asking the desktop to open it.
TEST_F(ExportDialogTest, OffersTheProgramsWhoseFilesTheDesktopOpens) {
  struct Restore {
    ~Restore() {
      output::internal::SetMimeQueryProgram(QStringLiteral("/bin/echo"));
      TSpreadSheet::ClearDriverRegistry();
      TSpreadSheet::RegisterDriver(&TSS_MSExcelDriver::ClassType());
      TSpreadSheet::RegisterDriver(&TSS_OpenCalcDriver::ClassType());
    }
  } restore;
  const auto desktop = [this](const QString& name, const QByteArray& script) {
    const QString program = folder_.Write(name, script);
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    output::internal::SetMimeQueryProgram(program);
    TSpreadSheet::ClearDriverRegistry();
    TSpreadSheet::RegisterDriver(&TSS_MSExcelDriver::ClassType());
    TSpreadSheet::RegisterDriver(&TSS_OpenCalcDriver::ClassType());
  };
  const auto offered = [](const TwnLVtoSpreadSheet& dialog) {
    QStringList names;
    for (int i = 0; i < dialog.cbDrivers->count(); ++i) names << dialog.cbDrivers->itemText(i);
    return names;
  };
  desktop(QStringLiteral("nur-ods"), "#!/bin/sh\ncase \"$3\" in *opendocument*) echo calc.desktop;; esac\n");
  {
    auto dialog = Dialog();
    EXPECT_EQ(offered(*dialog), QStringList{QStringLiteral("OpenCalc")});
    EXPECT_TRUE(dialog->lbNoProgram->isHidden());
  }
  desktop(QStringLiteral("keins"), "#!/bin/sh\nexit 0\n");
  const QString marker = folder_.File(QStringLiteral("geoeffnet"));
  const QString opener =
      folder_.Write(QStringLiteral("opener"), "#!/bin/sh\ntouch \"" + QFile::encodeName(marker) + "\"\n");
  QFile::setPermissions(opener, QFile::ReadOwner | QFile::ExeOwner);
  SetShellOpener(opener);
  auto dialog = Dialog();
  EXPECT_EQ(offered(*dialog), (QStringList{QStringLiteral("Excel"), QStringLiteral("OpenCalc")}));
  EXPECT_FALSE(dialog->lbNoProgram->isHidden());
  EXPECT_TRUE(dialog->btOk->isEnabled());
  dialog->Export();
  EXPECT_TRUE(shown_.isEmpty()) << shown_.join(u'\n').toStdString();
  EXPECT_EQ(ExportedFiles().size(), 1);
  ASSERT_NE(dialog->ExportMessage(), nullptr);
  EXPECT_TRUE(dialog->ExportMessage()->text().contains(ExportedFiles().value(0)));
  EXPECT_FALSE(QFileInfo::exists(marker)) << "the desktop is not asked";
}

TEST_F(ExportDialogTest, CancelDuringExportStopsAtTheNextProgressAndShowsThePartWritten) {
  auto dialog = Dialog();
  dialog->OnBeforeBQ = [&](TProjectDevice&, TBQItem&) {
    EXPECT_TRUE(dialog->InProgress());
    EXPECT_FALSE(dialog->btOk->isEnabled());
    EXPECT_FALSE(dialog->lvFields->isEnabled());
    EXPECT_EQ(dialog->btAbbrechen->text(), QStringLiteral("&Abbrechen"));
    QTimer::singleShot(0, dialog->btAbbrechen, &QPushButton::click);
  };
  dialog->Export();
  EXPECT_TRUE(shown_.isEmpty()) << shown_.join(u'\n').toStdString();  // the abort is silent
  ASSERT_EQ(ExportedFiles().size(), 1);
  // Idle again: the status panel hidden, the buttons back.
  EXPECT_FALSE(dialog->InProgress());
  EXPECT_TRUE(dialog->paStatus->isHidden());
  EXPECT_TRUE(dialog->btOk->isEnabled());
  EXPECT_EQ(dialog->btAbbrechen->text(), QStringLiteral("&Schließen"));
  EXPECT_LT(dialog->Progress->value(), 7);  // stopped before the five positions and the BQ were done
}

TEST_F(ExportDialogTest, FailedWriteShowsOneMessageAndReturnsToIdle) {
  QFile blocker(SpreadSheetExportFolder());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  auto dialog = Dialog();
  dialog->btOk->click();
  ASSERT_EQ(shown_.size(), 1);
  EXPECT_TRUE(shown_[0].contains(QStringLiteral("konnte nicht geschrieben werden!")));
  EXPECT_FALSE(dialog->InProgress());
  EXPECT_TRUE(dialog->btOk->isEnabled());
  EXPECT_EQ(QDir(folder_.Path()).entryList({QStringLiteral("*.tmp")}, QDir::Files).size(), 0);
}

// After the export the main window's status bar and a message name the file (the BQ's whole caption)
// and its folder; the message's button opens the folder, and says so when the desktop cannot. A file
// the desktop does not open is still named, with where it lies. Files get the umask's permissions.
TEST_F(ExportDialogTest, TellsWhereTheFileWentAndOpensItsFolder) {
  const QString caption = QStringLiteral("Neubau Kindertagesst\u00E4tte Am Stadtpark, Rohbau und Ausbau, Los 1");
  root_->FCap().SetAsString(caption);
  root_->Post();
  const QString folder = QDir::toNativeSeparators(SpreadSheetExportFolder());
  struct Case {
    const char* name;
    QString opener;  // the desktop's program
    bool opened;
    QString why;  // what the message says of the reason
  };
  // An opener that starts and then gives up, as xdg-open does on a desktop without a program for the type.
  const QString gives_up = folder_.Write(
      QStringLiteral("gibt-auf"), "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
  ASSERT_EQ(::chmod(QFile::encodeName(gives_up).constData(), 0755), 0);
  for (const Case& c :
       {Case{"opened", QStringLiteral("/bin/true"), true, QString()},
        Case{"no opener", folder_.File(QStringLiteral("kein-programm")), false, QStringLiteral("nicht installiert")},
        Case{"the opener gives up", gives_up, false, QStringLiteral("kein Programm f\u00FCr diesen Dateityp")}}) {
    SCOPED_TRACE(c.name);
    SetShellOpener(c.opener);
    QMainWindow main;
    auto* dialog = new TwnLVtoSpreadSheet(&main);
    dialog->SetProj(&Project());
    dialog->SetProjHeader(&header_);
    const QStringList before = ExportedFiles();
    dialog->Export();
    EXPECT_TRUE(shown_.isEmpty()) << shown_.join(u'\n').toStdString();
    QStringList files = ExportedFiles();
    for (const QString& old : before) files.removeOne(old);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith(caption)) << files[0].toStdString();  // the whole caption, not 31 characters

    const QString status = main.statusBar()->currentMessage();
    EXPECT_TRUE(status.contains(files[0])) << status.toStdString();
    EXPECT_TRUE(status.contains(folder)) << status.toStdString();
    QMessageBox* message = dialog->ExportMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(message->text().contains(files[0])) << message->text().toStdString();
    EXPECT_TRUE(message->text().contains(folder)) << message->text().toStdString();
    EXPECT_EQ(message->text().contains(QStringLiteral("konnte sie nicht")), !c.opened) << message->text().toStdString();
    if (!c.opened) {
      EXPECT_TRUE(message->text().contains(c.why)) << message->text().toStdString();
    }
    EXPECT_EQ(status.contains(QStringLiteral("nicht ge\u00F6ffnet")), !c.opened) << status.toStdString();

    const mode_t mask = ::umask(0);
    ::umask(mask);
    const QByteArray path = QFile::encodeName(QDir(SpreadSheetExportFolder()).filePath(files[0]));
    struct stat info {};
    ASSERT_EQ(::stat(path.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

    // The folder button: the message stays; a desktop that cannot open the folder is named.
    auto* open_folder = message->findChild<QPushButton*>(QStringLiteral("btOpenFolder"));
    ASSERT_NE(open_folder, nullptr);
    open_folder->click();
    QApplication::processEvents();
    EXPECT_EQ(dialog->ExportMessage(), message);
    auto* folder_message = message->findChild<QMessageBox*>(QStringLiteral("FolderNotOpened"));
    EXPECT_EQ(folder_message != nullptr, !c.opened);
    if (folder_message != nullptr) {
      EXPECT_TRUE(folder_message->text().contains(c.why)) << folder_message->text().toStdString();
    }
    message->close();
    QApplication::processEvents();
  }
}

}  // namespace

namespace {

// Under a real window system (xvfb-run): the dialog on screen during an export, kept as a PNG beside
// the test program for a person to look at once. Greyed rows must differ in colour from the others.
class ExportDialogScreenTest : public ExportDialogTest {};

TEST_F(ExportDialogScreenTest, GrabDuringExport) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "needs an X display: run under xvfb-run";
  auto dialog = Dialog();
  dialog->show();
  QImage shot;
  dialog->OnBeforeBQ = [&](TProjectDevice&, TBQItem&) {
    dialog->lbStatus->setText(QStringLiteral("Daten übertragen"));
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    QScreen* screen = dialog->screen();
    shot = screen->grabWindow(dialog->winId()).toImage();
  };
  dialog->Export();
  ASSERT_FALSE(shot.isNull());
  const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/export-dialog.png");
  EXPECT_TRUE(shot.save(file));
  std::cout << "screen grab: " << file.toStdString() << '\n';
  // The darkest pixel of a row's text: black in a normal row, the light button colour in a greyed one.
  const auto darkest = [&](int row) {
    QListWidget& list = *dialog->lvFields;
    const QRect r = list.visualItemRect(list.item(row));
    const QPoint origin = list.viewport()->mapTo(dialog.get(), r.topLeft());
    int value = 255;
    const qreal ratio = shot.devicePixelRatio();
    for (int y = origin.y(); y < origin.y() + r.height(); ++y)
      for (int x = origin.x() + r.width() / 8; x < origin.x() + r.width() / 2; ++x)
        value = std::min(value, qGray(shot.pixel(QPoint(int(x * ratio), int(y * ratio)))));
    return value;
  };
  EXPECT_LT(darkest(efkEP2), 100);
  EXPECT_GT(darkest(efkEP3), darkest(efkEP2) + 40);
  EXPECT_LT(darkest(efkEP3), 230);  // greyed, yet readable
}

// Whether `widget` is on the screen within two seconds.
bool Exposed(QWidget* widget) {
  for (int i = 0; i < 200; ++i) {
    QApplication::processEvents();
    if (widget->windowHandle() != nullptr && widget->windowHandle()->isExposed()) return true;
    QThread::msleep(10);
  }
  return false;
}

// On a desktop without a program for spreadsheets the opener starts, gives up and says so on its
// error output only: the message read as a success and "Ordner öffnen" did nothing visible. Both now
// say on screen that the file was written but not opened, and why.
TEST_F(ExportDialogScreenTest, AFileTheDesktopCannotOpenIsToldWithWhy) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "needs an X display: run under xvfb-run";
  const QString gives_up = folder_.Write(
      QStringLiteral("xdg-open"), "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
  ASSERT_EQ(::chmod(QFile::encodeName(gives_up).constData(), 0755), 0);
  SetShellOpener(gives_up);
  QMainWindow main;
  main.resize(900, 700);
  main.show();
  auto* dialog = new TwnLVtoSpreadSheet(&main);
  dialog->SetProj(&Project());
  dialog->SetProjHeader(&header_);
  dialog->show();
  ASSERT_TRUE(Exposed(dialog));
  dialog->btOk->click();
  QMessageBox* message = dialog->ExportMessage();
  ASSERT_NE(message, nullptr);
  ASSERT_TRUE(Exposed(message));
  EXPECT_EQ(message->icon(), QMessageBox::Warning);
  EXPECT_TRUE(message->text().contains(QStringLiteral("gespeichert"))) << message->text().toStdString();
  EXPECT_TRUE(message->text().contains(QStringLiteral("konnte sie nicht \u00F6ffnen")))
      << message->text().toStdString();
  EXPECT_TRUE(message->text().contains(QStringLiteral("kein Programm f\u00FCr diesen Dateityp")))
      << message->text().toStdString();
  EXPECT_TRUE(message->text().contains(QStringLiteral("no method available"))) << message->text().toStdString();
  EXPECT_TRUE(main.statusBar()->currentMessage().contains(QStringLiteral("nicht ge\u00F6ffnet")));
  auto* open_folder = message->findChild<QPushButton*>(QStringLiteral("btOpenFolder"));
  ASSERT_NE(open_folder, nullptr);
  open_folder->click();
  auto* folder_message = message->findChild<QMessageBox*>(QStringLiteral("FolderNotOpened"));
  ASSERT_NE(folder_message, nullptr);
  ASSERT_TRUE(Exposed(folder_message));
  EXPECT_TRUE(folder_message->text().contains(QStringLiteral("kein Programm f\u00FCr diesen Dateityp")))
      << folder_message->text().toStdString();
  for (int i = 0; i < 10; ++i) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
  const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/export-not-opened.png");
  EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(file));
  std::cout << "screen grab: " << file.toStdString() << '\n';
  folder_message->close();
  message->close();
  QApplication::processEvents();
}

}  // namespace
