// The SQL and table definition members on the demo session, on SQLite and Firebird.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "builtin_test_support.h"
#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "config/system_component.h"
#include "database/connection/qv_database.h"
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "script/host/ovra_array.h"
#include "script/ovra/sql_builtins.h"
#include "script/ovra/table_builtins.h"
#include "tests/config/config_test_support.h"

namespace qv::ovra::test {
namespace {

using testing_support::DemoConfigurationTest;
using testing_support::OnEveryBackend;

// The array an array object holds (a raw array as it is).
Variant HeldArray(const Variant& value) {
  // An array object gives up its whole array through its default member, dispatch id 0, read as a
  // property without arguments. Other values pass through, so callers need not know which form a
  // row returned.
  if (value.vt() != VT_DISPATCH) return value;
  DISPPARAMS none;
  Variant result;
  EXCEPINFO info;
  EXPECT_EQ(value.pdispVal()->Invoke(0, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, &info, nullptr), S_OK);
  return result;
}

// Bounds and elements of a one- or two-dimensional array, e.g. "[0..2,0..1] 'a' I4 1 ...".
std::string Shape(const Variant& value) {
  const Variant array = HeldArray(value);
  // A value that is no array is described directly, so the same helper serves rows that return a
  // scalar, such as "I4 1" or "Null".
  if (!array.IsArray()) return Describe(value);
  const SafeArray& a = *array.parray();
  std::string text = "[";
  for (unsigned d = 1; d <= a.Dims(); ++d)
    text += (d > 1 ? "," : "") + std::to_string(a.LBound(d)) + ".." + std::to_string(a.UBound(d));
  text += "]";
  if (a.Dims() == 1) {
    for (LONG i = a.LBound(1); i <= a.UBound(1); ++i) text += " " + Describe(a.Get({i}));
  } else {
    // The first dimension counts the fields and the second the records, so the record loop is the
    // outer one and the text reads record by record. "[0..2,0..1]" is three fields by two records:
    // its first three values belong to the first record.
    for (LONG r = a.LBound(2); r <= a.UBound(2); ++r)
      for (LONG c = a.LBound(1); c <= a.UBound(1); ++c) text += " " + Describe(a.Get({c, r}));
  }
  return text;
}

// A 6 by n column definition array with the first dimension from `low`.
Variant ColumnDefs(const std::vector<std::vector<Variant>>& columns, LONG low = 0, ULONG rows = 6) {
  // Each dimension is given as a count and a lower bound, so rows 6 and low 1 make indexes 1..6. A
  // column list shorter than `rows` leaves its remaining slots unset; a longer one would write
  // past the bound.
  std::unique_ptr<SafeArray> array =
      SafeArray::Create(VT_VARIANT, {{rows, low}, {static_cast<ULONG>(columns.size()), 0}});
  for (std::size_t j = 0; j < columns.size(); ++j)
    for (std::size_t i = 0; i < columns[j].size(); ++i)
      array->Put({low + static_cast<LONG>(i), static_cast<LONG>(j)}, columns[j][i]);
  return Variant::FromArray(std::move(array));
}

const Variant kNull = Variant::Null();

class SqlMembersTest : public DemoConfigurationTest {
protected:
  void SetUp() override {
    DemoConfigurationTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function only, so it has to be
    // asked for here before the session is used.
    if (IsSkipped() || HasFatalFailure()) return;
    host_.session = &Session();
  }

  // Folds both outcomes into one string: the described result, or "! " and the message when the
  // row raises. Tables of cases can so mix values and errors, and a check of the first two
  // characters means "some error".
  std::string Sql(const char* name, std::vector<Variant> args) {
    try {
      return Shape(CallRow(SqlBuiltins(), name, std::move(args), host_));
    } catch (const std::exception& e) {
      return std::string("! ") + e.what();
    }
  }
  // The same folding for the rows that define tables.
  std::string Table(const char* name, std::vector<Variant> args) {
    try {
      return Shape(CallRow(TableDefinitionBuiltins(), name, std::move(args), host_));
    } catch (const std::exception& e) {
      return std::string("! ") + e.what();
    }
  }
  // The cast keeps the result a 32-bit integer whatever width a backend gives to count(*), so
  // expectations can be written as "I4 2". A missing table shows up as a text starting with "! ".
  std::string Count(const std::string& table) {
    return Sql("SQLValue", {Variant("select cast(count(*) as integer) from " + table)});
  }
  // Firebird needs a FROM clause in each SELECT; rdb$database is its system table with a single
  // row.
  std::string One() const { return OnSqlite() ? "" : " from rdb$database"; }

