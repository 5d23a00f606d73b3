/*
 * Implements the objects a debugger holds while it inspects a script: stack frames, variable
 * lists, watch expressions, value browsers, code positions and reported errors. Most of them keep
 * a reference to their script and read its live state when asked, while evaluation results and
 * error details are stored. A frame leads to its code context, its variables and to expressions
 * parsed in it. An expression is started through the debug application, which calls back Execute
 * and then onComplete, after which the results can be fetched. Positions are turned into document
 * contexts by the debugging site, found through the script's engine.
 */
#include "script/engine/ovra_debugger_objects.h"

#include <algorithm>
#include <map>
#include <utility>

#include "script/engine/late_binding.h"
#include "script/engine/ovra_debug_services.h"
#include "script/engine/ovra_engine_classes.h"
#include "script/engine/symbol_interfaces.h"

namespace qv {
namespace {

constexpr const char* LANGUAGE_NAME = "OvraScript";

HRESULT PutText(BSTR* out, std::string_view text) {
  if (out == nullptr) return E_POINTER;
  *out = BSTR(text);
  return S_OK;
}

// The site's document context of a range of the script's text.
HRESULT DocumentContextOf(TOvraScript* script, DWORD source_context, std::int32_t start, std::int32_t length,
                          IDebugDocumentContext** context) {
  // OvraDebugServicesOf returns services only if they have a debugging site, so SiteDebug() needs
  // no check of its own below. A nil script or an engine without a debugger ends here with E_FAIL.
  TOvraDebugServices* services = OvraDebugServicesOf(script);
  if (services == nullptr) return E_FAIL;
  // Start and length are signed and may be negative; without the clamp -1 would turn into an
  // offset of 4294967295.
  return services->SiteDebug()->GetDocumentContextFromPosition(
      source_context, static_cast<ULONG>(std::max<std::int32_t>(start, 0)),
      static_cast<ULONG>(std::max<std::int32_t>(length, 0)), context);
}

DWORD CookieOf(const TOvraScript* script) {
  return script != nullptr ? static_cast<DWORD>(script->SourceContextCookie) : 0;
}

}  // namespace

// The cast accepts nil and gives nil for a TOvra of another class, so callers test the result
// instead of the argument.
ComPtr<TOvraScript> OvraScriptRef(TOvra* script) noexcept {
  return ComPtr<TOvraScript>(dynamic_cast<TOvraScript*>(script));
}

// Finds the services through the engine's DebugSite, which SyncDebugServices sets as soon as a
// debugging site exists, even without a debug application. Document contexts therefore work for a
// site that offers no application.
TOvraDebugServices* OvraDebugServicesOf(const TOvra* script) noexcept {
  if (script == nullptr || script->Engine == nullptr) return nullptr;
  auto* services = dynamic_cast<TOvraDebugServices*>(script->Engine->DebugSite);
  return services != nullptr && services->SiteDebug() != nullptr ? services : nullptr;
}

// ---- TOvraStackFrame ------------------------------------------------------------------------

TOvraStackFrame::TOvraStackFrame(TOvraStackEntryRef entry)
    : entry_(std::move(entry)), script_(OvraScriptRef(entry_ ? entry_->Script : nullptr)) {}

// Checks that the text compiles but does not run it; evaluation waits for the expression's Start.
// The flags travel with the expression, because Evaluate later reads from them whether side
// effects are permitted.
HRESULT TOvraStackFrame::ParseLanguageText(const BSTR& text, UINT radix, const BSTR& delimiter, DWORD flags,
                                           IDebugExpression** expression) {
  if (expression == nullptr) return E_POINTER;
  *expression = nullptr;
  if (!script_) return E_FAIL;
  try {
    ComPtr<TDebugExpression> made = MakeComObject<TDebugExpression>(script_, text.str(), delimiter.str(), radix, flags);
    // Text that is not an expression is refused here, so the debugger learns of it at once; `made`
    // then releases the unused object.
    if (!script_->CompilesAsExpression(text.str(), false)) return E_FAIL;
    *expression = static_cast<IDebugExpression*>(made.Detach());
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT TOvraStackFrame::GetLanguageInfo(BSTR* language, GUID* language_id) {
  if (language != nullptr) *language = BSTR(LANGUAGE_NAME);
  if (language_id != nullptr) *language_id = CLSID_OvraObj;
  return S_OK;
}

// Describes where the frame stands by its current node. The node goes into the context as well, so
// a breakpoint set on that context marks exactly this node. A frame without a current node gives a
// context with no nodes and the range 0, 0.
HRESULT TOvraStackFrame::GetCodeContext(IDebugCodeContext** context) {
  if (context == nullptr) return E_POINTER;
  std::vector<TNode*> nodes;
  std::int32_t start = 0;
  std::int32_t length = 0;
  if (TNode* node = entry_ ? entry_->CurrentNode : nullptr) {
    nodes.push_back(node);
    // NODE_NO_SPAN marks a node without a source position and must not be used as an offset; the
    // start then stays 0.
    if (node->Start != NODE_NO_SPAN) start = static_cast<std::int32_t>(node->Start);
    length = node->Length;
  }
  *context = MakeComObject<TDebugCodeContext>(script_, std::move(nodes), start, length).Detach();
  return S_OK;
}

// The description is the name of the document that holds the current node, so it takes the site, a
// document context and a document to get it. A failure at any of these steps is returned and the
// text stays empty.
HRESULT TOvraStackFrame::GetDescriptionString(bool long_string, BSTR* description) {
  if (description == nullptr) return E_POINTER;
  *description = BSTR();
  std::int32_t start = 0;
  std::int32_t length = 0;
  if (TNode* node = entry_ ? entry_->CurrentNode : nullptr) {
    if (node->Start != NODE_NO_SPAN) start = static_cast<std::int32_t>(node->Start);
    length = node->Length;
  }
  ComPtr<IDebugDocumentContext> context;
  HRESULT hr = DocumentContextOf(script_.Get(), CookieOf(script_.Get()), start, length, context.Put());
  if (FAILED(hr)) return hr;
  if (!context) return E_FAIL;
  ComPtr<IDebugDocument> document;
  hr = context->GetDocument(document.Put());
  if (FAILED(hr)) return hr;
  if (!document) return E_FAIL;
  return document->GetName(long_string ? DOCUMENTNAMETYPE_TITLE : DOCUMENTNAMETYPE_FILE_TAIL, description);
}

HRESULT TOvraStackFrame::GetLanguageString(bool /*long_string*/, BSTR* language) {
  return PutText(language, LANGUAGE_NAME);
}

// The thread is the one RunStarting recorded, so this fails until a run has started with a debug
// application attached. Copying the pointer before Detach gives the caller a reference of its own
// and leaves the script's in place.
HRESULT TOvraStackFrame::GetThread(IDebugApplicationThread** thread) {
  if (thread == nullptr) return E_POINTER;
  *thread = nullptr;
  if (!script_ || !script_->DebugThread) return E_FAIL;
  *thread = ComPtr<IDebugApplicationThread>(script_->DebugThread).Detach();
  return S_OK;
}

HRESULT TOvraStackFrame::GetDebugProperty(IDebugProperty** property) {
  if (property == nullptr) return E_POINTER;
  *property = nullptr;
  // script_ is taken from entry_ in the constructor, so a script that is present proves that the
  // entry is too, and FrameName can be read without another check.
  if (!script_) return E_FAIL;
  *property = MakeComObject<TVariablesProperty>(script_, entry_->FrameName).Detach();
  return S_OK;
}

// ---- TEnumDebugStackFrames ------------------------------------------------------------------

HRESULT TEnumDebugStackFrames::Next(ULONG count, DebugStackFrameDescriptor* frames, ULONG* fetched) {
  // Walks the stack from the top frame, position 0, downwards. The stack is read live, so frames
  // pushed or popped between calls shift what a position means. With three frames and a request
  // for five, three are filled, the third is marked final, and S_FALSE tells the caller that fewer
  // came back.
  if (fetched != nullptr) *fetched = 0;
  TOvraStack* stack = script_ ? script_->Stack() : nullptr;
  if (stack == nullptr) return S_FALSE;
  if (count > 0 && frames == nullptr) return E_POINTER;
  ULONG filled = 0;
  while (filled < count) {
    TOvraStackEntryRef entry = stack->EntryAt(position_);
    if (!entry) break;
    DebugStackFrameDescriptor& descriptor = frames[filled];
    descriptor = DebugStackFrameDescriptor();
    // The entry's marks and the final flag are set before the entry is moved into the frame object
    // below; after that move it must not be read. The caller has to release the frame in pdsf.
    descriptor.dwMin = static_cast<DWORD>(entry->StackMark);
    descriptor.dwLim = static_cast<DWORD>(entry->StackLimit);
    descriptor.fFinal = position_ + 1 == stack->Count();
    descriptor.punkFinal = nullptr;
    descriptor.pdsf = static_cast<IDebugStackFrame*>(MakeComObject<TOvraStackFrame>(std::move(entry)).Detach());
    ++position_;
    ++filled;
  }
  if (fetched != nullptr) *fetched = filled;
  return filled == count ? S_OK : S_FALSE;
}

HRESULT TEnumDebugStackFrames::Skip(ULONG count) {
  // The position may run past the last frame; the next call of Next then finds no entry and
  // returns S_FALSE.
  position_ += count;
  return S_OK;
}

HRESULT TEnumDebugStackFrames::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT TEnumDebugStackFrames::Clone(IEnumDebugStackFrames** enumerator) {
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = MakeComObject<TEnumDebugStackFrames>(script_).Detach();
  return S_OK;
}

// ---- TEnumDebugExpressionContexts -----------------------------------------------------------

HRESULT TEnumDebugExpressionContexts::Next(ULONG /*count*/, IDebugExpressionContext** contexts, ULONG* fetched) {
  // This enumerator has no elements: each call reports zero fetched and the end of the list.
  if (fetched != nullptr) *fetched = 0;
  if (contexts != nullptr) *contexts = nullptr;
  return S_FALSE;
}

HRESULT TEnumDebugExpressionContexts::Skip(ULONG /*count*/) { return S_OK; }

HRESULT TEnumDebugExpressionContexts::Reset() { return S_OK; }

HRESULT TEnumDebugExpressionContexts::Clone(IEnumDebugExpressionContexts** enumerator) {
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = MakeComObject<TEnumDebugExpressionContexts>(script_).Detach();
  return S_OK;
}

// ---- TVariablesProperty ---------------------------------------------------------------------

TVariablesProperty::TVariablesProperty(ComPtr<TOvraScript> script, std::string name)
    : script_(std::move(script)), name_(std::move(name)) {}

// Fills the requested fields it knows and reports exactly those in m_dwValidFields. A request for
// the value is not honoured, so the caller must consult that mask before reading a field.
HRESULT TVariablesProperty::GetPropertyInfo(DWORD fields, UINT /*radix*/, DebugPropertyInfo* info) {
  if (info == nullptr) return E_POINTER;
  DWORD filled = 0;
  if ((fields & DBGPROP_INFO_NAME) != 0) {
    info->m_bstrName = BSTR(name_);
    filled |= DBGPROP_INFO_NAME;
  }
  if ((fields & DBGPROP_INFO_FULLNAME) != 0) {
    info->m_bstrFullName = BSTR(name_);
    filled |= DBGPROP_INFO_FULLNAME;
  }
  if ((fields & DBGPROP_INFO_TYPE) != 0) {
    info->m_bstrType = BSTR("Automatic Symbols");
    filled |= DBGPROP_INFO_TYPE;
  }
  if ((fields & DBGPROP_INFO_ATTRIBUTES) != 0) {
    info->m_dwAttrib =
        DBGPROP_ATTRIB_VALUE_IS_EXPANDABLE | DBGPROP_ATTRIB_VALUE_READONLY | DBGPROP_ATTRIB_TYPE_IS_CONSTANT;
    filled |= DBGPROP_INFO_ATTRIBUTES;
  }
  if ((fields & DBGPROP_INFO_DEBUGPROP) != 0) {
    // The property hands itself out, and the structure then holds a counted reference that the
    // receiver must release.
    info->m_pDebugProp = this;
    AddRef();
    filled |= DBGPROP_INFO_DEBUGPROP;
  }
  info->m_dwValidFields = filled;
  return S_OK;
}

HRESULT TVariablesProperty::GetExtendedInfo(ULONG count, const GUID* /*info_ids*/, Variant* results) {
  if (results != nullptr) {
    // The results are emptied although the call is refused, so the caller can clear its array
    // without meeting undefined values.
    for (ULONG i = 0; i < count; ++i) results[i] = Variant();
  }
  return E_NOTIMPL;
}

HRESULT TVariablesProperty::SetValueAsString(const BSTR& /*value*/, UINT /*radix*/) { return E_NOTIMPL; }

HRESULT TVariablesProperty::EnumMembers(DWORD /*fields*/, UINT /*radix*/, REFIID iid,
                                        IEnumDebugPropertyInfo** members) {
  if (members == nullptr) return E_POINTER;
  *members = nullptr;
  ComPtr<TEnumVariables> made = MakeComObject<TEnumVariables>(script_);
  // QueryInterface gives the caller its own reference, so `made` may drop its one at the end.
  // GUID_NULL stands for the default enumerator interface, and an interface the object lacks comes
  // back as the query's error.
  return made->QueryInterface(iid == GUID_NULL ? IEnumDebugPropertyInfo::kIID : iid, reinterpret_cast<void**>(members));
}

HRESULT TVariablesProperty::GetParent(IDebugProperty** parent) {
  if (parent != nullptr) *parent = nullptr;
  // This property is the root of the variable tree, which S_FALSE with a nil parent tells the
  // debugger.
  return S_FALSE;
}

// ---- TEnumVariables -------------------------------------------------------------------------

HRESULT TEnumVariables::Next(ULONG count, DebugPropertyInfo* info, ULONG* fetched) {
  // Serves one variable per call and refuses any other count. The position is an index into the
  // script's Locals and advances only after a variable has been delivered, so a refused call skips
  // nothing.
  if (fetched != nullptr) *fetched = 0;
  if (count != 1) return E_FAIL;
  if (info == nullptr) return E_POINTER;
  // Arguments still pending must be turned into symbols before Locals is indexed, otherwise they
  // would be absent from the list. GetCount does the same, so that count and enumeration agree.
  if (script_) script_->MakePendingArguments();
  TSymbol* symbol = script_ ? script_->Locals.SymbolAt(position_) : nullptr;
  if (symbol == nullptr) return S_FALSE;
  info->m_dwValidFields =
      DBGPROP_INFO_NAME | DBGPROP_INFO_TYPE | DBGPROP_INFO_VALUE | DBGPROP_INFO_ATTRIBUTES | DBGPROP_INFO_FULLNAME;
  info->m_bstrName = BSTR(symbol->Name());
  info->m_bstrFullName = BSTR(symbol->Name());
  info->m_bstrType = BSTR(symbol->TypeName());
  // Reading a value can throw; the variable is then still listed, with an empty value, so one bad
  // variable does not end the enumeration.
  try {
    info->m_bstrValue = BSTR(VariantToText(symbol->SymValue()));
  } catch (...) {
    info->m_bstrValue = BSTR();
  }
  info->m_dwAttrib = DBGPROP_ATTRIB_ACCESS_PUBLIC;
  // A nil property means that a variable in this list cannot be expanded.
  info->m_pDebugProp = nullptr;
  if (fetched != nullptr) *fetched = 1;
  ++position_;
  return S_OK;
}

HRESULT TEnumVariables::Skip(ULONG count) {
  position_ += count;
  return S_OK;
}

HRESULT TEnumVariables::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT TEnumVariables::Clone(IEnumDebugPropertyInfo** enumerator) {
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = MakeComObject<TEnumVariables>(script_).Detach();
  return S_OK;
}

HRESULT TEnumVariables::GetCount(ULONG* count) {
  if (count == nullptr) return E_POINTER;
  if (script_) script_->MakePendingArguments();
  *count = script_ ? static_cast<ULONG>(script_->Locals.Count()) : 0;
  return S_OK;
}

// ---- TDebugExpression -----------------------------------------------------------------------

// The request's radix goes unused: the result is given as the evaluation makes its text.
TDebugExpression::TDebugExpression(ComPtr<TOvraScript> script, std::string text, std::string delimiter, UINT /*radix*/,
                                   DWORD flags)
    : script_(std::move(script)), text_(std::move(text)), delimiter_(std::move(delimiter)), flags_(flags) {}

// Evaluation is not done here. The debug application wraps this object as a synchronous operation,
// calls Execute for it, and reports the end to onComplete. The callback is stored first because
// completion may arrive before the operation's Start returns.
HRESULT TDebugExpression::Start(IDebugExpressionCallBack* callback) {
  callback_ = ComPtr<IDebugExpressionCallBack>(callback);
  TOvraDebugServices* services = OvraDebugServicesOf(script_.Get());
  if (services == nullptr) return E_FAIL;
  ComPtr<IDebugApplication> application;
  HRESULT hr = services->SiteDebug()->GetApplication(application.Put());
  if (FAILED(hr)) return hr;
  if (!application) return E_FAIL;
  ComPtr<IDebugAsyncOperation> operation;
  hr = application->CreateAsyncDebugOperation(static_cast<IDebugSyncOperation*>(this), operation.Put());
  if (FAILED(hr)) return hr;
  if (!operation) return E_FAIL;
  return operation->Start(static_cast<IDebugAsyncOperationCallBack*>(this));
}

HRESULT TDebugExpression::Abort() { return E_NOTIMPL; }

// callback_ doubles as the mark of a pending evaluation: Start sets it and onComplete clears it.
HRESULT TDebugExpression::QueryIsComplete() { return callback_ ? S_FALSE : S_OK; }

// The evaluation's outcome goes into *result, while the return value tells only that the call
// itself worked. After a failed evaluation the text is what EvaluateExpression left, such as its
// error message.
HRESULT TDebugExpression::GetResultAsString(HRESULT* result, BSTR* text) {
  if (result != nullptr) *result = result_code_;
  if (text != nullptr) *text = BSTR(result_text_);
  return S_OK;
}

HRESULT TDebugExpression::GetResultAsDebugProperty(HRESULT* result, IDebugProperty** property) {
  if (result != nullptr) *result = result_code_;
  if (property == nullptr) return E_POINTER;
  *property = nullptr;
  // The property exists only once Evaluate has run to its end. Before that, or if it threw on the
  // way, there is nothing to hand out.
  if (!result_property_) return E_FAIL;
  *property = ComPtr<IDebugProperty>(result_property_).Detach();
  return S_OK;
}

HRESULT TDebugExpression::GetTargetThread(IDebugApplicationThread** thread) {
  if (thread == nullptr) return E_POINTER;
  *thread = nullptr;
  if (!script_ || !script_->DebugThread) return E_FAIL;
  *thread = ComPtr<IDebugApplicationThread>(script_->DebugThread).Detach();
  return S_OK;
}

void TDebugExpression::Evaluate() {
  // A watch that must not change anything reads properties only: no method calls and no
  // statement forms.
  const bool side_effects = (flags_ & DEBUG_TEXT_NOSIDEEFFECTS) == 0;
  Variant value;
  std::string text;
  const bool ok = script_->EvaluateExpression(text_, false, side_effects, value, text);
  // A failed evaluation does not stop here; the steps below still build a property for whatever
  // value was left.
  result_code_ = ok ? S_OK : E_FAIL;
  result_text_ = std::move(text);
  // A variable shows its value, not its symbol object (bounded: a variable may refer to itself).
  for (int hops = 0; hops < 16 && value.IsObject() && value.punkVal() != nullptr; ++hops) {
    // Each hop asks the value for ISymbol and replaces it by the symbol's content. A variable that
    // holds a number takes one hop, and one that refers to another variable takes two. The loop
    // ends at the first value that is no symbol or cannot be read.
    ComPtr<ISymbol> symbol;
    if (FAILED(value.punkVal()->QueryInterface(ISymbol::kIID, symbol.PutVoid())) || !symbol) break;
    Variant inner;
    if (FAILED(symbol->Get_SymValue(Variant::Missing(), Variant::Missing(), Variant::Missing(), &inner))) break;
    value = std::move(inner);
  }
  if (value.IsObject() && value.punkVal() != nullptr) {
    ComPtr<IDispatch> object;
    if (SUCCEEDED(value.punkVal()->QueryInterface(IDispatch::kIID, object.PutVoid())) && object) {
      // An object that answers to ClassName is shown by that name instead of the evaluated text.
      // Objects without IDispatch or without such a property keep the text from the evaluation.
      const std::string name = "ClassName";
      DISPID id = DISPID_UNKNOWN;
      if (SUCCEEDED(object->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id))) {
        DISPPARAMS none;
        Variant class_name;
        if (SUCCEEDED(object->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &class_name, nullptr, nullptr)))
          result_text_ = class_name.ToString();
      }
    }
  }
  if (value.IsString() && value.bstrVal().IsNull()) value = Variant(std::string());
  result_value_ = value;
  // The script itself serves as formatter and as receiver of value changes. The expression's text
  // becomes the property's name, and the nil parent makes it the root of its tree.
  result_property_ = ComPtr<IDebugProperty>(static_cast<IDebugProperty*>(
      MakeComObject<TPropertyBrowser>(
          value, text_, script_->DebugThread, ComPtr<IDebugFormatter>(static_cast<IDebugFormatter*>(script_.Get())),
          ComPtr<IDebugSetValueCallback>(static_cast<IDebugSetValueCallback*>(script_.Get())), nullptr)
          .Get()));
}

// Called by the debug application for the operation that Start created. Exceptions are stopped
// here because they must not cross a COM call; they become E_FAIL both as the return value and as
// the stored result.
HRESULT TDebugExpression::Execute(IUnknown** result) {
  if (result != nullptr) *result = nullptr;
  if (!script_) return E_FAIL;
  HRESULT hr = S_OK;
  try {
    Evaluate();
  } catch (...) {
    result_code_ = E_FAIL;
    hr = E_FAIL;
  }
  // The expression is returned as the operation's result even after a failure, so the stored
  // result code can be read from it. The cast goes through IDebugExpression to select one IUnknown
  // base, and the caller owns the added reference.
  if (result != nullptr) {
    *result = static_cast<IUnknown*>(static_cast<IDebugExpression*>(this));
    AddRef();
  }
  return hr;
}

HRESULT TDebugExpression::InProgressAbort() { return E_NOTIMPL; }

HRESULT TDebugExpression::onComplete() {
  // The callback is moved out and the member cleared before the call, so QueryIsComplete already
  // answers S_OK when the debugger asks from inside its callback. It also ends this object's hold
  // on the callback.
  const ComPtr<IDebugExpressionCallBack> callback = std::move(callback_);
  callback_ = nullptr;
  return callback ? callback->onComplete() : S_OK;
}

// ---- TPropertyBrowser -----------------------------------------------------------------------

TPropertyBrowser::TPropertyBrowser(Variant value, std::string name, ComPtr<IDebugApplicationThread> thread,
                                   ComPtr<IDebugFormatter> formatter, ComPtr<IDebugSetValueCallback> set_value,
                                   ComPtr<IDebugProperty> parent)
    : value_(std::move(value)),
      name_(std::move(name)),
      thread_(std::move(thread)),
      formatter_(std::move(formatter)),
      set_value_(std::move(set_value)),
      parent_(std::move(parent)) {}

HRESULT TPropertyBrowser::GetPropertyInfo(DWORD fields, UINT /*radix*/, DebugPropertyInfo* info) {
  if (info == nullptr) return E_POINTER;
  DWORD filled = 0;
  if ((fields & DBGPROP_INFO_TYPE) != 0) {
    info->m_bstrType = BSTR("VARIANT");
    filled |= DBGPROP_INFO_TYPE;
  }
  if ((fields & DBGPROP_INFO_VALUE) != 0) {
    // A value whose text cannot be made is shown as empty. The field still counts as filled, so
    // the debugger does not treat the whole request as failed.
    try {
      info->m_bstrValue = BSTR(VariantToText(value_));
    } catch (...) {
      info->m_bstrValue = BSTR();
    }
    filled |= DBGPROP_INFO_VALUE;
  }
  info->m_dwValidFields = filled;
  return S_OK;
}

HRESULT TPropertyBrowser::GetExtendedPropertyInfo(DWORD fields, UINT radix, ExtendedDebugPropertyInfo* info) {
  if (info == nullptr) return E_POINTER;
  DebugPropertyInfo plain;
  GetPropertyInfo(fields, radix, &plain);
  // The plain mask is assigned first and the extended bits are added to it afterwards; in the
  // other order this assignment would erase them.
  info->dwValidFields = plain.m_dwValidFields;
  info->pszType = plain.m_bstrType;
  info->pszValue = plain.m_bstrValue;
  if ((fields & EX_DBGPROP_INFO_NTYPE) != 0) {
    info->nType = value_.vt();
    info->dwValidFields |= EX_DBGPROP_INFO_NTYPE;
  }
  if ((fields & EX_DBGPROP_INFO_NVALUE) != 0) {
    info->varValue = value_;
    info->dwValidFields |= EX_DBGPROP_INFO_NVALUE;
  }
  return S_OK;
}

HRESULT TPropertyBrowser::GetExtendedInfo(ULONG count, const GUID* /*info_ids*/, Variant* results) {
  if (results != nullptr) {
    for (ULONG i = 0; i < count; ++i) results[i] = Variant();
  }
  return E_NOTIMPL;
}

HRESULT TPropertyBrowser::SetValueAsString(const BSTR& /*value*/, UINT /*radix*/) { return E_NOTIMPL; }

HRESULT TPropertyBrowser::EnumMembers(DWORD fields, UINT radix, REFIID iid, IEnumDebugPropertyInfo** members) {
  // The enumerator receives this browser as the parent of its members, along with the value to
  // take apart and the requested fields, radix and interface.
  if (members == nullptr) return E_POINTER;
  *members = MakeComObject<TPropertyBrowserEnum>(ComPtr<TPropertyBrowser>(this), value_, fields, radix, iid).Detach();
  return S_OK;
}

HRESULT TPropertyBrowser::EnumExtendedMembers(DWORD fields, UINT radix, IEnumDebugExtendedPropertyInfo** members) {
  if (members == nullptr) return E_POINTER;
  *members =
      MakeComObject<TExtendedPropertyBrowserEnum>(ComPtr<TPropertyBrowser>(this), value_, fields, radix, GUID_NULL)
          .Detach();
  return S_OK;
}

HRESULT TPropertyBrowser::GetParent(IDebugProperty** parent) {
  if (parent == nullptr) return E_POINTER;
  *parent = ComPtr<IDebugProperty>(parent_).Detach();
  return S_OK;
}

HRESULT TPropertyBrowser::GetValue(Variant* value) {
  if (value == nullptr) return E_POINTER;
  *value = value_;
  return S_OK;
}

// ---- Code contexts --------------------------------------------------------------------------

TEnumDebugCodeContexts::TEnumDebugCodeContexts(ComPtr<TOvraScript> script, ULONG character_offset,
                                               ULONG character_count)
    : script_(std::move(script)), character_offset_(character_offset), character_count_(character_count) {
  // The map keeps the node lists sorted by their key, so they are enumerated in ascending order
  // whatever order the tree walk finds them in.
  std::map<std::int32_t, TNodeList> found;
  if (script_ && script_->Root() != nullptr) {
    const std::string& text = script_->Source();
    std::size_t line_start = 0;
    // Looks for the source line that holds the offset and collects that line's nodes. In
    // "a\r\nbc\n" the lines are [0, 3) and [3, 6); offset 4 lies in the second, so nodes are
    // collected for start 3 and length 3. An offset at or past the end of the text matches no line
    // and leaves the enumeration empty.
    while (line_start < text.size()) {
      // The line runs to its break, a CR with the LF right after it counted as one break.
      std::size_t end = text.find_first_of("\r\n", line_start);
      if (end == std::string::npos) {
        end = text.size();
      } else {
        // Stepping over the LF and then over the break itself puts the break inside its line.
        // Without the pair test, CR LF would produce an additional line holding just the LF.
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        ++end;
      }
      if (character_offset_ >= line_start && character_offset_ < end) {
        CollectNodesByLine(script_->Root(), static_cast<std::int32_t>(line_start),
                           static_cast<std::int32_t>(end - line_start), found);
        break;
      }
      line_start = end;
    }
  }
  // The list is built once and not changed afterwards, so clones can share it. It is set even when
  // nothing was found, which lets Next and Skip use lines_ unchecked. The node pointers in it are
  // raw and are good only as long as the script's tree exists.
  auto lines = std::make_shared<std::vector<TNodeList>>();
  for (auto& [line, list] : found) lines->push_back(std::move(list));
  lines_ = std::move(lines);
}

TEnumDebugCodeContexts::TEnumDebugCodeContexts(ComPtr<TOvraScript> script,
                                               std::shared_ptr<const std::vector<TNodeList>> lines,
                                               std::size_t position)
    : script_(std::move(script)), lines_(std::move(lines)), position_(position) {}

HRESULT TEnumDebugCodeContexts::Next(ULONG count, IDebugCodeContext** contexts, ULONG* fetched) {
  if (fetched != nullptr) *fetched = 0;
  // Contexts are handed out singly; any other count returns S_FALSE with nothing fetched and the
  // position unchanged.
  if (count != 1 || contexts == nullptr) return S_FALSE;
  *contexts = nullptr;
  if (position_ >= lines_->size()) return S_FALSE;
  const TNodeList& list = (*lines_)[position_];
  *contexts = MakeComObject<TDebugCodeContext>(script_, list.Nodes, list.Start, list.Length).Detach();
  ++position_;
  if (fetched != nullptr) *fetched = 1;
  return S_OK;
}

HRESULT TEnumDebugCodeContexts::Skip(ULONG count) {
  // The answer tells whether an element is left at the new position. With two lists, skipping one
  // from the start gives S_OK and skipping two gives S_FALSE.
  position_ += count;
  return position_ < lines_->size() ? S_OK : S_FALSE;
}

HRESULT TEnumDebugCodeContexts::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT TEnumDebugCodeContexts::Clone(IEnumDebugCodeContexts** enumerator) {
  if (enumerator == nullptr) return E_POINTER;
  // The clone continues at the same position on the shared list, without searching the source
  // again. This constructor does not set the offset and count, so they are copied afterwards.
  ComPtr<TEnumDebugCodeContexts> clone(new TEnumDebugCodeContexts(script_, lines_, position_));
  clone->character_offset_ = character_offset_;
  clone->character_count_ = character_count_;
  *enumerator = clone.Detach();
  return S_OK;
}

TDebugCodeContext::TDebugCodeContext(ComPtr<TOvraScript> script, std::vector<TNode*> nodes, std::int32_t start,
                                     std::int32_t length)
    : script_(std::move(script)), nodes_(std::move(nodes)), start_(start), length_(length) {}

HRESULT TDebugCodeContext::GetDocumentContext(IDebugDocumentContext** context) {
  if (context == nullptr) return E_POINTER;
  *context = nullptr;
  return DocumentContextOf(script_.Get(), CookieOf(script_.Get()), start_, length_, context);
}

HRESULT TDebugCodeContext::SetBreakPoint(BREAKPOINT_STATE state) {
  // A line can hold several nodes, and all of them get the same mark. Any state other than
  // BREAKPOINT_ENABLED clears it, so a disabled breakpoint leaves no trace in the tree. The marks
  // sit on the nodes and outlast this context.
  for (TNode* node : nodes_) node->Breakpoint = state == BREAKPOINT_ENABLED;
  return S_OK;
}

// ---- TOvraError -----------------------------------------------------------------------------

TOvraError::TOvraError(ComPtr<TOvraScript> script, TOvraErrorInfo info, DWORD source_context, ULONG line,
                       std::int32_t character_position, std::int32_t length)
    : script_(std::move(script)),
      info_(std::move(info)),
      source_context_(source_context),
      line_(line),
      character_position_(character_position),
      length_(length) {}

HRESULT TOvraError::GetExceptionInfo(EXCEPINFO* info) {
  if (info == nullptr) return E_POINTER;
  *info = EXCEPINFO();
  info->bstrSource = BSTR(info_.Source);
  info->bstrDescription = BSTR(info_.Description);
  // The error code travels as the scode; the fields not set here keep the defaults of a fresh
  // EXCEPINFO.
  info->scode = info_.Code;
  return S_OK;
}

HRESULT TOvraError::GetSourcePosition(DWORD* source_context, ULONG* line, std::int32_t* character_position) {
  // Each output is optional. The context is the cookie chosen when the error was reported, which
  // can belong to a different script from script_.
  if (source_context != nullptr) *source_context = source_context_;
  if (line != nullptr) *line = line_;
  if (character_position != nullptr) *character_position = character_position_;
  return S_OK;
}

HRESULT TOvraError::GetSourceLineText(BSTR* line) {
  if (line == nullptr) return E_POINTER;
  *line = BSTR();
  return S_OK;
}

HRESULT TOvraError::GetDocumentContext(IDebugDocumentContext** context) {
  if (context == nullptr) return E_POINTER;
  *context = nullptr;
  // The stored cookie is used instead of the script's own, so an error raised in a called script
  // leads to that script's document. script_ serves only to find the debugging site.
  return DocumentContextOf(script_.Get(), source_context_, character_position_, length_, context);
}

HRESULT TOvraError::GetStackFrame(IDebugStackFrame** frame) {
  if (frame == nullptr) return E_POINTER;
  *frame = nullptr;
  // The frame is the top one at the time of this call, not one saved with the error. It has to be
  // asked for while the failing script is still on the stack; once the stack is empty the answer
  // is E_FAIL.
  TOvraStack* stack = script_ ? script_->Stack() : nullptr;
  TOvraStackEntryRef top = stack != nullptr ? stack->EntryAt(0) : nullptr;
  if (!top) return E_FAIL;
  *frame = static_cast<IDebugStackFrame*>(MakeComObject<TOvraStackFrame>(std::move(top)).Detach());
  return S_OK;
}

}  // namespace qv
