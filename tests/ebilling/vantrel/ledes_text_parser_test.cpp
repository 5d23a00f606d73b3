/*
 * Checks the reading of LEDES invoice text at three levels: TLedesText on strings in memory, the
 * COM parser on files, and the library's TestDLL export, which turns a file into CSV. At each
 * level the text is read first, which yields the header line and field names, and the rows are
 * then walked with MoveToFirst and MoveToNext; values belong to the row the walk has reached. The
 * string tests run from a table of cases through Check, while the file tests write their bytes
 * into a scratch folder and ask for values by number or name.
 */
#include "ebilling/vantrel/ledes_text_parser.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/com/error_info.h"
#include "platform/rtl/date_time.h"
#include "script/engine/temp_files.h"
#include "tests/support/scratch_folder.h"

namespace qv::vantrel {
namespace {

std::string LastError() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK || !info) return "<none>";
  std::string description;
  info->GetDescription(&description);
  return description;
}

ComPtr<::vantrel_tlb::ILEDESTextParser> NewParser() {
  ComPtr<::vantrel_tlb::ILEDESTextParser> parser;
  EXPECT_EQ(LedesTextParserFactory().CreateInstance(nullptr, ::vantrel_tlb::ILEDESTextParser::kIID, parser.PutVoid()),
            S_OK);
  return parser;
}

// Every row's values as "a,b;c,d" ("~" for an empty value), from MoveToFirst on.
std::string Rows(TLedesText& text) {
  std::string out;
  for (bool more = text.MoveToFirst(); more; more = text.MoveToNext()) {
    if (!out.empty()) out += ';';
    for (std::size_t i = 0; i < text.Values().size(); ++i) {
      if (i > 0) out += ',';
      out += text.Values()[i].empty() ? "~" : text.Values()[i];
    }
  }
  return out;
}

// Writing "~" for an empty name also keeps the result non-empty after the first name, so the test
// for the comma stays right: "A", "B" and "" give "A,B,~".
std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ",") + (name.empty() ? "~" : name);
  return out;
}

// The cases fill the members by position, so their order here must match the table. The expected
// fields and rows are written in the form that Joined and Rows return.
struct TCase {
  const char* name;
  std::string text;
  std::string line_separator = "[]";
  std::string column_separator = "|";
  bool header_tag = true;
  bool columns = true;
  std::string header;  // expected
  std::string fields;
  std::string rows;
};

// Configure comes before SetText because reading already splits lines with the separators. The
// header and names are compared before Rows starts the walk.
void Check(const TCase& test) {
  SCOPED_TRACE(test.name);
  TLedesText text;
  text.Configure(test.line_separator, test.column_separator, test.header_tag, test.columns, true);
  text.SetText(test.text);
  EXPECT_EQ(text.HeaderLine(), test.header);
  EXPECT_EQ(Joined(text.FieldNames()), test.fields);
  EXPECT_EQ(Rows(text), test.rows);
}

TEST(LedesTextTest, LinesAndValues) {
  // Rows are padded to the widest line met so far, not the widest in the text: in "one-character
  // lines" the row 5 stays alone, x|| widens to three values, and the later single space is padded
  // to three. A wide header line counts too, though only its first value is the header. A last
  // line without its separator is no row, so "1|2" at the end is dropped. A separator must match
  // whole: in "y[[]" the first bracket is text and the second begins the separator.
  const std::vector<TCase> cases = {
      {"defaults", "HDR[]\r\nA|B[]\r\n1|2[]\r\n", "[]", "|", true, true, "HDR", "A,B", "1,2"},
      {"no last separator", "HDR[]\r\nA|B[]\r\n1|2", "[]", "|", true, true, "HDR", "A,B", ""},
      {"an empty last value", "HDR[]\r\nA|B[]\r\n1|[]\r\n", "[]", "|", true, true, "HDR", "A,B", "1,~"},
      {"other separators, no flags", "ab||cd;", ";", "||", false, false, "", "", "ab,cd"},
      {"a wider header pads the names", "H|x|y[]A|B[]1|2[]", "[]", "|", true, true, "H", "A,B,~", "1,2,~"},
      {"an empty line stops the walk", "H[]A[]1[][]2[]", "[]", "|", true, true, "H", "A", "1"},
      {"a value ending in [", "H[]A|B[]x[|y[[]z|w[]", "[]", "|", true, true, "H", "A,B", "x[,y[;z,w"},
      {"UTF-8 values", "H[]N\xc3\xa4me[]M\xc3\xbcller[]", "[]", "|", true, true, "H", "N\xc3\xa4me", "M\xc3\xbcller"},
      // A line whose one value has a single character has that value.
      {"one-character lines", "H[]A[]5[]x||[] []", "[]", "|", true, true, "H", "A", "5;x,~,~; ,~,~"},
      {"1| gives two values", "H[]A|B[]1|[]", "[]", "|", true, true, "H", "A,B", "1,~"},
      {"a multi-character separator after a one-character value", "H[]A|, B[]1|, 2[]", "[]", "|, ", true, true, "H",
       "A,B", "1,2"},
      {"a separator's first character ends a value", "H[]A|, B[]1||, 2[]", "[]", "|, ", true, true, "H", "A,B", "1|,2"},
      {"a partial separator at the end is value text", "H[]A|||B[]x||y[]x||[]||b[]", "[]", "|||", true, true, "H",
       "A,B", "x||y,~;x||,~;||b,~"},
  };
  for (const TCase& test : cases) Check(test);
}

