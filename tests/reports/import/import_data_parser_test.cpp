/*
 * Runs the text, CSV, Excel and dBASE import parsers against the eight-field grid of
 * TImportTestTarget and checks the review table, the error list and the returned verdict. Most
 * tests put bytes into a memory stream, pass it to ParseStream and read the cells back through
 * DataOf; Parse is called where the file name matters. The verdict speaks for the layout of the
 * file: a bad cell is marked in the table and listed, yet ParseStream still returns true. The
 * import date order outlives a parser, so a test that sets it holds a guard that puts it back.
 */
#include "reports/import/import_data_parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/format_settings.h"
#include "reports/import/import_date.h"
#include "tests/reports/import/import_test_target.h"

namespace qv {
namespace {

using Rows = std::vector<std::vector<std::string>>;

std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // Writing leaves the position at the end of the stream; without the rewind a parser would find
  // nothing to read.
  stream->SetPosition(0);
  return stream;
}

// The data cells of the review table, without the record-number column.
Rows DataOf(const TImportDataParser& parser) {
  Rows rows;
  const TImportReviewTable& review = parser.Review();
  // Rows 0 to 2 hold the caption, field and type of each column, so the first record stands in row
  // 3, which other tests read directly as Cell(1, 3).
  for (int row = TImportReviewTable::kFixedRows; row < review.RowCount(); ++row) {
    std::vector<std::string> cells;
    for (int col = 1; col < review.ColCount(); ++col) cells.emplace_back(review.Cell(col, row));
    rows.push_back(cells);
  }
  return rows;
}

// googletest builds a new fixture for each test, so a test may change the target, as the
// long-field test does, without affecting the next one.
class ImportParserTest : public ::testing::Test {
protected:
  test::TImportTestTarget target;
};

// A header finds its field by name or by caption, whatever its case and with underscores or joined
// words split: "Case_Number" and "clientName" meet the captions "Case Number" and "Client Name".
// Row 1 then shows the field's own name after a caption match, but keeps the header's spelling
// after a name match, hence "PRIORITY" and not "priority".
TEST_F(ImportParserTest, HeaderNamesFindFieldsAndCaptions) {
  TTextDataParser parser("matters.txt", target, "|", "\r\n");
  const auto stream = StreamOf("Case_Number|clientName|PRIORITY|Docket No\r\n");
  EXPECT_TRUE(parser.ParseStream(*stream));
  const TImportReviewTable& review = parser.Review();
  ASSERT_EQ(review.ColCount(), 5);
  const Rows header = {{"Case Number", "matter_no", "String (10)"},
                       {"Client Name", "client", "String (20)"},
                       {"Priority", "PRIORITY", "Smallint"},
                       {"Docket No", "Docket No", "Missing"}};
  for (int col = 1; col < 5; ++col) {
    EXPECT_EQ((std::vector<std::string>{std::string(review.Cell(col, 0)), std::string(review.Cell(col, 1)),
                                        std::string(review.Cell(col, 2))}),
              header[col - 1]);
  }
  // Each entry is a position in the grid, with -1 for a header that matches nothing. Such a column
  // is listed as an error but does not turn the verdict to false.
  EXPECT_EQ(parser.TargetColumns(), (std::vector<int>{0, 1, 2, -1}));
  EXPECT_EQ(parser.ErrorList(),
            (std::vector<std::string>{
                "Cannot determine data format for column Docket No. Column is missing from the grid."}));
}

// One file, its delimiters and the expected outcome. Result is what ParseStream returns, and Data
// holds the cells as they stand after the parse, fitted to the width of the header.
struct TReadCase {
  const char* Name;
  std::string Bytes;
  std::string Field;
  std::string Record;
  std::string FirstLine;
  bool Result;
  Rows Data;
  std::vector<std::string> Errors;
};

TEST_F(ImportParserTest, ReadsRecordsAndJudgesTheFile) {
  const std::string varying =
      "There was a varying number of fields for some records. Is the Field Delimiter correct? Or maybe the delimiter "
      "exists in certain fields (like memos) as regular characters.";
  // The header sets the number of columns. With two columns, "A1|Smith|x" loses its third field
  // and a lone "A1" gets an empty second cell; both keep their row but make the verdict false. A
  // header of one column followed by a wider record gives the check-first-line message instead of
  // the varying-fields one. Empty names at the end of the header add no columns, so
  // "matter_no|client||" counts as two and a record with the same empty tail still agrees.
  const std::vector<TReadCase> cases = {
      {"consistent",
       "matter_no|client\r\nA1|Smith\r\nA2|Jones\r\n",
       "|",
       "\r\n",
       "",
       true,
       {{"A1", "Smith"}, {"A2", "Jones"}},
       {}},
      {"one field more than the header",
       "matter_no|client\r\nA1|Smith|x\r\n",
       "|",
       "\r\n",
       "",
       false,
       {{"A1", "Smith"}},
       {varying}},
      {"one field less than the header", "matter_no|client\r\nA1\r\n", "|", "\r\n", "", false, {{"A1", ""}}, {varying}},
      {"header of one column",
       "matter_no\r\nA1|Smith\r\n",
       "|",
       "\r\n",
       "",
       false,
       {{"A1"}},
       {"Found only one column on first record. Did you forget to set Check First Line?"}},
      {"blank lines between records",
       "matter_no|client\r\n\r\nA1|Smith\r\n\r\n\r\nA2|Jones",
       "|",
       "\r\n",
       "",
       true,
       {{"A1", "Smith"}, {"A2", "Jones"}},
       {}},
      {"CR LF blank lines under an LF record delimiter",
       "matter_no|client\nA1|Smith\n\r\n\r\nA2|Jones\n",
       "|",
       "\n",
       "",
       true,
       {{"A1", "Smith"}, {"A2", "Jones"}},
       {}},
      {"a lone CR at the end", "matter_no|client\r\nA1|Smith\r", "|", "\r\n", "", true, {{"A1", "Smith"}}, {}},
      {"two-character field delimiter",
       "matter_no<>client\r\nA1<>Sm>ith\r\n",
       "<>",
       "\r\n",
       "",
       true,
       {{"A1", "Sm>ith"}},
       {}},
      {"empty header names at the end",
       "matter_no|client||\r\nA1|Smith||\r\n",
       "|",
       "\r\n",
       "",
       true,
       {{"A1", "Smith"}},
       {}},
      {"first line matched",
       "EXPORT V2\r\nmatter_no|client\r\nA1|Smith\r\n",
       "|",
       "\r\n",
       "EXPORT V2",
       true,
       {{"A1", "Smith"}},
       {}},
      {"first line mismatched",
       "EXPORT V3\r\nmatter_no|client\r\nA1|Smith\r\n",
       "|",
       "\r\n",
       "EXPORT V2",
       false,
       {},
       {"First line does not match specification."}},
      {"header without records", "matter_no|client\r\n", "|", "\r\n", "", true, {}, {}},
  };
  for (const TReadCase& c : cases) {
    TTextDataParser parser("file.txt", target, c.Field, c.Record, c.FirstLine);
    // A block this small makes names, fields and delimiters run across several reads, so the cases
    // also cover the joins between blocks.
    parser.BlockSize = 5;
    const auto stream = StreamOf(c.Bytes);
    EXPECT_EQ(parser.ParseStream(*stream), c.Result) << c.Name;
    // The cells of a failed parse are compared only where the case lists some. The mismatched
    // first line therefore checks just the verdict and the message, while the header without
    // records still proves that the table has no data rows.
    if (c.Result || !c.Data.empty()) {
      EXPECT_EQ(DataOf(parser), c.Data) << c.Name;
    }
    EXPECT_EQ(parser.ErrorList(), c.Errors) << c.Name;
  }
}

TEST_F(ImportParserTest, ReadsAFieldLongerThanTheBuffer) {
  // The client field normally takes 20 characters; without the larger size the long text would be
  // marked as too long and the comparison would fail on the marker.
  target.Fields[1].Size = 100000;
  // 71680 characters, all of which must come back in one cell.
  const std::string big(70 * 1024, 'q');
  TTextDataParser parser("file.txt", target, "|", "\r\n");
  const auto stream = StreamOf("matter_no|client\r\nA1|" + big + "\r\n");
  EXPECT_TRUE(parser.ParseStream(*stream));
  EXPECT_EQ(DataOf(parser), (Rows{{"A1", big}}));
}

TEST_F(ImportParserTest, UnreadableFileRaisesItsOpenError) {
  TTextDataParser parser("/nonexistent/folder/file.txt", target, "|", "\r\n");
  // Parse opens the file by its name, unlike ParseStream, and a failed open reaches the caller as
  // an exception instead of an entry in ErrorList.
  EXPECT_THROW(parser.Parse(), EFOpenError);
}

TEST_F(ImportParserTest, ReadsAFileAndReportsProgress) {
  // The inner block closes the output file, and so flushes it, before the parser opens it. Binary
  // mode keeps the line ends at two bytes on every platform, which the byte count below relies on.
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "qv_import_parser_test.txt";
  {
    std::ofstream out(path, std::ios::binary);
    out << "matter_no|client\r\n";
    for (int i = 0; i < 25; ++i) out << "A" << i << "|Client " << i << "\r\n";
  }
  TTextDataParser parser(path.string(), target, "|", "\r\n");
  std::vector<std::string> status;
  std::int64_t read = 0;
  int checked = 0;
  int panel_calls = 0;
  // Only the latest value is kept, so the comparison after the parse sees the final byte count.
  parser.SetReadProgress([&](std::int64_t bytes, std::int64_t) { read = bytes; });
  parser.CheckProgress = [&](int done, int total) {
    checked = done;
    EXPECT_EQ(total, 25);
  };
  parser.StatusTarget = [&](const std::string& text) { status.push_back(text); };
  parser.CancelPanel = [&](bool) { ++panel_calls; };
  EXPECT_TRUE(parser.Parse());
  std::filesystem::remove(path);
  EXPECT_EQ(parser.RecordCount(), 25);
  // The header takes 18 bytes. Records 0 to 9, such as "A0|Client 0" with its line end, take 13
  // bytes each, and records 10 to 24 take 15 because the number appears twice with two digits: 18
  // + 130 + 225 = 373.
  EXPECT_EQ(read, static_cast<std::int64_t>(18 + 10 * 13 + 15 * 15));
  EXPECT_EQ(checked, 25);
  EXPECT_EQ(panel_calls, 2);
  // Status text comes at every tenth record, first for the whole reading pass and then for the
  // whole checking pass. With 25 records that gives 10 and 20 in each, and no line for the last
  // five.
  EXPECT_EQ(status, (std::vector<std::string>{"Reading record 10.", "Reading record 20.", "Checking record 10.",
                                              "Checking record 20."}));
}

TEST_F(ImportParserTest, CancelStopsTheRead) {
  TTextDataParser parser("file.txt", target, "|", "\r\n");
  int asked = 0;
  // Answers no twice and yes from the third question on, so the read ends with two of the four
  // records stored.
  parser.CancelQuery = [&] { return ++asked > 2; };
  const auto stream = StreamOf("matter_no\r\nA1\r\nA2\r\nA3\r\nA4\r\n");
  EXPECT_FALSE(parser.ParseStream(*stream));
  EXPECT_EQ(parser.RecordCount(), 2);
  // The stop is reported as the only message, and the records read so far stay counted.
  EXPECT_EQ(parser.ErrorList(), (std::vector<std::string>{"The import was stopped due to user request."}));
}

// One cell in a file of one column and one record, so each message names record 1 and the cell is
// found at column 1, row 3.
struct TCellCase {
  const char* Field;
  std::string Text;
  std::string Cell;   // the cell after the check
  std::string Error;  // the listed line, "" for none
};

TEST_F(ImportParserTest, ChecksCellsByTheirFieldType) {
  TFormatSettings settings = TFormatSettings::UsEnglish();
  settings.ShortDateFormat = "m/d/yyyy";
  TFormatSettingsOverride format(settings);
  // The guard takes its copy of the order when it is built, so it has to come before the call that
  // changes the order.
  const test::TImportDateOrderGuard order;
  // Day first makes the date cases telling: "5.1.2004" is 5 January here, while a month-first
  // order would read 1 May.
  SetImportDateOrder(TImportDateOrder::DMY);
  // A refused cell keeps its text behind the "!**!" marker, and the message names the caption, not
  // the field. The limits are tried from both sides: 10 and 11 characters, 32767 and -32767
  // against -32768, 65535 against 65536 and -1. A good Date cell stays as written, but a good
  // DateTime cell is rewritten in the short date format, so "5.1.2004" becomes "1/5/2004".
  const std::vector<TCellCase> cases = {
      {"matter_no", "1234567890", "1234567890", ""},
      {"matter_no", "12345678901", "!**!12345678901",
       "[Column Case Number at record 1] String exceeds max length of field (10)"},
      {"priority", "32767", "32767", ""},
      {"priority", "-32767", "-32767", ""},
      {"priority", "-32768", "!**!-32768", "[Column Priority at record 1] -32768 is not a valid smallint"},
      {"priority", "x1", "!**!x1", "[Column Priority at record 1] 'x1' is not a valid integer value"},
      {"pages", "65535", "65535", ""},
      {"pages", "65536", "!**!65536", "[Column Pages at record 1] 65536 is not a valid word"},
      {"pages", "-1", "!**!-1", "[Column Pages at record 1] -1 is not a valid word"},
      {"billable", "TRUE", "TRUE", ""},
      {"billable", "false", "false", ""},
      {"billable", "yes", "!**!yes", "[Column Billable at record 1] yes is not a valid boolean value"},
      {"rate", "-12.5e3", "-12.5e3", ""},
      {"rate", "12,5", "!**!12,5", "[Column Rate at record 1] '12,5' is not a valid floating point value"},
      {"opened", "2004-01-31", "2004-01-31", ""},
      {"opened", "soon", "!**!soon", "[Column Opened at record 1] soon is not a valid date"},
      {"opened", "2004/02/30", "!**!2004/02/30", "[Column Opened at record 1] Invalid argument to date encode"},
      {"updated", "5.1.2004", "1/5/2004", ""},
      {"updated", "Jan. 5, 2004", "1/5/2004", ""},
      {"updated", "later", "!**!later", "[Column Updated at record 1] later is not a valid datetime"},
  };
  for (const TCellCase& c : cases) {
    TTextDataParser parser("file.txt", target, "|", "\r\n");
    const auto stream = StreamOf(std::string(c.Field) + "\r\n" + c.Text + "\r\n");
    // The verdict is true for bad cells as well, since it judges the layout; only the marker and
    // the error list tell them apart.
    EXPECT_TRUE(parser.ParseStream(*stream)) << c.Field << " " << c.Text;
    EXPECT_EQ(parser.Review().Cell(1, 3), c.Cell) << c.Field << " " << c.Text;
    const std::vector<std::string> errors =
        c.Error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Error};
    EXPECT_EQ(parser.ErrorList(), errors) << c.Field << " " << c.Text;
  }
}

