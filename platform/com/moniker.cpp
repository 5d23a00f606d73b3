/*
 * Names running objects and finds them again by name. A moniker's display name becomes a string
 * key with a prefix for its kind, and registration, lookup, comparison and hashing all work on
 * that key. Registering stores the entry through com_runtime and then offers it to the user's
 * other processes through remote_objects; a lookup takes the newest entry across both. Binding a
 * moniker tries that lookup first and, for a file, falls back to creating and loading an instance
 * of its registered class. The table objects hold no entries themselves, so a cookie obtained from
 * one can be revoked through another.
 */
#include "platform/com/moniker.h"

#include <map>
#include <memory>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/class_registry_access.h"
#include "platform/com/com_object.h"
#include "platform/com/com_runtime.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"
#include "platform/com/remote_objects.h"

namespace qv {

namespace {

constexpr std::string_view kSource = "running object table";

// Folds A to Z by hand so the result does not depend on the process locale; bytes outside that
// range, such as those of UTF-8 letters, stay as they are.
std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The table's key of a display name: item names compare without regard to case, paths exactly.
std::string ItemKey(std::string_view display_name) { return "i:" + AsciiLower(display_name); }
// The prefixes keep the kinds apart, so an item and a file spelled alike never share an entry:
// "/a" is "i:/a" as an item and "f:/a" as a file.
std::string FileKey(std::string_view path) { return "f:" + std::string(path); }
std::string OtherKey(std::string_view display_name) { return "o:" + std::string(display_name); }

// The key of any moniker, ours or another's; empty when it has no display name.
std::string KeyOf(IMoniker* moniker) {
  // Works through the interface alone, so a foreign moniker that reports a system kind gets the
  // same key as ours. An item named "!Report" gives "i:!report". A failing GetDisplayName is what
  // yields the empty key; a name that is empty but succeeds still carries a prefix.
  std::string name;
  if (FAILED(moniker->GetDisplayName(nullptr, nullptr, &name))) return {};
  DWORD kind = MKSYS_NONE;
  if (moniker->IsSystemMoniker(&kind) != S_OK) kind = MKSYS_NONE;
  if (kind == MKSYS_ITEMMONIKER) return ItemKey(name);
  if (kind == MKSYS_FILEMONIKER) return FileKey(name);
  return OtherKey(name);
}

// Bytes are read as unsigned so that non-ASCII text hashes alike whether char is signed or not;
// the multiplication is meant to wrap.
DWORD HashText(std::string_view text) {
  DWORD hash = 2166136261u;
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

// The newest object registered under `key` by this process or any other serving process of
// the user, with an added reference; null when none. Processes that have ended are left out
// (and their sockets removed) as the folder is listed.
IUnknown* FindRunningAnywhere(const std::string& key) {
  // Starts from this process's entry and its registration stamp, which the other processes then
  // have to beat.
  std::int64_t newest = 0;
  IUnknown* found = com_runtime::FindRunningStamped(key, &newest);
  // The empty key stands for a moniker without a name, so the other processes are not asked about
  // it.
  if (key.empty()) return found;
  for (int pid : remote_objects::ServingProcesses()) {
    IUnknown* object = nullptr;
    std::int64_t registered = 0;
    if (FAILED(remote_objects::RunningObjectOf(pid, key, &object, &registered))) continue;
    // The comparison is strict, so on equal stamps the object found earlier stays, this process's
    // own first of all. With a local stamp of 100 and remote ones of 250 and 180, the 250 entry
    // replaces the local one and the 180 entry loses.
    if (!found || registered > newest) {
      // After the swap `object` holds the loser, or null when there was none, so the single
      // Release below drops the right reference in both cases.
      std::swap(found, object);
      newest = registered;
    }
    if (object) object->Release();
  }
  // Processes without the entry are no failure of the lookup.
  SetErrorInfo(0, nullptr);
  return found;
}

HRESULT ObjectRunningUnder(const std::string& key, REFIID iid, void** object) {
  // Adopt takes over the reference the lookup added. QueryInterface adds the caller's own, so the
  // temporary one can go when this returns.
  ComPtr<IUnknown> running = ComPtr<IUnknown>::Adopt(FindRunningAnywhere(key));
  if (!running) return MK_E_UNAVAILABLE;
  return running->QueryInterface(iid, object);
}

// The item and file monikers: a display name and the rules for binding it.
class TSystemMoniker final : public TComObject<IMoniker> {
public:
  TSystemMoniker(DWORD kind, std::string display_name) : kind_(kind), display_name_(std::move(display_name)) {}

  // Everything that compares or looks up this moniker goes through this key and not the raw
  // display name; that keeps IsEqual, Hash and the table in agreement.
  std::string Key() const { return kind_ == MKSYS_ITEMMONIKER ? ItemKey(display_name_) : FileKey(display_name_); }

  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = kind_ == MKSYS_ITEMMONIKER ? CLSID_ItemMoniker : CLSID_FileMoniker;
    return S_OK;
  }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(IStream*) override { return E_NOTIMPL; }
  HRESULT Save(IStream*, bool) override { return E_NOTIMPL; }
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

  HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (left) return SetComError(E_NOTIMPL, kSource, "Composite monikers are not supported");
    HRESULT hr = ObjectRunningUnder(Key(), iid, object);
    // Any result but MK_E_UNAVAILABLE is final, failures included. A running file object that
    // lacks the requested interface therefore reports that error, and no second instance of the
    // file is loaded.
    if (hr != MK_E_UNAVAILABLE) return Bound(context, hr, object);
    // An item name has nothing to load from, so not running is the end of it; a file still has its
    // path.
    if (kind_ == MKSYS_ITEMMONIKER)
      return SetComError(MK_E_NOOBJECT, kSource, "No object is running under '" + display_name_ + "'");
    return Bound(context, LoadFile(context, iid, object), object);
  }
  HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID, void** object) override {
    if (object) *object = nullptr;
    return MK_E_NOSTORAGE;
  }
  HRESULT Reduce(IBindCtx*, DWORD, IMoniker** left_to_reduce, IMoniker** reduced) override {
    if (!reduced) return E_POINTER;
    if (left_to_reduce && *left_to_reduce) return E_NOTIMPL;
    // The moniker is already in its simplest form and answers itself; the added reference belongs
    // to the caller.
    AddRef();
    *reduced = this;
    return MK_S_REDUCED_TO_SELF;
  }
  HRESULT ComposeWith(IMoniker*, bool, IMoniker** composite) override {
    if (composite) *composite = nullptr;
    return E_NOTIMPL;
  }
  HRESULT Enum(bool, IEnumMoniker** enumerator) override {
    if (!enumerator) return E_POINTER;
    *enumerator = nullptr;  // a simple moniker has no parts
    return S_OK;
  }
  HRESULT IsEqual(IMoniker* other) override {
    if (!other) return E_INVALIDARG;
    // Items match without regard to case and paths exactly: "!Report" equals "!REPORT", but "/a/B"
    // differs from "/a/b". A moniker without a name gives an empty key, which never equals ours
    // because ours has a prefix.
    return KeyOf(other) == Key() ? S_OK : S_FALSE;
  }
  HRESULT Hash(DWORD* hash) override {
    if (!hash) return E_POINTER;
    *hash = HashText(Key());
    return S_OK;
  }
  HRESULT IsRunning(IBindCtx*, IMoniker* left, IMoniker* newly_running) override {
    if (left) return E_NOTIMPL;
    // A moniker the caller says has just started running settles the question without a search of
    // the table.
    if (newly_running && IsEqual(newly_running) == S_OK) return S_OK;
    ComPtr<IUnknown> running = ComPtr<IUnknown>::Adopt(FindRunningAnywhere(Key()));
    return running ? S_OK : S_FALSE;
  }
  HRESULT GetTimeOfLastChange(IBindCtx*, IMoniker* left, TDateTime* time) override {
    if (!time) return E_POINTER;
    if (left) return E_NOTIMPL;
    return com_runtime::RunningChangeTime(Key(), time) ? S_OK : MK_E_UNAVAILABLE;
  }
  HRESULT Inverse(IMoniker** inverse) override {
    if (inverse) *inverse = nullptr;
    return MK_E_NOINVERSE;
  }
  HRESULT CommonPrefixWith(IMoniker* other, IMoniker** prefix) override {
    if (!prefix) return E_POINTER;
    *prefix = nullptr;
    if (!other) return E_INVALIDARG;
    // Names are compared whole, not by path component: "/a/b" and "/a/c" have no common prefix
    // here, while equal monikers have this one as theirs.
    if (IsEqual(other) != S_OK) return MK_E_NOPREFIX;
    AddRef();
    *prefix = this;
    return MK_S_US;
  }
  HRESULT RelativePathTo(IMoniker*, IMoniker** relative) override {
    if (relative) *relative = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetDisplayName(IBindCtx*, IMoniker* left, std::string* name) override {
    if (!name) return E_POINTER;
    if (left) return E_NOTIMPL;
    *name = display_name_;
    return S_OK;
  }
  HRESULT ParseDisplayName(IBindCtx* context, IMoniker*, std::string_view name, ULONG* eaten, IMoniker** out) override {
    return MkParseDisplayName(context, name, eaten, out);
  }
  HRESULT IsSystemMoniker(DWORD* kind) override {
    if (!kind) return E_POINTER;
    *kind = kind_;
    return S_OK;
  }

private:
  static HRESULT Bound(IBindCtx* context, HRESULT hr, void** object) {
    // The context takes a reference so the bound object lives as long as the binding operation.
    // The cast from void* holds because `*object` is an interface pointer, and interfaces begin
    // with IUnknown. The result passes through unchanged, so callers can return it directly.
    if (SUCCEEDED(hr) && context && *object) context->RegisterObjectBound(static_cast<IUnknown*>(*object));
    return hr;
  }

  // A file nobody runs: a new instance of the class of its extension, loaded from it.
  HRESULT LoadFile(IBindCtx* context, REFIID iid, void** object) {
    CLSID clsid{};
    HRESULT hr = GetClassFile(display_name_, &clsid);
    if (FAILED(hr)) return hr;
    ComPtr<IPersistFile> file;
    // The instance is asked for IPersistFile first because it has to load the file before the
    // caller's interface is handed out.
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IPersistFile::kIID, file.PutVoid());
    if (FAILED(hr)) return hr;
    // Without a context the defaults of BIND_OPTS apply, which open the file for reading and
    // writing.
    BIND_OPTS options;
    if (context) context->GetBindOptions(&options);
    hr = file->Load(display_name_, options.grfMode);
    // On failure `file` drops the reference to the half-made instance, and the caller's pointer
    // stays null as BindToObject set it.
    if (FAILED(hr)) return hr;
    return file->QueryInterface(iid, object);
  }

