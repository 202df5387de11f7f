/*
 * Shows a fixed list of titles as a tree and loads the rich text of the selected one into the pane
 * beside it. The constructor lays out both panes and applies the stored placement, while the first
 * show event sizes and fills the tree. Filling it selects the first topic, and the signal
 * connected in the constructor then loads that topic's text. The destructor stores the placement
 * and the tree's width for the next window.
 */
#include "app/widgets/UHelp.h"

#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>

#include "app/ULangHelp.h"
#include "app/widgets/LangClient.h"
#include "app/widgets/UGlobals.Forms.h"
#include "foundation/ErrorLog.h"
#include "text/widgets/RichTextControl.h"

using namespace Qt::StringLiterals;

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void InitHelpResources() { Q_INIT_RESOURCE(help); }

namespace {

constexpr int kMinTreeWidth = 5;
// A stored topic list narrower than this shows no title; it gives way to the width of the titles.
constexpr int kReadableTreeWidth = 80;
// Below the topic indices, so the range check in TreeChange empties the pane for the root as well
// as for no selection.
constexpr int kRootData = -1;

// The topics in the order of the tree; each text is the resource ":/help/topicNN.rtf".
const char16_t* const kTopics[] = {
    u"Bieterprogramm Corvan",
    u"GAEB - Datenaustausch",
    u"Installation des Bieterprogramms",
    u"Erforderliche Hardware",
    u"Kostenfreie Weitergabe des Bieterprogramms",
    u"Bieterprogramm starten - DA 83 einlesen",
    u"Zusätzliche Bieterinformationen / Deckblatt",
    u"Angebot speichern als DA 84 - Datei",
    u"Vorhandenes Angebot hinzuladen / weiterbearbeiten",
    u"Nachlass",
    u"Textergänzungen",
    u"Export an Tabellenkalkulation",
    u"Eingaben überprüfen",
    u"Einheitspreisanteile (Lohn, Material, Maschinen)",
};
// Grows with the title list, but an added title also needs its numbered resource, and reordering
// titles means renumbering the resources.
constexpr int kTopicCount = int(std::size(kTopics));

// Index 0 reads topic01.rtf and index 13 topic14.rtf; a resource that cannot be opened gives an
// empty array.
QByteArray TopicRTF(int index) {
  InitHelpResources();
  QFile file(u":/help/topic%1.rtf"_s.arg(index + 1, 2, 10, QLatin1Char('0')));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// A stored "250" gives 250; "60", "abc" or an empty text gives `fitting`, raised to 5 when
// smaller.
int HelpTreeWidth(const QString& stored, int fitting) {
  bool ok = false;
  const int width = stored.trimmed().toInt(&ok);
  return ok && width >= kReadableTreeWidth ? width : std::max(fitting, kMinTreeWidth);
}

int TwnHelp::TitlesWidth() const {
  const QFontMetrics metrics(Tree->font());
  int widest = metrics.horizontalAdvance(ULangHelp::sCAP_MAIN_CAPTION());
  // Topics sit one level below the root.
  for (int i = 0; i < kTopicCount; ++i)
    widest = std::max(widest, Tree->indentation() + metrics.horizontalAdvance(TopicCaption(i)));
  const int icon = Tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, Tree);
  const int frame = 2 * Tree->frameWidth() + Tree->verticalScrollBar()->sizeHint().width();
  // A topic is indented twice, once here and once inside `widest`. With indentation 20, icon 16,
  // frame and scroll bar 19, and a longest topic of 300, `widest` is 320 and the result 391.
  return Tree->indentation() + icon + widest + frame + 16;
}

int TwnHelp::TopicCount() { return kTopicCount; }

QString TwnHelp::TopicCaption(int index) {
  return index >= 0 && index < kTopicCount ? QString::fromUtf16(kTopics[index]) : QString();
}

TwnHelp* TwnHelp::ShowML(QWidget& owner) {
  auto* help = EnsureSingleComponent<TwnHelp>(owner);
  help->show();
  help->raise();
  help->activateWindow();
  return help;
}

TwnHelp::TwnHelp(QWidget* owner)
    : TFormEx(owner),
      Tree(nullptr),
      Splitter1(new QSplitter(Qt::Horizontal, this)),
      reHelp(nullptr),
      LangClient(nullptr) {
  // The settings folder is derived from this name, so it must be set before the placement is
  // restored; another name would no longer find the stored values.
  setObjectName(u"wnHelp"_s);
  setWindowTitle(u"Hilfe"_s);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlag(Qt::WindowMinMaxButtonsHint);
  setModal(false);
  resize(760, 520);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Splitter1);
  Splitter1->setObjectName(u"Splitter1"_s);
  Splitter1->setChildrenCollapsible(false);
  Tree = new QTreeWidget(Splitter1);
  Tree->setObjectName(u"Tree"_s);
  Tree->setHeaderHidden(true);
  Tree->setMinimumWidth(kMinTreeWidth);
  reHelp = new text::widgets::RichTextControl(Splitter1);
  reHelp->setObjectName(u"reHelp"_s);
  reHelp->Editor().SetReadOnly(true);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({250, 510});
  connect(Tree, &QTreeWidget::currentItemChanged, this, [this] { TreeChange(); });

