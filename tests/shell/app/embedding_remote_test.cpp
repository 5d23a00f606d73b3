// The embedding control as its host sees it from another process: made through the connection
// application object of a running program and reached by dispatch id.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "platform/com/activation.h"
#include "platform/com/dispatch.h"
#include "platform/com/moniker.h"
#include "platform/com/remote_objects.h"
#include "platform/com/safearray.h"
#include "shell/app/connection_app.h"
#include "tests/support/gui_application.h"

// Each test here drives a server process of its own over the COM layer. The fixture spawns the
// program, polls the running object table until the application object appears, and keeps that
// reference for the test. The test gets a control from it and sends every call through one helper
// that packs the arguments for Invoke. TearDown drops the references and then kills the server.
extern char** environ;

namespace qv::app {
namespace {

constexpr const char* kServer = QV_EMBEDDING_SERVER_PATH;

class EmbeddingRemote : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    char* argv[] = {const_cast<char*>(kServer), nullptr};
    ASSERT_EQ(::posix_spawn(&server_, kServer, nullptr, nullptr, argv, environ), 0);
    ComPtr<IUnknown> app;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The spawn returns before the child has published anything, so early lookups fail and are
    // repeated every 50 ms for up to 30 seconds.
    while (FAILED(GetActiveObject(CLSID_ConnectionApp, nullptr, app.Put())) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(app) << "the program did not publish its connection application object";
    app_ = app.As<IDispatch>();
    ASSERT_TRUE(app_);
  }
  void TearDown() override {
    // Both references go while the server still runs; after the kill their release would have no
    // process to reach.
    control_ = nullptr;
    app_ = nullptr;
    // A pid of 0 would make kill signal the test's own process group, so the initial value must
    // not get through. The waitpid reaps the killed child.
    if (server_ > 0) {
      ::kill(server_, SIGKILL);
      ::waitpid(server_, nullptr, 0);
    }
  }

  static HRESULT Call(IDispatch& target, DISPID id, WORD flags, std::vector<Variant> args, Variant* result = nullptr) {
    // DISPPARAMS holds arguments last first: {"Missing", &placement} is sent with &placement at
    // index 0. The vector is a by-value copy, so the caller's order stays as it was.
    std::reverse(args.begin(), args.end());
    // A property put must pass its new value as a named argument with this id; gets and method
    // calls send none.
    DISPID put = DISPID_PROPERTYPUT;
    const bool is_put = flags & DISPATCH_PROPERTYPUT;
    DISPPARAMS params{args.data(), is_put ? &put : nullptr, static_cast<UINT>(args.size()), is_put ? 1u : 0u};
    return target.Invoke(id, GUID_NULL, 0, flags, &params, result, nullptr, nullptr);
  }

  pid_t server_ = 0;
  ComPtr<IDispatch> app_;
  ComPtr<IDispatch> control_;
};

TEST_F(EmbeddingRemote, AHostMakesAControlAndDrivesItByDispatchId) {
  Variant made;
  ASSERT_EQ(Call(*app_, 1, DISPATCH_METHOD, {Variant(0), Variant(static_cast<IUnknown*>(nullptr))}, &made), S_OK);
  ASSERT_TRUE(made.IsObject());
  ASSERT_EQ(made.punkVal()->QueryInterface(IDispatch::kIID, control_.PutVoid()), S_OK);
  IDispatch& control = *control_;

  struct TCase {
    DISPID id;
    Variant put;
    std::string read;  // what a get answers afterwards, as text
  };
  const std::vector<TCase> cases = {
      {-518, Variant("Client matters"), "Client matters"},
      {0x12, Variant("ann"), "ann"},
      {0x13, Variant("secret"), ""},  // the password is write-only
      {0x15, Variant(true), "True"},
      {0x11, Variant(6), "6"},
      {0x27, Variant("Demo"), "Demo"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Call(control, c.id, DISPATCH_PROPERTYPUT, {c.put}), S_OK);
    Variant read;
    EXPECT_EQ(Call(control, c.id, DISPATCH_PROPERTYGET, {}, &read), S_OK);
    // Comparing as text lets one table cover strings, booleans and integers: true reads back as
    // "True", 6 as "6".
    EXPECT_EQ(read.ToString(), c.read);
  }
  Variant done;
  EXPECT_EQ(Call(control, 0x29, DISPATCH_PROPERTYGET, {}, &done), S_OK);
  EXPECT_FALSE(done.ToBool());
  EXPECT_EQ(Call(control, 0x19, DISPATCH_METHOD, {Variant(1), Variant(10), Variant(10)}), S_OK);

  Variant placement;
  EXPECT_EQ(Call(control, 0x20, DISPATCH_METHOD, {Variant("Missing"), Variant::ByRef(&placement)}), S_OK);
  ASSERT_TRUE(placement.IsArray());
  for (LONG i = 0; i < 4; ++i) EXPECT_EQ(placement.parray()->Get({i}).ToInt(), 0);
  // A wrong argument answers its failure across the processes too.
  EXPECT_EQ(Call(control, -512, DISPATCH_PROPERTYPUT, {Variant(3)}), DISP_E_TYPEMISMATCH);
  // Starting at -1 shows that the 0 expected below was written back from the server.
  std::int32_t left = -1;
  EXPECT_EQ(Call(control, 0x1a, DISPATCH_METHOD, {Variant("Missing"), Variant::ByRef(VT_I4, &left)}), S_OK);
  EXPECT_EQ(left, 0);
}

}  // namespace
}  // namespace qv::app
