/*
 * Runs a data set component against a small people table and checks what it answers about filters,
 * sort order, query-mode criteria, cell edits, pictures and commits. The component gets a
 * TDBServer when it is opened; before that, row calls report an error and return neutral values.
 * Row numbers given to the component are visible ones, translated through an index that filters,
 * sorts and deletions change, while calls made on Server() use raw rows. The fixture fills the
 * table before its tests run, and messages meant for the user collect in errors_, where the tests
 * compare them by text or count.
 */
#include "config/dataset_component.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/column_component.h"
#include "config/picture.h"
#include "config/sort_keys.h"
#include "database/data_server/server_factory.h"
#include "database/query_language/parse_node.h"
#include "platform/reflect/reflected_dispatch.h"
#include "platform/rtl/format_settings.h"
#include "tests/config/config_test_support.h"
#include "tests/config/editor_doubles.h"
#include "tests/database/data_server/save_support.h"

namespace qv {
using testing_support::ConfigTest;
namespace {

using ::testing::ElementsAre;

// A data set component made without a template: `key` and `name`, the session's database.
std::unique_ptr<TDataSetComponent> NewDataSet(TQvConfiguration* session, int key, const std::string& sql) {
  auto data_set = std::make_unique<TDataSetComponent>();
  std::vector<std::int32_t> keys;
  TComponentBuild build;
  build.session = session;
  build.key = key;
  // The name does not depend on the key. The commit test relies on it for its expected message,
  // "The dataset People has a SelectCode but no CommitCode".
  build.name = "People";
  build.key_list = &keys;
  data_set->CreateFromTemplate(build);
  data_set->SetSQL(sql);
  // Returned closed, so a caller can still set what Open should find in place, such as sort
  // columns, primary keys or sharing.
  return data_set;
}

// A people table of five rows, read by a data set of the test's session.
class DataSetTest : public ConfigTest {
protected:
  bool WithTables() const override { return false; }
  void SetUp() override {
    ConfigTest::SetUp();
    // A skip or fatal failure inside the base SetUp only returns from that function. Without this
    // line the statements below would still run, with no usable database behind them.
    if (IsSkipped() || HasFatalFailure()) return;
    Exec(
        "create table people (person_key integer not null primary key, name varchar(20), city varchar(20), "
        "amount float)");
    Exec("insert into people values (1, 'smith', 'boston', 10)");
    Exec("insert into people values (2, 'Abbot', 'austin', 20)");
    Exec("insert into people values (3, 'cab', 'boston', null)");
    Exec("insert into people values (4, 'ab', 'denver', 5)");
    Exec("insert into people values (5, 'Smith', 'albany', 30)");
    testing_support::AdoptWorldUser(Session());
  }
  // The order by fixes the row numbers the tests use: raw row r holds person_key r + 1, so raw row
  // 2 is cab with the null amount and raw row 4 is the Smith of albany with 30.
  std::unique_ptr<TDataSetComponent> OpenPeople(int key = 7) {
    auto data_set =
        NewDataSet(&Session(), key, "select person_key, name, city, amount from people order by person_key");
    data_set->Open();
    return data_set;
  }
  // The names of the visible rows, in order.
  std::vector<std::string> Names(TDataSetComponent& data_set) {
    std::vector<std::string> names;
    // Looked up by name because the queries in these tests put the column in different company; a
    // query without a name column would give -1 here.
    const int column = data_set.GetColumnIndex("name");
    for (int row = 0; row < data_set.GetRecordCount(); ++row) names.push_back(data_set.GetAsString(column, row));
    return names;
  }
};

// The data set is never opened, so it has no server to ask. Misuse is reported in errors_ instead
// of thrown, and the list at the end has to name the calls in exactly the order they are made
// here.
TEST_F(DataSetTest, OperationsWithoutServerReportThemselvesAndAnswerNeutralResults) {
  auto data_set = NewDataSet(&Session(), 7, "select * from people");
  // Starts as an integer so that a record set to a null pointer can be told from one left
  // untouched.
  TVarRec record = TVarRec::Integer(5);
  data_set->GetVarRec(0, 0, record);
  EXPECT_EQ(record.VType, vtPointer);
  EXPECT_EQ(record.VPointer, nullptr);
  // Neutral is not the same as false: a cell that cannot be read counts as null and as pseudo.
  EXPECT_TRUE(data_set->GetIsNull(0, 0));
  EXPECT_TRUE(data_set->GetPseudo(0, 0));
  EXPECT_EQ(data_set->GetAsString(0, 0), "");
  EXPECT_EQ(data_set->GetAsInteger(0, 0), 0);
  EXPECT_EQ(data_set->GetAsPChar(0, 0), nullptr);
  EXPECT_EQ(data_set->GetColumnType(0), ftString);
  data_set->SetAsVariant(0, 0, Variant(1));
  // This call reports itself as SetRecordCount, which is the name expected in the list below.
  data_set->SetRawRecordCount(3);
  EXPECT_FALSE(data_set->Find());
  EXPECT_FALSE(data_set->Commit({}, {}));
  EXPECT_FALSE(data_set->RefreshRecord(0));
  data_set->Sort();
  // Asking for a column index is no misuse.
  EXPECT_EQ(data_set->GetColumnIndex("name"), -1);
  // GetRecordCount is silent as well. Neither it nor GetColumnIndex appears among the 13 expected
  // messages.
  EXPECT_EQ(data_set->GetRecordCount(), 0);
  const std::string p = "TDataSetComponent.";
  const std::string s = ": FDBServer is not active.";
  EXPECT_THAT(errors_.shown, ElementsAre(p + "GetVarRec" + s, p + "GetIsNull" + s, p + "GetPseudo" + s,
                                         p + "GetAsString" + s, p + "GetAsInteger" + s, p + "GetAsPChar" + s,
                                         p + "GetColumnType" + s, p + "SetAsVariant" + s, p + "SetRecordCount" + s,
                                         p + "Find" + s, p + "Commit" + s, p + "RefreshRecord" + s, p + "Sort" + s));
}

// The SQL, the share flag and the instance id are alike for all three, so the component key alone
// decides: both data sets of key 7 get one server, and key 8 gets another.
TEST_F(DataSetTest, ComponentsOfOneKeyShareAServerWhenTheyShareData) {
  auto first = NewDataSet(&Session(), 7, "select person_key, name from people");
  auto second = NewDataSet(&Session(), 7, "select person_key, name from people");
  auto other = NewDataSet(&Session(), 8, "select person_key, name from people");
  for (auto* d : {first.get(), second.get(), other.get()}) {
    // Sharing is settled before Open, because Open is where the data set gets its server.
    d->SetShareData(true);
    d->SetInstanceID(-1);
    d->Open();
  }
  EXPECT_EQ(first->Server(), second->Server());
  EXPECT_NE(first->Server(), other->Server());
  EXPECT_EQ(first->GetRecordCount(), 5);
  first->Close();
  // The last holder keeps the server alive and usable.
  EXPECT_EQ(second->GetRecordCount(), 5);
  // Counts servers and not the data sets holding them: one for key 7, still held by `second`, and
  // one for key 8.
  EXPECT_EQ(Session().ServerTables()->SharedCount(), 2);
  second->Close();
  EXPECT_EQ(Session().ServerTables()->SharedCount(), 1);
}

// Traces visible rows against raw ones. Hiding raw row 0 makes visible 0 to 3 stand for raw 1 to
// 4. Deleting visible row 1 then removes raw row 2, so raw 1, 3 and 4 remain: visible row 1 is now
// raw 3, and raw row 2 has no visible row and answers -1.
TEST_F(DataSetTest, HiddenPseudoAndDeletedRowsLeaveTheVisibleIndex) {
  auto data_set = OpenPeople();
  ASSERT_EQ(data_set->GetRecordCount(), 5);
  data_set->hideDeletedRows_ = true;
  data_set->hidePseudoRows_ = true;
  TDBServer& server = *data_set->Server();
  const int city = data_set->GetColumnIndex("city");
  // Display-only rows that were never stored.
  server.SetRecordStatus(0, 0);
  server.SetRecordStatus(1, 0);
  server.SetPseudo(city, 0, true);  // pseudo only (8): hidden
  server.SetAsPChar(city, 1, "dallas");
  server.SetPseudo(city, 1, true);  // pseudo and modified (10): shown
  // The mask keeps the low four bits, so a flag above them cannot upset the comparison.
  ASSERT_EQ(server.GetRecordStatus(0) & 15, rsPseudo);
  ASSERT_EQ(server.GetRecordStatus(1) & 15, rsPseudo | rsModified);
  data_set->ApplyFilter();
  EXPECT_THAT(Names(*data_set), ElementsAre("Abbot", "cab", "ab", "Smith"));
  // Deleting visible row 1 moves the former row 2 up.
  data_set->DeleteRecord(1);
  data_set->ApplyFilter();
  EXPECT_THAT(Names(*data_set), ElementsAre("Abbot", "ab", "Smith"));
  EXPECT_EQ(data_set->GetRawIndex(1), 3);
  EXPECT_EQ(data_set->GetVisibleIndex(2), -1);
  // A try block in place of EXPECT_THROW, because the text is checked too. ADD_FAILURE covers the
  // case where nothing is thrown.
  try {
    // Visible rows are 0 to 2 here, so 3 is the first number out of range. The message gives the
    // record count first and the row asked for second.
    data_set->GetRawIndex(3);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Accessing dataset with 3 records at record 3.");
  }
  // Column 0 exists, so it is the negative row that is refused. With a server present, a bad row
  // throws instead of giving the neutral result a closed data set gives.
  EXPECT_THROW(data_set->GetAsString(0, -1), Exception);
}

// SetFilter takes effect at once; the names are read without an ApplyFilter in between. A filter
// that fails to parse must leave both the filter text and the rows it selects as they were.
TEST_F(DataSetTest, LikeFiltersAndAFilterThatDoesNotParseLeavesTheOldOne) {
  auto data_set = OpenPeople();
  struct Case {
    const char* filter;
    std::vector<std::string> names;
  };
  // Matching ignores case, so 'ab%' finds Abbot as well as ab. Without a wildcard the whole value
  // has to match, so 'ab' finds one row. Of the two boston rows cab drops out, because its null
  // amount does not satisfy amount > 5. The empty filter shows all five rows again.
  const std::vector<Case> cases = {
      {"name like 'ab%'", {"Abbot", "ab"}},
      {"name like '%ab%'", {"Abbot", "cab", "ab"}},
      {"name like 'ab'", {"ab"}},
      {"city = 'boston' and amount > 5", {"smith"}},
      {"", {"smith", "Abbot", "cab", "ab", "Smith"}},
  };
  for (const Case& c : cases) {
    data_set->SetFilter(c.filter);
    EXPECT_EQ(Names(*data_set), c.names) << c.filter;
  }
  data_set->SetFilter("name like 'ab%'");
  // The misspelled column makes the parse fail. The text is compared right after, and the filter
  // is then applied again to show that the old condition still works and not just its text.
  EXPECT_THROW(data_set->SetFilter("nmae = 'x'"), EParseException);
  EXPECT_EQ(data_set->GetFilter(), "name like 'ab%'");
  data_set->ApplyFilter();
  EXPECT_THAT(Names(*data_set), ElementsAre("Abbot", "ab"));
}

TEST_F(DataSetTest, SortColumnsSortDescendingThenAscendingAndASortedIndexIsLeftAlone) {
  auto data_set = NewDataSet(&Session(), 7, "select person_key, name, city, amount from people order by person_key");
  data_set->SetSortColumns(new TReflectedStringList);
  // A trailing D asks for descending order and a bare column name for ascending, as the
  // description checked below spells out. The list is filled before Open, so the rows arrive
  // sorted without a call to Sort.
  data_set->SortColumns()->Add("name D");
  data_set->SortColumns()->Add("city");
  data_set->Open();
  // Names compare without regard to case: the two Smiths are ordered by city.
  EXPECT_THAT(Names(*data_set), ElementsAre("Smith", "smith", "cab", "Abbot", "ab"));
  EXPECT_EQ(data_set->GetAsString(data_set->GetColumnIndex("city"), 0), "albany");
  EXPECT_EQ(data_set->GetSortDescription(), "name (desc); city (asc)");
  int refreshes = 0;
  data_set->AddRefreshListener([&](TDataSetComponent&) { ++refreshes; });
  // The rows already stand in this order, so Sort has nothing to change and the refresh listener
  // is not called.
  data_set->Sort();
  EXPECT_EQ(refreshes, 0);
  data_set->ClearSort();
  // The last argument is true for ascending order: the amounts come out as null, 5, 10, 20, 30.
  data_set->AddToSort(nullptr, data_set->GetColumnIndex("amount"), true);
  // An invalid column is reported and not thrown, and the Sort below still orders the rows by
  // amount.
  data_set->AddToSort(nullptr, -1, true);
  EXPECT_EQ(errors_.Count("TDataSetComponent.AddToSort: There is an invalid sort column specified."), 1);
  data_set->Sort();
  EXPECT_EQ(refreshes, 1);
  // A null amount comes before every value.
  EXPECT_THAT(Names(*data_set), ElementsAre("cab", "ab", "smith", "Abbot", "Smith"));
}

// An editor that shows values in a display form of its own ("$10") still sorts numbers as
// numbers; only an editor that sorts by display (a lookup) compares the display texts.
TEST_F(DataSetTest, NumbersSortAsNumbersUnderAFormattingEditorUnlessItSortsByDisplay) {
  // Has to be in place before the column is built, since the test needs the column's internal
  // control to be its own editor type, whose fields it sets below.
  testing_support::TEditorFactoryScope factory;
  auto column = std::make_unique<TColumnComponent>();
  std::vector<std::int32_t> keys;
  TComponentBuild build;
  build.key = 43;
  build.name = "Amount";
  build.key_list = &keys;
  column->CreateFromTemplate(build);
  auto* editor = dynamic_cast<testing_support::TTestEditor*>(column->GetInternalControl());
  ASSERT_NE(editor, nullptr);
  editor->display_prefix = "$";
  ASSERT_TRUE(editor->FormatsValues());
  for (const bool by_display : {false, true}) {
    SCOPED_TRACE(by_display ? "by display" : "by value");
    editor->sorts_by_display = by_display;
    // A new data set for each pass, so the second sort starts from key order and not from the
    // result of the first.
    auto data_set = OpenPeople();
    const int amount = data_set->GetColumnIndex("amount");
    data_set->AddToSort(column.get(), amount, true);
    data_set->Sort();
    if (by_display) {
      // "$10" < "$20" < "$30" < "$5" as texts.
      EXPECT_THAT(Names(*data_set), ElementsAre("cab", "smith", "Abbot", "Smith", "ab"));
    } else {
      EXPECT_THAT(Names(*data_set), ElementsAre("cab", "ab", "smith", "Abbot", "Smith"));
    }
    TSortKeys sort_keys;
    // The keys must agree with CompareRecords under the editor as well. CompareRecords takes
    // visible rows while the keys are addressed by raw rows, hence the GetRawIndex calls; after
    // the sort above the two numberings differ.
    ASSERT_TRUE(data_set->ReadSortKeys(column.get(), amount, sort_keys));
    for (int a = 0; a < data_set->GetRecordCount(); ++a)
      for (int b = 0; b < data_set->GetRecordCount(); ++b) {
        const int expected = data_set->CompareRecords(column.get(), amount, a, b);
        const int got = sort_keys.Compare(data_set->GetRawIndex(a), data_set->GetRawIndex(b));
        // Only the signs have to match. (x > 0) - (x < 0) turns 7 into 1, -3 into -1 and 0 into 0,
        // so the two sides may return different sizes.
        ASSERT_EQ((got > 0) - (got < 0), (expected > 0) - (expected < 0)) << "records " << a << " and " << b;
      }
  }
}

// The sign of CompareRecords runs opposite to strcmp: a positive result means that the first
// record comes earlier in ascending order. Comparing row 3 (amount 5) with row 4 (amount 30) by
// value therefore gives more than 0.
TEST_F(DataSetTest, PseudoRecordsComeFirstUnlessTheyAreSortedWithTheOthers) {
  auto data_set = OpenPeople();
  const int amount = data_set->GetColumnIndex("amount");
  // The mark is put on the city cell although the rows are compared by amount: one pseudo cell is
  // enough to make its whole record go first.
  data_set->Server()->SetPseudo(data_set->GetColumnIndex("city"), 4, true);
  // Row 4 (pseudo, 30) against row 3 (5): the pseudo row comes first whatever its value.
  EXPECT_LT(data_set->CompareRecords(nullptr, amount, 3, 4), 0);
  EXPECT_GT(data_set->CompareRecords(nullptr, amount, 4, 3), 0);
  data_set->includePseudosInSort_ = true;
  // With pseudo records sorted among the others the values decide again, 5 before 30, so the sign
  // is the reverse of the one checked above.
  EXPECT_GT(data_set->CompareRecords(nullptr, amount, 3, 4), 0);
  // Null (row 2) before a value; two nulls equal.
  EXPECT_LT(data_set->CompareRecords(nullptr, amount, 0, 2), 0);
  // Only cab has a null amount, so the record is compared with itself.
  EXPECT_EQ(data_set->CompareRecords(nullptr, amount, 2, 2), 0);
}

// Sort reads each column's values once into keys; every pair of records must compare through
// the keys exactly as through the record comparison, so that the sort's order (ties included)
// is the comparison's.
TEST_F(DataSetTest, SortKeysCompareEveryPairAsTheRecordComparisonDoes) {
  // The added rows bring the difficult pairs: a third casing of smith, an empty name beside a null
  // one, a city with a trailing blank, repeated amounts of 5 and 10, a second null amount, and
  // values as far apart as 1e300 and -1e300.
  Exec("insert into people values (6, 'SMITH', null, -1.5)");
  Exec("insert into people values (7, '', 'Boston', 0)");
  Exec("insert into people values (8, null, 'boston ', 1e300)");
  // The bytes are UTF-8 for accented letters around a plain t. The hex escape ends before the t
  // because t is no hex digit. The name 'etc' in the next row gives it a close unaccented
  // neighbour.
  Exec("insert into people values (9, '\xC3\xA9t\xC3\xA9', 'Austin', -1e300)");
  Exec("insert into people values (10, 'etc', 'austin', 10)");
  Exec("insert into people values (11, 'ab c', 'AUSTIN', 5)");
  Exec("insert into people values (12, 'abc', 'zurich', null)");
  auto data_set = OpenPeople();
  const int rows = data_set->GetRecordCount();
  ASSERT_EQ(rows, 12);
  // Raw rows 4 and 9 are persons 5 and 10. Two pseudo records are needed so that a pair of them is
  // compared too, and not just one against an ordinary record.
  data_set->Server()->SetPseudo(data_set->GetColumnIndex("city"), 4, true);
  data_set->Server()->SetPseudo(data_set->GetColumnIndex("city"), 9, true);
  struct Case {
    const char* column;
    bool pseudos_with_others;
  };
  const Case cases[] = {{"name", false},   {"name", true},   {"city", false},
                        {"amount", false}, {"amount", true}, {"person_key", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + (c.pseudos_with_others ? " with pseudos" : ""));
    // Set before the keys are read, so that the keys and the record comparison work under the same
    // rule for pseudo records.
    data_set->includePseudosInSort_ = c.pseudos_with_others;
    const int column = data_set->GetColumnIndex(c.column);
    TSortKeys keys;
    ASSERT_TRUE(data_set->ReadSortKeys(nullptr, column, keys));
    // All 12 x 12 = 144 ordered pairs, so each pair is seen in both directions and each record
    // also against itself, where the result must be a tie.
    for (int a = 0; a < rows; ++a)
      for (int b = 0; b < rows; ++b) {
        const int expected = data_set->CompareRecords(nullptr, column, a, b);
        const int got = keys.Compare(data_set->GetRawIndex(a), data_set->GetRawIndex(b));
        ASSERT_EQ((got > 0) - (got < 0), (expected > 0) - (expected < 0)) << "records " << a << " and " << b;
      }
  }
  // Two keys, the first descending: the sorted rows are in order by both.
  data_set->includePseudosInSort_ = true;
  data_set->ClearSort();
  const int city = data_set->GetColumnIndex("city"), amount = data_set->GetColumnIndex("amount");
  data_set->AddToSort(nullptr, city, false);
  data_set->AddToSort(nullptr, amount, true);
  data_set->Sort();
  // Neighbours are enough to prove the order. As a positive sign means "earlier in ascending
  // order", descending cities must give 0 or less, and ascending amounts 0 or more.
  for (int row = 0; row + 1 < rows; ++row) {
    const int by_city = data_set->CompareRecords(nullptr, city, row, row + 1);
    EXPECT_LE(by_city, 0) << "row " << row;
    // The second key counts only where the cities tie; across different cities the amounts may go
    // either way.
    if (by_city == 0) {
      EXPECT_GE(data_set->CompareRecords(nullptr, amount, row, row + 1), 0) << "row " << row;
    }
  }
}

// In query mode the rows hold search criteria in place of data. Criteria within a row are joined
// by that row's own flag, and the flag of a following row says how it is joined to what stands
// before it.
TEST_F(DataSetTest, SearchDescriptionReadsTheQueryRows) {
  auto data_set = OpenPeople();
  const int name = data_set->GetColumnIndex("name"), city = data_set->GetColumnIndex("city");
  data_set->SetMode(smQuery);
  data_set->SetRecordCount(1);
  data_set->SetAsPChar(name, 0, "smith");
  data_set->SetAsPChar(city, 0, "boston");
  // Column -1 addresses the row as a whole, and that is where the query row flags are kept.
  data_set->Server()->GetOrCreateCellInfo(-1, 0)->SetQueryRowFlags(bqAnd);
  EXPECT_EQ(data_set->SearchCriteriaDescription(), "((name smith) and (city boston))");
  data_set->SetRecordCount(2);
  // Moves the city criterion from row 0 to row 1. Row 0 keeps its bqAnd, but with a single
  // criterion left there is nothing to join, and the inner brackets disappear.
  data_set->SetIsNull(city, 0, true);
  data_set->SetAsPChar(city, 1, "boston");
  data_set->Server()->GetOrCreateCellInfo(-1, 1)->SetQueryRowFlags(bqOr);
  EXPECT_EQ(data_set->SearchCriteriaDescription(), "(name smith) or (city boston)");
  // The flags are bits and combine: bqOr still supplies the "or", and bqNot adds "not" before the
  // row's criteria.
  data_set->Server()->GetOrCreateCellInfo(-1, 1)->SetQueryRowFlags(bqOr | bqNot);
  EXPECT_EQ(data_set->SearchCriteriaDescription(), "(name smith) or not (city boston)");
  // Building the description must leave the data set in query mode.
  EXPECT_EQ(data_set->GetMode(), smQuery);
}

TEST_F(DataSetTest, ArgumentsBoundFromASourceInQueryModeTakeTheColumnTypeAndAnEmptyValue) {
  auto source = OpenPeople();
  auto target = NewDataSet(&Session(), 9, "");
  // Unknown type and direction are left for the binding to fill in: ptUnknown has become ptInput
  // after the first BindArguments.
  target->Arguments().CreateParam(ftUnknown, "name", ptUnknown);
  target->Arguments().CreateParam(ftUnknown, "amount", ptUnknown);
  target->Arguments().CreateParam(ftString, "other", ptInput);
  target->BindArguments(source.get(), 0);
  EXPECT_EQ(target->Arguments().ParamByName("name").AsString(), "smith");
  EXPECT_EQ(target->Arguments().ParamByName("name").ParamType(), ptInput);
  EXPECT_DOUBLE_EQ(target->Arguments().ParamByName("amount").AsFloat(), 10.0);
  source->SetMode(smQuery);
  // Binds the same row again, now in query mode. The earlier smith and 10 must not survive: the
  // arguments take the type of their source column with an empty text or 0.0 as the value.
  target->BindArguments(source.get(), 0);
  const TParam& name = target->Arguments().ParamByName("name");
  const TParam& amount = target->Arguments().ParamByName("amount");
  EXPECT_EQ(name.DataType(), source->GetColumnType(source->GetColumnIndex("name")));
  EXPECT_EQ(name.AsString(), "");
  EXPECT_EQ(amount.DataType(), ftFloat);
  EXPECT_DOUBLE_EQ(amount.AsFloat(), 0.0);
  // The source has no column called "other", so binding gives this argument no value. Either form
  // of having none is accepted.
  EXPECT_TRUE(target->Arguments().ParamByName("other").Value().IsEmpty() ||
              target->Arguments().ParamByName("other").Value().IsNull());
}

// A query mode such as bqNotEqual is kept in a cell's own attributes. Cells without any share one
// default object, so writing to it would change them all, and the attempt is refused until the
// cell has been given attributes of its own.
TEST_F(DataSetTest, QueryRowsKeepTheirKindsWhereCellsHaveTheirOwnAttributes) {
  auto data_set = NewDataSet(&Session(), 7, "select person_key, name, city from people");
  data_set->AdditionalCriteria().Add("city <> 'reno'");
  data_set->SetMode(smQuery);
  data_set->Open();
  EXPECT_EQ(data_set->Server()->AdditionalCriteria().Count(), 1) << "the pending list went to the server";
  const int name = data_set->GetColumnIndex("name");
  data_set->SetRecordCount(3);
  data_set->SetAsPChar(name, 0, "smith");
  data_set->SetAsPChar(name, 1, "cab");
  data_set->SetAsPChar(name, 2, "ab");
  // A cell with only the shared empty attributes cannot keep a kind.
  IDrawCellInfo* shared = data_set->GetCellInfo(name, 1);
  EXPECT_FALSE(shared->GetExists());
  EXPECT_EQ(shared, data_set->GetCellInfo(name, 2)) << "one shared default";
  try {
    shared->SetRequired(1);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Unable to assign");
  }
  EXPECT_EQ(shared->GetRequired(), 0);
  try {
    // The same limit met through the data set: cell (name, 1) still has only the shared default,
    // and this path raises a message of its own.
    data_set->SetQueryMode(name, 1, bqNotEqual);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Can't store QueryMode at this location");
  }
  // Called for its effect, not its result: it gives the cell its own attributes, after which the
  // very call refused above succeeds. Row 2 still shares the default and stays bqEqual.
  data_set->GetCellInfoForUpdate(name, 1);
  data_set->SetQueryMode(name, 1, bqNotEqual);
  EXPECT_EQ(data_set->GetQueryMode(name, 1), bqNotEqual);
  EXPECT_EQ(data_set->GetQueryMode(name, 2), bqEqual);
  EXPECT_EQ(data_set->GetQueryMode(name, 9), bqEqual) << "above the query rows";
  // "cab" is left out because its row is now bqNotEqual; the other two rows are still bqEqual.
  EXPECT_EQ(data_set->GetQueryValues(name), (std::vector<std::string>{"smith", "ab"}));
  // The record-count variable is registered with the data set as its cookie.
  bool changed = false;
  const void* cookie = data_set->SetRecordCountChangedVar(&changed);
  auto other = NewDataSet(&Session(), 8, "");
  EXPECT_THROW(data_set->UnRegisterGridRecordCountChangedVar(other.get()), Exception);
  // `changed` is declared after data_set and so is destroyed before it. Taking the variable off
  // here keeps the data set from holding the address of a local that is gone.
  data_set->UnRegisterGridRecordCountChangedVar(cookie);
  // A null cookie is accepted, while the cookie of another data set throws.
  data_set->UnRegisterGridRecordCountChangedVar(nullptr);
}

// A sign is no digit, and one wrong character spoils the whole text. The empty text is false as
// well, although it holds no wrong character, so a caller may count on at least one digit.
TEST(DataSetDigits, OnlyDigitsAreDigits) {
  EXPECT_TRUE(TDataSetComponent::IsDigits("123"));
  EXPECT_TRUE(TDataSetComponent::IsDigits("007"));
  EXPECT_FALSE(TDataSetComponent::IsDigits("-5"));
  EXPECT_FALSE(TDataSetComponent::IsDigits(""));
  EXPECT_FALSE(TDataSetComponent::IsDigits("12a"));
}

TEST_F(DataSetTest, AnEmptyTextOnACalculatedColumnStoresNull) {
  auto data_set = NewDataSet(&Session(), 7, "select person_key, name from people");
  // Reported because there is no server yet, but the column is not lost: once the data set is
  // open, "label" has an index and counts as calculated.
  data_set->AddCalculatedColumn("label");
  EXPECT_EQ(errors_.Count("TDataSetComponent.AddCalculatedColumn: FDBServer is not active."), 1);
  data_set->Open();
  const int label = data_set->GetColumnIndex("label");
  ASSERT_GE(label, 0);
  EXPECT_TRUE(data_set->IsCalculatedColumn(label));
  data_set->SetAsPChar(label, 0, "first");
  TVarRec record;
  data_set->GetVarRec(label, 0, record);
  EXPECT_EQ(VarRecToVariant(record).ToString(), "first");
  data_set->SetAsPChar(label, 0, "");
  // Read as a TVarRec and not as a string, because a string could not tell null from an empty
  // text.
  data_set->GetVarRec(label, 0, record);
  EXPECT_TRUE(VarRecToVariant(record).IsNull());
}

TEST_F(DataSetTest, AScriptDataSetWithoutCommitScriptFailsAndKeepsItsChanges) {
  auto data_set = OpenPeople();
  // Given after the data set was opened, so the rows come from the SQL. For Commit it is enough
  // that a SelectCode is present without a CommitCode.
  data_set->SetSelectCode(new TOvraProc("People.SelectCode", "Result = 1", data_set.get()));
  const int name = data_set->GetColumnIndex("name");
  data_set->SetAsPChar(name, 2, "Smythe");
  ASSERT_TRUE(data_set->Dirty());
  // The failure shows in three places: the result, the message kept with the edited record, and
  // the report to the user. The edit itself stays, and the data set remains dirty.
  EXPECT_FALSE(data_set->Commit({}, {}));
  EXPECT_EQ(data_set->GetRecordMessages(2),
            "The dataset People has a SelectCode but no CommitCode to save its changes.");
  EXPECT_TRUE(data_set->Dirty());
  EXPECT_EQ(data_set->GetAsString(name, 2), "Smythe");
  EXPECT_EQ(errors_.CountPrefix("TDataSetComponent.Commit: The dataset People has a SelectCode but no CommitCode"), 1);
}

TEST_F(DataSetTest, ListenersHearCellsOfVisibleRowsAndRefreshesOutsideApplyFilter) {
  auto data_set = OpenPeople();
  // Leaves raw rows 0 and 2, visible as 0 and 1. The listener must hear the edit of cab as row 1,
  // its visible number, and not as 2.
  data_set->SetFilter("city = 'boston'");
  std::vector<int> cells;
  int refreshes = 0;
  const auto cookie = data_set->AddDataListener([&](TDataSetComponent&, int, int row) { cells.push_back(row); });
  data_set->AddRefreshListener([&](TDataSetComponent&) { ++refreshes; });
  data_set->SetAsPChar(data_set->GetColumnIndex("name"), 1, "Cabot");  // raw row 2
  data_set->ApplyFilter();
  // The listener was added after SetFilter, so the count covers the edit and the ApplyFilter: one
  // refresh for both together.
  EXPECT_EQ(refreshes, 1);
  data_set->RemoveDataListener(cookie);
  // The data listener has been removed by its cookie, so this edit must leave `cells` with the
  // single entry from before.
  data_set->SetAsPChar(data_set->GetColumnIndex("name"), 0, "Smyth");
  EXPECT_THAT(cells, ElementsAre(1));
}

TEST_F(DataSetTest, DisplayTraitsPassToTheServerPerColumnAndReportWithoutOne) {
  // Member pointers let one loop run the same checks on each trait. The server's own getter is
  // included to prove that the value reaches the server and is not just remembered by the
  // component.
  struct Trait {
    std::string name;
    void (TDataSetComponent::*set)(int, bool);
    bool (TDataSetComponent::*get)(int);
    bool (TDBServer::*server_get)(int) const;
  };
  const Trait traits[] = {
      {"UnixMode", &TDataSetComponent::SetUnixMode, &TDataSetComponent::GetUnixMode, &TDBServer::GetUnixMode},
      {"IsPercentColumn", &TDataSetComponent::SetIsPercentColumn, &TDataSetComponent::GetIsPercentColumn,
       &TDBServer::GetPercentColumn},
      {"IsCurrency", &TDataSetComponent::SetIsCurrency, &TDataSetComponent::GetIsCurrency,
       &TDBServer::GetCurrencyColumn},
      {"IsTime", &TDataSetComponent::SetIsTime, &TDataSetComponent::GetIsTime, &TDBServer::GetTimeColumn},
  };
  auto data_set = OpenPeople();
  TDataSetComponent& d = *data_set;
  const int amount = d.GetColumnIndex("amount"), city = d.GetColumnIndex("city");
  for (const Trait& t : traits) {
    (d.*t.set)(amount, true);
    EXPECT_TRUE((d.*t.get)(amount)) << t.name;
    EXPECT_TRUE((d.Server()->*t.server_get)(amount)) << t.name;
    EXPECT_FALSE((d.*t.get)(city)) << t.name << " is kept per column";
    // Setting one trait must not turn on another of the same column. Each pass switches its trait
    // off at the end, so nothing is left over from an earlier pass to disturb this check.
    for (const Trait& other : traits)
      if (other.name != t.name) {
        EXPECT_FALSE((d.*other.get)(amount)) << t.name << " set " << other.name;
      }
    (d.*t.set)(amount, false);
    EXPECT_FALSE((d.*t.get)(amount)) << t.name;
  }
  // Nothing has been reported so far, so the list compared at the end holds only what the closed
  // data set says.
  EXPECT_TRUE(errors_.shown.empty());

  auto closed = NewDataSet(&Session(), 8, "select * from people");
  std::vector<std::string> expected;
  for (const Trait& t : traits) {
    (closed.get()->*t.set)(0, true);
    EXPECT_FALSE((closed.get()->*t.get)(0)) << t.name;
    // The setter and the getter both report, in that order, so the four traits give eight
    // messages.
    expected.push_back("TDataSetComponent.Set" + t.name + ": FDBServer is not active.");
    expected.push_back("TDataSetComponent.Get" + t.name + ": FDBServer is not active.");
  }
  EXPECT_EQ(errors_.shown, expected);
}

// Follows a graphic from cell to picture and back. A picture owns its bytes, so a later change to
// the cell does not reach it, and storing a picture marks the receiving row as modified.
TEST_F(DataSetTest, PicturesCarryACopyOfTheCellGraphicAndOnlyPicturesAreStored) {
  Exec("create table photos (photo_key integer not null primary key, photo blob)");
  Exec("insert into photos values (1, X'89504E470D0A1A0A00')");
  Exec("insert into photos values (2, null)");
  Exec("insert into photos values (3, X'FFD8FF')");
  auto data_set = NewDataSet(&Session(), 11, "select photo_key, photo from photos order by photo_key");
  data_set->SetPrimaryKeys({"photo_key"});  // blobs are read per record, by key
  data_set->Open();
  ASSERT_EQ(data_set->GetRecordCount(), 3);
  const int photo = data_set->GetColumnIndex("photo");
  // Keeps apart two results that would otherwise look alike: an object that is no picture, and a
  // picture whose graphic is empty.
  const auto graphic = [](const ComPtr<IDispatch>& picture) {
    ComPtr<IQvPicture> p = PictureOf(picture.Get());
    return p ? p->Graphic() : std::string("(no picture)");
  };
  // A cell without a stream and one whose stream has no bytes both read as an empty string here.
  const auto cell = [&](int row) {
    TMemoryStream* stream = data_set->GetAsStream(photo, row);
    return stream ? std::string(static_cast<const char*>(stream->Memory()), static_cast<std::size_t>(stream->Size()))
                  : std::string();
  };
  // The length is passed because the data ends in a zero byte. Built from the plain literal, the
  // string would stop after 8 bytes, and a copy that lost the last byte would go unnoticed.
  const std::string png("\x89PNG\r\n\x1a\n\0", 9);

  ComPtr<IDispatch> first = data_set->GetPicture(photo, 0);
  EXPECT_EQ(graphic(first), png);
  EXPECT_EQ(graphic(data_set->GetPicture(photo, 1)), "") << "a null cell gives an empty picture";

  // Stored into another row: the bytes arrive whole and the row is changed.
  data_set->SetPicture(photo, 2, first);
  EXPECT_EQ(cell(2), png);
  EXPECT_NE(data_set->GetRecordStatus(2) & rsModified, 0);
  // The picture handed out keeps its graphic when its cell changes later.
  data_set->SetPicture(photo, 0, data_set->GetPicture(photo, 1));
  EXPECT_EQ(cell(0), "");
  EXPECT_EQ(graphic(first), png);

  // A dispatch that is no picture is refused and the cell keeps its graphic.
  ComPtr<IDispatch> other(MakeComObject<TReflectedDispatch>(*data_set));
  EXPECT_THROW(data_set->SetPicture(photo, 2, other), Exception);
  EXPECT_EQ(cell(2), png);
  // Null is allowed, unlike the foreign dispatch above, and empties the cell.
  data_set->SetPicture(photo, 2, nullptr);
  EXPECT_EQ(cell(2), "");

  data_set->Close();
  errors_.shown.clear();
  EXPECT_EQ(graphic(data_set->GetPicture(photo, 0)), "");
  // The message names GetAsStream because GetPicture reads the cell through it. The caller still
  // gets a picture, though an empty one.
  EXPECT_THAT(errors_.shown, ElementsAre("TDataSetComponent.GetAsStream: FDBServer is not active."));
}

TEST_F(DataSetTest, AllColumnsEmptyLooksOnlyAtTheColumnsTheFilterTakes) {
  const auto only = [](std::vector<std::string> names) -> TDataSetComponent::TColumnFilter {
    // The list is captured by value, since the returned filter outlives the argument it was made
    // from.
    return [names](const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); };
  };
  struct Case {
    const char* what;
    const char* criterion;  // the name criterion of the one query row (null: none)
    TQueryRowFlags flags;
    TDataSetComponent::TColumnFilter accepts;
    bool empty;
  };
  // An empty filter `{}` looks at all columns, while only({}) is a filter that takes none. A
  // no-records row counts as a criterion without any cell value, provided the filter takes some
  // column; combined with bqNot it no longer does.
  const Case cases[] = {
      {"no criteria", nullptr, bqOr, {}, true},
      {"a name criterion", "smith", bqOr, {}, false},
      {"a name criterion, name taken", "smith", bqOr, only({"name"}), false},
      {"a name criterion, only city taken", "smith", bqOr, only({"city", "amount"}), true},
      {"a no-records row", nullptr, bqNoRecords | bqOr | bqAnd, only({"city"}), false},
      {"a no-records row, nothing taken", nullptr, bqNoRecords, only({}), true},
      {"a negated no-records row", nullptr, bqNoRecords | bqNot, only({"city"}), true},
  };
  for (const Case& c : cases) {
    auto data_set = OpenPeople();
    data_set->SetMode(smQuery);
    data_set->SetRecordCount(1);
    if (c.criterion) data_set->SetAsPChar(data_set->GetColumnIndex("name"), 0, c.criterion);
    data_set->GetCellInfoForUpdate(-1, 0)->SetQueryRowFlags(c.flags);
    EXPECT_EQ(data_set->AllColumnsEmpty(c.accepts), c.empty) << c.what;
  }

