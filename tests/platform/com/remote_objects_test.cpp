/*
 * Tests calls between processes by running real ones: most tests start the test server program,
 * reach its objects through proxies, and check values, references, events and failures on both
 * sides. Others speak the frame format directly over a socket, or let this process reach its own
 * objects as a client would. The fixture sets up the registry and the application object before a
 * test and kills the servers after it. Calls from worker threads go through the main thread, so
 * that thread has to keep serving while a worker or a peer needs it. Many checks depend on order:
 * an object is held, released or its process killed first, and only then is the effect looked for.
 */
#include "platform/com/remote_objects.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry_access.h"
#include "platform/com/com_frames.h"
#include "platform/com/com_socket.h"
#include "platform/com/decimal.h"
#include "platform/com/error_info.h"
#include "platform/com/main_thread.h"
#include "platform/com/moniker.h"
#include "platform/com/safearray.h"
#include "platform/com/stream.h"
#include "platform/com/value_wire.h"
#include "platform/com/variant_convert.h"
#include "platform/com/variant_ops.h"
#include "tests/platform/com/dual_probe_object.h"
#include "tests/platform/com/local_server/test_object.h"
#include "tests/platform/com/own_registry.h"

// POSIX leaves this declaration to the program. Passing it to posix_spawn hands the servers the
// registry folder that UseOwnRegistry put in the environment.
extern char** environ;

namespace qv {
namespace {

using testing_support::kLocalTestClass;
using testing_support::kSingleUseTestClass;
using testing_support::TTestObject;
namespace member = testing_support;

constexpr const char* kServer = QV_TEST_LOCAL_SERVER_PATH;

// The references `object` has.
ULONG RefsOf(IUnknown* object) {
  // AddRef comes first so that the Release cannot be the last one. An object held by one ComPtr
  // goes 1, 2, 1 and the answer is 1.
  object->AddRef();
  return object->Release();
}

// Each test has an application object, a registry and (from cmake/run-test) a runtime folder of
// its own; the servers it started are ended with it.
class RemoteObjects : public ::testing::Test {
protected:
  void SetUp() override {
    // The folder is set before any server starts, because a child gets a copy of the environment
    // as it stands at that moment.
    testing_support::UseOwnRegistry();
    app_ = std::make_unique<QCoreApplication>(argc_, argv_);
  }
  void TearDown() override {
    // Servers started by activation are known only from this list, while started_ also covers
    // children that do not serve. A process in both is killed and reaped once; the second round
    // finds no such child. The list must leave out this process, which some tests make serve, or
    // the test would kill itself.
    for (int pid : remote_objects::ServingProcesses()) End(pid);
    for (pid_t pid : started_) End(pid);
    app_.reset();
  }

  // SIGKILL gives the process no chance to release or revoke anything, which the tests of killed
  // servers and clients depend on. The wait reaps a child, so on return it is truly gone; for a
  // process that is not a child it returns at once.
  static void End(int pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }

  // The command is the default value of the class's LocalServer32 key. A second call for the same
  // class replaces it, which the test of failures uses in its loop.
  void RegisterLocalServer(REFCLSID clsid, const std::string& command) {
    class_registry::WriteValue("CLSID\\" + GuidToString(clsid) + "\\LocalServer32", "", command);
  }

  // Starts the test server directly and waits until it serves.
  pid_t StartServer(std::vector<std::string> arguments) {
    // The program's own name has to be argument 0, so the caller's arguments move up by one.
    arguments.insert(arguments.begin(), kServer);
    std::vector<char*> argv;
    // These pointers lead into the strings of arguments, so they are collected after the insert,
    // and the vector must not change again before the spawn.
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, kServer, nullptr, nullptr, argv.data(), environ), 0);
    // Noted before the wait, so that TearDown also ends a server that starts but never serves.
    started_.push_back(pid);
    // Up to 400 pauses of 10 ms, about four seconds. Returning earlier would let a test look for
    // objects before the server's socket is there.
    for (int i = 0; i < 400; ++i) {
      const auto serving = remote_objects::ServingProcesses();
      if (std::find(serving.begin(), serving.end(), pid) != serving.end()) return pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the test server did not start";
    return pid;
  }

  // Allows only a server in another process, so an object made in this one cannot slip in. A
  // failure is recorded but does not stop the test, hence the ASSERT_TRUE after most calls.
  static ComPtr<IDispatch> CreateRemote(REFCLSID clsid = kLocalTestClass) {
    ComPtr<IDispatch> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IDispatch::kIID, object.PutVoid()), S_OK)
        << ErrorText();
    return object;
  }

  static std::string ErrorText() {
    ComPtr<IErrorInfo> info;
    std::string text;
    // GetErrorInfo takes the error off the thread, so a second call would find nothing; a test
    // that needs the text twice keeps it in a variable.
    if (GetErrorInfo(0, info.Put()) == S_OK) info->GetDescription(&text);
    return text;
  }

  // Calls `id` with `args` (first first); by-reference arguments are passed as given.
  static HRESULT Call(IDispatch* object, DISPID id, std::vector<Variant> args, Variant* result = nullptr,
                      EXCEPINFO* excep = nullptr) {
    // Invoke expects the last argument first: {40, 2} goes out as 2, 40. A copied by-reference
    // Variant still points at the caller's variable, so results written back reach the caller
    // despite this copy.
    std::vector<Variant> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    Variant ignored;
    // A result slot is passed even when the caller wants none, so the object called can write its
    // answer without a null check.
    return object->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, result ? result : &ignored, excep, nullptr);
  }

  // Asks the object for the id of the process it lives in, which is how the tests tell one server
  // from another.
  static int PidOf(IDispatch* object) {
    Variant pid;
    EXPECT_EQ(Call(object, member::kPid, {}, &pid), S_OK);
    return pid.lVal();
  }

  // Holds the processes started directly, by StartServer or by a test itself. A test that has
  // already reaped one takes it out, because the system may give the same id to another process
  // before TearDown kills it.
  std::vector<pid_t> started_;

private:
  std::unique_ptr<QCoreApplication> app_;
  // QCoreApplication keeps references to its argc and argv for as long as it lives, so they are
  // members and not locals of SetUp.
  int argc_ = 1;
  char name_[8] = "test";
  char* argv_[2] = {name_, nullptr};
};

