// The Column object over columns of the demo Matters and People grids (SQLite, offscreen): its
// members by name and from an Ovra script, the blob members with files, the report interface
// from another thread, the report texts, the Control object and the walk over a grid's columns.

#include "automation/column_object.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "automation/wrapper_cache.h"
#include "controls/qv_edit.h"
#include "platform/com/class_factory.h"
#include "platform/com/main_thread.h"
#include "platform/com/stream.h"
#include "tests/automation/automation_fixture.h"
#include "tests/automation/dispatch_calls.h"
#include "tests/grids/grid_fixture.h"
#include "tests/script/engine/engine_test_site.h"
#include "tests/support/scratch_folder.h"

namespace qv::test {

namespace {

using testing_support::kMattersDataSet;
using testing_support::kMattersGrid;
constexpr int kPeopleGrid = 1210;
constexpr int kPeopleDataSet = 1211;

// Keeps the backends whose driver is STANDARD; the suite below is instantiated once for each of
// them.
std::vector<testing_support::TBackend> SqliteOnly() {
  std::vector<testing_support::TBackend> result;
  for (const testing_support::TBackend& b : testing_support::ConfigBackends())
    if (b.driver == "STANDARD") result.push_back(b);
  return result;
}

// A file that cannot be opened reads as an empty string, so a comparison with non-empty bytes
// fails without a separate check for existence.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // program under test can read the file at once.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A cell as the installed Cell maker was asked for it.
struct TMadeCell {
  int column = -1, record = -1;
};

// The blob handler ObjectFromData makes by its ProgID: keeps what Open read; refuses every
// stream while `refuse` is set.
class TBlobHandler : public TComObject<IDispatch, qv98::IDropInitInstance> {
public:
  // Static, because the program makes the handler itself from its ProgID and the test never holds
  // the instance. The values outlive a test, so a test sets both before relying on them.
  static inline std::string opened;
  static inline bool refuse = false;
  // The IDispatch members are stubs: the handler offers no type information and no names, and
  // serves only as an object that can be returned and opened.
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT Open(IUnknown* storage_or_stream) override {
    // The refusal comes before the stream is touched, so `opened` keeps what an earlier call read.
    // A null argument, or one without IStream, is answered with E_NOINTERFACE.
    if (refuse) return E_FAIL;
    ComPtr<IStream> stream;
    if (!storage_or_stream || FAILED(storage_or_stream->QueryInterface(IStream::kIID, stream.PutVoid())))
      return E_NOINTERFACE;
    const std::vector<std::uint8_t> bytes = ReadAllBytes(stream.Get());
    opened.assign(bytes.begin(), bytes.end());
    return S_OK;
  }
};
constexpr CLSID kBlobHandlerClsid = MakeGuid("{5F2C8E31-7A44-4B1D-9C0E-2D6B1A7E4C01}");

}  // namespace

class ColumnObjectTest : public testing_support::OnEveryBackend<testing_support::GridFixture> {
protected:
  void SetUp() override {
    GridFixture::SetUp();
    // A skip or a fatal failure in the base set-up returns only from that function, so it has to
    // be checked here before going on without a grid.
    if (IsSkipped() || HasFatalFailure()) return;
    InstallColumnObjects();
    // Held by pointer so that TearDown can choose the moment its destructor flushes the deferred
    // wrappers.
    automation_ = std::make_unique<TAutomationTest>();
    previous_maker_ = SetCellObjectMaker([this](IGridManager&, int column, int record) {
      cells.push_back({column, record});
      // Detach and Adopt pass the single reference on without changing the count; taking another
      // one here would leak the object.
      return ComPtr<IDispatch>::Adopt(static_cast<IDispatch*>(MakeComObject<TBlobHandler>().Detach()));
    });
  }
  void TearDown() override {
    SetCellObjectMaker(previous_maker_);
    // The wrappers are flushed while the grids still exist; the base TearDown comes last.
    automation_.reset();
    GridFixture::TearDown();
  }
  TColumnComponent& ColumnNamed(TGridManager& grid, const std::string& source) {
    TColumnComponent* column = ColumnOf(*grid.GridComponent(), source);
    EXPECT_NE(column, nullptr) << source;
    return *column;
  }
  static ComPtr<IDispatch> ObjectOf(TColumnComponent& column) { return ObjectToDispatch(&column); }
  // The column of People's photo, and a record whose photo is stored.
  TColumnComponent& Photo(TGridManager& grid, int& record) {
    TColumnComponent& photo = ColumnNamed(grid, "photo");
    record = -1;
    // Stops at the first record whose stream exists and is not empty. Without one, `record` stays
    // -1, and since the EXPECT below does not end the test, callers assert on it again.
    for (int r = 0; r < grid.GetRecordCount() && record < 0; ++r) {
      TMemoryStream* stream = photo.GetBlobStream(r);
      if (stream && stream->Size() > 0) record = r;
    }
    EXPECT_GE(record, 0);
    return photo;
  }

