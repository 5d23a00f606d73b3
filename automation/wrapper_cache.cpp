#include "automation/wrapper_cache.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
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
//
// Most objects are known through one wrapper and have no handle: their link is that wrapper
// itself, tagged with what it is to the object (its first register entry, its canonical
// wrapper or both), and no entry is made for them. Anything more makes a full entry.
struct TObjectEntry {
  TQvAutoObject* canonical = nullptr;
  TQvAutoObject* first = nullptr;
  std::vector<TQvAutoObject*> more;
  std::int32_t handle = 0;
  bool Empty() const { return !canonical && !first && more.empty() && handle == 0; }
};

// The tags of a link that is a wrapper (wrappers are aligned beyond these bits).
constexpr std::uintptr_t kLinkFirst = 1;      // the wrapper is the object's first register entry
constexpr std::uintptr_t kLinkCanonical = 2;  // the wrapper is the object's canonical wrapper
constexpr std::uintptr_t kLinkTags = kLinkFirst | kLinkCanonical;
static_assert(alignof(TQvAutoObject) > kLinkTags);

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

// What a link says of its object, whichever form it has.
struct TLink {
  TObjectEntry* entry = nullptr;     // a full entry
  TQvAutoObject* wrapper = nullptr;  // a compact link's wrapper
  std::uintptr_t tags = 0;           // a compact link's tags
};

TLink LinkOf(const TReflected* object) {
  const auto bits = reinterpret_cast<std::uintptr_t>(ObjectWrappersLink(*object));
  if ((bits & kLinkTags) == 0) return {reinterpret_cast<TObjectEntry*>(bits), nullptr, 0};
  return {nullptr, reinterpret_cast<TQvAutoObject*>(bits & ~kLinkTags), bits & kLinkTags};
}

void SetCompactLink(const TReflected* object, TQvAutoObject* wrapper, std::uintptr_t tags) {
  ObjectWrappersLink(*object) =
      tags == 0 ? nullptr : reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(wrapper) | tags);
}

bool HasLink(const TReflected* object) { return ObjectWrappersLink(*object) != nullptr; }

// Entries let go are kept for the next objects (up to a bound): scripts and closing notebooks
// make and drop them by the thousand.
std::vector<std::unique_ptr<TObjectEntry>>& SpareEntries() {
  static std::vector<std::unique_ptr<TObjectEntry>> spare;
  return spare;
}
constexpr std::size_t kMaxSpareEntries = 4096;

TObjectEntry* NewEntry() {
  auto& spare = SpareEntries();
  if (spare.empty()) return new TObjectEntry;
  TObjectEntry* entry = spare.back().release();
  spare.pop_back();
  return entry;
}

