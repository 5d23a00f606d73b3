// The embedding library: the lookup of the running program, the global application object, the
// version members, the bind host, the loader control and the empty proxy. Stand-ins take the
// program's place where it cannot serve (an entry of this process's own table, a registered name
// that does not run, the middle tier's query object); the lookup and a login also run against the
// real program, started as a local server.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QLabel>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "embedding/empty_proxy.h"
#include "embedding/plug_shared.h"
#include "embedding/qvdesk_loader.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry_access.h"
#include "platform/com/moniker.h"
#include "platform/com/remote_objects.h"
#include "platform/com/safearray.h"
#include "platform/com/typelib/type_lib.h"
#include "platform/midas/data_packet.h"
#include "platform/registry/registry.h"
#include "platform/shell/program_runner.h"
#include "tests/support/gui_application.h"

namespace qv::plug {
namespace {

using qvdeskapp::IConnections;
using qvdeskapp::IGlobalApp;

// A connection application object of this process: it records the logins it is asked for.
class TFakeApp final : public TDualDispatch<IConnectionApp, IGlobalApp> {
public:
  // Login and LoginEx append to the same list: `ex` tells which of the two was called, and
  // `has_loader` keeps just whether a loader pointer came with the call, not the pointer itself.
  struct TCall {
    bool has_loader = false;
    std::string url, alias, user, password;
    bool show_desktop = false;
    bool ex = false;
  };
  std::vector<TCall> calls;
  // Both login members return this after recording the call, so a test can let the program refuse
  // a login and still look at the arguments it was given.
  HRESULT answer = S_OK;

  HRESULT get_ClassName(BStr* value) override { return *value = BStr("ConnectionApp"), S_OK; }
  // The members outside the login path answer E_NOTIMPL, so that code which starts to depend on
  // one of them gets a failure instead of an invented value.
  HRESULT get_Property(const BStr&, Variant*) override { return E_NOTIMPL; }
  HRESULT put_Property(const BStr&, const Variant&) override { return E_NOTIMPL; }
  HRESULT NewProperty(const BStr&, const BStr&, const Variant&, const Variant&, const Variant&, const Variant&,
                      const Variant&, const Variant&, IDispatch**) override {
    return E_NOTIMPL;
  }
  HRESULT DeleteProperty(const BStr&) override { return E_NOTIMPL; }
  HRESULT Describe(const Variant&) override { return E_NOTIMPL; }
  HRESULT get_PropertyExists(const BStr&, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT get_Connections(IConnections**) override { return E_NOTIMPL; }
  HRESULT CreateControl(std::int32_t, IUnknown*, IUnknown**) override { return E_NOTIMPL; }
  // Records the request and reports no outcome to the loader; the tests play that part by calling
  // _LoginComplete themselves. `show_desktop` is stored as false because this member has no such
  // argument.
  HRESULT Login(IDispatch* loader, IUnknown*, const BStr& url, const BStr& alias, const BStr& user,
                const BStr& password) override {
    calls.push_back({loader != nullptr, url.str(), alias.str(), user.str(), password.str(), false, false});
    return answer;
  }
  HRESULT LoginEx(IDispatch* loader, IUnknown*, const BStr& url, const BStr& alias, const BStr& user,
                  const BStr& password, VARIANT_BOOL show) override {
    // VARIANT_TRUE is -1, so the flag is compared with 0 and not with 1.
    calls.push_back({loader != nullptr, url.str(), alias.str(), user.str(), password.str(), show != 0, true});
    return answer;
  }
};

// A moniker of another kind under the program's name, running or not (kept apart from the item
// monikers in the table).
class TOtherMoniker final : public TComObject<IMoniker> {
public:
  // `running` fixes what IsRunning answers for the object's whole life. The lookup tests use false
  // for an entry that has to be passed over and true for one that competes with an item moniker.
  explicit TOtherMoniker(bool running) : running_(running) {}
  HRESULT GetClassID(CLSID* clsid) override { return *clsid = GUID_NULL, S_OK; }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(IStream*) override { return E_NOTIMPL; }
  HRESULT Save(IStream*, bool) override { return E_NOTIMPL; }
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker**) override { return E_NOTIMPL; }
  HRESULT ComposeWith(IMoniker*, bool, IMoniker**) override { return E_NOTIMPL; }
  HRESULT Enum(bool, IEnumMoniker**) override { return E_NOTIMPL; }
  // Equal to no other moniker, so it can stand in the table beside an item moniker for the same
  // program without being taken for a duplicate of it.
  HRESULT IsEqual(IMoniker*) override { return S_FALSE; }
  HRESULT Hash(DWORD* hash) override { return *hash = 1, S_OK; }
  HRESULT IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return running_ ? S_OK : S_FALSE; }
  HRESULT GetTimeOfLastChange(IBindCtx*, IMoniker*, TDateTime*) override { return E_NOTIMPL; }
  HRESULT Inverse(IMoniker**) override { return E_NOTIMPL; }
  HRESULT CommonPrefixWith(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
  HRESULT RelativePathTo(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
  // The display name is what ties this moniker to the program. Neither its kind nor its hash says
  // anything about it, so a lookup has to go by the name to find this entry.
  HRESULT GetDisplayName(IBindCtx*, IMoniker*, std::string* name) override { return *name = kConnectionAppName, S_OK; }
  HRESULT ParseDisplayName(IBindCtx*, IMoniker*, std::string_view, ULONG*, IMoniker**) override { return E_NOTIMPL; }
  HRESULT IsSystemMoniker(DWORD* kind) override { return *kind = MKSYS_NONE, S_FALSE; }

private:
  bool running_;
};

// Publishes `object` under `moniker` in this process's table for the test's length.
class TPublished {
public:
  // EXPECT is used because GoogleTest's ASSERT macros return from the function they stand in,
  // which a constructor does not allow.
  TPublished(IUnknown* object, IMoniker* moniker) {
    EXPECT_EQ(GetRunningObjectTable(0, table_.Put()), S_OK);
    // COM's Register has success codes other than S_OK, for instance when an equal moniker is in
    // the table already, hence SUCCEEDED and not a comparison.
    EXPECT_TRUE(SUCCEEDED(table_->Register(0, object, moniker, &cookie_)));
  }
  // The table belongs to the process and outlasts a test. An entry left behind would be found by
  // the next lookup and would spoil the tests that expect none.
  ~TPublished() { table_->Revoke(cookie_); }

private:
  ComPtr<IRunningObjectTable> table_;
  DWORD cookie_ = 0;
};

// An item moniker with "!" as its delimiter and the GUID spelled in small letters, for checking
// that the lookup does not depend on the case of the name. The login tests publish their fake
// under it too.
ComPtr<IMoniker> LowerCaseName() {
  ComPtr<IMoniker> moniker;
  EXPECT_EQ(CreateItemMoniker("!", "{b6d2209b-f0a2-11d1-bc8d-00104b226ce4}", moniker.Put()), S_OK);
  return moniker;
}

// Records the loader's events.
class TLoaderSink final : public TComObject<IDispatch> {
public:
  std::vector<std::pair<DISPID, std::string>> events;
  // The events interface is a dispatch interface without methods of its own, so a request for its
  // IID is answered with the IDispatch pointer. The base class would not know that IID, and a
  // connection point that asks the sink for it would then refuse the connection.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object && iid == qvdeskplug_tlb::IqvdeskLoaderEvents::kIID) {
      // The pointer handed out counts as a reference of the caller, which will release it.
      AddRef();
      *object = static_cast<IDispatch*>(this);
      return S_OK;
    }
    return TComObject<IDispatch>::QueryInterface(iid, object);
  }
  HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, Variant*, EXCEPINFO*, UINT*) override {
    // Event 4 carries the configuration's name after a successful login and event 5 the error text
    // after a failed one; other ids are dropped. An event without arguments is kept with an empty
    // text, so its arrival still shows.
    if (id == 4 || id == 5) events.emplace_back(id, params && params->cArgs ? params->rgvarg[0].ToString() : "");
    return S_OK;
  }
};