TEST_F(RemoteObjects, ActivationStartsAServerASecondJoinsItAndSingleUseStartsAnother) {
  // The two commands cover both accepted forms: a quoted path on its own, and a plain path
  // followed by an argument.
  RegisterLocalServer(kLocalTestClass, std::string("'") + kServer + "'");
  RegisterLocalServer(kSingleUseTestClass, std::string(kServer) + " --single-use");

  // Held to the end of the test, so the first server still has a client when the second activation
  // looks for one to join.
  ComPtr<IDispatch> first = CreateRemote();
  ASSERT_TRUE(first);
  const int server = PidOf(first.Get());
  EXPECT_NE(server, ::getpid());
  EXPECT_EQ(PidOf(CreateRemote().Get()), server);

  // CoCreateInstanceEx asks for several interfaces at once; "localhost" is this machine.
  COSERVERINFO local{0, "localhost"};
  // MULTI_QI stores pointers to the interface ids, so these need variables that outlive the call.
  IID unknown_iid = IUnknown::kIID, dispatch_iid = IDispatch::kIID, stream_iid = IStream::kIID;
  MULTI_QI asked[3] = {{&unknown_iid}, {&dispatch_iid}, {&stream_iid}};
  // CO_S_NOTALLINTERFACES is a success code: the object was made, and the hr of each entry tells
  // which interfaces came. A refused entry must have a null pointer, since the loop below releases
  // whatever is not null.
  EXPECT_EQ(CoCreateInstanceEx(kLocalTestClass, nullptr, CLSCTX_LOCAL_SERVER, &local, 3, asked), CO_S_NOTALLINTERFACES);
  EXPECT_EQ(asked[0].hr, S_OK);
  EXPECT_EQ(asked[1].hr, S_OK);
  EXPECT_EQ(asked[2].hr, E_NOINTERFACE);
  EXPECT_EQ(asked[2].pItf, nullptr);
  for (auto& a : asked)
    if (a.pItf) a.pItf->Release();

  const int single_a = PidOf(CreateRemote(kSingleUseTestClass).Get());
  const int single_b = PidOf(CreateRemote(kSingleUseTestClass).Get());
  EXPECT_NE(single_a, single_b);
  EXPECT_NE(single_a, server);
}

TEST_F(RemoteObjects, TwoClientsAtOnceStartOneServer) {
  RegisterLocalServer(kLocalTestClass, kServer);
  // A worker thread activates at the same moment as the main thread; the start lock is one
  // file for every client of the user, so the second waits and joins the server of the first.
  TMainThreadWait worker_done;
  // 0 stands for a failed activation and cannot equal a server's id, so the comparison at the end
  // also catches a worker that got nothing.
  std::atomic<int> worker_server{0};
  std::thread worker([&] {
    {
      // The inner block releases the worker's proxy before Finish is called, while the main thread
      // is still waiting and able to carry the release out.
      ComPtr<IDispatch> object;
      Variant pid;
      if (CoCreateInstance(kLocalTestClass, nullptr, CLSCTX_LOCAL_SERVER, IDispatch::kIID, object.PutVoid()) == S_OK &&
          Call(object.Get(), member::kPid, {}, &pid) == S_OK)
        worker_server = pid.lVal();
    }
    worker_done.Finish();
  });
  ComPtr<IDispatch> mine = CreateRemote();
  // A bare join would block the main thread while the worker still needs it for its calls, and
  // neither would get on. Once Wait returns, the worker has nothing left to ask for and the join
  // is short.
  worker_done.Wait();
  worker.join();
  ASSERT_TRUE(mine);
  EXPECT_EQ(worker_server.load(), PidOf(mine.Get()));
  // Equal ids alone would not show a second server that was started and then left unused; the
  // count does.
  EXPECT_EQ(remote_objects::ServingProcesses().size(), 1u);
}

TEST_F(RemoteObjects, ActivationFailuresAreReportedWithTheirReason) {
  struct TCase {
    const char* command;
    HRESULT expected;
    const char* text;
  };
  // The cases keep a pointer into this string, so it has to outlive the loop.
  const std::string early = std::string(kServer) + " --exit";
  // The first two commands are refused as registry values, before any process is started. The
  // third names a program that does not exist, and the last starts one that ends before it serves;
  // its exit code has to appear in the text.
  const TCase cases[] = {
      {"qv_test_local_server", REGDB_E_INVALIDVALUE, "not an absolute path"},
      {"'/unclosed", REGDB_E_INVALIDVALUE, "malformed"},
      {"/nonexistent/server", CO_E_SERVER_EXEC_FAILURE, "'/nonexistent/server'"},
      {early.c_str(), CO_E_SERVER_EXEC_FAILURE, "exit code 3"},
  };
  for (const auto& c : cases) {
    RegisterLocalServer(kLocalTestClass, c.command);
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(kLocalTestClass, nullptr, CLSCTX_LOCAL_SERVER, IUnknown::kIID, object.PutVoid()),
              c.expected)
        << c.command;
    // Read once into a variable, because it is both searched and printed.
    const std::string text = ErrorText();
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
  // An unregistered class, and a machine that is not this one.
  ComPtr<IUnknown> object;
  // This test's registry has no entry for the single-use class, so nothing is left to start.
  EXPECT_EQ(CoCreateInstance(kSingleUseTestClass, nullptr, CLSCTX_LOCAL_SERVER, IUnknown::kIID, object.PutVoid()),
            REGDB_E_CLASSNOTREG);
  COSERVERINFO remote{0, "lawfirm-server"};
  IID iid = IUnknown::kIID;
  MULTI_QI asked{&iid};
  // The local command of the last case is still registered, so the refusal comes from the
  // machine's name and not from a missing class.
  EXPECT_EQ(CoCreateInstanceEx(kLocalTestClass, nullptr, CLSCTX_REMOTE_SERVER, &remote, 1, &asked),
            RPC_E_REMOTE_DISABLED);
  EXPECT_NE(ErrorText().find("lawfirm-server"), std::string::npos);
}