  std::string File(const std::string& name) const { return scratch_.Path() + "/" + name; }

  std::vector<TMadeCell> cells;
  testing_support::TScratchFolder scratch_;

private:
  std::unique_ptr<TAutomationTest> automation_;
  TCellObjectMaker previous_maker_;
};
INSTANTIATE_TEST_SUITE_P(Demo, ColumnObjectTest, ::testing::ValuesIn(SqliteOnly()), testing_support::BackendName);

TEST_P(ColumnObjectTest, AnOvraScriptReadsAndWritesCellsOfTheMattersGridThroughTheColumn) {
  TGridManager& grid = OpenGrid(kMattersGrid, kMattersDataSet);
  ASSERT_GE(grid.GetRecordCount(), 2);
  // The current record is 0 while the script addresses row 1, so a member that ignored its row
  // argument would give another cell's text.
  grid.SetCurrentRecord(0);
  TColumnComponent& name = ColumnNamed(grid, "matter_name");
  ComPtr<IDispatch> column = ObjectOf(name);
  ASSERT_TRUE(column);
  EXPECT_EQ(AutoObjectOfDispatch(column.Get())->GetClassName().substr(0, 7), "Column(");
  EXPECT_NE(AutoObjectOfDispatch(column.Get())->GetClassName().find(",Col=matter_name,"), std::string::npos);
  EXPECT_EQ(ObjectOf(name).Get(), column.Get()) << "one wrapper per column";

  const int index = grid.GetColumnIndexOfComponent(name);
  // Read before the script runs, because the script overwrites this very cell.
  const std::string second = grid.GetCellText(index, 1);
  TEngineFixture f;
  f.Site->Items["COLUMN"] = ComPtr<IUnknown>(static_cast<IUnknown*>(column.Get()));
  // A visible named item lets the script text use `Column` as a name; `run` is the item the text
  // itself is parsed under.
  f.Engine->AddNamedItem(BSTR("Column"), SCRIPTITEM_ISVISIBLE);
  f.Engine->AddNamedItem(BSTR("run"), SCRIPTITEM_ISVISIBLE);
  EXCEPINFO info;
  const HRESULT hr = f.Parse(
      "begin\n"
      "Log.Add(Column.DisplayValue(1));\n"
      "Log.Add('/');\n"
      "Column.value(1) := 'Renamed';\n"
      "Log.Add(Column.DisplayValue(1));\n"
      "Log.Add('/');\n"
      "Log.Add(Column.Modified(1));\n"
      "Log.Add('/');\n"
      "Column.CellBackgroundColor(1) := 255;\n"
      "Log.Add(Column.CellBackgroundColor(1));\n"
      "Log.Add('/');\n"
      "Log.Add(Column.SourceColumnName)\n"
      "end",
      "run", nullptr, &info);
  EXCEPINFO error;
  if (!f.Site->Errors.empty()) f.Site->Errors[0]->GetExceptionInfo(&error);
  ASSERT_EQ(hr, S_OK) << info.bstrDescription.str() << error.bstrDescription.str();
  f.Engine->SetScriptState(SCRIPTSTATE_CONNECTED);
  // Errors can come from parsing or from running, so the site's list is looked at after each step
  // and the first one supplies the failure text.
  if (!f.Site->Errors.empty()) f.Site->Errors[0]->GetExceptionInfo(&error);
  EXPECT_TRUE(f.Site->Errors.empty()) << error.bstrDescription.str();
  // The trail joins the logged values: the old text, the text read back after the write, the cell
  // now counting as modified, the colour 255 as it was set, and the source column.
  EXPECT_EQ(f.Trail, second + "/Renamed/True/255/matter_name");
  f.Engine->Close();
  // The write reached the grid itself, not just a value kept by the script's object.
  EXPECT_EQ(grid.GetCellText(index, 1), "Renamed");
}

TEST_P(ColumnObjectTest, ValueGivesACellBelowTheCountAndRefusesTheNewRowAndCellsOutsideAGrid) {
  TGridManager& grid = OpenGrid(kMattersGrid, kMattersDataSet);
  TColumnComponent& name = ColumnNamed(grid, "matter_name");
  ComPtr<IDispatch> column = ObjectOf(name);
  const int index = grid.GetColumnIndexOfComponent(name);
  const int count = grid.GetRecordCount();

  // Reading `value` with a row gives a Cell object, not the text, and it comes from the installed
  // maker; that is why the request shows up in `cells`.
  TCall call = Call(column.Get(), "value", DISPATCH_PROPERTYGET, {Variant(1)});
  ASSERT_EQ(call.hr, S_OK) << call.description;
  EXPECT_EQ(call.result.vt(), VT_DISPATCH);
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].column, index);
  EXPECT_EQ(cells[0].record, 1);

  // The row omitted on the trailing new row, and a row past the end.
  grid.SetCurrentRecord(count);
  ASSERT_EQ(grid.GetCurrentRecord(), -1);
  // Missing stands for a call with no argument at all, which falls back on the current record.
  // That and the explicit row `count` end in the same message.
  for (const Variant& row : {Variant::Missing(), Variant(count)}) {
    call =
        Call(column.Get(), "value", DISPATCH_PROPERTYGET, row.IsMissing() ? std::vector<Variant>{} : std::vector{row});
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(call.description, "This cell is not accessible (it is located beyond the grid size.)");
  }
  call = Call(column.Get(), "DisplayValue", DISPATCH_PROPERTYGET);
  EXPECT_EQ(call.description, "This cell is not accessible (it is located beyond the grid size.)");
  // An explicit -1 is told apart from an omitted row on the same new row: it gets a message of its
  // own.
  call = Call(column.Get(), "DisplayValue", DISPATCH_PROPERTYGET, {Variant(-1)});
  EXPECT_EQ(call.description, "This cell is not accessible (it is located on the new empty row.)");

  // On the current record DisplayValue is the column's own value.
  grid.SetCurrentRecord(0);
  call = Call(column.Get(), "DisplayValue", DISPATCH_PROPERTYGET);
  EXPECT_EQ(call.result.ToString(), grid.GetCellText(index, 0));

  // A column on a tab: no current record there, and the tab refuses cells.
  TTabComponent tab;
  auto placed = std::make_unique<TColumnComponent>();
  // The reference is taken before the move. It stays valid because only the ownership passes to
  // the tab, while the component stays where it is.
  TColumnComponent& tab_column = *placed;
  tab.AddChild(std::move(placed));
  ASSERT_EQ(tab_column.ParentComponent(), &tab);
  ComPtr<IDispatch> tab_object = ObjectToDispatch(&tab_column);
  // Without a row the tab fails for want of a current record; with row 0 it refuses cells as such.
  // The order matters, as the first message speaks of the record and not of the tab's limits.
  const struct {
    std::vector<Variant> args;
    const char* text;
  } refused[] = {{{}, "There is no current record on the tab."}, {{Variant(0)}, "This is not supported for a tab."}};
  for (const auto& c : refused) {
    call = Call(tab_object.Get(), "Updated", DISPATCH_PROPERTYGET, c.args);
    EXPECT_EQ(call.description, c.text);
  }
  // A column in no grid: its value is its own, cell status has no grid, blobs no record.
  auto loose = std::make_unique<TColumnComponent>();
  ComPtr<IDispatch> loose_object = ObjectToDispatch(loose.get());
  // Outside a grid no row is needed: the value is stored on the column, and reading it back gives
  // the plain text instead of a Cell object.
  ASSERT_EQ(Call(loose_object.Get(), "value", DISPATCH_PROPERTYPUT, {Variant("free")}).hr, S_OK);
  EXPECT_EQ(Call(loose_object.Get(), "value", DISPATCH_PROPERTYGET).result.ToString(), "free");
  EXPECT_EQ(Call(loose_object.Get(), "Stored", DISPATCH_PROPERTYGET).description,
            "There is no GridComponent attached to this column component.");
  EXPECT_EQ(Call(loose_object.Get(), "BlobHasData", DISPATCH_METHOD).description, "The is no current record defined.");
  // The colour is the exception among the cell members here: without a grid it answers clNone and
  // does not fail.
  EXPECT_EQ(Call(loose_object.Get(), "CellBackgroundColor", DISPATCH_PROPERTYGET).result.ToInt(), clNone);
}

