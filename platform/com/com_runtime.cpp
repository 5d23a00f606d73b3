#include "platform/com/com_runtime.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/typelib/dispatch_table.h"

namespace qv {
namespace {

// The error info object every module creates through CreateErrorInfo. It lives in this
// library so that an error info outlives the server library that described the error, and it
// keeps no module loaded.
class TErrorInfo final : public TComObjectImpl<false, IErrorInfo, ICreateErrorInfo> {
public:
  HRESULT GetGUID(GUID* guid) override { return Copy(guid_, guid); }
  HRESULT GetSource(std::string* source) override { return Copy(source_, source); }
  HRESULT GetDescription(std::string* description) override { return Copy(description_, description); }
  HRESULT GetHelpFile(std::string* help_file) override { return Copy(help_file_, help_file); }
  HRESULT GetHelpContext(DWORD* help_context) override { return Copy(help_context_, help_context); }

  HRESULT SetGUID(REFGUID guid) override { return Store(guid, guid_); }
  HRESULT SetSource(const std::string& source) override { return Store(source, source_); }
  HRESULT SetDescription(const std::string& description) override { return Store(description, description_); }
  HRESULT SetHelpFile(const std::string& help_file) override { return Store(help_file, help_file_); }
  HRESULT SetHelpContext(DWORD help_context) override { return Store(help_context, help_context_); }

private:
  template <class T>
  HRESULT Copy(const T& from, T* to) {
    if (!to) return E_POINTER;
    std::lock_guard lock(mutex_);
    *to = from;
    return S_OK;
  }
  template <class T>
  HRESULT Store(const T& from, T& to) {
    std::lock_guard lock(mutex_);
    to = from;
    return S_OK;
  }

  std::mutex mutex_;
  GUID guid_{};
  std::string source_, description_, help_file_;
  DWORD help_context_ = 0;
};

thread_local ComPtr<IErrorInfo> t_error_info;

struct TRegisteredClass {
  CLSID clsid;
  ComPtr<IUnknown> object;
  DWORD context;
  DWORD flags;
  bool used = false;
};

struct TLoadedServer {
  void* handle = nullptr;
  DllGetClassObjectProc get_class_object = nullptr;
  DllCanUnloadNowProc can_unload_now = nullptr;
};

// One lock for both tables; recursive because a server's DllGetClassObject may itself create
// objects of other classes.
std::recursive_mutex& RuntimeLock() {
  static std::recursive_mutex lock;
  return lock;
}
std::map<DWORD, TRegisteredClass>& RegisteredClasses() {
  static std::map<DWORD, TRegisteredClass> classes;
  return classes;
}
std::map<std::string, TLoadedServer>& LoadedServers() {
  static std::map<std::string, TLoadedServer> servers;
  return servers;
}
DWORD g_next_cookie = 1;

std::string LastDlError() {
  const char* text = dlerror();
  return text ? text : "unknown error";
}

}  // namespace

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info) {
  if (reserved != 0) return E_INVALIDARG;
  t_error_info = ComPtr<IErrorInfo>(info);
  return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (reserved != 0) return E_INVALIDARG;
  *info = t_error_info.Detach();
  return *info ? S_OK : S_FALSE;
}

HRESULT CreateErrorInfo(ICreateErrorInfo** info) {
  if (!info) return E_POINTER;
  TErrorInfo* created = new (std::nothrow) TErrorInfo;
  *info = created;
  if (!created) return E_OUTOFMEMORY;
  static_cast<ICreateErrorInfo*>(created)->AddRef();
  return S_OK;
}

namespace com_runtime {
HRESULT RegisterClassObject(REFCLSID clsid, IUnknown* class_object, DWORD context, DWORD flags, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!class_object) return E_INVALIDARG;
  std::lock_guard lock(RuntimeLock());
  const DWORD id = g_next_cookie++;
  RegisteredClasses().emplace(id, TRegisteredClass{clsid, ComPtr<IUnknown>(class_object), context, flags});
  *cookie = id;
  return S_OK;
}
}  // namespace com_runtime

HRESULT CoRevokeClassObject(DWORD cookie) {
  ComPtr<IUnknown> released;  // released after the lock is left
  std::lock_guard lock(RuntimeLock());
  auto it = RegisteredClasses().find(cookie);
  if (it == RegisteredClasses().end()) return E_INVALIDARG;
  released = std::move(it->second.object);
  RegisteredClasses().erase(it);
  return S_OK;
}

