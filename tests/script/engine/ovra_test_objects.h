#pragma once
// Small automation objects and an engine stand-in for the name-resolution tests: an object
// whose members are C++ functions, and a host with globals, named items, host globals and
// enumeration constants.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "script/engine/dynamic_type_info.h"
#include "script/engine/ovra_eval.h"
#include "script/engine/ovra_host.h"
#include "script/engine/ovra_syntax.h"

namespace qv::test {

// One member: called with the arguments in source order (for a put the value is last, and
// `put` is set). Throwing Exception makes the member fail with DISP_E_EXCEPTION.
using TMemberFunction = std::function<Variant(std::vector<Variant>& args, bool put)>;

// An IDispatch whose members are given by name; DISPID 0 is the member named "" when given.
class TTestObject : public TComObject<IDispatch> {
public:
  // Adds member `name` (any case) with the next id; "" is the default member (DISPID 0).
  TTestObject& Member(const std::string& name, TMemberFunction function);
  // A member answering a fixed id (for the grid's run-time range).
  TTestObject& MemberWithId(const std::string& name, DISPID id, TMemberFunction function);
  // Arguments of the last call as the object received them (source order, by-reference kept).
  std::vector<VARTYPE> LastArgumentTypes;
  // Gives the object a type description of its named members (with their ids) from now on.
  TTestObject& WithTypeInfo(const std::string& type_name);

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;

  // Writes `value` into a by-reference argument.
  static void Store(Variant& argument, const Variant& value);

private:
  std::map<std::string, DISPID> ids_;  // upper-case name -> id
  std::map<DISPID, TMemberFunction> members_;
  DISPID next_ = 1;
  std::unique_ptr<TQvDynamicTypeInfo> described_;
  ComPtr<ITypeInfo> type_;
};

// The host globals: the context objects, each optional.
class TTestGlobals : public TComObject<IQvOvraGlobals> {
public:
  ComPtr<IDispatch> Self, Grid, Control, Column, Notebook, Report, CRPE, Window, Application, System;
  // Built-in functions reached by name (the host globals' own members).
  ComPtr<TTestObject> Functions = MakeComObject<TTestObject>();

  HRESULT GetTypeInfoCount(UINT* count) override { return Functions->GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return Functions->GetTypeInfo(index, lcid, info);
  }
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override {
    return Functions->GetIDsOfNames(iid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override {
    return Functions->Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
  }
  HRESULT SelfDispatch(IDispatch** r) override { return Self.CopyTo(r); }
  HRESULT GridDispatch(IDispatch** r) override { return Grid.CopyTo(r); }
  HRESULT ControlDispatch(IDispatch** r) override { return Control.CopyTo(r); }
  HRESULT ColumnDispatch(IDispatch** r) override { return Column.CopyTo(r); }
  HRESULT NotebookDispatch(IDispatch** r) override { return Notebook.CopyTo(r); }
  HRESULT ReportDispatch(IDispatch** r) override { return Report.CopyTo(r); }
  HRESULT CRPEDispatch(IDispatch** r) override { return CRPE.CopyTo(r); }
  HRESULT WindowDispatch(IDispatch** r) override { return Window.CopyTo(r); }
  HRESULT ApplicationDispatch(IDispatch** r) override { return Application.CopyTo(r); }
  HRESULT SystemDispatch(IDispatch** r) override { return System.CopyTo(r); }
  HRESULT LoadComponentDispatch(const Variant&, std::int32_t, IDispatch** r) override {
    *r = nullptr;
    return S_OK;
  }
  HRESULT CloseActiveWindow() override {
    Calls.push_back("close");
    return S_OK;
  }
  HRESULT InvokeMenu(std::int32_t command, const Variant& item) override {
    Calls.push_back("menu " + std::to_string(command) + " " + item.ToString());
    return S_OK;
  }
  HRESULT Dialog(const std::string& prompt) override {
    Calls.push_back("dialog " + prompt);
    return S_OK;
  }
  HRESULT Load(const std::string&, std::span<const Variant>, Variant*) override { return E_NOTIMPL; }
  HRESULT Restart() override {
    Calls.push_back("restart");
    return S_OK;
  }
  // The host members called, in order ("close", "menu 12 2", "restart").
  std::vector<std::string> Calls;
};

// The engine stand-in.
class TTestHost : public IOvraHost {
public:
  TSymbolTable GlobalTable;
  std::vector<TOvraNamedItem> Items;
  ComPtr<TTestGlobals> Globals_;
  bool Optimized_ = false;
  std::map<std::string, Variant> Constants;  // upper-case name -> value

  TSymbolTable* Globals() override { return &GlobalTable; }
  std::span<const TOvraNamedItem> NamedItems() override { return Items; }
  IQvOvraGlobals* HostGlobals() override { return Globals_.Get(); }
  bool Optimized() override { return Optimized_; }
  bool FindConstant(std::string_view name, Variant& value) override;
  IDispatch* ScriptDispatch() override { return nullptr; }

  // Adds a named item holding `object`.
  void AddItem(const std::string& name, DWORD flags, IDispatch* object);
};

// The outcome of one script run.
struct TRun {
  Variant R;          // the script's variable r after the run
  std::string Error;  // the message of the exception that left the run
  std::string ErrorClass;
};

// Runs `text` on `host` (nil: locals only) and reads its local variable r; the run-time
// errors the script reports are added to `reports` when it is not nil.
TRun RunOn(IOvraHost* host, const std::string& text, std::vector<TOvraRuntimeError>* reports = nullptr);
// Runs `body` on a new thread whose machine stack is `stack_bytes` large and waits for it.
void OnThreadStack(std::size_t stack_bytes, const std::function<void()>& body);
// `plain_bytes` of machine stack as the build at hand needs them: AddressSanitizer's red zones
// make every frame several times larger, so a stack that must hold a given depth is larger there.
#if defined(__SANITIZE_ADDRESS__)
#define QV_TEST_STACK_SCALE 4
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_TEST_STACK_SCALE 4
#endif
#endif
#ifndef QV_TEST_STACK_SCALE
#define QV_TEST_STACK_SCALE 1
#endif
constexpr std::size_t StackFor(std::size_t plain_bytes) { return plain_bytes * QV_TEST_STACK_SCALE; }
// A value as "I4 3", "BSTR abc", "EMPTY", "NULL", "BOOL True", "R8 0.5", "DATE 2.000000", "DISPATCH",
// arrays as "[lb..ub: ...]".
std::string Describe(const Variant& value);

}  // namespace qv::test
