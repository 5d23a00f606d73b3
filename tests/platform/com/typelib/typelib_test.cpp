#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/class_info.h"
#include "platform/com/class_registry_access.h"
#include "platform/com/error_info.h"
#include "platform/com/typelib/create_type_lib.h"
#include "platform/com/typelib/dual_dispatch.h"
#include "platform/com/typelib/module_section.h"
#include "platform/com/typelib/type_lib.h"
#include "platform/com/typelib/type_lib_data.h"
#include "platform/com/typelib/type_lib_file.h"
#include "platform/registry/registry.h"
#include "tests/platform/com/own_registry.h"
#include "tests/platform/com/typelib/audit.h"
#include "tests/platform/com/typelib/ledger.h"

namespace qv {
namespace {

using qvtest::ILedger;

class TLedgerObject : public TDualDispatch<ILedger, qvtest::ICounter> {
public:
  HRESULT Add(const BStr& matter, std::int32_t minutes, qvtest::TBilling billing, std::int32_t* total) override {
    last_matter = matter.str();
    last_billing = billing;
    sum += minutes;
    *total = sum;
    return S_OK;
  }
  HRESULT get_Name(BStr* value) override {
    *value = name;
    return S_OK;
  }
  HRESULT put_Name(const BStr& value) override {
    name = value.str();
    return S_OK;
  }
  HRESULT Split(const BStr& text, BStr* head, const Variant& separator, Variant* rest) override {
    ++split_calls;
    const std::string sep = separator.IsMissing() ? "," : separator.ToString();
    const std::string t = text.str();
    const auto at = t.find(sep);
    *head = t.substr(0, at);
    *rest = at == std::string::npos ? Variant() : Variant(t.substr(at + sep.size()));
    return S_OK;
  }
  HRESULT Fail(std::int32_t code) override {
    if (code == 1) throw Exception("The matter is closed");
    if (code == 3) return E_INVALIDARG;  // a failure without error info
    return SetComError(E_ACCESSDENIED, "QvLedger.Ledger", "No right to the ledger");
  }
  HRESULT get_Rate(std::int32_t year, double* rate) override {
    *rate = year == 2026 ? rate_2026 : 0;
    return S_OK;
  }
  HRESULT put_Rate(std::int32_t year, double rate) override {
    if (year == 2026) rate_2026 = rate;
    return S_OK;
  }
  HRESULT Twice(std::int32_t value, std::int32_t* result) override {
    *result = value * 2;
    return S_OK;
  }
  HRESULT Parent(ILedger** parent) override {
    *parent = this;
    AddRef();
    return S_OK;
  }
  HRESULT Next(std::int32_t* value) override {
    *value = ++counter;
    return S_OK;
  }
  HRESULT Reset() override {
    counter = 0;
    return S_OK;
  }

  std::string last_matter, name;
  qvtest::TBilling last_billing = qvtest::blFixed;
  std::int32_t sum = 0, counter = 0, split_calls = 0;
  double rate_2026 = 0;
};

// Arguments of a call, given first to last (stored last first, as DISPPARAMS wants).
struct TCall {
  std::vector<Variant> args;
  std::vector<DISPID> named;
  DISPPARAMS params;