TEST_P(ColumnObjectTest, SaveToFileWritesTheBlobOrTheCellTextAndNamesATemporaryFile) {
  TGridManager& grid = OpenGrid(kPeopleGrid, kPeopleDataSet);
  int record = -1;
  TColumnComponent& photo = Photo(grid, record);
  ASSERT_GE(record, 0);
  // Several calls below leave the record out, so the current one has to be the record that has a
  // photo.
  grid.SetCurrentRecord(record);
  TMemoryStream* blob = photo.GetBlobStream(record);
  // Built from pointer and size, since a picture's bytes may contain zeros that would end a C
  // string early.
  const std::string bytes(static_cast<const char*>(blob->Memory()), static_cast<std::size_t>(blob->Size()));
  ComPtr<IDispatch> column = ObjectOf(photo);

  // One text argument is the file, the record the current one.
  const std::string named = File("photo.png");
  TCall call = Call(column.Get(), "SaveToFile", DISPATCH_METHOD, {Variant(named)});
  ASSERT_EQ(call.hr, S_OK) << call.description;
  // The answer is a file name only when the program chose it; with a name given by the caller it
  // is empty.
  EXPECT_EQ(call.result.ToString(), "");
  EXPECT_EQ(FileBytes(named), bytes);
  // Saving must leave the shared stream at its start, or the next reader would begin at the end
  // and find nothing.
  EXPECT_EQ(blob->Position(), 0);

  // Without a file the contents go to a temporary file, whose name is the answer.
  call = Call(column.Get(), "SaveToFile", DISPATCH_METHOD);
  ASSERT_EQ(call.hr, S_OK) << call.description;
  const std::filesystem::path temporary(call.result.ToString());
  EXPECT_EQ(temporary.filename().string().substr(0, 3), "col");
  EXPECT_EQ(temporary.extension(), ".dat");
  EXPECT_EQ(FileBytes(temporary.string()), bytes);

  // CompareToFile: equal bytes only; a prefix or a longer file differs.
  const struct {
    // The shortened and the lengthened copy catch a comparison that stops at the end of the
    // shorter side. Cutting one byte off is possible because Photo only picks a blob that is not
    // empty.
    std::string contents;
    bool same;
  } compared[] = {{bytes, true}, {bytes.substr(0, bytes.size() - 1), false}, {bytes + "x", false}};
  for (const auto& c : compared) {
    WriteFile(File("compare.bin"), c.contents);
    call = Call(column.Get(), "CompareToFile", DISPATCH_METHOD, {Variant(record), Variant(File("compare.bin"))});
    EXPECT_EQ(call.result.ToBool(), c.same) << c.contents.size();
  }
  // A file that does not exist counts as different and raises no error.
  EXPECT_FALSE(Call(column.Get(), "CompareToFile", DISPATCH_METHOD, {Variant(File("none.bin"))}).result.ToBool());

  // A column without blobs writes its cell's text.
  TGridManager& matters = OpenGrid(kMattersGrid, kMattersDataSet);
  TColumnComponent& name = ColumnNamed(matters, "matter_name");
  const std::string text_file = File("name.txt");
  // The row is given first and the file second; the temporary wrapper reference lives until the
  // whole call has returned.
  call = Call(ObjectOf(name).Get(), "SaveToFile", DISPATCH_METHOD, {Variant(1), Variant(text_file)});
  ASSERT_EQ(call.hr, S_OK) << call.description;
  EXPECT_EQ(FileBytes(text_file), matters.GetCellText(matters.GetColumnIndexOfComponent(name), 1));
}

