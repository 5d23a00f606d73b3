#pragma once
// The wrapper cache: the one way to hand a program object to scripts and clients. Each program
// object is seen through exactly one wrapper at a time, so the same object always gives the
// same IDispatch; a wrapped object's destructor calls ReleaseObjectWrappers (through the hook
// installed in the reflection layer), which cuts every wrapper loose from it.
//
// The class of the object decides what it is handed out as, by a table of rows tested in
// order (the first match wins): an automation object is itself, a data set component its
// DataSet object, the system component the System object, any other component a Component
// object, a string list its adapter, anything else a plain wrapper. The wrapper classes of the
// layers above add their rows as they are built.
//
// Objects reach the cache typed. A Variant carries a program object only as a handle that
// ObjectHandle gave out; any other number is no object.

#include <cstdint>
#include <functional>
#include <string>

#include "automation/auto_object.h"
#include "platform/com/variant.h"

namespace qv {

// The dispatch of `object`'s wrapper (found or made); null for no object or a failed wrapper.
ComPtr<IDispatch> ObjectToDispatch(TReflected* object);
// `value`, when it holds a handle of a live program object, becomes that object's dispatch
// (true), or Null when no wrapper could be made (false); a dispatch stays as it is (true); any
// other value stays as it is (false).
bool ObjectVariantToDispatch(Variant& value);
// The handle a Variant carries `object` as (the same while the object lives; never 0).
std::int32_t ObjectHandle(TReflected* object);
// The object of a live handle, or null.
TReflected* ObjectOfHandle(std::int32_t handle);

// Cuts every wrapper of `object` (wrapped or related) loose and forgets its handle. Called from
// the destructors of wrappable objects; `description` is not used.
void ReleaseObjectWrappers(const TReflected* object, const std::string& description = {});

// The canonical wrapper of `object`, or null.
TQvAutoObject* FindWrapper(const TReflected* object);
// Makes `wrapper` the canonical wrapper of `object` unless it has one; nothing for no object.
void RegisterWrapper(const TReflected* object, TQvAutoObject* wrapper);
// Enters `wrapper` in the register of all wrappers under `object` (its wrapped or a related
// object), through which ReleaseObjectWrappers finds it.
void RegisterAnyWrapper(const TReflected* object, TQvAutoObject* wrapper);
// Takes `wrapper` out of the cache and the register.
void RemoveWrapper(TQvAutoObject* wrapper);

// A row of the table that chooses what a program object is handed out as.
struct TWrapperMapping {
  int row;            // the row's place in the table
  const char* klass;  // the program class the row stands for
  // True when the row takes the object.
  bool (*matches)(TReflected& object);
  // The row's wrapper, not yet entered in the cache (null: the row has none).
  ComPtr<TQvAutoObject> (*make_wrapper)(TReflected& object);
  // For rows without a wrapper: the dispatch the object is handed out as.
  ComPtr<IDispatch> (*make_dispatch)(TReflected& object);
};
// The rows in the order they are tested.
std::span<const TWrapperMapping> WrapperMappings();
// Enters a row built in a layer above this one at the place its number gives it (a row of the
// same number is replaced); rows are tested by number whatever order they joined in.
void AddWrapperMapping(const TWrapperMapping& row);

// The wrapper the first row taking `object` makes, not yet entered in the cache; a plain wrapper
// when that row makes none. For the program objects that make their own wrapper when they are
// built (a notebook window, its section set and sections).
ComPtr<TQvAutoObject> MakeMappedWrapper(TReflected& object);

// Gives the CSV table's row (row 7) the maker of its wrapper, built in a layer above this one;
// until then a table is handed out in the plain wrapper.
void SetCSVFileWrapperMaker(ComPtr<TQvAutoObject> (*maker)(TReflected& object));

// How many wrappers the cache and the register hold (for tests and diagnostics).
std::size_t CachedWrapperCount();
std::size_t RegisteredWrapperCount();

}  // namespace qv