// A loader with its sink connected from the start, so an event raised by the first call a test
// makes is recorded already. Each test makes its own, which leaves no name, error text or event
// from another test.
struct TLoaderFixture {
  ComPtr<TqvdeskLoader> loader = MakeComObject<TqvdeskLoader>();
  ComPtr<TLoaderSink> sink = MakeComObject<TLoaderSink>();
  DWORD cookie = 0;
  TLoaderFixture() {
    ComPtr<IConnectionPoint> point;
    // The connection point is found by the IID of the events interface; the sink is then handed
    // over as IDispatch, through which the events are invoked.
    EXPECT_EQ(loader->FindConnectionPoint(qvdeskplug_tlb::IqvdeskLoaderEvents::kIID, point.Put()), S_OK);
    EXPECT_EQ(point->Advise(static_cast<IDispatch*>(sink.Get()), &cookie), S_OK);
  }
  std::string Name() {
    BStr name;
    EXPECT_EQ(loader->get_ConfigName(&name), S_OK);
    return name.str();
  }
  std::string Error() {
    BStr text;
    EXPECT_EQ(loader->get_ErrorMessage(&text), S_OK);
    return text.str();
  }
};

// GetErrorInfo takes the thread's error object away as it hands it out. A second call therefore
// gives an empty text until another failure sets one, so read it once for each failure and keep
// the result if it is needed twice.
std::string ErrorInfoText() {
  ComPtr<IErrorInfo> info;
  std::string text;
  if (GetErrorInfo(0, info.Put()) == S_OK && info) info->GetDescription(&text);
  return text;
}

class QvdeskplugLookup : public ::testing::Test {
protected:
  void SetUp() override { testing_support::GuiApplication(); }
};

TEST_F(QvdeskplugLookup, ALowerCaseNameIsFoundAndGlobalAppHandsOutThatObject) {
  ComPtr<TFakeApp> fake = MakeComObject<TFakeApp>();
  // The guard stays alive to the end of the test, so the entry is still in the table when the
  // factory is asked below.
  TPublished published(static_cast<IConnectionApp*>(fake.Get()), LowerCaseName().Get());
  ComPtr<IConnectionApp> app;
  ASSERT_EQ(FindRunningConnectionApp(app.Put()), S_OK);
  // Compares COM identity. Pointers to two interfaces of one object may differ, so comparing the
  // raw pointers could fail for the same object.
  EXPECT_TRUE(SameObject(app.Get(), static_cast<IConnectionApp*>(fake.Get())));

  ComPtr<TMyTypedComObjectFactory> factory = MakeComObject<TMyTypedComObjectFactory>();
  EXPECT_EQ(factory->ProgID(), "qvdesk.GlobalApp");
  // Whichever interface is asked for, the factory must lead to the published object and not to a
  // new one of its own.
  for (const IID& iid : {IGlobalApp::kIID, IConnectionApp::kIID, IDispatch::kIID}) {
    ComPtr<IUnknown> made;
    ASSERT_EQ(factory->CreateInstance(nullptr, iid, made.PutVoid()), S_OK);
    EXPECT_TRUE(SameObject(made.Get(), static_cast<IConnectionApp*>(fake.Get())));
  }
  // The object's own answer passes through.
  ComPtr<IUnknown> none;
  // The fake has no IOleObject, so its QueryInterface refuses, and the factory must return that
  // code unchanged.
  EXPECT_EQ(factory->CreateInstance(nullptr, IOleObject::kIID, none.PutVoid()), E_NOINTERFACE);
}