TEST_F(ImportParserTest, MarksBadCellsAndListsThemByRecord) {
  TTextDataParser parser("file.txt", target, "|", "\r\n");
  const auto stream = StreamOf(
      "Case Number|priority|Docket\r\n"
      "A1|7|D-1\r\n"
      "A2-TOO-LONG-X|70000|\r\n"
      "A3|-5|D-3\r\n");
  EXPECT_TRUE(parser.ParseStream(*stream));
  // In a column without a target, each cell that has text is marked and an empty one is left
  // alone. Those cells add no messages of their own, because the column has already been listed
  // once.
  EXPECT_EQ(DataOf(parser),
            (Rows{{"A1", "7", "!**!D-1"}, {"!**!A2-TOO-LONG-X", "!**!70000", ""}, {"A3", "-5", "!**!D-3"}}));
  EXPECT_EQ(parser.ErrorList(), (std::vector<std::string>{
                                    "Cannot determine data format for column Docket. Column is missing from the grid.",
                                    "[Column Case Number at record 2] String exceeds max length of field (10)",
                                    "[Column Priority at record 2] 70000 is not a valid smallint"}));
  // Row 4 is the second record, after three header rows and one data row, and column 0 carries its
  // number. This is the number that the messages use.
  EXPECT_EQ(parser.Review().Cell(0, 4), "2");
}