  THostDouble host_;
};

using SqlMembers = OnEveryBackend<SqlMembersTest>;
INSTANTIATE_TEST_SUITE_P(Demo, SqlMembers, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(SqlMembers, ReadsValuesColumnsAndResults) {
  CheckTable(SqlBuiltins());
  // The column type differs by backend, but both must come back as a double: 12.5 is expected as
  // "R8 12.5" on either one.
  const std::string money = OnSqlite() ? "money" : "numeric(15,2)";
  ASSERT_EQ(Sql("SQLExec", {Variant("create table ovra_t (id integer, name varchar(20), amount " + money + ")")}),
            "Empty");
  ASSERT_EQ(Sql("SQLExec", {Variant("insert into ovra_t values (1, 'a:b', 12.5)")}), "Empty");
  ASSERT_EQ(Sql("SQL", {Variant("<config>"), Variant("insert into ovra_t values (2, 'c', 3)")}), "Empty");
  const struct {
    const char* name;
    std::vector<Variant> args;
    const char* expected;
  } cases[] = {
      {"SQLValue", {Variant("select name from ovra_t where id = 9")}, "Null"},
      {"SQLValue", {Variant("select amount from ovra_t where id = 1")}, "R8 12.5"},
      // A colon in a literal is text, not a parameter.
      {"SQLValue", {Variant("select id from ovra_t where name = 'a:b'")}, "I4 1"},
      {"SQLValue", {Variant("<config>"), Variant("select name from ovra_t where id = 2")}, "'c'"},
      {"SQLList", {Variant("select id from ovra_t where id > 5")}, "Null"},
      {"SQLList", {Variant("select name from ovra_t order by id")}, "[0..1] 'a:b' 'c'"},
      {"SQLResult", {Variant("select id from ovra_t where id > 5")}, "Null"},
      {"SQLResult",
       {Variant("select id, name, amount from ovra_t order by id")},
       "[0..2,0..1] I4 1 'a:b' R8 12.5 I4 2 'c' R8 3"},
      {"RecordsExist", {Variant("select id from ovra_t where id = 2")}, "True"},
      {"RecordExists", {Variant("Config"), Variant("select id from ovra_t where id = 3")}, "False"},
      {"CompKey", {Variant("no such component")}, "! Invalid component name no such component"},
  };
  // The last argument is printed with a failure because it tells apart the cases that share a
  // member name.
  for (const auto& c : cases) EXPECT_EQ(Sql(c.name, c.args), c.expected) << c.name << " " << Describe(c.args.back());
  // Just the error mark is compared, since the wording after it comes from the backend.
  EXPECT_EQ(Sql("SQLValue", {Variant("select nothing from no_table")}).substr(0, 2), "! ");
  EXPECT_EQ(Sql("SQLValue", {Variant("no such database"), Variant("select 1" + One())}).substr(0, 2), "! ");
}

TEST_P(SqlMembers, SQLExecCommitsItsOwnTransactionAndLeavesAnOpenOneAlone) {
  ASSERT_EQ(Sql("SQLExec", {Variant("create table ovra_t (id integer)")}), "Empty");
  TQvDatabase& db = *Session().ActiveDatabase();
  // With a transaction opened by the caller, SQLExec must neither commit after a success nor roll
  // back after a failure. The rollback below then removes the row, which a commit inside SQLExec
  // would have kept: the count is 0.
  ASSERT_TRUE(db.BeginTransaction(Variant(true)));
  EXPECT_EQ(Sql("SQLExec", {Variant("insert into ovra_t values (1)")}), "Empty");
  EXPECT_TRUE(db.InTransaction());
  EXPECT_EQ(Sql("SQLExec", {Variant("insert into no_table values (1)")}).substr(0, 2), "! ");
  EXPECT_TRUE(db.InTransaction());
  db.RollbackTransaction(Variant(true));
  EXPECT_EQ(Count("ovra_t"), "I4 0");
  // No transaction is open now, so SQLExec has to commit by itself; the row is still there
  // afterwards and no transaction is left behind.
  EXPECT_EQ(Sql("SQLExec", {Variant("insert into ovra_t values (1)")}), "Empty");
  EXPECT_FALSE(db.InTransaction());
  EXPECT_EQ(Count("ovra_t"), "I4 1");
}

TEST_P(SqlMembers, AFailedCommitOfSQLExecRaisesAndKeepsNoRow) {
  if (!OnSqlite()) GTEST_SKIP() << "a deferred foreign key that fails at commit is SQLite's";
  // SQLite does not enforce foreign keys on a connection by default; without this the row below
  // would simply be committed.
  ASSERT_EQ(Sql("SQLExec", {Variant("pragma foreign_keys = on")}), "Empty");
  ASSERT_EQ(Sql("SQLExec", {Variant("create table ovra_p (id integer primary key)")}), "Empty");
  ASSERT_EQ(Sql("SQLExec", {Variant("create table ovra_c (id integer, p integer references ovra_p(id) "
                                    "deferrable initially deferred)")}),
            "Empty");
  // The insert itself succeeds because the check is deferred; that no parent 42 exists comes out
  // at the commit. The error must then reach the caller, with the transaction ended and the row
  // gone.
  EXPECT_EQ(Sql("SQLExec", {Variant("insert into ovra_c values (1, 42)")}).substr(0, 2), "! ");
  EXPECT_FALSE(Session().ActiveDatabase()->InTransaction());
  EXPECT_EQ(Count("ovra_c"), "I4 0");
}

TEST_P(SqlMembers, NextNumberHandsOutKeysOfOneBlockAndForcedBlocks) {
  // Without a system component the session reserves blocks of 0 keys: no key is handed out.
  EXPECT_EQ(Sql("NextNumber", {Variant("ovra_key")}),
            "! The stored procedure did not return the requested number of keys");
  std::unique_ptr<TSystemComponent> system = CreateStandaloneSystemComponent();
  // Set before the component is handed over, since the pointer is empty after the move.
  system->SetKeyCount(10);
  Session().AdoptSystemComponent(std::move(system));
  ASSERT_EQ(Session().KeyCount(), 10);
  const std::string first = Sql("NextNumber", {Variant("ovra_key")});
  ASSERT_EQ(first.substr(0, 3), "I4 ") << first;
  // Skips the three characters of "I4 " to get at the number.
  const int key = std::stoi(first.substr(3));
  // The following keys come from the block already reserved, one after the other, and the name
  // with ++ draws from the same sequence: after key 21 they would be 22 and 23.
  EXPECT_EQ(Sql("NextNumber", {Variant("ovra_key")}), "I4 " + std::to_string(key + 1));
  EXPECT_EQ(Sql("NextNumber", {Variant("ovra_key++")}), "I4 " + std::to_string(key + 2));
  // A forced block of five starts after the keys reserved so far and leaves the cached block alone.
  const std::string forced = Sql("NextNumber", {Variant("ovra_key"), Variant(5)});
  ASSERT_EQ(forced.substr(0, 3), "I4 ") << forced;
  // Compared with "greater than" because the start depends on how far the reservations have gone.
  EXPECT_GT(std::stoi(forced.substr(3)), key + 2);
  // The count goes on where it stood before the forced block, at key + 3.
  EXPECT_EQ(Sql("NextNumber", {Variant("ovra_key")}), "I4 " + std::to_string(key + 3));
  EXPECT_EQ(Sql("NextNumber", {Variant("ovra_key"), Variant(2), Variant("Config")}).substr(0, 3), "I4 ");
  // The names that stand for a connection of the session are resolved as the other members do.
  for (const char* database : {"<config>", "<CONFIG>", "<data>", "<User>"})
    EXPECT_EQ(Sql("NextNumber", {Variant("ovra_key"), Variant(2), Variant(database)}).substr(0, 3), "I4 ") << database;
}

TEST_P(SqlMembers, ChangeDatabaseToSwitchesTheMainDatabaseAndBack) {
  TQvDatabase* config = Session().ActiveDatabase();
  // A second connection with the same driver and parameters, so it opens the same data under
  // another name.
  TQvDatabase second(nullptr, &Session().BDESession(), &Session());
  second.SetDatabaseName("Second");
  second.SetDriverName(config->DriverName());
  second.Params().Assign(config->Params());
  second.Open();
  EXPECT_EQ(Sql("ChangeDatabaseTo", {Variant("Second")}), "Empty");
  EXPECT_EQ(Session().ActiveDatabase(), &second);
  // Switching back is more than a check: `second` is a local, and the session must not be left
  // pointing at it when the test ends.
  EXPECT_EQ(Sql("ChangeDatabaseTo", {Variant("Config")}), "Empty");
  EXPECT_EQ(Session().ActiveDatabase(), config);
}

TEST_P(SqlMembers, CreateTableChecksItsColumnDefinitionsFirst) {
  CheckTable(TableDefinitionBuiltins());
  // The slots of a column definition are, in order, the name, the type number, the nullability,
  // the length, the key flag and the referenced table. Later tests fill the slots that are Null
  // here.
  const std::vector<Variant> id = {Variant("id"), Variant(3), kNull, kNull, kNull, kNull};
  const struct {
    Variant defs;
    const char* expected;
  } cases[] = {
      {Variant(1), "! The aColumnDef parameter should be array."},
      {Variant::FromArray(SafeArray::CreateVector(VT_VARIANT, 0, 6)),
       "! The aColumnDef parameter should be a two dimensional array."},
      {ColumnDefs({id}, 0, 7), "! The aColumnDef parameter needs to have dimensionality of 6 by n."},
      {ColumnDefs({{kNull, Variant(3)}}), "! Check column definition"},
      {ColumnDefs({{Variant("id"), Variant("three")}}), "! Check column definition"},
      {ColumnDefs({{Variant("a b"), Variant(3)}}), "! Invalid identifier 'a b'."},
  };
  // Each case also names a database that does not exist, yet the complaint is about the columns:
  // the definitions are checked before the database is looked up. The call after the loop has
  // valid columns and so gets the database error.
  for (const auto& c : cases)
    EXPECT_EQ(Table("CreateTable", {Variant("ovra_t"), c.defs, Variant("no such database")}), c.expected);
  EXPECT_EQ(Table("CreateTable", {Variant("ovra_t"), ColumnDefs({id}), Variant("no such database")}),
            "! Invalid database name 'no such database'.");
  EXPECT_EQ(Table("DropTable", {Variant("ovra_t"), Variant("no such database")}),
            "! Invalid database name 'no such database'.");
  // A name goes into the statement as text, so separators, comment marks, bare spaces, a quote
  // inside quotes, a third part and an empty name are refused before any SQL runs.
  for (const char* name : {"t; drop table x", "a b", "t--", "\"a\"b\"", "a.b.c", ""})
    EXPECT_EQ(Table("CreateTable", {Variant(name), ColumnDefs({id})}),
              "! Invalid identifier '" + std::string(name) + "'.");
  // A space is accepted inside double quotes or brackets, and one qualifier may stand before the
  // name.
  for (const char* name : {"ovra_x", "dbo.ovra_x", "\"Ovra X\"", "[ovra x]"})
    EXPECT_TRUE(IsSafeIdentifier(name)) << name;
}

TEST_P(SqlMembers, CreateTableMakesColumnsNullabilityAndKeys) {
  // Rows 1..6 instead of 0..5 are read the same way.
  const Variant defs = ColumnDefs(
      {
          {Variant("id"), Variant(3), Variant("N"), kNull, Variant("Y"), kNull},
          {Variant("code"), Variant(1), Variant("N"), Variant(10), Variant("Y"), kNull},
          {Variant("lower_n"), Variant(1), Variant("n"), Variant(10), kNull, kNull},
          {Variant("word_no"), Variant(1), Variant("No"), Variant(10), Variant("y"), kNull},
      },
      1);
  // The result is kept and not asserted at once because the backends differ here; the checks on
  // nullability further down run on both.
  const std::string created = Table("CreateTable", {Variant("ovra_parent"), defs});
  if (OnSqlite()) {
    // SQLite cannot add a key to a table: its error comes back and the table stays.
    EXPECT_EQ(created.substr(0, 2), "! ");
  } else {
    ASSERT_EQ(created, "Empty");
    EXPECT_EQ(Sql("SQLExec", {Variant("insert into ovra_parent (id, code) values (1, 'a')")}), "Empty");
    // Both flagged columns make one key: the same id with another code is allowed, a repeat is not.
    EXPECT_EQ(Sql("SQLExec", {Variant("insert into ovra_parent (id, code) values (1, 'b')")}), "Empty");
    // The pair (1, 'a') is already there, so this is the repeat that the two-column key refuses.
    EXPECT_EQ(Sql("SQLExec", {Variant("insert into ovra_parent (id, code) values (1, 'a')")}).substr(0, 2), "! ");
  }
  // Just the exact capital N makes a column NOT NULL: "n" and "No" leave theirs open to null. On
  // Firebird the insert also shows that the small "y" put word_no in no key, since a key column
  // would refuse the null.
  EXPECT_EQ(
      Sql("SQLExec", {Variant("insert into ovra_parent (id, code, lower_n, word_no) values (2, 'x', null, null)")}),
      "Empty");
  // `code` was defined with N, so leaving it null is an error.
  EXPECT_EQ(Sql("SQLExec", {Variant("insert into ovra_parent (id, code) values (3, null)")}).substr(0, 2), "! ");
  EXPECT_EQ(Table("DropTable", {Variant("ovra_parent")}), "Empty");
  // Reading from the table must fail now, which shows that DropTable really removed it.
  EXPECT_EQ(Sql("SQLValue", {Variant("select count(*) from ovra_parent")}).substr(0, 2), "! ");
}

TEST_P(SqlMembers, CreateTableWithAForeignKeyAndAFailingCreateInATransaction) {
  const std::vector<Variant> key = {Variant("id"), Variant(3), Variant("N"), kNull, Variant("Y"), kNull};
  // Left out on SQLite, where adding a key to an existing table fails, as the test above shows.
  if (!OnSqlite()) {
    ASSERT_EQ(Table("CreateTable", {Variant("ovra_p"), ColumnDefs({key})}), "Empty");
    ASSERT_EQ(Table("CreateTable", {Variant("ovra_c"),
                                    ColumnDefs({{Variant("p"), Variant(3), kNull, kNull, kNull, Variant("ovra_p")}})}),
              "Empty");
    // The value 7 is refused while the parent table is empty and accepted once the parent has a
    // row 7, so the sixth slot did create a reference to ovra_p.
    EXPECT_EQ(Sql("SQLExec", {Variant("insert into ovra_c values (7)")}).substr(0, 2), "! ");
    EXPECT_EQ(Sql("SQLExec", {Variant("insert into ovra_p values (7)")}), "Empty");
    EXPECT_EQ(Sql("SQLExec", {Variant("insert into ovra_c values (7)")}), "Empty");
  }
  ASSERT_EQ(Sql("SQLExec", {Variant("create table ovra_t (id integer)")}), "Empty");
  TQvDatabase& db = *Session().ActiveDatabase();
  ASSERT_TRUE(db.BeginTransaction(Variant(true)));
  EXPECT_EQ(Sql("SQLExec", {Variant("insert into ovra_t values (1)")}), "Empty");
  // The table exists already: the CREATE fails and is rolled back to its savepoint only.
  const std::vector<Variant> plain = {Variant("id"), Variant(3), kNull, kNull, kNull, kNull};
  EXPECT_EQ(Table("CreateTable", {Variant("ovra_t"), ColumnDefs({plain})}).substr(0, 2), "! ");
  // The failed CREATE must cost the caller nothing: the transaction is still open, the row
  // inserted before it survives, and the one inserted after it joins the same commit. Hence the
  // count of 2.
  EXPECT_TRUE(db.InTransaction());
  EXPECT_EQ(Sql("SQLExec", {Variant("insert into ovra_t values (2)")}), "Empty");
  ASSERT_TRUE(db.CommitTransaction(Variant(true)));
  EXPECT_EQ(Count("ovra_t"), "I4 2");
}

TEST_P(SqlMembers, ConstraintsRenameAndCopyData) {
  ASSERT_EQ(Sql("SQLExec", {Variant("create table ovra_a (x integer, y integer)")}), "Empty");
  ASSERT_EQ(Sql("SQLExec", {Variant("create table ovra_b (x integer, y integer)")}), "Empty");
  ASSERT_EQ(Sql("SQLExec", {Variant("insert into ovra_b values (5, 6)")}), "Empty");
  // Stands for an argument the script leaves out.
  const Variant missing = Variant::Missing();
  const struct {
    const char* name;
    std::vector<Variant> args;
    const char* expected;
  } cases[] = {
      {"GetConstraints", {Variant("ovra_a")}, "! Not Implemented"},
      {"RenameTable", {Variant("ovra_a"), Variant("ovra_z")}, "! Not Implemented"},
      {"AddConstraints", {Variant(5)}, "! Check function parameters"},
      {"AddConstraints", {Variant("ovra_a"), missing, Variant("x"), Variant("ovra_b")}, "! "},
      {"AddConstraints",
       {Variant("ovra_a"), missing, Variant("x; drop table ovra_b"), Variant("ovra_b"), Variant("x")},
       "! Invalid identifier 'x; drop table ovra_b'."},
      {"CopyData",
       {Variant("ovra_a"), Variant("ovra_b"), Variant(3)},
       "! Parametr should be one dimentional array or string"},
      {"CopyData", {Variant("ovra_a"), Variant("ovra_b"), Variant("x, y--")}, "! Invalid identifier 'y--'."},
      {"MoveConstraints", {Variant("t--"), Variant("ovra_b")}, "! Invalid identifier 't--'."},
  };
  for (const auto& c : cases) {
    const std::string outcome = Table(c.name, c.args);
    // Compares as many characters as the expectation has, so a bare "! " accepts any error while a
    // full message must match from its start.
    EXPECT_EQ(outcome.substr(0, std::string(c.expected).size()), c.expected) << c.name;
  }
  // The rows go from the second table into the first.
  EXPECT_EQ(Table("CopyData", {Variant("ovra_a"), Variant("ovra_b"), Variant("x")}), "Empty");
  // Two fields and one record: x was copied as 5, and y, which was not named, stayed Null although
  // the source row holds 6.
  EXPECT_EQ(Sql("SQLResult", {Variant("select x, y from ovra_a")}), "[0..1,0..0] I4 5 Null");
  std::unique_ptr<SafeArray> names = SafeArray::CreateVector(VT_VARIANT, 0, 2);
  names->Put({0}, Variant("x"));
  names->Put({1}, Variant("y"));
  // The names come wrapped in an array object, the form in which a script's array can arrive, so
  // the row has to unwrap it before reading them. The source row is added a second time, which
  // makes the count 2.
  EXPECT_EQ(Table("CopyData",
                  {Variant("ovra_a"), Variant("ovra_b"), VariantArrayToDispatch(Variant::FromArray(std::move(names)))}),
            "Empty");
  EXPECT_EQ(Count("ovra_a"), "I4 2");
  // The three-row shape of some catalogs is no constraint list.
  std::unique_ptr<SafeArray> short_shape = SafeArray::Create(VT_VARIANT, {{3, 0}, {1, 0}});
  EXPECT_EQ(Table("AddConstraints", {Variant::FromArray(std::move(short_shape))}), "! Check function parameters");
}

}  // namespace
}  // namespace qv::ovra::test