TEST_P(ColumnObjectTest, LoadFromFileReplacesTheBlobAndAMissingFileLeavesItAsItWas) {
  TGridManager& grid = OpenGrid(kPeopleGrid, kPeopleDataSet);
  int record = -1;
  TColumnComponent& photo = Photo(grid, record);
  ASSERT_GE(record, 0);
  ComPtr<IDispatch> column = ObjectOf(photo);
  // A copy of the bytes, not a pointer to the stream, since a load may replace the stream. For the
  // same reason GetBlobStream is asked again after each call.
  const std::string before(static_cast<const char*>(photo.GetBlobStream(record)->Memory()),
                           static_cast<std::size_t>(photo.GetBlobStream(record)->Size()));

  // The load has to fail before the old blob is dropped: the error names the file, and the bytes
  // read afterwards equal `before`.
  TCall call = Call(column.Get(), "LoadFromFile", DISPATCH_METHOD, {Variant(record), Variant(File("gone.png"))});
  EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
  EXPECT_NE(call.description.find("gone.png"), std::string::npos) << call.description;
  TMemoryStream* kept = photo.GetBlobStream(record);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(kept->Memory()), static_cast<std::size_t>(kept->Size())), before);
  EXPECT_EQ(Call(column.Get(), "LoadFromFile", DISPATCH_METHOD).description, "You must specify a file path.");

  // The length 5 is needed because the first byte is zero and the string would otherwise be empty.
  // The bytes are 0, 1, 'n', 'e', 'w'; the escape \x01 ends there because 'n' is no hex digit.
  WriteFile(File("new.bin"), std::string("\x00\x01new", 5));
  call = Call(column.Get(), "LoadFromFile", DISPATCH_METHOD, {Variant(record), Variant(File("new.bin"))});
  ASSERT_EQ(call.hr, S_OK) << call.description;
  TMemoryStream* loaded = photo.GetBlobStream(record);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(loaded->Memory()), static_cast<std::size_t>(loaded->Size())),
            std::string("\x00\x01new", 5));
  EXPECT_TRUE(Call(column.Get(), "BlobHasData", DISPATCH_METHOD, {Variant(record)}).result.ToBool());
}

