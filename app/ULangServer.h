// The program's main language server and the two text hooks through which every text lookup of the
// program passes once it is made (start-up, before the main window exists). Without a language file
// every text stays its German default.
#pragma once

#include <QString>

#include "app/Language.h"

// Holds the main server "LangServer", made with no file name: the program's name with ".lng" beside
// the program.
class TLangMainServer {
 public:
  TLangMainServer() = default;
  TLangMainServer(const TLangMainServer&) = delete;
  TLangMainServer& operator=(const TLangMainServer&) = delete;

  [[nodiscard]] TLangServer& LangServer() { return FLangServer; }

 private:
  TLangServer FLangServer;
};

// Start-up: makes the main server and installs the hooks LangMainGetConstStr and LangMainGetText.
void CreateLangMainServer();
// Program end: removes the hooks, then frees the main server.
void FreeLangMainServer();
// The main server; nullptr before CreateLangMainServer and after FreeLangMainServer.
[[nodiscard]] TLangMainServer* LangMainServer();

// Whether the main server's file holds `name`, and its text.
bool LangMainGetConstStr(const QString& name, QString& value);
// text := the translation of `name`, or `default_text` when there is none.
void LangMainGetText(const QString& name, const QString& default_text, QString& text);
