// The local server the object layer's tests start: it registers the class object of the test
// class (single use with "--single-use") for other processes, publishes an object as the
// active object of the test class with "--publish", and, started for automation, ends when its
// last outside client has gone. "--exit" ends it at once with exit code 3, before registering.
// It ends with the process that started it. With "--hold" it is a client instead: it holds the
// active object of the test class, writes "held" to its standard output and waits. With
// "--stall" it serves (and publishes) but reads nothing for its first 7 seconds, as a busy
// process would.

#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/moniker.h"
#include "platform/com/remote_objects.h"
#include "platform/com/start_mode.h"
#include "tests/platform/com/dual_probe_object.h"
#include "tests/platform/com/local_server/test_object.h"

namespace {

using namespace qv;

class TTestFactory final : public TComObject<IClassFactory> {
public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    return MakeComObject<testing_support::TTestObject>()->QueryInterface(iid, object);
  }
  HRESULT LockServer(bool) override { return S_OK; }
};

bool HasArgument(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const pid_t parent = ::getppid();
  ReadStartMode(argc, argv);
  if (HasArgument(argc, argv, "--exit")) return 3;
  QCoreApplication app(argc, argv);
  ComPtr<IUnknown> held;
  if (HasArgument(argc, argv, "--hold")) {
    for (int i = 0; i < 200 && FAILED(GetActiveObject(testing_support::kLocalTestClass, nullptr, held.Put())); ++i)
      remote_objects::ServeFor(10);
    if (!held) return 5;
    std::fputs("held\n", stdout);
    std::fflush(stdout);
  }
  const bool single_use = HasArgument(argc, argv, "--single-use");
  DWORD class_cookie = 0;
  if (!held &&
      FAILED(CoRegisterClassObject(single_use ? testing_support::kSingleUseTestClass : testing_support::kLocalTestClass,
                                   MakeComObject<TTestFactory>().Get(), CLSCTX_LOCAL_SERVER,
                                   single_use ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE, &class_cookie)))
    return 2;
  DWORD active_cookie = 0;
  if (HasArgument(argc, argv, "--publish") &&
      FAILED(RegisterActiveObject(MakeComObject<testing_support::TTestObject>().Get(), testing_support::kLocalTestClass,
                                  ACTIVEOBJECT_STRONG, &active_cookie)))
    return 2;
  DWORD probe_cookie = 0;
  if (HasArgument(argc, argv, "--publish-dual-probe") &&
      FAILED(RegisterActiveObject(MakeComObject<testing_support::TDualProbe>().Get(), testing_support::kDualProbeClass,
                                  ACTIVEOBJECT_STRONG, &probe_cookie)))
    return 2;
  if (HasArgument(argc, argv, "--stall")) ::sleep(7);
  if (StartMode() == TStartMode::kAutomation)
    remote_objects::SetLastClientGoneHandler([] { QCoreApplication::quit(); });
  // A test that crashes must not leave its servers behind (holding the test runner's output).
  QTimer orphaned;
  QObject::connect(&orphaned, &QTimer::timeout, [parent] {
    if (::getppid() != parent) QCoreApplication::exit(4);
  });
  orphaned.start(200);
  return app.exec();
}
