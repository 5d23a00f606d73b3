#include "automation/wrapper_cache.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "automation/ovra_strings.h"
#include "platform/reflect/object_wrappers.h"
#include "platform/reflect/reflected_strings.h"

namespace qv {

namespace {

// The process's lists. Every index has its reverse, so that taking one wrapper or one object
// out touches only its own entries, never a walk of whole lists.
struct TWrapperCache {
  // Program object -> its canonical wrapper, and the key each wrapper is canonical under.
  std::unordered_map<const TReflected*, TQvAutoObject*> map;
  std::unordered_map<const TQvAutoObject*, const TReflected*> map_key_of;
  // Program object -> every wrapper that refers to it (wrapped or related), and its reverse.
  std::unordered_multimap<const TReflected*, TQvAutoObject*> register_;
  std::unordered_multimap<const TQvAutoObject*, const TReflected*> register_keys_of;
  // The handles Variants carry objects as.
  std::unordered_map<std::int32_t, TReflected*> object_of_handle;
  std::unordered_map<const TReflected*, std::int32_t> handle_of_object;
  std::int32_t next_handle = 0;

  TWrapperCache();
  ~TWrapperCache();
};

bool g_cache_gone = false;

void ReleaseWrappersHook(const TReflected* object) { ReleaseObjectWrappers(object); }

TWrapperCache::TWrapperCache() { SetObjectWrappersHook(&ReleaseWrappersHook); }

TWrapperCache::~TWrapperCache() {
  // Program end: the lists let go of their objects without releasing anything.
  SetObjectWrappersHook(nullptr);
  g_cache_gone = true;
}

TWrapperCache* Cache() {
  if (g_cache_gone) return nullptr;
  static TWrapperCache cache;
  return &cache;
}

template <class Multimap, class Key, class Value>
void EraseEntry(Multimap& multimap, const Key& key, const Value& value) {
  auto [first, last] = multimap.equal_range(key);
  for (auto it = first; it != last; ++it)
    if (it->second == value) {
      multimap.erase(it);
      return;
    }
}

// ---------------------------------------------------------------- the mapping rows

bool IsAutoObject(TReflected& object) { return dynamic_cast<TQvAutoObject*>(&object) != nullptr; }
ComPtr<TQvAutoObject> ItselfAsWrapper(TReflected& object) {
  return ComPtr<TQvAutoObject>(dynamic_cast<TQvAutoObject*>(&object));
}

bool IsStrings(TReflected& object) { return dynamic_cast<TReflectedStringList*>(&object) != nullptr; }
ComPtr<IDispatch> StringsAdapterOf(TReflected& object) {
  return StringsToDispatch(dynamic_cast<TReflectedStringList*>(&object));
}

bool IsAnything(TReflected&) { return true; }
ComPtr<TQvAutoObject> PlainWrapper(TReflected& object) { return TQvAutoObject::Create(&object); }

// Rows 2 to 19 join with the wrapper classes of their objects, each at its place.
const TWrapperMapping kWrapperMappings[] = {
    {1, "TQvAutoObject", &IsAutoObject, &ItselfAsWrapper, nullptr},
    {20, "TStrings", &IsStrings, nullptr, &StringsAdapterOf},
    {21, "any other object", &IsAnything, &PlainWrapper, nullptr},
};

// The object's dispatch: its wrapper's (found or made, then AfterCreate), or what its row
// hands out. Raises what making a wrapper raises.
ComPtr<IDispatch> DispatchOf(TReflected& object) {
  TQvAutoObject* wrapper = FindWrapper(&object);
  ComPtr<TQvAutoObject> made;
  if (!wrapper) {
    for (const TWrapperMapping& row : kWrapperMappings) {
      if (!row.matches(object)) continue;
      if (!row.make_wrapper) return row.make_dispatch(object);
      made = row.make_wrapper(object);
      wrapper = made.Get();
      break;
    }
  }
  if (!wrapper) return {};
  ComPtr<IDispatch> dispatch(static_cast<IDispatch*>(static_cast<qv98::IAutoObject*>(wrapper)));
  wrapper->AfterCreate();
  return dispatch;
}

}  // namespace

std::span<const TWrapperMapping> WrapperMappings() { return kWrapperMappings; }

ComPtr<IDispatch> ObjectToDispatch(TReflected* object) {
  if (!object) return {};
  try {
    return DispatchOf(*object);
  } catch (...) {
    return {};  // a failed wrapper is no dispatch
  }
}

bool ObjectVariantToDispatch(Variant& value) {
  if (value.vt() == VT_I4 && value.lVal() != 0) {
    TReflected* object = ObjectOfHandle(value.lVal());
    if (!object) return false;
    value = Variant::Null();
    ComPtr<IDispatch> dispatch = ObjectToDispatch(object);
    if (!dispatch) return false;
    value = Variant(dispatch.Get());
    return true;
  }
  return value.vt() == VT_DISPATCH;
}

std::int32_t ObjectHandle(TReflected* object) {
  TWrapperCache* cache = Cache();
  if (!object || !cache) return 0;
  auto found = cache->handle_of_object.find(object);
  if (found != cache->handle_of_object.end()) return found->second;
  std::int32_t handle;
  do {
    handle = ++cache->next_handle;
    if (handle <= 0) handle = cache->next_handle = 1;  // wrapped around: 0 is never a handle
  } while (cache->object_of_handle.contains(handle));
  cache->object_of_handle.emplace(handle, object);
  cache->handle_of_object.emplace(object, handle);
  return handle;
}

TReflected* ObjectOfHandle(std::int32_t handle) {
  TWrapperCache* cache = Cache();
  if (!cache) return nullptr;
  auto found = cache->object_of_handle.find(handle);
  return found == cache->object_of_handle.end() ? nullptr : found->second;
}

void ReleaseObjectWrappers(const TReflected* object, const std::string&) {
  TWrapperCache* cache = Cache();
  if (!cache || !object) return;
  // Held while they are cut loose: freeing an owned object may let go of others.
  std::vector<ComPtr<TQvAutoObject>> wrappers;
  auto [first, last] = cache->register_.equal_range(object);
  for (auto it = first; it != last; ++it) wrappers.emplace_back(it->second);
  // Newest first, as the register would be walked from its end.
  std::reverse(wrappers.begin(), wrappers.end());
  for (const ComPtr<TQvAutoObject>& wrapper : wrappers) {
    if (!wrapper->RefersTo(object)) continue;
    if (wrapper->Object() == object)
      wrapper->DetachFromDestroyedObject();
    else
      wrapper->Detach();
  }
  while (true) {
    auto mapped = cache->map.find(object);
    if (mapped == cache->map.end()) break;
    cache->map_key_of.erase(mapped->second);
    cache->map.erase(mapped);
  }
  auto handle = cache->handle_of_object.find(object);
  if (handle != cache->handle_of_object.end()) {
    cache->object_of_handle.erase(handle->second);
    cache->handle_of_object.erase(handle);
  }
}

TQvAutoObject* FindWrapper(const TReflected* object) {
  TWrapperCache* cache = Cache();
  if (!cache || !object) return nullptr;
  auto found = cache->map.find(object);
  return found == cache->map.end() ? nullptr : found->second;
}

void RegisterWrapper(const TReflected* object, TQvAutoObject* wrapper) {
  TWrapperCache* cache = Cache();
  if (!cache || !object || !wrapper) return;
  if (!cache->map.emplace(object, wrapper).second) return;
  // A wrapper canonical under another object before stays the first one's.
  if (!cache->map_key_of.emplace(wrapper, object).second) cache->map.erase(object);
}

void RegisterAnyWrapper(const TReflected* object, TQvAutoObject* wrapper) {
  TWrapperCache* cache = Cache();
  if (!cache || !object || !wrapper) return;
  cache->register_.emplace(object, wrapper);
  cache->register_keys_of.emplace(wrapper, object);
}

void RemoveWrapper(TQvAutoObject* wrapper) {
  TWrapperCache* cache = Cache();
  if (!cache || !wrapper) return;
  auto key = cache->map_key_of.find(wrapper);
  if (key != cache->map_key_of.end()) {
    cache->map.erase(key->second);
    cache->map_key_of.erase(key);
  }
  auto [first, last] = cache->register_keys_of.equal_range(wrapper);
  for (auto it = first; it != last; ++it) EraseEntry(cache->register_, it->second, wrapper);
  cache->register_keys_of.erase(wrapper);
}

std::size_t CachedWrapperCount() {
  TWrapperCache* cache = Cache();
  return cache ? cache->map.size() : 0;
}

std::size_t RegisteredWrapperCount() {
  TWrapperCache* cache = Cache();
  return cache ? cache->register_keys_of.size() : 0;
}

}  // namespace qv
