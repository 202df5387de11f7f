// Settings of a test's own for the printout and export forms: a settings tree in memory, handed to the
// forms while the object lives. Counts the changes the forms announce.
#pragma once

#include "foundation/Utils.HierPars.h"
#include "gaeb/Utils.HierPars.GAEB2000.h"
#include "output/widgets/FormSettings.h"

namespace output::widgets::testenv {

class TreeFormSettings final : public FormSettings {
 public:
  TreeFormSettings() { SetFormSettings(this); }
  ~TreeFormSettings() override { SetFormSettings(nullptr); }
  TreeFormSettings(const TreeFormSettings&) = delete;
  TreeFormSettings& operator=(const TreeFormSettings&) = delete;

  QString Read(const QStringList& component, const QString& name, const QString& def) override {
    const TCustomEntry* folder = Folder(component, false);
    const TCustomEntry* value = folder != nullptr ? folder->FindProperty(name) : nullptr;
    return value != nullptr ? value->Value() : def;
  }
  void Write(const QStringList& component, const QString& name, const QString& text) override {
    Folder(component, true)->ForceProperty(name)->SetValue(text);
  }
  TCustomEntry* Folder(const QStringList& component, bool create) override {
    return create ? tree_.ForcePath(component) : tree_.FindPath(component);
  }
  void Changed() override { ++changes; }

  int changes = 0;

 private:
  TGAEB2000Parser tree_;
};

}  // namespace output::widgets::testenv
