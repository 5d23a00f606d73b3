// The in-process server path end to end: registration by the server itself, creation by ProgID,
// calls by name through IDispatch, unloading, unregistration, and the failures on the way.

#include "platform/com/com_server.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registration.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"
#include "tests/platform/com/own_registry.h"
#include "tests/platform/com/test_server/test_server_ids.h"

namespace qv {
namespace {

using test_server::kCalculatorClsid;

// Calls one export of a library the way a registration tool does.
HRESULT CallExport(const char* path, const char* name) {
  // RTLD_NOW makes an unresolved symbol fail here, as E_FAIL, instead of in the middle of the
  // export. RTLD_LOCAL keeps the library's symbols from serving other libraries.
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) return E_FAIL;
  // A name the library does not export gives null here, which becomes E_FAIL without a call.
  auto proc = reinterpret_cast<DllRegisterServerProc>(dlsym(handle, name));
  const HRESULT hr = proc ? proc() : E_FAIL;
  // Closed after the call, because proc points into the library. This gives back the reference
  // dlopen took above, so a copy that COM has loaded stays.
  dlclose(handle);
  return hr;
}

// Whether the dynamic loader keeps the library once loaded: it never unloads one that defines a
// GNU-unique symbol, which unoptimised builds of the C++ library's templates produce.
bool LoaderPinsLibrary(const char* path) {
  // The answer is read from the file's own symbol table, so asking does not load the library and
  // change what the test measures.
  std::ifstream file(path, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (image.size() < sizeof(Elf64_Ehdr)) return false;
  Elf64_Ehdr header;
  // The headers are copied out with memcpy, since bytes inside a string need not be aligned for
  // the ELF structures.
  std::memcpy(&header, image.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return false;
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    // The step between section headers is the size stated in the file, not sizeof section. A
    // header that would end beyond the file ends the search with false.
    const std::size_t at = header.e_shoff + std::size_t{i} * header.e_shentsize;
    if (at + sizeof section > image.size()) return false;
    std::memcpy(&section, image.data() + at, sizeof section);
    // The dynamic table is the one the loader works from. An entry size of zero is passed over
    // because the loop below would then never advance.
    if (section.sh_type != SHT_DYNSYM || section.sh_entsize == 0) continue;
    // An entry must fit both in its section and in the file, so a section size larger than the
    // file cannot lead to a read past the image.
    for (std::size_t offset = section.sh_offset; offset + sizeof(Elf64_Sym) <= section.sh_offset + section.sh_size &&
                                                 offset + sizeof(Elf64_Sym) <= image.size();
         offset += section.sh_entsize) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, image.data() + offset, sizeof symbol);
      // An undefined symbol is a reference to another library's definition, so it does not count
      // as defined here.
      if (ELF64_ST_BIND(symbol.st_info) == STB_GNU_UNIQUE && symbol.st_shndx != SHN_UNDEF) return true;
    }
  }
  return false;
}

// RTLD_NOLOAD gives a handle when the library is already in the process and never loads it. That
// handle is still a counted reference and must be closed, or the question itself would keep the
// server loaded.
bool ServerLoaded() {
  void* handle = dlopen(QV_TEST_SERVER_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// Reads one value below HKEY_CLASSES_ROOT. A missing key gives the text "<no key>", so the tests
// can tell it from a key whose value is empty.
std::string ReadClassesRoot(const std::string& key, const std::string& name = "") {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  if (!registry.OpenKeyReadOnly(key)) return "<no key>";
  return registry.ReadString(name);
}

// The description of this thread's error info, taking it; "" when there is none.
std::string TakeErrorDescription() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK) return {};
  std::string text;
  info->GetDescription(&text);
  return text;
}

// A failed lookup is recorded with the name, but the test goes on, because EXPECT_EQ does not stop
// it.
DISPID IdOf(IDispatch* object, const std::string& name) {
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK) << name;
  return id;
}

// Invokes a method with arguments given first to last (they are passed last first).
HRESULT CallMethod(IDispatch* object, DISPID id, std::vector<Variant> args, Variant* result, UINT* arg_err = nullptr,
                   EXCEPINFO* excep_info = nullptr) {
  // The list was passed by value, so reversing it leaves the caller's arguments alone: {10, 3}
  // becomes rgvarg[0] = 3 and rgvarg[1] = 10.
  std::reverse(args.begin(), args.end());
  // No argument is named. The params point into args, which lives until Invoke has returned.
  DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  return object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, excep_info, arg_err);
}

