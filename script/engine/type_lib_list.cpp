/*
 * Keeps the type libraries a script can use and looks up constants, dispatch interfaces and
 * registered libraries by name or GUID. Libraries enter through AddTypeLib, which drops duplicates
 * by GUID, appends to the list and then tells the registered script environments. Constant lookups
 * go through SearchConstant, which puts the engine's own library, supplied by an installed hook,
 * ahead of the listed ones. The environment registry and the hook are process-wide statics used
 * here without a lock.
 */
#include "script/engine/type_lib_list.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "foundation/com_list.h"
#include "platform/com/error_info.h"
#include "platform/com/typelib/type_lib.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/installed_hook.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// Names handed to the libraries are cut to this many bytes.
constexpr std::size_t kMaxName = 1024;
// The most descriptions of one name asked from a library.
constexpr USHORT kMaxMatches = 21;

// Null while no environment is registered: the first registration creates the list and the last
// removal deletes it. It returns a reference so that both can replace the pointer.
TComList*& EnvironmentRegistry() {
  static TComList* registry = nullptr;
  return registry;
}

TInstalledHook<TOwnTypeLibSource>& OwnTypeLib() {
  static TInstalledHook<TOwnTypeLibSource> hook;
  return hook;
}

ComPtr<ITypeLib> CurrentOwnTypeLib() {
  const TOwnTypeLibSource source = OwnTypeLib().Get();
  if (!source) return {};
  // A source that raises counts as having no own library, so a name search goes on with the listed
  // ones.
  try {
    return source();
  } catch (const Exception&) {
    return {};
  }
}

std::optional<GUID> LibraryGuid(ITypeLib* library) {
  const TLIBATTR* attr = nullptr;
  if (library == nullptr || FAILED(library->GetLibAttr(&attr)) || attr == nullptr) return std::nullopt;
  // The attributes belong to the library until ReleaseTLibAttr, so the GUID is copied out first.
  const GUID guid = attr->guid;
  library->ReleaseTLibAttr(attr);
  return guid;
}

// Raises at the first member that does not offer IOvraEnvironment; members after it are then not
// told.
void TellEnvironments(ITypeLib* library) {
  TComList* registry = EnvironmentRegistry();
  if (registry == nullptr) return;
  // A snapshot: an environment may unregister while it hears of the library.
  std::vector<ComPtr<IUnknown>> members;
  for (int i = 0; i < registry->Count(); ++i) members.push_back(registry->GetItem(i));
  for (const ComPtr<IUnknown>& member : members) {
    ComPtr<IOvraEnvironment> environment;
    if (!member || FAILED(member->QueryInterface(IOvraEnvironment::kIID, environment.PutVoid())) || !environment)
      throw Exception("Interface not supported");
    environment->TypeLibAdded(library);
  }
}

// The descriptions a library gives for `name` (at most kMaxMatches).
struct TMatches {
  std::array<ITypeInfo*, kMaxMatches> infos{};
  std::array<MEMBERID, kMaxMatches> ids{};
  USHORT count = 0;
  // FindName hands out references that the caller must release. Doing it here covers the early
  // returns and continues in the searches.
  ~TMatches() {
    for (USHORT i = 0; i < count; ++i)
      if (infos[i] != nullptr) infos[i]->Release();
  }
};

bool FindMatches(ITypeLib* library, const std::string& name, TMatches& matches) {
  // The count goes in as the capacity of the arrays and comes back as the number of entries
  // filled. A failed call sets it to 0 so that the destructor releases nothing.
  matches.count = kMaxMatches;
  if (FAILED(library->FindName(name, 0, matches.infos.data(), matches.ids.data(), &matches.count))) {
    matches.count = 0;
    return false;
  }
  return matches.count > 0;
}

// Gives nothing when the attributes cannot be read, and a comparison with any TYPEKIND is then
// false. flags and guid are written only on success.
std::optional<TYPEKIND> KindOf(ITypeInfo* info, WORD* flags = nullptr, GUID* guid = nullptr) {
  const TYPEATTR* attr = nullptr;
  if (info == nullptr || FAILED(info->GetTypeAttr(&attr)) || attr == nullptr) return std::nullopt;
  const TYPEKIND kind = attr->typekind;
  if (flags) *flags = attr->wTypeFlags;
  if (guid) *guid = attr->guid;
  info->ReleaseTypeAttr(attr);
  return kind;
}