  // Set by the constructor and not changed afterwards, so the key and the hash stay stable for the
  // moniker's life. The two-way choices on it treat whatever is not an item as a file.
  DWORD kind_;
  std::string display_name_;
};

// Holds what one binding operation needs: references to the objects bound so far, the options for
// opening files, and named parameter objects. Whatever is still held is released with the context.
class TBindCtx final : public TComObject<IBindCtx> {
public:
  HRESULT RegisterObjectBound(IUnknown* object) override {
    if (!object) return E_INVALIDARG;
    // The same object may be added more than once; each entry holds its own reference and needs
    // its own revoke.
    bound_.emplace_back(object);
    return S_OK;
  }
  HRESULT RevokeObjectBound(IUnknown* object) override {
    for (auto it = bound_.begin(); it != bound_.end(); ++it) {
      // Compares the raw pointers, so the object must be given by the same interface pointer it
      // was registered with. One matching entry is removed per call.
      if (it->Get() == object) {
        bound_.erase(it);
        return S_OK;
      }
    }
    return MK_E_NOTBOUND;
  }
  HRESULT ReleaseBoundObjects() override {
    std::vector<ComPtr<IUnknown>> released;
    // The list is emptied before the references go. A final Release can run code that calls back
    // into this context, and it then finds an empty list instead of one being cleared. The
    // parameters in `params_` are kept.
    released.swap(bound_);
    return S_OK;
  }
  HRESULT SetBindOptions(const BIND_OPTS* options) override {
    if (!options) return E_POINTER;
    options_ = *options;
    // The stored size is that of our own structure, whatever the caller wrote there, so
    // GetBindOptions reports a correct one.
    options_.cbStruct = sizeof(BIND_OPTS);
    return S_OK;
  }
  HRESULT GetBindOptions(BIND_OPTS* options) override {
    if (!options) return E_POINTER;
    *options = options_;
    return S_OK;
  }
  // The qualification is needed: unqualified, the name would find this one-argument member and not
  // the function of the namespace.
  HRESULT GetRunningObjectTable(IRunningObjectTable** table) override { return qv::GetRunningObjectTable(0, table); }
  HRESULT RegisterObjectParam(std::string_view key, IUnknown* object) override {
    if (!object) return E_INVALIDARG;
    // Registering a key again replaces its object and releases the previous one.
    params_[std::string(key)] = ComPtr<IUnknown>(object);
    return S_OK;
  }
  HRESULT GetObjectParam(std::string_view key, IUnknown** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    auto it = params_.find(std::string(key));
    if (it == params_.end()) return E_FAIL;
    return it->second.CopyTo(object);
  }
  HRESULT EnumObjectParam(void** enumerator) override {
    if (enumerator) *enumerator = nullptr;
    return E_NOTIMPL;
  }
  HRESULT RevokeObjectParam(std::string_view key) override { return params_.erase(std::string(key)) ? S_OK : S_FALSE; }

private:
  std::vector<ComPtr<IUnknown>> bound_;
  std::map<std::string, ComPtr<IUnknown>> params_;
  BIND_OPTS options_;
};

