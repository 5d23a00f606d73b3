#include "tests/script/engine/ovra_test_objects.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "platform/com/safearray.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/text.h"
#include "script/engine/ovra_compiled.h"

namespace qv::test {

namespace {

// QV_OVRA_FORM=walk runs every script of these tests by the tree walk alone: the suite runs
// once so and once with the compiled form, against the same expectations.
[[maybe_unused]] const bool walk_only = [] {
  const char* form = std::getenv("QV_OVRA_FORM");
  const bool walk = form != nullptr && std::string_view(form) == "walk";
  if (walk) SetOvraCompiledForm(false);
  return walk;
}();

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

TTestObject& TTestObject::Member(const std::string& name, TMemberFunction function) {
  const DISPID id = name.empty() ? DISPID_VALUE : next_++;
  return MemberWithId(name, id, std::move(function));
}

TTestObject& TTestObject::MemberWithId(const std::string& name, DISPID id, TMemberFunction function) {
  ids_[Upper(name)] = id;
  members_[id] = std::move(function);
  return *this;
}

TTestObject& TTestObject::WithTypeInfo(const std::string& type_name) {
  described_ = std::make_unique<TQvDynamicTypeInfo>(type_name, TMemberFilter(), nullptr);
  for (const auto& [name, id] : ids_) {
    if (!name.empty()) described_->AddProperty(name, id, true, VT_VARIANT);
  }
  described_->LayOut();
  type_ = described_->DispTypeInfo();
  return *this;
}

HRESULT TTestObject::GetTypeInfoCount(UINT* count) {
  *count = type_ ? 1 : 0;
  return S_OK;
}

HRESULT TTestObject::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  *info = nullptr;
  if (!type_ || index != 0) return E_NOTIMPL;
  return type_.CopyTo(info);
}

HRESULT TTestObject::GetIDsOfNames(REFIID, const std::string* names, UINT count, LCID, DISPID* ids) {
  HRESULT hr = DISP_E_UNKNOWNNAME;
  for (UINT i = 0; i < count; ++i) {
    auto it = names[i].empty() ? ids_.end() : ids_.find(Upper(names[i]));
    ids[i] = it == ids_.end() ? DISPID_UNKNOWN : it->second;
    hr = it == ids_.end() ? DISP_E_UNKNOWNNAME : S_OK;
  }
  return hr;
}

HRESULT TTestObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, Variant* result,
                            EXCEPINFO* excep_info, UINT*) {
  auto it = members_.find(id);
  if (it == members_.end()) return DISP_E_MEMBERNOTFOUND;
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  std::vector<Variant> args;
  LastArgumentTypes.clear();
  if (params != nullptr) {
    for (UINT i = params->cArgs; i-- > 0;) {
      args.push_back(params->rgvarg[i]);
      LastArgumentTypes.push_back(params->rgvarg[i].vt());
    }
  }
  try {
    Variant out = it->second(args, put);
    // By-reference arguments point at the caller's cells; the copies keep the pointers.
    if (result != nullptr) *result = std::move(out);
    return S_OK;
  } catch (const EOleException& e) {
    if (excep_info != nullptr) {
      *excep_info = EXCEPINFO{};
      excep_info->bstrDescription = BSTR(e.Message());
      excep_info->bstrSource = BSTR(e.Source());
      excep_info->dwHelpContext = e.HelpContext();
      excep_info->scode = e.ErrorCode();
    }
    return DISP_E_EXCEPTION;
  } catch (const Exception& e) {
    if (excep_info != nullptr) {
      *excep_info = EXCEPINFO{};
      excep_info->bstrDescription = BSTR(e.Message());
      excep_info->bstrSource = BSTR("TTestObject");
      excep_info->scode = E_FAIL;
    }
    return DISP_E_EXCEPTION;
  }
}

void TTestObject::Store(Variant& argument, const Variant& value) {
  if (!argument.IsByRef()) throw Exception("argument is not by reference");
  void* target = argument.byref();
  switch (argument.vt() & ~VT_BYREF) {
    case VT_VARIANT: *static_cast<Variant*>(target) = value; break;
    case VT_I2: *static_cast<std::int16_t*>(target) = static_cast<std::int16_t>(value.ToInt()); break;
    case VT_I4: *static_cast<std::int32_t*>(target) = value.ToInt(); break;
    case VT_R4: *static_cast<float*>(target) = static_cast<float>(value.ToDouble()); break;
    case VT_R8:
    case VT_DATE: *static_cast<double*>(target) = value.ToDouble(); break;
    case VT_BSTR: *static_cast<BStr*>(target) = BStr(value.ToString()); break;
    case VT_BOOL: *static_cast<VARIANT_BOOL*>(target) = value.ToBool() ? VARIANT_TRUE : VARIANT_FALSE; break;
    default: throw Exception("unexpected by-reference type");
  }
}

bool TTestHost::FindConstant(std::string_view name, Variant& value) {
  auto it = Constants.find(Upper(name));
  if (it == Constants.end()) return false;
  value = it->second;
  return true;
}

void TTestHost::AddItem(const std::string& name, DWORD flags, IDispatch* object) {
  TOvraNamedItem item;
  item.Name = name;
  item.Flags = flags;
  item.Id = static_cast<std::int32_t>(Items.size()) + 1;
  item.Object = ComPtr<IDispatch>(object);
  Items.push_back(std::move(item));
}

TRun RunOn(IOvraHost* host, const std::string& text, std::vector<TOvraRuntimeError>* reports) {
  TRun run;
  TOvraParse parse = ParseOvraScript(text);
  if (!parse.Ok) {
    run.Error = "parse: " + SyntaxErrorText(parse);
    return run;
  }
  TOvraStack stack;
  TOvra script(&stack);
  script.Host = host;
  if (reports != nullptr) script.OnScriptError = [reports](const TOvraRuntimeError& e) { reports->push_back(e); };
  std::int32_t step_line = -1;
  stack.Push(&script, "Ovra", parse.Root, step_line);
  Variant result;
  try {
    script.Run(parse.Root, result);
  } catch (const EvaluateException& e) {
    run.Error = e.Message();
    run.ErrorClass = e.OriginalClass;
  } catch (const Exception& e) {
    run.Error = e.Message();
  }
  stack.Pop(step_line);
  if (TSymbol* r = script.Locals.Lookup(0, "r")) run.R = r->Value();
  return run;
}

void OnThreadStack(std::size_t stack_bytes, const std::function<void()>& body) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, stack_bytes), 0);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  const int created = pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(created, 0);
  pthread_join(thread, nullptr);
}

std::string Describe(const Variant& value) {
  const Variant& v = value.Deref();
  if (v.IsArray()) {
    const SafeArray& a = *v.parray();
    std::string text = "[" + std::to_string(a.LBound(1)) + ".." + std::to_string(a.UBound(1)) + ":";
    for (LONG i = a.LBound(1); i <= a.UBound(1); ++i) text += " " + Describe(a.Get({i}));
    return text + "]";
  }
  switch (v.vt()) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I2: return "I2 " + v.ToString();
    case VT_I4: return "I4 " + v.ToString();
    case VT_R8: return "R8 " + v.ToString();
    case VT_BSTR: return "BSTR " + v.ToString();
    case VT_BOOL: return std::string("BOOL ") + (v.ToBool() ? "True" : "False");
    case VT_DATE: return "DATE " + std::to_string(v.date());
    case VT_DISPATCH: return v.pdispVal() == nullptr ? "DISPATCH nil" : "DISPATCH";
    default: return "VT" + std::to_string(v.vt());
  }
}

}  // namespace qv::test