TEST_F(QvdeskplugLookup, ANameThatDoesNotRunIsSkippedAndActivationFailureIsTheResult) {
  ComPtr<TFakeApp> fake = MakeComObject<TFakeApp>();
  // The name matches but IsRunning answers S_FALSE. The lookup must therefore pass the entry over
  // and go on to activation, although a usable object is registered under it.
  ComPtr<TOtherMoniker> moniker = MakeComObject<TOtherMoniker>(false);
  TPublished published(static_cast<IConnectionApp*>(fake.Get()), moniker.Get());
  // Nothing registers the program in this test's registry: activation fails with its own code.
  ComPtr<IConnectionApp> app;
  EXPECT_EQ(FindRunningConnectionApp(app.Put()), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(app);
  ComPtr<IUnknown> made;
  // The factory has to hand on the activation's code as it is, without replacing it by a general
  // failure, and must leave the output null.
  EXPECT_EQ(MakeComObject<TMyTypedComObjectFactory>()->CreateInstance(nullptr, IUnknown::kIID, made.PutVoid()),
            REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(made);
}

TEST_F(QvdeskplugLookup, TheFirstRunningMatchInTheTablesOrderWins) {
  // Both entries match and both run, so nothing but their position can decide. In the first round
  // the table holds the other moniker and then the item moniker, in the second round the reverse;
  // `first` has to win both times, whatever kind of moniker it stands under.
  for (bool other_first : {true, false}) {
    SCOPED_TRACE(other_first);
    ComPtr<TFakeApp> first = MakeComObject<TFakeApp>();
    ComPtr<TFakeApp> second = MakeComObject<TFakeApp>();
    ComPtr<TOtherMoniker> other = MakeComObject<TOtherMoniker>(true);
    ComPtr<IMoniker> item = LowerCaseName();
    // Declared inside the loop so that both entries are revoked before the next round registers
    // its own.
    TPublished a(static_cast<IConnectionApp*>(first.Get()), other_first ? other.Get() : item.Get());
    TPublished b(static_cast<IConnectionApp*>(second.Get()), other_first ? item.Get() : other.Get());
    ComPtr<IConnectionApp> app;
    ASSERT_EQ(FindRunningConnectionApp(app.Put()), S_OK);
    EXPECT_TRUE(SameObject(app.Get(), static_cast<IConnectionApp*>(first.Get())));
  }
}

TEST(QvdeskplugVersion, VersionMembersAndTheirTexts) {
  const TVersionInfo shipped{ReadFileVersion()};
  EXPECT_EQ(shipped.Major(), 6);
  EXPECT_EQ(shipped.Minor(), 2);
  EXPECT_EQ(shipped.Release(), 2);
  EXPECT_EQ(shipped.Build(), 424);
  struct TCase {
    std::int32_t major, minor, release, build;
    bool at_least;
  };
  // The parts are added into one 64-bit number, major from bit 48, minor from bit 32, build from
  // bit 16 and release lowest, and compared as signed values. Release 65538 with build 423 thus
  // adds up to build 424, release 2, which equals the shipped version. Major -1 makes the number
  // negative, so any shipped version reaches it, while 0x7FFF stays positive and is too high.
  for (const TCase& c : std::vector<TCase>{{6, 2, 2, 424, true},
                                           {6, 2, 3, 424, false},
                                           {6, 2, 0, 425, false},  // the build ranks above the service pack
                                           {6, 1, 9, 999, true},
                                           {5, 65536 + 2, 2, 424, true},  // 65536 minors carry into the major
                                           {5, 65536 + 2, 2, 425, false},
                                           {6, 2, 65536 + 2, 423, true},
                                           {-1, 0, 0, 0, true},
                                           {0x7FFF, 0, 0, 0, false},
                                           {65536 + 6, 2, 2, 424, true}}) {  // wraps at 64 bits
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " sp" << c.release << " (" << c.build << ")");
    EXPECT_EQ(shipped.IsVersionAtLeast(c.major, c.minor, c.release, c.build), c.at_least);
  }
  EXPECT_EQ(FileVersionString(shipped, true), "6.2 sp2 (424)");
  EXPECT_EQ(FileVersionString(shipped, false), "6.2 sp2");
  // The lowest 16 bits, the release, are zero here, and then the text leaves out the "sp" part
  // instead of showing "sp0".
  EXPECT_EQ(FileVersionString(TVersionInfo{(6ull << 48) | (2ull << 32) | (424ull << 16)}, true), "6.2 (424)");

  // The loader answers them under its dispatch ids.
  testing_support::GuiApplication();
  ComPtr<TqvdeskLoader> loader = MakeComObject<TqvdeskLoader>();
  // A host may bind to these members by number and never ask for the name, so a renumbered member
  // would break it without any error at the lookup. Caption has the negative stock id that COM
  // reserves for it.
  const std::vector<std::pair<std::string, DISPID>> ids = {
      {"IsVersionAtLeast", 0x20}, {"VersionString", 0x23}, {"VersionMajor", 0x24}, {"VersionMinor", 0x25},
      {"VersionRelease", 0x26},   {"VersionBuild", 0x27},  {"Login", 0x17},        {"LoginEx", 0x1f},
      {"_LoginComplete", 0x1b},   {"_LoginState", 0x1c},   {"LoginStatus", 0x1d},  {"LoginDone", 0x1e},
      {"ConfigName", 0x16},       {"ErrorMessage", 0x12},  {"Caption", -518},      {"Cursor", 0x1a}};
  for (const auto& [name, id] : ids) {
    DISPID found = 0;
    EXPECT_EQ(loader->GetIDsOfNames(GUID_NULL, &name, 1, 0, &found), S_OK) << name;
    EXPECT_EQ(found, id) << name;
  }
  Variant text;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // 0x23 is VersionString from the list above. Reading it through Invoke shows that the id also
  // leads to the right getter, and that the loader's text includes the build.
  ASSERT_EQ(loader->Invoke(0x23, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &text, nullptr, nullptr), S_OK);
  EXPECT_EQ(text.ToString(), "6.2 sp2 (424)");
}

// A bind host over a base URL, as a container's site gives one.
class TBindHost final : public TComObject<IBindHost> {
public:
  explicit TBindHost(std::string base) : base_(std::move(base)) {}
  // Builds the base moniker afresh for each call and lets the URL moniker code combine it with
  // `url`. A base that cannot be parsed ends the call with that error before `moniker` is written.
  HRESULT CreateMoniker(std::string_view url, IBindCtx*, IMoniker** moniker, DWORD) override {
    ComPtr<IMoniker> base;
    const HRESULT hr = CreateURLMonikerEx(nullptr, base_, base.Put());
    return FAILED(hr) ? hr : CreateURLMonikerEx(base.Get(), url, moniker);
  }

private:
  std::string base_;
};

TEST(QvdeskplugBindHost, RelativeUrlsAreResolvedAgainstTheDocument) {
  struct TCase {
    std::string url, resolved;
  };
  // The file name and the query of the base do not take part in the resolution; what counts is the
  // directory /desk/. So "config/demo.qvi" lands below /desk/, and "../up.qvi" climbs from there
  // to the root.
  ComPtr<TBindHost> host = MakeComObject<TBindHost>("https://intranet.example/desk/start.html?x=1");
  for (const TCase& c : std::vector<TCase>{{"config/demo.qvi", "https://intranet.example/desk/config/demo.qvi"},
                                           {"../up.qvi", "https://intranet.example/up.qvi"},
                                           {"/root.qvi", "https://intranet.example/root.qvi"},
                                           {"http://other.example/a", "http://other.example/a"},
                                           {"", "kept"}}) {
    // Set again in each round, so that the empty URL in the last case can show that the output is
    // left untouched and not cleared.
    std::string resolved = "kept";
    ResolveBindHostUrl(host.Get(), c.url, resolved);
    EXPECT_EQ(resolved, c.resolved) << c.url;
  }
  std::string resolved;
  // Without a bind host there is nothing to resolve against, and the relative URL is not passed
  // through as it stands: the output keeps its empty value.
  ResolveBindHostUrl(nullptr, "config/demo.qvi", resolved);
  EXPECT_EQ(resolved, "");
  EXPECT_FALSE(GetBindHost(nullptr));
  // A site that is itself the bind host.
  EXPECT_TRUE(GetBindHost(static_cast<IBindHost*>(host.Get())));
}

TEST(QvdeskLoader, LoginReturnsAtOnceAndTheCallbackRaisesTheOutcome) {
  testing_support::GuiApplication();
  ComPtr<TFakeApp> fake = MakeComObject<TFakeApp>();
  TPublished published(static_cast<IConnectionApp*>(fake.Get()), LowerCaseName().Get());
  TLoaderFixture f;
  // A site with a bind host: the relative URL reaches the program absolute.
  ComPtr<TBindHost> host = MakeComObject<TBindHost>("https://intranet.example/desk/page.html");
  ASSERT_EQ(f.loader->SetSite(static_cast<IBindHost*>(host.Get())), S_OK);
  // Starts with a text so that the empty result below proves that Login wrote its output.
  BStr name("unchanged");
  ASSERT_EQ(f.loader->Login(BStr("demo.qvi"), BStr("demo"), BStr("MHarlow"), BStr("pw"), &name), S_OK);
  EXPECT_EQ(name.str(), "");  // the first login: no earlier name
  ASSERT_EQ(fake->calls.size(), 1u);
  EXPECT_TRUE(fake->calls[0].has_loader);
  EXPECT_FALSE(fake->calls[0].ex);
  EXPECT_EQ(fake->calls[0].url, "https://intranet.example/desk/demo.qvi");
  EXPECT_EQ(fake->calls[0].alias, "demo");
  EXPECT_EQ(fake->calls[0].password, "pw");
  // The fake has accepted the login but not reported on it, so no event may have been raised. The
  // outcome comes with _LoginComplete, which the test now calls in the program's place.
  EXPECT_TRUE(f.sink->events.empty());

  // A failure, then a success: the error text stays, the name and the code follow the success.
  EXPECT_EQ(f.loader->_LoginComplete(static_cast<std::int32_t>(E_FAIL), BStr("Invalid login credentials.")), S_OK);
  EXPECT_EQ(f.loader->LoginError(), static_cast<std::int32_t>(E_FAIL));
  EXPECT_EQ(f.loader->_LoginComplete(0, BStr("Demo Configuration")), S_OK);
  EXPECT_EQ(f.Name(), "Demo Configuration");
  EXPECT_EQ(f.Error(), "Invalid login credentials.");
  EXPECT_EQ(f.loader->LoginError(), 0);
  // The sink keeps the order of arrival, so this checks as well that each callback raised exactly
  // one event.
  const std::vector<std::pair<DISPID, std::string>> raised = {{5, "Invalid login credentials."},
                                                              {4, "Demo Configuration"}};
  EXPECT_EQ(f.sink->events, raised);

  // Without a site the URL is empty; LoginEx passes the desktop flag; the earlier name comes back.
  ASSERT_EQ(f.loader->SetSite(nullptr), S_OK);
  ASSERT_EQ(f.loader->LoginEx(BStr("demo.qvi"), BStr("demo"), BStr("u"), BStr("p"), VARIANT_TRUE, &name), S_OK);
  EXPECT_EQ(name.str(), "Demo Configuration");
  ASSERT_EQ(fake->calls.size(), 2u);
  EXPECT_TRUE(fake->calls[1].ex);
  EXPECT_TRUE(fake->calls[1].show_desktop);
  EXPECT_EQ(fake->calls[1].url, "");

  // The program's failure is the member's.
  fake->answer = E_ACCESSDENIED;
  EXPECT_EQ(f.loader->Login(BStr(""), BStr("demo"), BStr("u"), BStr("secret-word"), &name), E_ACCESSDENIED);
  // The password is a word that occurs nowhere else in the call, so finding it in the error text
  // would mean that the arguments had been copied there.
  EXPECT_EQ(ErrorInfoText().find("secret-word"), std::string::npos);
}

TEST(QvdeskLoader, LoginStateIsKeptAndDoneIsOneByte) {
  testing_support::GuiApplication();
  TLoaderFixture f;
  // A value that neither state gives, so reading 0 shows that the getter wrote it.
  std::uint8_t done = 7;
  ASSERT_EQ(f.loader->get_LoginDone(&done), S_OK);
  EXPECT_EQ(done, 0);
  // The flag arrives as -1, the VARIANT_BOOL form of true, and must be read back as 1: the loader
  // turns it into its own byte and does not cut the number down, which would give 255.
  ASSERT_EQ(f.loader->_LoginState(BStr("Opening the configuration"), static_cast<VARIANT_BOOL>(-1)), S_OK);
  ASSERT_EQ(f.loader->get_LoginDone(&done), S_OK);
  EXPECT_EQ(done, 1);
  BStr status;
  ASSERT_EQ(f.loader->get_LoginStatus(&status), S_OK);
  EXPECT_EQ(status.str(), "Opening the configuration");
  Variant by_dispatch;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  ASSERT_EQ(f.loader->Invoke(0x1e, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &by_dispatch, nullptr, nullptr), S_OK);
  // Through dispatch the value keeps its type as an unsigned byte and does not become a VT_BOOL,
  // where true would be -1.
  EXPECT_EQ(by_dispatch.vt(), VT_UI1);
  // Progress reports change only what the properties answer; events are left to the outcome of the
  // login.
  EXPECT_TRUE(f.sink->events.empty());
}

TEST(QvdeskLoader, ThePanelTakesWhatQtHasAndKeepsTheRest) {
  testing_support::GuiApplication();
  TLoaderFixture f;
  QFrame& panel = *f.loader->Panel();
  // Set up as the control shows itself: white, no border, sized to its frame.
  std::uint32_t color = 0;
  ASSERT_EQ(f.loader->get_Color(&color), S_OK);
  EXPECT_EQ(color, 0xFFFFFFu);
  EXPECT_EQ(panel.palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(panel.frameShape(), QFrame::NoFrame);
  ASSERT_NE(panel.findChild<QLabel*>("Label2"), nullptr);
  EXPECT_EQ(panel.findChild<QLabel*>("Label2")->text(), "was successfully loaded.");

  // Through dispatch, as a host sets them: (id, value, what reading answers, what Qt shows).
  struct TCase {
    DISPID id;
    Variant value;
    std::string read;
    std::function<bool()> reached;
  };
  const std::vector<TCase> cases = {
      {-518, Variant("Loader"), "Loader", [&] { return panel.windowTitle() == "Loader"; }},
      {-501, Variant(static_cast<std::int32_t>(0x0000FF)), "255",
       [&] { return panel.palette().color(QPalette::Window) == QColor(255, 0, 0); }},
      {0x5, Variant(1), "1", [&] { return panel.frameShape() == QFrame::Box; }},
      {-514, Variant(false), "False", [&] { return !panel.isEnabled(); }},
      {0x1a, Variant(static_cast<std::int16_t>(-11)), "-11", [&] { return panel.cursor().shape() == Qt::WaitCursor; }},
      {0x7, Variant(false), "False", [] { return true; }},  // kept only
      {0x9, Variant(static_cast<std::int16_t>(-3)), "-3", [] { return true; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.id);
    // COM requires a property put to pass its value as a named argument with this id, hence one
    // argument and one named argument in `set`.
    DISPID put = DISPID_PROPERTYPUT;
    // DISPPARAMS takes a pointer to a variant that can be changed, while the case is const, so a
    // copy is passed.
    Variant arg = c.value;
    DISPPARAMS set{&arg, &put, 1, 1};
    ASSERT_EQ(f.loader->Invoke(c.id, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &set, nullptr, nullptr, nullptr), S_OK);
    Variant read;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ASSERT_EQ(f.loader->Invoke(c.id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &read, nullptr, nullptr), S_OK);
    EXPECT_EQ(read.ToString(), c.read);
    EXPECT_TRUE(c.reached());
  }
  // Both start with the value that would be wrong, so a getter that returns S_OK without writing
  // is noticed.
  std::int32_t docked = -1;
  VARIANT_BOOL right_to_left = VARIANT_TRUE;
  EXPECT_EQ(f.loader->get_VisibleDockClientCount(&docked), S_OK);
  EXPECT_EQ(docked, 0);
  EXPECT_EQ(f.loader->IsRightToLeft(&right_to_left), S_OK);
  EXPECT_EQ(right_to_left, VARIANT_FALSE);

  // Shown inside a window of this process, by its id; an id of no window here is refused.
  QWidget container;
  // Asking for winId() makes Qt create the native window, so the container has an id although it
  // was never shown. DoVerb has to find the widget behind that id and make it the panel's parent.
  EXPECT_EQ(f.loader->DoVerb(OLEIVERB_SHOW, static_cast<std::int64_t>(container.winId())), S_OK);
  EXPECT_EQ(panel.parentWidget(), &container);
  EXPECT_EQ(f.loader->DoVerb(OLEIVERB_HIDE, 0), S_OK);
  EXPECT_TRUE(panel.isHidden());
  EXPECT_EQ(f.loader->DoVerb(OLEIVERB_SHOW, 0x7FFFFFF0), E_INVALIDARG);
}

TEST(QvdeskLoader, WithoutAProgramTheLoginFailsWithItsText) {
  testing_support::GuiApplication();
  // Nothing is published for this test, so the lookup has no running object to find and activation
  // cannot supply one. The exact code is left open; what is fixed is the text a host can show its
  // user.
  TLoaderFixture f;
  BStr name;
  EXPECT_TRUE(FAILED(f.loader->Login(BStr(""), BStr("demo"), BStr("u"), BStr("p"), &name)));
  EXPECT_EQ(ErrorInfoText(), "Unable to connect to application.");
}

// The middle tier's query object: answers GetGridData with the value it is given.
class TFakeQuery final : public TComObject<IDispatch> {
public:
  Variant answer;
  // Holds the arguments of the latest call, in the order in which the caller wrote them.
  std::vector<Variant> arguments;
  HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Looks at the first name alone and knows a single member, so a call under another name fails
  // before it reaches Invoke.
  HRESULT GetIDsOfNames(REFIID, const std::string* names, UINT, LCID, DISPID* ids) override {
    if (*names != "GetGridData") return DISP_E_UNKNOWNNAME;
    *ids = 1;
    return S_OK;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, Variant* result, EXCEPINFO*, UINT*) override {
    arguments.clear();
    // DISPPARAMS stores arguments last first, so the loop runs downwards: with five arguments
    // rgvarg[4] is stored first and rgvarg[0] last. The decrement sits in the condition because an
    // unsigned index cannot go below zero. Deref stores the value behind a by-reference argument,
    // as the variable it refers to may be gone after the call.
    for (UINT i = params->cArgs; i-- > 0;) arguments.push_back(params->rgvarg[i].Deref());
    *result = answer;
    return S_OK;
  }
};

constexpr CLSID kFakeQueryClass = MakeGuid("{5E0C4C2B-1B4E-4B7A-9F1D-2C6A0C8D1E01}");

class EmptyProxy : public ::testing::Test {
protected:
  void SetUp() override {
    // Maps the ProgID to the class. The proxy finds the query object by that name, and without the
    // entry its creation fails with CO_E_CLASSSTRING, as EmptyProxyCreation shows.
    class_registry::WriteValue("Empty.mtQuery\\CLSID", "", GuidToString(kFakeQueryClass));
    ComPtr<TFakeQuery> query = query_;
    // Every creation gets the same `query_`, which is how a test can set the answer before the
    // proxy exists and read the arguments afterwards. The lambda captures a counted pointer of its
    // own, so the factory does not reach back into the fixture.
    factory_ = MakeComObject<TComObjectFactory>(kFakeQueryClass, "Empty.mtQuery", "query", [query] {
      ComPtr<IUnknown> unknown;
      query->QueryInterface(IUnknown::kIID, unknown.PutVoid());
      return unknown;
    });
    // REGCLS_MULTIPLEUSE keeps the class object available after the first creation;
    // XmlAnswersBecomeText makes several proxies under one registration.
    ASSERT_EQ(CoRegisterClassObject(kFakeQueryClass, static_cast<IClassFactory*>(factory_.Get()), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie_),
              S_OK);
  }
  void TearDown() override { CoRevokeClassObject(cookie_); }

  // Makes a new proxy for each call, so no state passes from one answer to the next.
  // XmlAnswersBecomeText checks the literals passed here, so change both together.
  Variant Grid(bool xml) {
    ComPtr<TEmptyProxy> proxy = MakeComObject<TEmptyProxy>();
    Variant out;
    EXPECT_EQ(proxy->get_GetGridData(7, 12, 3, Variant("client = 'Acme'"), xml ? VARIANT_TRUE : VARIANT_FALSE, &out),
              S_OK);
    return out;
  }

  ComPtr<TFakeQuery> query_ = MakeComObject<TFakeQuery>();
  ComPtr<TComObjectFactory> factory_;
  DWORD cookie_ = 0;
};

// Packs the text as a one-dimensional array of unsigned bytes from index 0. An empty text gives an
// array without elements, which is still an array and not an empty variant.
Variant Bytes(const std::string& text) {
  std::unique_ptr<SafeArray> array = SafeArray::CreateVector(VT_UI1, 0, static_cast<ULONG>(text.size()));
  for (LONG i = 0; i < static_cast<LONG>(text.size()); ++i)
    array->Put({i}, Variant(static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)])));
  return Variant::FromArray(std::move(array));
}