TEST_P(ColumnObjectTest, ObjectFromDataOpensTheHandlerOnTheBlob) {
  // Registers the handler under the "qvdesk" prefix. The first call below asks for it as
  // "qv98.TestBlobHandler" and still has to find it, while the second uses the registered name.
  ComServer().AddFactory(TComObjectFactory::For<TBlobHandler>(kBlobHandlerClsid, "qvdesk.TestBlobHandler", "test"));
  TGridManager& grid = OpenGrid(kPeopleGrid, kPeopleDataSet);
  int record = -1;
  TColumnComponent& photo = Photo(grid, record);
  ASSERT_GE(record, 0);
  grid.SetCurrentRecord(record);
  ComPtr<IDispatch> column = ObjectOf(photo);
  const std::string bytes(static_cast<const char*>(photo.GetBlobStream(record)->Memory()),
                          static_cast<std::size_t>(photo.GetBlobStream(record)->Size()));

  // Clears what another run may have left in the statics, so that `opened` can only hold bytes
  // read by the call below.
  TBlobHandler::opened.clear();
  TBlobHandler::refuse = false;
  // One text argument is the class, through the program's prefixes.
  TCall call = Call(column.Get(), "ObjectFromData", DISPATCH_METHOD, {Variant("qv98.TestBlobHandler")});
  ASSERT_EQ(call.hr, S_OK) << call.description;
  EXPECT_EQ(call.result.vt(), VT_DISPATCH);
  EXPECT_EQ(TBlobHandler::opened, bytes);

  // The object can still be created, but its Open now fails. The message repeats the class name as
  // the caller wrote it.
  TBlobHandler::refuse = true;
  call = Call(column.Get(), "ObjectFromData", DISPATCH_METHOD, {Variant(record), Variant("qvdesk.TestBlobHandler")});
  EXPECT_EQ(call.description, "The object qvdesk.TestBlobHandler seems to be incompatible with this content.");
  TBlobHandler::refuse = false;
  // A lone number is taken as the record, so the class is missing, whereas a lone text is taken as
  // the class.
  EXPECT_EQ(Call(column.Get(), "ObjectFromData", DISPATCH_METHOD, {Variant(record)}).description,
            "You must specify a class ID.");
}