void CoFreeUnusedLibraries() {
  std::lock_guard lock(RuntimeLock());
  auto& servers = LoadedServers();
  for (auto it = servers.begin(); it != servers.end();) {
    if (it->second.can_unload_now && it->second.can_unload_now() == S_OK) {
      dlclose(it->second.handle);
      it = servers.erase(it);
    } else {
      ++it;
    }
  }
}

namespace com_runtime {

IUnknown* FindRegisteredClassObject(REFCLSID clsid, DWORD context) {
  std::lock_guard lock(RuntimeLock());
  // The latest registration of a class wins.
  auto& classes = RegisteredClasses();
  for (auto it = classes.rbegin(); it != classes.rend(); ++it) {
    TRegisteredClass& entry = it->second;
    if (!(entry.clsid == clsid) || (entry.context & context) == 0 || entry.used) continue;
    if ((entry.flags & (REGCLS_MULTIPLEUSE | REGCLS_MULTI_SEPARATE)) == 0) entry.used = true;
    IUnknown* object = entry.object.Get();
    object->AddRef();
    return object;
  }
  return nullptr;
}

HRESULT GetServerClassObject(const std::string& path, REFCLSID clsid, REFIID iid, void** object,
                             std::string* error_text) {
  if (!object) return E_POINTER;
  *object = nullptr;
  std::lock_guard lock(RuntimeLock());
  auto& servers = LoadedServers();
  auto it = servers.find(path);
  if (it == servers.end()) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      if (error_text) *error_text = "the server library '" + path + "' does not exist";
      return CO_E_DLLNOTFOUND;
    }
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      if (error_text) *error_text = "the server library '" + path + "' cannot be loaded: " + LastDlError();
      return CO_E_ERRORINDLL;
    }
    TLoadedServer server;
    server.handle = handle;
    server.get_class_object = reinterpret_cast<DllGetClassObjectProc>(dlsym(handle, "DllGetClassObject"));
    server.can_unload_now = reinterpret_cast<DllCanUnloadNowProc>(dlsym(handle, "DllCanUnloadNow"));
    if (!server.get_class_object) {
      dlclose(handle);
      if (error_text) *error_text = "the library '" + path + "' does not export DllGetClassObject";
      return CO_E_ERRORINDLL;
    }
    it = servers.emplace(path, server).first;
  }
  return it->second.get_class_object(clsid, iid, object);
}

namespace {
struct TRunningEntry {
  std::string key;
  ComPtr<IUnknown> object;
  ComPtr<IUnknown> name;
  double changed = 0;
  std::int64_t registered = 0;
};
struct TRunningTable {
  std::mutex mutex;
  std::map<DWORD, TRunningEntry> entries;  // by cookie, so oldest first
  DWORD next_cookie = 1;
};
TRunningTable& RunningTable() {
  static TRunningTable* table = new TRunningTable;  // outlives objects revoked at exit
  return *table;
}
const TRunningEntry* NewestRunning(const TRunningTable& t, const std::string& key) {
  for (auto it = t.entries.rbegin(); it != t.entries.rend(); ++it)
    if (it->second.key == key) return &it->second;
  return nullptr;
}
}  // namespace

DWORD AddRunning(const std::string& key, IUnknown* object, IUnknown* name, bool* existed) {
  auto& t = RunningTable();
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  TRunningEntry entry{key, ComPtr<IUnknown>(object), ComPtr<IUnknown>(name), 0,
                      static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec};
  std::lock_guard lock(t.mutex);
  *existed = NewestRunning(t, key) != nullptr;
  DWORD cookie = t.next_cookie++;
  if (cookie == 0 || t.entries.contains(cookie)) {  // wrapped round: find a free cookie
    cookie = 1;
    while (t.entries.contains(cookie)) ++cookie;
  }
  t.entries.emplace(cookie, std::move(entry));
  return cookie;
}

bool RemoveRunning(DWORD cookie) {
  auto& t = RunningTable();
  TRunningEntry removed;  // released after the lock: a Release may come back into the table
  {
    std::lock_guard lock(t.mutex);
    auto it = t.entries.find(cookie);
    if (it == t.entries.end()) return false;
    removed = std::move(it->second);
    t.entries.erase(it);
  }
  return true;
}

