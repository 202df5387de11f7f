#include "text/internal/RtfControls.h"

namespace text::internal {

std::optional<bool> UnderlineOf(QByteArrayView word, QByteArrayView parameter) {
  if (word.size() < 2 || word[0] != 'u' || word[1] != 'l') return std::nullopt;
  if (word == QByteArrayView("ulnone")) return false;
  static const char* const kKinds[] = {
      "ul",    "uld",      "uldash",    "uldashd",    "uldashdd",  "uldb",       "ulhwave", "ulldash", "ulth",
      "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw",     "ulwave",
  };
  for (const char* kind : kKinds) {
    if (word == QByteArrayView(kind)) return parameter != QByteArrayView("0");
  }
  return std::nullopt;
}

}  // namespace text::internal
