// The engine library as a registration tool and a host meet it: what DllRegisterServer
// writes into the classes root and DllUnregisterServer removes, the class objects it offers,
// when it may be unloaded, and a script run by the engine's ProgID through activation.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/activescript/active_script.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/guid.h"
#include "platform/com/typelib/type_lib.h"
#include "platform/registry/registry.h"
#include "script/engine/ovra_engine_classes.h"
#include "script/engine/ovra_engine_tlb.h"
#include "tests/platform/com/own_registry.h"
#include "tests/script/engine/engine_test_site.h"
#include "tests/script/engine/matter_fees_fixture.h"

namespace qv {
namespace {

// The library, loaded once for the test's process as a registration tool loads it.
void* Library() {
  // The static is set once, on the first call, and its result stays, a null from a failed load
  // included. Nothing here closes the handle, so the tests that use the library share one copy of
  // it and its count of live objects.
  static void* handle = dlopen(QV_OVRA_ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

// Gives null for a name the library does not export. The cast checks nothing, so Proc must match
// the export's real signature. On Linux dlsym takes a null handle as a search of the process's
// global symbols, so the tests assert Library() before they ask for an export.
template <class Proc>
Proc Export(const char* name) {
  return reinterpret_cast<Proc>(dlsym(Library(), name));
}

// Serves both the registering and the unregistering export, which share one signature without
// arguments. A missing export comes back as E_FAIL, so the caller's comparison with S_OK fails
// instead of the test calling through a null pointer.
HRESULT CallExport(const char* name) {
  auto proc = Export<DllRegisterServerProc>(name);
  return proc != nullptr ? proc() : E_FAIL;
}

bool KeyExists(const std::string& key) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  return registry.KeyExists(key);
}

// The two markers keep a missing key apart from a key without that value. Neither is a text the
// tests expect, so a failed comparison shows at once which of the two was absent.
std::string Read(const std::string& key, const std::string& name = "") {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  if (!registry.OpenKeyReadOnly(key)) return "<no key>";
  return registry.ValueExists(name) ? registry.ReadString(name) : "<no value>";
}

// A set, because the order in which the registry lists subkeys is of no interest. A missing key
// gives the same empty set as a key without subkeys; the rows compared with it expect at least one
// category, so a missing key still fails.
std::set<std::string> SubKeys(const std::string& key) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  if (!registry.OpenKeyReadOnly(key)) return {};
  const std::vector<std::string> names = registry.GetKeyNames();
  return {names.begin(), names.end()};
}

// What one class must look like from outside. Registered says whether DllRegisterServer writes
// keys for it; a class with false there still has a class object. Categories holds GUID strings as
// they appear as subkey names.
struct TClassRow {
  CLSID Clsid;
  std::string ProgID;
  std::string Description;
  bool Registered;
  std::set<std::string> Categories;
};

// One table for registration, class objects and the in-process copy, so a new class is added here
// once. CLSID_OvraObj4 is the one row that leaves no keys. CLSID_OvraObj5 answers the authoring
// interface but is listed under the script and parse categories, unlike CLSID_OvraObj3.
std::vector<TClassRow> ClassRows() {
  const std::string script = GuidToString(CATID_ActiveScript), parse = GuidToString(CATID_ActiveScriptParse);
  return {
      {CLSID_OvraObj, "OvraScript", "OvraScript Language", true, {script, parse}},
      {CLSID_OvraObj2,
       "OvraScript Encode",
       "OvraScript Language Encoding",
       true,
       {script, parse, GuidToString(CATID_ActiveScriptEncode)}},
      {CLSID_OvraObj3,
       "OvraScript Author",
       "OvraScript Language Authoring",
       true,
       {GuidToString(CATID_ActiveScriptAuthor)}},
      {CLSID_OvraObj4, "OvraScriptOpt", "OvraScript Language Optimized", false, {}},
      {CLSID_OvraObj5, "OvraScriptOpt Author", "OvraScript Language Optimized Authoring", true, {script, parse}},
  };
}

TEST(OvraEngineLibrary, RegistersEveryClassButTheInternalOneAndUnregistersWithoutTrace) {
  testing_support::UseOwnRegistry();
  ASSERT_NE(Library(), nullptr) << dlerror();
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  const std::string libid = GuidToString(ovra_typelib::LIBID_OvraEngine);
  for (const TClassRow& row : ClassRows()) {
    SCOPED_TRACE(row.ProgID);
    const std::string key = "CLSID\\" + GuidToString(row.Clsid);
    // The class must be absent from both sides, by CLSID and by ProgID. The remaining checks would
    // read keys that do not exist, so the row ends here.
    if (!row.Registered) {
      EXPECT_FALSE(KeyExists(key));
      EXPECT_FALSE(KeyExists(row.ProgID));
      continue;
    }
    EXPECT_EQ(Read(key), row.Description);
    // The library has to register the very path it was loaded from: the same macro was given to
    // dlopen, and the texts are compared character by character.
    EXPECT_EQ(Read(key + "\\InprocServer32"), QV_OVRA_ENGINE_LIBRARY);
    EXPECT_EQ(Read(key + "\\InprocServer32", "ThreadingModel"), "Both");
    EXPECT_EQ(Read(key + "\\ProgID"), row.ProgID);
    EXPECT_EQ(Read(key + "\\Version"), "1.0");
    EXPECT_EQ(Read(key + "\\TypeLib"), libid);
    EXPECT_TRUE(KeyExists(key + "\\OLEScript"));
    EXPECT_EQ(SubKeys(key + "\\Implemented Categories"), row.Categories);
    EXPECT_EQ(Read(row.ProgID), row.Description);
    // The CLSID key names the ProgID and the ProgID key names the CLSID. Activation by name, as in
    // the later tests, needs this second direction.
    EXPECT_EQ(Read(row.ProgID + "\\Clsid"), GuidToString(row.Clsid));
    EXPECT_TRUE(KeyExists(row.ProgID + "\\OLEScript"));
  }
  std::string path;
  // The type library is asked for as version 1.0 and its path is the engine library's own, so it
  // is registered as part of that file and not as a separate one.
  EXPECT_EQ(QueryPathOfRegTypeLib(ovra_typelib::LIBID_OvraEngine, 1, 0, 0x409, &path), S_OK);
  EXPECT_EQ(path, QV_OVRA_ENGINE_LIBRARY);

  ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
  // Goes over the whole table again, the unregistered class included, so that unregistering is
  // also seen to leave nothing behind for it.
  for (const TClassRow& row : ClassRows()) {
    SCOPED_TRACE(row.ProgID);
    EXPECT_FALSE(KeyExists("CLSID\\" + GuidToString(row.Clsid)));
    EXPECT_FALSE(KeyExists(row.ProgID));
  }
  EXPECT_FALSE(KeyExists("TypeLib\\" + libid));
  // Unregistering what is not registered is no failure.
  EXPECT_EQ(CallExport("DllUnregisterServer"), S_OK);
}

TEST(OvraEngineLibrary, OffersTheFactoriesOfAllFiveClassesAndTellsWhenItMayBeUnloaded) {
  testing_support::UseOwnRegistry();
  ASSERT_NE(Library(), nullptr) << dlerror();
  auto get_class_object = Export<DllGetClassObjectProc>("DllGetClassObject");
  auto can_unload = Export<DllCanUnloadNowProc>("DllCanUnloadNow");
  ASSERT_NE(get_class_object, nullptr);
  ASSERT_NE(can_unload, nullptr);
  // Holds only if earlier tests in the same process released their engines, since they share the
  // loaded library. Every test that creates objects must therefore let them go before it ends.
  EXPECT_EQ(can_unload(), S_OK);

  for (const TClassRow& row : ClassRows()) {
    SCOPED_TRACE(row.ProgID);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(get_class_object(row.Clsid, IClassFactory::kIID, factory.PutVoid()), S_OK);
    ComPtr<IActiveScript> engine;
    // Decides the expected answer to the query below: S_OK for CLSID_OvraObj3 and CLSID_OvraObj5,
    // E_NOINTERFACE for the other three.
    const bool authoring = row.Clsid == CLSID_OvraObj3 || row.Clsid == CLSID_OvraObj5;
    ASSERT_EQ(factory->CreateInstance(nullptr, IActiveScript::kIID, engine.PutVoid()), S_OK);
    ASSERT_NE(engine.Get(), nullptr);
    // Only the authoring classes answer the authoring interface.
    ComPtr<IActiveScriptAuthor> author;
    EXPECT_EQ(engine->QueryInterface(IActiveScriptAuthor::kIID, author.PutVoid()), authoring ? S_OK : E_NOINTERFACE);
  }
  // The pointers declared in the loop body are released at the end of each pass, so five engines
  // created and dropped must bring the library back to where it started.
  EXPECT_EQ(can_unload(), S_OK);

  // Starts as a non-null dummy, so that the null checked after the call proves that the failing
  // call cleared the out pointer.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(get_class_object(MakeGuid("{00000000-1111-2222-3333-444444444444}"), IClassFactory::kIID, &object),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  // A known class asked for a wrong interface gives a different code from an unknown class, so a
  // host can tell the two failures apart.
  EXPECT_EQ(get_class_object(CLSID_OvraObj, IActiveScript::kIID, &object), E_NOINTERFACE);

  ComPtr<IClassFactory> factory;
  ASSERT_EQ(get_class_object(CLSID_OvraObj4, IClassFactory::kIID, factory.PutVoid()), S_OK);
  {
    // The inner block bounds the engine's life: while it exists the library must stay, and the
    // closing brace releases it.
    ComPtr<IActiveScript> engine;
    ASSERT_EQ(factory->CreateInstance(nullptr, IActiveScript::kIID, engine.PutVoid()), S_OK);
    EXPECT_EQ(can_unload(), S_FALSE);
  }
  // The factory pointer is still held here and the answer is S_OK all the same: a factory alone
  // does not keep the library loaded. A host that needs that has to use LockServer, as the next
  // lines do, with one false for each true.
  EXPECT_EQ(can_unload(), S_OK);
  factory->LockServer(true);
  EXPECT_EQ(can_unload(), S_FALSE);
  factory->LockServer(false);
  EXPECT_EQ(can_unload(), S_OK);
}

Variant CallWith(IDispatch* object, std::vector<Variant> args) {
  // DISPPARAMS carries positional arguments last first. A call with matter and "Smith" is sent
  // with "Smith" in rgvarg[0] and matter in rgvarg[1]. The vector has to live until Invoke
  // returns, because params only points into it.
  std::vector<Variant> reversed(args.rbegin(), args.rend());
  DISPPARAMS params;
  params.rgvarg = reversed.data();
  params.cArgs = static_cast<UINT>(reversed.size());
  Variant result;
  EXCEPINFO info;
  const HRESULT hr = object->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, &info, nullptr);
  // A failure is recorded with the script's own error text, and the result is returned regardless,
  // so the caller's checks still run on whatever it holds.
  EXPECT_EQ(hr, S_OK) << info.bstrDescription.view();
  return result;
}

TEST(OvraEngineLibrary, RunsTheLanguageFixtureScriptWhenCreatedByItsProgID) {
  testing_support::UseOwnRegistry();
  ASSERT_NE(Library(), nullptr) << dlerror();
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  test::TMatterFeesObjects objects;
  ComPtr<test::TRecordingSite> site = MakeComObject<test::TRecordingSite>();
  // Filed under the upper-cased name although the item is added as Ledger below; the engine's item
  // names do not depend on case.
  site->Items["LEDGER"] = ComPtr<IUnknown>(static_cast<IUnknown*>(objects.Ledger.Get()));
  {
    // Everything that belongs to the engine lives in this block, so it is all released before the
    // library is asked whether it may go. The site and the ledger objects are declared outside and
    // outlive the engine.
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID("OvraScript", &clsid), S_OK);
    ComPtr<IActiveScript> engine;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IActiveScript::kIID, engine.PutVoid()), S_OK);
    ComPtr<IActiveScriptParse> parse;
    ASSERT_EQ(engine->QueryInterface(IActiveScriptParse::kIID, parse.PutVoid()), S_OK);
    ASSERT_EQ(engine->SetScriptSite(site.Get()), S_OK);
    ASSERT_EQ(parse->InitNew(), S_OK);
    // Ledger has a host object whose members scripts may call without naming it. Fees and
    // MatterFees are code only: no host object stands behind them, just the text added below.
    engine->AddNamedItem(BSTR("Ledger"), SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
    engine->AddNamedItem(BSTR("Fees"), SCRIPTITEM_ISVISIBLE | SCRIPTITEM_CODEONLY);
    engine->AddNamedItem(BSTR("MatterFees"), SCRIPTITEM_CODEONLY);
    // Both items hold their code as an own-named scriptlet: nothing runs when the engine starts.
    BSTR name;
    // @1 to @3 are the call's arguments: with 2, 3 and 4 the result is (2 + 3) * 4 = 20.
    ASSERT_EQ(parse->AddScriptlet(BSTR(), BSTR("Result := (@1 + @2) * @3"), BSTR("Fees"), BSTR("Fees"), BSTR(), BSTR(),
                                  0, 0, 0, &name, nullptr),
              S_OK);
    ASSERT_EQ(parse->AddScriptlet(BSTR(), BSTR(test::ReadScript("matter_fees.qvs")), BSTR("MatterFees"),
                                  BSTR("MatterFees"), BSTR(), BSTR(), 0, 0, 0, &name, nullptr),
              S_OK);
    ASSERT_EQ(engine->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
    ComPtr<IDispatch> fees;
    ASSERT_EQ(engine->GetScriptDispatch(BSTR("MatterFees"), fees.Put()), S_OK);
    const Variant matter(static_cast<IDispatch*>(objects.Matter.Get()));
    EXPECT_EQ(test::Marks(CallWith(fees.Get(), {matter, Variant("Smith")})), test::MatterFeesFirstMarks());
    // The second run keeps the engine's globals and the ledger's total goes on.
    const std::vector<std::string> second = test::Marks(CallWith(fees.Get(), {matter, Variant("Smith")}));
    // The size is asserted first, because the lines below index the list up to 14 and a shorter
    // one would be read past its end.
    ASSERT_EQ(second.size(), 24u);
    EXPECT_EQ(second[2], "I4 2");
    EXPECT_EQ(second[14], "I4 800");
    EXPECT_TRUE(site->Errors.empty());
    EXPECT_EQ(engine->Close(), S_OK);
  }
  EXPECT_EQ(Export<DllCanUnloadNowProc>("DllCanUnloadNow")(), S_OK);
  EXPECT_EQ(CallExport("DllUnregisterServer"), S_OK);
}

