/*
 * Generates the editor's getters and a constant table from the header's list; the table is static,
 * so spans over it stay valid.
 */
#include "app/ULangStLEdit.h"

QString ULangStLEditPrefix() { return QStringLiteral("ULangStLEdit."); }

namespace ULangStLEdit {
namespace {
QString Prefix() { return ULangStLEditPrefix(); }
}  // namespace
RUZU_ULANG_STLEDIT_TEXTS(RUZU_LANG_TEXT_DEF)
namespace {
constexpr LangTextRow kTexts[] = {RUZU_ULANG_STLEDIT_TEXTS(RUZU_LANG_TEXT_ROW)};
}  // namespace
}  // namespace ULangStLEdit

std::span<const LangTextRow> ULangStLEditTexts() { return ULangStLEdit::kTexts; }
