#include "persistence/OP.Tmp.h"

#include <gtest/gtest.h>

#include "model/RUZU.DB.Project.h"
#include "testsupport/TestSupport.h"

// The owner of an object or list is typed, and checked: a foreign owner reads as none.
TEST(TypedTemplates, ParentIsCheckedAgainstTheOwnerClass) {
  TOPPtr<TOPContextNull> context = TOPContextNull::Create();
  TOPPtr<TProject> project(TProject::Create(nullptr, context.get()));
  TProjVarList* vars = project->ProjVarsUnloaded();
  EXPECT_EQ(vars->Parent(), project.get());
  TProjVar* var = vars->Add();
  EXPECT_EQ(var->Parent(), vars);
  EXPECT_EQ(vars->FirstChild(), var);
  EXPECT_EQ(vars->Items(0), var);
  EXPECT_EQ(vars->Items(1), nullptr);

  // A variable list owned by a project value has no project.
  TProjProp* value = project->ProjValues()->Add();
  TProjVarList* stray = TProjVarList::Create(value, context.get());
  EXPECT_EQ(stray->Parent(), nullptr);
  EXPECT_EQ(stray->Add()->Project(), nullptr);

  TOPPtr<TProjVar> free_var(TProjVar::Create(nullptr, context.get()));
  EXPECT_EQ(free_var->Parent(), nullptr);
  free_var.release()->SetParent(vars);  // moved: the list owns it now
  EXPECT_EQ(vars->LastChild()->Parent(), vars);
  EXPECT_EQ(vars->Count(), 2);
}