  LangClient = new TLangClient(*this, u"TwnHelp"_s);
  LangClient->Loaded();
  Loaded();

  CenterToAct();
  // Comes after the centring, which would otherwise move the window away from its stored place.
  RestoreFormPlacement(*this);
}

TwnHelp::~TwnHelp() {
  try {
    StoreFormPlacement(*this);
    // The child widgets still exist here, as QObject deletes them only after this body has run.
    WriteSetting(*this, u"TW"_s, QString::number(Splitter1->sizes().value(0)));
  } catch (...) {  // settings that cannot be written are not worth a message when the window goes
    LogDroppedException("TwnHelp::~TwnHelp");
  }
}

void TwnHelp::showEvent(QShowEvent* event) {
  TFormEx::showEvent(event);
  if (!FTreeBuilt) {
    // The window has its size only now: before, the splitter would squeeze the list to a sliver.
    const int fitting = std::min(TitlesWidth(), std::max(width() / 2, kReadableTreeWidth));
    const int tree_width = HelpTreeWidth(ReadSetting(*this, u"TW"_s, QString()), fitting);
    // Leaves the text pane at least one pixel. In a window 760 wide, titles needing 391 are capped
    // at 380, and both panes get 380.
    const int total = std::max(Splitter1->width(), tree_width + 1);
    Splitter1->setSizes({tree_width, total - tree_width});
    BuildTree();
  }
}

void TwnHelp::BuildTree() {
  FTreeBuilt = true;
  Tree->setUpdatesEnabled(false);
  Tree->clear();
  auto* root = new QTreeWidgetItem({ULangHelp::sCAP_MAIN_CAPTION()});
  root->setData(0, Qt::UserRole, kRootData);
  root->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
  Tree->addTopLevelItem(root);
  for (int i = 0; i < kTopicCount; ++i) {
    auto* child = new QTreeWidgetItem(root, {TopicCaption(i)});
    child->setData(0, Qt::UserRole, i);
    child->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
  }
  root->setExpanded(true);
  Tree->setUpdatesEnabled(true);
  // Needs the children in place; the change of the current item runs TreeChange, which loads the
  // first text.
  Tree->setCurrentItem(root->child(0));
  Tree->setFocus();
}

void TwnHelp::TreeChange() {
  const QTreeWidgetItem* item = Tree->currentItem();
  const int index = item != nullptr ? item->data(0, Qt::UserRole).toInt() : kRootData;
  if (index >= 0 && index < kTopicCount) {
    reHelp->Editor().SetRTF(TopicRTF(index));
  } else {
    reHelp->Editor().Clear();
  }
}