TEST(ColumnReportTexts, IsoDatesCarryTheOffsetInForceThenAndReportTextsEscape) {
  const char* before = std::getenv("TZ");
  // Copied at once, since the pointer from getenv may no longer be valid after the setenv calls
  // below.
  const std::string saved = before ? before : "";
  const TDateTime january = EncodeDate(2026, 1, 15) + EncodeTime(9, 30, 5, 250);
  const TDateTime july = EncodeDate(2026, 7, 15) + EncodeTime(9, 30, 5, 250);
  // TZ offsets count westwards, so CET-1 means +01:00 and EST5 means -05:00. M3.5.0 to M10.5.0 is
  // the last Sunday of March to that of October, so July gets +02:00: the offset follows the date
  // formatted, not today. A zero offset is written Z, a date without time has neither time nor
  // offset, a time without date starts with T, and 0.0 gives an empty text.
  const struct {
    const char* tz;
    TDateTime value;
    const char* text;
  } dates[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", january, "2026-01-15T09:30:05.250+01:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", july, "2026-07-15T09:30:05.250+02:00"},
      {"EST5EDT,M3.2.0,M11.1.0", january, "2026-01-15T09:30:05.250-05:00"},
      {"IST-5:30", july, "2026-07-15T09:30:05.250+05:30"},
      {"UTC0", january, "2026-01-15T09:30:05.250Z"},
      {"UTC0", EncodeDate(2026, 1, 15), "2026-01-15"},
      {"CET-1", EncodeTime(9, 30, 0, 0), "T09:30:00.000"},
      {"UTC0", 0.0, ""},
  };
  for (const auto& c : dates) {
    setenv("TZ", c.tz, 1);
    // The C library must be told to read the changed variable, or the rows would be formatted in
    // the previous zone.
    tzset();
    EXPECT_EQ(FormatIsoDateTime(c.value), c.text) << c.tz;
  }
  // A variable that was not set is removed again and not set to "", because an empty TZ does not
  // mean the system's default zone.
  if (before)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();

  // `quoted` puts quotes around texts and dates but not around numbers or a plain null. With the
  // date flag a null becomes the word NULL, which is then quoted like a text. The date 4 March
  // 2026 comes out month first, as 03/04/2026.
  const struct {
    Variant value;
    bool date_flag, quoted;
    const char* text;
  } texts[] = {
      {Variant("a\r\nb"), false, true, "\"a\\r\\nb\""},
      {Variant("a\r\nb"), false, false, "a\\r\\nb"},
      {Variant("say \"hi\" \\ bye"), false, true, "\"say \\\"hi\\\" \\\\ bye\""},
      {Variant::Null(), false, true, "null"},
      {Variant::Null(), true, true, "\"NULL\""},
      {Variant::Null(), true, false, "NULL"},
      {Variant(42), false, true, "42"},
      {Variant::FromDate(EncodeDate(2026, 3, 4)), true, true, "\"03/04/2026\""},
  };
  for (const auto& c : texts) EXPECT_EQ(VariantToReportText(c.value, c.date_flag, c.quoted), c.text) << c.text;
}

