#include "text/widgets/RichTextControl.h"

#include <QTextEdit>
#include <QVBoxLayout>

#include "text/widgets/QtRichEditor.h"

namespace text::widgets {

RichTextControl::RichTextControl(QWidget* parent)
    : QWidget(parent),
      container_(std::make_unique<TRTFContainer>(&QtRichEditor::Create)),
      layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  setFocusPolicy(Qt::StrongFocus);
  Adopt();
}

RichTextControl::~RichTextControl() {
  // The engine deletes its editor widget, which then leaves this widget.
  container_.reset();
}

QtRichEditor* RichTextControl::Engine() { return dynamic_cast<QtRichEditor*>(&container_->Editor()); }

void RichTextControl::Adopt() {
  if (QtRichEditor* engine = Engine()) {
    QWidget* host = engine->Host();
    layout_->addWidget(host);
    host->show();
    setFocusProxy(engine->Edit());
  } else {
    setFocusProxy(nullptr);
  }
}

void RichTextControl::SetEditorClass(TRTFEditorClass editor_class) {
  if (!container_->SetEditorClass(editor_class)) return;
  Adopt();
}

bool RichTextControl::CanPaste() {
  QtRichEditor* engine = Engine();
  return engine && engine->CanPaste();
}

void RichTextControl::CopyToClipboard() {
  if (QtRichEditor* engine = Engine()) engine->CopyToClipboard();
}

void RichTextControl::CutToClipboard() {
  QtRichEditor* engine = Engine();
  if (!engine) return;
  if (Editor().ReadOnly())
    engine->CopyToClipboard();
  else
    engine->CutToClipboard();
}

void RichTextControl::PasteFromClipboard() {
  if (CanPaste()) Engine()->PasteFromClipboard();
}

}  // namespace text::widgets
