#include "foundation/query_list.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"

namespace qv {
namespace {

// One line per item: its kind, its names and the fields that kind uses.
std::string Describe(const TQueryList& list) {
  std::string text;
  for (int i = 0; i < list.Count(); ++i) {
    const TQueryItem& item = list.Items(i);
    if (!text.empty()) text += "; ";
    const std::string where = item.Grid + "." + item.Column;
    if (item.Page) {
      text += "page " + item.Grid + " " + std::to_string(item.Offset) + "," + std::to_string(item.Limit);
    } else if (item.Comment) {
      text += "comment " + item.CommentName + "=" + item.Value;
    } else if (item.Layout) {
      text += "layout " + where + " " + std::to_string(item.Width);
    } else if (item.Function) {
      text += "fn " + item.FunctionName + " " + where;
    } else if (item.Sort) {
      text += std::string(item.Ascending ? "asc" : "desc") + (item.GroupBy ? " group " : " ") + where;
    } else {
      text +=
          "crit " + where + " m" + std::to_string(item.QueryMode) + " r" + std::to_string(item.Row) + " =" + item.Value;
    }
  }
  return text;
}

TEST(QueryListText, EntriesBecomeItemsAndAreWrittenBack) {
  struct Case {
    const char* text;
    const char* items;
    int kind;
    const char* written;
  } cases[] = {
      {"Matters.Name=Smith,Matters.Type='a,b'", "crit Matters.Name m1 r0 =Smith; crit Matters.Type m1 r0 ='a,b'", 0,
       "Matters.Name=Smith,Matters.Type='a,b'"},
      {"|a=1,2|b=3", "crit .a m1 r0 =1,2; crit .b m1 r0 =3", 1, "|a=1,2|b=3"},
      {"|a=1,2|b=3", "crit .a m1 r0 =1,2; crit .b m1 r0 =3", 0, "a='1,2',b=3"},
      {"*page.Tab1=20,10", "page Tab1 20,10", 0, "*page.Tab1=20,10"},
      {"*page=20", "page  20,0", 0, "*page=20,0"},
      // The page window's "," is no separator in comma mode, so what kind 0 writes reads back.
      {"*page=20,10,a=1,*page.T=5", "page  20,10; crit .a m1 r0 =1; page T 5,0", 0, "*page=20,10,a=1,*page.T=5,0"},
      {"^^Name,-Name,--T.Name,^T.Name", "asc group .Name; desc .Name; desc group T.Name; asc T.Name", 0,
       "^^Name,-Name,--T.Name,^T.Name"},
      {"^Name,a=1", "asc .Name; crit .a m1 r0 =1", 3, "a=1"},
      {"+Amount,+avg+T.Amount", "fn sum .Amount; fn avg T.Amount", 0, "+sum+Amount,+avg+T.Amount"},
      {"Tab.Name(3)[2]=x", "crit Tab.Name m3 r2 =x", 0, "Tab.Name(3)[2]=x"},
      {"Name[4]=x", "crit .Name m1 r4 =x", 0, "Name[4]=x"},
      {"*note=a|b", "comment note=a|b", 0, "*note='a|b'"},
      {"a=x=y,=dropped,,b", "crit .a m1 r0 =x=y; crit .b m1 r0 =", 0, "a=x=y,b="},
      {"a=\"q,\"\"x\",b=it's", "crit .a m1 r0 =\"q,\"x\"; crit .b m1 r0 =it's", 0, "a='\"q,\"x\"',b=it's"},
      {"a='it''s'", "crit .a m1 r0 ='it's'", 0, "a='it's'"},
      {"T.M.Name=1", "crit M.Name m1 r0 =1", 0, "M.Name=1"},
      {"", "", 0, ""},
      {"|", "", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto list = TQueryList::Parse(c.text);
    EXPECT_EQ(Describe(*list), c.items);
    EXPECT_EQ(list->GetText(c.kind), c.written);
  }
}

TEST(QueryListText, ACommentWithTheSeparatorIsQuotedSoItStaysOneEntry) {
  auto list = TQueryList::Parse("|*note=a,b|x=1");
  const std::string text = list->GetText(0);
  EXPECT_EQ(text, "*note='a,b',x=1");
  EXPECT_EQ(Describe(*TQueryList::Parse(text)), "comment note='a,b'; crit .x m1 r0 =1");
}

TEST(QueryListText, LayoutAndPageWithoutLimitAreWrittenAsTheirKindSays) {
  TQueryList list;
  list.AddCriterion("T", "Name", "a", 1, 0);
  TQueryItem& layout = list.Add();
  layout.Layout = true;
  layout.Column = "Name";
  layout.Width = 80;
  list.AddCriterion("", "Type", "b", 2, 0);
  TQueryItem& page = list.Add();
  page.Page = true;
  page.Offset = 5;
  page.Limit = -1;
  EXPECT_EQ(list.GetText(0), "T.Name=a,Type(2)=b,*page=5");
  EXPECT_EQ(list.GetText(4), "|T.Name=a|Type(2)=b|*page=5");
}

TEST(QueryListText, BadEntriesFailWithTheirTextAndGiveNoList) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"a=1,Name(3=x", "Query mode not correcly terminated"}, {"Name(3)[2=x", "Record index not correctly terminate"},
      {"Name[2=x", "Record index not correctly terminate"},   {"Name(x)=1", "'x' is not a valid integer value"},
      {"*page=a,1", "'a' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      TQueryList::Parse(c.text);
      ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(QueryListXml, RoundTripKeepsEveryKindAndEscapesEveryText) {
  auto list = TQueryList::Parse(
      "|*a<b=say \"hi\" & go|T<1>.Name(3)[2]=x<y|T<1>.Type=&amp;|^^T<1>.N\"m|+avg+T<1>.Amt|*page.T<1>=20,10");
  TQueryItem& layout = list->Add();
  layout.Layout = true;
  layout.Grid = "T<1>";
  layout.Column = "W&th";
  layout.Width = 40;
  const std::string xml = list->GetXml();
  EXPECT_EQ(xml.find("T<1>"), std::string::npos) << xml;
  auto back = TQueryList::Parse(xml);
  // Comments first, then per grid layout, sorts, the page window, functions and criteria row by row.
  EXPECT_EQ(Describe(*back),
            "comment a<b=say \"hi\" & go; layout T<1>.W&th 40; asc group T<1>.N\"m; page T<1> 20,10; fn avg T<1>.Amt; "
            "crit T<1>.Type m1 r0 =&amp;; crit T<1>.Name m3 r2 =x<y");
  EXPECT_EQ(back->GetXml(), xml);
}

TEST(QueryListXml, RowItemsAndLayoutOnlyListsComeBack) {
  TQueryList list;
  TQueryItem& row = list.Add();
  row.Grid = "Tab";
  row.Row = 1;
  row.QueryMode = 4;
  list.AddCriterion("Tab", "Name", "a", 1, 1);
  auto back = TQueryList::Parse(list.GetXml());
  EXPECT_EQ(Describe(*back), "crit Tab. m4 r1 =; crit Tab.Name m1 r1 =a");

  TQueryList layouts;
  for (int width : {10, 20}) {
    TQueryItem& item = layouts.Add();
    item.Layout = true;
    item.Grid = "Tab";
    item.Column = "C" + std::to_string(width);
    item.Width = width;
  }
  const std::string xml = layouts.GetXml();
  EXPECT_EQ(xml,
            "<SEARCH><GRID Id=\"Tab\"><LAYOUT><COLUMN Name=\"C10\" Width=\"10\"/><COLUMN Name=\"C20\" "
            "Width=\"20\"/></LAYOUT></GRID></SEARCH>");
  EXPECT_EQ(Describe(*TQueryList::Parse(xml)), "layout Tab.C10 10; layout Tab.C20 20");
  EXPECT_EQ(TQueryList::Parse(xml)->GetText(0), "");
}

TEST(QueryListXml, ForeignFormsAndErrors) {
  // A comment whose name is the element's content carries nothing readable; case of names is free.
  EXPECT_EQ(Describe(*TQueryList::Parse("<search><grid Id=\"\"><COMMENT>note</COMMENT><sort Name=\"A\" "
                                        "ascending=\"true\"/><limit Limit=\"x\"/></grid></search>")),
            "asc .A; page  0,0");
  for (const char* text : {"<QUERY></QUERY>", "<", "</SEARCH>"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(TQueryList::Parse(text), Exception);
  }
  try {
    TQueryList::Parse("<QUERY/>");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid XML Query");
  }
}

}  // namespace
}  // namespace qv
