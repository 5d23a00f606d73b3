#include "automation/wrapper_cache.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "automation/component_object.h"
#include "automation/dataset_object.h"
#include "automation/graphic_objects.h"
#include "automation/ovra_strings.h"
#include "config/component_classes.h"
#include "config/dataset_component.h"
#include "config/qv_component.h"
#include "foundation/csv_table.h"
#include "platform/reflect/object_wrappers.h"
#include "platform/reflect/reflected_strings.h"

namespace qv {

namespace {

// What the cache knows of one program object: its canonical wrapper (the map), every wrapper
// that refers to it, wrapped or related (the register), and its handle. The object holds its
// entry (ObjectWrappersLink), so finding it needs no search, and a new object at the address
// of a destroyed one starts without.
struct TObjectEntry {
  TQvAutoObject* canonical = nullptr;
  TQvAutoObject* first = nullptr;
  std::vector<TQvAutoObject*> more;
  std::int32_t handle = 0;
  bool Empty() const { return !canonical && !first && more.empty() && handle == 0; }
};

struct TWrapperCache {
  std::size_t canonical = 0;   // objects with a canonical wrapper
  std::size_t registered = 0;  // wrappers with at least one register entry
  // The handles Variants carry objects as.
  std::unordered_map<std::int32_t, TReflected*> object_of_handle;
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

TObjectEntry* EntryOf(const TReflected* object) { return static_cast<TObjectEntry*>(ObjectWrappersLink(*object)); }

// Entries let go are kept for the next objects (up to a bound): scripts and closing notebooks
// make and drop them by the thousand.
std::vector<std::unique_ptr<TObjectEntry>>& SpareEntries() {
  static std::vector<std::unique_ptr<TObjectEntry>> spare;
  return spare;
}
constexpr std::size_t kMaxSpareEntries = 4096;

TObjectEntry& MakeEntry(const TReflected* object) {
  void*& link = ObjectWrappersLink(*object);
  if (!link) {
    auto& spare = SpareEntries();
    if (spare.empty()) {
      link = new TObjectEntry;
    } else {
      link = spare.back().release();
      spare.pop_back();
    }
  }
  return *static_cast<TObjectEntry*>(link);
}

void FreeEntry(const TReflected* object, TObjectEntry* entry) {
  ObjectWrappersLink(*object) = nullptr;
  auto& spare = SpareEntries();
  if (spare.size() >= kMaxSpareEntries) {
    delete entry;
    return;
  }
  *entry = TObjectEntry();
  spare.emplace_back(entry);
}

void DropIfEmpty(const TReflected* object, TObjectEntry* entry) {
  if (entry->Empty()) FreeEntry(object, entry);
}

// Takes `wrapper` out of the register entry of `key` (and the map when `canonical_too`).
void Unlink(TWrapperCache& cache, const TReflected* key, TQvAutoObject* wrapper, bool canonical_too,
            bool registered_too) {
  TObjectEntry* entry = EntryOf(key);
  if (!entry) return;
  if (canonical_too && entry->canonical == wrapper) {
    entry->canonical = nullptr;
    --cache.canonical;
  }
  if (registered_too) {
    if (entry->first == wrapper) {
      entry->first = nullptr;
      if (!entry->more.empty()) {
        entry->first = entry->more.front();
        entry->more.erase(entry->more.begin());
      }
    } else {
      auto at = std::find(entry->more.begin(), entry->more.end(), wrapper);
      if (at != entry->more.end()) entry->more.erase(at);
    }
  }
  DropIfEmpty(key, entry);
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

bool IsFont(TReflected& object) { return dynamic_cast<TQvFontHolder*>(&object) != nullptr; }
ComPtr<IDispatch> FontObjectOf(TReflected& object) {
  return ComPtr<IDispatch>(dynamic_cast<TQvFontHolder&>(object).FontDispatch().Get());
}
bool IsPicture(TReflected& object) { return dynamic_cast<TQvPictureHolder*>(&object) != nullptr; }
ComPtr<IDispatch> PictureObjectOf(TReflected& object) {
  return ComPtr<IDispatch>(dynamic_cast<TQvPictureHolder&>(object).PictureDispatch().Get());
}

bool IsAnything(TReflected&) { return true; }
ComPtr<TQvAutoObject> PlainWrapper(TReflected& object) { return TQvAutoObject::Create(&object); }

std::atomic<ComPtr<TQvAutoObject> (*)(TReflected&)> csv_file_wrapper_maker{nullptr};
bool IsCSVTable(TReflected& object) { return dynamic_cast<TCSVFile*>(&object) != nullptr; }
ComPtr<TQvAutoObject> CSVFileWrapper(TReflected& object) {
  auto maker = csv_file_wrapper_maker.load();
  return maker ? maker(object) : PlainWrapper(object);
}

bool IsDataSetComponent(TReflected& object) { return dynamic_cast<TDataSetComponent*>(&object) != nullptr; }
bool IsSystemComponent(TReflected& object) { return dynamic_cast<TSystemComponent*>(&object) != nullptr; }
bool IsMetadataComponent(TReflected& object) { return dynamic_cast<TQvComponent*>(&object) != nullptr; }

// The rows of this layer; the others join with the wrapper classes of their objects, each at
// its place (AddWrapperMapping).
std::vector<TWrapperMapping>& Mappings() {
  static std::vector<TWrapperMapping> rows{
      {1, "TQvAutoObject", &IsAutoObject, &ItselfAsWrapper, nullptr},
      {7, "TCSVFile", &IsCSVTable, &CSVFileWrapper, nullptr},
      {12, "TDataSetComponent", &IsDataSetComponent, &DataSetWrapper, nullptr},
      {16, "TSystemComponent", &IsSystemComponent, &SystemWrapper, nullptr},
      {17, "TQvComponent", &IsMetadataComponent, &ComponentWrapper, nullptr},
      {18, "TFont", &IsFont, nullptr, &FontObjectOf},
      {19, "TPicture", &IsPicture, nullptr, &PictureObjectOf},
      {20, "TStrings", &IsStrings, nullptr, &StringsAdapterOf},
      {21, "any other object", &IsAnything, &PlainWrapper, nullptr},
  };
  return rows;
}

// The object's dispatch: its wrapper's (found or made, then AfterCreate), or what its row
// hands out. Raises what making a wrapper raises.
ComPtr<IDispatch> DispatchOf(TReflected& object) {
  TQvAutoObject* wrapper = FindWrapper(&object);
  ComPtr<TQvAutoObject> made;
  if (!wrapper) {
    for (const TWrapperMapping& row : Mappings()) {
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

std::span<const TWrapperMapping> WrapperMappings() { return Mappings(); }

void AddWrapperMapping(const TWrapperMapping& row) {
  std::vector<TWrapperMapping>& rows = Mappings();
  auto at = std::lower_bound(rows.begin(), rows.end(), row.row,
                             [](const TWrapperMapping& entry, int number) { return entry.row < number; });
  if (at != rows.end() && at->row == row.row)
    *at = row;
  else
    rows.insert(at, row);
}

ComPtr<TQvAutoObject> MakeMappedWrapper(TReflected& object) {
  for (const TWrapperMapping& row : Mappings()) {
    if (!row.matches(object)) continue;
    if (row.make_wrapper) return row.make_wrapper(object);
    break;
  }
  return PlainWrapper(object);
}

void SetCSVFileWrapperMaker(ComPtr<TQvAutoObject> (*maker)(TReflected& object)) { csv_file_wrapper_maker = maker; }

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
  TObjectEntry& entry = MakeEntry(object);
  if (entry.handle != 0) return entry.handle;
  std::int32_t handle;
  do {
    handle = ++cache->next_handle;
    if (handle <= 0) handle = cache->next_handle = 1;  // wrapped around: 0 is never a handle
  } while (cache->object_of_handle.contains(handle));
  cache->object_of_handle.emplace(handle, object);
  entry.handle = handle;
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
  if (!cache || !object || !EntryOf(object)) return;
  auto cut_loose = [object](TQvAutoObject* wrapper) {
    if (!wrapper->RefersTo(object)) return;
    if (wrapper->Object() == object)
      wrapper->DetachFromDestroyedObject();
    else
      wrapper->Detach();
  };
  TObjectEntry* entry = EntryOf(object);
  if (entry->first && entry->more.empty()) {
    // The common case, one wrapper: held while it is cut loose.
    ComPtr<TQvAutoObject> wrapper(entry->first);
    cut_loose(wrapper.Get());
  } else if (entry->first) {
    // Held while they are cut loose: freeing an owned object may let go of others.
    std::vector<ComPtr<TQvAutoObject>> wrappers;
    wrappers.emplace_back(entry->first);
    for (TQvAutoObject* wrapper : entry->more) wrappers.emplace_back(wrapper);
    // Newest first, as the register would be walked from its end.
    std::reverse(wrappers.begin(), wrappers.end());
    for (const ComPtr<TQvAutoObject>& wrapper : wrappers) cut_loose(wrapper.Get());
  }
  entry = EntryOf(object);
  if (!entry) return;
  // What is left goes: the map's entry whoever holds it, wrappers that deny referring to the
  // object, the handle.
  if (entry->canonical) {
    entry->canonical->CacheLinks().canonical_for = nullptr;
    entry->canonical = nullptr;
    --cache->canonical;
  }
  for (TQvAutoObject* wrapper : entry->more) wrapper->CacheLinks().Forget(object);
  if (entry->first) entry->first->CacheLinks().Forget(object);
  if (entry->handle != 0) cache->object_of_handle.erase(entry->handle);
  FreeEntry(object, entry);
}

TQvAutoObject* FindWrapper(const TReflected* object) {
  if (!object || !Cache()) return nullptr;
  TObjectEntry* entry = EntryOf(object);
  return entry ? entry->canonical : nullptr;
}

void RegisterWrapper(const TReflected* object, TQvAutoObject* wrapper) {
  TWrapperCache* cache = Cache();
  // A wrapper canonical for one object stays that one's.
  if (!cache || !object || !wrapper || wrapper->CacheLinks().canonical_for) return;
  TObjectEntry& entry = MakeEntry(object);
  if (entry.canonical) return;
  entry.canonical = wrapper;
  wrapper->CacheLinks().canonical_for = object;
  ++cache->canonical;
}

void RegisterAnyWrapper(const TReflected* object, TQvAutoObject* wrapper) {
  TWrapperCache* cache = Cache();
  if (!cache || !object || !wrapper) return;
  TObjectEntry& entry = MakeEntry(object);
  if (!entry.first)
    entry.first = wrapper;
  else
    entry.more.push_back(wrapper);
  TQvAutoObject::TCacheLinks& links = wrapper->CacheLinks();
  if (!links.first_key) {
    links.first_key = object;
    ++cache->registered;
  } else {
    links.more_keys.push_back(object);
  }
}

void RemoveWrapper(TQvAutoObject* wrapper) {
  TWrapperCache* cache = Cache();
  if (!cache || !wrapper) return;
  TQvAutoObject::TCacheLinks& links = wrapper->CacheLinks();
  const TReflected* canonical_for = std::exchange(links.canonical_for, nullptr);
  if (links.first_key) {
    const bool same = links.first_key == canonical_for;
    Unlink(*cache, links.first_key, wrapper, same, true);
    if (same) canonical_for = nullptr;
    for (const TReflected* key : links.more_keys) Unlink(*cache, key, wrapper, false, true);
    links.first_key = nullptr;
    links.more_keys.clear();
    --cache->registered;
  }
  if (canonical_for) Unlink(*cache, canonical_for, wrapper, true, false);
}

std::size_t CachedWrapperCount() {
  TWrapperCache* cache = Cache();
  return cache ? cache->canonical : 0;
}

std::size_t RegisteredWrapperCount() {
  TWrapperCache* cache = Cache();
  return cache ? cache->registered : 0;
}

}  // namespace qv
