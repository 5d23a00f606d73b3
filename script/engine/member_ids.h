#pragma once
// TMemberIds: the dispatch ids of members that a script calls, remembered by the type that
// describes them. An object's address says nothing lasting (a freed object's address is
// reused), its type description does: the memo holds each type by a counted reference, so no
// other type takes its place while an id is remembered, and a type description does not keep
// the objects it describes alive. An id is remembered only when the type itself answers the
// same id for the name, so an object whose names are its own (a wrapper that forwards them,
// members added to one object) is asked every time. Objects that answer IDispatchEx, whose
// members come and go, and objects without a type description are asked every time too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/typelib/type_info.h"
#include "script/engine/node.h"

namespace qv {

class TMemberIds {
public:
  // The id of member `name` of `object`, asked as the resolver asks it: the name, then the
  // name with its trailing "_" toggled. False when the object has neither.
  // `typed`, when given, remembers whether the object is one whose ids are remembered (-1:
  // not known); the caller keeps it only while the object lives.
  // `hint`, when given, is a call site's memo of the id of `name` (always the same name): taken
  // while the object's type is the one it was found for and this memo still holds that type,
  // and set whenever the id is known by the type.
  bool Find(IDispatch* object, const std::string& name, DISPID& id, std::int8_t* typed = nullptr,
            TMemberIdHint* hint = nullptr) {
    if (typed != nullptr && *typed == 0) return AskEveryTime(object, name, id);
    return FindRemembered(object, name, id, typed, hint);
  }
  // Forgets every remembered id and releases the types.
  void Clear() noexcept {
    types_.clear();
    state_ = NextState();
  }
  // The number of types held (for tests).
  std::size_t TypeCount() const noexcept { return types_.size(); }

private:
  // An object whose ids are not remembered, asked as the resolver asks it (GetDispIdOfName):
  // its own answer first, without a call between.
  static bool AskEveryTime(IDispatch* object, const std::string& name, DISPID& id) {
    id = DISPID_UNKNOWN;
    if (SUCCEEDED(object->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_NEUTRAL, &id))) return true;
    return AskFurther(object, name, id);
  }
  // The rest of AskEveryTime once the object has refused `name` itself.
  static bool AskFurther(IDispatch* object, const std::string& name, DISPID& id);
  bool FindRemembered(IDispatch* object, const std::string& name, DISPID& id, std::int8_t* typed, TMemberIdHint* hint);
  // A number for each set of types held, unique in the process.
  static std::uint64_t NextState() noexcept;
  struct TNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  struct TType {
    ComPtr<ITypeInfo> Type;
    std::unordered_map<std::string, DISPID, TNameHash, std::equal_to<>> Ids;
  };
  // Remembers `id` of `name` for `type` when the type answers it too; false when it does not.
  bool Remember(ITypeInfo* type, TType* known, const std::string& name, const std::string& asked, DISPID id);

  std::vector<TType> types_;
  std::uint64_t state_ = NextState();
};

}  // namespace qv