// Each test starts with the calculator server registered by its own export, and ends with it
// unregistered and given the chance to unload.
class ComServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Comes before the registration, so that the server's keys go into the registry selected here.
    testing_support::UseOwnRegistry();
    ASSERT_EQ(CallExport(QV_TEST_SERVER_PATH, "DllRegisterServer"), S_OK);
  }
  void TearDown() override {
    // The result is ignored, because a test may already have unregistered the server itself.
    CallExport(QV_TEST_SERVER_PATH, "DllUnregisterServer");
    // Asks for the unload between tests, so a library no longer in use is not carried over into
    // the next one.
    CoFreeUnusedLibraries();
  }
};

// Follows the links in both directions: from the class id to its library and ProgIDs, and from
// each ProgID back to the class id. CurVer ties the version-independent name to the versioned one.
TEST_F(ComServerTest, RegistersWithTheOriginalLayout) {
  const std::string clsid = GuidToString(kCalculatorClsid);
  EXPECT_EQ(ReadClassesRoot("CLSID\\" + clsid + "\\InprocServer32"), QV_TEST_SERVER_PATH);
  EXPECT_EQ(ReadClassesRoot("CLSID\\" + clsid + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(ReadClassesRoot("CLSID\\" + clsid + "\\ProgID"), "QvTest.Calculator.1");
  EXPECT_EQ(ReadClassesRoot("CLSID\\" + clsid + "\\VersionIndependentProgID"), "QvTest.Calculator");
  EXPECT_EQ(ReadClassesRoot("QvTest.Calculator.1\\CLSID"), clsid);
  EXPECT_EQ(ReadClassesRoot("QvTest.Calculator\\CLSID"), clsid);
  EXPECT_EQ(ReadClassesRoot("QvTest.Calculator\\CurVer"), "QvTest.Calculator.1");

  std::string prog_id;
  ASSERT_EQ(ProgIDFromCLSID(kCalculatorClsid, &prog_id), S_OK);
  EXPECT_EQ(prog_id, "QvTest.Calculator.1");
  // Both forms of the name are tried in other letter cases, since ProgIDs are looked up without
  // regard to case.
  for (const char* name : {"QvTest.Calculator", "qvtest.calculator.1", "QVTEST.CALCULATOR"}) {
    CLSID found;
    ASSERT_EQ(CLSIDFromProgID(name, &found), S_OK) << name;
    EXPECT_EQ(found, kCalculatorClsid) << name;
  }
}

TEST_F(ComServerTest, CreatedByProgIDAndCalledByName) {
  ComPtr<IDispatch> calculator = CreateOleObject("QvTest.Calculator");
  ASSERT_TRUE(calculator);
  EXPECT_TRUE(ServerLoaded());

  // Arguments travel last first: Subtract(10, 3) is 7, not -7.
  Variant result;
  // The name is in capitals here and "Subtract" in the next test, and both must be found.
  // CallMethod turns {10, 3} around, so the server has to take its first operand from the last
  // index.
  ASSERT_EQ(CallMethod(calculator.Get(), IdOf(calculator.Get(), "SUBTRACT"), {10, 3}, &result), S_OK);
  EXPECT_EQ(result.ToDouble(), 7.0);

  // A property put names its value DISPID_PROPERTYPUT; a get reads it back.
  const DISPID total = IdOf(calculator.Get(), "total");
  Variant value(12.5);
  DISPID put_id = DISPID_PROPERTYPUT;
  // One argument and one named argument: put_id says that rgvarg[0] is the new value.
  DISPPARAMS put{&value, &put_id, 1, 1};
  ASSERT_EQ(calculator->Invoke(total, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
  DISPPARAMS none{};
  ASSERT_EQ(calculator->Invoke(total, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.ToDouble(), 12.5);

  // A put without the named value is refused, with error info.
  DISPPARAMS unnamed{&value, nullptr, 1, 0};
  // The value is the same as in the put that worked; what differs is that cNamedArgs is 0.
  EXPECT_EQ(calculator->Invoke(total, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &unnamed, nullptr, nullptr, nullptr),
            DISP_E_PARAMNOTFOUND);
  EXPECT_FALSE(TakeErrorDescription().empty());
}

TEST_F(ComServerTest, BadCallsGiveClearCodesAndErrorInfo) {
  ComPtr<IDispatch> calculator = CreateOleObject("QvTest.Calculator.1");
  ASSERT_TRUE(calculator);
  const DISPID subtract = IdOf(calculator.Get(), "Subtract");
  Variant result;

  std::string unknown = "Multiply";
  DISPID id = 0;
  // The id starts at 0, so the check after this one shows that the failed lookup itself wrote
  // DISPID_UNKNOWN.
  EXPECT_EQ(calculator->GetIDsOfNames(GUID_NULL, &unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);

  // The description is taken right after the failure, which also empties the slot before the next
  // case.
  EXPECT_EQ(CallMethod(calculator.Get(), subtract, {1}, &result), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(TakeErrorDescription(), "Two arguments are expected");

  // The first argument is wrong: it sits at rgvarg index 1.
  UINT arg_err = 99;
  // Reversed, the arguments are {1, "abc"}, which puts the bad one at index 1. Since arg_err
  // starts at 99, the 1 must come from Invoke.
  EXPECT_EQ(CallMethod(calculator.Get(), subtract, {"abc", 1}, &result, &arg_err), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(arg_err, 1u);
  EXPECT_FALSE(TakeErrorDescription().empty());

  EXCEPINFO excep;
  // An error inside the method comes back as DISP_E_EXCEPTION, with the actual reason,
  // DISP_E_DIVBYZERO, in scode.
  EXPECT_EQ(CallMethod(calculator.Get(), IdOf(calculator.Get(), "Divide"), {1, 0}, &result, nullptr, &excep),
            DISP_E_EXCEPTION);
  EXPECT_EQ(excep.bstrDescription.view(), "Division by zero");
  EXPECT_EQ(excep.scode, DISP_E_DIVBYZERO);

  // Error info set inside the server library is seen by its caller: one slot per thread.
  ComPtr<ISupportErrorInfo> support = calculator.As<ISupportErrorInfo>();
  ASSERT_TRUE(support);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IDispatch::kIID), S_OK);
  // No EXCEPINFO is passed here: the method's own E_FAIL is the result, and its text is read from
  // the thread's error info.
  EXPECT_EQ(CallMethod(calculator.Get(), IdOf(calculator.Get(), "Refuse"), {}, &result), E_FAIL);
  EXPECT_EQ(TakeErrorDescription(), test_server::kRefusalText);
  EXPECT_EQ(TakeErrorDescription(), "");  // taking it cleared the slot
}

// The factory, the object and the server lock are let go one after another, with an attempt to
// unload after each stage, to show that an object or a lock alone is enough to keep the library.
TEST_F(ComServerTest, LibraryStaysLoadedWhileObjectsOrLocksLive) {
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(kCalculatorClsid, CLSCTX_INPROC_SERVER, IClassFactory::kIID, factory.PutVoid()), S_OK);
  ComPtr<IUnknown> object;
  ASSERT_EQ(factory->CreateInstance(nullptr, IUnknown::kIID, object.PutVoid()), S_OK);
  ComPtr<IUnknown> aggregated;
  ComPtr<IUnknown> outer = object;
  // A non-null outer object asks for aggregation, which this factory refuses, leaving the result
  // pointer null.
  EXPECT_EQ(factory->CreateInstance(outer.Get(), IUnknown::kIID, aggregated.PutVoid()), CLASS_E_NOAGGREGATION);
  EXPECT_FALSE(aggregated);
  // outer is a second reference to the same object. If it were kept, clearing object below would
  // not destroy it, and the lock would not be tested alone.
  outer = nullptr;
  ASSERT_EQ(factory->LockServer(true), S_OK);
  factory = nullptr;

  CoFreeUnusedLibraries();
  EXPECT_TRUE(ServerLoaded()) << "an object lives";
  // The last reference to the object goes here, so the lock is all that still holds the library.
  object = nullptr;
  CoFreeUnusedLibraries();
  EXPECT_TRUE(ServerLoaded()) << "the server is locked";

  // The lock counts for the whole server and not for the factory it was taken through, so a newly
  // fetched factory can undo it.
  ASSERT_EQ(CoGetClassObject(kCalculatorClsid, CLSCTX_INPROC_SERVER, IClassFactory::kIID, factory.PutVoid()), S_OK);
  ASSERT_EQ(factory->LockServer(false), S_OK);
  factory = nullptr;
  CoFreeUnusedLibraries();
  // With a pinned library dlclose leaves it in memory whatever COM does, so the check would fail
  // for a reason outside the code under test.
  if (LoaderPinsLibrary(QV_TEST_SERVER_PATH))
    std::cerr << "The loader keeps the test server once loaded; its unloading is not checked\n";
  else
    EXPECT_FALSE(ServerLoaded());

  // Loaded again on the next use.
  EXPECT_TRUE(CreateComObject(kCalculatorClsid));
  // The created object is already destroyed at this point. The library stays until the next
  // CoFreeUnusedLibraries, because releasing the last object does not unload it.
  EXPECT_TRUE(ServerLoaded());
}

TEST_F(ComServerTest, UnregisteredClassIsNoLongerCreatable) {
  // Undoes what SetUp registered; the checks below then look for what is left under the class id
  // and under the ProgID.
  ASSERT_EQ(CallExport(QV_TEST_SERVER_PATH, "DllUnregisterServer"), S_OK);
  EXPECT_EQ(ReadClassesRoot("CLSID\\" + GuidToString(kCalculatorClsid)), "<no key>");
  EXPECT_EQ(ReadClassesRoot("QvTest.Calculator"), "<no key>");
  ComPtr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(kCalculatorClsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::kIID, object.PutVoid()),
            REGDB_E_CLASSNOTREG);
  EXPECT_NE(TakeErrorDescription().find("not registered"), std::string::npos);
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID("QvTest.Calculator", &clsid), CO_E_CLASSSTRING);
  // CreateOleObject reports failure by throwing, where the calls above return a code. Reaching the
  // line after it means that the object was created after all.
  try {
    CreateOleObject("QvTest.Calculator");
    ADD_FAILURE() << "created an unregistered class";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), CO_E_CLASSSTRING);
    EXPECT_NE(e.Message().find("QvTest.Calculator"), std::string::npos);
  }
}

// A stand-in class of this program, told apart from the server's by its error info answer.
class TLocalCalculator : public TComObject<ISupportErrorInfo> {
public:
  // The server's object answers S_OK for IDispatch, so S_FALSE identifies this class.
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_FALSE; }
};

