// What a script of the demo Matters notebook is handed as its run's objects (window, notebook,
// grid, column, editor, sender, records), through the host object's members and the engine's
// direct calls alike, and the commands on them: Restart, CloseActiveWindow, StdTotalColumn.

#include <gtest/gtest.h>

#include <QPointer>
#include <cmath>

#include "automation/column_object.h"
#include "automation/dataset_object.h"
#include "automation/gui/notebook_object.h"
#include "automation/wrapper_cache.h"
#include "config/dataset_component.h"
#include "controls/field_editors.h"
#include "grids/grid_hooks.h"
#include "platform/com/variant_convert.h"
#include "script/engine/ovra_eval.h"
#include "script/engine/ovra_host.h"
#include "script/host/script_host_services.h"
#include "script/ovra/ovra_host_unit.h"
#include "tests/notebook/notebook_fixture.h"
#include "tests/script/engine/ovra_test_objects.h"
#include "tests/support/modal_answer.h"

namespace qv {
namespace {

class RunContextTest : public testing_support::NotebookWindowsFixture {
protected:
  void SetUp() override {
    NotebookWindowsFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InstallNotebookAutomation();
    InstallColumnObjects();
    InstallDataSetObjectHooks();
    InstallFieldEditors();
    InstallScriptHostServices();
    // The program's own host object instead of the fixture's double.
    StartOvraHostUnit();
    started_ = true;
  }
  void TearDown() override {
    ReleaseDeferredAutoObjects(true);
    if (started_) {
      UninstallScriptHostServices();
      StopOvraHostUnit();
    }
    NotebookWindowsFixture::TearDown();
  }

  TWorksheet* OpenMatters() {
    TWorksheet* window = TWorksheet::CreateNormal(Session(), testing_support::kMattersWorksheet, 0);
    EXPECT_NE(window, nullptr);
    if (window && window->SectionSet()) testing_support::FindMattersIn(*window->SectionSet(), {2, 3, 4, 6});
    testing_support::FlushEvents();
    return window;
  }
  // Runs `code` unprotected in the context `call` names and answers its result.
  Variant Run(const std::string& code, TScriptCall call = {}) {
    Variant result;
    call.script_name = "context test";
    call.result = &result;
    environment_->ExecuteCode(code, call);
    return result;
  }
  // The wrapper a result is (null for nil and for what is no wrapper of ours).
  static TQvAutoObject* WrapperOf(const Variant& value) {
    const Variant& v = value.Deref();
    return v.vt() == VT_DISPATCH && v.pdispVal() ? AutoObjectOfDispatch(v.pdispVal()) : nullptr;
  }
  // The wrapper a program object is handed out as.
  static TQvAutoObject* WrapperOf(TReflected* object) {
    const ComPtr<IDispatch> dispatch = object ? ObjectToDispatch(object) : ComPtr<IDispatch>();
    return dispatch ? AutoObjectOfDispatch(dispatch.Get()) : nullptr;
  }
  IQvOvraGlobals& Globals() {
    if (!globals_) {
      EXPECT_EQ(environment_->GetOvraIntf()->QueryInterface(IQvOvraGlobals::kIID, globals_.PutVoid()), S_OK);
    }
    return *globals_;
  }
  // The engine's direct call for the run context of member `name`.
  TQvAutoObject* DirectCall(const std::string& name) {
    using TGetter = HRESULT (IQvOvraGlobals::*)(IDispatch**);
    const std::pair<const char*, TGetter> getters[] = {
        {"Self", &IQvOvraGlobals::SelfDispatch},         {"Grid", &IQvOvraGlobals::GridDispatch},
        {"Control", &IQvOvraGlobals::ControlDispatch},   {"Column", &IQvOvraGlobals::ColumnDispatch},
        {"Notebook", &IQvOvraGlobals::NotebookDispatch}, {"Window", &IQvOvraGlobals::WindowDispatch},
    };
    for (const auto& [member, getter] : getters) {
      if (name != member) continue;
      ComPtr<IDispatch> object;
      EXPECT_EQ((Globals().*getter)(object.Put()), S_OK) << name;
      return object ? AutoObjectOfDispatch(object.Get()) : nullptr;
    }
    ADD_FAILURE() << "no direct call for " << name;
    return nullptr;
  }

