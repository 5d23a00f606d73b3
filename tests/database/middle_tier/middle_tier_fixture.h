#pragma once
// A configuration session of the test's own with a middle-tier connection to the reference
// middle tier, over the transport a test asks for.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database/connection/qv_database.h"
#include "database/middle_tier/midas_client.h"
#include "platform/registry/registry.h"
#include "tests/database/connection/session_doubles.h"
#include "tests/platform/midas/midas_test_support.h"

namespace qv::testing_support {

class TMiddleTierConnectionFixture : public TMiddleTierFixture {
public:
  TMiddleTierConnectionFixture() {
    configuration_.options = &options_;
    InstallMidasClient();
  }
  ~TMiddleTierConnectionFixture() {
    databases_.clear();
    SetMiddleTierClient(nullptr);
  }

  // A closed connection of "alice" to the server over `transport`, as the login leaves it.
  TQvDatabase& NewDatabase(TTransport transport, const std::string& password = "secret") {
    auto db = std::make_unique<TQvDatabase>(nullptr, &configuration_.bde, &configuration_);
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
    if (!configuration_.active) configuration_.active = configuration_.config = configuration_.data = &result;
    return result;
  }

  // The administrator's option, as the machine would have it (HKEY_LOCAL_MACHINE), or the
  // same value in the user's own hive.
  void SetOption(const std::string& name, int value, HKEY root = HKEY_LOCAL_MACHINE) {
    TRegistry registry;
    registry.SetRootKey(root);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options", true));
    registry.WriteInteger(name, value);
  }

  TSession& EngineSession() { return configuration_.bde; }
  TTestSession& Configuration() { return configuration_; }
  TTestOptions& Options() { return options_; }

private:
  TTestOptions options_;
  TTestSession configuration_;
  std::vector<std::unique_ptr<TQvDatabase>> databases_;
};

}  // namespace qv::testing_support