// Gives an enumerator's caller a reference of its own while the list keeps the one it holds.
IMoniker* GiveMoniker(const ComPtr<IMoniker>& moniker) {
  IMoniker* given = moniker.Get();
  given->AddRef();
  return given;
}
// Takes the slot by reference and clears it, so a given reference cannot be released twice through
// the same slot.
void DiscardMoniker(IMoniker*& moniker) {
  if (moniker) moniker->Release();
  moniker = nullptr;
}
using TMonikerList = TListSource<IMoniker*, ComPtr<IMoniker>, &GiveMoniker>;
using TMonikerEnumerator = TEnumerator<IEnumMoniker, IMoniker*, TMonikerList, &DiscardMoniker>;

// Has no fields: the entries live in com_runtime, which makes every instance a view of the same
// table and its cookies valid in any of them.
class TRunningObjectTable final : public TComObject<IRunningObjectTable> {
public:
  HRESULT Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) override {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!object || !name) return E_INVALIDARG;
    // Refuses bits outside the two known flags: 0x3 passes, 0x4 is an invalid argument.
    if (flags & ~(ROTFLAGS_REGISTRATIONKEEPSALIVE | ROTFLAGS_ALLOWANYCLIENT)) return E_INVALIDARG;
    const std::string key = KeyOf(name);
    // Without this check all nameless monikers would share one entry under the empty key.
    if (key.empty()) return SetComError(E_INVALIDARG, kSource, "The moniker has no display name");
    bool existed = false;
    *cookie = com_runtime::AddRunning(key, object, name, &existed);
    // The entry is published to the other processes of the user; without the private folder it
    // stays this process's own.
    if (FAILED(remote_objects::Serve())) SetErrorInfo(0, nullptr);
    // Both results are successes. The cookie is valid either way and stands for this registration
    // alone, so it has to be revoked even when the name existed before.
    return existed ? MK_S_MONIKERALREADYREGISTERED : S_OK;
  }
  HRESULT Revoke(DWORD cookie) override {
    if (!com_runtime::RemoveRunning(cookie))
      return SetComError(E_INVALIDARG, kSource, "The registration was revoked already or never made");
    return S_OK;
  }
  HRESULT IsRunning(IMoniker* name) override {
    if (!name) return E_INVALIDARG;
    ComPtr<IUnknown> running = ComPtr<IUnknown>::Adopt(FindRunningAnywhere(KeyOf(name)));
    return running ? S_OK : S_FALSE;
  }
  HRESULT GetObject(IMoniker* name, IUnknown** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!name) return E_INVALIDARG;
    *object = FindRunningAnywhere(KeyOf(name));
    // The reference added by the lookup passes straight to the caller.
    return *object ? S_OK : MK_E_UNAVAILABLE;
  }
  HRESULT NoteChangeTime(DWORD cookie, const TDateTime* time) override {
    if (!time) return E_INVALIDARG;
    return com_runtime::NoteRunningChange(cookie, *time) ? S_OK : E_INVALIDARG;
  }
  HRESULT GetTimeOfLastChange(IMoniker* name, TDateTime* time) override {
    if (!name || !time) return E_INVALIDARG;
    return com_runtime::RunningChangeTime(KeyOf(name), time) ? S_OK : MK_E_UNAVAILABLE;
  }
  HRESULT EnumRunning(IEnumMoniker** enumerator) override {
    if (!enumerator) return E_POINTER;
    *enumerator = nullptr;
    // Filling the list allocates and can throw; the handler turns that into an HRESULT so that no
    // exception crosses the interface.
    try {
      // The names are collected in full before the enumerator exists, so later registrations do
      // not disturb an enumeration. Names that occur in several entries are not merged.
      auto names = std::make_shared<std::vector<ComPtr<IMoniker>>>();
      for (IUnknown* name : com_runtime::RunningNames()) {
        ComPtr<IUnknown> held = ComPtr<IUnknown>::Adopt(name);
        ComPtr<IMoniker> moniker = held.As<IMoniker>();
        if (moniker) names->push_back(std::move(moniker));
      }
      // Then the entries of the other processes, each process's oldest first.
      for (int pid : remote_objects::ServingProcesses()) {
        std::vector<remote_objects::TRunningName> remote;
        // A process that cannot answer, for example because it has just ended, is left out and
        // does not fail the enumeration.
        if (FAILED(remote_objects::RunningNamesOf(pid, &remote))) continue;
        for (const auto& entry : remote) {
          // Remote names arrive as text and get local monikers made for them. The display name
          // already contains its delimiter, so "" is passed: "!Report" with "!" would become
          // "!!Report". A name that is neither an item nor an absolute path fails in
          // CreateFileMoniker and is skipped.
          ComPtr<IMoniker> moniker;
          const HRESULT made = entry.item ? CreateItemMoniker("", entry.display_name, moniker.Put())
                                          : CreateFileMoniker(entry.display_name, moniker.Put());
          if (SUCCEEDED(made)) names->push_back(std::move(moniker));
        }
      }
      SetErrorInfo(0, nullptr);
      *enumerator = MakeComObject<TMonikerEnumerator>(TMonikerList(std::move(names))).Detach();
      return S_OK;
    } catch (...) {
      return HandleSafeCallException(kSource, IRunningObjectTable::kIID);
    }
  }
};

