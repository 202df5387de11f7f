/*
 * Shows the editor widget of a container's engine inside a plain widget, and builds editors that
 * work without being shown. Calls that need the QTextEdit engine go through Engine(), which asks
 * the container anew and answers nullptr while another engine runs. Adopt puts the current
 * engine's host into the layout, so it has to run after construction and after each exchange of
 * the engine.
 */
#include "text/widgets/RichTextControl.h"

#include <QTextEdit>
#include <QVBoxLayout>

#include "text/widgets/QtRichEditor.h"

namespace text::widgets {

// The owner of a windowless hidden editor: deleting it deletes the container.
class HiddenEditorOwner final : public QObject {
 public:
  explicit HiddenEditorOwner(QObject* parent) : QObject(parent) {}
  std::unique_ptr<TRTFContainer> container;
};

RichTextControl::RichTextControl(QWidget* parent)
    : QWidget(parent),
      container_(std::make_unique<TRTFContainer>(&QtRichEditor::Create)),
      layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  setFocusPolicy(Qt::StrongFocus);
  Adopt();
}

// The reset has to happen before the QWidget base destructor, which deletes the children that are
// still there.
RichTextControl::~RichTextControl() {
  // The engine deletes its editor widget, which then leaves this widget.
  container_.reset();
}

QtRichEditor* RichTextControl::Engine() { return dynamic_cast<QtRichEditor*>(&container_->Editor()); }

void RichTextControl::Adopt() {
  if (QtRichEditor* engine = Engine()) {
    QWidget* host = engine->Host();
    layout_->addWidget(host);
    // A child added to a parent that is already visible stays hidden until it is shown.
    host->show();
    setFocusProxy(engine->Edit());
  } else {
    setFocusProxy(nullptr);
  }
}

void RichTextControl::SetEditorClass(TRTFEditorClass editor_class) {
  // False means the engine stayed, and its host is already in the layout.
  if (!container_->SetEditorClass(editor_class)) return;
  Adopt();
}

bool RichTextControl::CanPaste() {
  QtRichEditor* engine = Engine();
  return engine && engine->CanPaste();
}

void RichTextControl::SetFocus() {
  QtRichEditor* engine = Engine();
  if (engine != nullptr && engine->Edit() != nullptr)
    engine->Edit()->setFocus(Qt::OtherFocusReason);
  else
    setFocus(Qt::OtherFocusReason);
}

TRTFContainer* RichTextControl::GetRTFContainer(QObject* object) {
  if (object == nullptr) return nullptr;
  if (auto* control = dynamic_cast<RichTextControl*>(object)) return &control->Container();
  if (auto* holder = dynamic_cast<HiddenEditorOwner*>(object)) return holder->container.get();
  QtRichEditor* engine = QtRichEditor::OfWidget(object);
  return engine != nullptr ? engine->Container() : nullptr;
}

QObject* RichTextControl::CreateEditorH(TRTFContainer*& editor, const QByteArray& rtf, QObject* form_owner,
                                        bool force_form) {
  // A failed load leaves the caller with nullptr, since `editor` is set only after the last step
  // that can throw.
  editor = nullptr;
  if (force_form) {
    // An owner that is no widget casts to nullptr; the form then has no parent and lives until the
    // caller deletes it.
    auto* form = new QWidget(dynamic_cast<QWidget*>(form_owner), Qt::Window);  // never shown
    try {
      auto* control = new RichTextControl(form);
      TRTFContainer& container = control->Container();
      container.Editor().SetWordWrap(false);
      container.Editor().SetAllowOle(true);
      if (!rtf.isEmpty()) container.Editor().SetRTF(rtf);
      editor = &container;
      return form;
    } catch (...) {
      delete form;
      throw;
    }
  }
  auto* holder = new HiddenEditorOwner(form_owner);
  try {
    holder->container = std::make_unique<TRTFContainer>();
    TRTFEditor& engine = holder->container->Editor();
    engine.SetWordWrap(false);
    engine.SetAllowOle(true);
    if (!rtf.isEmpty()) engine.SetRTF(rtf);
    engine.WorkHidden();
    editor = holder->container.get();
    return holder;
  } catch (...) {
    delete holder;
    throw;
  }
}

QWidget* RichTextControl::CreateEditor(TRTFContainer*& editor, const QByteArray& rtf, QObject* form_owner) {
  // The downcast holds because `force_form` makes CreateEditorH return its QWidget form.
  return static_cast<QWidget*>(CreateEditorH(editor, rtf, form_owner, true));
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
  // CanPaste is true only with a QTextEdit engine, so Engine() is not null here.
  if (CanPaste()) Engine()->PasteFromClipboard();
}

}  // namespace text::widgets
