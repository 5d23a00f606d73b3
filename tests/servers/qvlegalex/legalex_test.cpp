// The court-rule timeline server: the text splitters, the table object, the import object over
// a stand-in Legalex library (timelines, parents, dates, codes), and the deliverable library
// created through its class factory with and without the Legalex library beside it.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/class_factory.h"
#include "platform/com/error_info.h"
#include "platform/rtl/date_time.h"
#include "servers/qvlegalex/legalex_array.h"
#include "servers/qvlegalex/legalex_eng.h"
#include "servers/qvlegalex/legalex_import.h"
#include "tests/support/scratch_folder.h"

namespace qv::qvlegalex {
namespace {

using ::qvlegalex_tlb::ILegalExArray;
using ::qvlegalex_tlb::ILegalExImport;

// The description of this thread's error info (what a script sees of a failed call).
std::string LastError() {
  // Without an error object the answer is an empty text, so a comparison with an expected message
  // fails instead of following a null pointer.
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK || !info) return {};
  std::string text;
  info->GetDescription(&text);
  return text;
}

// The cast to the implementing class is unchecked, so `array` has to be a TLegalExArray. A null
// array gives the same empty list as an array without rows; a test that must tell them apart
// checks for null first, as TimeLine does.
std::vector<std::string> RowsOf(ILegalExArray* array) {
  std::vector<std::string> rows;
  if (!array) return rows;
  return static_cast<TLegalExArray*>(array)->Rows();
}

// The separator is added once the text has something in it, so inner and last empty parts show but
// leading ones do not: {"a", "", "b"} gives "a||b", while {"", "a"} gives just "a".
std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "|") + part;
  return text;
}

// Every text goes through both splitters, so a case also shows that the line splitter leaves tabs
// alone and the field splitter leaves line breaks alone.
TEST(LegalexText, SplittersKeepInnerEmptyPartsAndDropAnEmptyLastOne) {
  struct Case {
    // A std::string and not a char pointer, because one case carries a zero byte inside its text.
    std::string text;
    const char* lines;
    const char* fields;
  };
  // In "a\tb\t" the empty part after the last tab is dropped, giving "a|b"; had it been kept,
  // Joined would show "a|b|". The seven-byte case has a zero byte after "b", and both splitters
  // stop there, so "c" and "d" never appear.
  const Case cases[] = {
      {"a\r\n\r\nb", "a||b", "a\r\n\r\nb"}, {"a\r\nb\r\n", "a|b", "a\r\nb\r\n"},           {"a\t\tc", "a\t\tc", "a||c"},
      {"a\tb\t", "a\tb\t", "a|b"},          {std::string("a\tb\0c\td", 7), "a\tb", "a|b"}, {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Joined(SplitLines(c.text)), c.lines);
    // The old entry must be gone afterwards: SplitFields replaces what the vector held, even when
    // the text is empty and yields no fields.
    std::vector<std::string> fields{"old"};
    SplitFields(c.text, '\t', fields);
    EXPECT_EQ(Joined(fields), c.fields);
  }
}

class LegalexArrayTest : public ::testing::Test {
protected:
  // The object is made as its class and handed out by its interface; the reference taken by
  // QueryInterface keeps it alive once the local pointer is released.
  ComPtr<ILegalExArray> Array(std::vector<std::string> rows) {
    ComPtr<TLegalExArray> array = MakeComObject<TLegalExArray>(std::move(rows));
    ComPtr<ILegalExArray> face;
    array->QueryInterface(ILegalExArray::kIID, face.PutVoid());
    return face;
  }
  // Item of `row` and `column` as text, or "error: <description>".
  static std::string Item(ILegalExArray* array, std::int32_t row, const Variant& column) {
    // A failed call becomes text with a prefix, so one table can hold both values and expected
    // messages.
    BStr value;
    if (FAILED(array->get_Item(row, column, &value))) return "error: " + LastError();
    return value.str();
  }
};

