/*
 * Checks a project's resource list: how styles get their names, when records are stamped, the
 * holiday calendar's default location and copying between projects. The fixture tests build their
 * records through one list under the test's project, so what one step adds the next step sees.
 * Naming and stamping are observed after Post(), so the fields a test sets must be in place before
 * it. The copy test stands apart from the fixture: it needs two stored projects and sets up and
 * shuts down the model itself.
 */
#include "model/suite/RUZU.DB.Project.Resource.h"

#include <gtest/gtest.h>

#include "model/RUZU.DB.Project.BQObj.h"
#include "model/tests/ProjectFixture.h"
#include "testsupport/StoringProvider.h"

namespace {

class ResourceTest : public ProjectTest {
 protected:
  // A resource list under the test's project.
  TResourceList* Resources() {
    // Made on the first call and reused afterwards, so Resources()->Count() counts what earlier
    // steps of the same test added.
    if (!list_) list_ = TResourceList::Create(project_.get(), context_.get());
    return list_;
  }
  // An empty `style` leaves FStyle untouched instead of writing an empty string, which leaves the
  // naming to Post().
  TResStyle* PostStyle(const QString& cap, const QString& style = QString()) {
    TResStyle* s = Resources()->Styles()->Add();
    s->FCap().SetAsString(cap);
    if (!style.isEmpty()) s->FStyle().SetAsString(style);
    s->Post();
    return s;
  }

  TResourceList* list_ = nullptr;  // owned by the project
};

}  // namespace

TEST_F(ResourceTest, StylesWithoutNameAreNamedAfterCaptionThenID) {
  // The blanks around the caption are trimmed before it becomes the name.
  TResStyle* first = PostStyle(QStringLiteral(" Rot "));
  EXPECT_EQ(first->FStyle().AsString(), QStringLiteral("Rot"));
  // The same caption again, in other letter case: the name is taken, so the ID names the style.
  TResStyle* second = PostStyle(QStringLiteral("rot"));
  // The next line compares with the ID's number, which means something only if Post() has given
  // the style an ID.
  ASSERT_FALSE(second->FID().IsNull());
  EXPECT_EQ(second->FStyle().AsString(), QString::number(second->FID().AsLargeInt()));
  // Without caption the ID too; a given name stays.
  TResStyle* third = PostStyle(QStringLiteral("   "));
  // Three blanks trim to nothing, so this counts as having no caption.
  EXPECT_EQ(third->FStyle().AsString(), QString::number(third->FID().AsLargeInt()));
  // The caption "Blau" is still free and would be taken as the name if the given "B1" did not win.
  EXPECT_EQ(PostStyle(QStringLiteral("Blau"), QStringLiteral("B1"))->FStyle().AsString(), QStringLiteral("B1"));
}

TEST_F(ResourceTest, StyleOutsideAListUsesNoOtherName) {
  // With nullptr as parent there is no list whose styles could be searched, so no name counts as
  // used and the caption is taken as it is.
  TOPPtr<TResStyle> style = TResStyle::Create(nullptr, context_.get());
  EXPECT_FALSE(style->StyleNameUsed(QStringLiteral("Rot")));
  style->FCap().SetAsString(QStringLiteral("Rot"));
  style->Post();
  EXPECT_EQ(style->FStyle().AsString(), QStringLiteral("Rot"));
}

TEST_F(ResourceTest, NewRecordsAreStampedAndChangesTooOnceStored) {
  TResource* resource = Resources()->Add();
  // FCreated is set by Add() already, before the first Post().
  EXPECT_FALSE(resource->FCreated().IsNull());
  resource->FCap().SetAsString(QStringLiteral("Kolonne 1"));
  resource->Post();
  // The first Post() stores a new record and leaves FChanged null; only the second one, on a
  // record already stored, stamps it.
  EXPECT_TRUE(resource->FChanged().IsNull());
  resource->FCap().SetAsString(QStringLiteral("Kolonne 2"));
  resource->Post();
  EXPECT_FALSE(resource->FChanged().IsNull());

  TResItem* item = resource->Items()->Add();
  EXPECT_FALSE(item->FCreated().IsNull());
  EXPECT_EQ(resource->Items()->Count(), 1);
}