TEST_F(EmptyProxy, XmlAnswersBecomeText) {
  // The empty answer is a case of its own: no bytes must still come out as an empty string, not as
  // an empty variant.
  for (const std::string& xml : {std::string(), std::string("<grid><row id=\"1\"/></grid>")}) {
    query_->answer = Bytes(xml);
    Variant out = Grid(true);
    EXPECT_EQ(out.vt(), VT_BSTR);
    EXPECT_EQ(out.ToString(), xml);
  }
  // The five arguments in order.
  ASSERT_EQ(query_->arguments.size(), 5u);
  EXPECT_EQ(query_->arguments[0].ToInt(), 7);
  EXPECT_EQ(query_->arguments[2].ToInt(), 3);
  EXPECT_EQ(query_->arguments[3].ToString(), "client = 'Acme'");
  EXPECT_TRUE(query_->arguments[4].ToBool());
  // Neither bytes nor a packet.
  ComPtr<TEmptyProxy> proxy = MakeComObject<TEmptyProxy>();
  Variant out;
  // The number must be refused whichever form was asked for. Reading the error text also clears
  // it, so the second round cannot pass on the message of the first.
  for (bool xml : {true, false}) {
    query_->answer = Variant(42);
    EXPECT_TRUE(FAILED(proxy->get_GetGridData(1, 1, 1, Variant(), xml ? VARIANT_TRUE : VARIANT_FALSE, &out)));
    EXPECT_FALSE(ErrorInfoText().empty());
  }
}