TEST(LedesTextTest, TheWidestRowCountsWithinOneRead) {
  TLedesText text;
  // The same object reads a text five columns wide and then one of two. A width kept from the
  // first read would pad the second to "A,B,~,~,~". No Configure call is made, so this also relies
  // on "[]" and "|" being the defaults.
  text.SetText("H[]A|B|C|D|E[]1|2|3|4|5[]");
  EXPECT_EQ(text.FieldNames().size(), 5u);
  text.SetText("H[]A|B[]1|2[]");
  EXPECT_EQ(Joined(text.FieldNames()), "A,B");
  EXPECT_EQ(Rows(text), "1,2");
}

TEST(LedesTextTest, ConfigureAndEmptySeparators) {
  TLedesText text;
  // The refused pairs have separators of equal length: 2 and 2, 1 and 1, 0 and 0. The pairs
  // accepted in these tests differ in length, such as 2 and 1.
  EXPECT_THROW(text.Configure("[]", "||", true, true, true), EOleSysError);
  EXPECT_THROW(text.Configure("]", "|", true, true, true), EOleSysError);
  EXPECT_THROW(text.Configure("", "", true, true, true), EOleSysError);
  EXPECT_NO_THROW(text.Configure("[]", ";", true, true, true));
  // One empty separator passes Configure and fails only where it is needed: the line separator in
  // SetText, the column separator when the first row is split. With both flags off, no line of
  // names has to be split earlier.
  text.Configure("", "|", false, false, true);
  EXPECT_THROW(text.SetText("a|b"), EOleSysError);
  text.Configure("[]", "", false, false, true);
  text.SetText("a|b[]");
  EXPECT_THROW(text.MoveToFirst(), EOleSysError);
}

TEST(LedesTextTest, NamesAreFoundInAnyCaseAndWithSlashesAsUnderscores) {
  TLedesText text;
  text.SetText("H[]A/B|c|||D[]1|2|3|4|5[]");
  EXPECT_EQ(text.ColumnOfName("a/b"), 0);
  EXPECT_EQ(text.ColumnOfName("A_B"), 0);
  EXPECT_EQ(text.ColumnOfName("C"), 1);
  EXPECT_EQ(text.ColumnOfName("d"), 4);  // the two unnamed columns are no names
  EXPECT_FALSE(text.HasName("E"));
  try {
    text.ColumnOfName("E");
    FAIL() << "found";
  } catch (const EHashError& e) {
    EXPECT_EQ(e.Message(), "Hash key not found");
  }
  // SetText accepts the duplicate, as "A" and "a" are one name. The error comes with the first
  // lookup, even for "B", which is itself unique.
  text.SetText("H[]A|B|a[]1|2|3[]");
  try {
    text.ColumnOfName("B");
    FAIL() << "a duplicate name passed";
  } catch (const EHashError& e) {
    EXPECT_EQ(e.Message(), "Hash key already exists");
  }
}

