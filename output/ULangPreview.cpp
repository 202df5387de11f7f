/*
 * Builds the preview's getters and its row table from one macro list, so a text added there
 * reaches both without a change here.
 */
#include "output/ULangPreview.h"

QString ULangPreviewPrefix() { return QStringLiteral("ULangPreview."); }

namespace ULangPreview {
namespace {
QString Prefix() { return ULangPreviewPrefix(); }
}  // namespace
RUZU_ULANG_PREVIEW_TEXTS(RUZU_LANG_TEXT_DEF)
namespace {
constexpr LangTextRow kTexts[] = {RUZU_ULANG_PREVIEW_TEXTS(RUZU_LANG_TEXT_ROW)};
}  // namespace
}  // namespace ULangPreview

std::span<const LangTextRow> ULangPreviewTexts() { return ULangPreview::kTexts; }
