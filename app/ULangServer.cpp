/*
 * Owns the single main language server and answers text lookups from it through two installed
 * hooks, falling back to the default text.
 */
#include "app/ULangServer.h"

#include <memory>

#include "foundation/Utils.LangText.h"

namespace {
std::unique_ptr<TLangMainServer>& MainServer() {
  static std::unique_ptr<TLangMainServer> server;
  return server;
}
}  // namespace

void CreateLangMainServer() {
  MainServer() = std::make_unique<TLangMainServer>();
  SetLangTextHooks(&LangMainGetConstStr, &LangMainGetText);
}

void FreeLangMainServer() {
  // Unhooked first, so that no lookup is routed here while the server is being destroyed.
  SetLangTextHooks(nullptr, nullptr);
  MainServer().reset();
}

TLangMainServer* LangMainServer() { return MainServer().get(); }

bool LangMainGetConstStr(const QString& name, QString& value) {
  TLangMainServer* server = LangMainServer();
  // Without a server the name counts as not found, and LangMainGetText then gives the default.
  return server != nullptr && server->LangServer().GetConstStr(name, value);
}

void LangMainGetText(const QString& name, const QString& default_text, QString& text) {
  if (!LangMainGetConstStr(name, text)) text = default_text;
}