// The caption's left edge as the report measures it: CaptionLeft less the width of the caption
// and ":" in the grid's label font.
int ExpectedCaptionLeft(TGridManager& grid, TColumnComponent& column) {
  // Uses the grid's own label font, since a width measured in another font would shift the
  // expected edge.
  const QFontMetrics metrics(grid.Fonts().LabelFont.font);
  // The measured width is capped at 9000. With a CaptionLeft of 300 and a caption 80 wide
  // including the colon, the edge lies at 220.
  return column.CaptionLeft() -
         std::min(9000, metrics.horizontalAdvance(QString::fromStdString(column.GetCaption() + ":")));
}

TEST_P(ColumnObjectTest, TheReportEngineReadsColumnsFromItsOwnThreadsWhileTheMainThreadWaits) {
  TGridManager& grid = OpenGrid(kMattersGrid, kMattersDataSet);
  // The report's value call names no record and reads the current one, so record 1 is chosen here
  // and its cell text expected below.
  grid.SetCurrentRecord(1);
  TColumnComponent& name = ColumnNamed(grid, "matter_name");
  // The report asks for the value as text, so the cell text is expected within quotes.
  const std::string expected_text = "\"" + grid.GetCellText(grid.GetColumnIndexOfComponent(name), 1) + "\"";
  TGridManager& people = OpenGrid(kPeopleGrid, kPeopleDataSet);
  TColumnComponent& photo = ColumnNamed(people, "photo");

  // Two engine threads measure captions of two grids at once, each through its own proxy.
  struct TEngine {
    ComPtr<IDispatch> proxy;
    int expected_left = 0;
    std::vector<std::int32_t> lefts;
    HRESULT asked = E_FAIL;
    BStr text, caption;
    HRESULT read = E_FAIL;
    TMainThreadWait wait;
  } engines[2];
  // Proxies and expected edges are prepared on the main thread before a second thread exists, so
  // the measurements here run undisturbed.
  engines[0].proxy = MakeMainThreadDispatch(ObjectOf(name).Get());
  engines[0].expected_left = ExpectedCaptionLeft(grid, name);
  engines[1].proxy = MakeMainThreadDispatch(ObjectOf(photo).Get());
  engines[1].expected_left = ExpectedCaptionLeft(people, photo);
  std::vector<std::thread> threads;
  for (TEngine& e : engines) {
    // Each thread works on its own element, taken by reference; the array outlives the threads
    // because they are joined before the function goes on to the checks.
    threads.emplace_back([&e] {
      ComPtr<report::IQvReportColumn> report;
      e.asked = e.proxy->QueryInterface(report::IQvReportColumn::kIID, report.PutVoid());
      if (SUCCEEDED(e.asked)) {
        // Twenty rounds give the two threads a chance to overlap, so that one grid's measurement
        // could disturb the other's if they shared state.
        for (int i = 0; i < 20; ++i) {
          std::int32_t left = 0;
          // A failed call adds nothing, so the list comes out shorter than 20 and the comparison
          // below fails.
          if (SUCCEEDED(report->CaptionLeftCoordinate(&left))) e.lefts.push_back(left);
        }
        e.read = report->CurrentValueAsString(VARIANT_FALSE, &e.text);
        report->Caption(&e.caption);
      }
      // Runs even when the interface was refused; otherwise the main thread would wait for this
      // engine for ever.
      e.wait.Finish();
    });
  }
  // The waits come before the joins: the proxies' calls are carried out on the main thread, and a
  // main thread blocked in join could not serve them.
  for (TEngine& e : engines) e.wait.Wait();
  for (std::thread& t : threads) t.join();
  for (const TEngine& e : engines) {
    ASSERT_EQ(e.asked, S_OK);
    EXPECT_EQ(e.lefts, std::vector<std::int32_t>(20, e.expected_left));
  }
  EXPECT_EQ(engines[0].read, S_OK);
  EXPECT_EQ(engines[0].text.str(), expected_text);
  EXPECT_EQ(engines[0].caption.str(), name.GetCaption());

  // Scripts do not see the report members by name.
  EXPECT_EQ(IdOf(ObjectOf(name).Get(), "CaptionLeftCoordinate"), DISPID_UNKNOWN);
}

