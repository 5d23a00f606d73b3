#pragma once
// A configuration session of the test's own with a middle-tier connection to the reference
// middle tier, over the transport a test asks for.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/configuration_session.h"
#include "database/connection/field_defs_cache.h"
#include "database/connection/qv_database.h"
#include "database/middle_tier/midas_client.h"
#include "platform/dbengine/session.h"
#include "platform/registry/registry.h"
#include "tests/platform/midas/midas_test_support.h"

namespace qv::testing_support {

class TTestOptions : public IConnectionOptions {
public:
  bool PreviewSql() const override { return false; }
  bool ShowDML() const override { return false; }
  bool ShowSelects() const override { return false; }
  bool ExpertMode() const override { return false; }
  bool BeginTransactionThrowsException() const override { return false; }
  bool TransactionLessSQLExec() const override { return transaction_less; }
  bool transaction_less = false;
};

class TTestConfiguration : public IConfigurationSession {
public:
  explicit TTestConfiguration(TSession& session) : session_(session) {}
  TQvDatabase* ActiveDatabase() const override { return active; }
  void SetActiveDatabase(TQvDatabase* database) override { active = database; }
  TQvDatabase* ConfigDatabase() const override { return active; }
  TQvDatabase* DataDatabase() const override { return active; }
  ISessionWindow* MainWindow() const override { return nullptr; }
  TSession& BDESession() const override { return session_; }
  IConnectionOptions* SystemComponent() const override { return const_cast<TTestOptions*>(&options); }
  TFieldDefsCache& FieldDefsCache() override { return cache_; }
  bool Destroying() const override { return false; }
  bool RunningSandboxedScript() const override { return false; }

  TQvDatabase* active = nullptr;
  TTestOptions options;

private:
  TSession& session_;
  TFieldDefsCache cache_;
};

class TMiddleTierConnectionFixture : public TMiddleTierFixture {
public:
  TMiddleTierConnectionFixture() : session_(nullptr, "MiddleTierClient" + std::to_string(++Instances())), configuration_(session_) {
    InstallMidasClient();
  }
  ~TMiddleTierConnectionFixture() {
    databases_.clear();
    SetMiddleTierClient(nullptr);
  }

  // A closed connection of "alice" to the server over `transport`, as the login leaves it.
  TQvDatabase& NewDatabase(TTransport transport, const std::string& password = "secret") {
    auto db = std::make_unique<TQvDatabase>(nullptr, &session_, &configuration_);
    if (transport == TTransport::Socket) {
      db->SetDatabaseType(dbtMIDASSocket);
      db->SetMIDASType(midasSocket);
      db->SetServer("127.0.0.1:" + std::to_string(Server().SocketPort()));
    } else {
      const bool https = transport == TTransport::Https;
      db->SetDatabaseType(https ? dbtMIDASHTTPS : dbtMIDASHTTP);
      db->SetMIDASType(https ? midasHTTPS : midasHTTP);
      std::string url = https ? HttpsURL() : Server().HttpURL();
      db->SetServer(url.substr(url.find("//") + 2, url.find("/httpsrvr.dll") - url.find("//") - 2));
    }
    db->SetDatabase("Default");
    db->SetAuthentication(authQuorviaDES);
    db->SetUsername("alice");
    db->SetPassword(password);
    db->Params().SetValues("USER NAME", "alice");
    db->Params().SetValues("PASSWORD", password);
    db->BuildAliasParams();
    TQvDatabase& result = *db;
    databases_.push_back(std::move(db));
    if (!configuration_.active) configuration_.active = &result;
    return result;
  }

  // The administrator's option, as the machine would have it.
  void SetOption(const std::string& name, int value) {
    TRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options", true));
    registry.WriteInteger(name, value);
  }

  TSession& EngineSession() { return session_; }
  TTestConfiguration& Configuration() { return configuration_; }

private:
  static int& Instances() {
    static int count = 0;
    return count;
  }
  TSession session_;
  TTestConfiguration configuration_;
  std::vector<std::unique_ptr<TQvDatabase>> databases_;
};

}  // namespace qv::testing_support