TEST_F(EmptyProxy, APacketIsWalkedByPositionAndName) {
  TDataPacket packet;
  packet.field_defs.Add({"id", ftInteger});
  packet.field_defs.Add({"name", ftString, 40});
  packet.rows = {{Variant(1), Variant("Acme")}, {Variant(2), Variant("Brill")}};
  // The fake returns the encoded form, so the proxy has to decode it just as it would an answer
  // from the middle tier.
  query_->answer = EncodeDataPacket(packet);
  Variant out = Grid(false);
  ASSERT_TRUE(out.IsObject());
  ComPtr<qvdeskplug_tlb::IqvData> data;
  ASSERT_EQ(out.pdispVal()->QueryInterface(qvdeskplug_tlb::IqvData::kIID, data.PutVoid()), S_OK);
  std::int32_t count = 0;
  ASSERT_EQ(data->get_ColumnCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  BStr column_name;
  ASSERT_EQ(data->get_ColumnName(1, &column_name), S_OK);
  EXPECT_EQ(column_name.str(), "name");
  std::int32_t type = 0;
  // The column is given as a position written in text. A name is refused by this member, as the
  // end of the test shows, although get_Column accepts one.
  ASSERT_EQ(data->get_ColumnType(Variant("0"), &type), S_OK);
  EXPECT_EQ(type, static_cast<std::int32_t>(ftInteger));
  std::vector<std::string> rows;
  VARIANT_BOOL eof = VARIANT_FALSE;
  ASSERT_EQ(data->First(), S_OK);
  // The end is tested before each read, so an empty packet would give no rows. Next still returns
  // S_OK when it steps past the last row; the end shows in get_EOF and not in its result.
  while (data->get_EOF(&eof) == S_OK && eof == VARIANT_FALSE) {
    Variant id, name;
    // The two columns are read in different ways, one by position and one by name, and must come
    // from the same row: "1:Acme" first, then "2:Brill".
    EXPECT_EQ(data->get_Column(Variant(0), &id), S_OK);
    EXPECT_EQ(data->get_Column(Variant("name"), &name), S_OK);
    rows.push_back(id.ToString() + ":" + name.ToString());
    ASSERT_EQ(data->Next(), S_OK);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"1:Acme", "2:Brill"}));

  // Columns that do not exist, and arguments of the wrong kind.
  Variant value;
  // With two columns the valid positions are 0 and 1, so 2 is the first one past the end.
  for (const Variant& bad : {Variant(2), Variant(-1), Variant("missing")}) {
    EXPECT_TRUE(FAILED(data->get_Column(bad, &value))) << bad.ToString();
    EXPECT_FALSE(ErrorInfoText().empty());
  }
  // A fraction is neither a position nor a name, and it is refused, not rounded to column 1 or 2.
  EXPECT_EQ(data->get_Column(Variant(1.5), &value), E_INVALIDARG);
  EXPECT_TRUE(FAILED(data->get_ColumnType(Variant("name"), &type)));
  EXPECT_TRUE(FAILED(data->get_ColumnType(Variant(5), &type)));
}