  ComPtr<IQvOvraGlobals> globals_;
  bool started_ = false;
};

INSTANTIATE_TEST_SUITE_P(Demo, RunContextTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(RunContextTest, MembersHandOutTheRunsObjectsAndFallBackToTheTopmostNotebook) {
  QPointer<TWorksheet> window = OpenMatters();
  ASSERT_TRUE(window);
  TDataSectionSet* set = window->SectionSet();
  ASSERT_NE(set, nullptr);
  TGridManager* active = set->ActiveGrid();
  TDataGrid* header = set->GetHeaderGrid();
  ASSERT_NE(active, nullptr);
  ASSERT_NE(header, nullptr);
  TColumnIndex& key = header->DisplayColumnEntry(header->GetColumnIndex("matter_key"));
  TColumnIndex& name = header->DisplayColumnEntry(header->GetColumnIndex("matter_name"));
  ASSERT_NE(key.Column, name.Column);
  active->SetCurrentColComponent(name.Column);

  struct TCase {
    const char* member;
    TReflected* in_notebook_event;  // no grid, no column: the topmost notebook's objects
    TReflected* in_column_event;    // the key column of the header grid
  };
  const TCase cases[] = {
      {"Window", window.data(), window.data()},
      {"ActiveWindow", window.data(), window.data()},
      {"ActiveNotebook", set, set},
      {"Grid", active, header},
      {"ActiveGrid", active, header},
      {"Column", name.Column, key.Column},
      {"ActiveColumn", name.Column, key.Column},
      {"Self", set, key.Column},
  };
  TScriptCall notebook_event;
  notebook_event.event_name = "AfterNotebookCode";
  notebook_event.sender = set;
  TScriptCall column_event;
  column_event.self = key.Column;
  column_event.event_name = "WhenFieldChanges";
  column_event.sender = key.Column;
  column_event.column = &key;
  for (const TCase& c : cases) {
    const std::string code = std::string("Result := ") + c.member;
    EXPECT_EQ(WrapperOf(Run(code, notebook_event)), WrapperOf(c.in_notebook_event)) << c.member << " (notebook)";
    EXPECT_EQ(WrapperOf(Run(code, column_event)), WrapperOf(c.in_column_event)) << c.member << " (column)";
  }

  // The editor of the run's column is the run's Control, made when the column had none.
  const Variant control = Run("Result := Control", column_event);
  ASSERT_NE(key.Column->Editor(), nullptr);
  EXPECT_EQ(WrapperOf(control), WrapperOf(dynamic_cast<TReflected*>(key.Column->Editor())));
  EXPECT_EQ(WrapperOf(Run("Result := ActiveControl", notebook_event)),
            WrapperOf(dynamic_cast<TReflected*>(name.Column->GetInternalControl())));

  // The engine's direct calls answer as the members do, here outside any run.
  // ("Notebook" is a word of the language: scripts write ActiveNotebook.)
  for (const char* member : {"Window", "Notebook", "Grid", "Column"}) {
    const std::string read =
        std::string("Result := ") + (std::string(member) == "Notebook" ? "ActiveNotebook" : member);
    EXPECT_EQ(DirectCall(member), WrapperOf(Run(read))) << member;
  }
  EXPECT_EQ(DirectCall("Control"), WrapperOf(dynamic_cast<TReflected*>(name.Column->Editor())));
  EXPECT_EQ(DirectCall("Self"), nullptr);
  environment_->Context().sender = key.Column;
  EXPECT_EQ(DirectCall("Self"), WrapperOf(key.Column)) << "Self is the Sender, not the Self component";
  environment_->Context().sender = nullptr;
}

TEST_P(RunContextTest, WithoutAWindowOrContextEveryObjectIsNil) {
  for (const char* member :
       {"Window", "ActiveNotebook", "Grid", "Column", "Control", "Self", "ActiveRecord", "ParentRecord"}) {
    const Variant result = Run(std::string("Result := ") + member);
    EXPECT_EQ(result.vt(), VT_DISPATCH) << member;
    EXPECT_EQ(WrapperOf(result), nullptr) << member;
  }
  for (const char* member : {"Window", "Notebook", "Grid", "Column", "Control", "Self"})
    EXPECT_EQ(DirectCall(member), nullptr) << member;
  // The commands have nothing to act on and do nothing.
  Run("CloseActiveWindow");
  Run("StdTotalColumn");
}

TEST_P(RunContextTest, ActiveRecordIsTheSendersRecordElseTheActiveGrid) {
  QPointer<TWorksheet> window = OpenMatters();
  ASSERT_TRUE(window);
  TGridManager* active = window->SectionSet()->ActiveGrid();
  ASSERT_GT(active->GetRecordCount(), 0);
  const ComPtr<IDispatch> row = MakeGridRowObject(*active, false, 0);
  TQvAutoObject* row_object = row ? AutoObjectOfDispatch(row.Get()) : nullptr;
  ASSERT_NE(row_object, nullptr);

  TScriptCall row_event;
  row_event.sender = row_object;
  EXPECT_EQ(WrapperOf(Run("Result := ActiveRecord", row_event)), row_object);
  TScriptCall notebook_event;
  notebook_event.sender = window->SectionSet();
  EXPECT_EQ(WrapperOf(Run("Result := ActiveRecord", notebook_event)), WrapperOf(active));
  // The header grid has no parent record, nor has a data set on a header grid.
  EXPECT_EQ(WrapperOf(Run("Result := ParentRecord", notebook_event)), nullptr);
}

TEST_P(RunContextTest, AFindScriptReadsItsRowThroughSelf) {
  auto data_set = std::make_unique<TDataSetComponent>();
  std::vector<std::int32_t> keys;
  TComponentBuild build;
  build.session = &Session();
  build.key = 9300;
  build.name = "Matter Names";
  build.key_list = &keys;
  data_set->CreateFromTemplate(build);
  data_set->SetDatabase("main");
  data_set->SetSQL("select matter_key, matter_name from matter where matter_key in (2, 3, 4) order by matter_key");
  // The script drops matter 3 by the key on the row it is handed.
  data_set->SetOnFindCode(new TOvraProc("OnFindCode", "Result := Self.Item('matter_key') <> 3", data_set.get()));
  data_set->Open();
  ASSERT_TRUE(data_set->Find());
  const int key = data_set->GetColumnIndex("matter_key");
  ASSERT_EQ(data_set->GetRecordCount(), 2);
  EXPECT_EQ(data_set->CellValue(0, key).ToInt(), 2);
  EXPECT_EQ(data_set->CellValue(1, key).ToInt(), 4);
}

TEST_P(RunContextTest, RestartEndsTheRunWithRestartEditorWithOrWithoutAColumn) {
  QPointer<TWorksheet> window = OpenMatters();
  ASSERT_TRUE(window);
  TDataGrid* header = window->SectionSet()->GetHeaderGrid();
  TColumnIndex& name = header->DisplayColumnEntry(header->GetColumnIndex("matter_name"));
  TScriptCall column_event;
  column_event.self = name.Column;
  column_event.event_name = "AfterField";
  column_event.sender = name.Column;
  column_event.column = &name;
  for (const bool with_column : {true, false}) {
    SCOPED_TRACE(with_column ? "with a column" : "without one");
    try {
      Run("begin Restart; Result := 1 end", with_column ? column_event : TScriptCall{});
      ADD_FAILURE() << "the run went on";
    } catch (const CancelException& e) {
      EXPECT_EQ(e.Message(), "Restart Editor");
    }
    EXPECT_EQ(environment_->Context().column, nullptr) << "the context is back";
  }
}

TEST_P(RunContextTest, CloseActiveWindowAsksTheTopmostNotebookWhichMayRefuse) {
  QPointer<TWorksheet> window = OpenMatters();
  ASSERT_TRUE(window);
  // A changed matter makes the window ask; Cancel keeps it open, No lets it go.
  TDataGrid* header = window->SectionSet()->GetHeaderGrid();
  ASSERT_GT(header->GetRecordCount(), 0);
  header->SetCellValue(header->GetColumnIndex("matter_name"), header->GetCurrentRecord(), Variant("Renamed"));
  testing_support::TMessageBoxes boxes;
  boxes.Answer = mrCancel;
  Run("CloseActiveWindow");
  testing_support::FlushEvents();
  ASSERT_TRUE(window) << "a window that refuses stays";
  EXPECT_EQ(boxes.shown.size(), 1u);
  boxes.Answer = mrNo;
  Run("CloseActiveWindow");
  ReleaseDeferredAutoObjects(true);
  testing_support::FlushEvents();
  EXPECT_TRUE(window.isNull());
}

// A column of another program: its cells by row through Value, its total through TotalValue.
struct TForeignColumn {
  explicit TForeignColumn(std::vector<Variant> given) : cells(std::move(given)) {
    object->Member("Value", [this](std::vector<Variant>& args, bool) {
      const int row = args.empty() ? -1 : args[0].ToInt();
      return row >= 0 && row < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(row)] : Variant();
    });
    object->Member("TotalValue", [this](std::vector<Variant>& args, bool put) {
      if (put && !args.empty()) total = args.back();
      return total;
    });
  }
  std::vector<Variant> cells;
  Variant total;
  ComPtr<test::TTestObject> object = MakeComObject<test::TTestObject>();
};

TEST_P(RunContextTest, StdTotalColumnAddsTheNumbersOfEveryRowOfTheActiveGrid) {
  TGridManager& grid = OpenGrid();
  ASSERT_GE(grid.GetRecordCount(), 4);
  TScriptCall grid_event;
  grid_event.grid = &grid;
  grid_event.sender = &grid;

  // Any column object: Null, Empty and texts that are no number count nothing.
  TForeignColumn foreign({Variant(1), Variant("not a number"), Variant::Null(), Variant(2.5)});
  TScriptCall with_column = grid_event;
  with_column.args = {Variant(static_cast<IDispatch*>(foreign.object.Get()))};
  Run("StdTotalColumn(@1)", with_column);
  ASSERT_EQ(foreign.total.vt(), VT_R8);
  EXPECT_DOUBLE_EQ(foreign.total.dblVal(), 3.5);

  // The grid's own column, given or the run's: the total of its cells, as the grid holds them.
  const int col = grid.GetColumnIndex("matter_key");
  TColumnIndex& key = grid.DisplayColumnEntry(col);
  double expected = 0;
  for (int row = 0; row < grid.GetRecordCount(); ++row) {
    const Variant cell = grid.GetCellValue(col, row);
    if (!cell.IsNull() && !cell.IsEmpty()) expected += cell.ToDouble();
  }
  TScriptCall column_event = grid_event;
  column_event.column = &key;
  const std::size_t wrappers = CachedWrapperCount();
  Run("StdTotalColumn", column_event);
  EXPECT_DOUBLE_EQ(key.Column->GetTotalValue(0).ToDouble(), expected);
  key.Column->SetTotalValue(0, Variant::Null());
  Run("StdTotalColumn(Column)", column_event);
  EXPECT_DOUBLE_EQ(key.Column->GetTotalValue(0).ToDouble(), expected);
  EXPECT_LE(CachedWrapperCount(), wrappers + 2) << "no cell object per row";
}

}  // namespace
}  // namespace qv
