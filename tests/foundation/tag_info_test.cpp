#include "foundation/tag_info.h"

#include <gtest/gtest.h>

#include "foundation/array_stream.h"
#include "platform/rtl/exceptions.h"

namespace qv {
namespace {

std::unique_ptr<TTagInfo> Read(std::string_view text, bool recursive = true, const TArrayStream* stream = nullptr) {
  std::size_t pos = 0;
  return TTagInfo::Create2(text, pos, stream, recursive);
}

TEST(TagInfo, ReadsTagsWithAttributesAndChildren) {
  auto query = Read("<Query Id=\"7\">\r\n  text is skipped <Row Name=\"x\"/>\n</query>");
  EXPECT_EQ(query->Name(), "Query");
  EXPECT_FALSE(query->IsEmpty());
  ASSERT_EQ(query->ChildCount(), 1);
  TTagInfo& row = query->Children(0);
  EXPECT_EQ(row.Name(), "Row");
  EXPECT_EQ(row.ChildCount(), 0);
  EXPECT_EQ(ExtractAttribute(row, "name"), "x");
  EXPECT_EQ(ExtractAttribute(row, "Name"), "");  // extracted means removed
  EXPECT_EQ(ExtractAttribute(*query, "ID"), "7");
  EXPECT_EQ(ExtractAttribute(*query, "Missing"), "");
  EXPECT_THROW(query->Children(1), EListError);
}

TEST(TagInfo, AttributeValuesAreUnescapedAndDecoded) {
  auto tag = Read("<a Name=\"a&amp;b\" Other=\"&lt;&gt;\" Bare=x Last=\"unclosed>");
  EXPECT_EQ(ExtractAttribute(*tag, "Name"), "a&b");
  EXPECT_EQ(ExtractAttribute(*tag, "Other"), "<>");
  EXPECT_EQ(ExtractAttribute(*tag, "Bare"), "");  // no quoted value
  EXPECT_EQ(ExtractAttribute(*tag, "Last"), "");

  TArrayStream utf16;
  utf16.SetEncoding(teUtf16LE);
  const std::string text = std::string("<a v=\"") + std::string("A\0B\0", 4) + "\"/>";
  EXPECT_EQ(ExtractAttribute(*Read(text, true, &utf16), "v"), "AB");

  TArrayStream utf8;
  utf8.SetEncoding(teUtf8);
  EXPECT_EQ(ExtractAttribute(*Read("<a v=\"\xC3\xA9\" w=\"\xC3(\"/>", true, &utf8), "v"), "\xC3\xA9");
}

TEST(TagInfo, MismatchedClosingTagRaises) {
  try {
    Read("<a><b></a>");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "</a> doesn't match <b>");
  }
  EXPECT_NO_THROW(Read("<A><b></B></a>"));  // names compare without regard to case
}

TEST(TagInfo, EndsOfTextAndNonRecursiveReading) {
  EXPECT_TRUE(Read("")->IsEmpty());
  EXPECT_TRUE(Read("no tags here")->IsEmpty());

  auto unfinished = Read("<a><b><c x=\"1\"");
  EXPECT_EQ(unfinished->ChildCount(), 1);
  EXPECT_EQ(unfinished->Children(0).Children(0).Name(), "c");

  auto closing = Read("</end>");
  EXPECT_TRUE(closing->IsEndTag());
  EXPECT_EQ(closing->Name(), "end");

  const std::string text = "<a><b/></a><next/>";
  std::size_t pos = 0;
  auto flat = TTagInfo::Create2(text, pos, nullptr, false);
  EXPECT_EQ(flat->ChildCount(), 0);
  EXPECT_EQ(text.substr(pos), "<b/></a><next/>");
  pos = 0;
  auto whole = TTagInfo::Create2(text, pos, nullptr, true);
  EXPECT_EQ(whole->ChildCount(), 1);
  EXPECT_EQ(TTagInfo::Create2(text, pos, nullptr, true)->Name(), "next");
}

TEST(TagInfo, DeepNestingNeitherRecursesNorOverflows) {
  const int depth = 200000;
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<n>";
  for (int i = 0; i < depth; ++i) text += "</n>";
  auto root = Read(text);
  int levels = 1;
  for (const TTagInfo* tag = root.get(); tag->ChildCount() > 0; tag = &tag->Children(0)) ++levels;
  EXPECT_EQ(levels, depth);
}

}  // namespace
}  // namespace qv
