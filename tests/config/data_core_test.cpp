// The data core walked end to end, headless, on the demo database: two attorneys log in with the
// local configuration on, find matters by form, change and save one, meet the other's change,
// and a new login reads the templates back from the local file and sees the saved rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/column_component.h"
#include "config/component_classes.h"
#include "config/dataset_component.h"
#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "database/aliases/alias_link.h"
#include "database/aliases/alias_registry.h"
#include "database/login/connection_settings.h"
#include "foundation/pw_crypt.h"
#include "foundation/trace_service.h"
#include "platform/registry/registry.h"
#include "platform/rtl/format_settings.h"
#include "tests/config/config_test_support.h"
#include "tests/database/connection/session_doubles.h"
#include "tests/database/login/login_test_support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing_support::DemoBackends;
using testing_support::DemoDatabaseTest;
using testing_support::OnEveryBackend;

constexpr int kMattersGrid = 1110;
constexpr int kMattersDataSet = 1111;

// What the grid hands the data set's save: the grid's table-update-order components in
// SortOrder and its columns with a TargetColumnName.
struct TGridSave {
  TUpdateOrder order;
  TUpdateColumns columns;
};

TGridSave GridSave(TQvComponent& grid) {
  TGridSave save;
  for (int i = 0; i < grid.GetRelatedCount(); ++i) {
    TQvComponent* child = grid.GetRelated(i);
    if (auto* entry = dynamic_cast<TTableUpdateOrderComponent*>(child)) {
      save.order.push_back({entry->SourceTableName(), entry->SortOrder(), entry->Database(), entry->TargetTableName()});
    } else if (auto* column = dynamic_cast<TColumnComponent*>(child); column && !column->TargetColumnName().empty()) {
      TUpdateColumn c;
      c.SourceTableName = column->SourceTableName();
      c.SourceColumnName = column->SourceColumnName();
      c.TargetColumnName = column->TargetColumnName();
      c.PrimaryKey = column->PrimaryKey();
      c.Timestamp = column->Timestamp();
      c.NullValue = column->NullValue();
      c.ComponentName = column->ComponentName();
      c.ComponentKey = std::to_string(column->ComponentKey());
      AddUpdateColumn(save.columns, c);
    }
  }
  std::stable_sort(save.order.begin(), save.order.end(),
                   [](const TUpdateOrderEntry& a, const TUpdateOrderEntry& b) { return a.SortOrder < b.SortOrder; });
  return save;
}

// The grid's share of a save: no scripts, nothing cancels.
class TGridDouble : public ICommitGrid {
public:
  Variant DuringTransaction() override { return Variant(); }
  void AfterCommit() override {}
  void BeforeFind() override {}
  bool IsHeaderGrid() const override { return true; }
  void SetBrowseState() override {}
};

// The local alias "main" (the database the demo components name) with the local configuration on, in an empty folder.
class DataCoreTest : public OnEveryBackend<DemoDatabaseTest> {
protected:
  void SetUp() override {
    OnEveryBackend<DemoDatabaseTest>::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    previous_trace_ = SetDebugging(&trace_);
    trace_installed_ = true;
    local_ = folder_.Path() + "/local";
    fs::create_directories(local_);
    ASSERT_TRUE(testing_support::WriteTestAlias("main", folder_.Path(), backend_params_, OnSqlite(), local_));
    SetSessionKeepTime(0);
    SetStandaloneStart(false);
  }
  void TearDown() override {
    IgnoreFailure("a failed test may leave a session open", [] { SweepSessions(true); });
    TRegistry registry;
    registry.DeleteKey(TypeKey("Local Alias"));
    registry.DeleteKey(std::string(kAliasRegistryKey) + "\\qvdemo_fb");
    if (trace_installed_) SetDebugging(previous_trace_);
    OnEveryBackend<DemoDatabaseTest>::TearDown();
  }