TEST(OvraEngineLibrary, AnAuthoringEngineIsCreatedByItsProgIDAndLetsTheLibraryGo) {
  testing_support::UseOwnRegistry();
  ASSERT_NE(Library(), nullptr) << dlerror();
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  for (const char* prog_id : {"OvraScript Author", "OvraScriptOpt Author"}) {
    SCOPED_TRACE(prog_id);
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(prog_id, &clsid), S_OK);
    // The name is turned into a std::string because comparing two char pointers would compare
    // addresses, not text.
    EXPECT_EQ(clsid, std::string(prog_id) == "OvraScript Author" ? CLSID_OvraObj3 : CLSID_OvraObj5);
    ComPtr<IActiveScriptAuthor> author;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IActiveScriptAuthor::kIID, author.PutVoid()),
              S_OK);
    BSTR chars;
    EXPECT_EQ(author->GetChars(SCRIPT_CMPL_MEMBER_TRIGGER, &chars), S_OK);
    EXPECT_EQ(chars, ".");
    // A document's tree below the root, left for the engine to let go of.
    ComPtr<IScriptNode> root;
    ASSERT_EQ(author->GetRoot(root.Put()), S_OK);
    ComPtr<IScriptEntry> entry;
    ASSERT_EQ(root->CreateChildEntry(0, 1, BSTR(), entry.Put()), S_OK);
    ComPtr<IScriptEntry> handler;
    // Root, entry and handler are all still held when Close is called below, and are released only
    // at the end of the pass. If the tree and the engine kept each other alive, the unload check
    // after the loop would give S_FALSE.
    ASSERT_EQ(entry->CreateChildHandler(BSTR(), nullptr, 0, BSTR("OnPost"), BSTR(), nullptr, 0, 0, 2, handler.Put()),
              S_OK);
    EXPECT_EQ(author->AddNamedItem(BSTR("Ledger"), SCRIPTITEM_ISVISIBLE, nullptr), S_OK);
    ComPtr<IActiveScript> engine;
    ASSERT_EQ(author->QueryInterface(IActiveScript::kIID, engine.PutVoid()), S_OK);
    EXPECT_EQ(engine->Close(), S_OK);
  }
  EXPECT_EQ(Export<DllCanUnloadNowProc>("DllCanUnloadNow")(), S_OK);
  EXPECT_EQ(CallExport("DllUnregisterServer"), S_OK);
}