TEST(LedesTextTest, AFileWithoutHeaderLineFailsAndHoldsNothing) {
  TLedesText text;
  // A good text is read first, so the checks below show that a failed read also drops what was
  // held before. The bad texts have no line separator, no content, and an empty header line.
  text.SetText("H[]A[]1[]");
  for (const std::string& bad : {std::string("<?xml version=\"1.0\"?><ledes/>"), std::string(), std::string("[]x")}) {
    EXPECT_THROW(text.SetText(bad), EOleSysError);
    EXPECT_TRUE(text.FieldNames().empty());
    EXPECT_FALSE(text.MoveToFirst());
  }
}

class LedesParserTest : public ::testing::Test {
protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder_.Path() + "/" + name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the parser opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  testing_support::TScratchFolder folder_;
};

TEST_F(LedesParserTest, ReadersByNumberAndByName) {
  const auto parser = NewParser();
  const std::string path = Write("inv.txt",
                                 "\xEF\xBB\xBFLEDES1998B[]\r\nINVOICE_DATE|INVOICE_NUMBER|LINE_ITEM_UNIT_COST|"
                                 "EXP/FEE/INV_ADJ_TYPE|BAD[]\r\n20240229|1001|125.50|F|20230229[]\r\n"
                                 "20240301||-7|E|x[]\r\n");
  ASSERT_EQ(parser->Read(path, "UTF-8"), S_OK) << LastError();
  BStr header;
  EXPECT_EQ(parser->get_HeaderLine(&header), S_OK);
  EXPECT_EQ(header.str(), "LEDES1998B");  // without the mark
  std::int32_t count = 0;
  EXPECT_EQ(parser->get_FieldCount(&count), S_OK);
  EXPECT_EQ(count, 5);
  VARIANT_BOOL more = VARIANT_FALSE;
  ASSERT_EQ(parser->MoveToFirst(&more), S_OK);
  EXPECT_EQ(more, VARIANT_TRUE);
  Variant value;
  EXPECT_EQ(parser->get_DateValue(Variant("invoice_date"), &value), S_OK) << LastError();
  EXPECT_EQ(value.vt(), VT_DATE);
  EXPECT_DOUBLE_EQ(value.date(), EncodeDate(2024, 2, 29));
  // Column 4 holds 20230229. 2023 has no 29 February, so the date is refused, while 20240229 above
  // is a leap day.
  EXPECT_EQ(parser->get_DateValue(Variant(4), &value), E_FAIL);
  EXPECT_EQ(LastError(), "Invalid argument to date encode");
  EXPECT_EQ(parser->get_IntValue(Variant("INVOICE_NUMBER"), &value), S_OK);
  EXPECT_EQ(value.lVal(), 1001);
  EXPECT_EQ(parser->get_DoubleValue(Variant(static_cast<std::int16_t>(2)), &value), S_OK);
  EXPECT_DOUBLE_EQ(value.dblVal(), 125.5);
  EXPECT_EQ(parser->get_StringValue(Variant("EXP_FEE_INV_ADJ_TYPE"), &value), S_OK);
  EXPECT_EQ(value.ToString(), "F");
  EXPECT_EQ(parser->get_StringValue(Variant(5), &value), E_FAIL);
  EXPECT_EQ(parser->get_StringValue(Variant(-1), &value), E_FAIL);
  ASSERT_EQ(parser->MoveToNext(&more), S_OK);
  EXPECT_EQ(more, VARIANT_TRUE);
  // An empty value is not an error: the call succeeds and gives Null. The "x" in column 4 does
  // fail.
  EXPECT_EQ(parser->get_IntValue(Variant(1), &value), S_OK);
  EXPECT_TRUE(value.IsNull());
  EXPECT_EQ(parser->get_IntValue(Variant(4), &value), E_FAIL);
  EXPECT_EQ(LastError(), "'x' is not a valid integer value");
  EXPECT_EQ(parser->get_DoubleValue(Variant(4), &value), E_FAIL);
  EXPECT_EQ(LastError(), "'x' is not a valid floating point value");
  EXPECT_EQ(parser->get_StringValue(Variant("NO_SUCH"), &value), E_FAIL);
  EXPECT_EQ(LastError(), "Hash key not found");
  ASSERT_EQ(parser->MoveToNext(&more), S_OK);
  EXPECT_EQ(more, VARIANT_FALSE);

  VARIANT_BOOL has = VARIANT_FALSE;
  // Asking whether a field exists answers false for a bad number, where the value getters fail.
  // These calls work after the walk has ended, as they concern the names, not a row.
  EXPECT_EQ(parser->HasField(Variant(-1), &has), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);
  EXPECT_EQ(parser->HasField(Variant(4), &has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);
  EXPECT_EQ(parser->HasField(Variant("bad"), &has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);
  std::int32_t index = -1;
  EXPECT_EQ(parser->FindField(Variant("exp/fee/inv_adj_type"), &index), S_OK);
  EXPECT_EQ(index, 3);
  BStr name;
  EXPECT_EQ(parser->get_FieldName(5, &name), E_FAIL);
  EXPECT_EQ(parser->Read(folder_.Path() + "/missing.txt", "UTF-8"), E_FAIL);
}

TEST_F(LedesParserTest, EncodingsOfFiles) {
  const std::string text = "LEDES2000[]\r\nCLIENT|AMOUNT[]\r\nM\xc3\xbcller|1[]\r\n";
  std::string utf16le = "\xFF\xFE", utf16be = "\xFE\xFF", odd;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The fixture's one non-ASCII character is U+00FC.
    if (text.compare(i, 2, "\xc3\xbc") == 0) {
      utf16le += std::string("\xFC\0", 2);
      utf16be += std::string("\0\xFC", 2);
      // The character takes two bytes in UTF-8, so its second byte is skipped on top of the loop's
      // own step.
      ++i;
      continue;
    }
    utf16le += std::string(1, text[i]) + '\0';
    utf16be += std::string(1, '\0') + text[i];
  }
  struct Case {
    const char* name;
    std::string bytes;
    const char* encoding;
  };
  // A byte order mark is enough when no encoding is named, and "utf16" is accepted as a spelling.
  // The lone X after the last full UTF-16 unit does no harm. In the last case byte 0xFC is not
  // valid UTF-8, yet the value must still come out as the same name.
  const std::vector<Case> cases = {
      {"UTF-8", text, "UTF-8"},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + text, ""},
      {"UTF-16 LE", utf16le, "UTF-16"},
      {"UTF-16 BE", utf16be, ""},
      {"UTF-16 LE odd byte", utf16le + "X", "utf16"},
      {"cp1250 as declared UTF-8", "LEDES2000[]\r\nCLIENT|AMOUNT[]\r\nM\xfcller|1[]\r\n", "UTF-8"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto parser = NewParser();
    ASSERT_EQ(parser->Read(Write("f.txt", test.bytes), test.encoding), S_OK) << LastError();
    VARIANT_BOOL more;
    ASSERT_EQ(parser->MoveToFirst(&more), S_OK);
    EXPECT_EQ(more, VARIANT_TRUE);
    Variant value;
    EXPECT_EQ(parser->get_StringValue(Variant("client"), &value), S_OK) << LastError();
    EXPECT_EQ(value.ToString(), "M\xc3\xbcller");
  }
  // Binary data and odd UTF-16 never crash: an error or no rows.
  const auto parser = NewParser();
  // The length 5 is given because the literal begins with a zero byte, which would otherwise end
  // the string at once.
  EXPECT_EQ(parser->Read(Write("bin", std::string("\x00\x01\xff\xfe\x00", 5)), "UTF-16"), E_FAIL);
}

TEST_F(LedesParserTest, TestDllWritesTheCsvWithQuoting) {
  void* library = dlopen(QV_VANTREL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto test_dll = reinterpret_cast<void (*)(const char*)>(dlsym(library, "TestDLL"));
  ASSERT_NE(test_dll, nullptr);
  const std::string path = Write("in.txt", "LEDES1998B[]\r\nA|B,C|D[]\r\nplain|with, comma|say \"hi\"[]\r\n|x|[]\r\n");
  test_dll(path.c_str());
  std::ifstream in(UserTempFolder() + "/ledes.csv", std::ios::binary);
  std::stringstream csv;
  csv << in.rdbuf();
  // The header line is left out and the field names form the first row. Only values with a comma
  // or a quote are quoted, with inner quotes doubled, so say "hi" becomes "say ""hi""". Empty
  // values stay bare between their commas.
  EXPECT_EQ(csv.str(), "A,\"B,C\",D\r\nplain,\"with, comma\",\"say \"\"hi\"\"\"\r\n,x,\r\n");
  EXPECT_THROW(test_dll((folder_.Path() + "/missing").c_str()), Exception);
}

}  // namespace
}  // namespace qv::vantrel
