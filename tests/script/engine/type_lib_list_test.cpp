// The list of type libraries: adding, telling the script environments, constants,
// dispinterfaces and the registered versions.

#include "script/engine/type_lib_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/typelib/type_lib.h"
#include "platform/com/typelib/type_lib_data.h"
#include "platform/com/typelib/type_lib_file.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "script/engine/ovra_engine_core.h"
#include "script/engine/ovra_script.h"
#include "tests/platform/com/own_registry.h"

namespace qv {
namespace {

// Tests the type library list with two small libraries built in memory, both of which define a
// constant named "shared" with different values, so a looked-up number tells which library
// answered. The list is driven directly, through an engine whose scripts use the constants, and
// through libraries found in the registry. Registered script environments, the installed own
// library and the registry outlive a single list, so the tests set them up first and take
// environments and the own library out again at the end.
constexpr GUID kOwnLib = MakeGuid("{7D0B5A10-3C2E-4F61-9A8B-1E2D3C4B5A01}");
constexpr GUID kOtherLib = MakeGuid("{7D0B5A10-3C2E-4F61-9A8B-1E2D3C4B5A02}");
constexpr GUID kDispatch = MakeGuid("{7D0B5A10-3C2E-4F61-9A8B-1E2D3C4B5A11}");

TTypeData Enumeration(const std::string& name, const std::vector<std::pair<std::string, int>>& members) {
  TTypeData type;
  type.kind = TKIND_ENUM;
  type.name = name;
  // Ids count up from the same start in each enumeration, so they are unique within one type only:
  // "shared" gets 0x40000001 in TColour but 0x40000000 in TKind.
  MEMBERID id = 0x40000000;
  for (const auto& [member, value] : members) {
    TVarData var;
    var.memid = id++;
    var.varkind = VAR_CONST;
    var.name = member;
    var.value = Variant(value);
    type.vars.push_back(var);
  }
  return type;
}

ComPtr<ITypeLib> Library(const GUID& guid, const std::string& name, std::vector<TTypeData> types) {
  TTypeLibData data;
  data.guid = guid;
  data.name = name;
  data.types = std::move(types);
  return MakeTypeLib(std::move(data));
}

ComPtr<ITypeLib> OwnLibrary() {
  return Library(kOwnLib, "qvsuite", {Enumeration("TColour", {{"clRed", 1}, {"shared", 10}})});
}

// Each call builds a new object with the same GUID. The tests use this to offer the list the same
// library under different pointers.
ComPtr<ITypeLib> OtherLibrary() {
  TTypeData dispatch;
  dispatch.kind = TKIND_DISPATCH;
  dispatch.guid = kDispatch;
  dispatch.name = "DLedger";
  return Library(kOtherLib, "OtherLib", {Enumeration("TKind", {{"shared", 20}, {"otherOnly", 5}}), dispatch});
}

class TRecordingEnvironment : public TComObject<IOvraEnvironment> {
public:
  std::vector<GUID> Heard;
  HRESULT TypeLibAdded(ITypeLib* library) override {
    const TLIBATTR* attr = nullptr;
    library->GetLibAttr(&attr);
    // The GUID is copied out before the attributes go back to the library, as the pointer must not
    // be used after ReleaseTLibAttr.
    Heard.push_back(attr->guid);
    library->ReleaseTLibAttr(attr);
    return S_OK;
  }
};

// An object that is no script environment.
class TStranger : public TComObject<IDispatch> {
public:
  // A count of zero is how the object says that it has no type information, so AddFromDispatch
  // finds no library behind it.
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};

class OwnLibraryInstalled : public ::testing::Test {
protected:
  void SetUp() override {
    own_ = OwnLibrary();
    // The lambda keeps its own reference to the library and hands out the same object on every
    // call.
    InstallOwnTypeLib([lib = own_] { return lib; });
  }
  // An empty function replaces the provider, so that neither the lambda nor its library reaches
  // later tests.
  void TearDown() override { InstallOwnTypeLib({}); }
  ComPtr<ITypeLib> own_;
};

TEST(TypeLibList, AddsEachLibraryOnceAndTellsEveryEnvironment) {
  ComPtr<TRecordingEnvironment> environment = MakeComObject<TRecordingEnvironment>();
  // Registered before the first add, since the test expects the environment to hear of that one.
  RegisterScriptEnvironment(environment.Get());
  TTypeLibList list;
  int changes = 0;
  list.OnChange = [&] { ++changes; };
  ComPtr<ITypeLib> other = OtherLibrary();
  list.AddTypeLib(other.Get());
  // The same pointer again, then a different object with the same GUID. Both are recognised as
  // present, so the count, the change callback and the environment each register one add.
  list.AddTypeLib(other.Get());
  list.AddTypeLib(OtherLibrary().Get());  // another object of the same library
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(environment->Heard.size(), 1u);
  EXPECT_EQ(environment->Heard[0], kOtherLib);
  EXPECT_EQ(list.Items(0).Guid(), kOtherLib);
  // The object added first stays in the list; the later duplicate does not replace it.
  EXPECT_EQ(list.Items(0).GetItem(0), static_cast<IUnknown*>(other.Get()));
  EXPECT_THROW(list.Items(0).GetItem(1), Exception);
  EXPECT_THROW(list.Items(1), Exception);

  // An object without type information adds nothing.
  ComPtr<TStranger> stranger = MakeComObject<TStranger>();
  list.AddFromDispatch(stranger.Get());
  EXPECT_EQ(list.Count(), 1);

  // A registered member that is no environment: the library is added, then the add raises.
  RegisterScriptEnvironment(static_cast<IDispatch*>(stranger.Get()));
  EXPECT_THROW(list.AddTypeLib(OwnLibrary().Get()), Exception);
  // The count went from 1 to 2 although the call raised, so an exception from AddTypeLib does not
  // mean that the list is unchanged.
  EXPECT_EQ(list.Count(), 2);
  UnregisterScriptEnvironment(static_cast<IDispatch*>(stranger.Get()));
  UnregisterScriptEnvironment(environment.Get());
  // The count covers all registrations in the process, so it is zero here only if other tests also
  // unregister what they registered.
  EXPECT_EQ(ScriptEnvironmentCount(), 0);
}

TEST_F(OwnLibraryInstalled, EnumExpressionsSearchTheProgramsLibraryFirst) {
  TTypeLibList list;
  // Only the other library goes into the list. The own one is found through the fixture's
  // installation.
  list.AddTypeLib(OtherLibrary().Get());
  struct Case {
    std::string expression;
    bool found;
    int value;
  };
  // The value counts only where found is true; the 0 in the other rows is never compared. With two
  // parts the second is the member, with three the middle one is the qualifier, and a fourth is
  // ignored.
  const std::vector<Case> cases = {
      {"enum.shared", true, 10},           // in both: the program's own library is visited first
      {"enum.qv.shared", true, 10},        // an own qualifier accepts every library, own first
      {"enum.QVDESK.otherOnly", true, 5},  //
      {"enum.OtherLib.shared", true, 20},  // only the library of that name
      {"Enum.otherlib.SHARED", true, 20},  // names in any case
      {"ENUM.otherOnly", true, 5},
      {"enum.qvsuite.clRed", true, 1},
      {"enum.OtherLib.clRed", false, 0},
      {"enum.NoLib.shared", false, 0},
      {"enum.nothing", false, 0},
      {"enum.OtherLib.TKind", false, 0},  // a type, not a member
      {"enum.OtherLib.otherOnly.ignored", true, 5},
  };
  for (const Case& c : cases) {
    Variant value;
    EXPECT_EQ(list.ResolveEnumExpression(c.expression, value), c.found) << c.expression;
    if (c.found) {
      EXPECT_EQ(value.ToInt(), c.value) << c.expression;
    }
  }
  // A wrong prefix, a missing member and a missing prefix are malformed and raise, whereas a
  // well-formed expression that names nothing just returns false.
  for (const char* bad : {"const.shared", "enum", "shared"}) {
    try {
      Variant value;
      list.ResolveEnumExpression(bad, value);
      // Reached only when the call did not raise.
      ADD_FAILURE() << bad;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), std::string("Expression ") + bad + " is invalid for an enum.");
    }
  }
  // Without a qualifier or search-all only the program's own library is searched.
  Variant value;
  EXPECT_FALSE(list.FindConstant("otherOnly", value, "", false));
  EXPECT_TRUE(list.FindConstant("otherOnly", value, "", true));
  // Static, so it needs no list and sees just the installed library.
  EXPECT_TRUE(TTypeLibList::FindOwnConstant("clRed", value, ""));
  EXPECT_EQ(value.ToInt(), 1);
  EXPECT_FALSE(TTypeLibList::FindOwnConstant("otherOnly", value, ""));
}

