// Data sets whose rows come from a select script, on the demo session with the program's own
// engine: the shapes of the select result, the column descriptions and their reports, the query
// members that have no meaning here, and the rows as the data set component sees them.

#include "script/host/ovra_dataset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/column_component.h"
#include "config/dataset_component.h"
#include "config/ovra_proc.h"
#include "config/qv_configuration.h"
#include "database/data_server/db_server.h"
#include "platform/com/safearray.h"
#include "platform/rtl/format_settings.h"
#include "script/host/ovra_environment.h"
#include "script/host/script_host_services.h"
#include "tests/config/config_test_support.h"
#include "tests/script/engine/ovra_test_objects.h"

namespace qv {
namespace {

using testing_support::DemoConfigurationTest;
using testing_support::OnEveryBackend;

// [lo1..hi1, lo2..hi2] filled by `value(i, j)`.
template <class F>
Variant Array2(LONG lo1, LONG hi1, LONG lo2, LONG hi2, F value) {
  // Bounds are inclusive on both sides, so each length is hi - lo + 1: Array2(0, 2, 1, 5, f) makes
  // 3 by 5 elements whose second index runs from 1 to 5. The lower bound travels with the array,
  // which lets a case use rows that do not start at 0.
  auto array = SafeArray::Create(
      VT_VARIANT, {SAFEARRAYBOUND{static_cast<ULONG>(hi1 - lo1 + 1), lo1}, {static_cast<ULONG>(hi2 - lo2 + 1), lo2}});
  for (LONG i = lo1; i <= hi1; ++i)
    for (LONG j = lo2; j <= hi2; ++j) array->Put({i, j}, value(i, j));
  return Variant::FromArray(std::move(array));
}

// Builds a one-dimensional array whose first index is `lo`: four values with lo = 1 sit at 1..4.
// An empty vector gives an array without elements.
Variant List(const std::vector<Variant>& values, LONG lo = 0) {
  auto array = SafeArray::CreateVector(VT_VARIANT, lo, static_cast<ULONG>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) array->Put({lo + static_cast<LONG>(i)}, values[i]);
  return Variant::FromArray(std::move(array));
}

// One column description is itself a list of four entries in this fixed order. The two-dimensional
// form further down uses the same order along its second index.
Variant Column(const char* name, int type, int size, bool required) {
  return List({Variant(name), Variant(type), Variant(size), Variant(required)});
}

// A column component that is also the grid's column entry of the data server.
class TGridColumn : public TColumnComponent, public IColumnSearchName {
public:
  std::string ColumnName() const override { return SourceColumnName(); }
  std::string FindColumnName() const override { return {}; }
  bool UseInSearch() const override { return false; }
  bool ExactMatching() const override { return false; }
  bool FullTextSearch() const override { return false; }
};

// The scripts reach the fixture through functions registered by name: a script that says Rows or
// Columns calls back into a lambda, which gives what rows_ or columns_ holds at that moment. A
// test therefore fills these fields before it opens a data set.
class OvraDatasetTest : public DemoConfigurationTest {
protected:
  void SetUp() override {
    DemoConfigurationTest::SetUp();
    // The base may skip or fail. Returning here leaves env_ null, and since TearDown runs all the
    // same, it checks env_ before releasing it.
    if (IsSkipped() || HasFatalFailure()) return;
    // Set before the run of any script, so that the environment gets ovra_ as its function object,
    // the one the members below are registered on.
    previous_factory_ = SetOvraIntfFactory(
        [this](TOvraEnvironment&) { return ComPtr<IDispatch>(static_cast<IDispatch*>(ovra_.Get())); });
    env_ = new TOvraEnvironment(&Session());
    testing_support::AdoptWorldUser(Session());
    InstallScriptHostServices();
    ovra_->Functions->Member("Rows", [this](std::vector<Variant>&, bool) {
      ++select_runs_;
      return rows_;
    });
    ovra_->Functions->Member("Columns", [this](std::vector<Variant>&, bool) {
      ++column_runs_;
      return columns_;
    });
    // The sender is compared by address, and the event name has to match as well, so True shows
    // that both reached the context of the running script.
    ovra_->Functions->Member("SenderSeen", [this](std::vector<Variant>&, bool) {
      return Variant(env_->Context().sender == expected_sender_ && env_->Context().event_name == "OnFindCode");
    });
    // The return type is spelled out because a lambda that only throws would otherwise be deduced
    // to return void, not Variant.
    ovra_->Functions->Member("Fail", [](std::vector<Variant>&, bool) -> Variant { throw Exception("no rows today"); });
  }
  // Takes down in the reverse order of SetUp: the data sets go while the script services and the
  // environment still exist, and the previous factory comes back only after the environment is
  // released.
  void TearDown() override {
    data_sets_.clear();
    UninstallScriptHostServices();
    if (env_) env_->ReleaseEnvironment();
    SetOvraIntfFactory(previous_factory_);
    DemoConfigurationTest::TearDown();
  }
  // A data set of its own key whose rows come from Rows and, with `info`, whose columns come
  // from Columns; `select` replaces the select script.
  TDataSetComponent& Scripted(bool info = true, const std::string& select = "Result := Rows") {
    auto data_set = std::make_unique<TDataSetComponent>();
    std::vector<std::int32_t> keys;
    TComponentBuild build;
    build.session = &Session();
    // Counted before the new data set is stored, so the keys of one test run 900, 901 and so on
    // without repeating.
    build.key = 900 + static_cast<int>(data_sets_.size());
    build.name = "Scripted";
    build.key_list = &keys;
    data_set->CreateFromTemplate(build);
    data_set->SetSelectCode(new TOvraProc("SelectCode", select, data_set.get()));
    if (info) data_set->SetColumnInfoCode(new TOvraProc("ColumnInfoCode", "Result := Columns", data_set.get()));
    // The vector owns the components through pointers, so a reference returned earlier stays valid
    // when the vector grows, until TearDown clears it.
    data_sets_.push_back(std::move(data_set));
    return *data_sets_.back();
  }
  // A data set of the script's own, over the server of `data_set`.
  ComPtr<TOvraDataset> Direct(TDataSetComponent& data_set) {
    // Shares the server and both procedures with `data_set`, so a column description already kept
    // for that server is found here too.
    auto* made = new TOvraDataset(*data_set.Server(), &Session());
    ComPtr<TOvraDataset> held(made);
    made->SelectCode = data_set.SelectCode();
    made->ColumnInfoCode = data_set.ColumnInfoCode();
    return held;
  }

