// The script sites of a session: "Globals" joining the engines and snippets, the choice of
// engine by version, the classes ProgIDs resolve to, and the sites' answers to their engines.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "platform/activescript/active_debug.h"
#include "platform/com/activation.h"
#include "platform/com/com_server.h"
#include "platform/com/error_info.h"
#include "platform/jscript/jscript_engine.h"
#include "platform/rtl/text.h"
#include "script/engine/dynamic_type_info.h"
#include "script/engine/ovra_engine_classes.h"
#include "script/engine/ovra_engine_object.h"
#include "script/engine/symbol_interfaces.h"
#include "script/host/multi_caster.h"
#include "script/host/ovra_environment.h"
#include "script/host/ovra_proc_site.h"
#include "script/host/script_classes.h"
#include "tests/config/config_test_support.h"
#include "tests/script/engine/ovra_test_objects.h"

namespace qv {
namespace {

// A member of "Globals": names with values, counting how often it is asked for a name.
class TNamedValues : public TComObject<IDispatch> {
public:
  TNamedValues(std::map<std::string, Variant, TextLess> values, HRESULT unknown_name)
      : values_(std::move(values)), unknown_name_(unknown_name) {}
  int Asked = 0;
  ComPtr<ITypeInfo> Type;  // none unless set

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = Type ? 1 : 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    *info = ComPtr<ITypeInfo>(Type).Detach();
    return Type ? S_OK : E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, const std::string* names, UINT, LCID, DISPID* ids) override {
    ++Asked;
    DISPID id = 100;
    for (const auto& [name, value] : values_) {
      if (SameText(name, names[0])) {
        *ids = id;
        return S_OK;
      }
      ++id;
    }
    return unknown_name_;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, Variant* result, EXCEPINFO*, UINT*) override {
    auto at = values_.begin();
    std::advance(at, id - 100);
    if (result) *result = at->second;
    return S_OK;
  }

private:
  std::map<std::string, Variant, TextLess> values_;
  HRESULT unknown_name_;
};

DISPID IdOf(TMultiCaster& globals, const std::string& name, HRESULT* hr = nullptr) {
  DISPID id = DISPID_UNKNOWN;
  const HRESULT answer = globals.GetIDsOfNames(GUID_NULL, &name, 1, 0, &id);
  if (hr) *hr = answer;
  return id;
}

Variant Call(TMultiCaster& globals, DISPID id, HRESULT* hr = nullptr) {
  DISPPARAMS none;
  Variant result;
  const HRESULT answer = globals.Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr);
  if (hr) *hr = answer;
  return result;
}

