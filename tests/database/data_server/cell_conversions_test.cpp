/*
 * Writes text, Variants and streams into cells of a test server and checks what the getters hand
 * back, with null flags, modification marks and reports. The fixture gives a test its own one-row
 * server: a value goes in through one setter and comes out through readers that convert it by
 * column type. Where a modification mark is checked, the record status is cleared before the
 * write. Query mode has a server of its own, whose cells keep criteria as text. The last tests
 * turn to the pool of text buffers and to rows emptied and refilled.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/data_server/cell_values.h"
#include "database/data_server/db_server.h"
#include "foundation/modal_message.h"
#include "platform/rtl/format_settings.h"
#include "tests/database/data_server/server_doubles.h"

namespace qv {
namespace {

using ::testing::ElementsAre;
using testing_support::MakeServer;
using testing_support::TTestServerSession;

// One row of one column of each kind the conversions tell apart.
class CellConversionTest : public ::testing::Test {
protected:
  // The enumerators are used as column indices, so their order must match the column list in
  // SetUp; a kind inserted in one place alone shifts the indices after it.
  enum Column {
    kText,
    kInteger,
    kSmall,
    kBoolean,
    kFloat,
    kCurrency,
    kDate,
    kTime,
    kDateTime,
    kBytes,
    kMemo,
    kBlob,
    kLarge
  };
  void SetUp() override {
    server_ = MakeServer(&session_,
                         {{"text", ftString, 20},
                          {"number", ftInteger},
                          {"small", ftSmallint},
                          {"flag", ftBoolean},
                          {"price", ftFloat},
                          {"fee", ftCurrency},
                          {"day", ftDate},
                          {"clock", ftTime},
                          {"stamp", ftDateTime},
                          {"version", ftBytes, 8},
                          {"note", ftMemo},
                          {"image", ftBlob, 100},
                          {"big", ftLargeint}},
                         1);
  }
  // Declared before server_, which is given its address: members are destroyed in reverse order,
  // so the session outlives the server.
  TTestServerSession session_;
  std::unique_ptr<testing_support::TTestServer> server_;
};

// Text input is read leniently: a number takes its leading digits, or 0 if there are none, while a
// date that cannot be read leaves the cell null. In the 16-bit column 70000 wraps to 70000 - 65536
// = 4464. Dates are read month first and count days from 1899-12-30, so 3/4/2021 is March 4, day
// 44259, and 13/1/2021 has no valid month. Times are fractions of a day: 6:00 pm is 18 / 24 =
// 0.75.
TEST_F(CellConversionTest, TextsWrittenAndReadByType) {
  struct Case {
    int column;
    const char* text;
    const char* read;  // nullptr: the cell is null
  } cases[] = {
      {kText, "abc  ", "abc"},
      {kText, "  ", nullptr},
      {kInteger, "-5", "-5"},
      {kInteger, " 12abc", "12"},
      {kSmall, "70000", "4464"},
      {kBoolean, "0", "False"},
      {kBoolean, "01", "True"},
      {kBoolean, "yes", "True"},
      {kBoolean, "no", "False"},
      {kFloat, " 2.5 ", "2.5"},
      {kFloat, "abc", "0"},
      {kDate, "3/4/2021", "44259"},
      {kDate, "13/1/2021", nullptr},
      {kDate, "(null)", nullptr},
      {kDate, "44259.75", "44259"},
      {kTime, "6:00 pm", "0.75"},
      {kDateTime, "1/2/1930 12:00", "10960.5"},
      {kBytes, "ABCDEFGH", "0x4142434445464748"},
      {kMemo, "line one", "line one"},
      {kLarge, "9000000000", "9000000000"},
      {kLarge, "x", "0"},
  };
  for (const Case& c : cases) {
    server_->SetAsPChar(c.column, 0, c.column == kBytes ? "00000000" : "1");  // a value to be replaced
    server_->SetAsPChar(c.column, 0, c.text);
    EXPECT_EQ(server_->GetIsNull(c.column, 0), c.read == nullptr) << c.column << " '" << c.text << "'";
    EXPECT_STREQ(server_->GetAsPChar(c.column, 0), c.read ? c.read : "") << c.column << " '" << c.text << "'";
  }
  EXPECT_THAT(session_.TakeReports(), ::testing::IsEmpty());

  // Zero written into a null integer cell is a value, not "the same value".
  server_->SetAsPChar(kInteger, 0, nullptr);
  // Without this the marks of the earlier writes would still be set and the check below would
  // prove nothing. A setter that compared only the numbers would take null for 0 and skip the
  // write.
  server_->ClearRecordStatus(0);
  server_->SetAsPChar(kInteger, 0, "0");
  EXPECT_FALSE(server_->GetIsNull(kInteger, 0));
  EXPECT_TRUE(server_->GetCellModified(kInteger, 0));
}

TEST_F(CellConversionTest, TextBuffersAreReusedOrReplacedWithoutLosingTheValue) {
  server_->SetAsPChar(kText, 0, "abcdefgh");
  const char* first = server_->GetAsPChar(kText, 0);
  server_->SetAsPChar(kText, 0, "xyz");
  EXPECT_EQ(server_->GetAsPChar(kText, 0), first) << "a shorter text is written in place";
  EXPECT_STREQ(server_->GetAsPChar(kText, 0), "xyz");
  server_->SetAsPChar(kText, 0, "a much longer text than before");
  EXPECT_STREQ(server_->GetAsPChar(kText, 0), "a much longer text than before");
  server_->ClearRecordStatus(0);
  // Trailing blanks are trimmed before the comparison with the stored text, so the two added here
  // are no change.
  server_->SetAsPChar(kText, 0, "a much longer text than before  ");
  EXPECT_FALSE(server_->GetCellModified(kText, 0)) << "the same text changes nothing";
}

TEST_F(CellConversionTest, NumbersReadByType) {
  server_->SetAsPChar(kCurrency, 0, "12.75");
  server_->SetAsPChar(kTime, 0, "12:00");
  server_->SetAsPChar(kFloat, 0, "2.5");
  server_->SetAsPChar(kDateTime, 0, "3.5");
  server_->SetAsPChar(kLarge, 0, "4294967298");
  EXPECT_EQ(server_->GetAsInteger(kCurrency, 0), -1);
  EXPECT_DOUBLE_EQ(server_->GetAsFloat(kCurrency, 0), 12.75);
  // A time reads as seconds of the day, not as the stored fraction: 12:00 is 0.5, and 0.5 * 86400
  // = 43200.
  EXPECT_EQ(server_->GetAsInteger(kTime, 0), 43200);
  EXPECT_DOUBLE_EQ(server_->GetAsFloat(kTime, 0), 43200);
  EXPECT_EQ(server_->GetAsInteger(kFloat, 0), 2) << "halves round to even";
  EXPECT_EQ(server_->GetAsInteger(kDateTime, 0), 4);
  // Only the low 32 bits are kept: 4294967298 is 2^32 + 2, which leaves 2.
  EXPECT_EQ(server_->GetAsInteger(kLarge, 0), 2);
  EXPECT_EQ(server_->GetAsInteger(kMemo, 0), 0) << "null cells read as 0";
  EXPECT_EQ(server_->GetAsString(kBlob, 0), "");
  server_->SetAsPChar(kBlob, 0, "bytes");
  // The 100 is the column size declared in SetUp, not the length of the five bytes just stored.
  EXPECT_EQ(server_->GetAsString(kBlob, 0), "(blob -- 100 Bytes)");
  EXPECT_EQ(server_->GetAsInteger(kBlob, 0), -1);
}

TEST_F(CellConversionTest, SqlLiteralsAreFixedForms) {
  server_->SetAsPChar(kText, 0, "O'Brien");
  EXPECT_EQ(server_->GetAsSQLString(kText, 0), "'O''Brien'");
  EXPECT_EQ(server_->GetAsSQLString(kInteger, 0), "null");
  server_->SetAsPChar(kBoolean, 0, "T");
  EXPECT_EQ(server_->GetAsSQLString(kBoolean, 0), "True");
  server_->SetAsPChar(kFloat, 0, "1.5");
  EXPECT_EQ(server_->GetAsSQLString(kFloat, 0), "1.5");

  // Dates do not depend on the workstation's locale and keep their century.
  TFormatSettings saved = FormatSettings();
  TFormatSettings day_first = saved;
  // With these settings a locale-bound conversion would write 03.02.1930 for the date below. The
  // input is read month first all the same, so 2/3/1930 is February 3.
  day_first.ShortDateFormat = "dd.mm.yyyy";
  day_first.DateSeparator = '.';
  day_first.LongTimeFormat = "hh:nn:ss";
  SetFormatSettings(day_first);
  server_->SetAsPChar(kDate, 0, "2/3/1930");
  server_->SetAsPChar(kDateTime, 0, "12/31/1930 23:59:30");
  server_->SetAsPChar(kTime, 0, "10:15 am");
  const std::string date = server_->GetAsSQLString(kDate, 0);
  const std::string stamp = server_->GetAsSQLString(kDateTime, 0);
  const std::string time = server_->GetAsSQLString(kTime, 0);
  SetFormatSettings(saved);
  EXPECT_EQ(date, "'1930-02-03'");
  EXPECT_EQ(stamp, "'1930-12-31 23:59:30'");
  EXPECT_EQ(time, "'10:15:00'");
  EXPECT_EQ(server_->DateTimeToSQL(0.25), "'06:00:00'") << "a time without days is a time literal";

  // A date cell holding 0 is the day 1899-12-30, not midnight of no day.
  server_->SetAsPChar(kDate, 0, "0");
  // The same 0 gives a date literal because the column type decides, whereas DateTimeToSQL above
  // had only a number to go by.
  server_->SetAsPChar(kDateTime, 0, "0");
  EXPECT_EQ(server_->GetAsSQLString(kDate, 0), "'1899-12-30'");
  EXPECT_EQ(server_->GetAsSQLString(kDateTime, 0), "'1899-12-30 00:00:00'");
}

// Control characters such as 1, 2 and 3 lie below the blank (32), and trimming meant for text
// would strip them and leave a binary cell null. The samples contain no zero byte, since
// SetAsPChar takes text that ends at the first zero.
TEST_F(CellConversionTest, BinaryCellsKeepBytesBelowTheBlank) {
  const std::string low("\x01\x02\x03", 3);
  server_->SetAsPChar(kBlob, 0, low.c_str());
  ASSERT_FALSE(server_->GetIsNull(kBlob, 0));
  const TMemoryStream* blob = server_->GetAsStream(kBlob, 0);
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(blob->Memory()), static_cast<std::size_t>(blob->Size())), low);
  server_->SetAsPChar(kBytes, 0, "\x01\x02\x03\x04\x05\x06\x07\x08");
  EXPECT_EQ(VarRecToStr(TVarRec::Bytes8(reinterpret_cast<const std::uint8_t*>(server_->GetCell(kBytes, 0)))),
            "0x0102030405060708");
  auto graphic = MakeServer(&session_, {{"photo", ftGraphic}}, 1);
  graphic->SetAsPChar(0, 0, "\x1f\n");
  EXPECT_FALSE(graphic->GetIsNull(0, 0));
  // Blanks alone still clear a binary cell, and text cells still trim control characters.
  server_->SetAsPChar(kBlob, 0, "   ");
  EXPECT_TRUE(server_->GetIsNull(kBlob, 0));
  server_->SetAsPChar(kText, 0, "\t\x01 ");
  EXPECT_TRUE(server_->GetIsNull(kText, 0));
  server_->SetAsPChar(kMemo, 0, low.c_str());
  EXPECT_TRUE(server_->GetIsNull(kMemo, 0));
}

TEST_F(CellConversionTest, VariantsFollowTheTextRulesStrictly) {
  server_->SetAsVariant(kText, 0, Variant(std::string("keep  ")));
  EXPECT_STREQ(server_->GetAsPChar(kText, 0), "keep  ") << "Variant texts are not trimmed";
  server_->SetAsVariant(kText, 0, Variant(std::string("   ")));
  EXPECT_TRUE(server_->GetIsNull(kText, 0));
  server_->SetAsVariant(kInteger, 0, Variant(42));
  EXPECT_EQ(server_->GetAsInteger(kInteger, 0), 42);
  // SetAsPChar would settle for the leading 4, as it reads 12 from 12abc; the Variant setter
  // throws, and the 42 must survive the failed write.
  EXPECT_THROW(server_->SetAsVariant(kInteger, 0, Variant(std::string("4x"))), Exception);
  EXPECT_EQ(server_->GetAsInteger(kInteger, 0), 42);
  server_->SetAsVariant(kBoolean, 0, Variant(true));
  EXPECT_EQ(server_->GetAsInteger(kBoolean, 0), 1);
  server_->SetAsVariant(kDate, 0, Variant::FromDate(44259.5));
  EXPECT_DOUBLE_EQ(server_->GetAsFloat(kDate, 0), 44259);
  server_->SetAsVariant(kFloat, 0, Variant(0.125));
  EXPECT_DOUBLE_EQ(server_->GetAsFloat(kFloat, 0), 0.125);
  server_->SetAsVariant(kMemo, 0, Variant(std::string("memo text")));
  EXPECT_STREQ(server_->GetAsPChar(kMemo, 0), "memo text");
  server_->SetAsVariant(kFloat, 0, Variant::Null());
  EXPECT_TRUE(server_->GetIsNull(kFloat, 0));
}

TEST_F(CellConversionTest, StreamsReplaceBlobsAndFeedTheOtherTypesAsText) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->Write("abc", 3);
  // The move gives the stream away, so a raw pointer is kept to show that the cell holds this very
  // object, rewound to its start, and not a copy.
  TMemoryStream* given = stream.get();
  EXPECT_EQ(server_->SetAsStream(kBlob, 0, std::move(stream)), nullptr);
  EXPECT_EQ(server_->GetAsStream(kBlob, 0), given);
  EXPECT_EQ(given->Position(), 0);
  server_->ClearRecordStatus(0);
  auto same = std::make_unique<TMemoryStream>();
  same->Write("abc", 3);
  server_->SetAsStream(kBlob, 0, std::move(same));
  EXPECT_EQ(server_->GetAsStream(kBlob, 0), given) << "the same bytes keep the stored stream";
  EXPECT_FALSE(server_->GetCellModified(kBlob, 0));

  auto number = std::make_unique<TMemoryStream>();
  number->Write("77", 2);
  server_->SetAsStream(kInteger, 0, std::move(number));
  EXPECT_EQ(server_->GetAsInteger(kInteger, 0), 77);
  EXPECT_EQ(server_->GetAsStream(kInteger, 0), nullptr);
  server_->SetAsStream(kBlob, 0, nullptr);
  EXPECT_TRUE(server_->GetIsNull(kBlob, 0));
}

TEST_F(CellConversionTest, ArgumentRecordsByType) {
  server_->SetAsPChar(kText, 0, "t");
  server_->SetAsPChar(kInteger, 0, "7");
  server_->SetAsPChar(kBoolean, 0, "y");
  server_->SetAsPChar(kFloat, 0, "1.25");
  server_->SetAsPChar(kDate, 0, "1/1/2000");
  server_->SetAsPChar(kBytes, 0, "12345678");
  server_->SetAsPChar(kMemo, 0, "memo");
  TVarRec record;
  struct Case {
    int column;
    std::uint8_t kind;
  } cases[] = {{kText, vtPChar},     {kInteger, vtInteger}, {kBoolean, vtBoolean},
               {kFloat, vtQvNumber}, {kDate, vtQvDateTime}, {kBytes, vtQvBytes8},
               {kMemo, vtPChar},     {kTime, vtPointer},    {kLarge, vtPointer}};
  // kTime and kLarge were never written, so they are null; their records come out as vtPointer.
  for (const Case& c : cases) {
    server_->GetVarRec(c.column, 0, record);
    EXPECT_EQ(record.VType, c.kind) << c.column;
  }
  server_->GetVarRec(kInteger, 0, record);
  EXPECT_EQ(record.VInteger, 7);
  server_->GetVarRec(kFloat, 0, record);
  EXPECT_DOUBLE_EQ(*record.VDouble, 1.25);
  server_->GetVarRec(kMemo, 0, record);
  EXPECT_STREQ(record.VPChar, "memo");
  EXPECT_EQ(VarRecToStr(TVarRec::Bytes8(reinterpret_cast<const std::uint8_t*>(server_->GetCell(kBytes, 0)))),
            "0x3132333435363738");
}

TEST_F(CellConversionTest, ByteColumnsOfAnotherSizeAreRefused) {
  auto server = MakeServer(&session_, {{"stamp", ftVarBytes, 4}}, 1);
  server->SetAsPChar(0, 0, "ABCDEFGH");
  EXPECT_TRUE(server->GetIsNull(0, 0));
  EXPECT_THAT(session_.TakeReports(), ElementsAre("TDBServer.SetAsPChar: Byte data not equal in size to a timestamp. "
                                                  "Column='stamp' DataType=ftBytes or ftVarBytes Size=4"));
}

TEST(CellConversionQueryMode, CriteriaAreParsedStoredAndShownWhenTheyFail) {
  TTestServerSession session;
  // Never handed to the server, yet it receives the criteria, so it has to exist before the first
  // one is written.
  testing_support::TTestCriterionParser parser;
  auto server = MakeServer(&session, {{"name", ftString, 20}, {"amount", ftCurrency}}, 1, smQuery);
  server->SetCurrencyColumn(1, true);
  server->SetAsPChar(1, 0, ">100");
  EXPECT_EQ(parser.last_column.DataType, ftCurrency);
  EXPECT_TRUE(parser.last_column.Currency);
  EXPECT_STREQ(server->GetAsPChar(1, 0), ">100");
  // A criterion is no number, so the integer getter answers 0, and the argument record carries it
  // as text although the column is currency.
  EXPECT_EQ(server->GetAsInteger(1, 0), 0);
  TVarRec record;
  server->GetVarRec(1, 0, record);
  EXPECT_EQ(record.VType, vtPChar);

  std::vector<std::string> shown;
  TModalMessageHandlers handlers;
  // Recording the message and answering mrOk stands in for a dialog that would wait for a user.
  // The lambda refers to a local vector, so the previous handlers must be back before the test
  // ends.
  handlers.MessageDlg = [&](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
    shown.push_back(text);
    return static_cast<int>(mrOk);
  };
  TModalMessageHandlers previous = SetModalMessageHandlers(handlers);
  EXPECT_THROW(server->SetAsVariant(1, 0, Variant(std::string("bad"))), Exception);
  SetModalMessageHandlers(previous);
  EXPECT_THAT(shown, ElementsAre("Syntax error in criterion"));
  EXPECT_STREQ(server->GetAsPChar(1, 0), ">100") << "the cell keeps its previous criterion";
  EXPECT_THROW(server->SetAsPChar(1, 0, "bad"), Exception);
  server->SetAsPChar(1, 0, "");
  EXPECT_TRUE(server->GetIsNull(1, 0));
  EXPECT_THAT(session.messages, ElementsAre(16, 16));
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Text buffers across the size classes and beyond: each holds its text and its whole capacity
// without touching another; a freed buffer is reused for a text of its class.
TEST(TextPoolTest, BuffersKeepTheirBytesApartAndFreedOnesAreReused) {
  cell_values::TTextPool pool;
  const std::size_t sizes[] = {0, 1, 11, 12, 13, 27, 28, 250, 251, 252, 253, 300, 70000};
  std::vector<char*> texts;
  for (std::size_t size : sizes) {
    char* text = pool.New(std::string(size, 'a'), size + 1);
    ASSERT_GE(cell_values::TextCapacity(text), size + 1);
    EXPECT_EQ(std::strlen(text), size);
    texts.push_back(text);
  }
  // Every byte of every capacity written with the buffer's own mark, then read back.
  for (std::size_t i = 0; i < texts.size(); ++i)
    std::memset(texts[i], static_cast<int>('A' + i), cell_values::TextCapacity(texts[i]));
  // The 13 buffers carry the marks A to M, so an overlap shows as a later letter in an earlier
  // buffer. The closing zeros are overwritten too: from here on these are bytes, not texts.
  for (std::size_t i = 0; i < texts.size(); ++i)
    for (std::size_t b = 0; b < cell_values::TextCapacity(texts[i]); ++b)
      ASSERT_EQ(texts[i][b], static_cast<char>('A' + i)) << "buffer " << i << " byte " << b;
  char* short_text = texts[3];
  pool.Free(short_text);
  // The freed buffer was made for 12 characters and a zero, the same 13 bytes as asked for here.
  // It is in use again afterwards, so the last loop has to free it once more.
  EXPECT_EQ(pool.New("twelve chars", 13), short_text);
  pool.Free(texts.back());  // a heap buffer goes back to the heap
  pool.Free(nullptr);
  // The pool frees its chunks when it goes, never the texts too long for a size class.
  texts.pop_back();
  for (char* text : texts) pool.Free(text);
}

// A fetch's texts freed and refilled many times over: every cell keeps its own value.
TEST_F(CellConversionTest, TextsSurviveClearingAndRefillingTheRows) {
  for (int round = 0; round < 3; ++round) {
    const int rows = 200 + round * 50;
    // Dropping to 0 rows gives up the texts of the round before, so that the 200, 250 and then 300
    // rows can reuse their buffers.
    server_->SetRecordCount(0);
    server_->SetRecordCount(rows);
    // Length row % 19 and letter row % 26 repeat together only after 494 rows, so among at most
    // 300 no two non-empty texts are equal and a mix-up is noticed.
    for (int row = 0; row < rows; ++row)
      server_->SetAsPChar(kText, row, std::string(static_cast<std::size_t>(row % 19), 'a' + row % 26).c_str());
    // The replacements have 13 to 15 characters, so cells grow and shrink: row 3 goes from 3 to
    // 13, row 18 from 18 to 14.
    for (int row = 0; row < rows; row += 3)
      server_->SetAsPChar(kText, row, ("longer text " + std::to_string(row)).c_str());
    for (int row = 0; row < rows; ++row) {
      const std::string expected = row % 3 == 0 ? "longer text " + std::to_string(row)
                                                : std::string(static_cast<std::size_t>(row % 19), 'a' + row % 26);
      ASSERT_EQ(server_->GetAsString(kText, row), expected) << "round " << round << " row " << row;
    }
  }
}

}  // namespace
}  // namespace qv
