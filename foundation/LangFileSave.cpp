/*
 * Expands the one list of texts twice, into the getters and into the table behind the span, so
 * both hold the same keys.
 */
#include "foundation/LangFileSave.h"

QString LangFileSavePrefix() { return QStringLiteral("LangFileSave."); }

namespace LangFileSave {
namespace {
QString Prefix() { return LangFileSavePrefix(); }
}  // namespace
RUZU_LANG_FILE_SAVE_TEXTS(RUZU_LANG_TEXT_DEF)
namespace {
constexpr LangTextRow kTexts[] = {RUZU_LANG_FILE_SAVE_TEXTS(RUZU_LANG_TEXT_ROW)};
}  // namespace
}  // namespace LangFileSave

std::span<const LangTextRow> LangFileSaveTexts() { return LangFileSave::kTexts; }
