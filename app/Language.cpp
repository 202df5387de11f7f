/*
 * Puts a reader-writer lock around a language file reader and keeps one default server for the
 * process. The constructor and both setters load the file before lookups can go on, so a lookup
 * needs only the shared lock and never loads anything itself. FinalizeLanguage ends the default
 * server's life.
 */
#include "app/Language.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<TLangServer*> g_default_server{nullptr};  // owned; freed by FinalizeLanguage
}  // namespace

TLangServer::TLangServer(const QString& file_name) {
  FLoader.SetFileName(file_name);
  FLoader.EnsureLoaded();
}

QString TLangServer::FileName() const {
  std::shared_lock lock(FLock);
  return FLoader.FileName();
}

// Both steps run under one exclusive lock: the first empties the tables, and a lookup between the
// two would miss every text.
void TLangServer::SetFileName(const QString& file_name) {
  std::unique_lock lock(FLock);
  FLoader.SetFileName(file_name);
  FLoader.EnsureLoaded();
}

QString TLangServer::Language() const {
  std::shared_lock lock(FLock);
  return FLoader.Language();
}

void TLangServer::SetLanguage(const QString& language) {
  std::unique_lock lock(FLock);
  FLoader.SetLanguage(language);
  FLoader.EnsureLoaded();
}

QString TLangServer::IntFileName() const {
  std::shared_lock lock(FLock);
  return FLoader.IntFileName();
}

bool TLangServer::GetConstStr(const QString& name, QString& value) const {
  std::shared_lock lock(FLock);
  return FLoader.GetConstStr(name, value);
}

QString TLangServer::GetConstOrOrigStr(const QString& name, const QString& orig_value) const {
  QString value;
  return GetConstStr(name, value) ? value : orig_value;
}

bool TLangServer::GetPropStr(const QString& form_class, const QString& component_name, const QString& prop_name,
                             bool is_main_component, QString& value) const {
  std::shared_lock lock(FLock);
  return FLoader.GetPropStr(form_class, component_name, prop_name, is_main_component, value);
}

// The loader's method is static and leaves FLoader alone; the lock makes this server's savers take
// turns, as each reads the file, changes it and writes it back.
void TLangServer::SaveTemplateConsts(const QStringList& names, const QStringList& values,
                                     const QString& file_name) const {
  std::unique_lock lock(FLock);
  TLangLoader::SaveTemplateConsts(names, values, file_name);
}

void TLangServer::SaveToTemplate(const TLangTemplateComp& form, const std::vector<TLangTemplateComp>& components,
                                 const QString& file_name) const {
  std::unique_lock lock(FLock);
  TLangLoader::SaveToTemplate(form, components, file_name);
}

TLangServer& DefaultLangServer() {
  TLangServer* server = g_default_server.load(std::memory_order_acquire);
  if (server != nullptr) return *server;
  // Made without a lock, so two threads may both get here. The exchange lets one pointer in; the
  // loser's `server` then holds the winner's.
  auto* made = new TLangServer();
  if (g_default_server.compare_exchange_strong(server, made, std::memory_order_acq_rel)) return *made;
  delete made;  // another thread was first
  return *server;
}

// The pointer is null afterwards, so a later DefaultLangServer would make a new server.
void FinalizeLanguage() { delete g_default_server.exchange(nullptr); }
