#include "script/engine/ovra_script.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"

namespace qv {

namespace {

struct TInternalName {
  const char* Name;
  DISPID Id;
};

constexpr TInternalName INTERNAL_NAMES[] = {
    {"Load", OVRA_DISPID_LOAD},
    {"Result", OVRA_DISPID_RESULT},
    {"Variable", OVRA_DISPID_VARIABLE},
    {"Global", OVRA_DISPID_GLOBAL},
    {"Sym", OVRA_DISPID_SYM},
    {"NewGlobal", OVRA_DISPID_NEW_GLOBAL},
    {"NewVariable", OVRA_DISPID_NEW_VARIABLE},
    {"DeleteGlobal", OVRA_DISPID_DELETE_GLOBAL},
    {"DeleteVariable", OVRA_DISPID_DELETE_VARIABLE},
    {"VariableExists", OVRA_DISPID_VARIABLE_EXISTS},
    {"GlobalExists", OVRA_DISPID_GLOBAL_EXISTS},
};

constexpr const char* ENGINE_CLOSED = "The script's engine has been closed.";

const std::string OVRA_FRAME = "Ovra";
const std::string OBJECT_TYPE = "Object";
const std::string VARIANT_TYPE = "Variant";

// The name of the argument variable of the 0-based argument `index` ("@1"...); past the first
// few it is made in `made`.
const std::string& ArgumentName(std::size_t index, std::string& made) {
  static const std::string first[] = {"@1", "@2", "@3", "@4", "@5", "@6", "@7", "@8", "@9"};
  if (index < std::size(first)) return first[index];
  made = "@" + std::to_string(index + 1);
  return made;
}

bool IsPut(WORD flags) { return (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0; }

// The arguments of a call in source order; for a put the assigned value is left out and
// handed back in `value`.
std::vector<Variant> SourceOrder(const DISPPARAMS* params, bool put, Variant* value) {
  std::vector<Variant> args;
  if (params == nullptr || params->cArgs == 0) return args;
  UINT first = 0;
  if (put) {
    if (value != nullptr) *value = params->rgvarg[0].Deref();
    first = 1;
  }
  for (UINT i = params->cArgs; i-- > first;) args.push_back(params->rgvarg[i]);
  return args;
}

const Variant& ArgAt(const std::vector<Variant>& args, std::size_t i) {
  static const Variant missing = Variant::Missing();
  return i < args.size() ? args[i].Deref() : missing;
}

void FillException(EXCEPINFO* info, SCODE code, const std::string& source, const std::string& description,
                   DWORD help_context) {
  if (info == nullptr) return;
  *info = EXCEPINFO{};
  info->scode = code;
  info->bstrSource = BStr(source);
  info->bstrDescription = BStr(description);
  info->dwHelpContext = help_context;
}

bool StartsWithText(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(std::string_view(text).substr(0, prefix.size()), prefix);
}

// The character offset of `column` on the 0-based line `line` of `text`; -1 when the text
// has no such position.
std::int32_t SourceOffset(std::string_view text, std::int32_t line, std::int32_t column) {
  if (line < 0 || column < 0) return -1;
  std::size_t at = 0;
  for (std::int32_t l = 0; l < line; ++l) {
    at = text.find('\n', at);
    if (at == std::string_view::npos) return -1;
    ++at;
  }
  const std::size_t end = std::min(text.find('\n', at), text.size());
  if (at + static_cast<std::size_t>(column) > end) return -1;
  return static_cast<std::int32_t>(at + static_cast<std::size_t>(column));
}

// The text a debugger shows for a watch's value: plain text for "DebugEval(" watches (Null and
// Empty give nothing), else the kind for values that have no text of their own.
std::string WatchText(const Variant& value, bool plain) {
  const Variant& v = value.Deref();
  if (v.IsNull()) return plain ? "" : "Null";
  if (v.IsEmpty()) return plain ? "" : "Empty";
  if (v.IsArray()) return "Array";
  if (v.IsObject()) return "Object";
  return v.ToString();
}

}  // namespace

TOvraScript::TOvraScript(TOvraEngineCore& engine, std::string source) : TOvra(&engine), source_(std::move(source)) {
  Host = this;
  std::srand(static_cast<unsigned>(std::time(nullptr)));
}

TOvraScript::~TOvraScript() {
  Locals.Clear();
  WithObjects.clear();
}

TEnumerationResolver TOvraScript::EnumerationResolver() {
  return [this](const std::string& expression, Variant& value) {
    if (Engine == nullptr) return false;
    try {
      return Engine->TypeLibs.ResolveEnumExpression(expression, value);
    } catch (const Exception&) {
      return false;  // the parser reports the reference it could not resolve
    }
  };
}

bool TOvraScript::TryCompile(const std::string& text, TOvraParse& parse) {
  parse = ParseOvraScript(text, 0, EnumerationResolver());
  return parse.Ok;
}

bool TOvraScript::Compile(std::int32_t start_line, const std::string& item_name, bool report) {
  (void)item_name;  // the host names the text through ItemName and SourceContextCookie
  parse_ = ParseOvraScript(source_, start_line, EnumerationResolver());
  argument_names_parse_ = nullptr;
  if (parse_.Ok) return true;
  if (report) {
    ErrorInfo = TOvraErrorInfo{"Script Compile", SyntaxErrorText(), E_FAIL};
    if (OnScriptError) {
      TOvraRuntimeError error;
      error.Message = ErrorInfo.Description;
      error.Line = parse_.ErrorLine;
      error.Start = SourceOffset(source_, parse_.ErrorLine - 1 - start_line, parse_.ErrorColumn);
      error.Length = static_cast<std::int32_t>(parse_.ErrorToken.size());
      OnScriptError(error);
    }
  }
  return false;
}

std::string TOvraScript::SyntaxErrorText() const { return qv::SyntaxErrorText(parse_); }

std::uint8_t TOvraScript::ArgumentNamesRead() {
  if (argument_names_parse_ != nullptr && argument_names_parse_ == parse_.Root) return argument_names_;
  // A name that reaches variables by a text, or a text that could name an argument variable,
  // may read any of them.
  static constexpr std::string_view BY_TEXT[] = {"Variable", "Sym", "VariableExists", "DeleteVariable"};
  const auto contains = [](std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
      if (SameText(text.substr(i, part.size()), part)) return true;
    }
    return false;
  };
  std::uint8_t names = 0;
  for (const std::unique_ptr<TNode>& node : parse_.Nodes) {
    if (names == aaAll) break;
    if (node->Value.vt() != VT_BSTR) continue;
    const std::string_view text = node->Value.StrView();
    if (node->Kind == nkName) {
      if (!text.empty() && text[0] == '@') names |= aaNumbered;
      if (SameText(text, "Params")) names |= aaParams;
      if (SameText(text, "ArgCount")) names |= aaArgCount;
      for (std::string_view by_text : BY_TEXT) {
        if (SameText(text, by_text)) names = aaAll;
      }
      continue;
    }
    if (contains(text, "@") || contains(text, "Params") || contains(text, "ArgCount")) names = aaAll;
  }
  argument_names_parse_ = parse_.Root;
  argument_names_ = names;
  return names;
}

Variant TOvraScript::Execute(std::span<const Variant> arguments) {
  if (Engine == nullptr) throw Exception(ENGINE_CLOSED);
  // Scripts that call one another without end stop with a run-time error, not a crash.
  if (OvraRunStackLow()) throw OvraLowLevelException("Script nesting too deep.");
  // An outer run of this script keeps its arguments in variables from now on.
  if (HasPendingArguments()) MakePendingArguments();
  EnterScope();
  struct EndOfRun {
    TOvraScript& script;
    bool pushed = false;
    bool entered = false;
    ~EndOfRun() {
      if (script.Engine != nullptr) {
        if (entered) script.Engine->LeaveRun();
        if (pushed) script.Engine->Stack.Pop(script.LastStepLine);
        if (script.Engine->Debugger != nullptr) script.Engine->Debugger->StepOutComplete();
      }
      script.LeaveScope();
      script.DropPendingArguments();
    }
  } end{*this};
  if (Engine->EnterRun) {
    Engine->EnterRun();
    end.entered = static_cast<bool>(Engine->LeaveRun);
  }
  try {
    std::size_t n = arguments.size();
    while (n > 0 && arguments[n - 1].Deref().vt() == VT_ERROR) --n;
    // The argument variables the text does not name are not made, unless a debugger or the
    // site's debugging services may look at the variables.
    const bool all = Engine->Debugger != nullptr || Engine->DebugSite != nullptr || !OvraCompiledFormEnabled();
    const std::uint8_t names = all ? std::uint8_t{aaAll} : ArgumentNamesRead();
    if (names == aaNumbered && n <= OVRA_PENDING_ARGUMENTS) {
      // Read by those names only: the values wait until something other than the compiled
      // form's reads looks for them.
      SetPendingArguments(arguments.first(n), ScopeLevel);
      n = 0;
    }
    std::unique_ptr<SafeArray> params =
        n > 0 && (names & aaParams) != 0 ? SafeArray::CreateVector(VT_VARIANT, 0, static_cast<ULONG>(n)) : nullptr;
    for (std::size_t i = 0; i < n; ++i) {
      const Variant argument = OvraPlainValue(arguments[i]);
      if ((names & aaNumbered) != 0) {
        const bool object = argument.IsObject();
        std::string made;
        TSymbol* at = Locals.Add(ScopeLevel, ArgumentName(i, made), object ? OBJECT_TYPE : VARIANT_TYPE,
                                 object ? VT_DISPATCH : VT_VARIANT);
        at->SetRawValue(argument);
      }
      if (params) params->Put({static_cast<LONG>(i)}, argument);
    }
    if ((names & aaParams) != 0)
      Locals.Add(ScopeLevel, "Params", VARIANT_TYPE, VT_VARIANT)
          ->SetRawValue(params ? Variant::FromArray(std::move(params)) : Variant::Null());
    if ((names & aaArgCount) != 0)
      Locals.Add(ScopeLevel, "ArgCount", "Integer", VT_I4)->SetRawValue(Variant(static_cast<std::int32_t>(n)));
    const std::string& frame = !RunFrameName.empty() ? RunFrameName : ItemName;
    Engine->Stack.Push(this, frame.empty() ? OVRA_FRAME : frame, Root(), LastStepLine);
    end.pushed = true;
    if (Engine->Debugger != nullptr) Engine->Debugger->RunStarting(*this);
    Variant ignored;
    Run(Root(), ignored);
    Variant result = std::move(Engine->Stack.Top()->Result);
    Engine->Stack.Top()->Result.Clear();
    StepAction = OVRA_STEP_CONTINUE;
    return result;
  } catch (...) {
    StepAction = OVRA_STEP_CONTINUE;
    throw;
  }
}

HRESULT TOvraScript::InvokeRun(DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info) {
  // The arguments in source order; a few without an allocation.
  std::array<Variant, 4> few;
  std::vector<Variant> many;
  std::span<const Variant> args;
  const UINT count = params != nullptr ? params->cArgs : 0;
  if (count <= few.size()) {
    for (UINT i = 0; i < count; ++i) few[i] = params->rgvarg[count - 1 - i];
    args = std::span<const Variant>(few.data(), count);
  } else {
    many = SourceOrder(params, false, nullptr);
    args = many;
  }
  try {
    Variant value = Execute(args);
    if (result != nullptr) *result = std::move(value);
    return S_OK;
  } catch (const CancelException& e) {
    FillException(excep_info, OVRA_SCODE_CANCEL, "OvraScript", e.Message(), 0);
  } catch (const EvaluateException& e) {
    FillException(excep_info, OVRA_SCODE_EVALUATE, "OvraScript", e.Message(), static_cast<DWORD>(e.Level));
  } catch (const OvraException& e) {
    FillException(excep_info, OVRA_SCODE_RAISE, "OvraScript", e.Message(), static_cast<DWORD>(e.Code));
  } catch (const AbortException& e) {
    FillException(excep_info, E_ABORT, "OvraScript", e.Message(), 0);
  } catch (const Exception& e) {
    FillException(excep_info, E_FAIL, "OvraScript", e.Message(), 0);
  } catch (const std::exception& e) {
    FillException(excep_info, E_FAIL, "OvraScript", e.what(), 0);
  } catch (...) {
    FillException(excep_info, E_FAIL, "unknown exception", "Undefined failure", 0);
  }
  return DISP_E_EXCEPTION;
}

HRESULT TOvraScript::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT TOvraScript::GetTypeInfo(UINT /*index*/, LCID /*lcid*/, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT TOvraScript::GetIDsOfNames(REFIID /*iid*/, const std::string* names, UINT count, LCID /*lcid*/, DISPID* ids) {
  if (names == nullptr || ids == nullptr) return E_POINTER;
  HRESULT status = S_OK;
  for (UINT n = 0; n < count; ++n) {
    const std::string& name = names[n];
    std::int32_t index = -1;
    ids[n] = DISPID_UNKNOWN;
    status = S_OK;
    MakePendingArguments();
    if (Locals.LookupIndex(ScopeLevel, name, index) != nullptr) {
      ids[n] = OVRA_DISPID_LOCAL_BASE + index;
      continue;
    }
    if (GlobalTable().LookupIndex(0, name, index) != nullptr) {
      ids[n] = OVRA_DISPID_GLOBAL_BASE + index;
      continue;
    }
    bool found = false;
    for (const TOvraNamedItem& item : NamedItems()) {
      if ((item.Flags & SCRIPTITEM_ISVISIBLE) != 0 && SameText(item.Name, name)) {
        ids[n] = OVRA_DISPID_ITEM_BASE + item.Id;
        found = true;
        break;
      }
    }
    if (found) continue;
    for (const TInternalName& internal : INTERNAL_NAMES) {
      if (SameText(internal.Name, name)) {
        ids[n] = internal.Id;
        found = true;
        break;
      }
    }
    if (!found) status = DISP_E_UNKNOWNNAME;
  }
  return status;
}

HRESULT TOvraScript::Invoke(DISPID id, REFIID /*iid*/, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                            EXCEPINFO* excep_info, UINT* arg_err) {
  if (id == DISPID_VALUE) return InvokeRun(params, result, excep_info);
  if (id >= OVRA_DISPID_GLOBAL_BASE && id < OVRA_DISPID_LOCAL_BASE + OVRA_DISPID_RANGE_SIZE) {
    const bool global = id < OVRA_DISPID_LOCAL_BASE;
    const auto index = static_cast<std::size_t>(id - (global ? OVRA_DISPID_GLOBAL_BASE : OVRA_DISPID_LOCAL_BASE));
    if (TSymbol* symbol = global ? GlobalTable().SymbolAt(index) : Locals.SymbolAt(index)) {
      try {
        return InvokeSymbol(symbol, flags, params, result);
      } catch (...) {
        return ExceptionToExcepInfo("OvraScript", excep_info);
      }
    }
  }
  if (id >= OVRA_DISPID_ITEM_BASE && id < OVRA_DISPID_ITEM_BASE + OVRA_DISPID_RANGE_SIZE) {
    for (const TOvraNamedItem& item : NamedItems()) {
      if (item.Id != id - OVRA_DISPID_ITEM_BASE) continue;
      if (!item.Object) return DISP_E_MEMBERNOTFOUND;
      return item.Object->Invoke(DISPID_VALUE, GUID_NULL, lcid, flags, params, result, excep_info, arg_err);
    }
  }
  return InvokeInternal(id, flags, params, result, excep_info);
}

HRESULT TOvraScript::InvokeSymbol(TSymbol* symbol, WORD flags, DISPPARAMS* params, Variant* result) {
  // The variable's own dispatch performs the access.
  EXCEPINFO info;
  const HRESULT hr =
      static_cast<ISymbol*>(symbol)->Invoke(DISPID_VALUE, GUID_NULL, 0, flags, params, result, &info, nullptr);
  CheckInvokeResult(hr, info);
  return hr;
}

HRESULT TOvraScript::InvokeInternal(DISPID id, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info) {
  const bool put = IsPut(flags);
  Variant value;
  const std::vector<Variant> args = SourceOrder(params, put, &value);
  auto name = [&] { return ArgAt(args, 0).ToString(); };
  Variant answer;
  try {
    switch (id) {
      case OVRA_DISPID_RESULT:
        if (put) {
          SetResult(value);
        } else {
          answer = GetResult();
        }
        break;
      case OVRA_DISPID_NEW_GLOBAL:
      case OVRA_DISPID_NEW_VARIABLE: {
        const std::array<Variant, 6> bounds{ArgAt(args, 2), ArgAt(args, 3), ArgAt(args, 4),
                                            ArgAt(args, 5), ArgAt(args, 6), ArgAt(args, 7)};
        const Variant& type = ArgAt(args, 1);
        answer = NewSymbol(id == OVRA_DISPID_NEW_GLOBAL, name(), type.IsMissing() ? "Variant" : type.ToString(), bounds)
                     ->AsDispatch();
        break;
      }
      case OVRA_DISPID_DELETE_GLOBAL: DeleteGlobal(name()); break;
      case OVRA_DISPID_DELETE_VARIABLE: DeleteVariable(name()); break;
      case OVRA_DISPID_VARIABLE: answer = Variable(name())->AsDispatch(); break;
      case OVRA_DISPID_GLOBAL: answer = Global(name())->AsDispatch(); break;
      case OVRA_DISPID_SYM: answer = Sym(name())->AsDispatch(); break;
      case OVRA_DISPID_VARIABLE_EXISTS: answer = Variant(VariableExists(name())); break;
      case OVRA_DISPID_GLOBAL_EXISTS: answer = Variant(GlobalExists(name())); break;
      default: return DISP_E_MEMBERNOTFOUND;
    }
  } catch (...) {
    return ExceptionToExcepInfo("OvraScript", excep_info);
  }
  if (result != nullptr) *result = std::move(answer);
  return S_OK;
}

TSymbolTable* TOvraScript::Globals() { return Engine != nullptr ? &Engine->Globals : nullptr; }

std::span<const TOvraNamedItem> TOvraScript::NamedItems() {
  return Engine != nullptr ? std::span<const TOvraNamedItem>(Engine->NamedItems) : std::span<const TOvraNamedItem>();
}

IQvOvraGlobals* TOvraScript::HostGlobals() { return Engine != nullptr ? Engine->HostGlobals.Get() : nullptr; }

bool TOvraScript::Optimized() { return Engine != nullptr && Engine->Optimized; }

bool TOvraScript::FindConstant(std::string_view name, Variant& value) {
  return Engine != nullptr && Engine->FindConstant && Engine->FindConstant(name, value);
}

IDispatch* TOvraScript::ScriptDispatch() { return static_cast<IOvraInternal*>(this); }

bool TOvraScript::CompilesAsExpression(const std::string& text, bool as_statement) {
  TOvraParse attempt;
  if (TryCompile(as_statement ? text : "Result := " + text, attempt)) return true;
  if (TryCompile(text, attempt)) return true;
  return TryCompile("begin " + text + "; end", attempt);
}

bool TOvraScript::EvaluateExpression(const std::string& text, bool as_statement, bool allow_fallbacks, Variant& value,
                                     std::string& text_out) {
  if (Engine == nullptr) {
    text_out = ENGINE_CLOSED;
    return false;
  }
  const std::int32_t saved_step = StepAction;
  const bool saved_allow = AllowMethodCalls;
  ReportErrors = false;
  StepAction = OVRA_STEP_CONTINUE;
  AllowMethodCalls = allow_fallbacks;
  Engine->Stack.Push(this, "expression", Root(), LastStepLine);
  TOvraStackEntry* frame = Engine->Stack.Top();
  bool ok = false;
  try {
    Variant evaluated;
    bool have_value = false;
    std::string remembered;
    TOvraParse attempt;
    const bool compiled = TryCompile(as_statement ? text : "Result := " + text, attempt);
    if (compiled) {
      try {
        frame->Result = value;
        Variant ignored;
        Run(attempt.Root, ignored);
        evaluated = frame->Result;
        have_value = true;
      } catch (const Exception& e) {
        remembered = e.Message();
      }
    }
    if (!have_value) {
      if (!allow_fallbacks || as_statement) {
        // A text that did not compile says why, as a fallback that does not compile does.
        if (!compiled) remembered = "[expression] " + qv::SyntaxErrorText(attempt);
        throw OvraLowLevelException(remembered);
      }
      if (!TryCompile(text, attempt) && !TryCompile("begin " + text + "; end", attempt)) {
        if (!remembered.empty()) throw OvraLowLevelException(remembered);
        throw OvraLowLevelException("[expression] " + qv::SyntaxErrorText(attempt));
      }
      frame->Result = value;
      Run(attempt.Root, evaluated);
    }
    text_out = WatchText(evaluated, StartsWithText(text, "DebugEval("));
    ok = true;
  } catch (const Exception& e) {
    text_out = e.Message();
    frame->Result = Variant(e.Message());
  }
  value = frame->Result;
  Engine->Stack.Pop(LastStepLine);
  if (Engine->Debugger != nullptr) Engine->Debugger->StepOutComplete();
  AllowMethodCalls = saved_allow;
  StepAction = saved_step;
  ReportErrors = true;
  return ok;
}

}  // namespace qv
