/*
 * Looks up texts through a process-wide pair of hooks and fills their placeholders with arguments.
 * Lookups end in the three-argument GetLangText, which yields the default while no get-text hook
 * is set. Both formatting functions check a translation that differs from its default against that
 * default, and fill the default instead when the check fails.
 */
#include "foundation/Utils.LangText.h"

#include <optional>
#include <set>
#include <utility>

namespace {

struct Hooks {
  LangTryGetTextHook try_get_text;
  LangGetTextHook get_text;
};

Hooks& LangHooks() {
  static Hooks hooks;
  return hooks;
}

// Calls `found(start, length, number)` for each placeholder "%<1..99>" of `text`.
template <typename Found>
void ScanPlaceholders(const QString& text, Found found) {
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (text[i] != u'%' || i + 1 >= n || !text[i + 1].isDigit() || text[i + 1] == u'0') continue;
    int number = text[i + 1].digitValue();
    qsizetype length = 2;
    // Takes two digits when they are there: "%123" is placeholder 12 followed by a plain "3".
    if (i + 2 < n && text[i + 2].isDigit()) {
      number = number * 10 + text[i + 2].digitValue();
      length = 3;
    }
    found(i, length, number);
    // The loop's own ++i adds the last step, so scanning resumes right after the placeholder.
    i += length - 1;
  }
}

std::set<int> Placeholders(const QString& text) {
  std::set<int> numbers;
  ScanPlaceholders(text, [&numbers](qsizetype, qsizetype, int number) { numbers.insert(number); });
  return numbers;
}

}  // namespace

void GetLangText(const QString& key, const QString& default_text, QString& text) {
  const LangGetTextHook& hook = LangHooks().get_text;
  if (hook)
    hook(key, default_text, text);
  else
    text = default_text;
}

QString GetLangText(const QString& key, const QString& default_text) {
  QString text;
  GetLangText(key, default_text, text);
  return text;
}

void SetLangTextHooks(LangTryGetTextHook try_get_text, LangGetTextHook get_text) {
  Hooks& hooks = LangHooks();
  hooks.try_get_text = std::move(try_get_text);
  hooks.get_text = std::move(get_text);
}

void EmptyLangText(QString& text) { text.clear(); }

QString FormatLangText(const QString& key, const QString& default_text, const QStringList& args) {
  QString format = GetLangText(key, default_text);
  if (format != default_text) {
    const std::set<int> allowed = Placeholders(default_text);
    for (const int number : Placeholders(format))
      if (allowed.count(number) == 0) {
        format = default_text;
        break;
      }
  }
  QString out;
  // End of the part of `format` already written out. For "a%1b" with "X", the callback appends "a"
  // and "X" and sets this to 3; the tail "b" follows after the scan.
  qsizetype copied = 0;
  ScanPlaceholders(format, [&](qsizetype start, qsizetype length, int number) {
    // Leaving `copied` unchanged keeps the placeholder in the pending stretch, so the next append
    // writes it out as it stands.
    if (number > args.size()) return;
    out += QStringView(format).mid(copied, start - copied);
    out += args[number - 1];
    copied = start + length;
  });
  out += QStringView(format).mid(copied);
  return out;
}

QString GetUnitLangText(const QString& prefix, const char16_t* name, const char16_t* default_text) {
  return GetLangText(prefix + QString::fromUtf16(name), QString::fromUtf16(default_text));
}

QString SafeFormatLangText(const QString& key, const QString& default_text, const std::vector<FormatArg>& args) {
  const QString text = GetLangText(key, default_text);
  if (text != default_text && FormatFitsTemplate(text, default_text)) {
    // An empty result means the translation could not be filled, and control falls through to the
    // default.
    if (std::optional<QString> filled = TrySafeFormat(text, args)) return *std::move(filled);
  }
  return SafeFormat(default_text, args);
}
