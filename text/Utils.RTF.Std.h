// Standard RTF functions over the rich-text container: RTF tests, RTF to text and back, hidden
// editors. Thread-safe like the container's conversions.
#pragma once

#include <memory>

#include <QByteArray>
#include <QString>

class TRTFContainer;

[[nodiscard]] bool IsRTFTextA(const QByteArray& s);
[[nodiscard]] bool IsRTFText(const QString& s);
[[nodiscard]] QString RTFToTextA(const QByteArray& rtf, bool trim_right);
[[nodiscard]] QString RTFToText(const QString& rtf, bool trim_right);
[[nodiscard]] QByteArray TextToRTF(const QString& text, const QByteArray& init, bool trim_right);
[[nodiscard]] std::unique_ptr<TRTFContainer> CreateRTFEditor();
[[nodiscard]] std::unique_ptr<TRTFContainer> CreateRTFEditorWithRTF(const QByteArray& rtf);
// RTF text goes to the engine's RTF, any other non-empty text to its Text.
[[nodiscard]] std::unique_ptr<TRTFContainer> CreateRTFEditorForText(const QString& text);
[[nodiscard]] QByteArray GetRTFWithoutLastPar(const QByteArray& s);
