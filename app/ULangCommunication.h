// Texts of the communication dialog (questions and answers of the tender). Each text is a getter
// named after its key that asks GetLangText("ULangCommunication." + name, German default).
#pragma once

#include <span>
#include <vector>

#include <QString>

#include "foundation/Utils.LangText.h"
#include "foundation/Utils.StrFct.h"

// X(name, German default).
// clang-format off
#define RUZU_ULANG_COMMUNICATION_TEXTS(X) \
  X(sCAP_QUESTION, u"Frage") \
  X(sCAP_ANSWER, u"Antwort") \
  X(sERROR_NO_QUESTION_FOR_ANSWER, u"Eine Antwort ohne Frage ist nicht möglich!")
// clang-format on

[[nodiscard]] QString ULangCommunicationPrefix();  // "ULangCommunication."

namespace ULangCommunication {
RUZU_ULANG_COMMUNICATION_TEXTS(RUZU_LANG_TEXT_DECL)
}  // namespace ULangCommunication

[[nodiscard]] std::span<const LangTextRow> ULangCommunicationTexts();