TEST(EmptyProxyCreation, WithoutTheMiddleTiersObjectCreationFails) {
  try {
    // This test stands outside the EmptyProxy fixture, whose set-up would register the query
    // class. The constructor looks for that class, so the error arrives as an exception and not as
    // a result code.
    MakeComObject<TEmptyProxy>();
    // Without this line a creation that succeeded would let the test pass unnoticed.
    ADD_FAILURE() << "made without the middle tier's object";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), CO_E_CLASSSTRING);
  }
}

// The program's interfaces declared again here must stay what the program declares.
TEST(QvdeskplugDescription, TheSecondDescriptionMatchesTheProgramsLibrary) {
  ComPtr<ITypeLib> ours, program;
  ASSERT_EQ(LoadTypeLib(QV_QVDESK_APP_TYPELIB, ours.Put()), S_OK);
  ASSERT_EQ(LoadTypeLib(QV_QV98_TYPELIB, program.Put()), S_OK);
  // An empty library would skip the loop below and pass without comparing anything.
  ASSERT_GT(ours->GetTypeInfoCount(), 0u);
  for (UINT i = 0; i < ours->GetTypeInfoCount(); ++i) {
    ComPtr<ITypeInfo> mine, theirs;
    ASSERT_EQ(ours->GetTypeInfo(i, mine.Put()), S_OK);
    const TYPEATTR* a = nullptr;
    ASSERT_EQ(mine->GetTypeAttr(&a), S_OK);
    SCOPED_TRACE(GuidToString(a->guid));
    // Partners are found by GUID and not by index, because the program's library may hold more
    // types or list them in another order.
    ASSERT_EQ(program->GetTypeInfoOfGuid(a->guid, theirs.Put()), S_OK);
    const TYPEATTR* b = nullptr;
    ASSERT_EQ(theirs->GetTypeAttr(&b), S_OK);
    EXPECT_EQ(a->typekind, b->typekind);
    EXPECT_EQ(a->cFuncs, b->cFuncs);
    EXPECT_EQ(a->cVars, b->cVars);
    // A difference in the counts is reported above without ending the test, so the loop has to
    // stop at the shorter of the two.
    for (UINT f = 0; f < a->cFuncs && f < b->cFuncs; ++f) {
      const FUNCDESC* x = nullptr;
      const FUNCDESC* y = nullptr;
      ASSERT_EQ(mine->GetFuncDesc(f, &x), S_OK);
      ASSERT_EQ(theirs->GetFuncDesc(f, &y), S_OK);
      BSTR x_name, y_name;
      UINT got = 0;
      mine->GetNames(x->memid, &x_name, 1, &got);
      theirs->GetNames(y->memid, &y_name, 1, &got);
      EXPECT_EQ(x_name.str(), y_name.str());
      EXPECT_EQ(x->memid, y->memid) << x_name.str();
      EXPECT_EQ(x->invkind, y->invkind) << x_name.str();
      // Callers through the interface pointer use the slot and not the name. Two methods that
      // changed places would keep their names and ids, yet a call would reach the wrong one.
      EXPECT_EQ(x->oVft, y->oVft) << x_name.str();
      // This must end the test on a difference, since the loop below indexes both parameter arrays
      // with one count.
      ASSERT_EQ(x->cParams, y->cParams) << x_name.str();
      for (int p = 0; p < x->cParams; ++p)
        EXPECT_EQ(x->lprgelemdescParam[p].tdesc.vt, y->lprgelemdescParam[p].tdesc.vt) << x_name.str() << " " << p;
      mine->ReleaseFuncDesc(x);
      theirs->ReleaseFuncDesc(y);
    }
    for (UINT v = 0; v < a->cVars && v < b->cVars; ++v) {
      const VARDESC* x = nullptr;
      const VARDESC* y = nullptr;
      ASSERT_EQ(mine->GetVarDesc(v, &x), S_OK);
      ASSERT_EQ(theirs->GetVarDesc(v, &y), S_OK);
      // Enumeration members carry their value behind this pointer, so it is checked before either
      // side is read.
      ASSERT_TRUE(x->lpvarValue && y->lpvarValue);
      EXPECT_EQ(x->lpvarValue->ToInt(), y->lpvarValue->ToInt());
      mine->ReleaseVarDesc(x);
      theirs->ReleaseVarDesc(y);
    }
    mine->ReleaseTypeAttr(a);
    theirs->ReleaseTypeAttr(b);
  }
}