TEST_F(LegalexArrayTest, ItemsColumnsAndFindFollowTheRowsTabs) {
  ComPtr<ILegalExArray> array = Array({"a\t\tc", "a\tb\t", "", "ABC\t12\tx"});
  struct Case {
    std::int32_t row;
    Variant column;
    const char* expected;
  };
  // Row 0 has the cells "a", "" and "c"; column 7 lies past them and reads as empty, not as an
  // error. A column given as text is a name even when it looks like a number, so "1" is undefined.
  // Row 99 with an unknown name reports the name, which shows that the column is resolved before
  // the row's upper bound is checked. That bound is the last row index, 3 for these four rows.
  const Case cases[] = {
      {0, Variant(0), "a"},
      {0, Variant(1), ""},
      {0, Variant(2), "c"},
      {0, Variant(7), ""},
      {3, Variant("1"), "error: Column name 1 undefined."},
      {-1, Variant(0), "error: Invalid Row less than zero"},
      {0, Variant(-1), "error: Invalid Column less than zero"},
      {4, Variant(0), "error: Invalid Row higher than 3"},
      {99, Variant("Nowhere"), "error: Column name Nowhere undefined."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + " " + c.column.ToString());
    EXPECT_EQ(Item(array.Get(), c.row, c.column), c.expected);
  }
  // The counts follow the splitter's rule: "a\t\tc" has three columns, "a\tb\t" two, and the empty
  // row none.
  std::int32_t count = 0;
  EXPECT_EQ(array->get_ColumnCount(0, &count), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(array->get_ColumnCount(1, &count), S_OK);
  EXPECT_EQ(count, 2) << "an empty last column does not count";
  EXPECT_EQ(array->get_ColumnCount(2, &count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(FAILED(array->get_ColumnCount(4, &count)));
  EXPECT_EQ(LastError(), "Invalid Row higher than 3");
  // Row 3 is "ABC", "12", "x": column 1 converts, and column 2 fails with the conversion's own
  // message, which quotes the cell.
  std::int32_t number = 0;
  EXPECT_EQ(array->get_ItemAsInt(3, Variant(1), &number), S_OK);
  EXPECT_EQ(number, 12);
  EXPECT_TRUE(FAILED(array->get_ItemAsInt(3, Variant(2), &number)));
  EXPECT_EQ(LastError(), "'x' is not a valid integer value");

  // It starts at a value no search here answers, so the first check proves that Find wrote it. A
  // search without a match succeeds with -1, whereas a negative column is a failure.
  std::int32_t index = 7;
  EXPECT_EQ(array->Find(Variant(0), BStr("abc"), &index), S_OK);
  EXPECT_EQ(index, 3) << "letters compare without case";
  EXPECT_EQ(array->Find(Variant(1), BStr("b"), &index), S_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(array->Find(Variant(0), BStr("zzz"), &index), S_OK);
  EXPECT_EQ(index, -1);
  EXPECT_TRUE(FAILED(array->Find(Variant(-2), BStr("a"), &index)));
  EXPECT_EQ(index, -1);
  EXPECT_EQ(LastError(), "Invalid SearchCol is less than zero");
}

TEST_F(LegalexArrayTest, ColumnNamesNameOneColumnEachWithoutRegardToCase) {
  // One row with four different cells, so the value read back tells which column a name led to:
  // "z" means column 2.
  ComPtr<ILegalExArray> array = Array({"x\ty\tz\tw"});
  EXPECT_EQ(array->put_ColumnName(2, BStr("Date")), S_OK);
  EXPECT_EQ(array->put_ColumnName(2, BStr("date")), S_OK) << "the same name on the same column changes nothing";
  EXPECT_TRUE(FAILED(array->put_ColumnName(3, BStr("Date"))));
  EXPECT_EQ(LastError(), "Column 2 is already defined as Date");
  // A second name is added beside the first and does not replace it: column 2 now answers to both
  // "Date" and "Code", as the next lookup by "DATE" shows.
  EXPECT_EQ(array->put_ColumnName(2, BStr("Code")), S_OK);
  EXPECT_EQ(Item(array.Get(), 0, Variant("DATE")), "z");
  BStr name;
  EXPECT_EQ(array->get_ColumnName(2, &name), S_OK);
  EXPECT_EQ(name, "Code") << "the name that sorts first";
  std::int32_t index = 0;
  // Find takes a column name as well as a number, and both the name and the sought text match
  // without regard to case.
  EXPECT_EQ(array->Find(Variant("code"), BStr("Z"), &index), S_OK);
  EXPECT_EQ(index, 0);
  // The refused attempt to call column 3 "Date" left nothing behind, so that column still has no
  // name.
  EXPECT_TRUE(FAILED(array->get_ColumnName(3, &name)));
  EXPECT_EQ(LastError(), "No name assigned to this column yet.");
  EXPECT_EQ(array->ClearColumnNames(), S_OK);
  EXPECT_EQ(Item(array.Get(), 0, Variant("Date")), "error: Column name Date undefined.");
}

TEST_F(LegalexArrayTest, RowFilesKeepTheRowsAndReadEveryLineBreak) {
  testing_support::TScratchFolder folder;
  const std::string path = folder.Path() + "/rows.txt";
  // The empty row in the middle and the two-byte UTF-8 letters are what a careless round trip
  // would lose.
  ComPtr<ILegalExArray> array = Array({"F\tSERVE\tServe", "", "H\t\xC3\xA9t\xC3\xA9"});
  ASSERT_EQ(array->WriteToFile(BStr(path)), S_OK);
  // The bytes are compared as they lie in the file: each row, the last one too, ends with CR LF,
  // an empty row is a bare CR LF, and the text stays UTF-8 with nothing put before it.
  std::ifstream written(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}),
            "F\tSERVE\tServe\r\n\r\nH\t\xC3\xA9t\xC3\xA9\r\n");
  // It starts with a row of its own to show that reading replaces the rows and does not append to
  // them.
  ComPtr<ILegalExArray> again = Array({"old"});
  ASSERT_EQ(again->ReadFromFile(BStr(path)), S_OK);
  EXPECT_EQ(RowsOf(again.Get()), RowsOf(array.Get()));

  struct Case {
    std::string bytes;
    std::vector<std::string> rows;
  };
  // CR, LF and CR LF each count as one break, and a break at the very end adds no empty row. In
  // the nine-byte case a zero byte follows "b" and ends the reading, so "c" and "d" are dropped.
  // The single byte E9 is not valid UTF-8 and comes back as the two-byte form of the same letter.
  const Case cases[] = {
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"a\r\n", {"a"}},
      {"a\n\nb", {"a", "", "b"}},
      {std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
      {"caf\xE9", {"caf\xC3\xA9"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(ReadRowFile(c.bytes), c.rows);
  }
  EXPECT_TRUE(FAILED(again->ReadFromFile(BStr(folder.Path() + "/missing.txt"))));
  EXPECT_NE(LastError().find("missing.txt"), std::string::npos);
  EXPECT_EQ(RowsOf(again.Get()), RowsOf(array.Get())) << "a failed read leaves the rows";
}

// The import object over the stand-in library and the fixture's timelines: CIV-30 has parent
// CIV-BASE, whose parent is CIV-ROOT; LOOP-A and LOOP-B name each other; ORPHAN names a
// parent that is not there.
class LegalexImportTest : public ::testing::Test {
protected:
  // The import object connects to the library while it is being made, so the folder set by
  // library_ must already be in force; as a member it is constructed before SetUp runs.
  void SetUp() override {
    ComPtr<TLegalExImport> object = MakeComObject<TLegalExImport>();
    object->QueryInterface(ILegalExImport::kIID, import_.PutVoid());
    ASSERT_EQ(import_->put_Path(BStr(QV_LEGALEX_FIXTURE)), S_OK);
  }
  // The timeline's rows, "null" for a null answer, or "error: <description>".
  std::string TimeLine(const char* code, int flags) {
    // An unknown code succeeds with a null array, while a known timeline without rows of the kinds
    // asked gives an empty one. The two must read differently here: "null" against "".
    ComPtr<ILegalExArray> array;
    if (FAILED(import_->GetTimeLine(BStr(code), flags, array.Put()))) return "error: " + LastError();
    if (!array) return "null";
    std::string text;
    for (const std::string& row : RowsOf(array.Get())) text += (text.empty() ? "" : " | ") + row;
    // Tabs become blanks to keep the expected texts readable; a record with an empty key therefore
    // shows two blanks in a row, as in "F  Courtesy copy".
    for (char& c : text)
      if (c == '\t') c = ' ';
    return text;
  }
  // Declared before import_ so that it is destroyed after it: the folder override outlasts the
  // object that uses it.
  TLegalexLibraryFolderForTesting library_{std::string(QV_FAKE_LEGALEX_FOLDER)};
  ComPtr<ILegalExImport> import_;
};

TEST_F(LegalexImportTest, TimelinesKeepTheRecordKindsTheFlagsAsk) {
  struct Case {
    const char* code;
    int flags;
    const char* rows;
  };
  // The flags add up: 2 keeps TL records, 4 keeps F, 8 keeps H, and 1 merges in the parents. So 14
  // is all three kinds of the timeline itself, and 15 is the same with its parents. ORPHAN shows
  // the difference: with 14 its parent is never looked for, with 15 the absent parent fails the
  // whole request. The fake library compares codes exactly, so "civ-30" has to reach it in
  // capitals.
  const Case cases[] = {
      {"CIV-30", 0, ""},
      {"CIV-30", 8, "H 2024-01-01 New Year"},
      {"CIV-30", 2, "TL CIV-30 Answer due"},
      {"CIV-30", 14,
       "TL CIV-30 Answer due | F SERVE Serve the complaint | F ANSWER File the answer | F  Courtesy copy | "
       "H 2024-01-01 New Year"},
      {"civ-30", 4, "F SERVE Serve the complaint | F ANSWER File the answer | F  Courtesy copy"},
      // Flattened: the child's keys win, "UP" never comes, an empty key always does, and the
      // nearer parent's NOTICE wins over the root's; the parents' H records are not taken.
      {"CIV-30", 15,
       "TL CIV-30 Answer due | F SERVE Serve the complaint | F ANSWER File the answer | F  Courtesy copy | "
       "H 2024-01-01 New Year | F NOTICE Notice of appearance | F  Base copy | F APPEAL Notice of appeal"},
      {"NO-SUCH", 15, "null"},
      {"ORPHAN", 14, "F O1 From orphan"},
      {"ORPHAN", 15, "error: Unable to load timeline MISSING in AddParent (not found)"},
      // A chain of parents that comes back to a timeline already merged ends there.
      {"LOOP-A", 15, "F A1 From a | F B1 From b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.flags));
    EXPECT_EQ(TimeLine(c.code, c.flags), c.rows);
    // Checked after failed requests and null answers as well, so those paths have to let go of the
    // library too.
    EXPECT_EQ(LegalexEntries().SubLoadTimeline1, nullptr) << "the library is freed after every request";
  }
}

TEST_F(LegalexImportTest, DatesCodesAndPathComeFromTheDataFolder) {
  Variant date;
  ASSERT_EQ(import_->get_ReleaseDate(&date), S_OK);
  EXPECT_EQ(date.vt(), VT_DATE);
  EXPECT_DOUBLE_EQ(date.date(), EncodeDate(2024, 3, 15));
  Variant file_date;
  ASSERT_EQ(import_->get_FileDate(&file_date), S_OK);
  EXPECT_EQ(file_date.vt(), VT_DATE);
  // The file's own time depends on when the fixture was written to disk, so only a lower bound can
  // be tested.
  EXPECT_GT(file_date.date(), EncodeDate(2020, 1, 1));

  ComPtr<ILegalExArray> codes;
  ASSERT_EQ(import_->GetCodes(codes.Put()), S_OK) << "codes.dat is found without regard to case";
  EXPECT_EQ(RowsOf(codes.Get()),
            (std::vector<std::string>{"CIV-30\tCivil answer", "CIV-BASE\tCivil base", "LOOP-A\tLoop a"}));

  // A folder without TL.DAT is refused, yet the path is stored all the same. The failures that
  // follow depend on this: they come from the empty folder, not from the fixture's.
  testing_support::TScratchFolder empty;
  EXPECT_TRUE(FAILED(import_->put_Path(BStr(empty.Path()))));
  EXPECT_EQ(LastError(), "Unable find TL.DAT in specified path.");
  BStr path;
  EXPECT_EQ(import_->get_Path(&path), S_OK);
  EXPECT_EQ(path.str(), empty.Path()) << "the value stays stored";
  EXPECT_EQ(import_->get_FileDate(&file_date), E_FAIL);
  EXPECT_TRUE(FAILED(import_->GetCodes(codes.Put())));
  EXPECT_EQ(LastError(), "Unable to find Codes.dat file.");
  EXPECT_TRUE(FAILED(import_->get_ReleaseDate(&date)));
  EXPECT_EQ(LastError(), "Unable to retrieve release date from TL.DAT");

  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // read. The path needs no second setting. The library hands on 30 February as plain numbers, and
  // it is the encoding of the date that refuses them.
  std::ofstream(empty.Path() + "/TL.DAT", std::ios::binary) << "RELEASE\t2023\t2\t30\r\n";
  EXPECT_TRUE(FAILED(import_->get_ReleaseDate(&date)));
  EXPECT_EQ(LastError(), "Invalid argument to date encode");
}

TEST(LegalexLibrary, AMissingLibraryOrEntryPointFailsWithItsMessage) {
  {
    // The inner block ends this override before the next one is set up.
    TLegalexLibraryFolderForTesting none(std::nullopt);
    // The inner handler checks the message and throws again, because EXPECT_THROW itself looks at
    // nothing but the type.
    EXPECT_THROW(
        {
          try {
            MakeComObject<TLegalExImport>();
          } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Unable to connect to LegalEx DLL.");
            throw;
          }
        },
        Exception);
  }
  // This build of the fake library lacks the release date function. The object can still be made,
  // and the gap shows when that function is needed.
  TLegalexLibraryFolderForTesting without(std::string(QV_FAKE_LEGALEX_WITHOUT_RELEASE_DATE_FOLDER));
  ComPtr<TLegalExImport> object = MakeComObject<TLegalExImport>();
  ComPtr<ILegalExImport> import;
  object->QueryInterface(ILegalExImport::kIID, import.PutVoid());
  import->put_Path(BStr(QV_LEGALEX_FIXTURE));
  Variant date;
  EXPECT_TRUE(FAILED(import->get_ReleaseDate(&date)));
  EXPECT_EQ(LastError(), "The LegalEx DLL has no entry point _lxTLSubGetReleaseDate.");
  ComPtr<ILegalExArray> rows;
  EXPECT_EQ(import->GetTimeLine(BStr("CIV-30"), 2, rows.Put()), S_OK) << "the other entry point still works";
}

// The deliverable, created through its class factory as a script's creation does: it loads
// the Legalex library from its own folder.
TEST(LegalexLibrary, TheServerLibraryFindsTheLegalexLibraryBesideItself) {
  testing_support::TScratchFolder with_library;
  testing_support::TScratchFolder without_library;
  namespace fs = std::filesystem;
  // Copies in separate folders are separate files to the loader, so the second case loads its own
  // module and looks for the Legalex library in its own folder.
  fs::copy_file(QV_LEGALEX_SERVER, with_library.Path() + "/libqvlegalex.so");
  fs::copy_file(QV_FAKE_LEGALEX_LIBRARY, with_library.Path() + "/" + kLegalexLibraryName);
  fs::copy_file(QV_LEGALEX_SERVER, without_library.Path() + "/libqvlegalex.so");
  struct Case {
    std::string folder;
    HRESULT array_hr;
    HRESULT import_hr;
  };
  // The array object does not need the Legalex library and is created in both folders; the import
  // object fails where the library is absent.
  const Case cases[] = {{with_library.Path(), S_OK, S_OK}, {without_library.Path(), S_OK, E_FAIL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // RTLD_NOW resolves the symbols at once, so an unresolved one fails here and not in the middle
    // of a call; RTLD_LOCAL keeps the module's symbols out of later lookups.
    void* module = dlopen((c.folder + "/libqvlegalex.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using TGetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
    auto get_class_object = reinterpret_cast<TGetClassObject>(dlsym(module, "DllGetClassObject"));
    ASSERT_NE(get_class_object, nullptr);
    for (const auto& [clsid, expected] : {std::pair{::qvlegalex_tlb::CLSID_LegalExArray, c.array_hr},
                                          std::pair{::qvlegalex_tlb::CLSID_LegalExImport, c.import_hr}}) {
      // Both pointers live inside the loop, so they are released before dlclose unloads the code
      // that their Release calls run.
      ComPtr<IClassFactory> factory;
      // The factory is handed out even when its object cannot be made; the failure belongs to
      // CreateInstance.
      ASSERT_EQ(get_class_object(clsid, IClassFactory::kIID, factory.PutVoid()), S_OK);
      ComPtr<IDispatch> object;
      EXPECT_EQ(factory->CreateInstance(nullptr, IDispatch::kIID, object.PutVoid()), expected);
      if (FAILED(expected)) {
        // The error text is set inside the loaded module and read here, so the two must share the
        // thread's error info.
        EXPECT_EQ(LastError(), "Unable to connect to LegalEx DLL.");
      }
    }
    dlclose(module);
  }
}

}  // namespace
}  // namespace qv::qvlegalex
