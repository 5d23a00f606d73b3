// The host object's members for COM objects, host services, session objects, fonts and
// pictures, printers, platform and version, on the demo configuration with the program's own
// engine: objects made through the program's factory and through an in-process test server
// whose type library scripts then know.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "automation/auto_object.h"
#include "automation/automation_unit.h"
#include "automation/qv98.h"
#include "config/gui/named_graphics.h"
#include "config/qv_configuration.h"
#include "foundation/system_utils.h"
#include "foundation/trace_service.h"
#include "platform/com/activation.h"
#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/font_object.h"
#include "platform/com/moniker.h"
#include "platform/com/picture_object.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_convert.h"
#include "script/engine/late_binding.h"
#include "script/host/ovra_array.h"
#include "script/host/ovra_environment.h"
#include "script/ovra/object_builtins.h"
#include "script/ovra/ovra_host_unit.h"
#include "script/ovra/ovra_intf.h"
#include "script/ovra/session_builtins.h"
#include "tests/config/config_test_support.h"
#include "tests/platform/com/own_registry.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

using testing_support::DemoConfigurationTest;
using testing_support::OnEveryBackend;

// The ProgID under which the test server registers its class. The library and class ids below are
// alike except for their last two digits, 10 and 13, and are easily mistaken for each other.
constexpr const char* kSwatchProgId = "QvTest.Swatch.1";
constexpr const char* kSwatchLibrary = "{3E7A1C52-9D04-4B6E-8F21-5C0B7D9E6A10}";
constexpr GUID kSwatchClass = MakeGuid("{3E7A1C52-9D04-4B6E-8F21-5C0B7D9E6A13}");

// The session's Application object as a double: it records each ShowNotebook call.
class TApplicationDouble : public TComObject<IDispatch> {
public:
  // One entry for each call, with the arguments in the order in which a script writes them.
  std::vector<std::vector<Variant>> shown;

  // No type information and, below, no names: the double can be reached only by a caller that
  // already knows the member's number.
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, Variant* result, EXCEPINFO*, UINT*) override {
    // The single member the double has. A call with another number fails, so an entry in shown
    // means that this member was called.
    if (id != 0x124) return DISP_E_MEMBERNOTFOUND;
    // Automation passes arguments last first, in an array that belongs to the caller. They are
    // copied, because the test reads them after the call has ended, and then reversed into script
    // order.
    std::vector<Variant> args(params->rgvarg, params->rgvarg + params->cArgs);
    std::reverse(args.begin(), args.end());
    shown.push_back(args);
    // Callers that want no result pass null. The others get the double itself as an object, which
    // RedirectToNotebook must not hand on to the script.
    if (result) *result = Variant(static_cast<IDispatch*>(this));
    return S_OK;
  }
};

// Hands out a plain pointer; the member below keeps the double alive for as long as this
// configuration exists.
class TAppConfigDouble : public ISessionAppConfig {
public:
  explicit TAppConfigDouble(ComPtr<TApplicationDouble> application) : application_(std::move(application)) {}
  IDispatch* ApplicationDispatch() override { return application_.Get(); }

private:
  ComPtr<TApplicationDouble> application_;
};

// A trace service that writes down what it is told.
class TRecordingTrace : public ITraceService {
public:
  // Each entry is the kind of call followed by the text as it arrived. The format arguments are
  // ignored, so a "%1" stays visible.
  std::vector<std::string> lines;

  int NewTimer(std::string_view format, TTraceArgs) override {
    lines.push_back("timer " + std::to_string(++timers) + " " + std::string(format));
    return timers;
  }
  void StopTimer(int id, std::string_view format, TTraceArgs) override {
    lines.push_back("stop " + std::to_string(id) + " " + std::string(format));
  }
  void AddException(const std::string& message) override { lines.push_back("exception " + message); }
  void ClearException() override {}
  bool ExceptionPending() const override { return false; }
  void AddComment(const std::string& text) override { lines.push_back("comment " + text); }
  void AddAction(std::string_view format, TTraceArgs) override { lines.push_back("action " + std::string(format)); }

  // Counted up before use, so the first timer gets 41, a number that can't be mistaken for a
  // default of 0 or 1.
  int timers = 40;
};

