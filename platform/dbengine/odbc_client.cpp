// The ODBC driver manager, loaded at the first ODBC connection or listing of data sources: its
// API functions are defined here to forward to the manager's own, so the driver calls the
// declared API as it stands. A function called while the manager cannot be loaded answers
// SQL_ERROR (the driver refuses to connect before that).

#include "platform/dbengine/odbc_client.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

namespace qv {

TLazyLibrary &OdbcManagerLibrary() {
  static TLazyLibrary library("libodbc.so.2", "ODBC driver manager");
  return library;
}

TLazyLibrary &OdbcInstallerLibrary() {
  static TLazyLibrary library("libodbcinst.so.2", "ODBC installer library");
  return library;
}

}  // namespace qv

#define QV_ODBC(name, params, args) \
  QV_FORWARD_LAZY(::qv::OdbcManagerLibrary(), SQLRETURN SQL_API, name, params, args, SQL_ERROR)

QV_ODBC(SQLFreeHandle, (SQLSMALLINT HandleType, SQLHANDLE Handle), (HandleType, Handle))
QV_ODBC(SQLAllocHandle, (SQLSMALLINT HandleType, SQLHANDLE InputHandle, SQLHANDLE *OutputHandle),
        (HandleType, InputHandle, OutputHandle))
QV_ODBC(SQLSetConnectAttr, (SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER StringLength),
        (ConnectionHandle, Attribute, Value, StringLength))
QV_ODBC(SQLGetData,
        (SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLSMALLINT TargetType, SQLPOINTER TargetValue,
         SQLLEN BufferLength, SQLLEN *StrLen_or_Ind),
        (StatementHandle, ColumnNumber, TargetType, TargetValue, BufferLength, StrLen_or_Ind))
QV_ODBC(SQLSetEnvAttr, (SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER StringLength),
        (EnvironmentHandle, Attribute, Value, StringLength))
QV_ODBC(SQLNumResultCols, (SQLHSTMT StatementHandle, SQLSMALLINT *ColumnCount), (StatementHandle, ColumnCount))
QV_ODBC(SQLFreeStmt, (SQLHSTMT StatementHandle, SQLUSMALLINT Option), (StatementHandle, Option))
QV_ODBC(SQLFetch, (SQLHSTMT StatementHandle), (StatementHandle))
QV_ODBC(SQLEndTran, (SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT CompletionType),
        (HandleType, Handle, CompletionType))
QV_ODBC(SQLRowCount, (SQLHSTMT StatementHandle, SQLLEN *RowCount), (StatementHandle, RowCount))
QV_ODBC(SQLPrimaryKeys,
        (SQLHSTMT hstmt, SQLCHAR *szCatalogName, SQLSMALLINT cbCatalogName, SQLCHAR *szSchemaName,
         SQLSMALLINT cbSchemaName, SQLCHAR *szTableName, SQLSMALLINT cbTableName),
        (hstmt, szCatalogName, cbCatalogName, szSchemaName, cbSchemaName, szTableName, cbTableName))
QV_ODBC(SQLPrepare, (SQLHSTMT StatementHandle, SQLCHAR *StatementText, SQLINTEGER TextLength),
        (StatementHandle, StatementText, TextLength))
QV_ODBC(SQLNumParams, (SQLHSTMT hstmt, SQLSMALLINT *pcpar), (hstmt, pcpar))
QV_ODBC(SQLGetDiagRec,
        (SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber, SQLCHAR *Sqlstate, SQLINTEGER *NativeError,
         SQLCHAR *MessageText, SQLSMALLINT BufferLength, SQLSMALLINT *TextLength),
        (HandleType, Handle, RecNumber, Sqlstate, NativeError, MessageText, BufferLength, TextLength))
QV_ODBC(SQLExecute, (SQLHSTMT StatementHandle), (StatementHandle))
QV_ODBC(SQLDrivers,
        (SQLHENV henv, SQLUSMALLINT fDirection, SQLCHAR *szDriverDesc, SQLSMALLINT cbDriverDescMax,
         SQLSMALLINT *pcbDriverDesc, SQLCHAR *szDriverAttributes, SQLSMALLINT cbDrvrAttrMax, SQLSMALLINT *pcbDrvrAttr),
        (henv, fDirection, szDriverDesc, cbDriverDescMax, pcbDriverDesc, szDriverAttributes, cbDrvrAttrMax,
         pcbDrvrAttr))
QV_ODBC(SQLDriverConnect,
        (SQLHDBC hdbc, SQLHWND hwnd, SQLCHAR *szConnStrIn, SQLSMALLINT cbConnStrIn, SQLCHAR *szConnStrOut,
         SQLSMALLINT cbConnStrOutMax, SQLSMALLINT *pcbConnStrOut, SQLUSMALLINT fDriverCompletion),
        (hdbc, hwnd, szConnStrIn, cbConnStrIn, szConnStrOut, cbConnStrOutMax, pcbConnStrOut, fDriverCompletion))
QV_ODBC(SQLDisconnect, (SQLHDBC ConnectionHandle), (ConnectionHandle))
QV_ODBC(SQLDescribeCol,
        (SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLCHAR *ColumnName, SQLSMALLINT BufferLength,
         SQLSMALLINT *NameLength, SQLSMALLINT *DataType, SQLULEN *ColumnSize, SQLSMALLINT *DecimalDigits,
         SQLSMALLINT *Nullable),
        (StatementHandle, ColumnNumber, ColumnName, BufferLength, NameLength, DataType, ColumnSize, DecimalDigits,
         Nullable))
QV_ODBC(SQLDataSources,
        (SQLHENV EnvironmentHandle, SQLUSMALLINT Direction, SQLCHAR *ServerName, SQLSMALLINT BufferLength1,
         SQLSMALLINT *NameLength1, SQLCHAR *Description, SQLSMALLINT BufferLength2, SQLSMALLINT *NameLength2),
        (EnvironmentHandle, Direction, ServerName, BufferLength1, NameLength1, Description, BufferLength2, NameLength2))
QV_ODBC(SQLColAttribute,
        (SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLUSMALLINT FieldIdentifier,
         SQLPOINTER CharacterAttribute, SQLSMALLINT BufferLength, SQLSMALLINT *StringLength, SQLLEN *NumericAttribute),
        (StatementHandle, ColumnNumber, FieldIdentifier, CharacterAttribute, BufferLength, StringLength,
         NumericAttribute))
QV_ODBC(SQLBindParameter,
        (SQLHSTMT hstmt, SQLUSMALLINT ipar, SQLSMALLINT fParamType, SQLSMALLINT fCType, SQLSMALLINT fSqlType,
         SQLULEN cbColDef, SQLSMALLINT ibScale, SQLPOINTER rgbValue, SQLLEN cbValueMax, SQLLEN *pcbValue),
        (hstmt, ipar, fParamType, fCType, fSqlType, cbColDef, ibScale, rgbValue, cbValueMax, pcbValue))

QV_FORWARD_LAZY(::qv::OdbcInstallerLibrary(), int INSTAPI, SQLGetPrivateProfileString,
                (LPCSTR section, LPCSTR entry, LPCSTR fallback, LPSTR buffer, int size, LPCSTR file),
                (section, entry, fallback, buffer, size, file), 0)
