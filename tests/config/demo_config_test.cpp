// One full template load of the demo configuration on each backend.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/column_component.h"
#include "config/component_classes.h"
#include "config/dataset_component.h"
#include "config/qv_component.h"
#include "platform/rtl/format_settings.h"
#include "tests/config/config_test_support.h"

namespace qv {
namespace {

using testing_support::DemoConfigurationTest;
using testing_support::OnEveryBackend;

// Adds nothing to its base, but gives the suites below one common class: OnEveryBackend wraps it
// for the load tests, and DemoTemplateTest derives from the same wrapper.
class DemoConfigTest : public DemoConfigurationTest {};

using DemoConfigOnBackends = OnEveryBackend<DemoConfigTest>;
// Each TEST_P of this suite runs once for every value ConfigBackends() returns. An instantiation
// covers one suite only, which is why DemoTemplateTest needs its own further down.
INSTANTIATE_TEST_SUITE_P(Demo, DemoConfigOnBackends, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

// Plays two logins in a row over the same local folder. The first loads the components from the
// tables, and the second has to manage from the file the first one left.
TEST_P(DemoConfigOnBackends, TheDemoConfigurationLoads) {
  TQvConfiguration& session = Session();
  session.SetLocalConfiguration(folder_.Path() + "/local", folder_.Path() + "/ovra", true);
  session.ComponentsConfig().HandleLocalConfig(session);
  session.ComponentsConfig().LoadComponentTemplates(session, false);
  TQvComponentTemplateList& list = *session.Templates();
  // Compared with the table itself and not with a fixed number, so the check holds when demo
  // components are added.
  EXPECT_EQ(list.TemplateCount(), Scalar("select count(*) from Component").ToInt());
  TQvComponentTemplate& system = list.FindByName("System");
  EXPECT_EQ(system.ComponentKey(), kSystemComponentKey);
  EXPECT_EQ(system.GetPropertyValue(&session, "FirmName"), "Whitfield Harlow LLP");
  EXPECT_EQ(system.GetPropertyValue(&session, "AdminGroupKey"), "101");
  EXPECT_TRUE(errors_.shown.empty());
  session.ComponentsConfig().LoadFonts(session);
  // Stops the test if the font is missing, because the [] on the next line would quietly add an
  // empty entry for it.
  ASSERT_EQ(testing_support::BytesGraphics(session).fonts.count("FIND MODE FONT"), 1u);
  EXPECT_TRUE(testing_support::BytesGraphics(session).fonts["FIND MODE FONT"].bold);

  // The next login of the same connection reads the local file.
  trace_.calls.clear();
  // The trace was emptied just before, so the count below covers this login alone. It uses the
  // same local folder, or it would have no file to read.
  TQvConfiguration& next = NewSession();
  next.SetLocalConfiguration(folder_.Path() + "/local", folder_.Path() + "/ovra", true);
  next.ComponentsConfig().LoadComponentTemplates(next, false);
  // No such trace entry means the component list was not read from the tables again. The firm name
  // then shows that property values came through the file as well.
  EXPECT_EQ(trace_.Count("new Loading component list"), 0);
  EXPECT_EQ(next.Templates()->FindByName("System").GetPropertyValue(&next, "FirmName"), "Whitfield Harlow LLP");
}

// Local files that cannot be written (here the folder's parent is a file) do not lock the person
// out: the configuration starts from the tables and the person is told why the files are not kept.
TEST_P(DemoConfigOnBackends, LocalFilesThatCannotBeWrittenLeaveTheStartGoingOn) {
  TQvConfiguration& session = Session();
  // The temporary stream is closed at the end of this statement, so the plain file is in place
  // before the configuration starts and no folder can be made below it.
  std::ofstream(folder_.Path() + "/plain") << "a file, not a folder";
  session.SetLocalConfiguration(folder_.Path() + "/plain/local", folder_.Path() + "/ovra", true);
  ASSERT_NO_THROW(session.InitializeConfigurationDB());
  ASSERT_NE(session.Templates(), nullptr);
  EXPECT_EQ(session.Templates()->FindByName("System").GetPropertyValue(&session, "FirmName"), "Whitfield Harlow LLP");
  // One message for the whole start, and it has to name the folder that could not be used.
  ASSERT_EQ(errors_.shown.size(), 1u);
  EXPECT_NE(errors_.shown[0].find(folder_.Path() + "/plain/local"), std::string::npos) << errors_.shown[0];
}

// Every demo component builds with its children; the system component is of its class; the
// rows limited to a user or group hold for them only.
TEST_P(DemoConfigOnBackends, EveryDemoComponentBuildsWithItsChildren) {
  // Set before anything is loaded or built, because later checks depend on it: the caption "My
  // matters" is this user's own, and the About item and deleting in the grid are off for Staff.
  system_.identity = {{4, 1}, {103, 100}};  // the paralegal, in Staff
  TQvConfiguration& session = Session();
  session.ComponentsConfig().LoadComponentTemplates(session, false);
  TQvComponentTemplateList& list = *session.Templates();
  TQvComponentsConfig& factory = session.ComponentsConfig();
  for (int i = 0; i < list.TemplateCount(); ++i) {
    const int key = list.TemplateByIndex(i).ComponentKey();
    // The caller owns what BuildComponent returns, so each component is freed before the next one
    // is built.
    std::unique_ptr<TQvComponent> c(factory.BuildComponent(session, nullptr, nullptr, key, -1));
    EXPECT_TRUE(c) << key;
  }
  // front() on an empty list would be an error, but the macro evaluates the streamed message only
  // when the check fails, and then the list has an entry.
  EXPECT_TRUE(errors_.shown.empty()) << errors_.shown.front();

  TQvComponent* built = factory.BuildComponent(session, nullptr, nullptr, kSystemComponentKey, 0);
  std::unique_ptr<TSystemComponent> system(VerifyComponentClass<TSystemComponent>(built));
  EXPECT_EQ(system->GetKeyCount(), 10);
  EXPECT_EQ(system->GetMaxRecords(), 500);
  EXPECT_EQ(system->GetCenturyCutoff(), 2020);
  EXPECT_EQ(system->localConfigMode_, 0);
  EXPECT_EQ(system->fiscalYearStart_, "7/1");

  const int application_key = list.GetComponentKeyByName("Quorvia Desk");
  std::unique_ptr<TQvComponent> application(factory.BuildComponent(session, nullptr, nullptr, application_key, -1));
  ASSERT_TRUE(application);
  TQvComponent* manager = application->ChildRelated("Practice Manager");
  ASSERT_TRUE(manager);
  std::vector<std::string> sheets;
  for (int i = 0; i < manager->GetRelatedCount(); ++i) sheets.push_back(manager->GetSortedRelated(i)->ComponentName());
  // The expected order is not alphabetical, so the sorting of related components rests on
  // something other than their names.
  EXPECT_EQ(sheets, (std::vector<std::string>{"Matters", "People", "Calendar", "Entities"}));
  auto* matters = dynamic_cast<TWorksheetComponent*>(manager->ChildRelated("Matters"));
  ASSERT_TRUE(matters);
  EXPECT_EQ(matters->IsVisible(), true);
  EXPECT_EQ(matters->GetPropertyValue("Caption"), "My matters");  // the paralegal's own row
  // Parties, Calendar and Documents, then two report scripts and a report form.
  EXPECT_EQ(matters->GetRelatedCount(), 6);
  auto* tab = dynamic_cast<TTabComponent*>(matters->ChildRelated("Parties Tab"));
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->footerDataSet_, list.GetComponentKeyByName("Parties Data Set"));
  auto* item = application->ChildRelated("Tools Menu")->ChildRelated("About Demo Item");
  ASSERT_TRUE(item);
  // Hidden is not the same as missing: the item is still built and found among the children, with
  // its code attached.
  EXPECT_FALSE(item->IsVisible());  // hidden from Staff
  ASSERT_TRUE(dynamic_cast<TMenuItemComponent*>(item)->Code());

  // GetHeaderGrid gives a component key and not a built component, so the grid is built here on
  // its own.
  std::unique_ptr<TQvComponent> header(factory.BuildComponent(session, nullptr, nullptr, matters->GetHeaderGrid(), 1));
  auto* grid = dynamic_cast<TGridComponent*>(header.get());
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->headerOrFooter_, 'h');
  EXPECT_FALSE(grid->allowDelete_);  // not for Staff
  // A grid component finds its columns by their source column names.
  auto* version = dynamic_cast<TColumnComponent*>(grid->ChildRelated("row_version"));
  ASSERT_TRUE(version);
  EXPECT_TRUE(version->timestamp_);
  auto* owner = dynamic_cast<TColumnComponent*>(grid->ChildRelated("owner_key"));
  ASSERT_TRUE(owner);
  EXPECT_TRUE(owner->GetSecurityField());
  auto* opened = dynamic_cast<TColumnComponent*>(grid->ChildRelated("open_date"));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->GetDataType(), "11");
  // The qualified call goes past the grid's own lookup, which goes by source column name, to the
  // one of the base class, which goes by component name.
  EXPECT_TRUE(grid->TQvComponent::ChildRelated("Matters Update Order"));  // by its name

