// The Grid, Row and Cell objects over the demo Matters notebook, called by name as scripts call
// them, and the navigation commands through the notebook.

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "automation/di_interface.h"
#include "automation/gui/grid_object.h"
#include "automation/gui/report_grid.h"
#include "automation/row_cell_objects.h"
#include "automation/wrapper_cache.h"
#include "platform/com/enum_variant.h"
#include "platform/com/main_thread.h"
#include "tests/automation/dispatch_calls.h"
#include "tests/notebook/notebook_fixture.h"

namespace qv {
namespace {

using test::Call;
using test::TCall;

constexpr WORD kGet = DISPATCH_PROPERTYGET | DISPATCH_METHOD;

// Each test starts on the header grid with the four found matters as records 0 to 3, and the row
// numbers in the tests rely on that. Objects are reached by name through IDispatch, while the
// expected values are read straight from the C++ grid, so the two paths check each other.
class GridObjectsTest : public testing_support::NotebookFixture {
protected:
  void SetUp() override {
    NotebookFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InstallGridAutomation();
    Worksheet();
    Open(false);
    FindMatters({2, 3, 4, 6});
  }
  TDataGrid& Header() { return *set_->GetHeaderGrid(); }
  ComPtr<IDispatch> GridObject(TGridManager& grid) { return ObjectToDispatch(&grid); }
  // Hands out the variant's own pointer without adding a reference, so the variant has to outlive
  // its use. A variant of another type gives null, which lets a test compare against nullptr.
  static IDispatch* Dispatch(const Variant& value) { return value.vt() == VT_DISPATCH ? value.pdispVal() : nullptr; }
  static std::string ClassNameOf(IDispatch* object) { return Call(object, "ClassName", kGet).result.ToString(); }
};

INSTANTIATE_TEST_SUITE_P(Demo, GridObjectsTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(GridObjectsTest, ItemSelectsARowAColumnOrACellAndRefusesWhatNoColumnIs) {
  TDataGrid& header = Header();
  ComPtr<IDispatch> grid = GridObject(header);
  ASSERT_TRUE(grid);
  const int name = header.GetColumnIndex("matter_name");
  ASSERT_GE(name, 0);

  // Item decides by its arguments: a single whole number is a row. The number passed in is the one
  // RecordNumber gives back, so both count from 0 like the grid's records.
  TCall row = Call(grid.Get(), "Item", kGet, {Variant(2)});
  ASSERT_EQ(row.hr, S_OK) << row.description;
  EXPECT_EQ(Call(Dispatch(row.result), "RecordNumber", kGet).result.ToInt(), 2);

  // A single text is a column name, matched without regard to case. The same pointer must come
  // back as for the column component itself, not merely an equal object.
  TCall column = Call(grid.Get(), "Item", kGet, {Variant("MATTER_NAME")});
  ASSERT_EQ(column.hr, S_OK) << column.description;
  EXPECT_EQ(Dispatch(column.result), ObjectToDispatch(header.GetColumnComponent(name)).Get());

  // With two arguments the column comes first and the row second, the reverse of nothing else here
  // but easy to swap: GetCellText uses the same order.
  TCall cell = Call(grid.Get(), "Item", kGet, {Variant("matter_name"), Variant(2)});
  ASSERT_EQ(cell.hr, S_OK) << cell.description;
  EXPECT_EQ(Call(Dispatch(cell.result), "CellValue", kGet).result.ToString(), header.GetCellText(name, 2));

  struct Refused {
    std::vector<Variant> args;
    const char* text;
  };
  // With two arguments the -1 is read as a column index, hence the range message. The lone 1.5 is
  // neither a whole number nor a text and is refused, not cut down to row 1.
  const Refused refused[] = {
      {{Variant(-1), Variant(0)}, "The column -1 is out of range for this grid."},
      {{Variant(1.5)}, "Invalid variable type for column component specification."},
      {{Variant("no_such_column")}, "The column 'no_such_column' does not exist on this grid."},
  };
  for (const Refused& c : refused) {
    TCall call = Call(grid.Get(), "Item", kGet, c.args);
    EXPECT_NE(call.hr, S_OK);
    EXPECT_EQ(call.description, c.text);
  }

  // A put on row -1 writes the trailing new row: a record is appended.
  const int records = header.GetRecordCount();
  TCall put =
      Call(grid.Get(), "Item", DISPATCH_PROPERTYPUT, {Variant("matter_name"), Variant(-1), Variant("Appended")});
  ASSERT_EQ(put.hr, S_OK) << put.description;
  // The appended record takes the old count as its index: with 4 records it becomes record 4 and
  // the count 5.
  ASSERT_EQ(header.GetRecordCount(), records + 1);
  EXPECT_EQ(header.GetCellText(name, records), "Appended");
}

TEST_P(GridObjectsTest, GridMembersFollowTheArgumentRules) {
  TDataGrid& header = Header();
  ComPtr<IDispatch> grid = GridObject(header);
  // Modified with both arguments omitted is the grid's flag; with row -1 the read is false and
  // the write refused.
  header.SetModified(true);
  EXPECT_TRUE(Call(grid.Get(), "Modified", kGet).result.ToBool());
  // The current record is set to -1 as well, so neither the argument nor the grid's current
  // position names a record.
  header.SetCurrentRecord(-1);
  EXPECT_FALSE(Call(grid.Get(), "Modified", kGet, {Variant("matter_name"), Variant(-1)}).result.ToBool());
  TCall write =
      Call(grid.Get(), "Modified", DISPATCH_PROPERTYPUT, {Variant("matter_name"), Variant(-1), Variant(true)});
  EXPECT_EQ(write.description, "Invalid row in <put value> Modified.");
  header.SetModified(false);

  // For-each over the columns walks one Column object per display column.
  TCall enumerator = Call(grid.Get(), "_NewEnum", kGet);
  ASSERT_EQ(enumerator.hr, S_OK) << enumerator.description;
  ComPtr<IEnumVARIANT> columns;
  // QueryInterface hands over a reference of its own, which the ComPtr takes and releases. The
  // enumerator arrives as a plain IUnknown, so this step is needed before Next can be called.
  ASSERT_EQ(enumerator.result.punkVal()->QueryInterface(IEnumVARIANT::kIID, reinterpret_cast<void**>(columns.Put())),
            S_OK);
  int walked = 0;
  Variant item;
  // One item is asked for at a time, which is the case where the fetched count may be null. Next
  // answers S_FALSE at the end, and that ends the loop.
  while (columns->Next(1, &item, nullptr) == S_OK) {
    EXPECT_EQ(Dispatch(item), ObjectToDispatch(header.GetColumnComponent(walked)).Get());
    ++walked;
  }
  // The loop alone would also pass if the enumerator stopped early or gave nothing, so the number
  // walked is compared too.
  EXPECT_EQ(walked, header.GetColumnCount());

  // A column is a member of the grid: read alone it is the Column object.
  TCall member = Call(grid.Get(), "matter_name", kGet);
  ASSERT_EQ(member.hr, S_OK) << member.description;
  EXPECT_EQ(Dispatch(member.result),
            ObjectToDispatch(header.GetColumnComponent(header.GetColumnIndex("matter_name"))).Get());
  EXPECT_EQ(Call(grid.Get(), "ColumnCount", kGet).result.ToInt(), header.GetColumnCount());
  // A fractional index gives no object and is not rounded to column 2 or 3. An unknown name, by
  // contrast, is reported with a message.
  EXPECT_EQ(Dispatch(Call(grid.Get(), "Column", kGet, {Variant(2.5)}).result), nullptr);
  EXPECT_EQ(Call(grid.Get(), "Column", kGet, {Variant("nope")}).description, "Invalid column index.");
}

TEST_P(GridObjectsTest, ProblemsJoinTheRecordsMessagesAndNeedARecord) {
  TDataGrid& header = Header();
  ComPtr<IDispatch> grid = GridObject(header);
  // The put takes the record first and the text last. A second put on the same record adds to the
  // first, and the read numbers the texts from 1 and joins them with CR LF.
  ASSERT_EQ(Call(grid.Get(), "Problems", DISPATCH_PROPERTYPUT, {Variant(1), Variant("First")}).hr, S_OK);
  ASSERT_EQ(Call(grid.Get(), "Problems", DISPATCH_PROPERTYPUT, {Variant(1), Variant("Second")}).hr, S_OK);
  EXPECT_EQ(Call(grid.Get(), "Problems", kGet, {Variant(1)}).result.ToString(), "[1] First\r\n[2] Second");
  ASSERT_EQ(Call(grid.Get(), "RemoveProblems", DISPATCH_METHOD, {Variant(1)}).hr, S_OK);
  EXPECT_EQ(Call(grid.Get(), "Problems", kGet, {Variant(1)}).result.ToString(), "");

  // Without records a put does nothing and succeeds.
  FindMatters({999999});
  ASSERT_EQ(header.GetRecordCount(), 0);
  TCall put = Call(grid.Get(), "Problems", DISPATCH_PROPERTYPUT, {Variant(-1), Variant("A problem")});
  EXPECT_EQ(put.hr, S_OK) << put.description;
}

TEST_P(GridObjectsTest, RowAndCellFollowTheirColumnRules) {
  TDataGrid& header = Header();
  ComPtr<IDispatch> grid = GridObject(header);
  const int name = header.GetColumnIndex("matter_name");
  ComPtr<IDispatch> row = header.RowObject(1);
  ASSERT_TRUE(row);

  // CellValue without an argument falls back on the grid's current column. Clearing that column
  // first is what brings out the message.
  header.SetCurrentColComponent(nullptr);
  EXPECT_EQ(Call(row.Get(), "CellValue", kGet).description, "The is no current column defined in this grid.");
  // A number names a column by its text, never by its place.
  EXPECT_EQ(Call(row.Get(), "CellValue", kGet, {Variant(3)}).description, "Column '3' not found in this grid.");

  // A column of the row read alone is its Cell; written, the value is stored.
  TCall cell = Call(row.Get(), "matter_name", kGet);
  ASSERT_EQ(cell.hr, S_OK) << cell.description;
  ASSERT_NE(Dispatch(cell.result), nullptr);
  EXPECT_NE(ClassNameOf(Dispatch(cell.result)).find("Row=1,Col=matter_name"), std::string::npos);
  TCall put = Call(row.Get(), "matter_name", DISPATCH_PROPERTYPUT, {Variant("Renamed")});
  ASSERT_EQ(put.hr, S_OK) << put.description;
  EXPECT_EQ(header.GetCellText(name, 1), "Renamed");

  // Tri-states: the Row shows the number, the Cell Null for an unset attribute.
  EXPECT_EQ(Call(row.Get(), "CellRequired", kGet, {Variant("matter_name")}).result.ToInt(), 0);
  TCall item = Call(grid.Get(), "Item", kGet, {Variant("matter_name"), Variant(1)});
  EXPECT_TRUE(Call(Dispatch(item.result), "CellRequired", kGet).result.IsNull());

  // Writing through a pseudo row keeps the record pseudo.
  TCall pseudo = Call(grid.Get(), "NewPseudoRow", DISPATCH_METHOD);
  ASSERT_EQ(pseudo.hr, S_OK) << pseudo.description;
  // The pointer is borrowed from pseudo.result, so pseudo must stay in scope until the last call
  // on the row. The record number is taken before the write, so the flag is checked on the same
  // record afterwards.
  IDispatch* pseudo_row = Dispatch(pseudo.result);
  const int record = Call(pseudo_row, "RecordNumber", kGet).result.ToInt();
  ASSERT_EQ(Call(pseudo_row, "CellValue", DISPATCH_PROPERTYPUT, {Variant("matter_name"), Variant("P")}).hr, S_OK);
  EXPECT_TRUE(header.GetRecordPseudo(record));
}

TEST_P(GridObjectsTest, ARowOrCellOfAGoneGridFailsNamingItself) {
  // The test builds a grid of its own, because it has to be destroyed while the Row and Cell made
  // from it are still held.
  auto component = BuildGridComponent();
  TGridManager& grid = MakeGrid(std::move(component));
  grid.SetDatasetKey(testing_support::kMattersDataSet);
  grid.ActivateDataset(gmBrowse);
  ComPtr<IDispatch> row = grid.RowObject(0);
  ComPtr<TQvCell> cell = TQvCell::Create(grid, 0, 0);
  // This destroys the grid, so the reference grid must not be used from here on. The row and cell
  // outlive it and have to notice that themselves, answering with an error instead of reaching
  // into the grid.
  grids_.clear();
  TCall read = Call(row.Get(), "RecordStored", kGet);
  EXPECT_NE(read.hr, S_OK);
  EXPECT_EQ(read.description, "Row object: its grid no longer exists.");
  // The cast goes by way of IAutoObject to settle which IDispatch base of the cell is taken.
  EXPECT_EQ(Call(static_cast<IDispatch*>(static_cast<qv98::IAutoObject*>(cell.Get())), "CellValue", kGet).description,
            "Cell object: its grid no longer exists.");
}

TEST_P(GridObjectsTest, NavigationReachesItsTargetThroughTheRelatedObjects) {
  TDataGrid& header = Header();
  ComPtr<IDispatch> grid = GridObject(header);
  header.SetCurrentRecord(0);
  ASSERT_EQ(Call(grid.Get(), "Next", DISPATCH_METHOD).hr, S_OK);
  EXPECT_EQ(header.GetCurrentRecord(), 1);

  // The notebook's commands: Append is refused off a grid, find outside find mode too.
  ComPtr<TQvNavigatable> notebook = MakeObjectModelWrapper<TQvNavigatable>("Navigatable", set_);
  IDispatch* nb = static_cast<IDispatch*>(static_cast<qv98::IAutoObject*>(notebook.Get()));
  EXPECT_EQ(Call(nb, "Append", DISPATCH_METHOD).description,
            "Append message cannot be sent to an object of type TDataSectionSet");
  EXPECT_EQ(Call(nb, "find", DISPATCH_METHOD).description, "Already in browse mode.");
  header.SetCurrentRecord(2);
  ASSERT_EQ(Call(nb, "First", DISPATCH_METHOD).hr, S_OK);
  EXPECT_EQ(header.GetCurrentRecord(), 0);
  TCall commit = Call(grid.Get(), "Commit", DISPATCH_METHOD);
  EXPECT_EQ(commit.hr, S_OK) << commit.description;

  // A grid of no notebook cannot commit: the notebook it asks for is named.
  TGridManager& alone = OpenGrid();
  TCall refused = Call(GridObject(alone).Get(), "Commit", DISPATCH_METHOD);
  EXPECT_EQ(refused.description,
            "Object of type 'TGridManager' cannot handle this message (It cannot be casted to an object of type "
            "'TDataSectionSet'.)");
}

TEST_P(GridObjectsTest, RecordQueryTextsNameRecordsByKeyAndFindThemBack) {
  TDataGrid& header = Header();
  ComPtr<IDispatch> grid = GridObject(header);
  ComPtr<IQvReportGrid> report;
  // The report interface is asked of the same Grid object that scripts use, so both work on one
  // grid.
  ASSERT_EQ(grid->QueryInterface(IQvReportGrid::kIID, reinterpret_cast<void**>(report.Put())), S_OK);
  const int key = header.GetColumnIndex("matter_key");
  BStr text;
  // The text has the form |column=value, built from the record's key and not from its position, so
  // it can still name the record after the rows have moved.
  ASSERT_EQ(report->get_RecordQueryString(2, VARIANT_FALSE, VARIANT_FALSE, &text), S_OK);
  EXPECT_EQ(text.str(), "|matter_key=" + header.GetCellText(key, 2));

  header.SetCurrentRecord(0);
  // The key is taken from record 3 while record 0 is current, so success shows as a move from 0 to
  // 3. The column name in the query may be written in any case.
  ASSERT_EQ(report->FocusOnRecordQuery(BStr("|MATTER_KEY=" + header.GetCellText(key, 3)), VARIANT_FALSE, VARIANT_FALSE),
            S_OK);
  EXPECT_EQ(header.GetCurrentRecord(), 3);
  // A key that matches no record still returns S_OK and leaves the current record at 3. A caller
  // learns only from the position that nothing was found.
  ASSERT_EQ(report->FocusOnRecordQuery(BStr("|matter_key=999999"), VARIANT_FALSE, VARIANT_FALSE), S_OK);
  EXPECT_EQ(header.GetCurrentRecord(), 3);

  // From the report engine's thread every call runs on the main thread while it waits.
  ComPtr<IQvReportGrid> forwarder = MakeMainThreadReportGrid(report.Get());
  std::string seen;
  HRESULT hr = E_FAIL;
  // The main thread has to sit in Wait while the engine thread runs, because the forwarded call is
  // carried out here. Joining at once would block both threads: this one waiting for the engine,
  // the engine for its call.
  TMainThreadWait wait;
  std::thread engine([&] {
    BStr value;
    // The result is carried out in hr and seen and checked after the join, which makes both writes
    // visible to the main thread without a lock. Finish comes last, since it ends the wait that
    // serves the call.
    hr = forwarder->get_RecordQueryString(1, VARIANT_FALSE, VARIANT_FALSE, &value);
    seen = value.str();
    wait.Finish();
  });
  wait.Wait();
  engine.join();
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(seen, "|matter_key=" + header.GetCellText(key, 1));
}

TEST_P(GridObjectsTest, AGridHasOneWrapperAnsweringItsPublishedPropertiesAndTheDIGridIds) {
  TDataGrid& header = Header();
  ComPtr<IDispatch> grid = GridObject(header);
  // Asking again while the first reference is held must give the same pointer, so scripts can
  // compare grids by identity.
  EXPECT_EQ(ObjectToDispatch(&header).Get(), grid.Get());
  EXPECT_NE(ClassNameOf(grid.Get()).find(",Comp=" + header.GridName() + ")"), std::string::npos)
      << ClassNameOf(grid.Get());
  // The grid's and its grid component's published properties answer by name.
  EXPECT_TRUE(Call(grid.Get(), "IsHeaderGrid", kGet).result.ToBool());
  // ComponentName is answered from the grid component, although the call is made on the grid's
  // wrapper.
  EXPECT_EQ(Call(grid.Get(), "ComponentName", kGet).result.ToString(), header.GridComponent()->ComponentName());

  // The generated DIGrid lists the automation table with the ids names resolve to, in the
  // order the program's type library numbers them.
  TQvAutoObject* wrapper = FindWrapper(&header);
  ASSERT_NE(wrapper, nullptr);
  const std::vector<const TClassInfo*> classes = wrapper->WrappedClasses();
  const std::string idl = DIInterfaceIdl("Grid", qv98::DIGrid::kIID, classes);
  // The ids run without a gap from 0x500000 to 0x500006. Each is checked twice below, in the
  // generated interface text and through the live name lookup, so the two cannot drift apart.
  const std::pair<const char*, DISPID> table[] = {
      {"WriteDetailImage", 0x500000}, {"Sort", 0x500001},        {"SetRecordDefaults", 0x500002},
      {"TotalColumnRange", 0x500003}, {"TotalColumn", 0x500004}, {"RefreshDirtyRecords", 0x500005},
      {"DoRelationSetup", 0x500006},
  };
  for (const auto& [name, id] : table) {
    // The first group captures the hexadecimal id from the attribute block in front of the method.
    // The closing parenthesis in the pattern ends the name, so TotalColumn does not match
    // TotalColumnRange.
    const std::regex member(std::string(R"(\[id\((0x[0-9A-F]+)\)[^\]]*\] HRESULT )") + name + R"(\()");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(idl, found, member)) << name << "\n" << idl;
    EXPECT_EQ(static_cast<DISPID>(std::stoul(found[1], nullptr, 16)), id) << name;
    EXPECT_EQ(test::IdOf(grid.Get(), name), id) << name;
  }

  // The object model's Row, Cell, Navigatable and Grid classes make objects over nothing.
  for (const char* name : {"Row", "Cell", "Navigatable", "Grid"}) {
    ComPtr<IUnknown> made;
    EXPECT_EQ(ObjectModelFactory(name)->CreateInstance(nullptr, IUnknown::kIID, made.PutVoid()), S_OK) << name;
  }
}

TEST_P(GridObjectsTest, TheGridsTotalsAndDirtyRecordRefreshAnswerByName) {
  TDataGrid& header = Header();
  ComPtr<IDispatch> grid = GridObject(header);
  const int name = header.GetColumnIndex("matter_name");
  ASSERT_GE(name, 0);
  // The four texts below fill records 0 to 3, so the totals hold only with exactly this many
  // records.
  ASSERT_EQ(header.GetRecordCount(), 4);
  // The stored text is kept before the loop overwrites it, for comparison after the refresh.
  const std::string stored = header.GetCellText(name, 1);

  // Empty texts and texts that are no number add nothing.
  const char* texts[] = {"1", "", "x", "3.5"};
  for (int r = 0; r < 4; ++r) header.SetAsString(name, r, texts[r]);
  struct Case {
    const char* member;
    std::vector<Variant> args;
    double total;
  };
  // Both ends of a range count: rows 0 to 3 give 1 + 3.5 = 4.5, while rows 1 to 2 hold only the
  // empty text and "x" and give 0. A range from 3 down to 0 is not turned round and gives 0 as
  // well.
  const Case cases[] = {
      {"TotalColumnRange", {Variant(name), Variant(0), Variant(3)}, 4.5},
      {"TotalColumnRange", {Variant(name), Variant(1), Variant(2)}, 0.0},
      {"TotalColumnRange", {Variant(name), Variant(3), Variant(0)}, 0.0},
      {"TotalColumn", {Variant(name)}, 4.5},
  };
  for (const Case& c : cases) {
    TCall call = Call(grid.Get(), c.member, DISPATCH_METHOD, c.args);
    ASSERT_EQ(call.hr, S_OK) << c.member << ": " << call.description;
    EXPECT_DOUBLE_EQ(call.result.ToDouble(), c.total) << c.member << ", case " << (&c - cases);
  }

  // The changed records are read again: the stored text comes back.
  ASSERT_TRUE(header.GetRecordModified(1));
  TCall refresh = Call(grid.Get(), "RefreshDirtyRecords", DISPATCH_METHOD);
  ASSERT_EQ(refresh.hr, S_OK) << refresh.description;
  EXPECT_EQ(header.GetCellText(name, 1), stored);
  EXPECT_FALSE(header.GetRecordModified(1));
}

TEST_P(GridObjectsTest, ScriptsReadAndWriteCellsThroughTheRowTheyAreHanded) {
  TDataGrid& header = Header();
  const int name = header.GetColumnIndex("matter_name");
  const std::string third = header.GetCellText(name, 3);
  // A script name column receives the record's Row.
  for (const char* name_column : {"!@1.CellValue('matter_name')", "!@1.Grid.Item('matter_name', 2).CellValue"}) {
    header.GridComponent()->nameColumn_ = name_column;
    EXPECT_EQ(header.GetRecordName(2), header.GetCellText(name, 2)) << name_column;
  }
  struct Case {
    const char* code;
    std::string result;  // the script's Result
    std::string cell;    // matter_name of record 3 afterwards
  };
  // The cases share one grid and run in order: the two reads come first, while record 3 still
  // holds its original text, and each write replaces what the step before it left. In the second
  // case the Cell itself is assigned, and the result is its value.
  const Case cases[] = {
      {"Result := @1.matter_name.CellValue", third, third},
      {"Result := @1.matter_name", third, third},
      {"@1.matter_name := 'By member'", "", "By member"},
      {"@1.CellValue('matter_name') := 'By CellValue'", "", "By CellValue"},
  };
  for (const Case& c : cases) {
    TScriptCall call;
    call.self = header.GridComponent();
    call.event_name = "NameColumn";
    call.grid = &header;
    call.sender = &header;
    call.script_name = "row script";
    Variant result;
    // The call keeps only the address of result, so the variant must live until ExecuteCode has
    // returned.
    call.result = &result;
    // The first argument is what the script sees as @1, here the Row of record 3.
    call.args.push_back(Variant(header.RowObject(3).Get()));
    environment_->ExecuteCode(c.code, call);
    // A script that only writes never sets Result, so the variant stays empty and is compared as
    // an empty text.
    EXPECT_EQ(result.IsEmpty() ? std::string() : result.ToString(), c.result) << c.code;
    EXPECT_EQ(header.GetCellText(name, 3), c.cell) << c.code;
  }
}

}  // namespace
}  // namespace qv