// The enumerations both this library and the program declare keep the same values.
TEST(QvdeskplugDescription, SharedEnumerationsKeepTheProgramsValues) {
  ComPtr<ITypeLib> ours, program;
  ASSERT_EQ(qvdeskplug_tlb::LoadqvdeskplugTypeLib(ours.Put()), S_OK);
  ASSERT_EQ(LoadTypeLib(QV_QV98_TYPELIB, program.Put()), S_OK);
  // Each enumeration's members as (name, value), by the enumeration's name.
  auto enumerations = [](ITypeLib& library) {
    std::map<std::string, std::vector<std::pair<std::string, std::int32_t>>> found;
    for (UINT i = 0; i < library.GetTypeInfoCount(); ++i) {
      TYPEKIND kind{};
      if (FAILED(library.GetTypeInfoType(i, &kind)) || kind != TKIND_ENUM) continue;
      BSTR name;
      ComPtr<ITypeInfo> info;
      if (FAILED(library.GetDocumentation(static_cast<int>(i), &name, nullptr, nullptr, nullptr)) ||
          FAILED(library.GetTypeInfo(i, info.Put())))
        continue;
      const TYPEATTR* attr = nullptr;
      if (FAILED(info->GetTypeAttr(&attr))) continue;
      // The entry is made before the members are read, so an enumeration without members still
      // counts as present.
      auto& members = found[name.str()];
      for (UINT v = 0; v < attr->cVars; ++v) {
        const VARDESC* var = nullptr;
        if (FAILED(info->GetVarDesc(v, &var))) continue;
        BSTR member;
        UINT got = 0;
        info->GetNames(var->memid, &member, 1, &got);
        members.emplace_back(member.str(), var->lpvarValue ? var->lpvarValue->ToInt() : -1);
        info->ReleaseVarDesc(var);
      }
      info->ReleaseTypeAttr(attr);
    }
    return found;
  };
  const auto mine = enumerations(*ours);
  const auto theirs = enumerations(*program);
  for (const char* shared : {"ShowingFlags", "TxArrowDirection", "TxActiveFormBorderStyle"}) {
    // Comes before at(), which throws for a missing key; this way the failure names the
    // enumeration.
    ASSERT_TRUE(mine.count(shared) && theirs.count(shared)) << shared;
    // Compares names, values and the order of declaration, as the members are kept in a vector.
    EXPECT_EQ(mine.at(shared), theirs.at(shared)) << shared;
  }
}