// Searches the enumeration `info` for member `id`. True (a match ends the search) even when
// no constant carries the id; the value is then left alone.
bool ConstantOf(ITypeInfo* info, MEMBERID id, Variant& value) {
  const TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr)) || attr == nullptr) return false;
  const WORD vars = attr->cVars;
  info->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < vars; ++i) {
    const VARDESC* var = nullptr;
    if (FAILED(info->GetVarDesc(i, &var)) || var == nullptr) continue;
    const bool hit = var->memid == id;
    // The value is owned by the descriptor, so it is copied before ReleaseVarDesc.
    if (hit && var->lpvarValue != nullptr) value = *var->lpvarValue;
    info->ReleaseVarDesc(var);
    if (hit) break;
  }
  return true;
}

// These qualifiers switch off the comparison with the library's name in SearchConstant, so they
// restrict the search to no particular library.
bool IsOwnQualifier(std::string_view qualifier) {
  return SameText(qualifier, "qvConfig") || SameText(qualifier, "qvdesk") || SameText(qualifier, "qv");
}

// Searches the own library first, then the listed ones in order. Without a qualifier and without
// search_all only the own library counts: with one own and three listed libraries own_count is 1
// and the loop stops at n = 1. search_all also looks past the first match inside a library. The
// value stays untouched when false is returned.
bool SearchConstant(const TTypeLibList* list, std::string_view name, Variant& value, std::string_view qualifier,
                    bool search_all) {
  const std::string key(name.substr(0, std::min(name.size(), kMaxName)));
  const bool own_qualifier = IsOwnQualifier(qualifier);
  std::vector<ComPtr<ITypeLib>> libraries;
  if (ComPtr<ITypeLib> own = CurrentOwnTypeLib()) libraries.push_back(own);
  const std::size_t own_count = libraries.size();
  if (list != nullptr)
    for (int i = 0; i < list->Count(); ++i)
      if (ComPtr<ITypeLib> library = list->Items(i).TypeLib()) libraries.push_back(library);
  for (std::size_t n = 0; n < libraries.size(); ++n) {
    ITypeLib* library = libraries[n].Get();
    if (qualifier.empty() && !search_all && n >= own_count) break;
    if (!qualifier.empty()) {
      // Index -1 asks for the documentation of the library itself, here just its name.
      BSTR library_name;
      if (FAILED(library->GetDocumentation(-1, &library_name, nullptr, nullptr, nullptr))) continue;
      if (!own_qualifier && !SameText(library_name.view(), qualifier)) continue;
    }
    TMatches matches;
    if (!FindMatches(library, key, matches)) continue;
    for (USHORT i = 0; i < matches.count; ++i) {
      // MEMBERID_NIL means the name matched a type rather than a member, so an enumeration that is
      // itself called `name` is no constant.
      if (KindOf(matches.infos[i]) == TKIND_ENUM && matches.ids[i] != MEMBERID_NIL)
        return ConstantOf(matches.infos[i], matches.ids[i], value);
      // Leaves only this library's matches; the next library is still tried.
      if (!search_all) break;
    }
  }
  return false;
}

std::optional<unsigned> ParseHexPart(std::string_view text) {
  unsigned value = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // The whole text must be consumed and fit a WORD: "a" gives 10, while "1g" and "10000" give
  // nothing.
  if (error != std::errc() || end != text.data() + text.size() || value > 0xFFFF) return std::nullopt;
  return value;
}

// major.minor of a version key, or nothing when it is not two hexadecimal numbers.
std::optional<std::pair<unsigned, unsigned>> ParseVersion(std::string_view key) {
  // Splits at the first dot, so "1.2.3" leaves "2.3" as the minor part, which ParseHexPart
  // refuses.
  const auto dot = key.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto major = ParseHexPart(key.substr(0, dot));
  const auto minor = ParseHexPart(key.substr(dot + 1));
  if (!major || !minor) return std::nullopt;
  return std::make_pair(*major, *minor);
}

}  // namespace

