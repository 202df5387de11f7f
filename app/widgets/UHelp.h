// The help window: a tree of fixed topics beside their text. One window per owner; it is modeless
// and frees itself when closed. The topics are rich texts embedded in the program (resources/help/).
#pragma once

#include <QString>

#include "foundation/widgets/FormsEx.h"

class QSplitter;
class QTreeWidget;
class TLangClient;
namespace text::widgets {
class RichTextControl;
}

// The stored tree width ("TW") when it is a number wide enough to read a title; otherwise `fitting`
// (the width of the titles), at least 5.
[[nodiscard]] int HelpTreeWidth(const QString& stored, int fitting);

class TwnHelp : public TFormEx {
  Q_OBJECT

 public:
  // Shows the help window of `owner`, creating it only when the owner has none, and brings it forward.
  static TwnHelp* ShowML(QWidget& owner);

  explicit TwnHelp(QWidget* owner = nullptr);
  // Stores the placement and the tree width.
  ~TwnHelp() override;

  // Number of topics and the caption of one.
  [[nodiscard]] static int TopicCount();
  [[nodiscard]] static QString TopicCaption(int index);

  QTreeWidget* Tree;
  QSplitter* Splitter1;
  text::widgets::RichTextControl* reHelp;
  TLangClient* LangClient;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildTree();
  // Wide enough for the root's and every topic's title with their icons.
  [[nodiscard]] int TitlesWidth() const;
  // Shows the text of the selected topic; the root or no selection empties the pane.
  void TreeChange();

  bool FTreeBuilt = false;
};
