#pragma once
// Late-binding helpers shared by the engine and the script host: following by-reference values,
// resolving the default properties of objects, asking an object for member ids, preparing the
// arguments and results of IDispatch calls, the dispatch error texts scripts see
// ("...  occurred in method call '<method/get value of>X.Name'."), the display text of any
// value (debugger, debug output, messages) and line/offset conversions over a script's text.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace qv {

struct IPointerKeeper;

// The object held by `value` (by reference followed) as IDispatch; empty for other values,
// nil objects and objects without IDispatch.
ComPtr<IDispatch> DispatchOf(const Variant& value);
// The interface I of the object held by `value`; empty when there is none.
template <class I>
ComPtr<I> QueryValue(const Variant& value) {
  const Variant& v = value.Deref();
  if (!v.IsObject() || v.punkVal() == nullptr) return {};
  ComPtr<I> out;
  v.punkVal()->QueryInterface(IidOf<I>(), out.PutVoid());
  return out;
}
// True when `value` holds an object that answers interface `iid`.
bool AnswersInterface(const Variant& value, REFIID iid);

// While `value` is by reference, replaces it by what it refers to.
void DerefVariant(Variant& value);
// While `value` holds an object, replaces it by the object's default property; a nil object
// raises "dispatching nil object." unless `allow_nil` (then it becomes Null); an object whose
// default property cannot be read stays.
void ResolveDefaultProperty(Variant& value, bool allow_nil);
// One step of ResolveDefaultProperty: true when the value was an object whose default property
// replaced it. A read failure gives false; with `raise_errors` a failure other than
// DISP_E_MEMBERNOTFOUND raises the object's error.
bool TryResolveDefaultProperty(Variant& value, bool raise_errors);

// The most steps one chain of default properties takes before it counts as endless (an
// object whose default property leads back to itself, as a reference to its own variable does).
constexpr int MAX_DEFAULT_PROPERTY_STEPS = 1000;
// Counts one step of such a chain; past MAX_DEFAULT_PROPERTY_STEPS raises Exception
// "Default properties lead from object to object without end.".
void CountDefaultPropertyStep(int& steps);

// Raises the dispatch error of a member call: DISP_E_EXCEPTION, source "method execution",
// the message followed by where it occurred.
[[noreturn]] void RaiseDispatchError(IDispatch* object, std::string_view message, std::string_view member, bool is_put);
// How dispatch errors name an object: "Symbol(x)", "RefOf()", its ClassName, "IDispatch(n)", "<nil>".
std::string DispatchDescription(IDispatch* object);

// The id of member `name` of `object`; false (no exception) when the object does not know it.
// An object with IDispatchEx is asked once more without regard to case.
bool GetDispIdOfName(IDispatch* object, const std::string& name, DISPID& id);
// The second question of GetDispIdOfName, once the object's GetIDsOfNames has refused `name`:
// an object with IDispatchEx is asked without regard to case; false for any other.
bool GetDispIdIgnoringCase(IDispatch* object, const std::string& name, DISPID& id);

// The ids of `names` (the member first, then parameter names) of `object`, into `ids` (one per
// name); false when the object does not know one of them.
bool GetDispIdsOfNames(IDispatch* object, std::span<const std::string> names, DISPID* ids);

// Makes `value` the value of an omitted optional argument (VT_ERROR DISP_E_PARAMNOTFOUND).
void SetOptionalParamMissing(Variant& value);

// Resolves default properties like ResolveDefaultProperty until the object answers one of
// `iids` (asked in order), which keeps it. A nil object or a failing step ends the loop
// without error.
void ResolveDefaultPropertyUntil(Variant& value, std::span<const GUID> iids);

// Turns a script's argument into what a COM method receives: a reference made by @x becomes
// what it refers to; a variable so referenced becomes a by-reference cell bound to it, whose
// keeper comes back in `keeper` (the caller holds it over the call and then calls WriteBack so
// the variable gets what the callee wrote); a plain variable becomes its value; a native
// narrow text becomes an OLE string. Anything else is left alone.
void PrepareScriptArgument(Variant& value, ComPtr<IPointerKeeper>& keeper);

// A copy of argument `index` of a call's arguments (index 0 is the last one of the source
// order, as DISPPARAMS keeps them); raises "Invalid argument count." past the last one.
void GetDispParam(const DISPPARAMS& params, UINT index, Variant& value);
// Stores `value` as a call's result: nothing when `result` is null; a by-reference value keeps
// its kind and target (the target is not copied); a text result is never a null string.
void SetVariantResult(Variant* result, const Variant& value);
// Creates class `clsid` on another machine. There is no remote activation here: raises
// "DCOM not installed.".
[[noreturn]] void CreateRemoteDispatch(const std::string& machine, REFCLSID clsid, ComPtr<IDispatch>& object);

// The text a person sees for `value`: "Integer(5)", "Str('ab')", "Symbol('x') = Str('ab')",
// "Array[0..1] of Variant" with the elements on the following lines, ... Objects' default
// properties are followed `depth` levels deep ("(recursive expression...)" at depth 0); depth
// -1 shows no default property and no array elements. Never raises because of the object it
// describes.
std::string VariantToDisplayText(const Variant& value, int depth);
// VariantToDisplayText with depth 10.
std::string VariantToText(const Variant& value);
// Makes trace texts show their Variant arguments with VariantToText (at start-up).
void InstallTraceVariantText();

// The offset just after the n-th line break of `text` (a CR, with a LF right after it taken
// along; a LF alone is no break); its length when it has fewer breaks; 0 for n = 0.
std::size_t LineStartOffset(std::string_view text, std::size_t n);
// The zero-based line of offset `n`: the CRs among the first n characters, where a CR LF pair
// takes two characters and one that straddles offset n still counts.
std::size_t LineOfOffset(std::string_view text, std::size_t n);

// Raises for a failed Invoke: EOleException from the exception record for DISP_E_EXCEPTION,
// else the error of the code.
void CheckInvokeResult(HRESULT hr, EXCEPINFO& info);
// Calls member `id` with `args` in source order (for a put the value comes last and is named
// DISPID_PROPERTYPUT) and raises its failure.
void InvokeByDispId(IDispatch* object, DISPID id, WORD flags, std::span<Variant> args, Variant* result);
// Calls member `name` of `object` with `args` in source order and answers its result; an
// unknown name raises the dispatch error "method not found", a failed call its error.
Variant CallByName(IDispatch* object, const std::string& name, WORD flags, std::initializer_list<Variant> args);
// A property get by name without arguments; raises when the member is unknown or fails.
Variant GetPropertyByName(IDispatch* object, const std::string& name);

}  // namespace qv
