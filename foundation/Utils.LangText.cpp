#include "foundation/Utils.LangText.h"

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
