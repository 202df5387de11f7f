// Where the printout and export forms keep their settings: values and folders of the program's
// settings tree, each below the folder of a component given by its chain of names (a form's name,
// then a control's: {"wnLVtoSpreadSheet", "lvFields"}). The program hands its settings in at start-up
// (SetFormSettings); until then, and after SetFormSettings(nullptr), the forms read the defaults and
// keep nothing. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

class TCustomEntry;

namespace output::widgets {

class FormSettings {
 public:
  virtual ~FormSettings() = default;
  // The text of value `name` in the component's folder, or `def` when folder or value is missing.
  [[nodiscard]] virtual QString Read(const QStringList& component, const QString& name, const QString& def) = 0;
  // Creates folder and value when missing and sets the text.
  virtual void Write(const QStringList& component, const QString& name, const QString& text) = 0;
  // The component's folder; with `create` made when missing, else nullptr when missing.
  virtual TCustomEntry* Folder(const QStringList& component, bool create) = 0;
  // Marks the settings changed after a folder was changed directly, so that they are saved.
  virtual void Changed() = 0;
};

// `settings` is borrowed until the next call; nullptr: none.
void SetFormSettings(FormSettings* settings);
// The settings handed in, or settings that give the defaults and keep nothing.
[[nodiscard]] FormSettings& CurrentFormSettings();

}  // namespace output::widgets