IUnknown* FindRunning(const std::string& key) {
  auto& t = RunningTable();
  std::lock_guard lock(t.mutex);
  const TRunningEntry* entry = NewestRunning(t, key);
  if (!entry) return nullptr;
  IUnknown* object = entry->object.Get();
  object->AddRef();
  return object;
}

IUnknown* FindRunningName(const std::string& key) {
  auto& t = RunningTable();
  std::lock_guard lock(t.mutex);
  const TRunningEntry* entry = NewestRunning(t, key);
  if (!entry) return nullptr;
  IUnknown* name = entry->name.Get();
  name->AddRef();
  return name;
}

bool NoteRunningChange(DWORD cookie, double time) {
  auto& t = RunningTable();
  std::lock_guard lock(t.mutex);
  auto it = t.entries.find(cookie);
  if (it == t.entries.end()) return false;
  it->second.changed = time;
  return true;
}

bool RunningChangeTime(const std::string& key, double* time) {
  auto& t = RunningTable();
  std::lock_guard lock(t.mutex);
  const TRunningEntry* entry = NewestRunning(t, key);
  if (!entry) return false;
  *time = entry->changed;
  return true;
}

std::vector<IUnknown*> RunningNames() {
  auto& t = RunningTable();
  std::lock_guard lock(t.mutex);
  std::vector<IUnknown*> names;
  names.reserve(t.entries.size());
  for (auto& [cookie, entry] : t.entries) {
    entry.name->AddRef();
    names.push_back(entry.name.Get());
  }
  return names;
}

IUnknown* FindRunningStamped(const std::string& key, std::int64_t* registered) {
  auto& t = RunningTable();
  std::lock_guard lock(t.mutex);
  const TRunningEntry* entry = NewestRunning(t, key);
  if (!entry) return nullptr;
  *registered = entry->registered;
  IUnknown* object = entry->object.Get();
  object->AddRef();
  return object;
}

std::vector<TRunningInfo> RunningEntries() {
  auto& t = RunningTable();
  std::lock_guard lock(t.mutex);
  std::vector<TRunningInfo> entries;
  entries.reserve(t.entries.size());
  for (auto& [cookie, entry] : t.entries) {
    entry.name->AddRef();
    entries.push_back({entry.key, entry.name.Get(), entry.registered});
  }
  return entries;
}

namespace {
struct TDispatchTables {
  std::mutex mutex;
  std::vector<const TDispatchTable*> tables;
};
TDispatchTables& DispatchTables() {
  static TDispatchTables* tables = new TDispatchTables;  // outlives the modules that unregister at exit
  return *tables;
}
}  // namespace

void AddDispatchTable(const TDispatchTable* table) {
  auto& t = DispatchTables();
  std::lock_guard lock(t.mutex);
  t.tables.push_back(table);
}

void RemoveDispatchTable(const TDispatchTable* table) {
  auto& t = DispatchTables();
  std::lock_guard lock(t.mutex);
  std::erase(t.tables, table);
}

const TDispatchTable* FindDispatchTable(REFIID iid) {
  auto& t = DispatchTables();
  std::lock_guard lock(t.mutex);
  // The newest registration wins, so a module loaded later may stand in for one loaded before.
  for (auto it = t.tables.rbegin(); it != t.tables.rend(); ++it)
    if ((*it)->iid == iid) return *it;
  return nullptr;
}

namespace {
struct TDualForwarders {
  std::mutex mutex;
  std::vector<std::pair<GUID, TDualForwarderFactory>> entries;
};
TDualForwarders& DualForwarders() {
  static TDualForwarders* forwarders = new TDualForwarders;  // outlives the modules that unregister at exit
  return *forwarders;
}
}  // namespace

void AddDualForwarder(REFIID iid, TDualForwarderFactory factory) {
  auto& f = DualForwarders();
  std::lock_guard lock(f.mutex);
  f.entries.emplace_back(iid, factory);
}

void RemoveDualForwarder(REFIID iid, TDualForwarderFactory factory) {
  auto& f = DualForwarders();
  std::lock_guard lock(f.mutex);
  std::erase_if(f.entries, [&](const auto& e) { return e.first == iid && e.second == factory; });
}

TDualForwarderFactory FindDualForwarder(REFIID iid) {
  auto& f = DualForwarders();
  std::lock_guard lock(f.mutex);
  for (auto it = f.entries.rbegin(); it != f.entries.rend(); ++it)
    if (it->first == iid) return it->second;
  return nullptr;
}

}  // namespace com_runtime
}  // namespace qv