TEST_F(RemoteObjects, ValuesOfEveryKindCrossAndComeBack) {
  StartServer({});
  ComPtr<IDispatch> object = CreateRemote();
  ASSERT_TRUE(object);
  Decimal decimal;
  // -12.375 is an exact sum of powers of two, so the conversion adds no rounding that could blur
  // the comparison.
  ASSERT_EQ(VarDecFromR8(-12.375, decimal), S_OK);
  std::unique_ptr<SafeArray> array;
  // Two elements with a lower bound of 1, so a lower bound lost on the way would not go unnoticed
  // as 0 would.
  const SAFEARRAYBOUND bounds[] = {{2, 1}};
  ASSERT_EQ(SafeArray::Create(VT_VARIANT, bounds, array), S_OK);
  static_cast<Variant*>(array->Data())[0] = Variant("row");
  static_cast<Variant*>(array->Data())[1] = Variant(3.5);
  // Several values sit where a wrong width or sign would show: 250 does not fit a signed byte,
  // 4000000000 does not fit a signed 32-bit integer, and -9000000000000 needs 64 bits. The
  // currency is scaled by 10000, so 123456 means 12.3456. The array is moved into the last value
  // and is empty afterwards.
  const Variant values[] = {Variant(),
                            Variant::Null(),
                            Variant(true),
                            Variant(static_cast<signed char>(-5)),
                            Variant(static_cast<unsigned char>(250)),
                            Variant(static_cast<short>(-1234)),
                            Variant(123456789),
                            Variant(4000000000u),
                            Variant(-9000000000000LL),
                            Variant(1.5f),
                            Variant(-2.25),
                            Variant(Currency::FromScaled(123456)),
                            Variant::FromDate(45000.5),
                            Variant::FromError(DISP_E_PARAMNOTFOUND),
                            Variant(decimal),
                            Variant("Müller & Söhne"),
                            Variant::FromArray(std::move(array))};
  // Equal values have equal encodings, arrays and kinds included.
  auto bytes = [](const Variant& v) {
    std::string out;
    // Encode counts elements across a whole message; a fresh count for each value keeps one
    // comparison from affecting the next.
    std::uint64_t elements = 0;
    value_wire::Encode(out, v, elements);
    return out;
  };
  for (const Variant& value : values) {
    Variant echoed;
    ASSERT_EQ(Call(object.Get(), member::kEcho, {value}, &echoed), S_OK) << VarTypeAsText(value.vt());
    EXPECT_EQ(bytes(echoed), bytes(value)) << VarTypeAsText(value.vt());
  }
  Variant sum;
  ASSERT_EQ(Call(object.Get(), member::kAdd, {Variant(40), Variant(2)}, &sum), S_OK);
  EXPECT_EQ(sum.lVal(), 42);

  // By-reference arguments are written back, converted to the caller's kinds.
  Variant a("8");
  int b = 7;
  // The slots take their new values by different rules. a is a Variant and takes the number 7
  // along with its kind; b is a plain int, so the text "8" has to be converted to 8 before it is
  // stored.
  ASSERT_EQ(Call(object.Get(), member::kSwap, {Variant::ByRef(&a), Variant::ByRef(VT_I4, &b)}), S_OK);
  EXPECT_EQ(a.vt(), VT_I4);
  EXPECT_EQ(a.lVal(), 7);
  EXPECT_EQ(b, 8);
  Variant text("not a number");
  // The text would have to go into the int and cannot be converted, so the call fails and b keeps
  // its 8.
  EXPECT_EQ(Call(object.Get(), member::kSwap, {Variant::ByRef(&text), Variant::ByRef(VT_I4, &b)}), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(b, 8);
}

TEST_F(RemoteObjects, FailuresComeBackWithTheirExceptionInfoAndNames) {
  StartServer({});
  ComPtr<IDispatch> object = CreateRemote();
  ASSERT_TRUE(object);
  EXCEPINFO excep;
  EXPECT_EQ(Call(object.Get(), member::kFail, {}, nullptr, &excep), DISP_E_EXCEPTION);
  // The fields checked here are set by the object in the server, so each one has to travel with
  // the failure and not just the result code.
  EXPECT_EQ(excep.wCode, 1001);
  EXPECT_EQ(excep.bstrSource, "TestServer");
  EXPECT_EQ(excep.bstrDescription, "Asked to fail");
  EXPECT_EQ(excep.bstrHelpFile, "help.txt");
  EXPECT_EQ(excep.dwHelpContext, 7u);
  EXPECT_EQ(Call(object.Get(), 99, {}), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Call(object.Get(), member::kEcho, {}), DISP_E_BADPARAMCOUNT);

  const std::string names[] = {"echo", "Nonsense"};
  DISPID ids[2] = {};
  // A count of 1 limits the call to the first name; the next call passes the second name alone.
  EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, names, 1, 0, ids), S_OK);
  EXPECT_EQ(ids[0], member::kEcho);
  EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, names + 1, 1, 0, ids), DISP_E_UNKNOWNNAME);
  // The slot held the id found by the call before. A failed look-up has to overwrite it, or a
  // caller that ignores the result would invoke the wrong member.
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);

  // The object model's identity interface and interfaces without forwarders are refused.
  void* asked = nullptr;
  EXPECT_EQ(object->QueryInterface(IID_QvAutoObjectImpl, &asked), E_NOINTERFACE);
  EXPECT_EQ(object->QueryInterface(IClassFactory::kIID, &asked), E_NOINTERFACE);
  EXPECT_EQ(asked, nullptr);
}

TEST_F(RemoteObjects, ObjectsCrossBothWaysWithOneProxyEachAndCallbacksDuringACall) {
  StartServer({});
  ComPtr<IDispatch> object = CreateRemote();
  ASSERT_TRUE(object);
  // One proxy per remote object: the object handed back is the proxy already held.
  Variant self;
  ASSERT_EQ(Call(object.Get(), member::kSelf, {}, &self), S_OK);
  ASSERT_EQ(self.vt(), VT_DISPATCH);
  // Equal pointers prove that an object coming back is matched to the proxy already here; a second
  // proxy would break comparisons of identity.
  EXPECT_EQ(self.pdispVal(), object.Get());
  EXPECT_TRUE(remote_objects::IsProxy(object.Get()));

  // A new object of the server, alive while held here.
  Variant child;
  ASSERT_EQ(Call(object.Get(), member::kChild, {}, &child), S_OK);
  ASSERT_EQ(child.vt(), VT_DISPATCH);
  // The child gets a proxy of its own, and the call through it shows that the server keeps the
  // object alive for this reference.
  EXPECT_NE(child.pdispVal(), object.Get());
  Variant sum;
  EXPECT_EQ(Call(child.pdispVal(), member::kAdd, {Variant(1), Variant(2)}, &sum), S_OK);
  EXPECT_EQ(sum.lVal(), 3);

  // An object of this process goes there and comes back as itself, and the server calls it
  // back while this process waits for the answer.
  ComPtr<TTestObject> mine = MakeComObject<TTestObject>();
  // The cast picks the Variant constructor for objects and gives the same IDispatch address that
  // the checks below compare with.
  ASSERT_EQ(Call(object.Get(), member::kKeep, {Variant(static_cast<IDispatch*>(mine.Get()))}), S_OK);
  Variant kept;
  ASSERT_EQ(Call(object.Get(), member::kKept, {}, &kept), S_OK);
  // The answer is the object itself, not a proxy that would lead out to the server and back.
  EXPECT_EQ(kept.pdispVal(), static_cast<IDispatch*>(mine.Get()));
  Variant echoed;
  ASSERT_EQ(
      Call(object.Get(), member::kCallBack, {Variant(static_cast<IDispatch*>(mine.Get())), Variant("ping")}, &echoed),
      S_OK);
  EXPECT_EQ(echoed.StrView(), "ping");
  // Objects in arrays and in by-reference arguments cross too.
  std::unique_ptr<SafeArray> array;
  const SAFEARRAYBOUND bounds[] = {{2, 0}};
  ASSERT_EQ(SafeArray::Create(VT_DISPATCH, bounds, array), S_OK);
  // The array owns its elements and releases them when it is destroyed, so the raw pointer stored
  // here needs the AddRef that follows. The second slot stays null and has to come back as null.
  static_cast<IDispatch**>(array->Data())[0] = mine.Get();
  mine->AddRef();
  Variant listed;
  ASSERT_EQ(Call(object.Get(), member::kEcho, {Variant::FromArray(std::move(array))}, &listed), S_OK);
  ASSERT_EQ(listed.vt(), VT_ARRAY | VT_DISPATCH);
  EXPECT_EQ(static_cast<IDispatch**>(listed.parray()->Data())[0], static_cast<IDispatch*>(mine.Get()));
  EXPECT_EQ(static_cast<IDispatch**>(listed.parray()->Data())[1], nullptr);
  Variant left(static_cast<IDispatch*>(mine.Get()));
  // Copying the Variant adds a reference, so child keeps the object after the swap has replaced
  // what right holds.
  Variant right = child;
  ASSERT_EQ(Call(object.Get(), member::kSwap, {Variant::ByRef(&left), Variant::ByRef(&right)}), S_OK);
  EXPECT_EQ(left.pdispVal(), child.pdispVal());
  EXPECT_EQ(right.pdispVal(), static_cast<IDispatch*>(mine.Get()));

  // The server's own object comes back to it as itself.
  ASSERT_EQ(Call(object.Get(), member::kCallBack, {child, Variant(5)}, &echoed), S_OK);
  EXPECT_EQ(echoed.lVal(), 5);
}