class ObjectSessionTest : public DemoConfigurationTest {
protected:
  // The order matters: the GUI application exists before the session is made, and the test's own
  // registry is in place before automation starts and before the test server registers itself.
  void SetUp() override {
    testing_support::GuiApplication();
    DemoConfigurationTest::SetUp();
    // After a skip or a failure in the base class there is no session to rely on, so nothing below
    // is started.
    if (IsSkipped() || HasFatalFailure()) return;
    testing_support::UseOwnRegistry();
    StartAutomation();
    StartOvraHostUnit();
    // Set only once the host unit runs. TearDown is called after an early return too, and must not
    // stop a unit that was never started.
    started_ = true;
    application_ = MakeComObject<TApplicationDouble>();
    // Each session gets its own configuration object over the one shared application double, so a
    // test can read in application_ what the session was asked to show. The lambda holds its own
    // reference to the double.
    TQvConfiguration::SetAppConfigMaker(
        [app = application_](TQvConfiguration&) { return std::make_unique<TAppConfigDouble>(app); });
  }
  // The program's caches of named pictures and fonts.
  std::unique_ptr<INamedGraphics> MakeGraphics() override { return std::make_unique<TQvNamedGraphics>(); }
  // Undoes SetUp from the inside out: the environments go while the host unit and the session
  // still exist, then the unit, then the session.
  void TearDown() override {
    for (TOvraEnvironment* env : envs_) env->ReleaseEnvironment();
    envs_.clear();
    if (started_) StopOvraHostUnit();
    DemoConfigurationTest::TearDown();
    // The maker belongs to the class, not to one session. Left in place, it would give later tests
    // this test's double.
    TQvConfiguration::SetAppConfigMaker(nullptr);
    // Closed last, because objects made by the server run code that lies in this library.
    if (server_) dlclose(server_);
  }
  TOvraEnvironment& Env() {
    // Made at first use and then kept for the whole test, so what one script or call teaches the
    // environment, such as a type library, is there for the next.
    if (envs_.empty()) envs_.push_back(new TOvraEnvironment(&Session()));
    return *envs_.front();
  }
  IDispatch& Ovra() { return *Env().GetOvraIntf(); }

  // Calls a member by name with arguments in script order; the failure's text in `failure`.
  HRESULT Call(const std::string& name, std::vector<Variant> args, Variant& result, WORD flags = DISPATCH_METHOD) {
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(Ovra().GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK) << name;
    // Invoke expects the last argument first. The vector is this function's own copy, so it can be
    // reversed in place.
    std::reverse(args.begin(), args.end());
    DISPPARAMS params;
    // The parameters only point into args, which lives until the call has returned.
    params.rgvarg = args.data();
    params.cArgs = static_cast<UINT>(args.size());
    EXCEPINFO info;
    const HRESULT hr = Ovra().Invoke(id, GUID_NULL, 0, flags, &params, &result, &info, nullptr);
    // Replaced at every call, so it speaks only of the latest one.
    failure = info.bstrDescription.str();
    return hr;
  }
  Variant CallOk(const std::string& name, std::vector<Variant> args = {}) {
    Variant result;
    EXPECT_EQ(Call(name, std::move(args), result), S_OK) << name << ": " << failure;
    return result;
  }
  std::string FailureOf(const std::string& name, std::vector<Variant> args) {
    Variant result;
    EXPECT_NE(Call(name, std::move(args), result), S_OK) << name;
    return failure;
  }
  // Asks with the property-get flag alone, so a member that is only a method does not pass as a
  // property.
  Variant Get(const std::string& name) {
    Variant result;
    EXPECT_EQ(Call(name, {}, result, DISPATCH_PROPERTYGET), S_OK) << name << ": " << failure;
    return result;
  }
  // Runs Ovra code in the session's environment: its result as text, or "! " and the error.
  std::string Run(const std::string& code) {
    Variant result;
    TScriptCall call;
    call.script_name = "test";
    // The script's result is written straight into the local variable, which therefore has to
    // outlive ExecuteCode.
    call.result = &result;
    try {
      Env().ExecuteCode(code, call);
    } catch (const std::exception& e) {
      return std::string("! ") + e.what();
    }
    // "<empty>" keeps a script that set no result apart from one whose result is an empty text.
    return result.IsEmpty() ? std::string("<empty>") : result.ToString();
  }
  // Registers the test server in this test's registry.
  void RegisterSwatchServer() {
    // RTLD_LOCAL keeps the server's symbols out of the program's own lookup, so its entry point
    // has to be fetched by name below, as COM would do. The handle is stored before it is checked;
    // TearDown closes it only if the load succeeded.
    server_ = dlopen(QV_SWATCH_SERVER_PATH, RTLD_NOW | RTLD_LOCAL);
    // An ASSERT in a helper returns from the helper only. The test that called it goes on, and
    // then fails at its first use of the server.
    ASSERT_TRUE(server_) << dlerror();
    auto do_register = reinterpret_cast<DllRegisterServerProc>(dlsym(server_, "DllRegisterServer"));
    ASSERT_TRUE(do_register);
    ASSERT_EQ(do_register(), S_OK);
  }

