#pragma once
// Late-binding helpers of the engine: following by-reference values, resolving the default
// properties of objects, asking an object for a member's id, calling members and the
// dispatch error texts scripts see ("...  occurred in method call '<method/get value of>X.Name'.").

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace qv {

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