// A sink that keeps what it heard.
class TEventRecorder final : public TComObject<IDispatch> {
public:
  std::vector<Variant> heard;
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
  // Resolves no names: events reach the sink by number alone.
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, Variant*, EXCEPINFO*, UINT*) override {
    // Only event 1 with exactly one argument is taken, so a wrong id or count is reported back to
    // the sender instead of being recorded.
    if (id != 1 || params->cArgs != 1) return DISP_E_MEMBERNOTFOUND;
    Variant value;
    // The arguments belong to the caller and last only for this call. VariantCopyInd follows a
    // by-reference argument to its value, so what is recorded stays valid afterwards.
    VariantCopyInd(value, params->rgvarg[0]);
    heard.push_back(value);
    return S_OK;
  }
};

TEST_F(RemoteObjects, ASinkHearsAnotherProcesssEventsUntilItUnadvises) {
  StartServer({});
  ComPtr<IDispatch> object = CreateRemote();
  ASSERT_TRUE(object);
  Variant source;
  ASSERT_EQ(Call(object.Get(), member::kEvents, {}, &source), S_OK);
  ASSERT_EQ(source.vt(), VT_DISPATCH);
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(source.pdispVal()->QueryInterface(IConnectionPointContainer::kIID, container.PutVoid()), S_OK);
  // A plain object of the other process has no points.
  ComPtr<IConnectionPointContainer> none;
  EXPECT_EQ(object->QueryInterface(IConnectionPointContainer::kIID, none.PutVoid()), E_NOINTERFACE);
  ComPtr<IConnectionPoint> point;
  // Asking for the plain IDispatch finds no point; a point is found by the id of its event
  // interface.
  EXPECT_EQ(container->FindConnectionPoint(IDispatch::kIID, point.Put()), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(container->FindConnectionPoint(member::kTestEvents, point.Put()), S_OK);
  IID iid{};
  ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, member::kTestEvents);

  ComPtr<TEventRecorder> sink = MakeComObject<TEventRecorder>();
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(static_cast<IDispatch*>(sink.Get()), &cookie), S_OK) << ErrorText();
  EXPECT_NE(cookie, 0u);
  Variant count;
  // The count is asked of the server, so it proves that the connection exists there and not only
  // as a cookie in this process.
  ASSERT_EQ(Call(source.pdispVal(), member::kSinkCount, {}, &count), S_OK);
  EXPECT_EQ(count.lVal(), 1);
  // The event has to arrive while this call is still waiting for its answer, since the sink is
  // checked right after it without serving in between.
  ASSERT_EQ(Call(source.pdispVal(), member::kFire, {Variant("first")}), S_OK);
  ASSERT_EQ(sink->heard.size(), 1u);
  EXPECT_EQ(sink->heard[0].StrView(), "first");

  // A cookie this process never got is refused; its own stops the events.
  EXPECT_EQ(point->Unadvise(cookie + 1), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(point->Unadvise(cookie), S_OK);
  ASSERT_EQ(Call(source.pdispVal(), member::kFire, {Variant("second")}), S_OK);
  EXPECT_EQ(sink->heard.size(), 1u);
  ASSERT_EQ(Call(source.pdispVal(), member::kSinkCount, {}, &count), S_OK);
  EXPECT_EQ(count.lVal(), 0);
  // The sink's reference held by the other process has gone with the connection.
  EXPECT_EQ(RefsOf(static_cast<IDispatch*>(sink.Get())), 1u);

  // Disconnecting the object cuts this process's proxies of it.
  ASSERT_EQ(Call(source.pdispVal(), member::kDisconnect, {}), S_OK);
  EXPECT_EQ(Call(source.pdispVal(), member::kSinkCount, {}, &count), RPC_E_DISCONNECTED);
  EXPECT_EQ(Call(source.pdispVal(), member::kFire, {Variant("third")}), RPC_E_DISCONNECTED);
  // Other objects of that process still answer.
  EXPECT_GT(PidOf(object.Get()), 0);
}

TEST_F(RemoteObjects, ThePeersSinksLeaveThePointsOfThisProcessWhenItEnds) {
  const pid_t server = StartServer({});
  ComPtr<IDispatch> object = CreateRemote();
  ASSERT_TRUE(object);
  ComPtr<member::TEventTestObject> mine = MakeComObject<member::TEventTestObject>();
  Variant cookie;
  // The roles are reversed here: the server connects a sink of its own to an object of this
  // process.
  ASSERT_EQ(Call(object.Get(), member::kListen, {Variant(static_cast<IDispatch*>(mine.Get()))}, &cookie), S_OK)
      << ErrorText();
  EXPECT_NE(cookie.lVal(), 0);
  Variant count;
  // mine lives in this process, so this is a direct call and stays possible after the server has
  // died.
  ASSERT_EQ(Call(static_cast<IDispatch*>(mine.Get()), member::kSinkCount, {}, &count), S_OK);
  EXPECT_EQ(count.lVal(), 1);
  // The other process's sink hears this process's event (it answers as Echo does).
  EXPECT_EQ(Call(static_cast<IDispatch*>(mine.Get()), member::kFire, {Variant(4)}), S_OK);

  End(server);
  // A killed server cannot unadvise, so its sink goes only when this process notices that the
  // connection has ended, and that happens while it serves. Up to 200 rounds of 10 ms give it
  // about two seconds.
  for (int i = 0; i < 200 && count.lVal() != 0; ++i) {
    remote_objects::ServeFor(10);
    ASSERT_EQ(Call(static_cast<IDispatch*>(mine.Get()), member::kSinkCount, {}, &count), S_OK);
  }
  EXPECT_EQ(count.lVal(), 0);
  // Firing has to succeed with no sink left; an entry still pointing at the dead process could
  // make it fail.
  EXPECT_EQ(Call(static_cast<IDispatch*>(mine.Get()), member::kFire, {Variant(5)}), S_OK);
}

