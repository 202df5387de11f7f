// The visible rich-text control: a widget that holds a rich-text container and shows the editor
// of its engine (by default the QTextEdit engine). Text, selection and formatting requests go to
// the container's engine; the clipboard operations follow the container's rules.
#pragma once

#include <memory>

#include <QWidget>

#include "text/RTFContainer.h"

class QVBoxLayout;

namespace text::widgets {

class QtRichEditor;

class RichTextControl : public QWidget {
 public:
  explicit RichTextControl(QWidget* parent = nullptr);
  ~RichTextControl() override;

  [[nodiscard]] TRTFContainer& Container() { return *container_; }
  [[nodiscard]] TRTFEditor& Editor() { return container_->Editor(); }
  // The QTextEdit engine, nullptr while the container runs another engine.
  [[nodiscard]] QtRichEditor* Engine();

  // Exchanges the engine; nil, the abstract class and the current class change nothing. The new
  // engine takes over text, selection, settings and events, and its editor is shown here.
  void SetEditorClass(TRTFEditorClass editor_class);

  [[nodiscard]] bool CanPaste();
  [[nodiscard]] bool CanUndo() { return Editor().CanUndo(); }
  void Undo() { Editor().Undo(); }
  void CopyToClipboard();
  // A read-only text is only copied.
  void CutToClipboard();
  // Pastes only what CanPaste accepts.
  void PasteFromClipboard();

 private:
  void Adopt();

  std::unique_ptr<TRTFContainer> container_;
  QVBoxLayout* layout_;  // child of this
};

}  // namespace text::widgets