TEST(MultiCaster, NamesAreOwnedByTheFirstMemberAndCachedUpperCase) {
  auto first = MakeComObject<TNamedValues>(
      std::map<std::string, Variant, TextLess>{{"Alpha", Variant(1)}, {"Shared", Variant(11)}}, DISP_E_UNKNOWNNAME);
  auto second = MakeComObject<TNamedValues>(
      std::map<std::string, Variant, TextLess>{{"Beta", Variant(2)}, {"Shared", Variant(22)}}, DISP_E_MEMBERNOTFOUND);
  auto globals = MakeComObject<TMultiCaster>();
  globals->Add(first.Get());
  globals->Add(second.Get());

  const DISPID alpha = IdOf(*globals, "Alpha");
  EXPECT_EQ(alpha, 2);  // the first id handed out
  const int asked = first->Asked + second->Asked;
  for (const char* spelling : {"alpha", "ALPHA", "aLpHa"}) EXPECT_EQ(IdOf(*globals, spelling), alpha) << spelling;
  EXPECT_EQ(first->Asked + second->Asked, asked) << "answered from the cache";

  EXPECT_EQ(Call(*globals, alpha).ToInt(), 1);
  EXPECT_EQ(Call(*globals, IdOf(*globals, "beta")).ToInt(), 2);
  EXPECT_EQ(Call(*globals, IdOf(*globals, "Shared")).ToInt(), 11) << "the first member wins";

  // A name nobody knows: the last member's failure; the names after it get no id.
  HRESULT hr = S_OK;
  IdOf(*globals, "Nowhere", &hr);
  EXPECT_EQ(hr, DISP_E_MEMBERNOTFOUND);
  const std::string names[] = {"Alpha", "Nowhere", "Beta"};
  DISPID ids[3];
  EXPECT_EQ(globals->GetIDsOfNames(GUID_NULL, names, 3, 0, ids), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(ids[0], alpha);
  EXPECT_EQ(ids[2], DISPID_UNKNOWN);
  DISPID by_dispex = DISPID_UNKNOWN;
  EXPECT_EQ(globals->GetDispID(BStr("nowhere"), 0, &by_dispex), E_FAIL);

  // Ids never handed out.
  for (DISPID id : {DISPID(0), DISPID(1), DISPID(999)}) {
    Call(*globals, id, &hr);
    EXPECT_EQ(hr, DISP_E_MEMBERNOTFOUND) << id;
    DISPPARAMS none;
    EXPECT_EQ(globals->InvokeEx(id, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  }

  // A member that leaves takes its names along; a name it shared goes to the next owner.
  const DISPID shared = IdOf(*globals, "Shared");
  globals->Remove(first.Get());
  Call(*globals, alpha, &hr);
  EXPECT_EQ(hr, DISP_E_MEMBERNOTFOUND);
  const DISPID shared_again = IdOf(*globals, "shared");
  EXPECT_NE(shared_again, shared);
  EXPECT_EQ(Call(*globals, shared_again).ToInt(), 22);

  globals->Clear();
  EXPECT_EQ(globals->MemberCount(), 0);
  IdOf(*globals, "Beta", &hr);
  EXPECT_TRUE(FAILED(hr));
}

TEST(MultiCaster, AnEnumerationEndsAfterTheLastCachedName) {
  auto member = MakeComObject<TNamedValues>(
      std::map<std::string, Variant, TextLess>{{"A", Variant(1)}, {"B", Variant(2)}, {"C", Variant(3)}},
      DISP_E_UNKNOWNNAME);
  auto globals = MakeComObject<TMultiCaster>();
  DISPID next = 0;
  EXPECT_EQ(globals->GetNextDispID(fdexEnumAll, DISPID_STARTENUM, &next), S_FALSE) << "nothing cached yet";
  globals->Add(member.Get());
  std::vector<DISPID> cached;
  for (const char* name : {"C", "A", "B"}) cached.push_back(IdOf(*globals, name));

  std::vector<DISPID> seen;
  DISPID id = DISPID_STARTENUM;
  for (int guard = 0; guard < 10 && globals->GetNextDispID(fdexEnumAll, id, &next) == S_OK; ++guard) {
    seen.push_back(next);
    id = next;
  }
  EXPECT_EQ(seen, cached);
  EXPECT_EQ(globals->GetNextDispID(fdexEnumAll, id, &next), S_FALSE);
  // From an id it never gave, it goes on with the next one it did.
  EXPECT_EQ(globals->GetNextDispID(fdexEnumAll, 0, &next), S_OK);
  EXPECT_EQ(next, cached.front());
}

TEST(MultiCaster, TheMultiTypeInformationDescribesTheMembersUnderTheMulticastersIds) {
  // A member described by type information: its names (ids 100 and up, in name order).
  TQvDynamicTypeInfo described("Member", {}, nullptr);
  described.AddProperty("Count", 100, false, VT_I4);
  described.AddProperty("Total", 101, false, VT_I4);
  described.LayOut();
  auto member = MakeComObject<TNamedValues>(
      std::map<std::string, Variant, TextLess>{{"Count", Variant(3)}, {"Total", Variant(30)}}, DISP_E_UNKNOWNNAME);
  member->Type = described.DispTypeInfo();
  auto plain =
      MakeComObject<TNamedValues>(std::map<std::string, Variant, TextLess>{{"Other", Variant(1)}}, DISP_E_UNKNOWNNAME);
  auto globals = MakeComObject<TMultiCaster>();
  globals->Add(plain.Get());
  globals->Add(member.Get());
  const DISPID total = IdOf(*globals, "total");  // cached before the type information is made
  UINT count = 0;
  EXPECT_EQ(globals->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(globals->GetTypeInfo(0, 0, info.Put()), S_OK);
  ASSERT_TRUE(info);
  for (const char* name : {"Count", "Total"}) {
    SCOPED_TRACE(name);
    const std::string text = name;
    DISPID described_id = DISPID_UNKNOWN;
    ASSERT_EQ(info->GetIDsOfNames(&text, 1, &described_id), S_OK);
    EXPECT_EQ(described_id, IdOf(*globals, name));
    EXPECT_EQ(Call(*globals, described_id).ToInt(), SameText(text, "Count") ? 3 : 30);
  }
  EXPECT_EQ(IdOf(*globals, "Total"), total);
  // Asked again, it stays as it is.
  ComPtr<ITypeInfo> again;
  ASSERT_EQ(globals->GetTypeInfo(0, 0, again.Put()), S_OK);
  const TYPEATTR* attr = nullptr;
  ASSERT_EQ(again->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->cFuncs, 2);
  again->ReleaseTypeAttr(attr);
}

// A by-reference wrapper as scripts make them.
class TReference : public TComObject<IQvRefOf> {
public:
  explicit TReference(Variant target) : target_(std::move(target)) {}
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT Get_RefValue(Variant* result) override {
    *result = target_;
    return S_OK;
  }
  HRESULT Set_RefValue(const Variant& value) override {
    target_ = value;
    return S_OK;
  }

private:
  Variant target_;
};

TEST(MultiCaster, AReferenceInAResultIsReplacedByItsTarget) {
  auto reference = MakeComObject<TReference>(Variant("target"));
  auto member = MakeComObject<TNamedValues>(
      std::map<std::string, Variant, TextLess>{{"Held", Variant(static_cast<IDispatch*>(reference.Get()))}},
      DISP_E_UNKNOWNNAME);
  auto globals = MakeComObject<TMultiCaster>();
  globals->Add(member.Get());
  const DISPID held = IdOf(*globals, "Held");
  EXPECT_EQ(Call(*globals, held).ToString(), "target");
  DISPPARAMS none;
  Variant result;
  ASSERT_EQ(globals->InvokeEx(held, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.ToString(), "target");
}

// ---- Classes by ProgID ------------------------------------------------------------------------

class TPlainObject : public TComObject<IDispatch> {
public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

class TNoDispatchObject : public TComObject<IUnknown> {};

constexpr CLSID kSiteObjectClsid = MakeGuid("{6A0D3C11-52E4-4F0B-8E21-3B7C0D9A1E01}");
constexpr CLSID kNoDispatchClsid = MakeGuid("{6A0D3C11-52E4-4F0B-8E21-3B7C0D9A1E02}");
constexpr CLSID kFirstTwinClsid = MakeGuid("{6A0D3C11-52E4-4F0B-8E21-3B7C0D9A1E03}");
constexpr CLSID kSecondTwinClsid = MakeGuid("{6A0D3C11-52E4-4F0B-8E21-3B7C0D9A1E04}");
constexpr CLSID kEngineClsid = MakeGuid("{6A0D3C11-52E4-4F0B-8E21-3B7C0D9A1E05}");

// The program's own classes of these tests, added once to the module's creatable classes.
void AddProgramClasses() {
  static const bool added = [] {
    ComServer().AddFactory(TComObjectFactory::For<TPlainObject>(kSiteObjectClsid, "qvdesk.SiteObject", "test"));
    ComServer().AddFactory(TComObjectFactory::For<TNoDispatchObject>(kNoDispatchClsid, "qvdesk.NoDispatch", "test"));
    ComServer().AddFactory(TComObjectFactory::For<TPlainObject>(kFirstTwinClsid, "qvdesk.Twin", "test"));
    ComServer().AddFactory(TComObjectFactory::For<TPlainObject>(kSecondTwinClsid, "QVDESK.TWIN", "test"));
    return true;
  }();
  (void)added;
}

// JScript as the installation registers it.
void RegisterJScript() {
  static void* library = [] {
    void* loaded = dlopen(QV_JSCRIPT_SERVER_PATH, RTLD_NOW | RTLD_LOCAL);
    if (loaded) {
      auto registration = reinterpret_cast<DllRegisterServerProc>(dlsym(loaded, "DllRegisterServer"));
      if (registration) registration();
    }
    return loaded;
  }();
  ASSERT_NE(library, nullptr) << dlerror();
}

TEST(ScriptClasses, ProgIdsResolveToTheProgramsClassesFirst) {
  AddProgramClasses();
  RegisterJScript();
  struct TCase {
    std::string prog_id;
    std::optional<CLSID> factory_class;  // a class of the program's own
    std::optional<CLSID> registered;     // else a class id without factory
    HRESULT failure;                     // else the lookup's error
  };
  const TCase cases[] = {
      {"qv98.SiteObject", kSiteObjectClsid, std::nullopt, S_OK},
      {"QVSUITE.SiteObject", kSiteObjectClsid, std::nullopt, S_OK},
      {"qv.SiteObject", kSiteObjectClsid, std::nullopt, S_OK},
      {"qv98_5.siteobject", kSiteObjectClsid, std::nullopt, S_OK},
      {"qvdesk.SiteObject", kSiteObjectClsid, std::nullopt, S_OK},
      {"qv.Twin", kSecondTwinClsid, std::nullopt, S_OK},  // the last one found
      {"OvraScript", CLSID_OvraObj, std::nullopt, S_OK},
      {"ovrascriptopt", CLSID_OvraObj4, std::nullopt, S_OK},
      {"JScript", std::nullopt, CLSID_JScript, S_OK},
      {GuidToString(kEngineClsid), std::nullopt, kEngineClsid, S_OK},
      {"qv98.NotOurs", std::nullopt, std::nullopt, CO_E_CLASSSTRING},
      {"No.Such.Class", std::nullopt, std::nullopt, CO_E_CLASSSTRING},
      {"{6A0D3C11-52E4", std::nullopt, std::nullopt, CO_E_CLASSSTRING},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.prog_id);
    ComPtr<IClassFactory> factory;
    CLSID clsid = GUID_NULL;
    if (c.failure != S_OK) {
      try {
        ResolveScriptProgId(c.prog_id, factory, clsid);
        ADD_FAILURE() << "resolved";
      } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), c.failure);
        EXPECT_NE(std::string(e.what()).find(c.prog_id), std::string::npos) << e.what();
      }
      continue;
    }
    ResolveScriptProgId(c.prog_id, factory, clsid);
    EXPECT_EQ(static_cast<bool>(factory), c.factory_class.has_value());
    EXPECT_EQ(clsid, c.factory_class ? *c.factory_class : *c.registered);
  }
}

TEST(ScriptClasses, CreatedObjectsMustHaveADispatchInterface) {
  AddProgramClasses();
  RegisterJScript();
  EXPECT_TRUE(CreateScriptObject("qv98.SiteObject"));
  try {
    CreateScriptObject("qv.NoDispatch");
    ADD_FAILURE() << "created";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Could not create the object 'qv.NoDispatch'.");
  }
  // The JScript engine is a registered class without IDispatch.
  EXPECT_THROW(CreateScriptObject("JScript"), Exception);
}

// ---- The engine by version ----------------------------------------------------------------------

// An Ovra engine of a chosen version, or without the version interface.
class TVersionedEngine : public TOvraEngineObject {
public:
  TVersionedEngine(std::int32_t version, bool answers) : version_(version), answers_(answers) {}
  std::int32_t Version() override { return version_; }
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (iid == IOvraEngineVersion::kIID && !answers_) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    return TOvraEngineObject::QueryInterface(iid, object);
  }

private:
  std::int32_t version_;
  bool answers_;
};

struct TEngineChoice {
  std::int32_t linked = 0;
  std::int32_t registered = 0;
  bool answers = true;
  IUnknown* last_linked = nullptr;
  IUnknown* last_registered = nullptr;
};
TEngineChoice& Choice() {
  static TEngineChoice choice;
  return choice;
}

ComPtr<TComObjectFactory> EngineFactory(bool linked) {
  return MakeComObject<TComObjectFactory>(
      kEngineClsid, linked ? "qvdesk.VersionedEngine" : "", "test engine", [linked] {
        TEngineChoice& choice = Choice();
        auto engine =
            MakeComObject<TVersionedEngine>(linked ? choice.linked : choice.registered, linked || choice.answers);
        ComPtr<IUnknown> unknown;
        engine->QueryInterface(IUnknown::kIID, unknown.PutVoid());
        (linked ? choice.last_linked : choice.last_registered) = unknown.Get();
        return unknown;
      });
}

TEST(ScriptEngineChoice, TheRegisteredEngineStaysUnlessTheLinkedOneIsNewer) {
  static const bool added = [] {
    ComServer().AddFactory(EngineFactory(true));
    return true;
  }();
  (void)added;
  ComPtr<TComObjectFactory> registered = EngineFactory(false);
  struct TCase {
    const char* name;
    bool registered_exists;
    std::int32_t registered_version;
    bool answers;
    std::int32_t linked_version;
    bool linked_expected;
  };
  const TCase cases[] = {
      {"tie keeps the registered", true, 5, true, 5, false},
      {"newer linked wins", true, 5, true, 6, true},
      {"newer registered stays", true, 6, true, 5, false},
      {"registered without the version interface loses", true, 9, false, 1, true},
      {"registered missing", false, 0, true, 1, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Choice() = TEngineChoice{c.linked_version, c.registered_version, c.answers, nullptr, nullptr};
    DWORD cookie = 0;
    if (c.registered_exists) {
      ASSERT_EQ(CoRegisterClassObject(kEngineClsid, static_cast<IClassFactory*>(registered.Get()), CLSCTX_INPROC_SERVER,
                                      REGCLS_MULTIPLEUSE, &cookie),
                S_OK);
    }
    CLSID clsid = GUID_NULL;
    ComPtr<IActiveScript> engine = CreateScriptEngine(nullptr, "qv98.VersionedEngine", nullptr, clsid);
    if (cookie) CoRevokeClassObject(cookie);
    ASSERT_TRUE(engine);
    EXPECT_EQ(clsid, kEngineClsid);
    ComPtr<IUnknown> identity;
    engine->QueryInterface(IUnknown::kIID, identity.PutVoid());
    EXPECT_EQ(identity.Get(), c.linked_expected ? Choice().last_linked : Choice().last_registered);
    engine->Close();
  }
  // Without a class of the program's own, a registered engine that cannot be made raises.
  CLSID clsid = GUID_NULL;
  EXPECT_THROW(CreateScriptEngine(nullptr, GuidToString(kEngineClsid), nullptr, clsid), EOleSysError);
}

// ---- Sites of a session -------------------------------------------------------------------------

using testing_support::DemoConfigurationTest;
using testing_support::OnEveryBackend;

// An object scripts hold, telling when its last reference goes.
class TWatched : public test::TTestObject {
public:
  explicit TWatched(bool* destroyed) : destroyed_(destroyed) {}
  ~TWatched() override { *destroyed_ = true; }

private:
  bool* destroyed_;
};

class ScriptSitesTest : public DemoConfigurationTest {
protected:
  void SetUp() override {
    DemoConfigurationTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    RegisterJScript();
    // No built-in function object: bare names go to "Globals" alone.
    previous_factory_ = SetOvraIntfFactory([](TOvraEnvironment&) { return ComPtr<IDispatch>(); });
    env_ = new TOvraEnvironment(&Session());
  }
  void TearDown() override {
    for (TOvraProcObj* p : procs_) TOvraProcObj::ReleaseProc(p);
    procs_.clear();
    if (env_) env_->ReleaseEnvironment();
    SetOvraIntfFactory(previous_factory_);
    DemoConfigurationTest::TearDown();
  }
  TOvraProcObj* Proc(const std::string& name, const std::string& code) {
    procs_.push_back(NewOvraProc(env_, code, name, "", "", "", ""));
    return procs_.back();
  }
  Variant Run(TOvraProcObj* proc, std::vector<Variant> args = {}) {
    Variant result;
    TScriptCall call;
    call.script_name = "test";
    call.result = &result;
    call.args = std::move(args);
    env_->ExecuteProc(proc, call);
    return result;
  }

  TOvraIntfFactory previous_factory_;
  TOvraEnvironment* env_ = nullptr;
  std::vector<TOvraProcObj*> procs_;
};

std::vector<testing_support::TBackend> SqliteOnly() {
  std::vector<testing_support::TBackend> result;
  for (const testing_support::TBackend& b : testing_support::ConfigBackends())
    if (b.driver == "STANDARD") result.push_back(b);
  return result;
}

using ScriptSites = OnEveryBackend<ScriptSitesTest>;
INSTANTIATE_TEST_SUITE_P(Demo, ScriptSites, ::testing::ValuesIn(SqliteOnly()), testing_support::BackendName);

TEST_P(ScriptSites, OvraAndJScriptCallEachOtherByBareNamesThroughGlobals) {
  TOvraProcObj* twice = Proc("Twice", "Result := @1 * 2");
  TOvraProcObj* script = Proc("Summing",
                              "@language JScript\r\n"
                              "function Half(x) { return x / 2; }\r\n"
                              "function ScriptMain() {\r\n"
                              "  var sum = 0;\r\n"
                              "  for (var i = 1; i <= 3; i++) sum += TWICE(i);\r\n"
                              "  return sum + twice(10);\r\n"
                              "}\r\n");
  TOvraProcObj* caller = Proc("Caller", "Result := half(@1) + 1");
  // A member that joins first is asked for every name the cache does not hold.
  auto counting = MakeComObject<TNamedValues>(std::map<std::string, Variant, TextLess>{}, DISP_E_UNKNOWNNAME);
  TMultiCaster* globals = env_->GetMultiCaster();
  globals->Add(counting.Get());
  ASSERT_TRUE(TOvraProcObj::Compile(twice));
  ASSERT_TRUE(TOvraProcObj::Compile(script));

  EXPECT_EQ(Run(script).ToInt(), 12 + 20);
  const int asked = counting->Asked;
  EXPECT_EQ(Run(script).ToInt(), 32);
  EXPECT_EQ(counting->Asked, asked) << "later calls are answered from the cache";
  EXPECT_EQ(Run(caller, {Variant(8)}).ToInt(), 5);

  // One id whatever the letter case.
  EXPECT_EQ(IdOf(*globals, "Twice"), IdOf(*globals, "TWICE"));
  DISPID next = DISPID_STARTENUM;
  int steps = 0;
  while (steps < 100 && globals->GetNextDispID(fdexEnumAll, next, &next) == S_OK) ++steps;
  EXPECT_LT(steps, 100) << "the enumeration of Globals ends";
  globals->Remove(counting.Get());
}

TEST_P(ScriptSites, SnippetsAndEnginesJoinGlobalsWhileCompiled) {
  TMultiCaster* globals = env_->GetMultiCaster();
  TOvraProcObj* first = Proc("First", "Result := 1");
  TOvraProcObj* second = Proc("Second", "@language JScript\r\nfunction ScriptMain() { return 2; }");
  ASSERT_TRUE(TOvraProcObj::Compile(first));
  EXPECT_EQ(globals->MemberCount(), 2) << "the Ovra engine and the snippet";
  ASSERT_TRUE(TOvraProcObj::Compile(second));
  EXPECT_EQ(globals->MemberCount(), 4);
  EXPECT_EQ(env_->GetSite("JScript")->GlobalDispatch() != nullptr, true);

  // A changed text leaves until it compiles again.
  first->Snippet()->SetCode("Result := 3");
  EXPECT_EQ(globals->MemberCount(), 3);
  EXPECT_EQ(Run(first).ToInt(), 3);
  EXPECT_EQ(globals->MemberCount(), 4);

  // Engines that shut down leave with their snippets.
  env_->ResetEngines();
  EXPECT_EQ(globals->MemberCount(), 0);
  EXPECT_EQ(Run(second).ToInt(), 2);
  EXPECT_EQ(globals->MemberCount(), 2);

  ComPtr<TMultiCaster> kept(globals);
  env_->ReleaseEnvironment();
  env_ = nullptr;
  EXPECT_EQ(kept->MemberCount(), 0);
}

TEST_P(ScriptSites, AJScriptSiteCollectsGarbageAfterEveryRun) {
  // The object is held by a cycle that only a collection frees.
  TOvraProcObj* script = Proc("Cycle",
                              "@language JScript\r\n"
                              "function ScriptMain(o) { var a = {held: o}; a.self = a; return 1; }");
  bool destroyed = false;
  {
    auto watched = MakeComObject<TWatched>(&destroyed);
    EXPECT_EQ(Run(script, {Variant(static_cast<IDispatch*>(watched.Get()))}).ToInt(), 1);
  }
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(env_->GetSite("JScript")->EngineClsid(), CLSID_JScript);
  EXPECT_FALSE(env_->GetSite("OvraScript")->EngineClsid() == CLSID_JScript);
}

TEST_P(ScriptSites, TheDebugSiteIsHiddenWhileNoDebugAndOnTheEvaluationSite) {
  TOvraProcSite* site = env_->GetSite("OvraScript");
  auto answers = [&] {
    ComPtr<IActiveScriptSiteDebug> debug;
    return SUCCEEDED(site->QueryInterface(IActiveScriptSiteDebug::kIID, debug.PutVoid())) && debug;
  };
  EXPECT_TRUE(answers());
  site->SetNoDebug(true);
  EXPECT_FALSE(answers());
  site->SetNoDebug(false);
  EXPECT_TRUE(answers());
  site->SetIsGlobalSite(true);
  EXPECT_FALSE(answers());
  site->SetIsGlobalSite(false);
  // The other interfaces stay, and without a script debugger they answer as such.
  ComPtr<IDebugSessionProvider> provider;
  ASSERT_EQ(site->QueryInterface(IDebugSessionProvider::kIID, provider.PutVoid()), S_OK);
  EXPECT_EQ(provider->StartDebugSession(nullptr), E_FAIL);
  ComPtr<IActiveScriptSiteInterruptPoll> poll;
  ASSERT_EQ(site->QueryInterface(IActiveScriptSiteInterruptPoll::kIID, poll.PutVoid()), S_OK);
  EXPECT_EQ(poll->QueryContinue(), S_OK);
  ComPtr<IActiveScriptSiteWindow> window;
  ASSERT_EQ(site->QueryInterface(IActiveScriptSiteWindow::kIID, window.PutVoid()), S_OK);
  EXPECT_EQ(window->EnableModeless(true), S_OK);
  ComPtr<IDebugApplication> application;
  EXPECT_EQ(site->GetApplication(application.Put()), E_FAIL);
  bool enter = true;
  bool call = true;
  EXPECT_EQ(site->OnScriptErrorDebug(nullptr, &enter, &call), S_OK);
  EXPECT_FALSE(enter);
  EXPECT_FALSE(call);
  EXCEPINFO info;
  EXPECT_TRUE(site->FillException(info)) << "the error is kept for the run";
}

TEST_P(ScriptSites, ScriptErrorsReachTheCallerWithTheirTextAndLine) {
  struct TCase {
    const char* code;
    const char* text;
  };
  const TCase cases[] = {
      {"@language JScript\r\nfunction ScriptMain() {\r\n  var x = null;\r\n  return x.y;\r\n}",
       "Object expected at line 4"},
      {"@language JScript\r\nfunction ScriptMain() { throw new Error('stopped here'); }", "stopped here"},
      {"Raise 'ovra failed'", "ovra failed"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.code);
    TOvraProcObj* proc = Proc("Failing", c.code);
    try {
      Run(proc);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace qv
