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

  // Focuses the engine's editor widget (the control itself while its engine has none).
  void SetFocus();

  // The container of `object`: a control's container, or the container of the engine whose editor
  // widget (or its host) `object` is; nullptr for anything else.
  static TRTFContainer* GetRTFContainer(QObject* object);
  static bool IsRTFContainer(QObject* object) { return GetRTFContainer(object) != nullptr; }

  // A hidden editor loaded with `rtf` (when not empty), with word wrap off and pictures allowed.
  // With `force_form` the owner is a never shown window (a child of `form_owner` when that is a
  // widget) holding a control with the QTextEdit engine; otherwise an object holding a windowless container whose
  // engine works hidden. The owner is a child of `form_owner` (when given); the caller deletes it, and the editor with
  // it. A failure on the way deletes the owner and raises again.
  static QObject* CreateEditorH(TRTFContainer*& editor, const QByteArray& rtf, QObject* form_owner, bool force_form);
  // The same with a widget owner.
  static QWidget* CreateEditor(TRTFContainer*& editor, const QByteArray& rtf, QObject* form_owner);

 private:
  void Adopt();

  std::unique_ptr<TRTFContainer> container_;
  QVBoxLayout* layout_;  // child of this
};

}  // namespace text::widgets
