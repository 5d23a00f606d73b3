/*
 * Creates or finds COM objects for scripts and passes the remaining calls on to the operating
 * system, the host or the trace service. CreateObject and GetActiveObject turn a name into an
 * object with IDispatch and add its type library to the environment's list before they return it.
 * Failed COM calls are raised through `OleCheck`, whereas the timer, comment and action functions
 * carry on quietly when `Debugging` gives no service.
 */
#include "script/ovra/object_builtins.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "config/component_classes.h"
#include "foundation/trace_service.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/com/moniker.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"
#include "script/host/ovra_environment.h"
#include "script/host/script_classes.h"
#include "script/ovra/builtin_values.h"

namespace qv::ovra {

namespace {

// The session's list of type libraries learns the library of `object` (nothing without an
// environment, or for an object without type information).
void AddTypeLibOf(const TOvraCall& call, IDispatch* object) {
  if (TOvraEnvironment* environment = call.host.Environment()) environment->TypeLibs().AddFromDispatch(object);
}

// A new object of the class `name` gives: the program's own factory first, else COM.
ComPtr<IDispatch> NewObject(const std::string& name) {
  ComPtr<IClassFactory> factory;
  CLSID clsid = GUID_NULL;
  ResolveScriptProgId(name, factory, clsid);
  ComPtr<IDispatch> dispatch;
  if (factory) {
    ComPtr<IUnknown> object;
    // The object is made as a plain IUnknown and asked for IDispatch afterwards, so a class
    // without IDispatch fails with the code of that query.
    OleCheck(factory->CreateInstance(nullptr, IUnknown::kIID, object.PutVoid()));
    // `OleCheck` sees only the result code, so a success that delivers no object needs its own
    // test.
    if (!object) throw Exception("Could not create the object '" + name + "'.");
    OleCheck(object->QueryInterface(IDispatch::kIID, dispatch.PutVoid()));
  } else {
    // Allows a server inside this process or in another process on this machine, but not on a
    // remote one.
    OleCheck(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IDispatch::kIID,
                              dispatch.PutVoid()));
  }
  if (!dispatch) throw Exception("Could not create the object '" + name + "'.");
  return dispatch;
}

Variant CreateObjectFn(TOvraCall& call) {
  ComPtr<IDispatch> object = NewObject(TextArg(call.Arg(0)));
  AddTypeLibOf(call, object.Get());
  // The Variant holds a reference of its own, so the object outlives the local ComPtr.
  return Variant(object.Get());
}

Variant CreateRemoteObjectFn(TOvraCall& call) {
  const std::string name = TextArg(call.Arg(0));
  const std::string machine = TextArg(call.Arg(1));
  // Goes through `NewObject`, so the program's own factories apply here; for another machine the
  // class is looked up through COM alone.
  if (machine.empty() || SameText(machine, "localhost")) return Variant(NewObject(name).Get());
  CLSID clsid = GUID_NULL;
  // A name that begins with a brace is read as a class id, anything else as a ProgID. The test for
  // an empty name must come first, because `front()` on an empty string is undefined.
  OleCheck(!name.empty() && name.front() == '{' ? CLSIDFromString(name, &clsid) : CLSIDFromProgID(name, &clsid));
  ComPtr<IDispatch> object;
  CreateRemoteDispatch(machine, clsid, object);
}

Variant GetActiveObjectFn(TOvraCall& call) {
  const std::string name = TextArg(call.Arg(0));
  CLSID clsid = GUID_NULL;
  OleCheck(!name.empty() && name.front() == '{' ? CLSIDFromString(name, &clsid) : CLSIDFromProgID(name, &clsid));
  ComPtr<IUnknown> running;
  // Finds only an object that has registered itself as active for this class; a running program
  // that has not done so counts as a failure. No new object is started.
  OleCheck(GetActiveObject(clsid, nullptr, running.Put()));
  ComPtr<IDispatch> object;
  OleCheck(running->QueryInterface(IDispatch::kIID, object.PutVoid()));
  AddTypeLibOf(call, object.Get());
  return Variant(object.Get());
}

Variant LoadTypeLibFn(TOvraCall& call) {
  const std::string guid = TextArg(call.Arg(0));
  TOvraEnvironment* environment = call.host.Environment();
  // Raises where `AddTypeLibOf` would do nothing, because loading the library is the whole purpose
  // of this call.
  if (!environment) throw Exception("There is no script environment to load the type library into.");
  environment->TypeLibs().LoadRegistered(guid);
  return {};
}

// ---------------------------------------------------------------- host services

Variant BinDirectoryFn(TOvraCall&) { return Variant(TSystemComponent::GetExecutablePath()); }

// The working folder belongs to the whole process, so the change also affects relative paths used
// outside the script.
Variant SetCurrentDirectoryFn(TOvraCall& call) {
  const std::string path = TextArg(call.Arg(0));
  (void)::chdir(path.c_str());
  return {};
}

Variant YieldFn(TOvraCall& call) {
  call.host.ProcessMessages();
  return {};
}

Variant SleepFn(TOvraCall& call) {
  const std::int32_t ms = IntArg(call.Arg(0));
  // Blocks the calling thread without handling pending events. Zero and negative times return at
  // once.
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return {};
}

Variant NewTimerFn(TOvraCall& call) {
  const std::string text = TextArg(call.Arg(0));
  ITraceService* trace = Debugging();
  // Without a trace service the script gets id 0, which it can still hand to StopTimer, since that
  // does nothing without a service.
  return Variant(static_cast<std::int32_t>(trace ? trace->NewTimer(text, {}) : 0));
}

Variant StopTimerFn(TOvraCall& call) {
  // The arguments are converted before the service is looked up, so a bad argument raises whether
  // or not tracing is on.
  const std::int32_t id = IntArg(call.Arg(0));
  const std::string text = TextArg(call.Arg(1));
  if (ITraceService* trace = Debugging()) trace->StopTimer(id, text, {});
  return {};
}

Variant AddCommentFn(TOvraCall& call) {
  const std::string text = TextArg(call.Arg(0));
  if (ITraceService* trace = Debugging()) trace->AddComment(text);
  return {};
}

Variant AddActionFn(TOvraCall& call) {
  const std::string text = TextArg(call.Arg(0));
  if (ITraceService* trace = Debugging()) trace->AddAction(text, {});
  return {};
}

Variant AddExceptionFn(TOvraCall& call) {
  TraceException(TextArg(call.Arg(0)));
  return {};
}

constexpr const char* kProgId[] = {"ProgIDOrClassID"};
constexpr const char* kRemote[] = {"ProgIDOrClassID", "Machine"};
constexpr const char* kGuid[] = {"aGUIDasString"};
constexpr const char* kPath[] = {"aPath"};
constexpr const char* kSleep[] = {"msSleep"};
constexpr const char* kDescription[] = {"aDescription"};
constexpr const char* kStopTimer[] = {"aID", "aDescription"};
constexpr const char* kText[] = {"aText"};
constexpr std::span<const char* const> kNone;

constexpr TOvraMemberKind kM = TOvraMemberKind::kMethod;
constexpr TOvraMemberKind kG = TOvraMemberKind::kGetProperty;

// In this table the required count equals the number of parameter names in each row. No member has
// an optional argument, and the functions therefore read theirs without testing `Has`.
constexpr TOvraBuiltin kRows[] = {
    {"CreateObject", 0x1, kM, kProgId, 1, &CreateObjectFn},
    {"CreateRemoteObject", 0x2, kM, kRemote, 2, &CreateRemoteObjectFn},
    {"GetActiveObject", 0x3, kM, kProgId, 1, &GetActiveObjectFn},
    {"LoadTypeLib", 0x4, kM, kGuid, 1, &LoadTypeLibFn},
    {"Sleep", 0x105, kM, kSleep, 1, &SleepFn},
    {"NewTimer", 0x174, kM, kDescription, 1, &NewTimerFn},
    {"StopTimer", 0x175, kM, kStopTimer, 2, &StopTimerFn},
    {"AddComment", 0x176, kM, kText, 1, &AddCommentFn},
    {"AddAction", 0x177, kM, kDescription, 1, &AddActionFn},
    {"AddException", 0x178, kM, kDescription, 1, &AddExceptionFn},
    {"Yield", 0x179, kM, kNone, 0, &YieldFn},
    {"SetCurrentDirectory", 0x188, kM, kPath, 1, &SetCurrentDirectoryFn},
    {"BinDirectory", 0x189, kG, kNone, 0, &BinDirectoryFn},
};

}  // namespace

std::span<const TOvraBuiltin> ObjectBuiltins() { return kRows; }

}  // namespace qv::ovra