  TCall(std::vector<Variant> given, std::vector<DISPID> names = {}) : named(std::move(names)) {
    args.assign(given.rbegin(), given.rend());
    params.rgvarg = args.data();
    params.cArgs = static_cast<UINT>(args.size());
    params.rgdispidNamedArgs = named.data();
    params.cNamedArgs = static_cast<UINT>(named.size());
  }
};

DISPID IdOf(IDispatch* d, std::vector<std::string> names, std::vector<DISPID>* params = nullptr) {
  std::vector<DISPID> ids(names.size());
  EXPECT_EQ(d->GetIDsOfNames(GUID_NULL, names.data(), static_cast<UINT>(names.size()), 0, ids.data()), S_OK);
  if (params) params->assign(ids.begin() + 1, ids.end());
  return ids[0];
}

std::string LibraryFile() { return QV_LEDGER_TYPELIB_FILE; }

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string TempPath(const std::string& name) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const auto dir = std::filesystem::temp_directory_path() / ("qv-typelib-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return (dir / (std::string(test->name()) + "-" + name)).string();
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool KeyExists(const std::string& key) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  return registry.KeyExists(key);
}

std::string TakeErrorText() {
  ComPtr<IErrorInfo> info;
  std::string text;
  if (GetErrorInfo(0, info.Put()) == S_OK) info->GetDescription(&text);
  return text;
}

TEST(GeneratedLibrary, ObjectCalledThroughItsVtableAndByName) {
  auto object = MakeComObject<TLedgerObject>();
  ILedger* ledger = object.Get();
  std::int32_t total = 0;
  ASSERT_EQ(ledger->Add("M-1", 30, qvtest::blFixed, &total), S_OK);
  EXPECT_EQ(total, 30);

  ComPtr<IDispatch> d(static_cast<IDispatch*>(static_cast<ILedger*>(object.Get())));
  std::vector<DISPID> params;
  const DISPID add = IdOf(d.Get(), {"add", "Minutes", "MATTER"}, &params);
  EXPECT_EQ(add, 1);
  EXPECT_EQ(params, (std::vector<DISPID>{1, 0}));

  // Named arguments in any order (the ids name rgvarg entries, the last given first); the billing
  // takes its default.
  TCall named({Variant(15), Variant("M-2")}, {0, 1});
  Variant result;
  ASSERT_EQ(d->Invoke(add, GUID_NULL, 0, DISPATCH_METHOD, &named.params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.lVal(), 45);
  EXPECT_EQ(object->last_matter, "M-2");
  EXPECT_EQ(object->last_billing, qvtest::blHourly);

  // Positional, with a text converted to the declared number and an enumeration value.
  TCall positional({Variant("M-3"), Variant("5"), Variant(5)});
  ASSERT_EQ(d->Invoke(add, GUID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &positional.params, &result, nullptr,
                      nullptr),
            S_OK);
  EXPECT_EQ(result.lVal(), 50);
  EXPECT_EQ(object->last_billing, qvtest::blContingent);

  // Property put and get.
  const DISPID name = IdOf(d.Get(), {"Name"});
  TCall put({Variant("Ledger A")}, {DISPID_PROPERTYPUT});
  ASSERT_EQ(d->Invoke(name, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &put.params, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(object->name, "Ledger A");
  TCall get({});
  ASSERT_EQ(d->Invoke(name, GUID_NULL, 0, DISPATCH_PROPERTYGET, &get.params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.ToString(), "Ledger A");

  // An indexed property: the value named by DISPID_PROPERTYPUT, the index before it.
  const DISPID rate = IdOf(d.Get(), {"Rate"});
  TCall put_rate({Variant(2026), Variant(1.5)}, {DISPID_PROPERTYPUT});
  ASSERT_EQ(d->Invoke(rate, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &put_rate.params, nullptr, nullptr, nullptr), S_OK);
  TCall get_rate({Variant(2026)});
  ASSERT_EQ(d->Invoke(rate, GUID_NULL, 0, DISPATCH_PROPERTYGET, &get_rate.params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.dblVal(), 1.5);

  // An out parameter written back through its reference; the optional separator omitted, then given.
  const DISPID split = IdOf(d.Get(), {"Split"});
  Variant head;
  TCall split_call({Variant("a,b,c"), Variant::ByRef(&head)});
  ASSERT_EQ(d->Invoke(split, GUID_NULL, 0, DISPATCH_METHOD, &split_call.params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(head.ToString(), "a");
  EXPECT_EQ(result.ToString(), "b,c");
  BStr typed_head;
  TCall split_sep({Variant("a;b"), Variant::ByRef(VT_BSTR, &typed_head), Variant(";")});
  ASSERT_EQ(d->Invoke(split, GUID_NULL, 0, DISPATCH_METHOD, &split_sep.params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(typed_head.str(), "a");
  EXPECT_EQ(result.ToString(), "b");

  // An interface retval comes back as an object.
  TCall parent({});
  ASSERT_EQ(
      d->Invoke(IdOf(d.Get(), {"Parent"}), GUID_NULL, 0, DISPATCH_METHOD, &parent.params, &result, nullptr, nullptr),
      S_OK);
  ASSERT_EQ(result.vt(), VT_DISPATCH);
  EXPECT_TRUE(SameObject(result.pdispVal(), d.Get()));
}

// An interface of another library deriving from ILedger: its dispatch reaches the inherited
// members too.
class TAuditedLedger : public TDualDispatch<qvaudit::IAuditedLedger> {
public:
  HRESULT Audit(qvtest::TBilling billing, BStr* report) override {
    *report = "audited " + std::to_string(static_cast<int>(billing));
    return S_OK;
  }
  HRESULT Add(const BStr&, std::int32_t minutes, qvtest::TBilling, std::int32_t* total) override {
    *total = minutes;
    return S_OK;
  }
  HRESULT get_Name(BStr* value) override {
    *value = "audit";
    return S_OK;
  }
  HRESULT put_Name(const BStr&) override { return S_OK; }
  HRESULT Split(const BStr&, BStr*, const Variant&, Variant*) override { return E_NOTIMPL; }
  HRESULT Fail(std::int32_t) override { return E_FAIL; }
  HRESULT get_Rate(std::int32_t, double* rate) override {
    *rate = 0;
    return S_OK;
  }
  HRESULT put_Rate(std::int32_t, double) override { return S_OK; }
  HRESULT Twice(std::int32_t value, std::int32_t* result) override {
    *result = 2 * value;
    return S_OK;
  }
  HRESULT Parent(ILedger** parent) override {
    *parent = nullptr;
    return S_OK;
  }
};

TEST(GeneratedLibrary, AnImportedBaseInterfaceIsCalledByName) {
  auto object = MakeComObject<TAuditedLedger>();
  ComPtr<IDispatch> d(static_cast<IDispatch*>(static_cast<qvaudit::IAuditedLedger*>(object.Get())));
  TCall twice({Variant(4)});
  Variant result;
  ASSERT_EQ(
      d->Invoke(IdOf(d.Get(), {"Twice"}), GUID_NULL, 0, DISPATCH_METHOD, &twice.params, &result, nullptr, nullptr),
      S_OK);
  EXPECT_EQ(result.lVal(), 8);
  TCall audit({Variant(5)});
  ASSERT_EQ(
      d->Invoke(IdOf(d.Get(), {"Audit"}), GUID_NULL, 0, DISPATCH_METHOD, &audit.params, &result, nullptr, nullptr),
      S_OK);
  EXPECT_EQ(result.ToString(), "audited 5");
  // The base comes from the other library through the registry-free reference to it.
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(d->GetTypeInfo(0, 0, info.Put()), S_OK);
  const TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->cbSizeVft, 17 * sizeof(void*));
}

TEST(GeneratedLibrary, WrongCallsGiveTheirCodes) {
  auto object = MakeComObject<TLedgerObject>();
  ComPtr<IDispatch> d(static_cast<IDispatch*>(static_cast<ILedger*>(object.Get())));
  struct Case {
    const char* what;
    DISPID id;
    WORD flags;
    std::vector<Variant> args;
    std::vector<DISPID> named;
    HRESULT expected;
    UINT arg_err;
  };
  std::int32_t number = 0;
  const std::vector<Case> cases = {
      {"too many arguments", 6, DISPATCH_METHOD, {Variant(1), Variant(2)}, {}, DISP_E_BADPARAMCOUNT, 0},
      {"a required argument missing", 6, DISPATCH_METHOD, {}, {}, DISP_E_PARAMNOTOPTIONAL, 0},
      {"a missing-argument value for a required one",
       6,
       DISPATCH_METHOD,
       {Variant::Missing()},
       {},
       DISP_E_PARAMNOTOPTIONAL,
       0},
      {"a text that is no number, first of three",
       1,
       DISPATCH_METHOD,
       {Variant("M"), Variant("ten"), Variant(0)},
       {},
       DISP_E_TYPEMISMATCH,
       1},
      {"a named argument the member does not have", 6, DISPATCH_METHOD, {Variant(1)}, {7}, DISP_E_PARAMNOTFOUND, 0},
      {"an unknown member", 99, DISPATCH_METHOD, {}, {}, DISP_E_MEMBERNOTFOUND, 0},
      {"a put of a method", 6, DISPATCH_PROPERTYPUT, {Variant(1)}, {DISPID_PROPERTYPUT}, DISP_E_MEMBERNOTFOUND, 0},
      {"an out argument given by value", 3, DISPATCH_METHOD, {Variant("a,b"), Variant(1)}, {}, DISP_E_TYPEMISMATCH, 0},
      {"an out text given as a reference to a number",
       3,
       DISPATCH_METHOD,
       {Variant("a,b"), Variant::ByRef(VT_I4, &number)},
       {},
       DISP_E_TYPEMISMATCH,
       0},
      {"an out text given as a reference to nothing",
       3,
       DISPATCH_METHOD,
       {Variant("a,b"), Variant::ByRef(VT_BSTR, nullptr), Variant(",")},
       {},
       DISP_E_TYPEMISMATCH,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TCall call(c.args, c.named);
    UINT arg_err = 99;
    Variant result;
    EXPECT_EQ(d->Invoke(c.id, GUID_NULL, 0, c.flags, &call.params, &result, nullptr, &arg_err), c.expected);
    if (c.expected == DISP_E_TYPEMISMATCH || c.expected == DISP_E_PARAMNOTFOUND) {
      EXPECT_EQ(arg_err, c.arg_err);
    }
  }
  // No refused call reached the member.
  EXPECT_EQ(object->split_calls, 0);
}

TEST(GeneratedLibrary, FailuresBecomeExceptionRecords) {
  auto object = MakeComObject<TLedgerObject>();
  ComPtr<IDispatch> d(static_cast<IDispatch*>(static_cast<ILedger*>(object.Get())));
  for (const auto& [code, text, scode] : std::vector<std::tuple<int, std::string, HRESULT>>{
           {1, "The matter is closed", E_FAIL}, {2, "No right to the ledger", E_ACCESSDENIED}}) {
    TCall call({Variant(code)});
    EXCEPINFO info;
    EXPECT_EQ(d->Invoke(4, GUID_NULL, 0, DISPATCH_METHOD, &call.params, nullptr, &info, nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(info.bstrDescription.str(), text);
    EXPECT_EQ(info.scode, scode);
  }
  // Without an exception record the member's code comes back with its error info.
  TCall call({Variant(2)});
  EXPECT_EQ(d->Invoke(4, GUID_NULL, 0, DISPATCH_METHOD, &call.params, nullptr, nullptr, nullptr), E_ACCESSDENIED);
  EXPECT_EQ(TakeErrorText(), "No right to the ledger");

  // A member failing without error info is described by its own code, not by error info an
  // earlier failure left on the thread.
  TCall bare({Variant(3)});
  SetComError(E_FAIL, "Elsewhere", "An earlier failure");
  EXCEPINFO info;
  EXPECT_EQ(d->Invoke(4, GUID_NULL, 0, DISPATCH_METHOD, &bare.params, nullptr, &info, nullptr), DISP_E_EXCEPTION);
  EXPECT_EQ(info.scode, E_INVALIDARG);
  EXPECT_EQ(info.bstrDescription.str(), HResultText(E_INVALIDARG));
  EXPECT_EQ(info.bstrSource.str(), "ILedger.Fail");
  SetComError(E_FAIL, "Elsewhere", "An earlier failure");
  EXPECT_EQ(d->Invoke(4, GUID_NULL, 0, DISPATCH_METHOD, &bare.params, nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(TakeErrorText(), "");
}

TEST(LibraryFile, WalkedFromTheFile) {
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadTypeLib(LibraryFile(), lib.Put()), S_OK);
  const TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_TRUE(attr->guid == qvtest::LIBID_QvLedger);
  EXPECT_EQ(attr->wMajorVerNum, 10);
  BSTR name, doc;
  ASSERT_EQ(lib->GetDocumentation(-1, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(name.str(), "QvLedger");
  EXPECT_EQ(doc.str(), "Quorvia ledger test library");

  ASSERT_EQ(lib->GetTypeInfoCount(), 6u);
  const std::vector<TYPEKIND> kinds = {TKIND_ENUM,      TKIND_ALIAS,    TKIND_INTERFACE,
                                       TKIND_INTERFACE, TKIND_DISPATCH, TKIND_COCLASS};
  for (UINT i = 0; i < kinds.size(); ++i) {
    TYPEKIND kind;
    ASSERT_EQ(lib->GetTypeInfoType(i, &kind), S_OK);
    EXPECT_EQ(kind, kinds[i]) << i;
  }

  // The enumeration's constants.
  ComPtr<ITypeInfo> billing;
  ASSERT_EQ(lib->GetTypeInfo(0, billing.Put()), S_OK);
  const VARDESC* var = nullptr;
  ASSERT_EQ(billing->GetVarDesc(2, &var), S_OK);
  EXPECT_EQ(var->varkind, VAR_CONST);
  EXPECT_EQ(var->lpvarValue->lVal(), 5);
  EXPECT_EQ(billing->GetVarDesc(3, &var), TYPE_E_ELEMENTNOTFOUND);

  // The alias names a long.
  ComPtr<ITypeInfo> minutes;
  ASSERT_EQ(lib->GetTypeInfo(1, minutes.Put()), S_OK);
  const TYPEATTR* type_attr = nullptr;
  ASSERT_EQ(minutes->GetTypeAttr(&type_attr), S_OK);
  EXPECT_EQ(type_attr->tdescAlias.vt, VT_I4);

  // The dual interface: flags, slots after IDispatch's, parameters, and its base from stdole.
  ComPtr<ITypeInfo> ledger;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(ILedger::kIID, ledger.Put()), S_OK);
  ASSERT_EQ(ledger->GetTypeAttr(&type_attr), S_OK);
  EXPECT_TRUE(type_attr->wTypeFlags & TYPEFLAG_FDUAL);
  EXPECT_EQ(type_attr->cFuncs, 9);
  EXPECT_EQ(type_attr->cbSizeVft, 16 * sizeof(void*));
  const FUNCDESC* func = nullptr;
  ASSERT_EQ(ledger->GetFuncDesc(0, &func), S_OK);
  EXPECT_EQ(func->memid, 1);
  EXPECT_EQ(func->oVft, static_cast<std::int16_t>(7 * sizeof(void*)));
  ASSERT_EQ(func->cParams, 4);
  EXPECT_EQ(func->lprgelemdescParam[2].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
  EXPECT_EQ(func->lprgelemdescParam[2].paramdesc.pparamdescex->varDefaultValue.lVal(), 0);
  EXPECT_EQ(func->lprgelemdescParam[3].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
  EXPECT_EQ(func->lprgelemdescParam[1].tdesc.vt, VT_USERDEFINED);
  ComPtr<ITypeInfo> alias;
  ASSERT_EQ(ledger->GetRefTypeInfo(func->lprgelemdescParam[1].tdesc.hreftype, alias.Put()), S_OK);
  BSTR names[8];
  UINT count = 0;
  ASSERT_EQ(ledger->GetNames(1, names, 8, &count), S_OK);
  ASSERT_EQ(count, 5u);
  EXPECT_EQ(names[0].str(), "Add");
  EXPECT_EQ(names[2].str(), "minutes");
  HREFTYPE base = 0;
  ASSERT_EQ(ledger->GetRefTypeOfImplType(0, &base), S_OK);
  ComPtr<ITypeInfo> dispatch;
  ASSERT_EQ(ledger->GetRefTypeInfo(base, dispatch.Put()), S_OK);
  ASSERT_EQ(dispatch->GetTypeAttr(&type_attr), S_OK);
  EXPECT_TRUE(type_attr->guid == IDispatch::kIID);

  // The class with its source interface.
  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(qvtest::CLSID_Ledger, coclass.Put()), S_OK);
  int flags = 0;
  ASSERT_EQ(coclass->GetImplTypeFlags(2, &flags), S_OK);
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
  ComPtr<ITypeInfo> events;
  ASSERT_EQ(coclass->GetRefTypeOfImplType(2, &base), S_OK);
  ASSERT_EQ(coclass->GetRefTypeInfo(base, events.Put()), S_OK);
  DISPID ids[2];
  const std::string pending[] = {"pending"};
  ASSERT_EQ(events->GetIDsOfNames(pending, 1, ids), S_OK);
  EXPECT_EQ(ids[0], 10);

  // FindName: a name several types hold, and a type name.
  ITypeInfo* found[4] = {};
  MEMBERID found_ids[4];
  USHORT n = 4;
  ASSERT_EQ(lib->FindName("reset", 0, found, found_ids, &n), S_OK);
  ASSERT_EQ(n, 1);
  found[0]->Release();
  n = 4;
  ASSERT_EQ(lib->FindName("Ledger", 0, found, found_ids, &n), S_OK);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(found_ids[0], MEMBERID_NIL);
  found[0]->Release();
}

TEST(LibraryFile, TypeInfoInvokeReachesTheGeneratedTable) {
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadTypeLib(LibraryFile(), lib.Put()), S_OK);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(ILedger::kIID, info.Put()), S_OK);
  auto object = MakeComObject<TLedgerObject>();
  TCall call({Variant(21)});
  Variant result;
  ASSERT_EQ(
      info->Invoke(static_cast<ILedger*>(object.Get()), 6, DISPATCH_METHOD, &call.params, &result, nullptr, nullptr),
      S_OK);
  EXPECT_EQ(result.lVal(), 42);
}

// The library file with other contents, written to a file of the test's own.
std::string WriteVariant(const std::string& name, TTypeLibData data) {
  const std::string path = TempPath(name);
  WriteFile(path, WriteTypeLibImage(data));
  return path;
}

TTypeLibData LedgerData() {
  ComPtr<ITypeLib> lib;
  EXPECT_EQ(LoadTypeLib(LibraryFile(), lib.Put()), S_OK);
  return *TypeLibDataOf(lib.Get());
}

TEST(LibraryRegistry, VersionsLocalesAndUnregistering) {
  testing_support::UseOwnRegistry();
  TTypeLibData data = LedgerData();
  struct Registered {
    WORD major, minor;
    LCID lcid;
    std::string path;
  };
  std::vector<Registered> registered;
  for (const auto& [major, minor, lcid] :
       std::vector<std::tuple<WORD, WORD, LCID>>{{9, 0, 0}, {10, 0, 0}, {1, 9, 0}, {1, 10, 0}, {1, 10, 9}}) {
    data.major = major;
    data.minor = minor;
    data.lcid = lcid;
    const std::string path =
        WriteVariant(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(lcid) + ".qvtlb", data);
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(LoadTypeLib(path, lib.Put()), S_OK);
    ASSERT_EQ(RegisterTypeLib(lib.Get(), path), S_OK);
    registered.push_back({major, minor, lcid, path});
  }
  EXPECT_TRUE(class_registry::ReadDefault("TypeLib\\" + GuidToString(data.guid) + "\\a.0\\0\\win32"));
  EXPECT_EQ(class_registry::ReadDefault("Interface\\" + GuidToString(ILedger::kIID) + "\\TypeLib"),
            GuidToString(data.guid));

  struct Ask {
    WORD major, minor;
    LCID lcid;
    std::string expected;  // the registered file, or "" for not registered
  };
  const std::vector<Ask> asks = {
      {10, 0, 0, registered[1].path},
      {9, 0, 0x409, registered[0].path},
      {1, 0, 0, registered[3].path},
      {1, 10, 0x409, registered[4].path},
      {1, 11, 0, ""},
      {2, 0, 0, ""},
  };
  for (const Ask& a : asks) {
    SCOPED_TRACE(std::to_string(a.major) + "." + std::to_string(a.minor) + " locale " + std::to_string(a.lcid));
    std::string path;
    const HRESULT hr = QueryPathOfRegTypeLib(data.guid, a.major, a.minor, a.lcid, &path);
    if (a.expected.empty()) {
      EXPECT_EQ(hr, TYPE_E_LIBNOTREGISTERED);
      continue;
    }
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(path, a.expected);
  }
  ComPtr<ITypeLib> loaded;
  ASSERT_EQ(LoadRegTypeLib(data.guid, 10, 0, 0x409, loaded.Put()), S_OK);
  const TLIBATTR* attr = nullptr;
  ASSERT_EQ(loaded->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->wMajorVerNum, 10);

  for (const Registered& r : registered) EXPECT_EQ(UnRegisterTypeLib(data.guid, r.major, r.minor, r.lcid), S_OK);
  EXPECT_FALSE(KeyExists("TypeLib\\" + GuidToString(data.guid)));
  EXPECT_FALSE(KeyExists("Interface\\" + GuidToString(ILedger::kIID)));
  EXPECT_EQ(UnRegisterTypeLib(data.guid, 10, 0, 0), TYPE_E_REGISTRYACCESS);
}

TEST(LibraryRegistry, LibrariesDerivingFromEachOtherInARingLoadWithoutEndlessRecursion) {
  testing_support::UseOwnRegistry();
  const GUID libs[2] = {MakeGuid("{4A7C0E21-6B3D-4F59-8E12-9D0C3B7A1F01}"),
                        MakeGuid("{4A7C0E21-6B3D-4F59-8E12-9D0C3B7A1F02}")};
  const GUID iids[2] = {MakeGuid("{4A7C0E21-6B3D-4F59-8E12-9D0C3B7A1F11}"),
                        MakeGuid("{4A7C0E21-6B3D-4F59-8E12-9D0C3B7A1F12}")};
  for (int i = 0; i < 2; ++i) {
    TTypeLibData d;
    d.guid = libs[i];
    d.name = "Ring" + std::to_string(i);
    TTypeData t;
    t.kind = TKIND_INTERFACE;
    t.guid = iids[i];
    t.name = "IRing" + std::to_string(i);
    t.impls = {TImplData{0, 0}};
    d.refs = {TRefData{-1, iids[1 - i], libs[1 - i], 1, 0}};
    d.types.push_back(t);
    const std::string path = WriteVariant("ring" + std::to_string(i) + ".qvtlb", d);
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(LoadTypeLib(path, lib.Put()), S_OK);
    ASSERT_EQ(RegisterTypeLib(lib.Get(), path), S_OK);
  }
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadRegTypeLib(libs[0], 1, 0, 0, lib.Put()), S_OK);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(lib->GetTypeInfo(0, info.Put()), S_OK);
  DISPID id = 0;
  const std::string name[] = {"Nothing"};
  EXPECT_EQ(info->GetIDsOfNames(name, 1, &id), DISP_E_UNKNOWNNAME);
}

// A registered file whose interfaces derive from interfaces of its own library through the
// registry: each type's layout would load the library again, every level for every type.
TEST(LibraryRegistry, ALibraryDerivingFromItselfThroughTheRegistryLoadsAtOnce) {
  testing_support::UseOwnRegistry();
  const GUID lib_guid = MakeGuid("{4A7C0E21-6B3D-4F59-8E12-9D0C3B7A1F21}");
  TTypeLibData d;
  d.guid = lib_guid;
  d.name = "Self";
  auto iid = [](int i) {
    GUID g = MakeGuid("{4A7C0E21-6B3D-4F59-8E12-9D0C3B7A1F30}");
    g.Data4[7] = static_cast<unsigned char>(0x30 + i);
    return g;
  };
  for (int i = 0; i < 6; ++i) {
    TTypeData t;
    t.kind = TKIND_INTERFACE;
    t.guid = iid(i);
    t.name = "ISelf" + std::to_string(i);
    t.impls = {TImplData{static_cast<HREFTYPE>(i), 0}};
    d.refs.push_back(TRefData{-1, iid((i + 1) % 6), lib_guid, 1, 0});
    d.types.push_back(t);
  }
  const std::string path = WriteVariant("self.qvtlb", d);
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadTypeLib(path, lib.Put()), S_OK);
  ASSERT_EQ(RegisterTypeLib(lib.Get(), path), S_OK);
  const auto start = std::chrono::steady_clock::now();
  lib.Reset();
  ASSERT_EQ(LoadRegTypeLib(lib_guid, 1, 0, 0, lib.Put()), S_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(lib->GetTypeInfoCount(), 6u);
}

// A library is read once per image: the same bytes, from the same file or another, answer the
// same object; other bytes (the file rewritten) are read anew.
TEST(LibraryFile, TheSameImageAnswersTheSameLibraryUntilTheFileChanges) {
  TTypeLibData data = LedgerData();
  const std::string path = WriteVariant("shared.qvtlb", data);
  ComPtr<ITypeLib> first, again, copy;
  ASSERT_EQ(LoadTypeLib(path, first.Put()), S_OK);
  ASSERT_EQ(LoadTypeLib(path, again.Put()), S_OK);
  EXPECT_EQ(first.Get(), again.Get());
  const std::string other = TempPath("copy.qvtlb");
  WriteFile(other, ReadAll(path));
  ASSERT_EQ(LoadTypeLib(other, copy.Put()), S_OK);
  EXPECT_EQ(first.Get(), copy.Get());

  const std::string first_name = data.types[0].name;
  data.minor = 7;
  data.types[0].name = "IChangedLedger";
  WriteFile(path, WriteTypeLibImage(data));
  ComPtr<ITypeLib> changed;
  ASSERT_EQ(LoadTypeLib(path, changed.Put()), S_OK);
  EXPECT_NE(changed.Get(), first.Get());
  const TLIBATTR* attr = nullptr;
  ASSERT_EQ(changed->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->wMinorVerNum, 7);
  changed->ReleaseTLibAttr(attr);
  BSTR name;
  ASSERT_EQ(changed->GetDocumentation(0, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(name.str(), "IChangedLedger");
  // The object read before keeps what it was read with.
  ASSERT_EQ(first->GetDocumentation(0, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(name.str(), first_name);

  // A damaged image is refused every time, with its own file named.
  const std::string damaged = TempPath("damaged.qvtlb");
  std::vector<std::uint8_t> bytes = ReadAll(path);
  bytes.resize(bytes.size() / 2);
  WriteFile(damaged, bytes);
  for (int i = 0; i < 2; ++i) {
    ComPtr<ITypeLib> refused;
    EXPECT_TRUE(FAILED(LoadTypeLib(damaged, refused.Put())));
    EXPECT_NE(TakeErrorText().find(damaged), std::string::npos);
  }
}

// A library whose interface derives from an interface of another library is laid out through
// that library as it is registered at the time: it is read anew each time, so a base that grew
// moves the derived interface's vtable.
TEST(LibraryRegistry, ALibraryLaidOutThroughAnotherIsReadAnewEachTime) {
  testing_support::UseOwnRegistry();
  const GUID base_lib = MakeGuid("{4A7C0E21-6B3D-4F59-8E12-9D0C3B7A1F41}");
  const GUID base_iid = MakeGuid("{4A7C0E21-6B3D-4F59-8E12-9D0C3B7A1F42}");
  const auto register_base = [&](int functions) {
    TTypeLibData d;
    d.guid = base_lib;
    d.name = "Base";
    TTypeData t;
    t.kind = TKIND_INTERFACE;
    t.guid = base_iid;
    t.name = "IBase";
    for (int i = 0; i < functions; ++i) {
      TFuncData f;
      f.memid = i + 1;
      f.name = "F" + std::to_string(i);
      t.funcs.push_back(f);
    }
    d.types.push_back(t);
    const std::string path = WriteVariant("base" + std::to_string(functions) + ".qvtlb", d);
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(LoadTypeLib(path, lib.Put()), S_OK);
    ASSERT_EQ(RegisterTypeLib(lib.Get(), path), S_OK);
  };
  TTypeLibData d;
  d.guid = MakeGuid("{4A7C0E21-6B3D-4F59-8E12-9D0C3B7A1F43}");
  d.name = "Derived";
  TTypeData t;
  t.kind = TKIND_INTERFACE;
  t.guid = MakeGuid("{4A7C0E21-6B3D-4F59-8E12-9D0C3B7A1F44}");
  t.name = "IDerived";
  t.impls = {TImplData{0, 0}};
  TFuncData own;
  own.memid = 1;
  own.name = "Own";
  t.funcs.push_back(own);
  d.refs = {TRefData{-1, base_iid, base_lib, 1, 0}};
  d.types.push_back(t);
  const std::string derived = WriteVariant("derived.qvtlb", d);
  const auto vtable_slots = [&] {
    ComPtr<ITypeLib> lib;
    ComPtr<ITypeInfo> info;
    const TYPEATTR* attr = nullptr;
    EXPECT_EQ(LoadTypeLib(derived, lib.Put()), S_OK);
    if (!lib || FAILED(lib->GetTypeInfo(0, info.Put())) || FAILED(info->GetTypeAttr(&attr))) return 0;
    const int slots = attr->cbSizeVft / static_cast<int>(sizeof(void*));
    info->ReleaseTypeAttr(attr);
    return slots;
  };
  register_base(2);
  EXPECT_EQ(vtable_slots(), 3);
  register_base(4);
  EXPECT_EQ(vtable_slots(), 5);
}

TEST(LibraryRegistry, RelativePathsAndTheStandardLibrary) {
  testing_support::UseOwnRegistry();
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadTypeLib(LibraryFile(), lib.Put()), S_OK);
  EXPECT_EQ(RegisterTypeLib(lib.Get(), "ledger.qvtlb"), E_INVALIDARG);
  EXPECT_EQ(LoadTypeLib("ledger.qvtlb", lib.Put()), TYPE_E_CANTLOADLIBRARY);
  for (WORD major : {1, 2}) {
    ComPtr<ITypeLib> stdole;
    ASSERT_EQ(LoadRegTypeLib(LIBID_STDOLE, major, 0, 0, stdole.Put()), S_OK);
    ComPtr<ITypeInfo> dispatch;
    EXPECT_EQ(stdole->GetTypeInfoOfGuid(IDispatch::kIID, dispatch.Put()), S_OK);
  }
}

TEST(LibraryFile, DamagedFilesAreRefused) {
  const std::vector<std::uint8_t> good = ReadAll(LibraryFile());
  ASSERT_GT(good.size(), 100u);
  // Every truncation is refused without harm.
  for (std::size_t n = 0; n < good.size(); ++n) {
    ComPtr<ITypeLib> lib;
    const HRESULT hr = LoadTypeLibFromImage({good.data(), n}, "cut.qvtlb", lib.Put());
    ASSERT_TRUE(hr == TYPE_E_INVDATAREAD || hr == TYPE_E_UNSUPFORMAT) << n;
    ASSERT_FALSE(lib);
  }
  TTypeLibData data = LedgerData();
  auto with = [&](auto change) {
    TTypeLibData copy = data;
    change(copy);
    return WriteTypeLibImage(copy);
  };
  auto patched = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
    std::vector<std::uint8_t> copy = good;
    for (std::size_t i = 0; i < bytes.size() && at + i < copy.size(); ++i) copy[at + i] = bytes[i];
    return copy;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> image;
    HRESULT expected;
  };
  const std::vector<Case> cases = {
      {"another magic", patched(0, {'X'}), TYPE_E_UNSUPFORMAT},
      {"a newer format", patched(8, {2, 0}), TYPE_E_UNSUPFORMAT},
      {"a library name longer than the file", patched(10 + 16 + 4 + 6, {0xFF, 0xFF, 0xFF, 0x7F}), TYPE_E_INVDATAREAD},
      {"bytes after the library",
       [&] {
         auto b = good;
         b.push_back(0);
         return b;
       }(),
       TYPE_E_INVDATAREAD},
      {"a reference to no type", with([](TTypeLibData& d) { d.refs[0].local_index = 99; }), TYPE_E_INVDATAREAD},
      {"an implemented type that is no reference", with([](TTypeLibData& d) { d.types[2].impls[0].ref = 999; }),
       TYPE_E_INVDATAREAD},
      {"a parameter of an unknown reference",
       with([](TTypeLibData& d) { d.types[2].funcs[0].params[1].type.href = 999; }), TYPE_E_INVDATAREAD},
      {"a retval that is not last",
       with([](TTypeLibData& d) { d.types[2].funcs[0].params[0].flags = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL; }),
       TYPE_E_INVDATAREAD},
      {"an unknown kind", with([](TTypeLibData& d) { d.types[0].kind = static_cast<TYPEKIND>(42); }),
       TYPE_E_INVDATAREAD},
      {"two types of one identity", with([](TTypeLibData& d) { d.types[3].guid = d.types[2].guid; }),
       TYPE_E_INVDATAREAD},
      {"an alias of itself", with([](TTypeLibData& d) {
         d.refs.push_back(TRefData{1, d.types[1].guid, GUID_NULL, 0, 0});
         d.types[1].alias = TElemType::User(static_cast<HREFTYPE>(d.refs.size() - 1));
       }),
       TYPE_E_CIRCULARTYPE},
      {"interfaces deriving from each other", with([](TTypeLibData& d) {
         d.refs.push_back(TRefData{3, d.types[3].guid, GUID_NULL, 0, 0});
         d.refs.push_back(TRefData{2, d.types[2].guid, GUID_NULL, 0, 0});
         d.types[2].impls[0].ref = static_cast<HREFTYPE>(d.refs.size() - 2);
         d.types[3].impls[0].ref = static_cast<HREFTYPE>(d.refs.size() - 1);
       }),
       TYPE_E_CIRCULARTYPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = TempPath("damaged.qvtlb");
    WriteFile(path, c.image);
    ComPtr<ITypeLib> lib;
    EXPECT_EQ(LoadTypeLib(path, lib.Put()), c.expected);
    EXPECT_NE(TakeErrorText().find(path), std::string::npos);
  }
}

// The longest chain a file may hold: each interface derives from the next. Checking it for
// loops must not walk the rest of the chain again from every type.
TEST(LibraryFile, TheLongestChainOfDerivedInterfacesIsCheckedAtOnce) {
  TTypeLibData d;
  d.guid = MakeGuid("{4A7C0E21-6B3D-4F59-8E12-9D0C3B7A1F41}");
  d.name = "Chain";
  const std::size_t n = 0xFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    TTypeData t;
    t.kind = TKIND_INTERFACE;
    t.name = "IChain" + std::to_string(i);
    if (i + 1 < n) t.impls = {TImplData{static_cast<HREFTYPE>(i + 1), 0}};
    d.types.push_back(std::move(t));
    d.refs.push_back(TRefData{static_cast<std::int32_t>(i), GUID_NULL, GUID_NULL, 0, 0});
  }
  const std::vector<std::uint8_t> image = WriteTypeLibImage(d);
  const auto start = std::chrono::steady_clock::now();
  ComPtr<ITypeLib> lib;
  EXPECT_EQ(LoadTypeLibFromImage(image, "chain.qvtlb", lib.Put()), S_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // The same chain closed into a ring at its end is still refused.
  d.types.back().impls = {TImplData{0, 0}};
  EXPECT_EQ(LoadTypeLibFromImage(WriteTypeLibImage(d), "chain.qvtlb", lib.Put()), TYPE_E_CIRCULARTYPE);
  EXPECT_NE(TakeErrorText().find("chain.qvtlb"), std::string::npos);
}

TEST(ClassInformation, DefaultAndSourceInterfacesOfAClass) {
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(qvtest::LoadQvLedgerTypeLib(lib.Put()), S_OK);
  ComPtr<ITypeInfo> coclass, ledger;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(qvtest::CLSID_Ledger, coclass.Put()), S_OK);
  GUID guid;
  ASSERT_EQ(ClassInfoDefaultSource(coclass.Get(), GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid), S_OK);
  EXPECT_TRUE(guid == qvtest::DLedgerEvents::kIID);
  EXPECT_EQ(ClassInfoDefaultSource(coclass.Get(), 2, &guid), E_INVALIDARG);
  ASSERT_EQ(lib->GetTypeInfoOfGuid(ILedger::kIID, ledger.Put()), S_OK);
  EXPECT_EQ(ClassInfoDefaultSource(ledger.Get(), GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid), E_INVALIDARG);

  ITypeInfo* classes[] = {coclass.Get()};
  ComPtr<ITypeInfo> got;
  DWORD type_flags = 99;
  ULONG reserved = 99;
  IID primary, source;
  ASSERT_EQ(ClassInfoOfIndex(classes, 1, 0,
                             MULTICLASSINFO_GETTYPEINFO | MULTICLASSINFO_GETNUMRESERVEDDISPIDS |
                                 MULTICLASSINFO_GETIIDPRIMARY | MULTICLASSINFO_GETIIDSOURCE,
                             got.Put(), &type_flags, &reserved, &primary, &source),
            S_OK);
  EXPECT_EQ(got.Get(), coclass.Get());
  EXPECT_EQ(reserved, 0u);
  EXPECT_TRUE(primary == ILedger::kIID);
  EXPECT_TRUE(source == qvtest::DLedgerEvents::kIID);
  EXPECT_EQ(ClassInfoOfIndex(classes, 1, 1, MULTICLASSINFO_GETIIDPRIMARY, nullptr, nullptr, nullptr, &primary, nullptr),
            E_INVALIDARG);
}

TEST(ServerLibrary, ItsLibraryIsReadAsDataWithoutRunningTheModule) {
  const std::string module = QV_COUNTER_SERVER_PATH;
  const std::string mark = TempPath("counter_loaded");
  std::filesystem::remove(mark);
  ASSERT_EQ(::setenv("QV_COUNTER_SERVER_MARK", mark.c_str(), 1), 0);
  ComPtr<ITypeLib> library;
  const HRESULT hr = LoadTypeLib(module, library.Put());
  const bool ran = std::filesystem::exists(mark);
  ::unsetenv("QV_COUNTER_SERVER_MARK");
  ASSERT_EQ(hr, S_OK);
  EXPECT_FALSE(ran) << "the module's constructor ran";
  ComPtr<ITypeInfo> counter;
  EXPECT_EQ(library->GetTypeInfoOfGuid(MakeGuid("{8F3C2A70-5B1E-4C9D-A6F2-1E7D3B9C0A02}"), counter.Put()), S_OK);
  EXPECT_EQ(LoadTypeLib(module + "\\1", library.Put()), S_OK);
  EXPECT_EQ(LoadTypeLib(module + "\\2", library.Put()), TYPE_E_CANTLOADLIBRARY);
  EXPECT_FALSE(std::filesystem::exists(mark));
  // A module without the section carries no library.
  EXPECT_EQ(LoadTypeLib(QV_NO_LIBRARY_MODULE_PATH, library.Put()), TYPE_E_CANTLOADLIBRARY);
}

TEST(ServerLibrary, DamagedModuleSectionsAreRefused) {
  // A small ELF file with a ".qvtypelib" section built by hand, then damaged in its parts.
  const auto image = [] {
    std::ifstream in(QV_LEDGER_TYPELIB_FILE, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  ASSERT_FALSE(image.empty());
  const auto build = [&](std::vector<std::uint8_t> section) {
    const std::string names = std::string("\0.shstrtab\0.qvtypelib\0", 22);
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = 3;
    header.e_shstrndx = 1;
    std::vector<std::uint8_t> file(sizeof header);
    const auto append = [&](const void* data, std::size_t size) {
      const auto* p = static_cast<const std::uint8_t*>(data);
      file.insert(file.end(), p, p + size);
    };
    const std::size_t names_at = file.size();
    append(names.data(), names.size());
    const std::size_t section_at = file.size();
    append(section.data(), section.size());
    header.e_shoff = file.size();
    Elf64_Shdr none{}, strtab{}, qv{};
    strtab.sh_name = 1;
    strtab.sh_type = SHT_STRTAB;
    strtab.sh_offset = names_at;
    strtab.sh_size = names.size();
    qv.sh_name = 11;
    qv.sh_type = SHT_PROGBITS;
    qv.sh_offset = section_at;
    qv.sh_size = section.size();
    append(&none, sizeof none);
    append(&strtab, sizeof strtab);
    append(&qv, sizeof qv);
    std::memcpy(file.data(), &header, sizeof header);
    return file;
  };
  const auto entry = [&](std::uint32_t size) {
    std::vector<std::uint8_t> e = {'Q', 'V', 'T', 'L', 'I', 'B', '0', '1'};
    for (int i = 0; i < 4; ++i) e.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    e.insert(e.end(), image.begin(), image.end());
    return e;
  };
  auto padded = entry(static_cast<std::uint32_t>(image.size()));
  padded.insert(padded.end(), 5, 0);
  const auto second = entry(static_cast<std::uint32_t>(image.size()));
  padded.insert(padded.end(), second.begin(), second.end());
  auto bad_tag = entry(static_cast<std::uint32_t>(image.size()));
  bad_tag[0] = 'X';
  const struct {
    const char* name;
    std::vector<std::uint8_t> file;
    std::uint32_t index;
    HRESULT expected;
  } cases[] = {
      {"one entry", build(entry(static_cast<std::uint32_t>(image.size()))), 0, S_OK},
      {"the second entry after padding", build(padded), 1, S_OK},
      {"past the last entry", build(padded), 2, TYPE_E_ELEMENTNOTFOUND},
      {"a size past the section", build(entry(static_cast<std::uint32_t>(image.size() + 1))), 0, TYPE_E_INVDATAREAD},
      {"a wrong tag", build(bad_tag), 0, TYPE_E_INVDATAREAD},
      {"an empty section", build({}), 0, TYPE_E_ELEMENTNOTFOUND},
      {"cut short",
       [&] {
         auto f = build(entry(static_cast<std::uint32_t>(image.size())));
         f.resize(100);
         return f;
       }(),
       0, TYPE_E_INVDATAREAD},
  };
  for (const auto& c : cases) {
    const TModuleReader read = [&](std::uint64_t offset, std::size_t size, void* out) {
      if (offset > c.file.size() || size > c.file.size() - offset) return false;
      std::memcpy(out, c.file.data() + offset, size);
      return true;
    };
    std::vector<std::uint8_t> found;
    std::string what;
    EXPECT_EQ(ReadModuleTypeLibImage(read, c.index, 1u << 20, found, what), c.expected) << c.name << ": " << what;
    if (c.expected == S_OK) {
      EXPECT_EQ(found, image) << c.name;
    }
  }
}

TEST(ServerLibrary, RegistersTheLibraryItCarries) {
  testing_support::UseOwnRegistry();
  const std::string module = QV_COUNTER_SERVER_PATH;
  const GUID libid = MakeGuid("{8F3C2A70-5B1E-4C9D-A6F2-1E7D3B9C0A01}");
  const GUID iid = MakeGuid("{8F3C2A70-5B1E-4C9D-A6F2-1E7D3B9C0A02}");
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(handle) << dlerror();
  auto do_register = reinterpret_cast<DllRegisterServerProc>(dlsym(handle, "DllRegisterServer"));
  auto do_unregister = reinterpret_cast<DllUnregisterServerProc>(dlsym(handle, "DllUnregisterServer"));
  ASSERT_TRUE(do_register && do_unregister);
  ASSERT_EQ(do_register(), S_OK);
  std::string path;
  ASSERT_EQ(QueryPathOfRegTypeLib(libid, 2, 0, 0, &path), S_OK);
  EXPECT_EQ(std::filesystem::canonical(path), std::filesystem::canonical(module));
  // The module is the library's file: loading it reads the image it carries.
  ComPtr<ITypeLib> library;
  ASSERT_EQ(LoadRegTypeLib(libid, 2, 1, 0x409, library.Put()), S_OK);
  ComPtr<ITypeInfo> counter;
  ASSERT_EQ(library->GetTypeInfoOfGuid(iid, counter.Put()), S_OK);
  EXPECT_EQ(LoadTypeLib(module + "\\2", library.Put()), TYPE_E_CANTLOADLIBRARY);
  // The class is created and called by name through its generated table.
  ComPtr<IDispatch> object = CreateOleObject("QvTest.Counter.1");
  ASSERT_TRUE(object);
  DISPPARAMS none;
  Variant result;
  ASSERT_EQ(object->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.lVal(), 1);
  object.Reset();
  ASSERT_EQ(do_unregister(), S_OK);
  EXPECT_FALSE(KeyExists("TypeLib\\" + GuidToString(libid)));
  EXPECT_FALSE(KeyExists("Interface\\" + GuidToString(iid)));
  dlclose(handle);
}

// A module carries its libraries in the order it was linked in; each is registered under its
// place in the module, so every one of them loads from the registration whatever that order.
TEST(ServerLibrary, RegistersEveryLibraryItCarriesUnderItsPlace) {
  testing_support::UseOwnRegistry();
  const std::string module = QV_PAIR_SERVER_PATH;
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(handle) << dlerror();
  auto do_register = reinterpret_cast<DllRegisterServerProc>(dlsym(handle, "DllRegisterServer"));
  auto do_unregister = reinterpret_cast<DllUnregisterServerProc>(dlsym(handle, "DllUnregisterServer"));
  ASSERT_TRUE(do_register && do_unregister);
  ASSERT_EQ(do_register(), S_OK);
  struct TCarried {
    const char* name;
    GUID libid;
    WORD major;
  };
  std::vector<std::string> paths;
  for (const TCarried& c : {TCarried{"QvDualProbe", MakeGuid("{7E41C2A0-5B3D-4F8E-A1C6-2D9B0E7F3A10}"), 1},
                            TCarried{"QvLedger", MakeGuid("{5B1D4E60-2A7C-4D2E-9F3B-7C1E0A9D4401}"), 10}}) {
    SCOPED_TRACE(c.name);
    std::string path;
    ASSERT_EQ(QueryPathOfRegTypeLib(c.libid, c.major, 0, 0, &path), S_OK);
    paths.push_back(path);
    ComPtr<ITypeLib> library;
    ASSERT_EQ(LoadRegTypeLib(c.libid, c.major, 0, 0, library.Put()), S_OK);
    BSTR name;
    ASSERT_EQ(library->GetDocumentation(-1, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(name.str(), c.name);
  }
  // One of them is the module's first library, the other its second.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{module, module + "\\2"}));
  ASSERT_EQ(do_unregister(), S_OK);
  dlclose(handle);
}

TEST(LibraryBuilder, BuiltSavedOnceExclusivelyAndLoadedBack) {
  const std::string path = TempPath("built.qvtlb");
  std::filesystem::remove(path);
  ComPtr<ICreateTypeLib2> builder;
  ASSERT_EQ(CreateTypeLib2(SYS_WIN32, path, builder.Put()), S_OK);
  const GUID libid = MakeGuid("{7E0F3A51-9C2B-4B8D-A1E4-2F6C5D7B8A01}");
  const GUID iid = MakeGuid("{7E0F3A51-9C2B-4B8D-A1E4-2F6C5D7B8A02}");
  builder->SetGuid(libid);
  builder->SetVersion(1, 0);
  builder->SetName("Quorvia Dynamic");
  ComPtr<ICreateTypeInfo> type;
  ASSERT_EQ(builder->CreateTypeInfo("DThing", TKIND_DISPATCH, type.Put()), S_OK);
  ComPtr<ICreateTypeInfo> again;
  EXPECT_EQ(builder->CreateTypeInfo("dthing", TKIND_DISPATCH, again.Put()), TYPE_E_NAMECONFLICT);
  type->SetGuid(iid);
  ComPtr<ITypeLib> stdole = StdOleTypeLib();
  ComPtr<ITypeInfo> dispatch;
  ASSERT_EQ(stdole->GetTypeInfoOfGuid(IDispatch::kIID, dispatch.Put()), S_OK);
  HREFTYPE ref = 0;
  ASSERT_EQ(type->AddRefTypeInfo(dispatch.Get(), &ref), S_OK);
  ASSERT_EQ(type->AddImplType(0, ref), S_OK);

  // A read-write property: get and put share the name and id; a method may not take it.
  ELEMDESC value;
  value.tdesc.vt = VT_BSTR;
  value.paramdesc.wParamFlags = PARAMFLAG_FIN;
  FUNCDESC get;
  get.memid = 1;
  get.funckind = FUNC_DISPATCH;
  get.invkind = INVOKE_PROPERTYGET;
  get.elemdescFunc.tdesc.vt = VT_BSTR;
  FUNCDESC put = get;
  put.invkind = INVOKE_PROPERTYPUT;
  put.elemdescFunc.tdesc.vt = VT_VOID;
  put.cParams = 1;
  put.lprgelemdescParam = &value;
  FUNCDESC method = get;
  method.memid = 2;
  method.invkind = INVOKE_FUNC;
  ASSERT_EQ(type->AddFuncDesc(0, &get), S_OK);
  ASSERT_EQ(type->AddFuncDesc(1, &put), S_OK);
  ASSERT_EQ(type->AddFuncDesc(2, &method), S_OK);
  const std::string name[] = {"Name"};
  EXPECT_EQ(type->SetFuncAndParamNames(0, name, 1), S_OK);
  EXPECT_EQ(type->SetFuncAndParamNames(1, name, 1), S_OK);
  EXPECT_EQ(type->SetFuncAndParamNames(2, name, 1), TYPE_E_AMBIGUOUSNAME);
  const std::string other[] = {"Describe"};
  EXPECT_EQ(type->SetFuncAndParamNames(2, other, 1), S_OK);
  EXPECT_EQ(type->AddFuncDesc(9, &get), TYPE_E_ELEMENTNOTFOUND);
  ASSERT_EQ(type->LayOut(), S_OK);

  // The type as it is now, through ITypeInfo.
  ComPtr<ITypeInfo> info = type.As<ITypeInfo>();
  ASSERT_TRUE(info);
  DISPID id = 0;
  const std::string lookup[] = {"describe"};
  ASSERT_EQ(info->GetIDsOfNames(lookup, 1, &id), S_OK);
  EXPECT_EQ(id, 2);

  ASSERT_EQ(builder->SaveAllChanges(), S_OK);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ComPtr<ITypeLib> loaded;
  ASSERT_EQ(LoadTypeLib(path, loaded.Put()), S_OK);
  ComPtr<ITypeInfo> thing;
  ASSERT_EQ(loaded->GetTypeInfoOfGuid(iid, thing.Put()), S_OK);
  const TYPEATTR* attr = nullptr;
  ASSERT_EQ(thing->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  EXPECT_EQ(attr->cFuncs, 3);
  HREFTYPE base = 0;
  ASSERT_EQ(thing->GetRefTypeOfImplType(0, &base), S_OK);
  ComPtr<ITypeInfo> base_info;
  ASSERT_EQ(thing->GetRefTypeInfo(base, base_info.Put()), S_OK);

  // A later save of the same builder rewrites its file; another builder never takes it over.
  ASSERT_EQ(builder->SaveAllChanges(), S_OK);
  ComPtr<ICreateTypeLib2> intruder;
  ASSERT_EQ(CreateTypeLib2(SYS_WIN32, path, intruder.Put()), S_OK);
  EXPECT_EQ(intruder->SaveAllChanges(), TYPE_E_IOERROR);
  ASSERT_EQ(LoadTypeLib(path, loaded.Put()), S_OK);
  EXPECT_EQ(loaded->GetTypeInfoCount(), 1u);
  EXPECT_EQ(CreateTypeLib2(SYS_WIN32, "relative.qvtlb", intruder.Put()), E_INVALIDARG);

  // A save never writes into another file: a hard link to the saved file keeps its content,
  // and a file put in the saved one's place is refused, as is a hard link where the first save
  // would make its file.
  const std::string linked_path = TempPath("other.qvtlb");
  std::filesystem::remove(linked_path);
  std::filesystem::create_hard_link(path, linked_path);
  const auto other_bytes = [&] {
    std::ifstream in(linked_path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string linked = other_bytes();
  builder->SetName("Quorvia Dynamic Two");
  ASSERT_EQ(builder->SaveAllChanges(), S_OK);
  EXPECT_EQ(other_bytes(), linked) << "the hard link keeps the old library";
  std::filesystem::remove(path);
  std::filesystem::create_hard_link(linked_path, path);
  EXPECT_EQ(builder->SaveAllChanges(), TYPE_E_IOERROR) << "replaced since the last save";
  EXPECT_EQ(other_bytes(), linked);
  const std::string fresh = TempPath("fresh.qvtlb");
  std::filesystem::remove(fresh);
  std::filesystem::create_hard_link(linked_path, fresh);
  ASSERT_EQ(CreateTypeLib2(SYS_WIN32, fresh, intruder.Put()), S_OK);
  EXPECT_EQ(intruder->SaveAllChanges(), TYPE_E_IOERROR);
  EXPECT_EQ(other_bytes(), linked);
}

}  // namespace
}  // namespace qv