// ---------------------------------------------------------------- the real program

constexpr int kWaitSeconds = 60;

// Building a std::string from a null pointer is undefined, so a variable that is not set reads as
// empty.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

class QvdeskplugProgram : public ::testing::Test {
protected:
  void SetUp() override {
    // Stands before everything that writes, because the steps below change the user's demo data
    // and registry. A fatal failure here also keeps GoogleTest from running the test body.
    ASSERT_NE(Env("HOME").find("qvtest."), std::string::npos) << "runs only in the scratch home of cmake/run-test";
    testing_support::GuiApplication();
    // True only for a program that ended by itself within the time and with code 0.
    auto run = [](const std::vector<std::string>& arguments) {
      const desktop::TRunResult result = desktop::SystemProgramRunner().Run(arguments, kWaitSeconds);
      return result.outcome == desktop::TRunOutcome::kExited && result.exit_code == 0;
    };
    ASSERT_TRUE(run({QV_DEMO_SETUP_PATH, QV_DEMO_DATA_DIR "/demo_config_sqlite.sql"}));
    // The program registers itself so that the lookup can start it. Without a registration
    // activation ends with REGDB_E_CLASSNOTREG, as the lookup tests show.
    ASSERT_TRUE(run({QV_QVDESK_PATH, "/regserver"}));
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Software\\Quorvia, Inc.\\Quorvia 2000\\Tip of the Day", true));
    registry.WriteBool("ShowTips", false);
  }
  void TearDown() override {
    // The programs this test started as local servers.
    for (int pid : remote_objects::ServingProcesses())
      if (pid != ::getpid()) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
  }
  template <class Done>
  static bool PumpUntil(Done done) {
    // Runs the Qt event loop while it waits, since a plain sleep would hold up whatever is
    // delivered through it. `done` is asked once more after the deadline, so an outcome that
    // arrives in the last pass still counts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
};

TEST_F(QvdeskplugProgram, TheLookupStartsTheProgramAndTheLoaderLogsIn) {
  ComPtr<IConnectionApp> app;
  // No entry is published for this test, so the first lookup has to start the program through
  // activation.
  ASSERT_EQ(FindRunningConnectionApp(app.Put()), S_OK) << ErrorInfoText();
  ASSERT_TRUE(app);
  // Now it runs under its name: the lookup finds it there, and GlobalApp hands out that same
  // object, as IGlobalApp too.
  ASSERT_EQ(FindRunningConnectionApp(app.Put()), S_OK) << ErrorInfoText();
  ComPtr<TMyTypedComObjectFactory> factory = MakeComObject<TMyTypedComObjectFactory>();
  for (const IID& iid : {IGlobalApp::kIID, IConnectionApp::kIID, IDispatch::kIID}) {
    ComPtr<IUnknown> made;
    ASSERT_EQ(factory->CreateInstance(nullptr, iid, made.PutVoid()), S_OK) << GuidToString(iid);
    ComPtr<IDispatch> named = made.As<IDispatch>();
    ASSERT_TRUE(named);
    const std::string name = "LoginEx";
    DISPID id = 0;
    // Asks the real program through each of the three interfaces, so a proxy that answers
    // QueryInterface but cannot carry a call is noticed here.
    EXPECT_EQ(named->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 3);
  }
  // Gives up the test's own reference, so that the loader has to reach the program by its own
  // lookup.
  app = nullptr;

  TLoaderFixture f;
  BStr name("unchanged");
  // The password is wrong, yet the call returns S_OK: the result says that the program took the
  // request, and the refusal follows as event 5.
  ASSERT_EQ(f.loader->Login(BStr(""), BStr("demo"), BStr("MHarlow"), BStr("not-the-password"), &name), S_OK)
      << ErrorInfoText();
  EXPECT_EQ(name.str(), "");
  ASSERT_TRUE(PumpUntil([&] { return !f.sink->events.empty(); })) << "no outcome from the program";
  EXPECT_EQ(f.sink->events[0].first, 5);
  EXPECT_NE(f.Error().find("Invalid login credentials"), std::string::npos) << f.Error();
  EXPECT_EQ(f.Error().find("not-the-password"), std::string::npos);

  ASSERT_EQ(f.loader->Login(BStr(""), BStr("demo"), BStr("MHarlow"), BStr("Brief$Case7"), &name), S_OK)
      << ErrorInfoText();
  // The failed login's event is still in the list, so the wait is for a second one, and the
  // outcome of this login is at index 1.
  ASSERT_TRUE(PumpUntil([&] { return f.sink->events.size() >= 2; })) << "no outcome from the program";
  EXPECT_EQ(f.sink->events[1].first, 4) << f.sink->events[1].second;
  EXPECT_FALSE(f.sink->events[1].second.empty());
  // The event and the property must agree on the name, as a host may use either of them.
  EXPECT_EQ(f.Name(), f.sink->events[1].second);
  EXPECT_EQ(f.loader->LoginError(), 0);
}

}  // namespace
}  // namespace qv::plug
