// Scripts reach the automation tables of the column and the data set component by name through
// their wrappers: the members' ids in stored order, and the calls on a column's totals and on
// an open data set of the test's database.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "automation/auto_object.h"
#include "automation/dispatch_rules.h"
#include "config/column_component.h"
#include "config/dataset_component.h"
#include "config/picture.h"
#include "tests/automation/automation_fixture.h"
#include "tests/automation/dispatch_calls.h"
#include "tests/config/config_test_support.h"

namespace qv::test {
namespace {

// Builds a component on `session` the way a template load does, with an empty key list. `keys` and
// `build` are locals, so nothing the component keeps may point into them once this returns.
template <class T>
std::unique_ptr<T> Fresh(TQvConfiguration* session, int key = 0, const std::string& name = {}) {
  auto c = std::make_unique<T>();
  std::vector<std::int32_t> keys;
  TComponentBuild build;
  build.session = session;
  build.key = key;
  build.name = name;
  build.key_list = &keys;
  c->CreateFromTemplate(build);
  return c;
}

// A wrapper of `object` that is detached when the test is done with it.
struct TWrapped {
  explicit TWrapped(TReflected* object) : wrapper(TQvAutoObject::Create(object)) {}
  // The body runs before the `wrapper` member is released, so the pointer is still good here.
  // Declare the wrapped object before its TWrapped: locals go in reverse order, and the detach
  // must come while the object still exists.
  ~TWrapped() { wrapper->Detach(); }
  IDispatch* D() const { return DispatchOf(wrapper.Get()); }
  ComPtr<TQvAutoObject> wrapper;
};

// An automation member's id is kAutoMemberBase plus its position in the table, so "Sort", seventh
// for the data set, must get base + 6. Moving a name in a component's table changes the ids that
// callers may already hold. The data set is not open here; names resolve without it.
TEST(ComponentTables, ColumnAndDataSetMembersAreNumberedInStoredOrder) {
  TAutomationTest automation;
  TQvConfiguration session;
  auto column = Fresh<TColumnComponent>(&session);
  auto data_set = Fresh<TDataSetComponent>(&session);
  struct Table {
    TReflected* object;
    std::vector<std::string> stored;
  };
  const Table tables[] = {
      {column.get(), {"TotalAlignment", "TotalValue", "TotalString"}},
      {data_set.get(),
       {"IsTime", "IsCurrency", "IsPercentColumn", "UnixMode", "ResolveColumnAlias", "Picture", "Sort"}},
  };
  for (const Table& table : tables) {
    TWrapped w(table.object);
    for (std::size_t i = 0; i < table.stored.size(); ++i)
      EXPECT_EQ(IdOf(w.D(), table.stored[i]), kAutoMemberBase + static_cast<DISPID>(i)) << table.stored[i];
  }
}

TEST(ComponentTables, ColumnTotalsAreReadAndWrittenByIndex) {
  TAutomationTest automation;
  TQvConfiguration session;
  auto column = Fresh<TColumnComponent>(&session);
  // Set before any total exists, because the alignment of a new total depends on the column being
  // a number column.
  column->editControl_ = "number";
  TWrapped w(column.get());
  IDispatch* d = w.D();

  // Index 2 is written while the column has no totals yet, so the put must make the ones before it
  // too: the count becomes 3, for indexes 0 to 2.
  ASSERT_EQ(Call(d, "TotalString", DISPATCH_PROPERTYPUT, {Variant(2), Variant("Sum")}).hr, S_OK);
  EXPECT_EQ(column->GetTotalText(2), "Sum");
  EXPECT_EQ(column->TotalCount(), 3);
  // Total 1 was made as a filler by the put above and now takes a number, which reads back both as
  // the text "12.5" and as the value 12.5.
  ASSERT_EQ(Call(d, "TotalValue", DISPATCH_PROPERTYPUT, {Variant(1), Variant(12.5)}).hr, S_OK);
  EXPECT_EQ(Call(d, "TotalString", DISPATCH_PROPERTYGET, {Variant(1)}).result.ToString(), "12.5");
  EXPECT_DOUBLE_EQ(Call(d, "TotalValue", DISPATCH_PROPERTYGET, {Variant(1)}).result.ToDouble(), 12.5);
  EXPECT_TRUE(Call(d, "TotalValue", DISPATCH_PROPERTYGET, {Variant(2)}).result.IsNull()) << "a text total has no value";
  // A new total of a number column is right-aligned until a script says otherwise.
  EXPECT_EQ(Call(d, "TotalAlignment", DISPATCH_PROPERTYGET, {Variant(4)}).result.ToInt(), kAlignRight);
  // Index 4 lies past the three totals written so far, and even the get above has to work there.
  // That is why the count is taken afresh below and not compared with 3.
  ASSERT_EQ(Call(d, "TotalAlignment", DISPATCH_PROPERTYPUT, {Variant(4), Variant(kAlignCenter)}).hr, S_OK);
  EXPECT_EQ(column->GetTotalAlignment(4), kAlignCenter);

  // Without its index, or with one below 0, nothing is made.
  const int before = column->TotalCount();
  EXPECT_EQ(Call(d, "TotalString", DISPATCH_PROPERTYGET).hr, DISP_E_PARAMNOTOPTIONAL);
  // A missing index is caught by the argument check and has its own result code. An index of -1 is
  // a well-formed argument, so it reaches the component, whose exception comes back as
  // DISP_E_EXCEPTION with the class name as source.
  const TCall negative = Call(d, "TotalString", DISPATCH_PROPERTYPUT, {Variant(-1), Variant("x")});
  EXPECT_EQ(negative.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(negative.description, "List index out of bounds (-1)");
  EXPECT_EQ(negative.source, "TColumnComponent");
  EXPECT_EQ(column->TotalCount(), before);
}

// A people table with a photo column and a data set over it.
class ComponentTablesTest : public testing_support::ConfigTest, public TAutomationTest {
protected:
  bool WithTables() const override { return false; }
  void SetUp() override {
    ConfigTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // asked for here before the session is used. `data_set_` then stays null, which the reset in
    // TearDown accepts.
    if (IsSkipped() || HasFatalFailure()) return;
    Exec(
        "create table people (person_key integer not null primary key, name varchar(20), city varchar(20), photo "
        "blob)");
    // The names ab, smith, cab are in neither ascending nor descending order, so a sort is bound
    // to show. Only row 0 has a photo, so bytes that turn up in another row must have been copied
    // there.
    Exec("insert into people values (1, 'ab', 'boston', X'474946383961')");
    Exec("insert into people values (2, 'smith', 'austin', null)");
    Exec("insert into people values (3, 'cab', 'denver', null)");
    testing_support::AdoptWorldUser(Session());
    data_set_ = Fresh<TDataSetComponent>(&Session(), 7, "People");
    data_set_->SetSQL("select person_key, name, city, photo from people order by person_key");
    data_set_->SetPrimaryKeys({"person_key"});  // blobs are read per record, by key
    data_set_->Open();
  }
  void TearDown() override {
    // The data set was built on the fixture's session, so it goes before the base class tears that
    // down.
    data_set_.reset();
    ConfigTest::TearDown();
  }
  // Reads the names by visible row, so the result follows the current sort and not the order of
  // the query.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int row = 0; row < data_set_->GetRecordCount(); ++row)
      names.push_back(data_set_->GetAsString(data_set_->GetColumnIndex("name"), row));
    return names;
  }
  std::unique_ptr<TDataSetComponent> data_set_;
};

// Each trait is written through the wrapper and checked twice, with the component's own getter and
// with a get by name. Reading the `name` column as well proves that the index is honoured and the
// trait is not set for the whole data set.
TEST_F(ComponentTablesTest, DisplayTraitsAreIndexedByColumn) {
  TWrapped w(data_set_.get());
  const int city = data_set_->GetColumnIndex("city"), name = data_set_->GetColumnIndex("name");
  struct Trait {
    const char* member;
    bool (TDataSetComponent::*get)(int);
  };
  const Trait traits[] = {{"UnixMode", &TDataSetComponent::GetUnixMode},
                          {"IsPercentColumn", &TDataSetComponent::GetIsPercentColumn},
                          {"IsCurrency", &TDataSetComponent::GetIsCurrency},
                          {"IsTime", &TDataSetComponent::GetIsTime}};
  for (const Trait& t : traits) {
    ASSERT_EQ(Call(w.D(), t.member, DISPATCH_PROPERTYPUT, {Variant(city), Variant(true)}).hr, S_OK) << t.member;
    EXPECT_TRUE((data_set_.get()->*t.get)(city)) << t.member;
    EXPECT_TRUE(Call(w.D(), t.member, DISPATCH_PROPERTYGET, {Variant(city)}).result.ToBool()) << t.member;
    EXPECT_FALSE(Call(w.D(), t.member, DISPATCH_PROPERTYGET, {Variant(name)}).result.ToBool()) << t.member;
    ASSERT_EQ(Call(w.D(), t.member, DISPATCH_PROPERTYPUT, {Variant(city), Variant(false)}).hr, S_OK) << t.member;
    EXPECT_FALSE((data_set_.get()->*t.get)(city)) << t.member;
  }
}

TEST_F(ComponentTablesTest, AliasesResolveAndSortReordersTheVisibleRows) {
  // Through a join the columns have table aliases.
  auto joined = Fresh<TDataSetComponent>(&Session(), 8, "Joined");
  joined->SetSQL("select p.person_key, p.name, q.city from people p, people q where p.person_key = q.person_key");
  joined->Open();
  {
    // Only `q` supplies the city in the join, so the alias resolves to "q.city". A name that is no
    // column comes back as it was given, not as an error.
    TWrapped j(joined.get());
    EXPECT_EQ(Call(j.D(), "ResolveColumnAlias", DISPATCH_METHOD, {Variant("city")}).result.ToString(), "q.city");
    EXPECT_EQ(Call(j.D(), "ResolveColumnAlias", DISPATCH_METHOD, {Variant("nickname")}).result.ToString(), "nickname");
  }

  TWrapped w(data_set_.get());
  // Adding a sort column leaves the rows where they are; they move only when Sort is called. With
  // `false` the names come out descending: smith, cab, ab.
  data_set_->AddToSort(nullptr, data_set_->GetColumnIndex("name"), false);
  ASSERT_EQ(Names(), (std::vector<std::string>{"ab", "smith", "cab"}));
  ASSERT_EQ(Call(w.D(), "Sort", DISPATCH_METHOD).hr, S_OK);
  EXPECT_EQ(Names(), (std::vector<std::string>{"smith", "cab", "ab"}));
}

TEST_F(ComponentTablesTest, PicturesMoveBetweenCellsAndAnythingElseIsRefused) {
  TWrapped w(data_set_.get());
  const int photo = data_set_->GetColumnIndex("photo");
  const std::string gif = "GIF89a";
  // The bytes of a photo cell, or an empty text where the cell has no stream.
  const auto cell = [&](int row) {
    TMemoryStream* stream = data_set_->GetAsStream(photo, row);
    return stream ? std::string(static_cast<const char*>(stream->Memory()), static_cast<std::size_t>(stream->Size()))
                  : std::string();
  };

  const TCall got = Call(w.D(), "Picture", DISPATCH_PROPERTYGET, {Variant(photo), Variant(0)});
  ASSERT_EQ(got.hr, S_OK);
  ASSERT_EQ(got.result.vt(), VT_DISPATCH);
  ComPtr<IQvPicture> picture = PictureOf(got.result.pdispVal());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Graphic(), gif);
  // The variant from the get is passed on unchanged. Row 2 held null, so its bytes can only have
  // come from the picture of row 0.
  ASSERT_EQ(Call(w.D(), "Picture", DISPATCH_PROPERTYPUT, {Variant(photo), Variant(2), got.result}).hr, S_OK);
  EXPECT_EQ(cell(2), gif);
  const TCall empty = Call(w.D(), "Picture", DISPATCH_PROPERTYGET, {Variant(photo), Variant(1)});
  ASSERT_EQ(empty.result.vt(), VT_DISPATCH);
  EXPECT_EQ(PictureOf(empty.result.pdispVal())->Graphic(), "") << "a null cell";

  // A text or another object is no picture: the put fails and the cell keeps its graphic.
  TWrapped other(data_set_.get());
  const TCall text = Call(w.D(), "Picture", DISPATCH_PROPERTYPUT, {Variant(photo), Variant(2), Variant("GIF89a")});
  EXPECT_EQ(text.hr, DISP_E_TYPEMISMATCH);
  EXPECT_EQ(text.arg_err, 0u) << "the put value";
  // A wrapped data set is a dispatch object, so it passes the check that stopped the text and is
  // refused only in SetPicture. Hence an exception with a description here, but a type mismatch
  // with an argument index above.
  const TCall object = Call(w.D(), "Picture", DISPATCH_PROPERTYPUT, {Variant(photo), Variant(2), Variant(other.D())});
  EXPECT_EQ(object.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(object.description, "TDataSetComponent.SetPicture: The value is not a picture.");
  EXPECT_EQ(cell(2), gif);
}

}  // namespace
}  // namespace qv::test
