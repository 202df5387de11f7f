/*
 * Expands one text list twice, into the getters' definitions and into a table, so both hold the
 * same entries in the same order.
 */
#include "output/Lang.Report.BQ.h"

QString LangReportLVPrefix() { return QStringLiteral("LangReportLV."); }

namespace LangReportLV {
namespace {
QString Prefix() { return LangReportLVPrefix(); }
}  // namespace
RUZU_LANG_REPORT_LV_TEXTS(RUZU_LANG_TEXT_DEF)
namespace {
constexpr LangTextRow kTexts[] = {RUZU_LANG_REPORT_LV_TEXTS(RUZU_LANG_TEXT_ROW)};
}  // namespace
}  // namespace LangReportLV

std::span<const LangTextRow> LangReportLVTexts() { return LangReportLV::kTexts; }
