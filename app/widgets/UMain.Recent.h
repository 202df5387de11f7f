// The main window's recent-file menus (tenders, bids, and tender-and-bid pairs grouped under their
// tender), files dropped onto the window, and the window layout kept in the settings file (tree
// width, text widths, panel heights, grid column widths, active page). The layout kept is what the
// user chose (the tree's width and the long text's height as dragged or restored, the widths of the
// columns the user sized), never what a small window made of it for the moment. The lists themselves belong to
// the settings (LoadHistory and friends); this unit shows and uses them. Opening a pair runs as a
// queued call after the menu's handler has finished. Main (GUI) thread only.
#pragma once

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "app/UGlobals.h"
#include "app/widgets/UMain.h"

class QMenu;
class QMimeData;
class TTreeGridPage;

// ---- Recent-file menus, pure ----

// A menu caption from a file name: a text of 256 characters or more is cut to its first 255.
[[nodiscard]] QString HistoryCaption(const QString& text);

struct HistoryMenuSub {
  QString caption;  // the bid part of a pair
  int tag = -1;     // index of the entry in the list
};
struct HistoryMenuItem {
  QString caption;                   // the file part of the entries gathered here
  int tag = -1;                      // -1: the item opens its sub-items only (or nothing)
  std::vector<HistoryMenuSub> subs;  // the bids of the pairs of this file, in list order
};
// The items of a recent-file menu for the entries of a list ("file" or "file|bid"), in list order;
// entries with the same file part share one item. With `skip_first` the first entry (the open file)
// is left out.
[[nodiscard]] std::vector<HistoryMenuItem> HistoryMenuItems(const QStringList& entries, bool skip_first);

// ---- Dropped files, pure ----

// The local paths among dropped URLs that exist (files, folders, pipes), made absolute; other URLs
// and missing files are left out.
[[nodiscard]] QStringList DroppedFiles(const QMimeData& data);

// ---- Layout, pure ----

// The layout values the window keeps in its settings folder (sizes in pixels at the current DPI).
// Values of controls the window lacks are empty and are neither applied nor written.
struct MainLayout {
  int tree_width = 0;                    // Tree\W; one too narrow to read gives the design value
  int text_width = 0;                    // reText\TW
  int text_vorb_width = 0;               // reText\TVW
  std::optional<int> notice_height;      // paNotiz\H
  std::optional<int> table_text_height;  // paTableTextHeight\H
  // dgItems\0..9: columns 0 to 7 at least 5, 8 and 9 at least -1 (hidden). The window fits the
  // discount columns to their values: their stored widths only say whether they are shown.
  std::optional<std::array<int, 10>> column_widths;
  // Which of columns 0 to 7 have a width of the user's: read, the ones stored; written, only these
  // (the others fit the tender anew at each start).
  std::array<bool, 10> column_by_user{};
  int page = 0;  // pcMain\Page
};
// The design values of columns 0 to 9.
inline constexpr std::array<int, 10> kDesignColumnWidths = {120, 30, 80, 240, 115, 55, 115, 125, -1, -1};
// Reads the layout below the window's folder `form` ("wnMain"), scaled from the stored DPI to
// `dpi`; `design` gives the defaults of missing values (its column widths are ignored). Every value
// is read, also the empty ones of `design`.
[[nodiscard]] MainLayout ReadMainLayout(const QString& form, const MainLayout& design, int dpi);
// Writes the values that are not empty; `discount_cols_by_user` false writes columns 8 and 9 as -1.
void WriteMainLayout(const QString& form, const MainLayout& layout, bool discount_cols_by_user);

// ---- The page ----

// Registers the recent-file menus, drops and layout with the main window. Start-up only.
void RegisterRecentFiles();

class RecentFilesPage : public QObject, public TMainPage {
 public:
  explicit RecentFilesPage(TwnMain& main);
  ~RecentFilesPage() override;

  // The tender menu, the bid menu then the pair menu, from the settings' lists.
  void UpdateHistoryMenuD8x();
  void UpdateHistoryMenusD84();
  // Opens the pair in FToLoad (tender, then its bid; a failing tender stops there). Nothing when empty.
  void OpenPendingPair();
  // The files dropped onto the window: after the discard question, the first tender is opened and the
  // bid (TakeBid) read into it, or refused; a bid without an open tender is not read. Every file not
  // taken is named with the reason in one message (BidWithoutTenderText, FilesNotTakenText), also when
  // the bid is refused (that error follows).
  void HandleDroppedFiles(const QStringList& files);

  // The entries behind the menu items (a menu item's index into them is its data).
  [[nodiscard]] const QStringList& FilesD8x() const { return FFilesD8x; }
  [[nodiscard]] const QStringList& FilesD8x4() const { return FFilesD8x4; }
  [[nodiscard]] const QStringList& FilesD84() const { return FFilesD84; }

  // TMainPage
  void HistoryChanged(bool bids) override;
  void ProjectAfterOpen() override;
  void ProjectAfterClose() override;
  void ProjectAfterOpen84() override;
  void LoadLayout() override;
  void SaveLayout() override;

 protected:
  // Drag and drop on the main window.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Menu { kTenders, kBids, kPairs };
  void BuildHistoryMenu(Menu which);
  void HistoryClick(Menu which, int tag);
  [[nodiscard]] int ScreenDPI() const;
  // The tree-and-grid page, which keeps whether the user switched the discount columns on.
  [[nodiscard]] TTreeGridPage* GridPage() const;

  TwnMain& FMain;
  QStringList FFilesD8x, FFilesD8x4, FFilesD84;
  QString FToLoad;  // "tender|bid" waiting for OpenPendingPair
  // Extents of splitter panes from the layout, placed when the window is first shown.
  std::vector<std::pair<QPointer<QWidget>, int>> FPendingExtents;
  // No readable tree width was stored: the tree takes a quarter of the window whenever the window
  // changes size, until the user moves the splitter.
  bool FTreeFollowsWindow = false;
  bool FDiscountColsStored = false;  // the discount columns' switch without a tree-and-grid page
  void PlaceTreeByWindow();
  bool FFirstStart = false;  // the settings were empty when the window was made
};
