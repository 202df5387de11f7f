// The one lookup of user-visible texts: every text is asked for by key with its German default.
// The application's language server installs the hooks during start-up, before the main window
// exists, and keeps them for the life of the process; until then every text is its default.
// GetLangText takes no lock: the hooks are written only during start-up, on the main thread.
#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "foundation/Utils.StrFct.h"

// Stored for the language server; nothing in the program calls it.
using LangTryGetTextHook = std::function<bool(const QString& key, QString& text)>;
// Delivers the translation of `key`, or `default_text` when there is none.
using LangGetTextHook = std::function<void(const QString& key, const QString& default_text, QString& text)>;

// text := the hook's answer, or `default_text` when no hook is installed.
void GetLangText(const QString& key, const QString& default_text, QString& text);
[[nodiscard]] QString GetLangText(const QString& key, const QString& default_text);
// Stores both hooks; an empty get-text hook restores the defaults.
void SetLangTextHooks(LangTryGetTextHook try_get_text, LangGetTextHook get_text);
// The text `name` of a text unit whose keys start with `prefix` ("LangZVBDBcon."): the lookup of
// prefix + name with the German default.
[[nodiscard]] QString GetUnitLangText(const QString& prefix, const char16_t* name, const char16_t* default_text);
// text := "" (for text tables whose members have no text).
void EmptyLangText(QString& text);

// A text with placeholders "%1".."%99", looked up by key and filled with `args` in one pass
// (placeholders inside the arguments stay as they are). A translation is a format from outside:
// when it names a placeholder that the German default does not have, the default is used instead.
// Placeholders without an argument and any other "%" are kept as written.
[[nodiscard]] QString FormatLangText(const QString& key, const QString& default_text, const QStringList& args);

// A SafeFormat template looked up by key and filled with `args`. A translation is a format from
// outside: it is used only when it asks for nothing its German default does not ask for with the
// same kind (FormatFitsTemplate) and fills without error; otherwise the German default is filled
// (and comes back unfilled when even that fails). No translation can make this raise.
[[nodiscard]] QString SafeFormatLangText(const QString& key, const QString& default_text,
                                         const std::vector<FormatArg>& args);

// One row of a text unit's table, for walks over a whole unit (translation templates, checks).
struct LangTextRow {
  const char16_t* key;     // without the unit's prefix
  const char16_t* german;  // the German default
  QString (*get)();        // the getter of that text
};

// A text unit is an X-macro list X(name, u"German default") expanded three times: the declarations
// in its header, the getters and the table in its source, where a function Prefix() in scope gives
// the unit's key prefix. Each text gets a getter name() and a filling getter name(args).
#define RUZU_LANG_TEXT_DECL(key, german) \
  [[nodiscard]] QString key();           \
  [[nodiscard]] QString key(const std::vector<FormatArg>& args);
#define RUZU_LANG_TEXT_DEF(key, german)                                                              \
  QString key() { return GetLangText(Prefix() + QStringLiteral(#key), QString::fromUtf16(german)); } \
  QString key(const std::vector<FormatArg>& args) {                                                  \
    return SafeFormatLangText(Prefix() + QStringLiteral(#key), QString::fromUtf16(german), args);    \
  }
#define RUZU_LANG_TEXT_UTF16(literal) u##literal
#define RUZU_LANG_TEXT_ROW(key, german) {RUZU_LANG_TEXT_UTF16(#key), german, &key},