// Has to spell the name just as RegisterActiveObject does, since GetActiveObject builds its key
// from it without making a moniker.
std::string ActiveObjectName(REFCLSID clsid) { return "!" + GuidToString(clsid); }

}  // namespace

HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  if (reserved != 0) return E_INVALIDARG;
  *table = MakeComObject<TRunningObjectTable>().Detach();
  return S_OK;
}

HRESULT CreateBindCtx(DWORD reserved, IBindCtx** context) {
  if (!context) return E_POINTER;
  *context = nullptr;
  if (reserved != 0) return E_INVALIDARG;
  *context = MakeComObject<TBindCtx>().Detach();
  return S_OK;
}

HRESULT CreateItemMoniker(std::string_view delimiter, std::string_view item, IMoniker** moniker) {
  if (!moniker) return E_POINTER;
  *moniker = nullptr;
  // The parts are stored joined, so ("!", "a") and ("", "!a") make equal monikers. An empty item
  // is refused even when the delimiter is not empty.
  if (item.empty() || item.find('\0') != std::string_view::npos || delimiter.find('\0') != std::string_view::npos)
    return MK_E_SYNTAX;
  *moniker = MakeComObject<TSystemMoniker>(MKSYS_ITEMMONIKER, std::string(delimiter) + std::string(item)).Detach();
  return S_OK;
}

