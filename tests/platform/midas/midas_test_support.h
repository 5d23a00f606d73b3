#pragma once
// The reference middle tier in a scratch folder, and connections to it over each transport.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "platform/midas/remote_server.h"
#include "platform/midas/socket_connection.h"
#include "platform/midas/web_connection.h"
#include "tests/platform/midas/reference_server.h"
#include "tests/support/scratch_folder.h"

namespace qv::testing_support {

enum class TTransport { Socket, Http, Https };

inline void PrintTo(TTransport t, std::ostream* out) {
  *out << (t == TTransport::Socket ? "Socket" : t == TTransport::Http ? "Http" : "Https");
}

// A server with the user "alice" (password "secret") and the HTTPS listener running with a
// certificate the connections trust through CAFile.
class TMiddleTierFixture {
public:
  TMiddleTierFixture() : server_(folder_.Path()) {
    server_.AddUser("alice", "secret");
    if (MakeSelfSignedCertificate(folder_.Path()))
      https_url_ = server_.StartHttps(CertFile(), folder_.Path() + "/key.pem");
  }

  TReferenceMiddleTier& Server() { return server_; }
  const std::string& Folder() const { return folder_.Path(); }
  std::string CertFile() const { return folder_.Path() + "/cert.pem"; }
  const std::string& HttpsURL() const { return https_url_; }

  // A closed connection of the transport to the server.
  std::unique_ptr<TCustomRemoteServer> Connect(TTransport transport) {
    if (transport == TTransport::Socket) {
      auto c = std::make_unique<TSocketConnection>();
      c->SetHost("127.0.0.1");
      c->SetPort(server_.SocketPort());
      c->SetTimeout(20);
      return c;
    }
    auto c = std::make_unique<TWebConnection>();
    c->SetTimeout(20);
    if (transport == TTransport::Http) {
      c->SetURL(server_.HttpURL());
    } else {
      c->SetURL(https_url_);
      c->SetCAFile(CertFile());
    }
    return c;
  }

private:
  TScratchFolder folder_;
  TReferenceMiddleTier server_;
  std::string https_url_;
};

// The cookie of a new session of "alice" over `connection`.
inline std::string Login(TCustomRemoteServer& connection) {
  Variant alias("Default"), user("alice"), password("secret");
  return connection
      .AppServerCall("Authenticate",
                     {TCallArg::Ref(alias), TCallArg::Ref(user), TCallArg::Ref(password), TCallArg(false)})
      .ToString();
}

}  // namespace qv::testing_support