void RegisterScriptEnvironment(IUnknown* environment) {
  if (environment == nullptr) return;
  TComList*& registry = EnvironmentRegistry();
  if (registry == nullptr) registry = new TComList();
  registry->Add(environment);
}

void UnregisterScriptEnvironment(IUnknown* environment) {
  TComList*& registry = EnvironmentRegistry();
  if (registry == nullptr || environment == nullptr) return;
  registry->Remove(environment);
  // Deleting the empty list returns the registry to its null state, which the other functions read
  // as no environments.
  if (registry->Count() == 0) {
    delete registry;
    registry = nullptr;
  }
}

int ScriptEnvironmentCount() {
  const TComList* registry = EnvironmentRegistry();
  return registry != nullptr ? registry->Count() : 0;
}

TOwnTypeLibSource InstallOwnTypeLib(TOwnTypeLibSource source) { return OwnTypeLib().Set(std::move(source)); }

TInterfaceObj::TInterfaceObj(IUnknown* item, const GUID& guid) : guid_(guid) { items_[0] = ComPtr<IUnknown>(item); }

IUnknown* TInterfaceObj::GetItem(int index) const {
  if (index < 0 || index >= count_) throw Exception("Out of bounds.");
  return items_[static_cast<std::size_t>(index)].Get();
}

ComPtr<ITypeLib> TInterfaceObj::TypeLib() const {
  ComPtr<ITypeLib> library;
  // A failed query leaves the pointer empty, so callers test the result before using it.
  if (items_[0]) items_[0]->QueryInterface(ITypeLib::kIID, library.PutVoid());
  return library;
}

const TInterfaceObj& TTypeLibList::Items(int index) const {
  if (index < 0 || index >= Count()) throw Exception("Out of bounds.");
  return *items_[static_cast<std::size_t>(index)];
}

void TTypeLibList::Add(std::unique_ptr<TInterfaceObj> item) {
  items_.push_back(std::move(item));
  // Runs after the append, so a handler already sees the new item.
  if (OnChange) OnChange();
}

bool TTypeLibList::Contains(const GUID& guid) const {
  return std::any_of(items_.begin(), items_.end(), [&](const auto& item) { return item->Guid() == guid; });
}

// A null library, one without readable attributes and one whose GUID is listed are passed over
// silently. The version plays no part, so a second version of a listed library is not added.
// OnChange fires before the environments hear of it.
void TTypeLibList::AddTypeLib(ITypeLib* library) {
  const std::optional<GUID> guid = LibraryGuid(library);
  if (!guid || Contains(*guid)) return;
  Add(std::make_unique<TInterfaceObj>(library, *guid));
  TellEnvironments(library);
}

// Reaches the library through the object's type information; an object that offers none adds
// nothing and raises nothing.
void TTypeLibList::AddFromDispatch(IDispatch* object) {
  if (object == nullptr) return;
  ComPtr<ITypeInfo> info;
  if (FAILED(object->GetTypeInfo(0, LOCALE_NEUTRAL, info.Put())) || !info) return;
  ComPtr<ITypeLib> library;
  UINT index = 0;
  if (FAILED(info->GetContainingTypeLib(library.Put(), &index)) || !library) return;
  AddTypeLib(library.Get());
}

void TTypeLibList::LoadRegistered(const std::string& guid_text) {
  GUID guid;
  WORD major = 0, minor = 0;
  LCID lcid = 0;
  std::string version;
  if (!FindRegisteredTypeLib(guid_text, guid, major, minor, lcid, version))
    throw Exception("TypeLib with GUID " + guid_text + " was not found.");
  // Checked before loading to spare the load; AddTypeLib checks again with the GUID the loaded
  // library reports. An unregistered GUID raises, but a failed load returns quietly.
  if (Contains(guid)) return;
  ComPtr<ITypeLib> library;
  if (FAILED(LoadRegTypeLib(guid, major, minor, lcid, library.Put())) || !library) return;
  AddTypeLib(library.Get());
}

