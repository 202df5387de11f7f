/*
 * Makes the edit, memo and rich-edit accessors and the system clipboard available to the text
 * accessor code between initialize() and finalize(). Calls may nest: the first initialize()
 * registers and installs, and the finalize() that balances it undoes both. The clipboard methods
 * go through QApplication, so the application object must exist when they run.
 */
#include "text/widgets/Initialize.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include "text/Utils.Text.Access.h"
#include "text/widgets/Utils.Text.Access.Edit.h"
#include "text/widgets/Utils.Text.Access.Memo.h"
#include "text/widgets/Utils.Text.Access.RichEd.h"

using namespace Qt::StringLiterals;

namespace text::widgets {

namespace {

// The system's clipboard behind the accessors' clipboard interface.
class SystemClipboard final : public TextClipboard {
 public:
  bool HasText() override {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    return mime && mime->hasText();
  }
  bool HasRTF() override {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    return mime && (mime->hasFormat(u"text/rtf"_s) || mime->hasFormat(u"application/rtf"_s) ||
                    mime->hasFormat(u"text/richtext"_s));
  }
  bool HasPicture() override {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    return mime && mime->hasImage();
  }
  QString GetText() override { return QApplication::clipboard()->text(); }
  QByteArray GetRTF() override {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime) return {};
    // The order is the preference: with both application/rtf and text/richtext on offer,
    // application/rtf is returned.
    for (const QString& format : {u"text/rtf"_s, u"application/rtf"_s, u"text/richtext"_s})
      if (mime->hasFormat(format)) return mime->data(format);
    return {};
  }
  void SetContent(const QString& text, const QByteArray& rtf) override {
    auto* mime = new QMimeData;
    mime->setText(text);
    // Plain text gets no RTF entry, so HasRTF() stays false for it.
    if (!rtf.isEmpty()) mime->setData(u"text/rtf"_s, rtf);
    // The clipboard takes ownership of mime, so it is not deleted here.
    QApplication::clipboard()->setMimeData(mime);
  }
};

int g_started = 0;  // initialize() calls not yet balanced by finalize()
SystemClipboard* g_clipboard = nullptr;

}  // namespace

void initialize() {
  if (g_started++ > 0) return;
  RegisterTextAccessor(TTextAccessorEdit::Class());
  RegisterTextAccessor(TTextAccessorMemo::Class());
  RegisterTextAccessor(TTextAccessorRichEd::Class());
  g_clipboard = new SystemClipboard;
  SetAccessorClipboard(g_clipboard);
}

void finalize() {
  // A surplus call returns before the decrement, keeping the count at zero. After two initialize()
  // calls, the first finalize() only lowers 2 to 1.
  if (g_started <= 0 || --g_started > 0) return;
  // Detached before the delete, so the accessors are not left with a dangling pointer.
  SetAccessorClipboard(nullptr);
  delete g_clipboard;
  g_clipboard = nullptr;
  UnregisterTextAccessor(TTextAccessorRichEd::Class().name);
  UnregisterTextAccessor(TTextAccessorMemo::Class().name);
  UnregisterTextAccessor(TTextAccessorEdit::Class().name);
}

}  // namespace text::widgets