TEST_F(ImportParserTest, ParsingAgainStartsAfresh) {
  TTextDataParser parser("file.txt", target, "|", "\r\n");
  const std::string bytes = "matter_no|priority\r\nA1|x\r\n";
  // Uses the same parser twice. Rows, markers or messages left over from the first run would show
  // up as a second row, a doubled "!**!" or two errors.
  for (int run = 0; run < 2; ++run) {
    const auto stream = StreamOf(bytes);
    EXPECT_TRUE(parser.ParseStream(*stream));
    EXPECT_EQ(DataOf(parser), (Rows{{"A1", "!**!x"}}));
    EXPECT_EQ(parser.ErrorList().size(), 1u);
  }
}

TEST_F(ImportParserTest, CsvQuotesHoldDelimitersQuotesAndLineBreaks) {
  TCSVDataParser parser("file.csv", target);
  // Mixes the line ends on purpose: the A2 record ends with a bare LF, an empty line follows, and
  // the last record ends with the stream. A doubled quote inside quotes stands for one quote, and
  // the CR LF between "two" and "lines" belongs to the field. The comma after A4 opens a second
  // field, which is empty.
  const auto stream = StreamOf(
      "matter_no,client\r\n"
      "A1,\"Smith, Jones\"\r\n"
      "\"A2\",\"say \"\"hi\"\"\"\n"
      "\n"
      "A3,\"two\r\nlines\"\r\n"
      "A4,");
  EXPECT_TRUE(parser.ParseStream(*stream));
  EXPECT_EQ(DataOf(parser), (Rows{{"A1", "Smith, Jones"}, {"A2", "say \"hi\""}, {"A3", "two\r\nlines"}, {"A4", ""}}));
  EXPECT_TRUE(parser.ErrorList().empty());
}

