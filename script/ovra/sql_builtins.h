#pragma once
// The SQL members of the host object "Ovra": statements and reads on the session's databases.
//
//   SQLExec / SQL(SQLOrDatabase, SQLIfDatabase)      runs a statement; in a transaction of its own
//                                                    unless one is open on that database or the
//                                                    system component's TransactionLessSQLExec is on
//   SQLValue(...)                                    the first value of the first row, or Null
//   SQLList(...)                                     an array object of the first column, or Null
//   SQLResult(...)                                   an array object [column, row], or Null
//   RecordsExist / RecordExists(...)                 whether the statement returns a row
//   NextNumber(aValue, aIncrement, aDatabaseName)    a new key of a key field
//   ChangeDatabaseTo(aValue)                         makes a database the session's main one
//   CompKey(aName)                                   the key of a component by its name
//
// With one argument it is the statement, run on the main database; with two the first names the
// database ("", "<config>", "<data>", "<user>" or an alias) and the second is the statement. A
// colon is plain text; database errors reach the script (no error dialog). Currency values are
// read as Double.

#include <span>

#include "script/ovra/ovra_builtins.h"

namespace qv::ovra {

// The rows of the SQL and record members.
std::span<const TOvraBuiltin> SqlBuiltins();

}  // namespace qv::ovra