  // Outside query mode the stored cells count, a pseudo null cell does not.
  auto data_set = OpenPeople();
  EXPECT_FALSE(data_set->AllColumnsEmpty(only({"amount"})));
  EXPECT_FALSE(data_set->AllEmpty());
  auto none = NewDataSet(&Session(), 9, "select person_key, name, city from people where person_key < 0");
  none->Open();
  // No person_key lies below 0, so the query returns nothing. This adds one row that has no stored
  // values.
  none->SetRawRecordCount(1);
  const int city = none->GetColumnIndex("city");
  none->SetPseudo(city, 0, true);
  // Makes sure that the mark did give the cell a status. AllEmpty must then look at the value,
  // which is still null, and not stop at a status other than 0.
  ASSERT_NE(none->GetCellStatus(city, 0), 0);
  EXPECT_TRUE(none->AllEmpty());
  none->SetAsPChar(city, 0, "reno");
  EXPECT_FALSE(none->AllColumnsEmpty(only({"city"})));
  EXPECT_TRUE(none->AllColumnsEmpty(only({"name"})));
}

TEST_F(DataSetTest, ASuccessfulFindPutsTheServersGridIntoBrowseState) {
  auto data_set = OpenPeople();
  testing_support::TTestCommitGrid grid;
  data_set->Server()->SetGridManager(&grid);
  data_set->SetMode(smQuery);
  // No criteria have been entered, so the search brings back all five rows.
  ASSERT_TRUE(data_set->Find());
  EXPECT_EQ(data_set->GetMode(), smBrowse);
  EXPECT_EQ(grid.browse_state, 1);
  EXPECT_EQ(data_set->GetRecordCount(), 5);

  // A failed retrieval leaves the grid as it is.
  data_set->SetMode(smQuery);
  data_set->SetSQL("select person_key, name from no_such_table");
  // Starts as true so that only a refusal or an exception can satisfy the check below; the test
  // accepts either form of failure.
  bool found = true;
  try {
    found = data_set->Find();
  } catch (const std::exception&) {
    found = false;
  }
  EXPECT_FALSE(found);
  EXPECT_EQ(grid.browse_state, 1);
  // The server holds a plain pointer to `grid`, which was declared after data_set and so is
  // destroyed before it. The pointer has to be taken back first.
  data_set->Server()->SetGridManager(nullptr);
}

TEST_F(DataSetTest, StateDumpAndDatabaseKindComeFromTheServerAndTheSession) {
  auto data_set = OpenPeople();
  const int name = data_set->GetColumnIndex("name");
  data_set->SetMode(smQuery);
  data_set->SetRecordCount(1);
  // The quote in the name shows that the dump escapes text: O'Hara must appear as 'O''Hara', with
  // the quote doubled.
  data_set->SetAsPChar(name, 0, "O'Hara");
  TMemoryStream stream;
  data_set->DumpState(stream, 32);
  const std::string dump(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  EXPECT_NE(dump.find("          QueryMode['name', 0] := bqEqual;\r\n          name[0] := 'O''Hara';\r\n"),
            std::string::npos)
      << dump;
  EXPECT_EQ(data_set->GetMode(), smQuery);
  auto closed = NewDataSet(&Session(), 8, "select * from people");
  TMemoryStream nothing;
  // Without a server nothing is written at all, and the stream stays at size 0.
  closed->DumpState(nothing, 0);
  EXPECT_EQ(nothing.Size(), 0);

  auto* database = dynamic_cast<TQvDatabase*>(Session().ActiveDatabase());
  ASSERT_NE(database, nullptr);
  // data_set names no database of its own and answers with the type of the session's active one.
  // `closed` is then given a name that is not open, for which the answer is dbtNone.
  database->SetDatabaseType(dbtParadox);
  EXPECT_EQ(data_set->GetDatabaseType(), dbtParadox);
  closed->SetDatabase("not open anywhere");
  EXPECT_EQ(closed->GetDatabaseType(), dbtNone);
}

}  // namespace
}  // namespace qv
