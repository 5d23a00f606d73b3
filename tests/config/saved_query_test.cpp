// The saved query of search definitions over the grids' query list: real query texts read,
// their placeholders found, changed and removed, new items added, and the text written again.

#include "config/saved_query.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/exceptions.h"

namespace qv {
namespace {

TEST(SavedQuery, ReadsQueryTextsAndFindsTheirPlaceholders) {
  const struct {
    const char* text;
    std::vector<bool> placeholders;  // one per item
    const char* pipe_text;           // GetText(1) of the text as read
  } cases[] = {
      {"", {}, ""},
      {"status=Open,matter_name=?", {false, true}, "|status=Open|matter_name=?"},
      // A grid's criterion, a quoted "?", a sort and a comment are no placeholders; a query
      // mode or a query row does not change that a bare "?" is one.
      {"|Parties.party_role=?|name='?'|^name|*note=?|name(3)=?|name[2]=?",
       {false, false, false, false, true, true},
       "|Parties.party_role=?|name='?'|^name|*note=?|name(3)=?|name[2]=?"},
      {"|a=1,2|b=?", {false, true}, "|a=1,2|b=?"},
      {"<SEARCH><GRID Id=\"\"><ROW QueryMode=\"1\" Row=\"0\"><COLUMN Name=\"matter_name\" QueryMode=\"1\" "
       "Value=\"?\"/></ROW></GRID></SEARCH>",
       {true},
       "|matter_name=?"},
  };
  for (const auto& c : cases) {
    TQueryListSavedQuery query;
    query.SetText(c.text);
    ASSERT_EQ(query.Count(), static_cast<int>(c.placeholders.size())) << c.text;
    for (int i = 0; i < query.Count(); ++i)
      EXPECT_EQ(query.IsPlaceholder(i), c.placeholders[static_cast<std::size_t>(i)]) << c.text << " item " << i;
    EXPECT_EQ(query.GetText(1), c.pipe_text) << c.text;
  }
}

TEST(SavedQuery, ChangedRemovedAndAddedItemsAreWrittenInEveryTextForm) {
  TQueryListSavedQuery query;
  query.SetText("status=Open,matter_name=?,kind=?");
  query.SetValue(1, "%harlow, smith");
  query.Delete(2);
  query.Add("Parties", "last_name", "%smith", 0);
  query.Add("Parties", "", "", 129);
  ASSERT_EQ(query.Count(), 4);
  EXPECT_EQ(query.GetText(1), "|status=Open|matter_name=%harlow, smith|Parties.last_name=%smith|Parties.(129)=");
  // The comma of the value is quoted where "," separates.
  EXPECT_EQ(query.GetText(0), "status=Open,matter_name='%harlow, smith',Parties.last_name=%smith,Parties.(129)=");
  // The XML form: per grid by query row, the columns in name order; the grid's row item opens
  // the row of its criteria.
  EXPECT_EQ(query.GetText(2),
            "<SEARCH><GRID Id=\"\"><ROW QueryMode=\"1\" Row=\"0\"><COLUMN Name=\"matter_name\" QueryMode=\"1\" "
            "Value=\"%harlow, smith\"/><COLUMN Name=\"status\" QueryMode=\"1\" Value=\"Open\"/></ROW></GRID>"
            "<GRID Id=\"Parties\"><ROW QueryMode=\"129\" Row=\"0\"><COLUMN Name=\"last_name\" QueryMode=\"1\" "
            "Value=\"%smith\"/></ROW></GRID></SEARCH>");

  // The text it hands to a notebook reads back to the same items.
  TQueryListSavedQuery again;
  again.SetText(query.GetText(1));
  EXPECT_EQ(again.Count(), 4);
  EXPECT_EQ(again.GetText(1), query.GetText(1));
}

TEST(SavedQuery, ABadTextOrIndexRaisesAndKeepsTheList) {
  TQueryListSavedQuery query;
  query.SetText("status=Open");
  EXPECT_THROW(query.SetText("name(3=x"), Exception);
  EXPECT_THROW(query.SetText("<OTHER/>"), Exception);
  EXPECT_THROW(query.Delete(1), Exception);
  EXPECT_THROW(query.SetValue(-1, "x"), Exception);
  EXPECT_EQ(query.GetText(1), "|status=Open");
}

}  // namespace
}  // namespace qv
