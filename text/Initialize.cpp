/*
 * Counts nested start-ups and does the real work at the outermost pair only. The foundation comes
 * up before the text registrations and goes down after them. The registrations are taken back in
 * the reverse of the order they were made in.
 */
#include "text/Initialize.h"

#include "foundation/Initialize.h"
#include "text/RTFEditWPT.h"
#include "text/RUZU.Lib.TextParams.DBD.h"
#include "text/RUZU.Lib.TextParams.StL.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/Utils.Text.Access.Strings.h"
#include "text/Utils.Text.Access.WPT.h"
#include "text/internal/XmlPagePool.h"

namespace text {

namespace {
int g_started = 0;  // initialize() calls not yet balanced by finalize()
}  // namespace

void initialize() {
  // The first call sees 0 and goes on; a nested one sees 1 and only counts.
  if (g_started++ > 0) return;
  foundation::initialize();
  internal::InstallXmlPagePool();  // before the first document
  SetSimpleNumberingBullet(
      SimpleNumberingBullet{kSimpleNumberingBulletChar, QString::fromLatin1(kSimpleNumberingBulletFont)});
  RegisterTextAccessor(TTextAccessorStrings::Class());
  RegisterTextAccessor(TTextAccessorWPT::Class());
  RegisterTextAccessor(TTextAccessorThis::Class());
  RegisterTextParamsClass(TDBDParams::Class());
  RegisterTextParamsClass(TStLParams::Class());
  TStdTextParams::SetVarStart(60);
  RegisterTextParamsClass(TStdTextParams::Class());
}

void finalize() {
  // A surplus call at 0 returns before the decrement, so the count never goes negative.
  if (g_started <= 0 || --g_started > 0) return;
  UnregisterTextParamsClass(TStdTextParams::Class().class_name);
  UnregisterTextParamsClass(TStLParams::Class().class_name);
  UnregisterTextParamsClass(TDBDParams::Class().class_name);
  UnregisterTextAccessor(TTextAccessorThis::Class().name);
  UnregisterTextAccessor(TTextAccessorWPT::Class().name);
  UnregisterTextAccessor(TTextAccessorStrings::Class().name);
  foundation::finalize();
}

}  // namespace text
