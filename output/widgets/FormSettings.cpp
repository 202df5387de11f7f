/*
 * Holds one program-wide settings pointer and lends it out by reference, falling back to an object
 * that stores nothing while none is set.
 */
#include "output/widgets/FormSettings.h"

namespace output::widgets {

namespace {

class NoFormSettings final : public FormSettings {
 public:
  QString Read(const QStringList&, const QString&, const QString& def) override { return def; }
  void Write(const QStringList&, const QString&, const QString&) override {}
  // Null even when asked to create, so callers must check.
  TCustomEntry* Folder(const QStringList&, bool) override { return nullptr; }
  void Changed() override {}
};

FormSettings* g_form_settings = nullptr;  // borrowed, see SetFormSettings

}  // namespace

// Null brings the fallback back.
void SetFormSettings(FormSettings* settings) { g_form_settings = settings; }

FormSettings& CurrentFormSettings() {
  static NoFormSettings none;
  return g_form_settings != nullptr ? *g_form_settings : none;
}

}  // namespace output::widgets