TEST_F(ResourceTest, CalendarWithoutStoredLocationHasNoState) {
  // Nothing stores a location here and no plug-in lies next to the test program.
  const THolidays& holidays = Resources()->Holidays();
  EXPECT_EQ(holidays.Location(), (THolidays::TLocation{QString(), 1}));
  EXPECT_EQ(&Resources()->Holidays(), &holidays);  // made once
  EXPECT_NO_THROW(Resources()->SaveHolidayLocation());
}

TEST_F(ResourceTest, CopyBetweenProjectsLeavesTheTargetAloneWhenNothingIsFound) {
  TResource* resource = Resources()->Add();
  resource->FCap().SetAsString(QStringLiteral("bleibt"));
  resource->Post();
  // Falls back to 1 if the project has no ID, so that both cases below run with a definite number.
  const int64_t id = project_->FID().IsNull() ? 1 : project_->FID().AsLargeInt();
  struct Case {
    const char* name;
    int64_t from;
  };
  const Case cases[] = {{"the same project", id}, {"a source that is not stored", id + 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NO_THROW(TResourceList::CopyFromProject(context_.get(), c.from, id, true));
    // Stops the test here if the list is empty, because FirstChild() is dereferenced next.
    ASSERT_EQ(Resources()->Count(), 1);
    EXPECT_EQ(Resources()->FirstChild()->FCap().AsString(), QStringLiteral("bleibt"));
  }
}

// Copying between two stored projects replaces the target's resources and styles.
TEST(ResourceCopy, StoredResourcesStylesAndItemsReplaceTheTarget) {
  persistence::initialize();
  model::initialize();
  const TOPPtr<testsupport::StoringContext> context = testsupport::StoringContext::Create();
  {
    // The inner block releases the section and both reloaded projects before model::finalize()
    // runs below.
    TOPPtr<TProjectObj> section = TProjectObj::Create(nullptr, context.get());
    TProject* source = section->Projects()->Add();
    // Both projects are posted before anything is added to them; CopyFromProject finds them by
    // their IDs alone.
    source->Post();
    TProject* target = section->Projects()->Add();
    target->Post();
    TResourceList* from = source->Content()->Resources();
    TResStyle* style = from->Styles()->Add();
    style->FCap().SetAsString(QStringLiteral("Rot"));
    style->Post();
    TResource* digger = from->Add();
    digger->FCap().SetAsString(QStringLiteral("Bagger"));
    digger->Post();
    TResItem* item = digger->Items()->Add();
    item->FCap().SetAsString(QStringLiteral("Aushub"));
    item->Post();
    // This resource must vanish: a copy that merely added to the target would leave a count of 2
    // below.
    TResource* old = target->Content()->Resources()->Add();
    old->FCap().SetAsString(QStringLiteral("alt"));
    old->Post();
    const int64_t source_id = source->FID().AsLargeInt();
    const int64_t target_id = target->FID().AsLargeInt();

    TResourceList::CopyFromProject(context.get(), source_id, target_id, true);
    // The target is fetched again by its ID, since `target` is the object whose list was filled
    // with "alt" before the copy.
    const TOPPtr<TProject> copied = TProject::CreateProject(context.get(), target_id);
    TResourceList* to = copied->Content()->Resources();
    ASSERT_EQ(to->Count(), 1);
    EXPECT_EQ(to->FirstChild()->FCap().AsString(), QStringLiteral("Bagger"));
    ASSERT_EQ(to->FirstChild()->Items()->Count(), 1);
    EXPECT_EQ(to->FirstChild()->Items()->FirstChild()->FCap().AsString(), QStringLiteral("Aushub"));
    ASSERT_EQ(to->Styles()->Count(), 1);
    EXPECT_EQ(to->Styles()->FirstChild()->FCap().AsString(), QStringLiteral("Rot"));
    // The source keeps its own.
    const TOPPtr<TProject> original = TProject::CreateProject(context.get(), source_id);
    EXPECT_EQ(original->Content()->Resources()->Count(), 1);
  }
  model::finalize();
}
