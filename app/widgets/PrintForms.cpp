/*
 * Adapts the open project and the program's settings to the interfaces the printout and export
 * forms work with. The adapters hold no data beyond a reference to the project and pass each call
 * on at once. Print options arrive as a byte of flags, which Opts turns into the project's option
 * set.
 */
#include "app/widgets/PrintForms.h"

#include "app/UGlobals.h"
#include "app/UProject.h"
#include "foundation/Utils.HierPars.h"
#include "gaeb/Utils.HierPars.GAEB2000.h"

namespace app::widgets {

namespace {

using output::widgets::PrintController;

// Holds a reference only, so the project has to outlive the controller.
class ProjectController final : public PrintController {
 public:
  explicit ProjectController(TDProject& project) : project_(project) {}
  void Print(const QString& file_name, Stream* stream, uint8_t opts) override {
    project_.Print(file_name, stream, Opts(opts));
  }
  QString PrintTitle(uint8_t opts) override { return TDProject::GetPrintTitle(Opts(opts)); }
  QString PrintOptText(uint8_t opts) override { return project_.GetPrintOptData(Opts(opts)).SignLinetext; }
  void SetPrintOptText(uint8_t opts, const QString& text) override {
    // Goes through the same Opts conversion as PrintOptText, so a text is set and read under the
    // same option set.
    project_.SetPrintOptData(Opts(opts), TDProject::TPrintOptData{text});
  }
  QString TenderFileName() override { return project_.FileName(); }

 private:
  // Tests each flag by itself, so they combine freely: kPoShort | kPoGraphics gives {poShort,
  // poGraphics}. Other bits are dropped, so a new option needs a line here.
  static TDProject::TPrintOpts Opts(uint8_t bits) {
    TDProject::TPrintOpts opts;
    if (bits & output::widgets::kPoShort) opts.Include(TDProject::poShort);
    if (bits & output::widgets::kPoBlank) opts.Include(TDProject::poBlank);
    if (bits & output::widgets::kPoGraphics) opts.Include(TDProject::poGraphics);
    if (bits & output::widgets::kPoShortExtended) opts.Include(TDProject::poShortExtended);
    return opts;
  }
  TDProject& project_;  // borrowed, see ProjectPrintController
};

class ProgramSettings final : public output::widgets::FormSettings {
 public:
  QString Read(const QStringList& component, const QString& name, const QString& def) override {
    return ReadSetting(component, name, def);
  }
  void Write(const QStringList& component, const QString& name, const QString& text) override {
    WriteSetting(component, name, text);
  }
  TCustomEntry* Folder(const QStringList& component, bool create) override {
    const QString path = GetCompSettingsPath(component);
    return create ? Settings().ForcePath(path) : Settings().FindPath(path);
  }
  void Changed() override { Settings().SetModified(true); }
};

}  // namespace

std::unique_ptr<PrintController> ProjectPrintController(TDProject& project) {
  return std::make_unique<ProjectController>(project);
}

output::widgets::FormSettings& ProgramFormSettings() {
  // Created at the first call and kept until the program ends, which is why initialize() may hand
  // out its address.
  static ProgramSettings settings;
  return settings;
}

}  // namespace app::widgets
