/*
 * Answers a member's dispatch id from a memo keyed by the object's type description, or by asking
 * the object itself. Objects with IDispatchEx or without a type description go straight to the
 * object; for the rest a call site's hint is tried first, then the type's table, then the object.
 * A state number, drawn afresh whenever the held types are dropped, stops older hints from
 * matching.
 */
#include "script/engine/member_ids.h"

#include <atomic>

#include "platform/com/dispatch_ex.h"
#include "script/engine/late_binding.h"
#include "script/engine/ovra_eval.h"

namespace qv {

namespace {

// The most types and names per type held; past them the memo starts afresh.
constexpr std::size_t MAX_TYPES = 32;
constexpr std::size_t MAX_NAMES = 512;

// The id of `name` or of the name with its trailing "_" toggled, asked of the object itself;
// `toggled` tells which name answered.
bool AskObject(IDispatch* object, const std::string& name, DISPID& id, bool& toggled) {
  toggled = false;
  if (GetDispIdOfName(object, name, id)) return true;
  toggled = true;
  return GetDispIdOfName(object, ToggleTrailingUnderscore(name), id);
}

}  // namespace

bool TMemberIds::AskFurther(IDispatch* object, const std::string& name, DISPID& id) {
  if (GetDispIdIgnoringCase(object, name, id)) return true;
  return GetDispIdOfName(object, ToggleTrailingUnderscore(name), id);
}

std::uint64_t TMemberIds::NextState() noexcept {
  static std::atomic<std::uint64_t> states{0};
  return states.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool TMemberIds::FindRemembered(IDispatch* object, const std::string& name, DISPID& id, std::int8_t* typed,
                                TMemberIdHint* hint) {
  bool toggled = false;
  {
    ComPtr<IDispatchEx> dynamic;
    if (SUCCEEDED(object->QueryInterface(IDispatchEx::kIID, dynamic.PutVoid())) && dynamic) {
      if (typed != nullptr) *typed = 0;
      return AskObject(object, name, id, toggled);
    }
  }
  ComPtr<ITypeInfo> type;
  if (FAILED(object->GetTypeInfo(0, LOCALE_NEUTRAL, type.Put())) || !type) {
    if (typed != nullptr) *typed = 0;
    return AskObject(object, name, id, toggled);
  }
  if (typed != nullptr) *typed = 1;
  // The address alone would not do: once a type is released another may get the same address, and
  // the state number tells them apart.
  if (hint != nullptr && hint->Type == type.Get() && hint->State == state_) {
    id = hint->Id;
    return true;
  }
  const auto remembered = [&] {
    if (hint != nullptr) *hint = TMemberIdHint{type.Get(), state_, id};
    return true;
  };
  TType* known = nullptr;
  for (TType& entry : types_) {
    if (entry.Type.Get() == type.Get()) {
      known = &entry;
      break;
    }
  }
  if (known != nullptr) {
    if (const auto found = known->Ids.find(std::string_view(name)); found != known->Ids.end()) {
      id = found->second;
      return remembered();
    }
  }
  // A refusal is not remembered, so an unknown name is asked again at the next call.
  if (!AskObject(object, name, id, toggled)) return false;
  if (Remember(type.Get(), known, name, toggled ? ToggleTrailingUnderscore(name) : name, id)) return remembered();
  return true;
}

bool TMemberIds::Remember(ITypeInfo* type, TType* known, const std::string& name, const std::string& asked, DISPID id) {
  DISPID described = DISPID_UNKNOWN;
  // The type is asked for the spelling the object accepted, but the id is filed under the script's
  // spelling: Foo answered as Foo_ is found under Foo next time.
  if (FAILED(type->GetIDsOfNames(&asked, 1, &described)) || described != id) return false;
  if (known == nullptr) {
    if (types_.size() == MAX_TYPES) {
      types_.clear();
      state_ = NextState();
    }
    known = &types_.emplace_back();
    known->Type = ComPtr<ITypeInfo>(type);
  }
  // The type itself stays held, so hints taken for it remain right and the state need not change.
  if (known->Ids.size() == MAX_NAMES) known->Ids.clear();
  known->Ids.emplace(name, id);
  return true;
}

}  // namespace qv