TEST(OvraEngineLibrary, TheProgramsCopyRegistersAllClassesInProcessOnly) {
  testing_support::UseOwnRegistry();
  // Registers the class objects of the engine linked into this program; neither the loaded library
  // nor DllRegisterServer takes part.
  ASSERT_EQ(RegisterOvraEngineClassObjects(), S_OK);
  for (const TClassRow& row : ClassRows()) {
    SCOPED_TRACE(row.ProgID);
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(CoGetClassObject(row.Clsid, CLSCTX_INPROC_SERVER, IClassFactory::kIID, factory.PutVoid()), S_OK);
    // No key exists, so the class object obtained above can only have come from the in-process
    // registration.
    EXPECT_FALSE(KeyExists("CLSID\\" + GuidToString(row.Clsid)));
  }
  ComPtr<IActiveScript> engine;
  // The class that DllRegisterServer leaves out can be created by its CLSID here, since in-process
  // registration covers all five.
  EXPECT_EQ(CoCreateInstance(CLSID_OvraObj4, nullptr, CLSCTX_INPROC_SERVER, IActiveScript::kIID, engine.PutVoid()),
            S_OK);
  RevokeOvraEngineClassObjects();
  ComPtr<IClassFactory> factory;
  // After the revocation neither the process nor the registry knows the class, so activation must
  // fail; which error code it gives is left open.
  EXPECT_TRUE(FAILED(CoGetClassObject(CLSID_OvraObj, CLSCTX_INPROC_SERVER, IClassFactory::kIID, factory.PutVoid())));
}

}  // namespace
}  // namespace qv