TEST(TypeLibList, FindsDispinterfacesByName) {
  TTypeLibList list;
  GUID iid;
  VARTYPE vt = VT_EMPTY;
  EXPECT_FALSE(list.FindDispInterface("DLedger", iid, vt));
  // Added first although it has no dispinterface, so the search has to go on to the second
  // library.
  list.AddTypeLib(OwnLibrary().Get());
  list.AddTypeLib(OtherLibrary().Get());
  EXPECT_TRUE(list.FindDispInterface("dledger", iid, vt));
  EXPECT_EQ(iid, kDispatch);
  EXPECT_EQ(vt, VT_DISPATCH);
  EXPECT_FALSE(list.FindDispInterface("TKind", iid, vt));   // an enumeration
  EXPECT_FALSE(list.FindDispInterface("shared", iid, vt));  // a member
  // An overlong name is simply not found; it must not raise.
  EXPECT_FALSE(list.FindDispInterface(std::string(5000, 'x'), iid, vt));
}

TEST(TypeLibList, TheEngineLooksUpTypesEnumerationsAndConstantsInItsList) {
  TOvraEngineCore engine;
  // The library has to be in the list before a script compiles, because enum expressions are
  // resolved then: the unknown member below already fails in Compile.
  engine.TypeLibs.AddTypeLib(OtherLibrary().Get());
  struct Case {
    const char* text;
    int expected;
  };
  for (const Case& c : std::vector<Case>{
           {"Result := enum.OtherLib.shared", 20}, {"Result := ENUM.otherOnly + 1", 6}, {"Result := otherOnly", 5}}) {
    ComPtr<TOvraScript> script = MakeComObject<TOvraScript>(engine, c.text);
    // A script that failed to compile is not invoked; the assertion ends the test with the syntax
    // error.
    ASSERT_TRUE(script->Compile(0, "", true)) << c.text << ": " << script->SyntaxErrorText();
    DISPPARAMS none;
    Variant result;
    EXCEPINFO info;
    ASSERT_EQ(script->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, &info, nullptr), S_OK)
        << c.text << ": " << info.bstrDescription.view();
    EXPECT_EQ(result.ToInt(), c.expected) << c.text;
  }
  ComPtr<TOvraScript> unknown = MakeComObject<TOvraScript>(engine, "Result := enum.OtherLib.nothing");
  EXPECT_FALSE(unknown->Compile(0, "", false));
  // Declarations of the engine's tables find dispinterfaces by name.
  TSymbol* d = engine.Globals.Add(0, "d", "~dledger");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->VarType(), VT_DISPATCH);
  // An unknown dispinterface after "~" gives a null symbol instead of one with a default type.
  EXPECT_EQ(engine.Globals.Add(0, "e", "~DNothing"), nullptr);
}