  TQvConfiguration* LogIn(const std::string& user, const std::string& password) {
    return OpenSession(nullptr, "", "main", nullptr, user, password, false, false);
  }
  // The component of `key` built in the session; the caller owns it.
  template <class T>
  std::unique_ptr<T> Build(TQvConfiguration& session, int key, int depth) {
    TQvComponent* built = session.ComponentsConfig().BuildComponent(session, nullptr, nullptr, key, depth, {});
    auto* typed = dynamic_cast<T*>(built);
    if (!typed) delete built;
    return std::unique_ptr<T>(typed);
  }
  // The Matters header data set, found for matters opened in 2024 with status Open.
  std::unique_ptr<TDataSetComponent> FindOpenMatters(TQvConfiguration& session) {
    auto data_set = Build<TDataSetComponent>(session, kMattersDataSet, 0);
    if (!data_set) return nullptr;
    data_set->SetPrimaryKeys({"matter_key"});
    // A grid's finds build their criteria from the query rows.
    data_set->applyCriteria_ = true;
    data_set->SetMode(smQuery);
    data_set->Open();
    data_set->SetRecordCount(1);
    data_set->SetAsPChar(data_set->GetColumnIndex("open_date"), 0, "2024");
    data_set->SetAsPChar(data_set->GetColumnIndex("status"), 0, "Open");
    data_set->Server()->GetOrCreateCellInfo(-1, 0)->SetQueryRowFlags(bqAnd);
    if (!data_set->Find()) return nullptr;
    return data_set;
  }
  std::vector<int> Keys(TDataSetComponent& data_set) {
    std::vector<int> keys;
    const int column = data_set.GetColumnIndex("matter_key");
    for (int row = 0; row < data_set.GetRecordCount(); ++row) keys.push_back(data_set.GetAsInteger(column, row));
    std::sort(keys.begin(), keys.end());
    return keys;
  }
  std::vector<int> Expected(const std::string& where) {
    std::vector<int> keys;
    const std::string sql = "select matter_key from matter where " + where + " order by matter_key";
    auto query = Query(sql);
    for (query->Open(); !query->Eof(); query->Next()) keys.push_back(query->Fields()[0].AsInteger());
    return keys;
  }
  std::string RowVersion(int matter_key) {
    const Variant version = Scalar("select row_version from matter where matter_key = " + std::to_string(matter_key));
    return version.IsNull() || version.IsEmpty() ? std::string() : version.ToString();
  }
  int RowOf(TDataSetComponent& data_set, int matter_key) {
    const int column = data_set.GetColumnIndex("matter_key");
    for (int row = 0; row < data_set.GetRecordCount(); ++row)
      if (data_set.GetAsInteger(column, row) == matter_key) return row;
    return -1;
  }

  testing_support::TRecordingTrace trace_;
  ITraceService* previous_trace_ = nullptr;
  bool trace_installed_ = false;
  std::string local_;
  TFormatSettingsOverride keep_settings_{FormatSettings()};
};