// The object's full entry, made (from its compact link, if any) when it has none.
TObjectEntry& MakeEntry(const TReflected* object) {
  const TLink link = LinkOf(object);
  if (link.entry) return *link.entry;
  TObjectEntry* entry = NewEntry();
  if (link.wrapper) {
    if ((link.tags & kLinkFirst) != 0) entry->first = link.wrapper;
    if ((link.tags & kLinkCanonical) != 0) entry->canonical = link.wrapper;
  }
  ObjectWrappersLink(*object) = entry;
  return *entry;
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

// A full entry that has become empty goes; one that only names one wrapper becomes a compact
// link again.
void DropIfEmpty(const TReflected* object, TObjectEntry* entry) {
  if (!entry->more.empty() || entry->handle != 0) return;
  if (entry->canonical && entry->first && entry->canonical != entry->first) return;
  TQvAutoObject* wrapper = entry->first ? entry->first : entry->canonical;
  const std::uintptr_t tags = (entry->first ? kLinkFirst : 0) | (entry->canonical ? kLinkCanonical : 0);
  FreeEntry(object, entry);
  SetCompactLink(object, wrapper, tags);
}

// Takes `wrapper` out of the register entry of `key` (and the map when `canonical_too`).
void Unlink(TWrapperCache& cache, const TReflected* key, TQvAutoObject* wrapper, bool canonical_too,
            bool registered_too) {
  const TLink link = LinkOf(key);
  if (link.wrapper) {
    if (link.wrapper != wrapper) return;
    std::uintptr_t tags = link.tags;
    if (canonical_too && (tags & kLinkCanonical) != 0) {
      tags &= ~kLinkCanonical;
      --cache.canonical;
    }
    if (registered_too) tags &= ~kLinkFirst;
    SetCompactLink(key, wrapper, tags);
    return;
  }
  TObjectEntry* entry = link.entry;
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
  if (!cache || !object || !HasLink(object)) return;
  auto cut_loose = [object](TQvAutoObject* wrapper) {
    if (!wrapper->RefersTo(object)) return;
    if (wrapper->Object() == object)
      wrapper->DetachFromDestroyedObject();
    else
      wrapper->Detach();
  };
  TLink link = LinkOf(object);
  if (link.wrapper || (link.entry->first && link.entry->more.empty())) {
    // The common case, one wrapper: held while it is cut loose.
    TQvAutoObject* first = link.wrapper ? ((link.tags & kLinkFirst) != 0 ? link.wrapper : nullptr) : link.entry->first;
    if (first) {
      ComPtr<TQvAutoObject> wrapper(first);
      cut_loose(wrapper.Get());
    }
  } else if (link.entry->first) {
    // Held while they are cut loose: freeing an owned object may let go of others.
    std::vector<ComPtr<TQvAutoObject>> wrappers;
    wrappers.emplace_back(link.entry->first);
    for (TQvAutoObject* wrapper : link.entry->more) wrappers.emplace_back(wrapper);
    // Newest first, as the register would be walked from its end.
    std::reverse(wrappers.begin(), wrappers.end());
    for (const ComPtr<TQvAutoObject>& wrapper : wrappers) cut_loose(wrapper.Get());
  }
  if (!HasLink(object)) return;
  // What is left goes: the map's entry whoever holds it, wrappers that deny referring to the
  // object, the handle.
  link = LinkOf(object);
  if (link.wrapper) {
    if ((link.tags & kLinkCanonical) != 0) {
      link.wrapper->CacheLinks().canonical_for = nullptr;
      --cache->canonical;
    }
    if ((link.tags & kLinkFirst) != 0) link.wrapper->CacheLinks().Forget(object);
    ObjectWrappersLink(*object) = nullptr;
    return;
  }
  TObjectEntry* entry = link.entry;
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
  const TLink link = LinkOf(object);
  if (link.wrapper) return (link.tags & kLinkCanonical) != 0 ? link.wrapper : nullptr;
  return link.entry ? link.entry->canonical : nullptr;
}

void RegisterWrapper(const TReflected* object, TQvAutoObject* wrapper) {
  TWrapperCache* cache = Cache();
  // A wrapper canonical for one object stays that one's.
  if (!cache || !object || !wrapper || wrapper->CacheLinks().canonical_for) return;
  const TLink link = LinkOf(object);
  if (link.wrapper) {
    if ((link.tags & kLinkCanonical) != 0) return;
    if (link.wrapper == wrapper) {
      SetCompactLink(object, wrapper, link.tags | kLinkCanonical);
    } else {
      TObjectEntry& entry = MakeEntry(object);
      entry.canonical = wrapper;
    }
  } else if (!link.entry) {
    SetCompactLink(object, wrapper, kLinkCanonical);
  } else {
    if (link.entry->canonical) return;
    link.entry->canonical = wrapper;
  }
  wrapper->CacheLinks().canonical_for = object;
  ++cache->canonical;
}

void RegisterAnyWrapper(const TReflected* object, TQvAutoObject* wrapper) {
  TWrapperCache* cache = Cache();
  if (!cache || !object || !wrapper) return;
  const TLink link = LinkOf(object);
  if (!link.wrapper && !link.entry) {
    SetCompactLink(object, wrapper, kLinkFirst);
  } else if (link.wrapper == wrapper && (link.tags & kLinkFirst) == 0) {
    SetCompactLink(object, wrapper, link.tags | kLinkFirst);
  } else {
    TObjectEntry& entry = MakeEntry(object);
    if (!entry.first)
      entry.first = wrapper;
    else
      entry.more.push_back(wrapper);
  }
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
