/*
 * Runs table-level database operations for scripts. The static table at the end ties script names
 * to functions, and each function does its work in a lambda handed to InMemberTrace. The usual
 * path is to trace and resolve the arguments, put table and column names through CheckedName, find
 * the session with SqlSession, and call operations on the server made by AdHocServer. That server
 * belongs to the one call and is destroyed with it, so the functions keep no state of their own
 * between calls. CreateTable also looks up the open connection, to protect a transaction that is
 * already running.
 */
#include "script/ovra/table_builtins.h"

#include <memory>
#include <string>
#include <vector>

#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "database/data_server/server_factory.h"
#include "platform/com/safearray.h"
#include "platform/dbengine/fields.h"
#include "platform/dbengine/session.h"
#include "platform/rtl/exceptions.h"
#include "script/host/ovra_array.h"
#include "script/ovra/builtin_values.h"
#include "script/ovra/member_trace.h"
#include "script/ovra/sql_session.h"

namespace qv::ovra {
namespace {

// Hands back the very reference it was given, so the check can be wrapped around an argument.
// Given a temporary, as in TwoTables, the result has to be copied in the same statement, because
// the temporary dies at its end.
const std::string& CheckedName(const std::string& name) {
  if (!IsSafeIdentifier(name)) throw Exception("Invalid identifier '" + name + "'.");
  return name;
}

// A comma-separated list of names, each checked; blanks around a name are dropped.
std::string CheckedNameList(const std::string& list) {
  // For " A, B " the first comma is at index 2, which gives the items " A" and " B "; trimmed and
  // checked they become "A,B". An empty list still makes one pass and sends an empty item to the
  // check.
  std::string result;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    // For the last item the count is npos, which substr takes as "up to the end".
    std::string_view item = std::string_view(list).substr(start, comma == std::string::npos ? comma : comma - start);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (!result.empty() || start > 0) result += ",";
    result += CheckedName(std::string(item));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return result;
}

// An omitted argument gives an empty name. CreateTable and DropTable turn that into the main
// database's name through KnownDatabase; the other members hand it to AdHocServer as it is.
std::string DatabaseArg(const TOvraCall& call, std::size_t i) {
  if (!call.Has(i)) return std::string();
  return TextArg(Resolved(call.Arg(i)));
}

// The comment of one argument: its label and its debug text.
void TraceArgument(const TMemberTrace& trace, const char* label, const Variant& value) {
  trace.Comment(std::string(label) + TTraceArg(value).Text());
}

// The ad-hoc data server of one call: no statement, no error dialog.
std::unique_ptr<TDBServer> AdHocServer(TQvConfiguration& session, const std::string& database) {
  std::unique_ptr<TDBServer> server = NewBrowseServer(&session, database, std::string());
  server->SetQueryFlag(false);
  return server;
}

// CreateTable and DropTable: the name of a database of the session's engine session, or the
// main database's for an empty name.
std::string KnownDatabase(TQvConfiguration& session, const std::string& name) {
  // The result is still empty when the session has no active database, so a caller cannot count on
  // getting a name.
  if (name.empty()) {
    TQvDatabase* main = session.ActiveDatabase();
    return main ? main->DatabaseName() : std::string();
  }
  // An unknown name fails here, before a server is made for it.
  if (!session.BDESession().FindDatabase(name)) throw Exception("Invalid database name '" + name + "'.");
  return name;
}

// May return null: when there is no active database, when the name is not found, or when the
// object found is not a TQvDatabase. The caller has to test for it.
TQvDatabase* DatabaseNamed(TQvConfiguration& session, const std::string& name) {
  if (name.empty()) return session.ActiveDatabase();
  return dynamic_cast<TQvDatabase*>(session.BDESession().FindDatabase(name));
}

std::string Text(const Variant& value) { return TextArg(value); }

// --- CreateTable

struct TColumnDef {
  TFieldDef field;
  bool primary = false;
  // Stays empty for a column without a foreign key.
  std::string referenced;
};

// The first dimension runs over the six attributes and the second over the columns. Both lower
// bounds are read from the array, so 0-based and 1-based script arrays work alike.
std::vector<TColumnDef> ColumnDefinitions(const Variant& defs) {
  if (!defs.IsArray()) throw Exception("The aColumnDef parameter should be array.");
  const SafeArray* array = defs.parray();
  if (array->Dims() != 2) throw Exception("The aColumnDef parameter should be a two dimensional array.");
  const LONG low = array->LBound(1);
  // A difference of 5 means six entries, for instance 0 to 5 or 1 to 6.
  if (array->UBound(1) - low != 5) throw Exception("The aColumnDef parameter needs to have dimensionality of 6 by n.");
  std::vector<TColumnDef> columns;
  for (LONG j = array->LBound(2); j <= array->UBound(2); ++j) {
    TColumnDef column;
    // Conversion errors on the first four attributes are folded into one general message, since
    // the original text would tell a script author little about the column array.
    try {
      const Variant name = Plain(array->Get({low, j}));
      const Variant type = Plain(array->Get({low + 1, j}));
      // This text never reaches the script; the handler below replaces it with the general
      // message.
      if (name.IsNull() || type.IsNull()) throw Exception("null");
      column.field.Name = CheckedName(Text(name));
      column.field.DataType = static_cast<TFieldType>(IntArg(type));
      const Variant nullable = Plain(array->Get({low + 2, j}));
      // Only the exact text "N" makes the column NOT NULL. Null, an empty text, "Y" or a
      // lower-case "n" leave it nullable.
      column.field.Required = nullable.IsString() && nullable.StrView() == "N";
      const Variant size = Plain(array->Get({low + 3, j}));
      // A Null size leaves the default of the field definition in place.
      if (!size.IsNull()) column.field.Size = IntArg(size);
    } catch (const std::exception& e) {
      // The identifier error is recognised by the start of its text and passed on, so the script
      // sees which name was refused. Changing the wording in CheckedName would turn it into the
      // general message.
      if (std::string(e.what()).starts_with("Invalid identifier")) throw;
      throw Exception("Check column definition");
    }
    const Variant primary = Plain(array->Get({low + 4, j}));
    column.primary = primary.IsString() && primary.StrView() == "Y";
    const Variant referenced = Plain(array->Get({low + 5, j}));
    if (!referenced.IsNull() && !referenced.IsEmpty()) column.referenced = Text(referenced);
    // The check is skipped for an empty text, which stands for "no foreign key" and not for a bad
    // name.
    if (!column.referenced.empty()) CheckedName(column.referenced);
    columns.push_back(std::move(column));
  }
  return columns;
}

Variant CreateTableFn(TOvraCall& call) {
  TMemberTrace trace("CreateTable");
  return InMemberTrace(trace, [&] {
    TraceArgument(trace, "aTableName: ", call.Arg(0));
    TraceArgument(trace, "aColumnDef: ", call.Arg(1));
    const std::string table = TextArg(Resolved(call.Arg(0)));
    trace.CloseWith("CreateTable(%1)", {table});
    // The column array is parsed before the table name is checked, so if both are wrong the script
    // hears about the array first.
    const std::vector<TColumnDef> columns = ColumnDefinitions(Resolved(call.Arg(1)));
    CheckedName(table);
    TQvConfiguration& session = SqlSession(call);
    // The name is settled once, so that the server and the connection looked up below refer to the
    // same database.
    const std::string database = KnownDatabase(session, DatabaseArg(call, 2));
    std::unique_ptr<TDBServer> server = AdHocServer(session, database);
    TFieldDefs defs;
    std::string keys;
    for (const TColumnDef& column : columns) {
      defs.Add(column.field);
      // Collects one composite key: if the columns ID and LINE are both flagged "Y", the result is
      // "ID,LINE", in array order.
      if (column.primary) keys += (keys.empty() ? "" : ",") + column.field.Name;
    }
    TQvDatabase* connection = DatabaseNamed(session, database);
    // A mark is set only inside an open transaction. If the creation fails, rolling back to the
    // mark undoes just that step and keeps the script's earlier work in the transaction. Without a
    // transaction there is nothing to roll back to, and the error simply passes on.
    const bool marked = connection && connection->InTransaction() && connection->Mark("CreateTable", Variant(false));
    try {
      std::string created;
      server->CreateTable(table, defs, created, 0);
    } catch (...) {
      if (marked) connection->RollbackToMark("CreateTable", Variant(false));
      throw;
    }
    // The primary key comes before the foreign keys because a column may refer to the new table
    // itself, and a foreign key needs an existing key to refer to.
    if (!keys.empty()) server->AddPrimaryKey(table, keys);
    for (const TColumnDef& column : columns)
      if (!column.referenced.empty()) server->AddForeignKey(table, column.referenced, std::string(), column.field.Name);
    return Variant();
  });
}

Variant DropTableFn(TOvraCall& call) {
  TMemberTrace trace("DropTable");
  return InMemberTrace(trace, [&] {
    const std::string table = TextArg(Resolved(call.Arg(0)));
    trace.CloseWith("DropTable(%1)", {table});
    TQvConfiguration& session = SqlSession(call);
    const std::string database = KnownDatabase(session, DatabaseArg(call, 1));
    CheckedName(table);
    // The temporary server lives until the end of this statement, which covers the whole drop.
    AdHocServer(session, database)->DropTables({table});
    return Variant();
  });
}

// --- Constraints

Variant AddConstraintsFn(TOvraCall& call) {
  TMemberTrace trace("AddConstraints");
  return InMemberTrace(trace, [&] {
    static constexpr const char* kLabels[] = {
        "tableName1orConstaints: ", "aDatabaseName: ", "columnName1: ", "tableName2: ", "columnName2: "};
    for (std::size_t i = 0; i < 5; ++i) TraceArgument(trace, kLabels[i], call.Arg(i));
    const Variant first = Resolved(call.Arg(0));
    // One foreign key: the table that holds it with its columns, and the referenced table with its
    // columns. Column members may hold several names separated by commas.
    struct TKey {
      std::string table, referenced, referenced_columns, columns;
    };
    std::vector<TKey> keys;
    // Decides between the two call forms. A two-dimensional array whose first dimension reaches at
    // least index 4 is a list of keys; an array of another shape falls into the other branch and
    // fails there, as it is not a string.
    if (first.IsArray() && first.parray()->Dims() == 2 && first.parray()->UBound(1) >= 4) {
      const SafeArray* array = first.parray();
      // Entries 0 and 1 of a key, counted from the lower bound, are the referenced table and its
      // columns; entries 2 and 3 are the table that gets the constraint and its columns.
      const LONG low = array->LBound(1);
      for (LONG j = array->LBound(2); j <= array->UBound(2); ++j)
        keys.push_back({Text(array->Get({low + 2, j})), Text(array->Get({low, j})), Text(array->Get({low + 1, j})),
                        Text(array->Get({low + 3, j}))});
    } else {
      if (!first.IsString()) throw Exception("Check function parameters");
      TKey key;
      key.columns = Text(Resolved(call.Arg(2)));
      key.referenced_columns = Text(Resolved(call.Arg(4)));
      key.referenced = Text(Resolved(call.Arg(3)));
      key.table = Text(first);
      keys.push_back(std::move(key));
    }
    // Every name is checked before the first statement runs.
    for (TKey& key : keys) {
      CheckedName(key.table);
      CheckedName(key.referenced);
      key.columns = CheckedNameList(key.columns);
      // The referenced columns may be left empty, in which case the empty text goes on to
      // AddForeignKey; the list check would reject or alter nothing useful there.
      if (!key.referenced_columns.empty()) key.referenced_columns = CheckedNameList(key.referenced_columns);
    }
    std::unique_ptr<TDBServer> server = AdHocServer(SqlSession(call), DatabaseArg(call, 1));
    // Keys are added one by one in list order, so an error ends the loop and the keys after it are
    // not tried.
    for (const TKey& key : keys) server->AddForeignKey(key.table, key.referenced, key.referenced_columns, key.columns);
    return Variant();
  });
}

Variant GetConstraintsFn(TOvraCall& call) {
  TMemberTrace trace("GetConstraints");
  return InMemberTrace(trace, [&] {
    TraceArgument(trace, "tableName: ", call.Arg(0));
    TraceArgument(trace, "aDatabaseName: ", call.Arg(1));
    const std::string table = TextArg(Resolved(call.Arg(0)));
    std::unique_ptr<TDBServer> server = AdHocServer(SqlSession(call), DatabaseArg(call, 1));
    std::vector<std::vector<Variant>> keys;
    server->GetForeignKeys(table, keys);
    if (keys.empty()) return Variant::Null();
    // The array has to be rectangular, so the longest row sets its height. With rows of 5 and 7
    // values it becomes 7 by 2, and the cells the shorter row lacks stay Empty.
    std::size_t fields = 0;
    for (const auto& row : keys) fields = std::max(fields, row.size());
    std::unique_ptr<SafeArray> array =
        SafeArray::Create(VT_VARIANT, {{static_cast<ULONG>(fields), 0}, {static_cast<ULONG>(keys.size()), 0}});
    for (std::size_t j = 0; j < keys.size(); ++j)
      for (std::size_t f = 0; f < keys[j].size(); ++f)
        array->Put({static_cast<LONG>(f), static_cast<LONG>(j)}, keys[j][f]);
    return VariantArrayToDispatch(Variant::FromArray(std::move(array)));
  });
}

// The frame of MoveConstraints and RenameTable: two checked table names on an ad-hoc server.
template <class Work>
Variant TwoTables(TOvraCall& call, const char* member, Work work) {
  // The work callback runs only after both names have passed and the server exists, so it needs no
  // checks of its own.
  TMemberTrace trace(member);
  return InMemberTrace(trace, [&] {
    TraceArgument(trace, "sourceTableName: ", call.Arg(0));
    TraceArgument(trace, "targetTableName: ", call.Arg(1));
    TraceArgument(trace, "aDatabaseName: ", call.Arg(2));
    const std::string source = CheckedName(TextArg(Resolved(call.Arg(0))));
    const std::string target = CheckedName(TextArg(Resolved(call.Arg(1))));
    std::unique_ptr<TDBServer> server = AdHocServer(SqlSession(call), DatabaseArg(call, 2));
    work(*server, source, target);
    return Variant();
  });
}

Variant MoveConstraintsFn(TOvraCall& call) {
  return TwoTables(call, "MoveConstraints",
                   [](TDBServer& server, const std::string& source, const std::string& target) {
                     server.CopyForeignKeys(source, target);
                   });
}

Variant RenameTableFn(TOvraCall& call) {
  return TwoTables(call, "RenameTable", [](TDBServer& server, const std::string& source, const std::string& target) {
    server.RenameObject(source, target);
  });
}

Variant CopyDataFn(TOvraCall& call) {
  TMemberTrace trace("CopyData");
  return InMemberTrace(trace, [&] {
    TraceArgument(trace, "sourceTableName: ", call.Arg(0));
    TraceArgument(trace, "targetTableName: ", call.Arg(1));
    TraceArgument(trace, "sourceColumnNames: ", call.Arg(2));
    TraceArgument(trace, "databaseName: ", call.Arg(3));
    // Kept by position: InsertSelect takes the table to fill first and the table to read second.
    const std::string first = CheckedName(TextArg(Resolved(call.Arg(0))));
    const std::string second = CheckedName(TextArg(Resolved(call.Arg(1))));
    const Variant names = Resolved(call.Arg(2));
    std::string columns;
    // Both forms end in the same text: an array holding A and B and the string "A, B" each give
    // "A,B". Blanks are trimmed in the string form only; an array cell is checked exactly as it
    // stands.
    if (names.IsArray() && names.parray()->Dims() == 1) {
      const SafeArray* array = names.parray();
      for (LONG i = array->LBound(1); i <= array->UBound(1); ++i)
        columns += (i > array->LBound(1) ? "," : "") + CheckedName(Text(array->Get({i})));
    } else if (names.IsString()) {
      columns = CheckedNameList(Text(names));
    } else {
      throw Exception("Parametr should be one dimentional array or string");
    }
    std::unique_ptr<TDBServer> server = AdHocServer(SqlSession(call), DatabaseArg(call, 3));
    server->InsertSelect(first, second, columns);
    return Variant();
  });
}

constexpr const char* kCreateTableParams[] = {"aTableName", "aColDefs", "aDatabaseName"};
constexpr const char* kDropTableParams[] = {"aTableName", "aDatabaseName"};
constexpr const char* kTwoTablesParams[] = {"sourceTableName", "targetTableName", "DatabaseName"};
constexpr const char* kGetConstraintsParams[] = {"tableName", "DatabaseName"};
constexpr const char* kAddConstraintsParams[] = {"tableName1orConstraints", "DatabaseName", "columnName1", "tableName2",
                                                 "columnName2"};
constexpr const char* kCopyDataParams[] = {"sourceTableName", "targetTableName", "sourceColumnNames", "DatabaseName"};

constexpr TOvraMemberKind kM = TOvraMemberKind::kMethod;

// Each row holds the script name, the dispatch id, the kind, the parameter names in position
// order, the least number of arguments and the function. AddConstraints asks for one argument
// only, because its array form needs no more. An index used with call.Arg has to agree with the
// parameter list of the row.
constexpr TOvraBuiltin kTableBuiltins[] = {
    {"CreateTable", 0x146, kM, kCreateTableParams, 2, CreateTableFn},
    {"DropTable", 0x14C, kM, kDropTableParams, 1, DropTableFn},
    {"MoveConstraints", 0x14E, kM, kTwoTablesParams, 2, MoveConstraintsFn},
    {"RenameTable", 0x14F, kM, kTwoTablesParams, 2, RenameTableFn},
    {"GetConstraints", 0x150, kM, kGetConstraintsParams, 1, GetConstraintsFn},
    {"AddConstraints", 0x151, kM, kAddConstraintsParams, 1, AddConstraintsFn},
    {"CopyData", 0x152, kM, kCopyDataParams, 3, CopyDataFn},
};

}  // namespace

// The span points into constant data with static lifetime, so it may be kept for as long as the
// program runs.
std::span<const TOvraBuiltin> TableDefinitionBuiltins() { return kTableBuiltins; }

}  // namespace qv::ovra