// What each demo user may do with a private matter (1, 504) and with the one its group may only
// read (5, 480), both MHarlow's: the rights of the found row (1 read, 2 change, 4 delete), or 0
// when the find leaves it out.
TEST_P(DataCoreTest, EachDemoUserSeesAndChangesTheMattersItsRightsGive) {
  const struct {
    const char* user;
    const char* password;
    int private_matter;
    int read_only_matter;
  } cases[] = {
      {"mharlow", "Brief$Case7", 7, 7},
      {"jokafor", "Motion!Filed9", 7, 1},
      {"tbennett", "Docket&Day4", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    TQvConfiguration* session = LogIn(c.user, c.password);
    ASSERT_NE(session, nullptr);
    auto matters = FindOpenMatters(*session);
    ASSERT_NE(matters, nullptr);
    EXPECT_FALSE(Keys(*matters).empty());
    const auto rights = [&](int key) {
      const int row = RowOf(*matters, key);
      return row < 0 ? 0 : matters->GetPermissions(row);
    };
    EXPECT_EQ(rights(1), c.private_matter);
    EXPECT_EQ(rights(5), c.read_only_matter);
  }
}

TEST_P(DataCoreTest, TwoAttorneysFindChangeAndSaveAMatterAndTheNextLoginReadsTheLocalFile) {
  // 1. The first login reads the templates from the database and writes the local file.
  TQvConfiguration* harlow = LogIn("mharlow", "Brief$Case7");
  ASSERT_NE(harlow, nullptr);
  ASSERT_TRUE(harlow->HasSystemComponent());
  EXPECT_GT(harlow->UserKey(), 0);
  EXPECT_EQ(trace_.Count("new Loading component list"), 1);
  EXPECT_TRUE(fs::exists(local_ + "/qvdesk.dat"));

  // 2. The header data set finds exactly the matters opened in 2024 that are open.
  auto matters = FindOpenMatters(*harlow);
  ASSERT_NE(matters, nullptr);
  const std::vector<int> expected =
      Expected("status = 'Open' and open_date >= '2024-01-01' and open_date <= '2024-12-31'");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Keys(*matters), expected);
  EXPECT_EQ(matters->GetMode(), smBrowse);

  // The other attorney found the same row before the change below.
  TQvConfiguration* okafor = LogIn("jokafor", "Motion!Filed9");
  ASSERT_NE(okafor, nullptr);
  ASSERT_NE(okafor, harlow);
  auto theirs = FindOpenMatters(*okafor);
  ASSERT_NE(theirs, nullptr);
  const int key = expected.front();

  // 3. A changed cell is saved with the grid's update order and columns; the version moves on.
  auto grid = Build<TGridComponent>(*harlow, kMattersGrid, 1);
  ASSERT_NE(grid, nullptr);
  const TGridSave save = GridSave(*grid);
  ASSERT_FALSE(save.order.empty());
  TGridDouble grid_double;
  const std::string version_before = RowVersion(key);
  const int name = matters->GetColumnIndex("matter_name");
  matters->SetAsPChar(name, RowOf(*matters, key), "Estate of Hale");
  matters->Server()->SetGridManager(&grid_double);
  ASSERT_TRUE(matters->Commit(save.order, save.columns)) << matters->GetLastDBError();
  EXPECT_NE(RowVersion(key), version_before);
  EXPECT_EQ(Scalar("select matter_name from matter where matter_key = " + std::to_string(key)).ToString(),
            "Estate of Hale");

  // 4. The other attorney's save of the same row is refused and keeps the change.
  theirs->Server()->SetGridManager(&grid_double);
  int row = RowOf(*theirs, key);
  theirs->SetAsPChar(name, row, "Estate of Hale and Hale");
  EXPECT_FALSE(theirs->Commit(save.order, save.columns));
  EXPECT_EQ(theirs->Server()->GetRecordErrors(theirs->GetRawIndex(row)), "Someone else has modified this record.");
  EXPECT_EQ(theirs->GetAsString(name, row), "Estate of Hale and Hale");
  EXPECT_TRUE(theirs->Dirty());
  ASSERT_TRUE(theirs->RefreshRecord(row));
  row = RowOf(*theirs, key);
  EXPECT_EQ(theirs->GetAsString(name, row), "Estate of Hale");
  theirs->SetAsPChar(name, row, "Estate of Hale and Hale");
  EXPECT_TRUE(theirs->Commit(save.order, save.columns)) << theirs->GetLastDBError();

  // 5. Both sessions go; the next login reads the local file and sees the saved row.
  theirs.reset();
  matters.reset();
  grid.reset();
  TQvConfiguration::Release(okafor, false);
  TQvConfiguration::Release(harlow, false);
  SweepSessions(true);
  ASSERT_EQ(SessionList().Count(), 0);
  trace_.calls.clear();
  TQvConfiguration* again = LogIn("mharlow", "Brief$Case7");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(trace_.Count("new Reading local config"), 1);
  EXPECT_EQ(trace_.Count("new Loading component list"), 0);
  auto reread = FindOpenMatters(*again);
  ASSERT_NE(reread, nullptr);
  EXPECT_EQ(reread->GetAsString(name, RowOf(*reread, key)), "Estate of Hale and Hale");
}

INSTANTIATE_TEST_SUITE_P(Demo, DataCoreTest, ::testing::ValuesIn(DemoBackends()), testing_support::BackendName);

}  // namespace
}  // namespace qv