HRESULT CreateFileMoniker(std::string_view path, IMoniker** moniker) {
  if (!moniker) return E_POINTER;
  *moniker = nullptr;
  // The path is kept as given, without resolving "..", links or doubled slashes; "/a/../b" and
  // "/b" are therefore different names.
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return MK_E_SYNTAX;
  *moniker = MakeComObject<TSystemMoniker>(MKSYS_FILEMONIKER, std::string(path)).Detach();
  return S_OK;
}

HRESULT MkParseDisplayName(IBindCtx* /*context*/, std::string_view name, ULONG* eaten, IMoniker** moniker) {
  if (!moniker || !eaten) return E_POINTER;
  *moniker = nullptr;
  *eaten = 0;
  HRESULT hr = MK_E_SYNTAX;
  // Item and file names are accepted on their form alone; whether anything runs under them shows
  // when the moniker is bound. A lone "!" is too short for an item and falls through to the search
  // for registered names.
  if (name.size() > 1 && name.front() == '!') {
    hr = CreateItemMoniker("!", name.substr(1), moniker);
  } else if (!name.empty() && name.front() == '/') {
    hr = CreateFileMoniker(name, moniker);
  } else if (!name.empty() && name.find('\0') == std::string_view::npos) {
    // Another kind of moniker registered under this display name.
    ComPtr<IUnknown> registered = ComPtr<IUnknown>::Adopt(com_runtime::FindRunningName(OtherKey(name)));
    // What is handed out is the moniker that was registered, not a new one, because its kind is
    // unknown here.
    if (registered) hr = registered->QueryInterface(IMoniker::kIID, reinterpret_cast<void**>(moniker));
    if (FAILED(hr)) hr = MK_E_SYNTAX;
  }
  if (FAILED(hr))
    return SetComError(MK_E_SYNTAX, kSource,
                       "'" + std::string(name) + "' is not a display name of a running object or a file");
  *eaten = static_cast<ULONG>(name.size());
  // Parsing is all or nothing: a success consumes the whole name, 7 characters for "!Report", and
  // a failure leaves the count at 0.
  return S_OK;
}