TEST_F(ComServerTest, ClassesRegisteredInProcessComeFirst) {
  ComPtr<TComObjectFactory> local = TComObjectFactory::For<TLocalCalculator>(kCalculatorClsid, "", "local");
  DWORD cookie = 0;
  // The server's registry entry from SetUp is still there, so both could serve this class id.
  // Multiple use lets one registration serve more than one creation.
  ASSERT_EQ(CoRegisterClassObject(kCalculatorClsid, static_cast<IClassFactory*>(local.Get()), CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  // Creates an object by class id and returns its answer: S_FALSE from the local class, S_OK from
  // the server, E_FAIL when nothing was created.
  auto answer = [] {
    ComPtr<ISupportErrorInfo> object;
    EXPECT_EQ(
        CoCreateInstance(kCalculatorClsid, nullptr, CLSCTX_INPROC_SERVER, ISupportErrorInfo::kIID, object.PutVoid()),
        S_OK);
    return object ? object->InterfaceSupportsErrorInfo(IDispatch::kIID) : E_FAIL;
  };
  EXPECT_EQ(answer(), S_FALSE);
  EXPECT_EQ(answer(), S_FALSE);  // multiple use
  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  // A cookie is good for one revocation; the second is refused.
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
  EXPECT_EQ(answer(), S_OK);  // the registry's server again
}

// Writes a class entry by hand, as a damaged or hostile registry might hold it.
void WriteServerPath(REFCLSID clsid, const std::string& path) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  // The true argument creates the key when it is missing. A failed ASSERT here leaves this helper,
  // not the test that called it.
  ASSERT_TRUE(registry.OpenKey("CLSID\\" + GuidToString(clsid) + "\\InprocServer32", true));
  registry.WriteString("", path);
}

TEST(ComActivation, LibrariesThatAreNoServersAreRefused) {
  testing_support::UseOwnRegistry();
  const std::string text_file = std::string(getenv("HOME")) + "/not-a-library.so";
  std::ofstream(text_file) << "not a library\n";
  // Each case pairs a path with its code and a part of its description. The first two share a
  // code, so the text tells a library without the export from a file the loader rejects.
  const struct {
    std::string path;
    HRESULT expected;
    const char* text;
  } cases[] = {
      {QV_TEST_NO_EXPORTS_PATH, CO_E_ERRORINDLL, "does not export DllGetClassObject"},
      {text_file, CO_E_ERRORINDLL, "cannot be loaded"},
      {"/nonexistent/libnothing.so", CO_E_DLLNOTFOUND, "does not exist"},
      {"libqv_test_server.so", REGDB_E_INVALIDVALUE, "not an absolute path"},
      {"./libqv_test_server.so", REGDB_E_INVALIDVALUE, "not an absolute path"},
  };
  for (const auto& c : cases) {
    // A new class id for each case keeps an entry from an earlier one from answering.
    const CLSID clsid = NewGuid();
    WriteServerPath(clsid, c.path);
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::kIID, object.PutVoid()), c.expected) << c.path;
    EXPECT_FALSE(object);
    EXPECT_NE(TakeErrorDescription().find(c.text), std::string::npos) << c.path;
  }

  // The same rule holds when registering: a relative path is refused with E_INVALIDARG before any
  // activation is tried.
  TInprocServerEntry relative;
  relative.clsid = NewGuid();
  relative.library_path = "libqv_test_server.so";
  EXPECT_EQ(RegisterInprocServer(relative), E_INVALIDARG);
  EXPECT_NE(TakeErrorDescription().find("not absolute"), std::string::npos);
}

