#pragma once
// The ODBC driver over unixODBC, serving the driver names "ODBC", "MSSQL" and "SYBASE".
//
// Parameters (names without regard to case):
// | ODBC DSN      | a data source of odbc.ini ($ODBCINI, then $ODBCSYSINI/odbc.ini, then the user's and system's) |
// | SERVER NAME   | MSSQL and SYBASE without a data source: the server to reach                  |
// | DATABASE NAME | the database on the server                                                      |
// | ODBC DRIVER   | MSSQL and SYBASE without a data source: the driver of odbcinst.ini (default "FreeTDS") |
// | USER NAME, PASSWORD | the login                                                                |
// A data source or driver that is not configured, or a driver that is not installed, is an
// engine error naming it.
//
// Statements use "?" markers; a transaction switches auto-commit off until it ends. Values go
// through the driver as texts, integers, doubles, timestamps and bytes; a column's field type
// comes from its SQL type.

#include <memory>
#include <string>
#include <vector>

#include "platform/dbengine/driver.h"

namespace qv {

std::unique_ptr<IDBDriver> CreateOdbcDriver(const TDriverFacts& facts);

// The driver library of a data source as odbc.ini (or odbcinst.ini for a driver named by the
// data source) configures it; empty when the data source is not configured.
std::string OdbcDataSourceDriverFile(const std::string& data_source);

// One configured data source: its name and the description of its driver.
struct TOdbcDataSource {
  std::string Name;
  std::string Driver;
};
// The data sources unixODBC knows: the user's (`user`: $ODBCINI or ~/.odbc.ini) or the
// system's ($ODBCSYSINI/odbc.ini), in the order it lists them; empty when it lists none or
// cannot start.
std::vector<TOdbcDataSource> OdbcDataSources(bool user);

// A value of a connection string, braced when ";", "=" or braces in it (or blanks around it)
// could add attributes, with "}" doubled inside; plain values stay plain (some drivers read a
// braced value literally).
std::string ConnectStringValue(const std::string& value);

}  // namespace qv