  std::unique_ptr<TQvComponent> open(
      factory.BuildComponent(session, nullptr, nullptr, list.GetComponentKeyByName("Open Matters Data Set"), 0));
  auto* data_set = dynamic_cast<TDataSetComponent*>(open.get());
  ASSERT_TRUE(data_set);
  EXPECT_EQ(
      data_set->GetSQL(),
      "select matter_key, matter_number, matter_name, client_key, responsible_key, status, open_date, close_date, "
      "intake_script, priority, owner_key, group_key, permissions, date_added, added_by, date_updated, updated_by, "
      "row_version, object_key from matter where status <> 'Closed'");
  EXPECT_EQ(data_set->GetPropertyValue("SortColumns"), "matter_number");  // inherited

  EXPECT_EQ(Scalar("select count(*) from matter").ToInt(), 40);
  EXPECT_EQ(Scalar("select count(*) from person").ToInt(), 120);
  EXPECT_EQ(Scalar("select count(*) from calendar_event where permissions = 511").ToInt(), 240);
  EXPECT_EQ(Scalar("select count(*) from person where row_version is null").ToInt(), 0);
}

// The demo database each test starts from is a copy of the build's template: a test that changes
// and commits demo rows leaves the next test the pristine demo, whichever runs first.
class DemoTemplateTest : public OnEveryBackend<DemoConfigTest> {
protected:
  void ExpectPristineDemo() {
    // The template has to be used exactly when its file exists. Both sides false is fine too: then
    // the demo was made without one.
    EXPECT_EQ(DemoFromTemplate(), std::filesystem::exists(DemoTemplateFile()))
        << "the build's template " << DemoTemplateFile() << " was not used";
    // The marker texts here are the ones ChangesAndCommitsDemoRows writes, so anything it left
    // behind would show up as a count above 0.
    EXPECT_EQ(Scalar("select count(*) from Component where component_name = 'changed by a test'").ToInt(), 0);
    EXPECT_EQ(Scalar("select count(*) from person where last_name = 'Changed'").ToInt(), 0);
    // Guards the two checks above, which an empty table would also pass, and notices when the
    // relations deleted by the other test are still gone.
    EXPECT_GT(Scalar("select count(*) from person").ToInt(), 0);
    EXPECT_GT(Scalar("select count(*) from ComponentRelation").ToInt(), 0);
    EXPECT_EQ(
        Scalar("select component_name from Component where component_key = " + std::to_string(kSystemComponentKey))
            .ToString(),
        "System");
  }
};
INSTANTIATE_TEST_SUITE_P(Demo, DemoTemplateTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(DemoTemplateTest, StartsPristineBeforeAChange) { ExpectPristineDemo(); }

TEST_P(DemoTemplateTest, ChangesAndCommitsDemoRows) {
  ExpectPristineDemo();
  Exec("update Component set component_name = 'changed by a test' where component_key = " +
       std::to_string(kSystemComponentKey));
  Exec("update person set last_name = 'Changed'");
  Exec("delete from ComponentRelation");
  // Committed: another connection sees the change.
  auto other = MakeDatabase("other");
  EXPECT_EQ(Scalar("select count(*) from ComponentRelation", "other").ToInt(), 0);
  EXPECT_EQ(Scalar("select count(*) from person where last_name <> 'Changed'", "other").ToInt(), 0);
}

// GoogleTest runs tests in the order they are defined unless told to shuffle, so by default this
// one follows the change. In another order, the first test or the check opening the changing one
// can do the same work.
TEST_P(DemoTemplateTest, StartsPristineAfterAChange) { ExpectPristineDemo(); }

}  // namespace
}  // namespace qv
