// The reader of the language file: an XML document (root "languages", one "language" element per
// language with "consts" of "const" texts by key and "components" of forms with their translated
// properties) that replaces the German texts of the program. The file is read once, into hash tables
// on case-folded keys; a missing, broken, binary or oversized file reads as empty, so every lookup
// fails and every text keeps its German default. No DTD is processed and nothing outside the file is
// ever read. Not thread-safe by itself: TLangServer guards it.
#pragma once

#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

// One form or component of a translator's template and its translatable properties.
struct TLangTemplateProp {
  QString Name;      // the property path ("Caption", "Columns.Items[2].Caption")
  QString Type;      // the kind of its type ("tkUString", "tkInteger")
  QString TypeName;  // the name of its type ("string", "Integer")
  QString Value;     // the current value as text
};
struct TLangTemplateComp {
  QString Name;
  QString Class;
  QString Parents;  // the named parents, outermost first, "name:class" joined by "/"; may be empty
  QString Unit;     // the source unit of the class; may be empty
  std::vector<TLangTemplateProp> Props;
};

class TLangLoader {
 public:
  // The file is the program's name with ".lng" beside the program until a name is set.
  TLangLoader();
  TLangLoader(const TLangLoader&) = delete;
  TLangLoader& operator=(const TLangLoader&) = delete;

  // The name as set; may be empty (the program's name with ".lng") or relative (to the program's
  // folder). Setting it resolves the name again and drops what was read.
  [[nodiscard]] const QString& FileName() const { return FFileName; }
  void SetFileName(const QString& file_name);
  // The language to select; empty takes the file's first language. Setting it drops what was read.
  [[nodiscard]] const QString& Language() const { return FLanguage; }
  void SetLanguage(const QString& language);
  // The resolved file name.
  [[nodiscard]] const QString& IntFileName() const { return FIntFileName; }

  // Reads the file when it has not been read since the last change; never raises for a bad file.
  void EnsureLoaded();
  [[nodiscard]] bool Loaded() const { return FLoaded; }
  // The translation of the text `name` ("Lang.UProject.sListDlgTitleBQ"), compared ignoring case; an
  // empty translation is found too. False when the file holds none (or has not been read).
  bool GetConstStr(const QString& name, QString& value) const;
  // The translation of property `prop_name` ("Caption", "Columns.Items[2].Caption") of a form
  // (`is_main_component`, found by `form_class`) or of its component `component_name`.
  bool GetPropStr(const QString& form_class, const QString& component_name, const QString& prop_name,
                  bool is_main_component, QString& value) const;

  // Writes every name with the value of the same position (empty when `values` is shorter) into
  // "languagestemplate\language\consts" of `file_name`, keeping what the file holds besides; a file
  // that does not read as XML starts empty. Saved as UTF-8 through a temporary file; raises the
  // stream's German error when it cannot be written.
  static void SaveTemplateConsts(const QStringList& names, const QStringList& values, const QString& file_name);
  // Writes a form's texts into "languagestemplate\language\components" of `file_name`: the
  // "component" of the form's class (attribute "class", compared ignoring case) is written anew with
  // the form's attributes and properties and one nested "component" per component that has any
  // properties; the file keeps the other forms. Saved as the consts are; raises as they do.
  static void SaveToTemplate(const TLangTemplateComp& form, const std::vector<TLangTemplateComp>& components,
                             const QString& file_name);

 private:
  void Resolve();
  void Load();

  QString FFileName;
  QString FIntFileName;
  QString FLanguage;
  // Filled by Load from the selected language, first entry of each key; keys case-folded.
  bool FLoaded = false;
  QHash<QString, QString> FConsts;
  QHash<QString, QString> FProps;  // key: form class, component name (empty for the form) and path
};