TEST_P(ColumnObjectTest, TheControlGivesItsColumnAndTheWalkOverAGridGivesEveryColumn) {
  TGridManager& grid = OpenGrid(kMattersGrid, kMattersDataSet);
  TColumnComponent& name = ColumnNamed(grid, "matter_name");
  TQvEdit editor(&name, &Session());
  ComPtr<IDispatch> control = ObjectToDispatch(&editor);
  ASSERT_TRUE(control);
  EXPECT_EQ(AutoObjectOfDispatch(control.Get())->GetClassName().substr(0, 8), "Control(");
  TCall call = Call(control.Get(), "Column", DISPATCH_PROPERTYGET);
  ASSERT_EQ(call.hr, S_OK) << call.description;
  // The same pointer as the column's own wrapper, so a script gets one identity whichever way it
  // reaches the column.
  EXPECT_EQ(call.result.pdispVal(), ObjectOf(name).Get());
  TQvEdit outside(nullptr, &Session());
  call = Call(ObjectToDispatch(&outside).Get(), "Column", DISPATCH_PROPERTYGET);
  EXPECT_EQ(call.hr, S_OK);
  // An editor without a column is no error; the result may be a null object or no object at all.
  EXPECT_EQ(call.result.vt() == VT_DISPATCH ? call.result.pdispVal() : nullptr, nullptr);

  ComPtr<IEnumVARIANT> walk = MakeEnumColumns(grid);
  ASSERT_GE(grid.GetColumnCount(), 3);
  Variant pair[2];
  // Starts at a value Next would not give, so the 0 below proves that Next wrote it.
  ULONG fetched = 7;
  // A request for two items is refused whole: nothing is fetched, and the walk does not move on,
  // as the loop below still sees the first column.
  EXPECT_EQ(walk->Next(2, pair, &fetched), S_FALSE) << "one at a time only";
  EXPECT_EQ(fetched, 0u);
  EXPECT_TRUE(pair[0].IsEmpty());
  std::vector<IDispatch*> seen;
  Variant item;
  while (walk->Next(1, &item, &fetched) == S_OK) {
    EXPECT_EQ(fetched, 1u);
    // Raw pointers suffice for the comparison: once `item` lets go, the wrapper is only deferred,
    // and ObjectToDispatch hands out the same one again.
    seen.push_back(item.pdispVal());
    item.Clear();
  }
  ASSERT_EQ(static_cast<int>(seen.size()), grid.GetColumnCount());
  for (int i = 0; i < grid.GetColumnCount(); ++i)
    EXPECT_EQ(seen[static_cast<std::size_t>(i)], ObjectToDispatch(grid.GetColumnComponent(i)).Get()) << i;
  // A clone starts again at the first column; Skip has no bound, the Next after it ends.
  ComPtr<IEnumVARIANT> again;
  // `walk` stands at its end here, yet the clone begins at the first column: the position is not
  // copied.
  ASSERT_EQ(walk->Clone(again.Put()), S_OK);
  ASSERT_EQ(again->Next(1, &item, &fetched), S_OK);
  EXPECT_EQ(item.pdispVal(), seen[0]);
  item.Clear();
  ASSERT_EQ(walk->Reset(), S_OK);
  // Skipping ten past the last column still succeeds; the end only shows at the following Next.
  EXPECT_EQ(walk->Skip(static_cast<ULONG>(grid.GetColumnCount()) + 10), S_OK);
  EXPECT_EQ(walk->Next(1, &item, &fetched), S_FALSE);
}

}  // namespace qv::test