TEST_F(RemoteObjects, AWorkerThreadCallsAProxyThroughTheMainThread) {
  StartServer({});
  ComPtr<IDispatch> object = CreateRemote();
  ASSERT_TRUE(object);
  std::atomic<int> pid{0};
  // Runs the lambda on a worker while this thread serves the calls it makes. The lambda uses a
  // plain check, so a failed call leaves pid at 0 and the comparison below fails.
  RunServingCalls([&] {
    Variant result;
    if (Call(object.Get(), member::kPid, {}, &result) == S_OK) pid = result.lVal();
  });
  EXPECT_EQ(pid.load(), PidOf(object.Get()));
}

TEST_F(RemoteObjects, ADualInterfaceOfAnotherProcessIsCalledThroughItsVtable) {
  // The flag makes the server publish the probe as an active object, which is how this test gets
  // hold of it without activation.
  const pid_t server = StartServer({"--publish-dual-probe"});
  ComPtr<IUnknown> active;
  ASSERT_EQ(GetActiveObject(testing_support::kDualProbeClass, nullptr, active.Put()), S_OK) << ErrorText();
  ComPtr<qvtest::IDualProbe> probe;
  ASSERT_EQ(active->QueryInterface(qvtest::IDualProbe::kIID, probe.PutVoid()), S_OK) << ErrorText();
  std::int32_t pid = 0;
  EXPECT_EQ(probe->Process(&pid), S_OK);
  EXPECT_EQ(pid, server);
  BStr text("matter");
  std::int32_t number = 7;
  Variant previous;
  // All three arguments have to come back changed through the typed call: the old number 7 ends up
  // as the text "7", and the old text arrives in the Variant. That covers strings, integers and
  // Variants passed by pointer.
  EXPECT_EQ(probe->Swap(&text, &number, &previous), S_OK);
  EXPECT_EQ(text.view(), "7");
  EXPECT_EQ(number, 6);
  EXPECT_EQ(previous.bstrVal().view(), "matter");
  // A vtable call has no EXCEPINFO to fill, so the description has to arrive through the thread's
  // error info, next to the unchanged result code.
  EXPECT_EQ(probe->Fail("No such matter"), DISP_E_OVERFLOW);
  EXPECT_EQ(ErrorText(), "No such matter");
  // An object answered through the vtable is a proxy too, and one object has one identity.
  ComPtr<qvtest::IDualProbe> self;
  ASSERT_EQ(probe->Self(self.Put()), S_OK);
  ASSERT_TRUE(self);
  // COM promises a stable pointer only for IUnknown, so identity is compared through that
  // interface; pointers to other interfaces of one object may differ.
  ComPtr<IUnknown> a, b;
  ASSERT_EQ(self->QueryInterface(IUnknown::kIID, a.PutVoid()), S_OK);
  ASSERT_EQ(active->QueryInterface(IUnknown::kIID, b.PutVoid()), S_OK);
  EXPECT_EQ(a.Get(), b.Get());
  // A registered dual interface the object does not have.
  ComPtr<qvtest::IDualProbeMore> more;
  // The interface is known to this process but not offered by the object, so the answer has to
  // reflect the object itself and not just the registration.
  EXPECT_EQ(active->QueryInterface(qvtest::IDualProbeMore::kIID, more.PutVoid()), E_NOINTERFACE);
  // A worker's vtable call goes through the main thread to the other process.
  std::atomic<int> worker_pid{0};
  RunServingCalls([&] {
    std::int32_t p = 0;
    if (probe->Process(&p) == S_OK) worker_pid = p;
  });
  EXPECT_EQ(worker_pid.load(), server);

  End(server);
  // A method called through the vtable must report the loss of its process by result code, just as
  // Invoke does.
  EXPECT_EQ(probe->Process(&pid), RPC_E_DISCONNECTED);
}

TEST_F(RemoteObjects, AKilledServersProxiesFailAtOnceAndItsEntriesVanish) {
  const pid_t server = StartServer({"--publish"});
  ComPtr<IUnknown> active;
  ASSERT_EQ(GetActiveObject(kLocalTestClass, nullptr, active.Put()), S_OK) << ErrorText();
  ComPtr<IDispatch> object = active.As<IDispatch>();
  ASSERT_TRUE(object);
  EXPECT_EQ(PidOf(object.Get()), server);

  End(server);
  const auto before = std::chrono::steady_clock::now();
  // The second call checks that a proxy goes on failing after the loss has been noticed once. Both
  // together must take under two seconds, so neither may sit out a long wait for an answer.
  EXPECT_EQ(Call(object.Get(), member::kPid, {}), RPC_E_DISCONNECTED);
  EXPECT_EQ(Call(object.Get(), member::kPid, {}), RPC_E_DISCONNECTED);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  // An object handed to a proxy of the ended process is not kept for it.
  ComPtr<TTestObject> mine = MakeComObject<TTestObject>();
  // Taken just before the call, so that any reference kept for the dead process shows as a
  // difference.
  const ULONG refs = RefsOf(mine.Get());
  EXPECT_EQ(Call(object.Get(), member::kKeep, {Variant(static_cast<IDispatch*>(mine.Get()))}), RPC_E_DISCONNECTED);
  EXPECT_EQ(RefsOf(mine.Get()), refs);
  // A killed server had no chance to remove its entry, so the listing has to tell by itself that
  // the process is gone.
  EXPECT_TRUE(remote_objects::ServingProcesses().empty());
  ComPtr<IUnknown> gone;
  EXPECT_EQ(GetActiveObject(kLocalTestClass, nullptr, gone.Put()), MK_E_UNAVAILABLE);
}

// A process that serves objects but is busy does not hold the look-ups of the others: it is
// passed over once the look-up's limit has passed, and its late answer is settled (the object
// it names released) without closing the connection.
TEST_F(RemoteObjects, ALookUpPassesOverABusyProcessAndSettlesItsLateAnswer) {
  const pid_t answering = StartServer({"--publish"});
  // Separates the times at which the two servers register, so that which one is newer is not in
  // doubt.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const pid_t busy = StartServer({"--publish", "--stall"});  // the newer entry, for its first 7 s
  std::vector<std::string> closed;
  // The hook writes to locals of this test by reference, so it has to be taken off before they go.
  // The filter keeps connections to other processes out of the check.
  remote_objects::SetTraceHook([&](int pid, const std::string& reason) {
    if (pid == busy || pid == answering) closed.push_back(reason);
  });
  const auto start = std::chrono::steady_clock::now();
  ComPtr<IUnknown> active;
  ASSERT_EQ(GetActiveObject(kLocalTestClass, nullptr, active.Put()), S_OK);
  EXPECT_EQ(PidOf(active.As<IDispatch>().Get()), answering);
  // The allowance lies above the look-up's own limit but below the 7 s stall, so a look-up that
  // simply waited for the busy server would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));  // the limit is 5 s

  // Once it serves again, its late answer arrives and the next look-up finds its newer entry.
  remote_objects::ServeFor(3500);
  // Gives up the older server's object first, so that the next result can come only from the new
  // look-up.
  active = nullptr;
  // The wait above is long enough: a look-up of up to 5 s plus 3.5 s of serving makes 8.5 s,
  // beyond the 7 s for which the server stalls.
  ASSERT_EQ(GetActiveObject(kLocalTestClass, nullptr, active.Put()), S_OK);
  EXPECT_EQ(PidOf(active.As<IDispatch>().Get()), busy);
  remote_objects::SetTraceHook({});
  EXPECT_EQ(closed, std::vector<std::string>{}) << "no connection closed over the late answer";
}

