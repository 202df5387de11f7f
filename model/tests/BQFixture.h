// A project (see ProjectFixture.h) with helpers that build BQ trees in its content section.
#pragma once

#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/tests/ProjectFixture.h"

class BQTest : public ProjectTest {
 protected:
  TBQObj& Content() { return *Project().Content(); }
  TBQItemList& BQs() { return *Content().BQs(); }
  // A new posted BQ root in the project's list.
  TBQItem* NewBQ(const QString& no = QString()) {
    TBQItem* root = BQs().Add();
    root->SetKind(ikBQ);
    if (!no.isEmpty()) root->FNo().SetAsString(no);
    root->Post();
    return root;
  }
  // The first item below `item` (depth first, in tree order) with exactly that number; nullptr when none.
  static TBQItem* FindNo(TBQItem* item, const QString& no) {
    for (TBQItem* c = item->FirstChild(); c != nullptr; c = c->NextSibling()) {
      if (c->FNo().AsString() == no) return c;
      if (TBQItem* found = FindNo(c, no)) return found;
    }
    return nullptr;
  }
  // A new posted child of that kind and number.
  static TBQItem* Child(TBQItem* parent, TItemKind kind, const QString& no = QString()) {
    TBQItem* item = parent->Add(kind);
    if (!no.isEmpty()) item->FNo().SetAsString(no);
    item->Post();
    return item;
  }
};
