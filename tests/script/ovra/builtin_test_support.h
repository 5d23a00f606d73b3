#pragma once
// Calls the built-in rows as the host object does: arguments in the script's order, the ones
// left out as the missing-argument value, through a host double.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/typelib/type_info.h"
#include "platform/com/variant.h"
#include "script/ovra/ovra_builtins.h"

namespace qv::ovra::test {

class THostDouble : public IOvraBuiltinHost {
public:
  bool RunningSandboxedScript() const override { return sandboxed; }
  TOvraEnvironment* Environment() const override { return nullptr; }
  TQvConfiguration* Session() const override { return session; }
  void ProcessMessages() override { ++processed_messages; }
  IDebugApplication* DebugApplication() const override { return debug_application; }
  // Records each run as the code followed by the arguments' test texts (Describe).
  Variant ExecuteOvraCode(const std::string& code, std::span<const Variant> args) override;

  bool sandboxed = false;
  TQvConfiguration* session = nullptr;
  IDebugApplication* debug_application = nullptr;
  int processed_messages = 0;
  std::vector<std::string> code_runs;
};

// An interface that does not derive from IDispatch.
struct ITestPlain : IUnknown {
  static constexpr GUID kIID = MakeGuid("{5D7C1A20-3B44-4C55-9E66-77F8091A2B3C}");
  using Inherited = IUnknown;
  virtual int Answer() = 0;

protected:
  ~ITestPlain() = default;
};

// An object with no members of its own (every call DISP_E_MEMBERNOTFOUND) that also answers
// ITestPlain, with the type information given to it.
class TPlainObject : public TComObject<IDispatch, ITestPlain> {
public:
  ComPtr<ITypeInfo> type_info;

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = type_info ? 1 : 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    *info = type_info.Get();
    if (*info == nullptr) return E_NOTIMPL;
    (*info)->AddRef();
    return S_OK;
  }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT count, LCID, DISPID* ids) override {
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  int Answer() override { return 42; }
};

// The row of `name` (any case); fails the test when the group has none.
const TOvraBuiltin& RowOf(std::span<const TOvraBuiltin> rows, std::string_view name);

// Calls the row with `args` in script order.
Variant CallRow(std::span<const TOvraBuiltin> rows, std::string_view name, std::vector<Variant> args,
                IOvraBuiltinHost& host);
Variant CallRow(std::span<const TOvraBuiltin> rows, std::string_view name, std::vector<Variant> args);

// A result as test text: "Empty", "Null", "True", "'text'", "I4 5", "R8 2.5", "CY 1.25",
// "Date 2004-01-05 14:30:00", "Error 0x80020004", "Dispatch nil", "Array"; a failure as
// "! " and its message.
std::string Describe(const Variant& value);
std::string Outcome(std::span<const TOvraBuiltin> rows, std::string_view name, std::vector<Variant> args);

// The rows of a group must have distinct names and ids and parameter lists at least as long
// as their required count.
void CheckTable(std::span<const TOvraBuiltin> rows);

}  // namespace qv::ovra::test