TEST(ComActivation, MalformedClassTextsAndUnknownProgIDs) {
  testing_support::UseOwnRegistry();
  // The first text is one digit short and the second ends in G, which is no hex digit. The later
  // ones are not in the form of a class id at all.
  for (const char* text : {"{6B1D4A10-5C2E-4F7A-9C11-0D5A7E3B2C0}", "{6B1D4A10-5C2E-4F7A-9C11-0D5A7E3B2C0G}", "{", "",
                           "No.Such.Class", "CLSID", "a\\b", "QvTest\x01"}) {
    // Starts as a real class id, so GUID_NULL afterwards shows that a failure overwrites the
    // output.
    CLSID clsid = kCalculatorClsid;
    EXPECT_EQ(CLSIDFromString(text, &clsid), CO_E_CLASSSTRING) << text;
    EXPECT_EQ(clsid, GUID_NULL);
    EXPECT_NE(TakeErrorDescription().find("Invalid class string"), std::string::npos) << text;
  }
  CLSID clsid;
  // The same id in lower case is accepted.
  ASSERT_EQ(CLSIDFromString("{6b1d4a10-5c2e-4f7a-9c11-0d5a7e3b2c01}", &clsid), S_OK);
  EXPECT_EQ(clsid, kCalculatorClsid);
  std::string prog_id;
  EXPECT_EQ(ProgIDFromCLSID(NewGuid(), &prog_id), REGDB_E_CLASSNOTREG);
}

