/*
 * Checks how components loaded from the configuration tables are cycled in sort order, and how
 * global data sets are opened, shared and cleared. A test first writes its components and
 * properties as rows, then calls Loaded(), which turns them into templates. Rows have to be
 * complete by then, because a session that already has templates is not loaded again. The fixture
 * keeps the property keys and row numbers that tie the rows together.
 */
#include "config/data_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/column_component.h"
#include "config/component_cycler.h"
#include "config/dataset_component.h"
#include "tests/config/config_test_support.h"

namespace qv {
namespace {

using ::testing::ElementsAre;
using testing_support::ConfigTest;

// Templates written as rows of the configuration tables, then loaded once.
class CyclerTest : public ConfigTest {
protected:
  void Set(int component, const std::string& name, const std::string& value) {
    auto at = property_keys_.find(name);
    if (at == property_keys_.end()) {
      // A name gets its key on first use, counting from 100: in the sort order test SortOrder
      // becomes 100 and Visible 101. Later uses find the same key, so the name row is added once.
      at = property_keys_.emplace(name, 100 + static_cast<int>(property_keys_.size())).first;
      AddPropertyName(at->second, name);
    }
    AddProperty(++next_row_, component, at->second, value);
  }
  TQvConfiguration& Loaded() {
    TQvConfiguration& session = Session();
    if (!session.Templates()) session.ComponentsConfig().LoadComponentTemplates(session, false);
    return session;
  }
  static std::vector<int> Keys(const TComponentCycler& cycler) {
    std::vector<int> keys;
    for (int i = 0; i < cycler.Count(); ++i) keys.push_back(cycler.Component(i)->ComponentKey());
    return keys;
  }
  std::map<std::string, int> property_keys_;
  int next_row_ = 0;
};

TEST_F(CyclerTest, ComponentsAreKeptInSortOrderTheLaterOfEqualOnesFirstAndInvisibleOnesAreFreed) {
  for (const auto& [key, order] : std::vector<std::pair<int, const char*>>{{10, "5"}, {20, "1"}, {30, "5"}}) {
    AddComponent(key, "Column " + std::to_string(key), 0, 2);
    Set(key, "SortOrder", order);
  }
  AddComponent(40, "Hidden column", 0, 2);
  Set(40, "Visible", "False");
  // Component 50 has type 1, so a cycler for type 2 must pass over it. Of the rest, 20 leads with
  // order 1, and 30 comes before 10 because both have order 5 and 30 is the later.
  AddComponent(50, "A grid", 0, 1);
  TComponentCycler cycler(&Loaded(), nullptr, 2);
  EXPECT_THAT(Keys(cycler), ElementsAre(20, 30, 10));
  EXPECT_THAT(trace_.calls, ::testing::Contains("new Cycling through components of type 2 (column)"));
  // The caller owns the component taken out, and the ones behind it move up.
  std::unique_ptr<TQvComponent> first = cycler.TakeComponent(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->ComponentKey(), 20);
  EXPECT_THAT(Keys(cycler), ElementsAre(30, 10));
}

TEST_F(CyclerTest, GlobalDataSetsAreTheOnesMadeAtStartupThatOpen) {
  Exec("create table matters (matter_key integer not null primary key, title varchar(40))");
  Exec("insert into matters values (1, 'Estate of Hale')");
  testing_support::AdoptWorldUser(Session());
  AddComponent(40, "Later", 0, 14);
  Set(40, "SQL", "select matter_key, title from matters");
  AddComponent(41, "Broken", 0, 14);
  Set(41, "CreateAtStartup", "True");
  // The unknown database makes this one fail to open. The failure must be reported once and must
  // not keep component 42 from loading.
  Set(41, "Database", "NoSuchDatabase");
  Set(41, "SQL", "select matter_key from matters");
  AddComponent(42, "Matters", 0, 14);
  Set(42, "CreateAtStartup", "True");
  Set(42, "SQL", "select matter_key, title from matters");
  TQvDataConfig& data = Loaded().DataConfig();
  data.LoadGlobalDatasets();
  ASSERT_EQ(data.GlobalDatasets().Count(), 1);
  TDataSetComponent* matters = data.FindGlobalDataset(42);
  ASSERT_NE(matters, nullptr);
  EXPECT_TRUE(matters->GetActive());
  EXPECT_EQ(matters->GetInstanceID(), -1);
  EXPECT_TRUE(matters->GetShareData());
  EXPECT_EQ(matters->GetRecordCount(), 1);
  EXPECT_EQ(data.FindGlobalDataset(40), nullptr);
  EXPECT_EQ(data.FindGlobalDataset(41), nullptr);
  EXPECT_EQ(errors_.Count("Dataset Broken(41) cannot be loaded because of error."), 1);
  // Another data set of the key shares the global one's server.
  auto again = Session().ComponentsConfig().BuildComponent(Session(), nullptr, nullptr, 42, 0, {});
  auto* second = dynamic_cast<TDataSetComponent*>(again);
  ASSERT_NE(second, nullptr);
  // Sharing is switched on and the instance set to -1, the values the global data set has, before
  // Open picks a server.
  second->SetShareData(true);
  second->SetInstanceID(-1);
  second->Open();
  EXPECT_EQ(second->Server(), matters->Server());
  // The test owns this data set and deletes it before Clear, so that no user of the shared server
  // remains when the count is checked.
  delete second;
  // Clearing gives the servers back; the tables are then empty.
  data.Clear();
  EXPECT_EQ(data.GlobalDatasets().Count(), 0);
  EXPECT_EQ(data.ServerTables()->SharedCount(), 0);
  data.ResetServerTables();
  EXPECT_NE(data.ServerTables(), nullptr);
}

}  // namespace
}  // namespace qv