TEST_F(RemoteObjects, TheNewestOfTheUsersRunningObjectsWins) {
  const pid_t older = StartServer({"--publish"});
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const pid_t newer = StartServer({"--publish"});
  ComPtr<IUnknown> active;
  ASSERT_EQ(GetActiveObject(kLocalTestClass, nullptr, active.Put()), S_OK);
  EXPECT_EQ(PidOf(active.As<IDispatch>().Get()), newer);

  // The table lists every process's entry, and binds to the newest.
  ComPtr<IRunningObjectTable> table;
  ASSERT_EQ(GetRunningObjectTable(0, table.Put()), S_OK);
  ComPtr<IEnumMoniker> names;
  ASSERT_EQ(table->EnumRunning(names.Put()), S_OK);
  int listed = 0;
  // Takes one name at a time, for which the count may be left out. The loop ends at S_FALSE, when
  // nothing is left.
  for (ComPtr<IMoniker> name; names->Next(1, name.Put(), nullptr) == S_OK;) {
    std::string display;
    ASSERT_EQ(name->GetDisplayName(nullptr, nullptr, &display), S_OK);
    EXPECT_TRUE(SameText(display, "!" + GuidToString(kLocalTestClass))) << display;
    ++listed;
  }
  // Both servers publish the same class, so two equal names are expected; folding them into one
  // would hide the older entry.
  EXPECT_EQ(listed, 2);

  // The kill leaves no time to revoke, so the older server can answer only if the dead entry is
  // passed over.
  End(newer);
  active = nullptr;
  ASSERT_EQ(GetActiveObject(kLocalTestClass, nullptr, active.Put()), S_OK);
  EXPECT_EQ(PidOf(active.As<IDispatch>().Get()), older);
}

