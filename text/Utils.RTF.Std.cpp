/*
 * Forwards RTF tests and conversions to the editor and container classes, so callers need only a
 * forward declaration of the container. The editor factories hand ownership to the caller.
 */
#include "text/Utils.RTF.Std.h"

#include "text/RTFContainer.h"
#include "text/internal/Cp1252.h"

bool IsRTFTextA(const QByteArray& s) { return TRTFEditor::IsRTF(s); }
bool IsRTFText(const QString& s) { return TRTFEditor::IsRTF(s); }
QString RTFToTextA(const QByteArray& rtf, bool trim_right) { return TRTFContainer::RTFToText(rtf, trim_right); }
QString RTFToText(const QString& rtf, bool trim_right) { return TRTFContainer::RTFToText(rtf, trim_right); }

QByteArray TextToRTF(const QString& text, const QByteArray& init, bool trim_right) {
  return TRTFContainer::TextToRTF(text, init, trim_right);
}

std::unique_ptr<TRTFContainer> CreateRTFEditor() { return TRTFContainer::CreateEditor(QByteArray()); }

std::unique_ptr<TRTFContainer> CreateRTFEditorWithRTF(const QByteArray& rtf) {
  return TRTFContainer::CreateEditor(rtf);
}

std::unique_ptr<TRTFContainer> CreateRTFEditorForText(const QString& text) {
  auto editor = CreateRTFEditor();
  // The test comes first, so that markup is not loaded as literal text; an empty string leaves the
  // new editor as created.
  if (TRTFEditor::IsRTF(text)) {
    // SetRTF is given bytes here, hence the encoding to code page 1252.
    editor->Editor().SetRTF(text::internal::EncodeCp1252(text));
  } else if (!text.isEmpty()) {
    editor->Editor().SetText(text);
  }
  return editor;
}

QByteArray GetRTFWithoutLastPar(const QByteArray& s) {
  // RemoveLastRTFPar edits in place, so it works on a copy and the caller's text stays unchanged.
  QByteArray copy = s;
  RemoveLastRTFPar(copy);
  return copy;
}