void AddKey(const std::string& key) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  // A failed assertion leaves only this helper; the calling test carries on.
  ASSERT_TRUE(registry.OpenKey(key, true)) << key;
}

TEST(TypeLibList, FindsTheNewestRegisteredVersionByNumber) {
  testing_support::UseOwnRegistry();
  const std::string guid = "{7D0B5A10-3C2E-4F61-9A8B-1E2D3C4B5A21}";
  const std::string base = "TypeLib\\" + guid + "\\";
  struct Case {
    std::vector<std::string> keys;  // below the library's key
    bool found;
    WORD major, minor;
    LCID lcid;
  };
  // Version parts and locales are read as hexadecimal: "a.0" is 10.0 and "409" is 1033. The newest
  // version is chosen before its files are looked at, so a.0 with only win64 is not found even
  // though 9.0 has win32.
  const std::vector<Case> cases = {
      {{"9.0\\0\\win32", "a.0\\0\\win32"}, true, 10, 0, 0},  // 10.0 beats 9.0
      {{"1.9\\0\\win32", "1.a\\0\\win32"}, true, 1, 10, 0},  // so does 1.10 over 1.9
      {{"2.0\\409\\win32", "2.0\\9\\win32"}, true, 2, 0, 1033},
      {{"2.0\\9\\win32"}, true, 2, 0, 9},
      {{"2.0\\7\\win32"}, false, 0, 0, 0},                   // no locale of ours
      {{"a.0\\0\\win64", "9.0\\0\\win32"}, false, 0, 0, 0},  // the newest has no win32 file
      {{"x.y\\0\\win32"}, false, 0, 0, 0},                   // not hexadecimal
      {{"3\\0\\win32"}, false, 0, 0, 0},                     // no minor part
      {{}, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Each case needs a registry without the keys of the one before. If "2.0\409" were still
    // there, the next case would yield 1033 instead of 9.
    testing_support::UseOwnRegistry();
    // The library's own key is made even when a case lists no versions, so the last row tests a
    // registered GUID with nothing below it.
    AddKey("TypeLib\\" + guid);
    for (const std::string& key : c.keys) AddKey(base + key);
    GUID out;
    WORD major = 0, minor = 0;
    // Starts at a value no case expects, so a result of 0 proves that the function stored the
    // locale.
    LCID lcid = 77;
    std::string version;
    const std::string label = c.keys.empty() ? "(none)" : c.keys[0];
    ASSERT_EQ(FindRegisteredTypeLib(guid, out, major, minor, lcid, version), c.found) << label;
    if (!c.found) continue;
    EXPECT_EQ(GuidToString(out), guid);
    EXPECT_EQ(major, c.major) << label;
    EXPECT_EQ(minor, c.minor) << label;
    EXPECT_EQ(lcid, c.lcid) << label;
  }
  GUID out;
  WORD major, minor;
  LCID lcid;
  std::string version;
  // Text that is no GUID returns false without raising. The outputs may stay uninitialised because
  // only the result is read.
  EXPECT_FALSE(FindRegisteredTypeLib("{not a guid}", out, major, minor, lcid, version));
  TTypeLibList list;
  try {
    // Unlike FindRegisteredTypeLib, which returns false, LoadRegistered raises when nothing is
    // registered, with the GUID in the message.
    list.LoadRegistered("{00000000-0000-0000-0000-0000000000AA}");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TypeLib with GUID {00000000-0000-0000-0000-0000000000AA} was not found.");
  }
}

TEST(TypeLibList, LoadsARegisteredLibraryOnce) {
  testing_support::UseOwnRegistry();
  const char* tmp = std::getenv("TMPDIR");
  // The process id keeps test processes running side by side from writing the same file.
  const std::string path = std::string(tmp ? tmp : "/tmp") + "/other-" + std::to_string(::getpid()) + ".qvtlb";
  {
    // Copied by value, because the temporary library is released at the end of this statement.
    TTypeLibData data = *TypeLibDataOf(OtherLibrary().Get());
    const std::vector<std::uint8_t> bytes = WriteTypeLibImage(data);
    // The stream is a temporary, so the file is flushed and closed before LoadTypeLib reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ComPtr<ITypeLib> file;
  ASSERT_EQ(LoadTypeLib(path, file.Put()), S_OK);
  ASSERT_EQ(RegisterTypeLib(file.Get(), path), S_OK);
  ComPtr<TRecordingEnvironment> environment = MakeComObject<TRecordingEnvironment>();
  RegisterScriptEnvironment(environment.Get());
  TTypeLibList list;
  list.LoadRegistered(GuidToString(kOtherLib));
  list.LoadRegistered(GuidToString(kOtherLib));
  // Built in memory and not loaded from the file, yet it counts as the same library because its
  // GUID matches.
  list.AddTypeLib(OtherLibrary().Get());
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(environment->Heard.size(), 1u);
  UnregisterScriptEnvironment(environment.Get());
  std::remove(path.c_str());
}

}  // namespace
}  // namespace qv