TEST_F(RemoteObjects, AServerForAutomationEndsWhenItsLastClientHasGone) {
  const pid_t server = StartServer({"-Embedding"});
  // No command is registered in this test, so the object can come only from the server started
  // above.
  ComPtr<IDispatch> object = CreateRemote();
  ASSERT_TRUE(object);
  Variant child;
  ASSERT_EQ(Call(object.Get(), member::kChild, {}, &child), S_OK);
  // Releases the first object but not the child, which makes the child the last thing that keeps
  // the server running.
  object = nullptr;
  // The child still holds the server.
  remote_objects::ServeFor(200);
  int status = 0;
  // With WNOHANG a result of 0 means that the child exists and has not ended.
  EXPECT_EQ(::waitpid(server, &status, WNOHANG), 0);
  child.Clear();
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {
    // The call that reports the end also reaps the process, after which its id no longer belongs
    // to this test. The loop allows about two seconds.
    ended = ::waitpid(server, &status, WNOHANG) == server;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(ended);
  // The server is the only entry in this test, so the whole list can go; TearDown would otherwise
  // signal an id that may have been given to another process.
  if (ended) started_.clear();
}

TEST_F(RemoteObjects, AServerForAutomationEndsWhenItsLastClientIsKilled) {
  const pid_t server = StartServer({"-Embedding", "--publish"});
  // Another process holds the server's object; it is killed without releasing it.
  int out[2];
  // The pipe tells when the client really holds the object. Killing it any earlier would prove
  // nothing about a reference left behind.
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Makes the write end the client's standard output, where it reports that it holds the object.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // posix_spawn takes its arguments as non-const pointers, so these are strings that can be
  // written to and that outlive the call.
  std::string program = kServer, hold = "--hold";
  char* argv[] = {program.data(), hold.data(), nullptr};
  pid_t client = 0;
  ASSERT_EQ(::posix_spawn(&client, kServer, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  started_.push_back(client);
  ::close(out[1]);
  char said[5] = {};
  // The write end was closed in this process, so the read returns 0 and does not hang if the
  // client ends without a word. The fifth byte of the buffer stays 0 and ends the text.
  ASSERT_EQ(::read(out[0], said, 4), 4);
  ::close(out[0]);
  ASSERT_STREQ(said, "held");

  int status = 0;
  // The server must still run before the client is killed; otherwise its later end could not be
  // put down to the loss of that client.
  EXPECT_EQ(::waitpid(server, &status, WNOHANG), 0);
  End(client);
  bool ended = false;
  // Allows about three seconds for the server to notice the broken connection, give up the
  // client's references and end.
  for (int i = 0; i < 300 && !ended; ++i) {
    ended = ::waitpid(server, &status, WNOHANG) == server;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(ended) << "the server still counts the killed client";
  // Takes out the server alone, since the list holds the client as well.
  if (ended) std::erase(started_, server);
}

// A one-element-per-item array of Variants.
Variant ArrayOf(std::vector<Variant> items) {
  std::unique_ptr<SafeArray> array;
  const SAFEARRAYBOUND bounds[] = {{static_cast<ULONG>(items.size()), 0}};
  EXPECT_EQ(SafeArray::Create(VT_VARIANT, bounds, array), S_OK);
  // Moves each item into an element the array has already made, so no reference is added; the
  // array then owns the items and passes them on with itself.
  for (std::size_t i = 0; i < items.size(); ++i) static_cast<Variant*>(array->Data())[i] = std::move(items[i]);
  return Variant::FromArray(std::move(array));
}

// Arrays nested deeper than a frame may carry them.
Variant TooDeep() {
  Variant value(1);
  // The loop runs one time more than the limit: were it 3, i would go from 0 to 3 and wrap the
  // value in 4 arrays. Each round copies the previous value into a new outer array.
  for (int i = 0; i <= value_wire::kMaxDepth; ++i) value = ArrayOf({value});
  return value;
}

// An object of this process: member 1 answers 7, member 2 answers an object followed by a value
// that cannot travel.
class TUnsendableAnswer final : public TComObject<IDispatch> {
public:
  explicit TUnsendableAnswer(IDispatch* object) : object_(object) {}
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  // For any id but 1 the object stands before the value that is too deep, so the encoder has
  // already dealt with the object by the time it fails. That order is what tests whether the
  // object's reference is taken back.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, Variant* result, EXCEPINFO*, UINT*) override {
    *result = id == 1 ? Variant(7) : ArrayOf({Variant(object_.Get()), TooDeep()});
    return S_OK;
  }

private:
  // Keeps the object alive for answers, and is therefore part of the reference count the test
  // takes as its starting point.
  ComPtr<IDispatch> object_;
};

TEST_F(RemoteObjects, AValueThatCannotBeSentFailsOnlyItsCallAndKeepsNoReference) {
  ComPtr<TTestObject> object = MakeComObject<TTestObject>();
  ComPtr<TUnsendableAnswer> served = MakeComObject<TUnsendableAnswer>(object.Get());
  constexpr CLSID kClass = MakeGuid("{3F2C9A53-7B0D-4E6A-9C13-5D8E2F4A6B70}");
  DWORD cookie = 0;
  ASSERT_EQ(RegisterActiveObject(served.Get(), kClass, 0, &cookie), S_OK);
  // This process reaches its own running object through its socket, as another process would.
  std::string key = "i:!" + GuidToString(kClass);
  // The look-up key holds the item name in lower case, because item names compare without regard
  // to case.
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  ComPtr<IUnknown> remote;
  std::int64_t registered = 0;
  ASSERT_EQ(remote_objects::RunningObjectOf(::getpid(), key, remote.Put(), &registered), S_OK) << ErrorText();
  // Without this check the test could be calling the object directly, and nothing would be encoded
  // at all.
  ASSERT_TRUE(remote_objects::IsProxy(remote.Get()));
  ComPtr<IDispatch> proxy;
  ASSERT_EQ(remote->QueryInterface(IDispatch::kIID, proxy.PutVoid()), S_OK);
  // Counted after the proxies are in place, so that only references left over from the failed
  // calls can change it.
  const ULONG refs = RefsOf(object.Get());

  // Arguments that cannot be sent, an object written before the one that fails: the object is
  // not kept for a frame that never left.
  EXPECT_EQ(Call(proxy.Get(), 1, {TooDeep(), Variant(static_cast<IDispatch*>(object.Get()))}), DISP_E_BADVARTYPE);
  EXPECT_EQ(RefsOf(object.Get()), refs);
  // An answer that cannot be sent fails that call; the connection serves on.
  Variant result;
  EXPECT_EQ(Call(proxy.Get(), 2, {}, &result), DISP_E_BADVARTYPE) << ErrorText();
  EXPECT_EQ(RefsOf(object.Get()), refs);
  // The same proxy has to work after both failures, which shows that neither one closed the
  // connection.
  ASSERT_EQ(Call(proxy.Get(), 1, {}, &result), S_OK) << ErrorText();
  EXPECT_EQ(result.lVal(), 7);
  proxy = nullptr;
  remote = nullptr;
  EXPECT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);
}

// Frames sent straight to a server's socket.
class RawPeer {
public:
  explicit RawPeer(int pid) {
    std::string folder, error;
    EXPECT_EQ(com_socket::PrivateFolder(&folder, &error), S_OK) << error;
    // A serving process listens on a socket named after its process id in the user's private
    // folder.
    fd_ = com_socket::Connect(folder + "/" + std::to_string(pid), &error);
    EXPECT_GE(fd_, 0) << error;
  }
  ~RawPeer() {
    if (fd_ >= 0) ::close(fd_);
  }
  // MSG_NOSIGNAL turns a write to a closed connection into an error, where SIGPIPE would end the
  // whole test program.
  void Send(std::string_view bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), bytes.size()); }
  // What comes back within a second; empty when the server closed the connection.
  std::string Receive() {
    timeval wait{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    // A timeout and an error also give an empty string, so an empty answer alone does not prove
    // that the connection was closed. One read is enough for the short frames expected here.
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }
  bool Closed() {
    timeval wait{2, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char byte;
    // Only an orderly end of the stream reads as 0. A timeout gives -1 and an answer gives 1, so a
    // server that replies to a bad frame, or ignores it, does not count as having closed.
    return ::recv(fd_, &byte, 1, 0) == 0;
  }

private:
  int fd_ = -1;
};

TEST_F(RemoteObjects, MalformedOrOversizedFramesCloseTheConnectionAndUnknownObjectsAreDisconnected) {
  const pid_t server = StartServer({});
  using com_frames::TKind;
  std::string oversized = com_frames::Frame(TKind::ListRunning, 1, "");
  // Bytes 12 to 15 hold the body length, lowest byte first; FF FF FF 7F makes it 2147483647. No
  // body follows, so the server has to refuse the frame on its header and not wait for the rest.
  oversized[12] = '\xFF';
  oversized[13] = '\xFF';
  oversized[14] = '\xFF';
  oversized[15] = '\x7F';
  std::string bad_kind = com_frames::Frame(TKind::ListRunning, 1, "");
  // Byte 5 is the kind of the frame, here one outside the known range.
  bad_kind[5] = 99;
  std::string truncated_body = com_frames::Frame(TKind::GetClassObject, 1, "abc");  // a GUID takes 16
  // Well formed as a frame, but it answers call 77, which the server never made on this
  // connection.
  std::string answer_to_nothing = com_frames::Frame(TKind::Reply, 77, std::string(4, '\0'));
  std::string id_only;
  value_wire::PutLE(id_only, 1, 8);
  std::string not_a_sink = id_only;
  std::uint64_t elements = 0;
  // The object id is followed by the number 7 where a sink is required, so the body decodes but
  // holds the wrong kind of value.
  value_wire::Encode(not_a_sink, Variant(7), elements);
  const std::string advise_without_sink = com_frames::Frame(TKind::Advise, 1, id_only);
  const std::string advise_of_a_number = com_frames::Frame(TKind::Advise, 1, not_a_sink);
  const std::string unadvise_with_more = com_frames::Frame(TKind::Unadvise, 1, id_only + std::string(5, '\0'));
  const std::string cases[] = {"not a frame at all", oversized,           bad_kind,           truncated_body,
                               answer_to_nothing,    advise_without_sink, advise_of_a_number, unadvise_with_more};
  for (const std::string& frame : cases) {
    // Each frame gets a connection of its own, because the one before has been closed and one bad
    // frame must not hide the effect of the next.
    RawPeer peer(server);
    peer.Send(frame);
    EXPECT_TRUE(peer.Closed());
  }

  // An object id the server never gave out: RPC_E_DISCONNECTED, and the connection stays.
  RawPeer peer(server);
  std::string body;
  // The frame is well formed and only the id is unknown, so the right answer is a fault for this
  // call and not the end of the connection.
  value_wire::PutLE(body, 12345, 8);
  com_frames::PutGuid(body, IDispatch::kIID);
  peer.Send(com_frames::Frame(TKind::QueryInterface, 5, body));
  const std::string answer = peer.Receive();
  // Stops the test before the header and result are read from an answer that is too short to hold
  // them.
  ASSERT_GE(answer.size(), com_frames::kHeaderSize + 4);
  const auto header = com_frames::DecodeHeader(answer);
  EXPECT_EQ(header.kind, TKind::Fault);
  // The fault has to carry the number of the request, or a client could not match it to the call
  // that is waiting.
  EXPECT_EQ(header.call, 5u);
  std::size_t pos = com_frames::kHeaderSize;
  EXPECT_EQ(static_cast<HRESULT>(value_wire::GetLE(answer, pos, 4)), RPC_E_DISCONNECTED);
  // The server still serves everyone else.
  EXPECT_EQ(PidOf(CreateRemote().Get()), server);
}

// An answer that names an object of this process it never gave out is malformed: the call
// fails as disconnected and the connection closes.
TEST_F(RemoteObjects, AnAnswerNamingAnUnknownObjectOfThisProcessClosesTheConnection) {
  std::string folder, error;
  ASSERT_EQ(com_socket::PrivateFolder(&folder, &error), S_OK) << error;
  constexpr int kNoSuchProcess = 0x3FFFFFF0;  // above any process id, so never listed as live
  // Listening under the made-up process id lets the look-up below connect here as if to a real
  // serving process.
  const int listener = com_socket::Listen(folder + "/" + std::to_string(kNoSuchProcess), &error);
  ASSERT_GE(listener, 0) << error;
  std::atomic<bool> closed{false};
  // The peer needs a thread of its own, because the main thread stays inside the look-up until
  // this answer arrives.
  std::thread peer([&] {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    char request[256];
    const ssize_t n = ::recv(fd, request, sizeof request, 0);
    if (n >= static_cast<ssize_t>(com_frames::kHeaderSize)) {
      std::string body;
      // The body is 23 bytes: 4 for the result, 8 for the time of registration, 2 for the kind, 1
      // for whose object it is and 8 for its id. All but the id is valid, so the id alone can be
      // the reason for refusal.
      value_wire::PutLE(body, S_OK, 4);
      value_wire::PutLE(body, 1, 8);  // registered
      value_wire::PutLE(body, VT_UNKNOWN, 2);
      value_wire::PutLE(body, 2, 1);     // the receiver's own object ...
      value_wire::PutLE(body, 4242, 8);  // ... that it never gave out
      // The answer must repeat the call number of the request. With another number it would be
      // refused as a reply to nothing, and the id would never be looked at.
      const auto header = com_frames::DecodeHeader(std::string_view(request, static_cast<std::size_t>(n)));
      const std::string answer = com_frames::Frame(com_frames::TKind::Reply, header.call, body);
      (void)!::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      timeval wait{5, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      char byte;
      // Becomes true only when the other side ends the connection within five seconds; a request
      // too short to answer leaves it false.
      closed = ::recv(fd, &byte, 1, 0) == 0;
    }
    ::close(fd);
  });
  ComPtr<IUnknown> object;
  std::int64_t registered = 0;
  EXPECT_EQ(remote_objects::RunningObjectOf(kNoSuchProcess, "i:!anything", object.Put(), &registered),
            RPC_E_DISCONNECTED);
  EXPECT_FALSE(object);
  // The join comes before closed is read, so the peer has finished its wait by then and the result
  // is final.
  peer.join();
  ::close(listener);
  EXPECT_TRUE(closed.load());
}

TEST_F(RemoteObjects, AClosedConnectionIsTracedWithItsReason) {
  // Makes this process serve its own socket, so the test can be both ends of the connection.
  ASSERT_EQ(remote_objects::Serve(), S_OK);
  std::vector<std::string> traced;
  remote_objects::SetTraceHook([&](int pid, const std::string& reason) {
    EXPECT_EQ(pid, ::getpid());
    traced.push_back(reason);
  });
  // The connection waits in the socket's queue until this thread serves, so connecting to itself
  // does not block.
  RawPeer peer(::getpid());
  // Sixteen bytes fill a whole header. With fewer, the server could still be waiting for the rest
  // and would have nothing to refuse yet.
  peer.Send(std::string(16, 'x'));
  remote_objects::ServeFor(100);
  // The hook refers to traced, so it is taken off before that vector goes out of scope.
  remote_objects::SetTraceHook({});
  ASSERT_EQ(traced.size(), 1u);
  EXPECT_NE(traced[0].find("malformed frame: not a frame of this layer"), std::string::npos) << traced[0];
  EXPECT_TRUE(peer.Closed());
}

TEST_F(RemoteObjects, AProcessOfAnotherUserCannotReachAServingProcess) {
  // The root check comes first, so the search for the tools runs only where changing the user is
  // possible at all.
  if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null && test -x /usr/bin/python3") != 0)
    GTEST_SKIP() << "needs root, setpriv and /usr/bin/python3 to connect as another user";
  ASSERT_EQ(remote_objects::Serve(), S_OK);
  std::string folder, error;
  ASSERT_EQ(com_socket::PrivateFolder(&folder, &error), S_OK) << error;
  std::vector<std::string> traced;
  remote_objects::SetTraceHook([&](int, const std::string& reason) { traced.push_back(reason); });
  // The other user's client exits 0 only if it got a connection.
  const std::string command =
      "setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 -c \"import socket,sys; "
      "s=socket.socket(socket.AF_UNIX); sys.exit(0 if s.connect_ex('" +
      folder + "/" + std::to_string(::getpid()) + "') == 0 else 1)\"";
  EXPECT_NE(std::system(command.c_str()), 0);
  // Serves for a moment so that a connection, had one been made, would be picked up and show in
  // the two checks below. Without this they would hold simply because nothing had run.
  remote_objects::ServeFor(100);
  remote_objects::SetTraceHook({});
  EXPECT_TRUE(traced.empty());
  EXPECT_EQ(remote_objects::OutsideClients(), 0);
}

TEST(ComFrames, HeadersThatBreakARuleAreRefusedBeforeTheBody) {
  const std::string good = com_frames::Frame(com_frames::TKind::Invoke, 9, "body");
  const auto header = com_frames::DecodeHeader(good);
  EXPECT_EQ(header.kind, com_frames::TKind::Invoke);
  EXPECT_EQ(header.call, 9u);
  EXPECT_EQ(header.body_length, 4u);
  struct TCase {
    std::size_t offset;
    char value;
  };
  // Each case spoils one byte of a good header. Byte 5 is the kind, tried just below and above its
  // range with 0 and 14. Byte 15 is the top of the body length: 0x10 there turns 4 into 268435460,
  // which is refused as too long.
  const TCase cases[] = {{0, 'X'}, {4, 2}, {5, 0}, {5, 14}, {6, 1}, {15, '\x10'}};
  for (const auto& c : cases) {
    // Starts from the good frame each time, so exactly one rule is broken in each case.
    std::string bad = good;
    bad[c.offset] = c.value;
    EXPECT_THROW(com_frames::DecodeHeader(bad), EValueWireError) << c.offset;
  }
  // One byte short of a header: the decoder has to refuse it and not read past the end.
  EXPECT_THROW(com_frames::DecodeHeader(good.substr(0, 15)), EValueWireError);
}

}  // namespace
}  // namespace qv