HRESULT GetClassFile(std::string_view path, CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = GUID_NULL;
  // The folder part is cut off first so that a dot in it does not count: "/data/v1.2/report" has
  // no extension. The last dot decides, so "/a/report.tar.gz" is of type ".gz".
  const std::size_t slash = path.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == file.size() || file.find('\0') != std::string_view::npos)
    return SetComError(MK_E_INVALIDEXTENSION, kSource, "The file '" + std::string(path) + "' has no extension");
  // Keeps the dot, as the registry key of an extension is named with it.
  const std::string extension(file.substr(dot));
  try {
    const std::optional<std::string> class_name = class_registry::ReadDefault(extension);
    if (class_name && SUCCEEDED(CLSIDFromString(*class_name, clsid))) return S_OK;
  } catch (...) {
    return HandleSafeCallException(kSource);
  }
  return SetComError(MK_E_INVALIDEXTENSION, kSource, "No class is registered for files of type '" + extension + "'");
}

HRESULT RegisterActiveObject(IUnknown* object, REFCLSID clsid, DWORD flags, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!object || (flags & ~ACTIVEOBJECT_WEAK)) return E_INVALIDARG;
  ComPtr<IMoniker> name;
  // The view refers to a temporary string that lives until the end of this statement; the moniker
  // has made its own copy by then.
  HRESULT hr = CreateItemMoniker("!", GuidToString(clsid).c_str(), name.Put());
  if (FAILED(hr)) return hr;
  ComPtr<IRunningObjectTable> table;
  hr = GetRunningObjectTable(0, table.Put());
  if (FAILED(hr)) return hr;
  hr = table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, object, name.Get(), cookie);
  // Folds the "already registered" success into S_OK, so callers that compare with S_OK are not
  // misled.
  return FAILED(hr) ? hr : S_OK;  // several sessions may register the same class
}

HRESULT RevokeActiveObject(DWORD cookie, void* reserved) {
  if (reserved) return E_INVALIDARG;
  ComPtr<IRunningObjectTable> table;
  // A new table object serves as well as the one used for registering, because the cookie belongs
  // to the shared entries.
  HRESULT hr = GetRunningObjectTable(0, table.Put());
  if (FAILED(hr)) return hr;
  return table->Revoke(cookie);
}

HRESULT GetActiveObject(REFCLSID clsid, void* reserved, IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (reserved) return E_INVALIDARG;
  *object = FindRunningAnywhere(ItemKey(ActiveObjectName(clsid)));
  // The message is set after the lookup because the lookup clears the error information when it
  // ends.
  if (!*object)
    return SetComError(MK_E_UNAVAILABLE, kSource, "No object of class " + GuidToString(clsid) + " is running");
  return S_OK;
}

}  // namespace qv