  ComPtr<TApplicationDouble> application_;
  // Holds at most one environment, since Env adds one only while the list is empty.
  std::vector<TOvraEnvironment*> envs_;
  std::string failure;
  bool started_ = false;
  void* server_ = nullptr;
};

using ObjectSessionOnSqlite = OnEveryBackend<ObjectSessionTest>;

// Keeps the backends whose driver is "STANDARD". What is tested here belongs to the host and not
// to the database, so the other backends are left out.
std::vector<testing_support::TBackend> SqliteOnly() {
  std::vector<testing_support::TBackend> result;
  for (const testing_support::TBackend& b : testing_support::ConfigBackends())
    if (b.driver == "STANDARD") result.push_back(b);
  return result;
}
INSTANTIATE_TEST_SUITE_P(Demo, ObjectSessionOnSqlite, ::testing::ValuesIn(SqliteOnly()), testing_support::BackendName);

// COM identity: one object can hand out different IDispatch pointers, but its IUnknown is the same
// each time it is asked for. A null on either side is never the same, not even as two nulls.
bool Same(IDispatch* a, IDispatch* b) {
  ComPtr<IUnknown> ua;
  ComPtr<IUnknown> ub;
  if (!a || !b) return false;
  a->QueryInterface(IUnknown::kIID, ua.PutVoid());
  b->QueryInterface(IUnknown::kIID, ub.PutVoid());
  return ua.Get() == ub.Get();
}

// ---------------------------------------------------------------- objects

TEST_P(ObjectSessionOnSqlite, TheProgramsOwnClassesComeFromItsFactory) {
  // The program's prefixes stand for its own HashTable class, which no registry entry names.
  CLSID clsid;
  // Rules out the registry first. With no entry under this name, the CreateObject calls below can
  // succeed only through the program's own factory.
  ASSERT_FALSE(SUCCEEDED(CLSIDFromProgID("qvdesk.HashTable", &clsid)));
  EXPECT_EQ(Run("var h: Variant; begin h := CreateObject('qv98.HashTable'); h.Add('fee', 250); h.Add('tax', 20); "
                "Result := h.Count end"),
            "2");
  // The second prefix, this time called directly. The count of 0 shows that this is a new table
  // and not the one the script has just filled.
  const Variant table = CallOk("CreateObject", {Variant("qvdesk.HashTable")});
  ASSERT_EQ(table.vt(), VT_DISPATCH);
  EXPECT_EQ(GetPropertyByName(table.pdispVal(), "Count").lVal(), 0);
}

TEST_P(ObjectSessionOnSqlite, ACreatedObjectsTypeLibraryTeachesLaterScriptsItsConstants) {
  RegisterSwatchServer();
  // Counts are compared with this starting value, because the environment may already know
  // libraries of its own.
  const int before = Env().TypeLibs().Count();
  // A result that begins with "! " is a failed script: the constant is unknown at this point.
  EXPECT_EQ(Run("Result := enum.QvSwatch.shUmber").rfind("! ", 0), 0u) << "known before any object was made";
  // Made on this machine through CreateRemoteObject, the object brings no library.
  EXPECT_EQ(Run("Result := CreateRemoteObject('QvTest.Swatch.1', 'localhost').Shade"), "17");
  EXPECT_EQ(Env().TypeLibs().Count(), before);
  EXPECT_EQ(Run("Result := CreateObject('QvTest.Swatch.1').Shade"), "17");
  EXPECT_EQ(Env().TypeLibs().Count(), before + 1);
  // A constant can be named with its library, as here, or without it, as in the next line.
  EXPECT_EQ(Run("Result := enum.QvSwatch.shUmber"), "40");
  EXPECT_EQ(Run("Result := enum.shIvory"), "3");
  // A second object adds nothing more.
  CallOk("CreateObject", {Variant("{3E7A1C52-9D04-4B6E-8F21-5C0B7D9E6A13}")});
  EXPECT_EQ(Env().TypeLibs().Count(), before + 1);
}