// The first fitting type in list order wins, and iid and vt are written only then. The own library
// is not consulted.
bool TTypeLibList::FindDispInterface(std::string_view name, GUID& iid, VARTYPE& vt) const {
  const std::string key(name.substr(0, std::min(name.size(), kMaxName)));
  for (const auto& item : items_) {
    ComPtr<ITypeLib> library = item->TypeLib();
    TMatches matches;
    if (!library || !FindMatches(library.Get(), key, matches)) continue;
    for (USHORT i = 0; i < matches.count; ++i) {
      // Only a match on a type's own name counts here, the reverse of the test for constants.
      if (matches.ids[i] != MEMBERID_NIL) continue;
      WORD flags = 0;
      GUID guid;
      const std::optional<TYPEKIND> kind = KindOf(matches.infos[i], &flags, &guid);
      // A dual interface is kept as one interface type that also dispatches.
      if (kind == TKIND_DISPATCH || (kind == TKIND_INTERFACE && (flags & TYPEFLAG_FDUAL) != 0)) {
        iid = guid;
        vt = VT_DISPATCH;
        return true;
      }
    }
  }
  return false;
}

bool TTypeLibList::FindConstant(std::string_view name, Variant& value, std::string_view qualifier,
                                bool search_all) const {
  return SearchConstant(this, name, value, qualifier, search_all);
}

bool TTypeLibList::FindOwnConstant(std::string_view name, Variant& value, std::string_view qualifier) {
  // With no list, the own library is the only candidate; a qualifier must still match its name or
  // be one of the engine's own.
  return SearchConstant(nullptr, name, value, qualifier, false);
}

// Splits at the dots and needs "enum" plus at least one more part. "enum.clRed" looks for clRed in
// all libraries; "enum.Graphics.clRed" looks only in libraries named Graphics, as the middle part
// is a library name and not an enumeration's.
bool TTypeLibList::ResolveEnumExpression(std::string_view expression, Variant& value) const {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = expression.find('.', start);
    parts.push_back(expression.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() < 2 || !SameText(parts[0], "enum"))
    throw Exception("Expression " + std::string(expression) + " is invalid for an enum.");
  if (parts.size() == 2) return FindConstant(parts[1], value, {}, true);
  return FindConstant(parts[2], value, parts[1], true);
}

bool FindRegisteredTypeLib(const std::string& guid_text, GUID& guid, WORD& major, WORD& minor, LCID& lcid,
                           std::string& version) {
  // A registry error raised as Exception becomes false, like a missing key. The outputs are
  // assigned only after every check has passed.
  try {
    const std::optional<GUID> parsed = ParseGuid(guid_text);
    if (!parsed) return false;
    const std::string lib_key = "TypeLib\\" + guid_text;
    TRegistry registry;
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    if (!registry.OpenKeyReadOnly(lib_key)) return false;
    const std::vector<std::string> names = registry.GetKeyNames();
    registry.CloseKey();
    // The newest version by number: "a.0" (10.0) is newer than "9.0".
    std::optional<std::pair<unsigned, unsigned>> best;
    std::string best_key;
    for (const std::string& name : names) {
      const auto parsed_version = ParseVersion(name);
      // Pairs compare by major, then minor: "1.a" is (1, 10) and beats "1.9". The key's own text
      // is kept because the numbers do not tell its spelling, such as letter case or leading
      // zeros.
      if (parsed_version && (!best || *parsed_version > *best)) best = parsed_version, best_key = name;
    }
    if (!best) return false;
    const std::string version_key = lib_key + "\\" + best_key;
    std::optional<LCID> found;
    // Locale keys are hexadecimal text, so "409" stands for 1033. They are tried in this order and
    // the first with a win32 entry wins. Only the newest version is examined; if it has none of
    // them the answer is false, with no fallback to an older one.
    for (const auto& [text, value] : std::array<std::pair<const char*, LCID>, 3>{{{"0", 0}, {"409", 1033}, {"9", 9}}}) {
      if (registry.KeyExists(version_key + "\\" + text + "\\win32")) {
        found = value;
        break;
      }
    }
    if (!found) return false;
    guid = *parsed;
    major = static_cast<WORD>(best->first);
    minor = static_cast<WORD>(best->second);
    lcid = *found;
    version = best_key;
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace qv
