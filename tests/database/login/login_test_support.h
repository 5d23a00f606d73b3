#pragma once
// Test doubles and fixtures of the login tests: a configuration session that records what it
// is told, and the demo configuration database on each backend (the build writes its scripts
// from data/demo_config.sql.in into QV_DEMO_DATA_DIR).

#include <string>
#include <vector>

#include "database/aliases/alias_registry.h"
#include "database/connection/connection_kinds.h"
#include "database/login/login_context.h"
#include "database/login/server_time.h"
#include "platform/registry/registry.h"
#include "tests/platform/dbengine/engine_fixture.h"

namespace qv::testing_support {

// A session with a system component whose answers the test sets.
class TFakeLoginContext : public ILoginContext {
public:
  bool has_system = true;
  TPasswordPolicy policy;
  std::string user_name;
  std::string password;
  int authentication = 3;
  bool administrator = false;
  std::string login_name;
  std::vector<std::string> errors;

  bool HasSystemComponent() const override { return has_system; }
  TPasswordPolicy PasswordPolicy() const override { return policy; }
  std::string UserName() const override { return user_name; }
  void SetUserName(const std::string& name) override { user_name = name; }
  std::string Password() const override { return password; }
  void SetPassword(const std::string& value) override { password = value; }
  int Authentication() const override { return authentication; }
  bool IsAdministrator() const override { return administrator; }
  std::string LoginName() const override { return login_name; }
  void SetLoginName(const std::string& name) override { login_name = name; }
  void ReportConfigurationError(const std::string& message) override { errors.push_back(message); }
};

// Puts a fixed server time in place for the lifetime of the guard.
class TServerTimeOverride {
public:
  explicit TServerTimeOverride(TDateTime now) : saved_(SetServerTimeSource([now](TDatabase&) { return now; })) {}
  ~TServerTimeOverride() { SetServerTimeSource(std::move(saved_)); }
  TServerTimeOverride(const TServerTimeOverride&) = delete;
  TServerTimeOverride& operator=(const TServerTimeOverride&) = delete;

private:
  TServerTimeSource saved_;
};

// The backends the demo database is built on: SQLite and Firebird.
inline std::vector<TBackend> DemoBackends() {
  std::vector<TBackend> result;
  for (const TBackend& b : AllBackends())
    if (b.driver != "ODBC") result.push_back(b);
  return result;
}

// The test's database holds the demo configuration of data/.
class DemoDatabaseTest : public EngineTest {
protected:
  bool OnDemoDatabase() const override { return true; }

  // Registers the test's database folder as the local alias "demo" (the program's own
  // authentication), as the demo set-up does.
  void WriteDemoLocalAlias() {
    TRegistry list;
    ASSERT_TRUE(list.OpenKey(LocalAliasListKey(), true));
    list.WriteInteger("demo", 0);
    TRegistry alias;
    ASSERT_TRUE(alias.OpenKey(LocalAliasListKey() + "\\demo", true));
    alias.WriteInteger("Authentication", authQuorviaDES);
    alias.WriteInteger("DBType", dbtParadox);
    alias.WriteString("Server", folder_.Path());
    alias.WriteString("Database", "");
  }

  // A Personnel column of a login's row: as text ("" for Null or no row), as a number, a date.
  std::string PersonnelText(const std::string& column, const std::string& login) {
    auto query = PersonnelRow(column, login);
    std::string text = query->IsEmpty() || query->Fields()[0].IsNull() ? std::string() : query->Fields()[0].AsString();
    return text;
  }
  int PersonnelInt(const std::string& column, const std::string& login) {
    auto query = PersonnelRow(column, login);
    return query->IsEmpty() || query->Fields()[0].IsNull() ? -1 : query->Fields()[0].AsInteger();
  }
  TDateTime PersonnelDate(const std::string& column, const std::string& login) {
    auto query = PersonnelRow(column, login);
    return query->IsEmpty() || query->Fields()[0].IsNull() ? TDateTime(0) : query->Fields()[0].AsDateTime();
  }
  // Sets a Personnel column of a login (value bound).
  void SetPersonnel(const std::string& column, const std::string& login, const Variant& value) {
    auto query = Query("update Personnel set " + column + " = :value where login_name = :login");
    query->ParamByName("value").SetValue(value);
    query->ParamByName("login").SetValue(Variant(login));
    query->ExecSQL();
  }
  void SetSystemProperty(int property_key, const std::string& value) {
    Exec("update ComponentProperty set property_value = '" + value +
         "' where component_key = 900000 and property_key = " + std::to_string(property_key));
  }

private:
  std::unique_ptr<TQuery> PersonnelRow(const std::string& column, const std::string& login) {
    auto query = Query("select " + column + " from Personnel where login_name = :login");
    query->ParamByName("login").SetValue(Variant(login));
    query->Open();
    return query;
  }
};

}  // namespace qv::testing_support