TEST_F(ImportParserTest, CsvCountsFieldsLikeText) {
  TCSVDataParser parser("file.csv", target);
  // The comma inside the quotes separates nothing, so the record has three fields (A1, "a,b" and
  // c) against two in the header.
  const auto stream = StreamOf("matter_no,client\nA1,\"a,b\",c\n");
  EXPECT_FALSE(parser.ParseStream(*stream));
  ASSERT_EQ(parser.ErrorList().size(), 1u);
  // A search with rfind that may only match at position 0 is a test for the prefix.
  EXPECT_EQ(parser.ErrorList()[0].rfind("There was a varying number of fields", 0), 0u);
}

TEST_F(ImportParserTest, ExcelAndDbaseFilesAreRefused) {
  // These two parsers answer with false and one message naming the format, and raise no exception
  // such as the text parser raises for a file it cannot open.
  TExcelDataParser excel("/data/clients.xls", target);
  EXPECT_FALSE(excel.Parse());
  EXPECT_EQ(excel.ErrorList(), (std::vector<std::string>{"Cannot import /data/clients.xls: Excel (XLS) files cannot be "
                                                         "read. Save the data as a text (TXT) or CSV file and import "
                                                         "that file."}));
  TDBFDataParser dbase("/data/clients.dbf", target);
  EXPECT_FALSE(dbase.Parse());
  EXPECT_EQ(dbase.ErrorList().size(), 1u);
  EXPECT_NE(dbase.ErrorList()[0].find("dBASE (DBF)"), std::string::npos);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Dates keep their century: digits written together with a two-digit year, and DateTime cells
// written back under a short date format with a two-digit year.
struct TCenturyCase {
  const char* Field;  // "" for a date token read alone
  const char* Text;
  TImportDateOrder Order;
  const char* ShortDate;
  const char* Expected;  // the date as yyyy-mm-dd, or the cell after the check
};

TEST(ImportCenturyTest, DatesKeepTheirCentury) {
  // A two-digit year of 30 or 99 falls in the 1900s. In "010599" the order settles only month and
  // day, giving 5 January under MDY and 1 May under DMY, with the year last in both. When a cell
  // is written back, "yy" or "y" in the format yields four digits, so "m/d/yy" gives "1/5/2025";
  // the quoted 'yy:' is literal text and stays as it is.
  const TCenturyCase cases[] = {
      {"", "010599", TImportDateOrder::MDY, "", "1999-01-05"},
      {"", "010599", TImportDateOrder::DMY, "", "1999-05-01"},
      {"", "311299", TImportDateOrder::YMD, "", "1999-12-31"},
      {"", "123199", TImportDateOrder::MDY, "", "1999-12-31"},
      {"", "050130", TImportDateOrder::DMY, "", "1930-01-05"},
      {"", "01052004", TImportDateOrder::MDY, "", "2004-01-05"},
      {"updated", "1/5/2025", TImportDateOrder::MDY, "m/d/yy", "1/5/2025"},
      {"updated", "2025-01-05", TImportDateOrder::YMD, "dd.mm.yy", "05.01.2025"},
      {"updated", "1/5/1925", TImportDateOrder::MDY, "'yy:' m/d/y", "yy: 1/5/1925"},
      {"updated", "1/5/2025", TImportDateOrder::MDY, "m/d/yyyy", "1/5/2025"},
  };
  test::TImportTestTarget target;
  const test::TImportDateOrderGuard order;
  for (const TCenturyCase& c : cases) {
    SetImportDateOrder(c.Order);
    std::string outcome;
    // An empty field name sends the text straight to ParseImportDate; a name sends it through a
    // whole parse, so that the rewritten cell can be compared.
    if (*c.Field == '\0') {
      const TDateTime value = ParseImportDate(c.Text);
      ASSERT_NE(value, kInvalidImportDate) << c.Text;
      const TDateParts parts = DecodeDate(value);
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", parts.Year, parts.Month, parts.Day);
      outcome = buffer;
    } else {
      TFormatSettings settings = TFormatSettings::UsEnglish();
      settings.ShortDateFormat = c.ShortDate;
      // Has to be in place before ParseStream, because the DateTime cell is rewritten during the
      // parse.
      TFormatSettingsOverride format(settings);
      TTextDataParser parser("file.txt", target, "|", "\r\n");
      const auto stream = StreamOf(std::string(c.Field) + "\r\n" + c.Text + "\r\n");
      EXPECT_TRUE(parser.ParseStream(*stream)) << c.Text;
      outcome = parser.Review().Cell(1, 3);
    }
    EXPECT_EQ(outcome, c.Expected) << c.Text << " as " << (*c.Field == '\0' ? "token" : c.Field);
  }
}

TEST(ImportCenturyTest, EachParseListsItsOwnFirstLineMessage) {
  test::TImportTestTarget target;
  TTextDataParser parser("file.txt", target, "|", "\r\n", "EXPORT V2");
  // The second run must list the message once again, neither dropping it nor adding it to the one
  // from the first run.
  for (int run = 0; run < 2; ++run) {
    const auto stream = StreamOf("EXPORT V1\r\nmatter_no\r\nA1\r\n");
    EXPECT_FALSE(parser.ParseStream(*stream));
    EXPECT_EQ(parser.ErrorList(), (std::vector<std::string>{"First line does not match specification."})) << run;
  }
}

}  // namespace
}  // namespace qv
