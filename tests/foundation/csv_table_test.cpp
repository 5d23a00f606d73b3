#include "foundation/csv_table.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/rtl/exceptions.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

using testing_support::FileBytes;

TEST(CSVTable, SetCellGrowsHeaderRowsAndTheRow) {
  TCSVFile table;
  table.SetCell(3, 2, "x");
  EXPECT_EQ(table.FieldCount(), 3);
  EXPECT_EQ(table.RowCount(), 2);
  for (int column = 1; column <= 3; ++column) EXPECT_EQ(table.FieldName(column), "");
  EXPECT_EQ(table.GetCell(3, 2), "x");
  EXPECT_EQ(table.GetCell(1, 1), "");
  EXPECT_EQ(TCSVFile::CommaText({"", "", "x"}), ",,x");
}

TEST(CSVTable, AbsentCellsReadEmptyAndNumbersBelowOneFail) {
  TCSVFile table;
  table.AddFieldValue("Name", "Smith");
  table.AddField("Type");
  table.AddField("Amount");
  table.SetCell(1, 2, "Jones");  // row 2 has one cell of three
  EXPECT_EQ(table.GetCell(3, 2), "");
  EXPECT_EQ(table.GetCell(2, 1), "");
  EXPECT_EQ(table.GetCell(4, 1), "");
  EXPECT_EQ(table.GetCell(1, 3), "");
  EXPECT_EQ(table.FieldName(4), "");
  EXPECT_EQ(table.FieldIndex("aMOUNT"), 2);
  EXPECT_EQ(table.FieldIndex("Sum"), -1);
  EXPECT_THROW(table.GetCell(0, 1), EListError);
  EXPECT_THROW(table.GetCell(1, 0), EListError);
  EXPECT_THROW(table.SetCell(0, 1, "x"), EListError);
  EXPECT_THROW(table.FieldName(0), EListError);
  EXPECT_EQ(table.FieldCount(), 3);
}

TEST(CSVTable, CommaTextQuotesWhatWouldBreakTheLine) {
  struct Case {
    std::vector<std::string> entries;
    const char* text;
  } cases[] = {
      {{"a b", "plain"}, "\"a b\",plain"},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"a,b", "tab\there", "line\r\n"}, "\"a,b\",\"tab\there\",\"line\r\n\""},
      {{""}, "\"\""},
      {{"", ""}, ","},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TCSVFile::CommaText(c.entries), c.text);
}

TEST(CSVTable, SaveWritesTheGoldenFileAndNamesAFileItCannotWrite) {
  testing_support::TScratchFolder folder;
  TCSVFile table;
  table.AddFieldValue("Name", "Smith");
  table.AddFieldValue("Matter Type", "say \"hi\"");
  table.AddField("Amount");
  table.SetCell(3, 1, "");
  table.SetCell(1, 2, "a,b");
  table.SetCell(3, 2, "12");
  table.SetCell(1, 3, "");
  table.FileName = folder.Path() + "/out.csv";
  std::ofstream(table.FileName) << "an older and much longer content that must go";
  table.Save();
  EXPECT_EQ(FileBytes(table.FileName), FileBytes(std::string(QV_FOUNDATION_TEST_DATA) + "/csv_table_golden.csv"));

  table.FileName = folder.Path() + "/missing/out.csv";
  try {
    table.Save();
    ADD_FAILURE();
  } catch (const EStreamError& e) {
    EXPECT_NE(e.Message().find("missing/out.csv"), std::string::npos) << e.Message();
  }
}

}  // namespace
}  // namespace qv