TEST(ComActivation, VersionIndependentProgIDFollowsCurVer) {
  testing_support::UseOwnRegistry();
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  const CLSID clsid = NewGuid();
  // One registry object opens several keys in turn, so each path starts with a backslash to count
  // from the root and not from the key opened before.
  ASSERT_TRUE(registry.OpenKey("\\QvTest.Versioned.2\\CLSID", true));
  registry.WriteString("", GuidToString(clsid));
  ASSERT_TRUE(registry.OpenKey("\\QvTest.Versioned\\CurVer", true));
  registry.WriteString("", "QvTest.Versioned.2");
  // A CurVer loop ends as an unknown class instead of hanging.
  ASSERT_TRUE(registry.OpenKey("\\QvTest.Loop\\CurVer", true));
  registry.WriteString("", "QvTest.Loop");
  registry.CloseKey();

  CLSID found;
  // QvTest.Versioned has no CLSID key of its own here: its CurVer leads to QvTest.Versioned.2,
  // whose CLSID key holds the id.
  ASSERT_EQ(CLSIDFromProgID("QvTest.Versioned", &found), S_OK);
  EXPECT_EQ(found, clsid);
  EXPECT_EQ(CLSIDFromProgID("QvTest.Loop", &found), CO_E_CLASSSTRING);

  ASSERT_TRUE(registry.OpenKey("\\QvTest.Broken\\CLSID", true));
  registry.WriteString("", "not a guid");
  EXPECT_EQ(CLSIDFromProgID("QvTest.Broken", &found), CO_E_CLASSSTRING);
  // The code is the same as for an unknown name, so the description is what shows that the entry
  // exists but cannot be read.
  EXPECT_NE(TakeErrorDescription().find("malformed"), std::string::npos);
}

}  // namespace
}  // namespace qv