TEST_P(ObjectSessionOnSqlite, LoadTypeLibAddsARegisteredLibraryOnce) {
  RegisterSwatchServer();
  const int before = Env().TypeLibs().Count();
  // Loaded by its GUID, with no object made. The second call finds it already there and neither
  // fails nor adds to the count.
  CallOk("LoadTypeLib", {Variant(kSwatchLibrary)});
  CallOk("LoadTypeLib", {Variant(kSwatchLibrary)});
  EXPECT_EQ(Env().TypeLibs().Count(), before + 1);
  EXPECT_EQ(Run("Result := enum.QvSwatch.shTeal"), "17");
  // Like the registered library's id except for the last two digits. The error must repeat the
  // GUID as it was given.
  const std::string unknown = "{3E7A1C52-9D04-4B6E-8F21-5C0B7D9E6AFF}";
  EXPECT_EQ(FailureOf("LoadTypeLib", {Variant(unknown)}), "TypeLib with GUID " + unknown + " was not found.");
}

// The text of the platform's error for a failed call.
template <class Call>
std::string PlatformError(Call call) {
  // Runs a platform call that should fail and returns the text the platform gives for it, so tests
  // can compare with that text instead of a copy of it. A call that succeeds gives "no error".
  try {
    OleCheck(call());
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

TEST_P(ObjectSessionOnSqlite, ClassesThatCannotBeMadeFailWithTheirOwnErrors) {
  // Registered so that the rows with the test server's ProgID get past the class lookup and fail
  // for their own reason.
  RegisterSwatchServer();
  CLSID clsid;
  const std::string unknown = PlatformError([&] { return CLSIDFromProgID("QvTest.Nowhere", &clsid); });
  const std::string not_running = PlatformError([&] {
    ComPtr<IUnknown> object;
    return GetActiveObject(kSwatchClass, nullptr, object.Put());
  });
  // If the platform call had unexpectedly worked, the comparisons below would be made against "no
  // error". These two checks say so directly.
  EXPECT_NE(unknown, "no error");
  EXPECT_NE(not_running, "no error");
  // An unknown ProgID gives the same error from all three members. For CreateRemoteObject this
  // holds even with a foreign machine name, so the class is looked up before the machine matters;
  // only a known class on another machine reaches the DCOM error.
  const struct {
    const char* member;
    std::vector<Variant> args;
    std::string text;
  } cases[] = {
      {"CreateObject", {Variant("QvTest.Nowhere")}, unknown},
      {"GetActiveObject", {Variant("QvTest.Nowhere")}, unknown},
      {"CreateRemoteObject", {Variant("QvTest.Nowhere"), Variant("records-server")}, unknown},
      {"CreateRemoteObject", {Variant(kSwatchProgId), Variant("records-server")}, "DCOM not installed."},
      // Registered, but nothing of it runs.
      {"GetActiveObject", {Variant(kSwatchProgId)}, not_running},
  };
  for (const auto& c : cases) EXPECT_EQ(FailureOf(c.member, c.args), c.text) << c.member;
}

TEST_P(ObjectSessionOnSqlite, GetActiveObjectFindsTheRunningObjectAndItsLibrary) {
  RegisterSwatchServer();
  ComPtr<IDispatch> running;
  // Made through COM directly and not through the host, so the environment has not learned the
  // library when the count is taken.
  ASSERT_EQ(CoCreateInstance(kSwatchClass, nullptr, CLSCTX_INPROC_SERVER, IDispatch::kIID, running.PutVoid()), S_OK);
  DWORD cookie = 0;
  // A strong registration keeps the object alive by itself, until it is revoked at the end of the
  // test.
  ASSERT_EQ(RegisterActiveObject(running.Get(), kSwatchClass, ACTIVEOBJECT_STRONG, &cookie), S_OK);
  const int before = Env().TypeLibs().Count();
  const Variant found = CallOk("GetActiveObject", {Variant(kSwatchProgId)});
  // The very object that was registered, not a new one of the same class.
  EXPECT_TRUE(Same(found.pdispVal(), running.Get()));
  EXPECT_EQ(Env().TypeLibs().Count(), before + 1);
  // The entry must not outlast the test, because TearDown closes the library that holds the
  // object's code.
  EXPECT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);
}

// ---------------------------------------------------------------- host services

TEST_P(ObjectSessionOnSqlite, HostServicesReachTheProgramFolderTheWorkingFolderAndTheClock) {
  const std::string bin = Get("BinDirectory").ToString();
  // The link /proc/self/exe leads to the running program. BinDirectory is its folder with a slash
  // at the end, so scripts can append a file name directly.
  EXPECT_EQ(bin, std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/");

  // The working folder belongs to the whole process, so it is remembered here and put back for the
  // tests that follow.
  const std::filesystem::path was = std::filesystem::current_path();
  // The process id in the name keeps test runs that go on at the same time out of each other's
  // folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("qv-cwd-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  CallOk("SetCurrentDirectory", {Variant(folder.string())});
  EXPECT_EQ(std::filesystem::current_path(), folder);
  // A folder that is not there is not reported and changes nothing.
  CallOk("SetCurrentDirectory", {Variant((folder / "missing").string())});
  EXPECT_EQ(std::filesystem::current_path(), folder);
  // Leaves the folder before it is removed, so the process is not left in one that no longer
  // exists.
  std::filesystem::current_path(was);
  std::filesystem::remove_all(folder);

  const auto start = std::chrono::steady_clock::now();
  CallOk("Sleep", {Variant(60)});
  // Only the lower limit is checked, since a sleep may last longer on a busy machine.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));

  // Yield runs what is waiting in the event loop.
  bool ran = false;
  // A queued call is not made here but waits in the event loop, so ran stays false until something
  // runs the loop. Yield is the only call before the check that can do so.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
  CallOk("Yield");
  EXPECT_TRUE(ran);
}

TEST_P(ObjectSessionOnSqlite, TraceMembersPassTheirTextsAsGiven) {
  TRecordingTrace trace;
  // SetDebugging returns the service it replaces. That one is put back before the checks, because
  // the recording service is a local variable.
  ITraceService* before = SetDebugging(&trace);
  const Variant id = CallOk("NewTimer", {Variant("Loading fees %1")});
  CallOk("AddComment", {Variant("fee table read")});
  CallOk("AddAction", {Variant("Posting %1")});
  CallOk("AddException", {Variant("Fee code 'X' is unknown")});
  // The id goes back as the Variant that NewTimer returned, just as a script would pass it on.
  CallOk("StopTimer", {id, Variant("Loading fees %1")});
  SetDebugging(before);
  EXPECT_EQ(id.lVal(), 41);
  // "%1" arrives unreplaced: the host passes the text as the format and does not fill it in first.
  EXPECT_EQ(trace.lines,
            (std::vector<std::string>{"timer 41 Loading fees %1", "comment fee table read", "action Posting %1",
                                      "exception Fee code 'X' is unknown", "stop 41 Loading fees %1"}));
}

// ---------------------------------------------------------------- session objects

TEST_P(ObjectSessionOnSqlite, SessionObjectsAreTheSessionsOwn) {
  const Variant first = Get("Application");
  const Variant second = Get("Application");
  ASSERT_EQ(first.vt(), VT_DISPATCH);
  EXPECT_TRUE(Same(first.pdispVal(), application_.Get()));
  EXPECT_TRUE(Same(second.pdispVal(), first.pdispVal()));
  // The engine's direct call answers the same object.
  ComPtr<IQvOvraGlobals> globals;
  ASSERT_EQ(Ovra().QueryInterface(IQvOvraGlobals::kIID, globals.PutVoid()), S_OK);
  // A plain out pointer that arrives with a reference of its own, which is why it is released
  // below once it has been compared.
  IDispatch* direct = nullptr;
  ASSERT_EQ(globals->ApplicationDispatch(&direct), S_OK);
  EXPECT_TRUE(Same(direct, first.pdispVal()));
  if (direct) direct->Release();

  EXPECT_TRUE(Same(Get("OvraObject").pdispVal(), &Ovra()));

  // A new Database object at every call, each over the session's database.
  const Variant a = Get("ActiveDatabase");
  const Variant b = Get("ActiveDatabase");
  ASSERT_EQ(a.vt(), VT_DISPATCH);
  ASSERT_EQ(b.vt(), VT_DISPATCH);
  EXPECT_FALSE(Same(a.pdispVal(), b.pdispVal()));
  // Two wrappers, one database: the objects differ, but both name the same database. A script must
  // not compare such objects to find out whether the databases are the same.
  EXPECT_EQ(GetPropertyByName(a.pdispVal(), "DatabaseName").ToString(),
            GetPropertyByName(b.pdispVal(), "DatabaseName").ToString());
  for (const char* name : {"ConfigDatabase", "DataDatabase", "Session"}) {
    const Variant object = Get(name);
    EXPECT_EQ(object.vt(), VT_DISPATCH) << name;
    EXPECT_NE(object.pdispVal(), nullptr) << name;
  }
  // Session, too, is a new object at every read, unlike Application.
  EXPECT_FALSE(Same(Get("Session").pdispVal(), Get("Session").pdispVal()));
}

TEST_P(ObjectSessionOnSqlite, RedirectToNotebookAsksTheApplicationToShowIt) {
  CallOk("RedirectToNotebook",
         {Variant("Matters"), Variant("MatterGrid"), Variant("MatterName like 'Smith%'"), Variant(true), Variant(2)});
  // A doubled quote inside an Ovra text stands for one quote, as the last check shows. The empty
  // result shows that the object the application returned is not passed on to the script.
  EXPECT_EQ(Run("RedirectToNotebook(12000, Null, 'Status = ''Open''')"), "<empty>");
  // Stops here if a call is missing, because the lines below index into the list.
  ASSERT_EQ(application_->shown.size(), 2u);
  // newWindow and mode are not passed on.
  ASSERT_EQ(application_->shown[0].size(), 3u);
  EXPECT_EQ(application_->shown[0][0].ToString(), "Matters");
  EXPECT_EQ(application_->shown[0][1].ToString(), "MatterGrid");
  EXPECT_EQ(application_->shown[0][2].ToString(), "MatterName like 'Smith%'");
  // The number and the Null arrive as they were given and are not turned into text, so the
  // application can tell a key from a name.
  EXPECT_EQ(application_->shown[1][0].lVal(), 12000);
  EXPECT_TRUE(application_->shown[1][1].IsNull());
  EXPECT_EQ(application_->shown[1][2].ToString(), "Status = 'Open'");
}

// ---------------------------------------------------------------- fonts and pictures

TEST_P(ObjectSessionOnSqlite, FontsAndPicturesShareTheHostsOneObjectEach) {
  // The member returns the host's one font object and fills it anew at each call. A script that
  // needs two fonts has to read the first before asking for the second.
  const Variant find_font = CallOk("GetPropertyFont", {Variant("Find Mode Font")});
  ASSERT_EQ(find_font.vt(), VT_DISPATCH);
  ComPtr<IFontDisp> font;
  ASSERT_EQ(find_font.pdispVal()->QueryInterface(IFontDisp::kIID, font.PutVoid()), S_OK);
  TFontDesc desc;
  ASSERT_EQ(ReadFontObject(font.Get(), desc), S_OK);
  EXPECT_EQ(desc.name, "DejaVu Sans");
  EXPECT_EQ(desc.size, 9);
  EXPECT_TRUE(desc.Bold());
  // An unknown name gives the stand-in font, and it shows through the first object too.
  const Variant other = CallOk("GetPropertyFont", {Variant("No Such Font")});
  ASSERT_EQ(ReadFontObject(font.Get(), desc), S_OK);
  EXPECT_EQ(desc.name, "System");
  EXPECT_EQ(desc.size, 10);
  EXPECT_FALSE(desc.Bold());
  TFontDesc second;
  ASSERT_EQ(ReadFontObject(other.pdispVal(), second), S_OK);
  EXPECT_EQ(second, desc);

  const Variant small = CallOk("GetPropertyIcon", {Variant("MattersSmall")});
  ASSERT_EQ(small.vt(), VT_DISPATCH);
  ComPtr<IPictureDisp> picture;
  ASSERT_EQ(small.pdispVal()->QueryInterface(IPictureDisp::kIID, picture.PutVoid()), S_OK);
  // The picture's properties need not share one integer type, so each is converted to 32 bits
  // before it is compared. They are read by name at the moment of the call, so the same lambda
  // sees each later change.
  const auto read = [&](const char* name) { return ChangeType(GetPropertyByName(picture.Get(), name), VT_I4).lVal(); };
  EXPECT_EQ(read("Type"), PICTYPE_BITMAP);
  // Pictures give their size in HIMETRIC units and not in pixels, hence the conversion of the
  // expected 16.
  EXPECT_EQ(read("Width"), PixelsToHimetric(16));
  EXPECT_EQ(read("Height"), PixelsToHimetric(16));
  const std::int32_t small_handle = read("Handle");
  EXPECT_NE(small_handle, 0);
  CallOk("GetPropertyIcon", {Variant("MattersLarge")});
  // Still the first picture pointer: the second call has put the larger image, with another
  // handle, into the same object.
  EXPECT_EQ(read("Width"), PixelsToHimetric(32));
  EXPECT_NE(read("Handle"), small_handle);
  // A name without a picture empties it.
  CallOk("GetPropertyIcon", {Variant("No Such Icon")});
  EXPECT_EQ(read("Type"), PICTYPE_NONE);
  EXPECT_EQ(read("Handle"), 0);
}

// ---------------------------------------------------------------- platform and version

TEST_P(ObjectSessionOnSqlite, PlatformAndVersionMembersAnswerTheirFixedValues) {
  // These are constant answers and not those of the system the test runs on, so they are the same
  // on every machine.
  const struct {
    const char* member;
    std::int32_t value;
  } fixed[] = {
      {"WindowsMajorVersion", 6}, {"WindowsMinorVersion", 1}, {"WindowsBuildNumber", 7601}, {"WindowsPlatformID", 2}};
  for (const auto& f : fixed) EXPECT_EQ(Get(f.member).lVal(), f.value) << f.member;
  const TFileVersion version = ProgramVersion();
  // The demo's "Program facts" item puts them in one text.
  const std::string code =
      Run("Result := SQLValue('select property_value from ComponentProperty where component_property_key = 12151')");
  // The cut below relies on the stored text having the form DIALOG(...), so it is checked first.
  ASSERT_EQ(code.rfind("DIALOG(", 0), 0u) << code;
  // Drops the seven characters of "DIALOG(" and the closing bracket: a text of 9 characters,
  // DIALOG(x), gives one character from position 7. What is left is an Ovra expression, which is
  // then run by itself.
  const std::string facts = Run("Result := " + code.substr(7, code.size() - 8));
  EXPECT_EQ(facts, "Quorvia desk " + std::to_string(version.Major) + "." + std::to_string(version.Minor) + "." +
                       std::to_string(version.Release) + "." + std::to_string(version.Build) +
                       ", Windows 6.1 build 7601, program folder " + Get("BinDirectory").ToString());
  // Two 16-bit numbers share one value, the major in the high half and the minor in the low half.
  // Compared as unsigned, because a Variant's long is signed and would turn negative with a large
  // major number.
  EXPECT_EQ(static_cast<std::uint32_t>(Get("QuorviaVersionMS").lVal()),
            static_cast<std::uint32_t>(version.Major) << 16 | static_cast<std::uint32_t>(version.Minor));
  EXPECT_EQ(static_cast<std::uint32_t>(Get("QuorviaVersionLS").lVal()),
            static_cast<std::uint32_t>(version.Release) << 16 | static_cast<std::uint32_t>(version.Build));
}

TEST_P(ObjectSessionOnSqlite, PrintersListsTheQueuesOrNullForNone) {
  // Replaces the system's queues with two known names and keeps the former source, which is put
  // back at the end.
  const ovra::TPrinterNamesSource before = ovra::SetPrinterNamesSource([] {
    return std::vector<std::string>{"Front desk", "Records room"};
  });
  const Variant printers = Get("Printers");
  ASSERT_EQ(printers.vt(), VT_DISPATCH);
  EXPECT_EQ(Run("var p: Variant; begin p := Printers; Result := p.Item(0) + '|' + p.Item(1) end"),
            "Front desk|Records room");
  const Variant names = GetPropertyByName(printers.pdispVal(), "VariantArray");
  ASSERT_TRUE(names.IsArray());
  // The names are counted from 0, here and in Item, so two printers have the indexes 0 and 1.
  EXPECT_EQ(names.parray()->LBound(1), 0);
  EXPECT_EQ(names.parray()->UBound(1), 1);
  ovra::SetPrinterNamesSource([] { return std::vector<std::string>{}; });
  // Without printers the answer is Null and not an empty list, so a script has to test for Null
  // before it calls Item.
  EXPECT_TRUE(Get("Printers").IsNull());
  ovra::SetPrinterNamesSource(before);
}

TEST_P(ObjectSessionOnSqlite, WithoutANetWareClientTheNovellMembersFailWithTheSystemsError) {
  // A file of that name in the working folder is never taken for the library.
  const std::filesystem::path was = std::filesystem::current_path();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("qv-nw-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // A decoy that is no library. If the loader looked in the working folder, it would find this
  // file and complain about its content, not about a missing file.
  std::ofstream(folder / ovra::kNetWareLibrary) << "not a library";
  std::filesystem::current_path(folder);
  // Both members run while the decoy is in the working folder; the folder is put back before the
  // checks.
  const std::string text = FailureOf("NovellInfoString", {});
  const std::string list = FailureOf("NovellInfo", {});
  std::filesystem::current_path(was);
  std::filesystem::remove_all(folder);
  EXPECT_EQ(text, "netwin32.dll: cannot open shared object file: No such file or directory");
  // The second member fails with the same text, so the first failure leaves nothing behind that
  // changes the next attempt.
  EXPECT_EQ(list, text);
}

TEST(VersionRules, AVersionAgainstTheProgramsByTheFourRules) {
  // Packed as the version members give it: 7 in the high half and 2 in the low half make 458754.
  // The second value holds release and build in the same way, so 40 alone is release 0, build 40.
  constexpr std::uint32_t kMs = 7u << 16 | 2u;  // 7.2.0.40
  constexpr std::uint32_t kLs = 40;
  constexpr std::uint32_t kNewMs = 2004u << 16 | 105u;  // 2004.105.3.12
  constexpr std::uint32_t kNewLs = 3u << 16 | 12u;
  const struct {
    // The program's version in packed form. Its numbering, old or new, decides together with the
    // given major which rule applies.
    std::uint32_t ms, ls;
    // The version that is asked about. Under the old rule a given release of 40 and build 0 change
    // places and match the program's 0.40 exactly, while 0 and 40 become 40 shifted up by 16 bits,
    // far above it.
    std::int32_t major, minor, release, build;
    // Plainly, at_least means that the given version is the program's or a higher one, as build 13
    // against 12 in the new numbering. In the old numbering the answers swap: 41 against 40 gives
    // false and true. Both are true only when the versions are equal.
    bool at_least, at_most;
  } cases[] = {
      // Old numbering, a given major below 98: release and build the other way round,
      // comparisons reversed.
      {kMs, kLs, 7, 2, 40, 0, true, true},
      {kMs, kLs, 7, 2, 41, 0, false, true},
      {kMs, kLs, 7, 2, 39, 0, true, false},
      {kMs, kLs, 7, 2, 0, 40, false, true},
      {kMs, kLs, 7, 3, 0, 0, false, true},
      // A given major of 2000 and up against 2004.105, of 98 and up against 100.46.
      // Both constants have a high half of 0, so any such version is above them.
      {kMs, kLs, 2004, 0, 0, 0, true, false},
      {kMs, kLs, 100, 46, 0, 0, true, false},
      {kMs, kLs, 98, 0, 0, 0, true, false},
      // New numbering: the program's own version, plainly.
      {kNewMs, kNewLs, 2004, 105, 3, 12, true, true},
      {kNewMs, kNewLs, 2004, 105, 3, 13, true, false},
      {kNewMs, kNewLs, 2004, 104, 9, 99, false, true},
      {kNewMs, kNewLs, 7, 2, 0, 40, false, true},
  };
  for (const auto& c : cases) {
    const std::string label = std::to_string(c.ms >> 16) + " vs " + std::to_string(c.major) + "." +
                              std::to_string(c.minor) + "." + std::to_string(c.release) + "." + std::to_string(c.build);
    // The last argument picks the question, true for at least and false for at most, so each row
    // is asked both ways.
    EXPECT_EQ(ovra::VersionAgainstProgram(c.ms, c.ls, c.major, c.minor, c.release, c.build, true), c.at_least) << label;
    EXPECT_EQ(ovra::VersionAgainstProgram(c.ms, c.ls, c.major, c.minor, c.release, c.build, false), c.at_most) << label;
  }
}

}  // namespace
}  // namespace qv
