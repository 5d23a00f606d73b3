/*
 * Checks how TTextReader splits a stream into fields, lines and raw bytes, with block sizes down
 * to one byte so that delimiters fall across reads. The Fields helper repeats the loop of
 * ReadField and SkipBlankLines until Eof and flattens the result into one list.
 */
#include "reports/import/text_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace {

std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream->SetPosition(0);
  return stream;
}

// Every field of the stream as "text" or "text/" (the last of its record), blank lines
// skipped after each record as the text parser does.
std::vector<std::string> Fields(const std::string& bytes, const std::string& field, const std::string& record,
                                std::int64_t block) {
  const auto stream = StreamOf(bytes);
  TTextReader reader(*stream, block);
  reader.FieldDelimiter = field;
  reader.RecordDelimiter = record;
  std::vector<std::string> out;
  // Eof is still false before the first read of an empty stream, so an empty file yields one empty
  // field that ends its record, written "/".
  while (!reader.Eof()) {
    std::string text;
    bool end = false;
    reader.ReadField(text, end);
    out.push_back(end ? text + "/" : text);
    if (end) reader.SkipBlankLines();
  }
  return out;
}

struct TFieldCase {
  const char* Name;
  std::string Bytes;
  std::string Field;
  std::string Record;
  std::vector<std::string> Expected;
};

TEST(TextReaderTest, SplitsFieldsAndRecordsWhateverTheBlockSize) {
  // In "a\r\nb" the LF counts as the field delimiter and the CR left before it is trimmed. Half a
  // "##" at the end of the data is dropped from "y#", but kept in "x#y#", where "#" also occurs
  // earlier in the field.
  const std::vector<TFieldCase> cases = {
      {"default delimiters", "a|b\r\nc|d\r\n", "|", "\r\n", {"a", "b/", "c", "d/"}},
      {"no final delimiter", "a|b\r\nc|d", "|", "\r\n", {"a", "b/", "c", "d/"}},
      {"a lone CR at the end", "a|b\r\nc|d\r", "|", "\r\n", {"a", "b/", "c", "d/"}},
      {"blank lines after a record", "a\r\n\r\n\r\nb\r\n", "|", "\r\n", {"a/", "b/"}},
      {"CR LF blank lines under an LF record delimiter", "a|b\n\r\n\r\nc|d\n", "|", "\n", {"a", "b/", "c", "d/"}},
      {"two-character field delimiter", "a::b:c::d\r\n", "::", "\r\n", {"a", "b:c", "d/"}},
      {"trailing blanks, CR, FF and BS cut; tabs kept", "a \f\b|\tb\t \r\n", "|", "\r\n", {"a", "\tb\t/"}},
      {"a field delimiter that ends the record delimiter wins", "a\r\nb", "\n", "\r\n", {"a", "b/"}},
      {"a partial record delimiter that occurs earlier stays", "x#y#", "|", "##", {"x#y#/"}},
      {"a partial record delimiter at the end goes", "x|y#", "|", "##", {"x", "y/"}},
      {"empty file", "", "|", "\r\n", {"/"}},
  };
  for (const TFieldCase& c : cases) {
    for (const std::int64_t block : {1, 2, 3, 7, 65536}) {
      EXPECT_EQ(Fields(c.Bytes, c.Field, c.Record, block), c.Expected) << c.Name << ", block " << block;
    }
  }
}

TEST(TextReaderTest, ReadsAFieldBeyondTheFirstBufferWhole) {
  std::string big(70 * 1024, 'x');
  // Places a changing letter every 997 bytes, so that a lost, repeated or swapped stretch shows as
  // a difference.
  for (std::size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
  for (const std::int64_t block : {4096, 65536}) {
    EXPECT_EQ(Fields("h\r\n" + big + "\r\nend\r\n", "|", "\r\n", block),
              (std::vector<std::string>{"h/", big + "/", "end/"}));
  }
}

TEST(TextReaderTest, LinesBytesAndPutBack) {
  const auto stream = StreamOf("#HEAD  \r\nab\r\nc");
  TTextReader reader(*stream, 3);
  std::int64_t progress_calls = 0;
  std::int64_t last_read = 0;
  reader.Progress = [&](std::int64_t read, std::int64_t size) {
    ++progress_calls;
    last_read = read;
    EXPECT_EQ(size, 14);
  };
  EXPECT_EQ(reader.ReadLine(), "#HEAD");
  EXPECT_FALSE(reader.AtRecordDelimiter());
  char bytes[4] = {};
  EXPECT_EQ(reader.ReadBytes(bytes, 2), 2);
  EXPECT_EQ(std::string(bytes, 2), "ab");
  // A successful test also consumes the delimiter: the next ReadBytes asks for four bytes and gets
  // only the final "c". The failed test above consumed nothing.
  EXPECT_TRUE(reader.AtRecordDelimiter());
  EXPECT_EQ(reader.ReadBytes(bytes, 4), 1);
  EXPECT_TRUE(reader.Eof());
  reader.Unread(1);
  EXPECT_FALSE(reader.Eof());
  EXPECT_EQ(reader.ReadLine(), "c");
  EXPECT_TRUE(reader.Eof());
  EXPECT_EQ(last_read, 14);
  // 14 bytes in blocks of 3 take at least five reads.
  EXPECT_GE(progress_calls, 5);
}

}  // namespace
}  // namespace qv
