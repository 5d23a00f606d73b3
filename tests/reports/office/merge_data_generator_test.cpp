// The merge data file of a demo matter, on SQLite and Firebird.

#include "reports/office/merge_data_generator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/config/config_test_support.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

// Generates the merge data file of a demo matter and checks its bytes, on each backend that
// ConfigBackends() lists. The fixture's Generate writes the file into a scratch folder and hands
// back its content; Lines cuts that into records and Values cuts a record into fields, which the
// tests then pick by position. Both cutters check the format with EXPECT as they go, so a
// malformed file fails the test while parsing continues. Files are read in binary, which leaves
// each CR LF as written for Lines and the golden comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The values of one record as the office's text reader sees them: between quotes, "" a quote.
std::vector<std::string> Values(const std::string& line) {
  std::vector<std::string> values;
  std::size_t i = 0;
  while (i < line.size()) {
    EXPECT_EQ(line[i], '"') << "at " << i << " of " << line;
    std::string value;
    // The first step skips the opening quote. The record "a""b","c" gives the two values a"b and
    // c: a doubled quote adds one quote and moves on by two, a single one ends the value.
    for (++i; i < line.size(); ++i) {
      if (line[i] != '"') {
        value += line[i];
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        value += '"';
        ++i;
      } else {
        break;
      }
    }
    values.push_back(value);
    i += 1;  // the closing quote
    if (i < line.size()) {
      EXPECT_EQ(line[i], ',') << "at " << i << " of " << line;
      ++i;
    }
  }
  return values;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(text.substr(from, at - from));
  // The loop leaves from just behind the last CR LF. For "a\r\nb" that is 3 while the size is 4,
  // so the unfinished "b" is reported here and not returned as a line.
  EXPECT_EQ(from, text.size()) << "every line ends in CR LF";
  return lines;
}

class MergeDataGeneratorTest : public testing_support::OnEveryBackend<testing_support::DemoConfigurationTest> {
protected:
  std::string Generate(int matter, const std::string& code = "e1") {
    TSecondaryFileGeneratorKfd generator(Session());
    generator.DatabaseName = "";
    generator.ObjectKey = matter;
    generator.RelationControlCode = code;
    generator.OutputFile = scratch_.Path() + "/kfd1.txt";
    generator.Generate();
    return ReadFile(generator.OutputFile);
  }
  testing_support::TScratchFolder scratch_;
};
INSTANTIATE_TEST_SUITE_P(Demo, MergeDataGeneratorTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(MergeDataGeneratorTest, TheFirstMattersFileIsTheGoldenOne) {
  const std::string text = Generate(1);
  const std::string golden = ReadFile(std::string(QV_SOURCE_DIR) + "/tests/reports/office/data/kfd_matter1.txt");
  EXPECT_EQ(text, golden);
  const std::vector<std::string> lines = Lines(text);
  // An ASSERT, because lines[1] and lines[2] are indexed below.
  ASSERT_EQ(lines.size(), 3u) << "the header and the matter's two letter recipients";
  std::vector<std::string> header = Values(lines[0]);
  ASSERT_EQ(header.size(), 188u);
  EXPECT_EQ(header.front(), "f1");
  EXPECT_EQ(header.back(), "f188");
  for (std::size_t r = 1; r < lines.size(); ++r) {
    SCOPED_TRACE(r);
    const std::vector<std::string> values = Values(lines[r]);
    ASSERT_EQ(values.size(), 188u) << "a quote inside a value shifts no field";
    EXPECT_EQ(values[0], "M-2024-0001");
    EXPECT_EQ(values[9], "Ref. \"Q\" 2024/1");
  }
  const std::vector<std::string> client = Values(lines[1]), opposing = Values(lines[2]);
  // The entity's block starts at f31, its address at f40.
  EXPECT_EQ(client[30 + 1], "14");
  EXPECT_EQ(client[39], "12 Beacon Street");
  EXPECT_EQ(opposing[30 + 1], "8");
  // The end is exclusive: indexes 39 to 42, which are f40 to f43.
  EXPECT_EQ(std::vector<std::string>(opposing.begin() + 39, opposing.begin() + 43), std::vector<std::string>(4, ""))
      << "an entity without an address has four empty values";
  // The client's counsel (the three-way relation) is entity 70 with two addresses: the first.
  EXPECT_EQ(client[60 + 1], "70");
  // The counsel's block starts 30 fields after the entity's, at f61, and its address again nine
  // fields further on, at f70.
  EXPECT_EQ(client[69], "1 Court Square, Suite 400");
}

TEST_P(MergeDataGeneratorTest, AMatterWithoutEntitiesOfTheCodeGivesTheHeaderOnly) {
  const std::string text = Generate(2);
  ASSERT_EQ(Lines(text).size(), 1u);
  EXPECT_EQ(text.substr(0, 10), "\"f1\",\"f2\",");
  struct stat info {};
  ASSERT_EQ(::stat((scratch_.Path() + "/kfd1.txt").c_str(), &info), 0);
  // st_mode also carries the file type, so the mask keeps just the permission bits.
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the data file is the user's alone";
}

}  // namespace
}  // namespace qv
