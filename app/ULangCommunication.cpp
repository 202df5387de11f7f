/*
 * Builds the dialog's text getters and a constant table from the one list in the header, so a text
 * added there reaches both.
 */
#include "app/ULangCommunication.h"

QString ULangCommunicationPrefix() { return QStringLiteral("ULangCommunication."); }

namespace ULangCommunication {
namespace {
QString Prefix() { return ULangCommunicationPrefix(); }
}  // namespace
RUZU_ULANG_COMMUNICATION_TEXTS(RUZU_LANG_TEXT_DEF)
namespace {
constexpr LangTextRow kTexts[] = {RUZU_ULANG_COMMUNICATION_TEXTS(RUZU_LANG_TEXT_ROW)};
}  // namespace
}  // namespace ULangCommunication

std::span<const LangTextRow> ULangCommunicationTexts() { return ULangCommunication::kTexts; }
