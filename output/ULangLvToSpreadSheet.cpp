/*
 * Expands the header's text list twice, into the getter definitions and into the constant row
 * table handed out as a span, so the two stay in step.
 */
#include "output/ULangLvToSpreadSheet.h"

QString ULangLvToSpreadSheetPrefix() { return QStringLiteral("ULangLvToSpreadSheet."); }

namespace ULangLvToSpreadSheet {
namespace {
QString Prefix() { return ULangLvToSpreadSheetPrefix(); }
}  // namespace
RUZU_ULANG_LV_TO_SPREADSHEET_TEXTS(RUZU_LANG_TEXT_DEF)
namespace {
constexpr LangTextRow kTexts[] = {RUZU_ULANG_LV_TO_SPREADSHEET_TEXTS(RUZU_LANG_TEXT_ROW)};
}  // namespace
}  // namespace ULangLvToSpreadSheet

std::span<const LangTextRow> ULangLvToSpreadSheetTexts() { return ULangLvToSpreadSheet::kTexts; }
