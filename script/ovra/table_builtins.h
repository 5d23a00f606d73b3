#pragma once
// The table definition members of the host object "Ovra": they create, drop, rename and fill
// tables and copy foreign keys in a database of the session, through the dialect operations of
// a data server made for the one call (no dialect SQL in scripts).
//
//   CreateTable(aTableName, aColDefs, aDatabaseName)
//       aColDefs is a 6 by n array; per column: name, field type code, "N" for NOT NULL, size,
//       "Y" for a primary-key column, referenced table of a foreign key
//   DropTable(aTableName, aDatabaseName)
//   AddConstraints(tableName1orConstraints, DatabaseName, columnName1, tableName2, columnName2)
//       one foreign key, or every key of an array of the shape GetConstraints gives
//   GetConstraints(tableName, DatabaseName)      the foreign keys that refer to a table, or Null
//   MoveConstraints(sourceTableName, targetTableName, DatabaseName)
//   RenameTable(sourceTableName, targetTableName, DatabaseName)
//   CopyData(sourceTableName, targetTableName, sourceColumnNames, DatabaseName)
//       INSERT INTO the first table the columns SELECTed from the second
//
// Every table and column name a member passes on must be a plain identifier, one qualified by
// a schema, or one in the dialect's quotes with no quote inside; any other fails with "Invalid
// identifier '<name>'." before a statement runs. Names are passed as written (quoting would
// change how some servers treat their letter case).

#include <span>
#include <string_view>

#include "foundation/sql_text.h"
#include "script/ovra/ovra_builtins.h"

namespace qv::ovra {

// The rows of the seven table members.
std::span<const TOvraBuiltin> TableDefinitionBuiltins();

}  // namespace qv::ovra