  ComPtr<test::TTestGlobals> ovra_ = MakeComObject<test::TTestGlobals>();
  TOvraIntfFactory previous_factory_;
  TOvraEnvironment* env_ = nullptr;
  Variant rows_;
  Variant columns_;
  const void* expected_sender_ = nullptr;
  int select_runs_ = 0;
  // Counts the runs of the column script, which is how a test sees whether a description was
  // reused.
  int column_runs_ = 0;
  std::vector<std::unique_ptr<TDataSetComponent>> data_sets_;
};

using OvraDatasetOnBackends = OnEveryBackend<OvraDatasetTest>;
INSTANTIATE_TEST_SUITE_P(Demo, OvraDatasetOnBackends, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(OvraDatasetOnBackends, TheSelectResultsShapeGivesTheRows) {
  columns_ = List({Column("a", 1, 0, false), Column("b", 1, 0, false), Column("c", 1, 0, false)});
  struct TCase {
    const char* what;
    Variant rows;
    int count;
    std::vector<std::string> first_row;  // the three fields of the first row
  };
  // In a two-dimensional result the first index is the column and the second the row: [0..2, 1..5]
  // gives three fields and five rows, and array row 1 becomes row 0 of the data set. In a
  // one-dimensional result each value is a row, repeated in all three fields, hence "w", "w", "w".
  // A plain number or an empty value gives no rows, yet the data set still opens with its columns.
  const TCase cases[] = {
      {"[0..2, 1..5]",
       Array2(0, 2, 1, 5, [](LONG c, LONG r) { return Variant("c" + std::to_string(c) + "r" + std::to_string(r)); }),
       5,
       {"c0r1", "c1r1", "c2r1"}},
      {"four values", List({Variant("w"), Variant("x"), Variant("y"), Variant("z")}, 1), 4, {"w", "w", "w"}},
      {"a number", Variant(7), 0, {}},
      {"nothing", Variant(), 0, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    rows_ = c.rows;
    TDataSetComponent& data_set = Scripted();
    data_set.Open();
    ASSERT_TRUE(data_set.GetActive());
    EXPECT_EQ(data_set.GetRecordCount(), c.count);
    EXPECT_EQ(data_set.GetColumnCount(), 3);
    for (int field = 0; field < static_cast<int>(c.first_row.size()); ++field)
      EXPECT_EQ(data_set.GetAsString(field, 0), c.first_row[static_cast<std::size_t>(field)]);
    // Guards against one row being served for each index: "c0r2" must differ from "c0r1", and "x"
    // from "w".
    if (c.count > 1) {
      EXPECT_NE(data_set.GetAsString(0, 1), data_set.GetAsString(0, 0));
    }
    // The count without the database.
    ComPtr<TOvraDataset> direct = Direct(data_set);
    direct->OpenSQL();
    ComPtr<IQvQuery> query(static_cast<IQvQuery*>(direct.Get()));
    ComPtr<IOvraDataset> counted = query.As<IOvraDataset>();
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->RowCount(), c.count);
    direct->Close();
  }
  // The front() on the right is evaluated only when the expectation fails, so it is not called on
  // an empty list.
  EXPECT_TRUE(errors_.shown.empty()) << errors_.shown.front();
}

TEST_P(OvraDatasetOnBackends, ColumnInformationIsMappedAndKeptForTheServersLife) {
  columns_ = List({Column("k", 2, 0, true), Column("t", 1, 0, false), Column("when", 9, 0, false),
                   Column("amount", 7, 4, false), Column("code", 23, 3, false), Column("blob", 15, 0, false)});
  rows_ = Array2(0, 5, 0, 0, [](LONG c, LONG) {
    switch (c) {
      case 0: return Variant(12);
      case 1: return Variant("text");
      case 2: return Variant::FromDate(45000.5);
      case 3: return Variant(2.25);
      case 4: return Variant("aé€x");
      default: return Variant("bytes");
    }
  });
  TDataSetComponent& data_set = Scripted();
  data_set.Open();
  EXPECT_EQ(column_runs_, 1);
  // This second data set opens twice over the same server, after the component opened once: three
  // opens in all, but the column script must have run a single time.
  ComPtr<TOvraDataset> direct = Direct(data_set);
  direct->OpenSQL();
  direct->Close();
  direct->OpenSQL();
  EXPECT_EQ(column_runs_, 1) << "one description per data server";
  struct TExpected {
    const char* name;
    TFieldType type;
    int size;
    bool required;
  };
  // A size counts only for some types. Both text columns given as 0 come out as 255, the 4 of
  // "amount" is dropped for a float, and "code" keeps its 3.
  const TExpected fields[] = {{"k", ftInteger, 0, true},       {"t", ftString, 255, false},
                              {"when", ftDateTime, 0, false},  {"amount", ftFloat, 0, false},
                              {"code", ftFixedChar, 3, false}, {"blob", ftString, 255, false}};
  ASSERT_EQ(direct->GetFieldDefs().Count(), 6);
  for (int i = 0; i < 6; ++i) {
    const TFieldDef& def = direct->GetFieldDefs()[i];
    SCOPED_TRACE(def.Name);
    EXPECT_EQ(def.Name, fields[i].name);
    EXPECT_EQ(def.DataType, fields[i].type);
    EXPECT_EQ(def.Size, fields[i].size);
    EXPECT_EQ(def.Required, fields[i].required);
    // Field numbers start at 1 although the definitions are indexed from 0.
    EXPECT_EQ(def.FieldNo, i + 1);
  }
  EXPECT_EQ(direct->GetField(0).AsInteger(), 12);
  EXPECT_DOUBLE_EQ(direct->GetField(2).Value().ToDouble(), 45000.5);
  EXPECT_DOUBLE_EQ(direct->GetField(3).Value().ToDouble(), 2.25);
  // A text is cut to the column's size in whole characters.
  EXPECT_EQ(direct->GetField(4).Value().ToString(), "aé€");
  direct->Close();

  // A two-dimensional description [column, entry] describes the same way.
  columns_ = Array2(0, 1, 0, 3, [](LONG c, LONG e) {
    const Variant entries[2][4] = {{Variant("n"), Variant(3), Variant(0), Variant(false)},
                                   {Variant("s"), Variant(1), Variant(10), Variant(true)}};
    return entries[c][e];
  });
  rows_ = Array2(0, 1, 0, 1, [](LONG c, LONG r) { return c == 0 ? Variant(r + 1) : Variant("v"); });
  // A new data set is needed, since the first server keeps its old description and would not
  // notice the change to columns_. Row 1 of field 0 holds r + 1 = 2.
  TDataSetComponent& other = Scripted();
  other.Open();
  EXPECT_EQ(other.GetRecordCount(), 2);
  EXPECT_EQ(other.GetColumnName(1), "s");
  EXPECT_EQ(other.GetAsInteger(0, 1), 2);
}

TEST_P(OvraDatasetOnBackends, TheGridsColumnsDescribeTheColumnsWhenThereIsNoColumnInfoScript) {
  std::vector<std::unique_ptr<TGridColumn>> columns;
  const struct {
    const char* source;
    const char* type;
    int size;
    // The first entry is complete, the second lacks a source column name and the third a data
    // type, so each gap has a report of its own to check.
    const char* required;
  } made[] = {{"person", "3", 0, "Yes"}, {"", "1", 8, "0"}, {"city", "", 0, ""}};
  for (const auto& m : made) {
    auto column = std::make_unique<TGridColumn>();
    std::vector<std::int32_t> keys;
    TComponentBuild build;
    build.session = &Session();
    // The second column gets key 41, the number that the trace message below must name.
    build.key = 40 + static_cast<int>(columns.size());
    build.name = "Col" + std::to_string(columns.size());
    build.key_list = &keys;
    column->CreateFromTemplate(build);
    column->sourceColumnName_ = m.source;
    // Skipped for an empty text, so that the third column really has no data type set.
    if (*m.type) column->SetDataType(m.type);
    column->dataSize_ = m.size;
    column->SetRequired(m.required);
    columns.push_back(std::move(column));
  }
  std::vector<const IColumnSearchName*> list;
  for (const auto& column : columns) list.push_back(column.get());
  // Column 0 holds the text "7", while its declared type makes an integer field, so reading 7
  // below also covers the conversion.
  rows_ = Array2(0, 2, 0, 0, [](LONG c, LONG) { return Variant(c == 0 ? "7" : "x"); });
  // Without a column script the description has to come from the list, which is handed over before
  // Open because the fields are set up there.
  TDataSetComponent& data_set = Scripted(false);
  data_set.SetColumns(&list);
  data_set.Open();
  ASSERT_EQ(data_set.GetColumnCount(), 3);
  EXPECT_EQ(data_set.GetColumnName(0), "person");
  EXPECT_EQ(data_set.GetColumnName(1), "col1");
  EXPECT_EQ(data_set.GetColumnType(0), ftInteger);
  EXPECT_EQ(data_set.GetAsInteger(0, 0), 7);
  const std::string prefix = "TOvraDataset.InternalInitFieldDefs: ";
  // Compares whole messages, prefix included, so the expected count of 1 also shows that nothing
  // was reported twice.
  const auto reported = [&](const std::string& text) {
    return std::count(errors_.shown.begin(), errors_.shown.end(), prefix + text);
  };
  // The missing source column name goes to the trace.
  EXPECT_EQ(
      std::count(trace_.calls.begin(), trace_.calls.end(),
                 "exception Error: " + prefix + "The column with key 41 does not have a SourceColumnName defined!"),
      1);
  EXPECT_EQ(reported("The column 'city' does not have its DataType defined!"), 1);

  // Neither a column-info script nor columns: reported, and no fields.
  TDataSetComponent& bare = Scripted(false);
  bare.Open();
  EXPECT_EQ(bare.GetColumnCount(), 0);
  EXPECT_EQ(reported("The OvraDS must either be attached to a Grid or implement ColumnInfoCode."), 1);
}

TEST_P(OvraDatasetOnBackends, SQLMembersRaiseAndAFailingSelectScriptGivesNoRows) {
  columns_ = List({Column("a", 1, 0, false)});
  rows_ = List({Variant("one")});
  TDataSetComponent& data_set = Scripted(true, "Result := Fail");
  // The failure of the select script does not leave Open: the data set ends up with no rows, and
  // the text may appear either among the shown errors or in the trace.
  data_set.Open();
  EXPECT_EQ(data_set.GetRecordCount(), 0);
  const bool reported = std::any_of(errors_.shown.begin(), errors_.shown.end(), [](const std::string& text) {
    return text.find("no rows today") != std::string::npos;
  });
  EXPECT_TRUE(reported || std::any_of(trace_.calls.begin(), trace_.calls.end(), [](const std::string& text) {
                return text.find("no rows today") != std::string::npos;
              }));

  ComPtr<TOvraDataset> direct = Direct(data_set);
  // The calls go through the query interface, on a data set that has not been opened: these
  // members answer or raise without any rows.
  IQvQuery& query = *direct;
  const auto raises = [](const std::function<void()>& member) {
    try {
      member();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    // A member that does not raise gives this text, so the comparison fails with a readable value.
    return std::string("no exception");
  };
  EXPECT_EQ(raises([&] { query.GetSQL(); }), "OvraDS has no SQL");
  EXPECT_EQ(raises([&] { query.SetDatabaseName("x"); }), "OvraDS has no DatabaseName");
  EXPECT_EQ(raises([&] { query.GetRequestLive(); }), "OvraDS has no RequestLive");
  EXPECT_EQ(raises([&] { query.GetParams(); }), "OvraDS has no Params");
  EXPECT_EQ(raises([&] { query.ParamByName("p"); }), "OvraDS has no Params");
  EXPECT_EQ(query.GetDatabaseName(), "Ovra Dataset");
  // Transactions report success, and the one-way flag is stored and read back, unlike the SQL
  // members above, which raise.
  EXPECT_TRUE(query.BeginTransaction(Variant::Missing()));
  EXPECT_TRUE(query.CommitTransaction(Variant::Missing()));
  EXPECT_FALSE(query.IsMiddleTier());
  query.SetUniDirectional(true);
  EXPECT_TRUE(query.GetUniDirectional());
}

TEST_P(OvraDatasetOnBackends, HookRunsHandTheirSenderAndArgumentsToTheScriptAndRaiseItsFailure) {
  TDataSetComponent& data_set = Scripted();
  // This procedure has no text and is not run; only its address matters, as the sender that
  // SenderSeen looks for.
  TOvraProc marker("marker", "", nullptr);
  expected_sender_ = &marker;
  TOvraHookRun run;
  run.self = &data_set;
  run.sender = &marker;
  run.args = {Variant(6)};
  run.event_name = "OnFindCode";
  run.description = "dataset on find";
  TOvraProc sender_script("OnFindCode", "Result := SenderSeen", &data_set);
  EXPECT_TRUE(RunOvraHook(sender_script, run).ToBool());
  // @1 stands for the first entry of run.args, so the script computes 6 + 1 = 7.
  TOvraProc argument_script("OnFindCode", "Result := @1 + 1", &data_set);
  EXPECT_EQ(RunOvraHook(argument_script, run).ToInt(), 7);
  // Unprotected: the script's failure reaches the caller.
  TOvraProc failing("OnFindCode", "Result := Fail", &data_set);
  EXPECT_ANY_THROW(RunOvraHook(failing, run));
}

}  // namespace
}  // namespace qv
