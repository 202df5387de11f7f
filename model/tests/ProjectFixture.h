// A project in its own context without database, currency "EUR", with the persistence and model
// libraries started.
#pragma once

#include <gtest/gtest.h>

#include "foundation/Utils.LangText.h"
#include "model/Initialize.h"
#include "model/RUZU.DB.Project.h"
#include "persistence/Initialize.h"

class ProjectTest : public testing::Test {
 protected:
  ProjectTest() {
    persistence::initialize();
    model::initialize();
    context_ = TOPContextNull::Create();
    project_ = TOPPtr<TProject>(TProject::Create(nullptr, context_.get()));
    project_->FCurrency().SetAsString(QStringLiteral("EUR"));
  }
  ~ProjectTest() override {
    project_.reset();
    context_.reset();
    model::finalize();
    SetLangTextHooks(nullptr, nullptr);
  }

  TProject& Project() { return *project_; }
  // A new global or local variable at the end of the project's list, posted.
  TProjVar* AddVar(const QString& cap, const QString& formula) {
    TProjVar* var = project_->ProjVars()->Add();
    var->FCap().SetAsString(cap);
    var->FFormula().SetAsString(formula);
    var->Post();
    return var;
  }

  TOPPtr<TOPContextNull> context_;
  TOPPtr<TProject> project_;
};
