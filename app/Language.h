// The language server: one language file reader behind a lock. The file is read when the server is
// made and again after FileName or Language change (under the lock); lookups then only read the
// tables and may come from any thread. Forms ask it for their translated properties, the text hooks
// for every text of the program.
#pragma once

#include <shared_mutex>

#include <QString>
#include <QStringList>

#include "app/LangLoader.h"

class TLangServer {
 public:
  // Reads `file_name` (empty: the program's name with ".lng" beside the program).
  explicit TLangServer(const QString& file_name = QString());
  TLangServer(const TLangServer&) = delete;
  TLangServer& operator=(const TLangServer&) = delete;

  [[nodiscard]] QString FileName() const;
  void SetFileName(const QString& file_name);  // reads the new file
  [[nodiscard]] QString Language() const;
  void SetLanguage(const QString& language);  // selects again
  [[nodiscard]] QString IntFileName() const;

  // Any thread. As TLangLoader::GetConstStr.
  bool GetConstStr(const QString& name, QString& value) const;
  // The translation of `name`, or `orig_value` when the file holds none.
  [[nodiscard]] QString GetConstOrOrigStr(const QString& name, const QString& orig_value) const;
  // Any thread. As TLangLoader::GetPropStr.
  bool GetPropStr(const QString& form_class, const QString& component_name, const QString& prop_name,
                  bool is_main_component, QString& value) const;
  // As TLangLoader::SaveTemplateConsts, under the lock.
  void SaveTemplateConsts(const QStringList& names, const QStringList& values, const QString& file_name) const;
  // As TLangLoader::SaveToTemplate, under the lock.
  void SaveToTemplate(const TLangTemplateComp& form, const std::vector<TLangTemplateComp>& components,
                      const QString& file_name) const;

 private:
  mutable std::shared_mutex FLock;  // shared for lookups, exclusive while the loader changes
  TLangLoader FLoader;
};

// The server of forms without a server of their own, made on first need (from any thread: one
// instance wins) for the default file; freed by FinalizeLanguage.
[[nodiscard]] TLangServer& DefaultLangServer();
// Program end: frees the default server. No lookup may run any more.
void FinalizeLanguage();
