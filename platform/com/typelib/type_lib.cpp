/*
 * Turns library images into ITypeLib objects and keeps the registry entries that lead to them.
 * LoadTypeLib finds the bytes, either a whole file or an image inside an ELF module, and passes
 * them to LoadTypeLibFromImage, which answers from a process-wide cache or parses them.
 * LoadRegTypeLib puts a registry lookup in front of that path and checks that the file still holds
 * the library asked for. RegisterTypeLib and UnRegisterTypeLib share the key helpers with the
 * lookup, so the key format must change in all of them together. The images added by
 * AddModuleTypeLib form a separate list that the loading functions here do not consult.
 */
#include "platform/com/typelib/type_lib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <deque>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/com/class_registry_access.h"
#include "platform/com/error_info.h"
#include "platform/com/typelib/module_section.h"
#include "platform/com/typelib/type_lib_data.h"
#include "platform/com/typelib/type_lib_file.h"
#include "platform/registry/registry.h"

namespace qv {

namespace {

constexpr const char* kLoad = "LoadTypeLib";
// 64 MiB, the limit both for a library file and for an image inside a module; a module's own file
// may be larger.
constexpr std::uintmax_t kMaxFileSize = 64u << 20;
constexpr const char* kAutomationProxy = "{00020424-0000-0000-C000-000000000046}";

// Lowercase digits without prefix or padding, so 0x409 becomes "409". to_chars writes no
// terminator, hence the string is built from the returned end.
std::string Hex(unsigned value) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, 16);
  return std::string(buf, end);
}

// Accepts text only when the whole of it is hexadecimal. Eight digits at most keep the value
// within 32 bits. The check against the end matters for key names such as "FLAGS": its "F" parses,
// but the scan stops at "L", so it is not taken for a number.
std::optional<unsigned> ParseHex(std::string_view text) {
  unsigned value = 0;
  if (text.empty() || text.size() > 8) return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Both parts are hexadecimal: version 1.16 has the key "1.10".
std::string VersionKey(WORD major, WORD minor) { return Hex(major) + "." + Hex(minor); }

std::string LibKey(REFGUID libid) { return "TypeLib\\" + GuidToString(libid); }

// The image of library `index` carried by the module at `path`, read from the module's file:
// the module is never loaded, so none of its code runs.
HRESULT ReadModuleImage(int fd, const std::string& path, std::uint32_t index, std::vector<std::uint8_t>& bytes) {
  const TModuleReader read = [fd](std::uint64_t offset, std::size_t size, void* out) {
    auto* to = static_cast<char*>(out);
    while (size > 0) {
      // A larger offset would turn negative in the cast to off_t.
      if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
      const ssize_t n = ::pread(fd, to, size, static_cast<off_t>(offset));
      // A signal may interrupt the read before any byte arrives; the same range is then tried
      // again.
      if (n < 0 && errno == EINTR) continue;
      // Zero means the end of the file, so a range that reaches past it fails as a whole, although
      // `out` may be partly filled by then.
      if (n <= 0) return false;
      // pread may deliver fewer bytes than asked, so the loop goes on with the remainder.
      to += n;
      size -= static_cast<std::size_t>(n);
      offset += static_cast<std::uint64_t>(n);
    }
    return true;
  };
  std::string what;
  const HRESULT hr = ReadModuleTypeLibImage(read, index, kMaxFileSize, bytes, what);
  // A missing image is reported as a library that cannot be loaded, while damage keeps the code
  // the section reader gave.
  if (hr == TYPE_E_ELEMENTNOTFOUND)
    return SetComError(TYPE_E_CANTLOADLIBRARY, kLoad, "The module '" + path + "': " + what);
  if (FAILED(hr)) return SetComError(hr, kLoad, "The module '" + path + "' cannot be read: " + what);
  return S_OK;
}

// The libraries this process has read, by their image: the program's library is read from the
// program, from its registered file and again by every script engine, each time the same bytes.
// A library laid out on its own does not depend on where its image came from (the source only
// names it in the errors of a failed read), so an image read again answers the same object.
// The most recent kKept images are kept, so that a process reading many libraries (a builder,
// a fuzzer) does not keep them all.
class TLoadedLibraries {
public:
  // The flag lies outside the object, in Ended(), so Alive() can still be asked after the cache
  // has been destroyed.
  ~TLoadedLibraries() { Ended() = true; }

  // False once the process's static objects are being destroyed: libraries read from then on
  // are not kept.
  static bool Alive() { return !Ended(); }

  // Compares whole images, not hashes, so a hit means identical bytes. The returned pointer holds
  // its own reference, taken under the lock, and stays valid if another thread drops the entry
  // afterwards.
  ComPtr<ITypeLib> Find(std::span<const std::uint8_t> bytes) {
    const std::lock_guard lock(mutex_);
    for (const TEntry& entry : entries_)
      if (Same(entry, bytes)) return entry.library;
    return {};
  }

  void Keep(std::span<const std::uint8_t> bytes, const ComPtr<ITypeLib>& library) {
    const std::lock_guard lock(mutex_);
    // Find and Keep lock separately, so two threads can both miss and both parse the same image.
    // The first to arrive here stays in the cache; the other's object still works for its caller.
    for (const TEntry& entry : entries_)
      if (Same(entry, bytes)) return;
    // The oldest entry by insertion goes first; a hit in Find does not move an entry back. Callers
    // that hold the dropped library keep it alive through their own references.
    if (entries_.size() == kKept) entries_.pop_front();
    entries_.push_back(TEntry{{bytes.begin(), bytes.end()}, library});
  }

private:
  static constexpr std::size_t kKept = 32;

  struct TEntry {
    std::vector<std::uint8_t> bytes;
    ComPtr<ITypeLib> library;
  };

  // A plain bool has no destructor, so this static remains readable throughout the destruction of
  // the others.
  static bool& Ended() {
    static bool ended = false;
    return ended;
  }
  static bool Same(const TEntry& entry, std::span<const std::uint8_t> bytes) {
    // The sizes are compared first because std::equal with three iterators reads as many bytes
    // from the entry as `bytes` has.
    return entry.bytes.size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), entry.bytes.begin());
  }

  std::mutex mutex_;
  std::deque<TEntry> entries_;
};

TLoadedLibraries& LoadedLibraries() {
  static TLoadedLibraries libraries;
  return libraries;
}

}  // namespace

HRESULT LoadTypeLibFromImage(std::span<const std::uint8_t> bytes, const std::string& source, ITypeLib** library) {
  if (!library) return E_POINTER;
  *library = nullptr;
  // Asked before LoadedLibraries() is touched, since that object may already be destroyed, and
  // used again below for storing.
  const bool keeping = TLoadedLibraries::Alive();
  if (keeping) {
    if (ComPtr<ITypeLib> loaded = LoadedLibraries().Find(bytes)) {
      *library = loaded.Detach();
      return S_OK;
    }
  }
  TTypeLibData data;
  const HRESULT hr = ReadTypeLibImage(bytes, source, data);
  if (FAILED(hr)) return hr;
  ComPtr<ITypeLib> made = MakeTypeLib(std::move(data), source);
  // Only a library laid out on its own may be shared by its bytes. The cache takes its own
  // reference here, before Detach hands the other one to the caller.
  if (keeping && TypeLibLaidOutAlone(made.Get())) LoadedLibraries().Keep(bytes, made);
  *library = made.Detach();
  return S_OK;
}

HRESULT LoadTypeLib(const std::string& path, ITypeLib** library) {
  if (!library) return E_POINTER;
  *library = nullptr;
  if (path.empty() || path.front() != '/')
    return SetComError(TYPE_E_CANTLOADLIBRARY, kLoad, "The type library path '" + path + "' is not absolute");
  std::string file = path;
  std::uint32_t index = 0;
  struct stat st {};
  // The full path is tried first, so an existing file whose name really contains a backslash wins
  // over the "<module>\<n>" reading.
  if (stat(file.c_str(), &st) != 0) {
    // "<module>\<n>": the n-th library the module carries.
    const auto slash = path.rfind('\\');
    if (slash != std::string::npos) {
      std::uint32_t n = 0;
      auto [end, ec] = std::from_chars(path.data() + slash + 1, path.data() + path.size(), n);
      // The number must fill the rest of the path and be at least 1, which also keeps n - 1 from
      // wrapping. "/lib/a.so\2" gives the file "/lib/a.so" and index 1; with "\0", "\2x" or a
      // number beyond 32 bits the path stays whole and fails the second stat.
      if (ec == std::errc() && end == path.data() + path.size() && n >= 1) {
        file = path.substr(0, slash);
        index = n - 1;
      }
    }
    if (stat(file.c_str(), &st) != 0)
      return SetComError(TYPE_E_CANTLOADLIBRARY, kLoad, "The type library '" + path + "' does not exist");
  }
  if (!S_ISREG(st.st_mode))
    return SetComError(TYPE_E_CANTLOADLIBRARY, kLoad, "The type library '" + path + "' is not a file");
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SetComError(TYPE_E_CANTLOADLIBRARY, kLoad, "The type library '" + path + "' cannot be read");
  std::uint8_t head[4] = {};
  // The content decides, not the file's extension. A file shorter than four bytes is no module and
  // goes on to the image reader.
  const bool module = ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) && LooksLikeElf(head);
  std::vector<std::uint8_t> bytes;
  if (module) {
    const HRESULT hr = ReadModuleImage(fd, file, index, bytes);
    ::close(fd);
    if (FAILED(hr)) return hr;
    return LoadTypeLibFromImage(bytes, path, library);
  }
  ::close(fd);
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileSize)
    return SetComError(TYPE_E_INVDATAREAD, kLoad, "The file '" + path + "' is too large for a type library");
  std::ifstream in(file, std::ios::binary);
  if (!in) return SetComError(TYPE_E_CANTLOADLIBRARY, kLoad, "The type library '" + path + "' cannot be read");
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[1 << 16];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) bytes.insert(bytes.end(), chunk, chunk + in.gcount());
  return LoadTypeLibFromImage(bytes, path, library);
}

namespace {

// Copies the GUID out before the attributes are released, so the result does not depend on the
// library's lifetime. False for a null library.
bool GuidOf(ITypeLib* library, GUID& guid) {
  const TLIBATTR* attr = nullptr;
  if (!library || FAILED(library->GetLibAttr(&attr)) || !attr) return false;
  guid = attr->guid;
  library->ReleaseTLibAttr(attr);
  return true;
}

}  // namespace

std::string ModuleTypeLibPath(const std::string& module, ITypeLib* library) {
  // Far more libraries than any module carries.
  constexpr int kMostLibraries = 64;
  std::string found = module;
  GUID libid{};
  if (!GuidOf(library, libid)) return found;
  // Loads the carried libraries one after another and compares their GUIDs. If the wanted one is
  // third in "/lib/a.so", the paths tried are "/lib/a.so", "/lib/a.so\2" and "/lib/a.so\3", and
  // the last is returned.
  for (int n = 1; n <= kMostLibraries; ++n) {
    const std::string path = n == 1 ? module : module + "\\" + std::to_string(n);
    ComPtr<ITypeLib> carried;
    if (FAILED(LoadTypeLib(path, carried.Put()))) {
      // Running past the last library is the normal end of the search, so the error info
      // LoadTypeLib set is fetched and dropped; otherwise the caller would find it after a
      // successful call.
      ComPtr<IErrorInfo> ignored;
      GetErrorInfo(0, ignored.Put());
      break;
    }
    GUID guid{};
    if (GuidOf(carried.Get(), guid) && guid == libid) {
      found = path;
      break;
    }
  }
  return found;
}

// Writes the version's entries first and then one Interface entry for each type callable through
// automation. Registry exceptions end here and become TYPE_E_REGISTRYACCESS, so none leaves the
// function.
HRESULT RegisterTypeLib(ITypeLib* library, const std::string& path, const std::string& help_dir) {
  constexpr const char* kSource = "RegisterTypeLib";
  if (!library) return E_INVALIDARG;
  if (path.empty() || path.front() != '/')
    return SetComError(E_INVALIDARG, kSource, "The type library path '" + path + "' is not absolute");
  const TLIBATTR* attr = nullptr;
  HRESULT hr = library->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  BSTR name, doc;
  library->GetDocumentation(-1, &name, &doc, nullptr, nullptr);
  const std::string version_key = LibKey(attr->guid) + "\\" + VersionKey(attr->wMajorVerNum, attr->wMinorVerNum);
  try {
    class_registry::WriteValue(version_key, "", doc.empty() ? name.str() : doc.str());
    class_registry::WriteValue(version_key + "\\FLAGS", "", std::to_string(attr->wLibFlags));
    if (!help_dir.empty()) class_registry::WriteValue(version_key + "\\HELPDIR", "", help_dir);
    // QueryPathOfRegTypeLib and UnRegisterTypeLib read this very key, with the locale in
    // hexadecimal and the fixed name "win32".
    class_registry::WriteValue(version_key + "\\" + Hex(attr->lcid) + "\\win32", "", path);
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
      ComPtr<ITypeInfo> info;
      const TYPEATTR* type_attr = nullptr;
      // A type that cannot be described is passed over without failing the registration. The order
      // of the two calls matters: `info` is used only once GetTypeInfo has succeeded.
      if (FAILED(library->GetTypeInfo(i, info.Put())) || FAILED(info->GetTypeAttr(&type_attr))) continue;
      // Dispinterfaces qualify by kind, plain interfaces only with the dual or the automation
      // flag; classes, records, enumerations and the other kinds get no entry.
      const bool dispatchable = type_attr->typekind == TKIND_DISPATCH ||
                                (type_attr->typekind == TKIND_INTERFACE &&
                                 (type_attr->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION)));
      if (!dispatchable) continue;
      BSTR type_name;
      info->GetDocumentation(MEMBERID_NIL, &type_name, nullptr, nullptr, nullptr);
      const std::string key = "Interface\\" + GuidToString(type_attr->guid);
      class_registry::WriteValue(key, "", type_name.str());
      class_registry::WriteValue(key + "\\ProxyStubClsid32", "", kAutomationProxy);
      class_registry::WriteValue(key + "\\TypeLib", "", GuidToString(attr->guid));
      // Decimal, unlike the version key: 1.16 is "1.16" here and "1.10" there. UnRegisterTypeLib
      // compares this text literally, so both places must format it alike.
      class_registry::WriteValue(key + "\\TypeLib", "Version",
                                 std::to_string(attr->wMajorVerNum) + "." + std::to_string(attr->wMinorVerNum));
    }
  } catch (const Exception& e) {
    return SetComError(TYPE_E_REGISTRYACCESS, kSource,
                       "The type library '" + path + "' cannot be registered: " + e.Message());
  }
  return S_OK;
}

// Works from the inside out: locale, version, library, then interfaces, each later step only if
// nothing else still needs the key. The system kind is ignored, as only "win32" entries are
// written.
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND) {
  constexpr const char* kSource = "UnRegisterTypeLib";
  const std::string lib_key = LibKey(libid);
  const std::string version_key = lib_key + "\\" + VersionKey(major, minor);
  try {
    std::optional<std::string> path = class_registry::ReadDefault(version_key + "\\" + Hex(lcid) + "\\win32");
    if (!path)
      return SetComError(TYPE_E_REGISTRYACCESS, kSource,
                         "The type library " + GuidToString(libid) + " " + VersionKey(major, minor) +
                             " is not registered for that locale");
    class_registry::DeleteKey(version_key + "\\" + Hex(lcid));
    TRegistry registry;
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    bool other_locale = false;
    if (registry.OpenKeyReadOnly(version_key))
      for (const std::string& sub : registry.GetKeyNames())
        if (ParseHex(sub)) other_locale = true;
    registry.CloseKey();
    // Another locale still uses the version, so its key and the Interface entries stay.
    if (other_locale) return S_OK;
    class_registry::DeleteKey(version_key);
    // Another version of the library appears as a subkey and keeps the library key.
    if (registry.OpenKeyReadOnly(lib_key) && !registry.HasSubKeys()) {
      registry.CloseKey();
      class_registry::DeleteKey(lib_key);
    }
    registry.CloseKey();
    // The Interface entries that name this library version.
    if (registry.OpenKeyReadOnly("Interface")) {
      // The names are copied and the key closed before the loop deletes entries beneath it.
      const std::vector<std::string> iids = registry.GetKeyNames();
      registry.CloseKey();
      const std::string lib_text = GuidToString(libid);
      const std::string version_text = std::to_string(major) + "." + std::to_string(minor);
      for (const std::string& iid : iids) {
        const std::string key = "Interface\\" + iid + "\\TypeLib";
        const std::optional<std::string> owner = class_registry::ReadDefault(key);
        // An interface may since have been registered by another library; its entry then belongs
        // to that one.
        if (!owner || *owner != lib_text) continue;
        TRegistry reader;
        reader.SetRootKey(HKEY_CLASSES_ROOT);
        // An entry of another version of this library stays, while one without a Version value
        // counts as belonging to this version.
        if (reader.OpenKeyReadOnly(key) && reader.ValueExists("Version") &&
            reader.ReadString("Version") != version_text)
          continue;
        class_registry::DeleteKey("Interface\\" + iid);
      }
    }
  } catch (const Exception& e) {
    return SetComError(TYPE_E_REGISTRYACCESS, kSource, e.Message());
  }
  return S_OK;
}

HRESULT QueryPathOfRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, std::string* path) {
  constexpr const char* kSource = "LoadRegTypeLib";
  if (!path) return E_POINTER;
  const std::string lib_key = LibKey(libid);
  const std::string not_registered = "The type library " + GuidToString(libid) + " " + std::to_string(major) + "." +
                                     std::to_string(minor) + " is not registered";
  try {
    TRegistry registry;
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    if (!registry.OpenKeyReadOnly(lib_key)) return SetComError(TYPE_E_LIBNOTREGISTERED, kSource, not_registered);
    std::optional<unsigned> best;
    std::string best_key;
    for (const std::string& sub : registry.GetKeyNames()) {
      const auto dot = sub.find('.');
      if (dot == std::string::npos) continue;
      const auto maj = ParseHex(std::string_view(sub).substr(0, dot));
      const auto min = ParseHex(std::string_view(sub).substr(dot + 1));
      // The major number must match exactly; a higher minor number is accepted, a lower one is
      // not. Subkeys that are no version fail to parse and are skipped.
      if (!maj || !min || *maj != major || *min < minor) continue;
      // Compared as numbers: for a request of 1.3 with "1.2", "1.a" and "1.10" registered, the
      // minors are 2, 10 and 16, and "1.10" wins although "1.a" sorts later as text. The key's own
      // spelling is kept for the lookup below.
      if (!best || *min > *best) best = *min, best_key = sub;
    }
    if (!best) return SetComError(TYPE_E_LIBNOTREGISTERED, kSource, not_registered);
    const std::string version_key = lib_key + "\\" + best_key;
    // The low ten bits are the primary language: 0x409 tries the keys "409", "9" and "0" in turn.
    // Only the chosen version is searched, so a lower version with a fitting locale is not
    // considered.
    for (const LCID candidate : {lcid, static_cast<LCID>(lcid & 0x3FF), LCID{0}}) {
      const std::optional<std::string> found =
          class_registry::ReadDefault(version_key + "\\" + Hex(candidate) + "\\win32");
      if (found) {
        *path = *found;
        return S_OK;
      }
    }
  } catch (const Exception& e) {
    return SetComError(TYPE_E_REGISTRYACCESS, kSource, e.Message());
  }
  return SetComError(TYPE_E_LIBNOTREGISTERED, kSource, not_registered + " for that locale");
}

HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** library) {
  if (!library) return E_POINTER;
  *library = nullptr;
  // Answered before the registry is asked, for any minor number of these two major versions.
  if (libid == LIBID_STDOLE && (major == 1 || major == 2)) {
    *library = StdOleTypeLib().Detach();
    return S_OK;
  }
  std::string path;
  HRESULT hr = QueryPathOfRegTypeLib(libid, major, minor, lcid, &path);
  if (FAILED(hr)) return hr;
  ComPtr<ITypeLib> loaded;
  hr = LoadTypeLib(path, loaded.Put());
  if (FAILED(hr)) return hr;
  const TLIBATTR* attr = nullptr;
  // The file at the registered path may have been replaced since, so its GUID is compared before
  // the library is handed out. The version is not compared.
  if (FAILED(loaded->GetLibAttr(&attr)) || !(attr->guid == libid))
    return SetComError(TYPE_E_LIBNOTREGISTERED, "LoadRegTypeLib",
                       "The file '" + path + "' registered for " + GuidToString(libid) + " holds another library");
  *library = loaded.Detach();
  return S_OK;
}

namespace {
// A function-local static exists from its first use, so generated sources can add images during
// static initialization, whatever order their files are initialized in.
std::vector<TTypeLibImage>& Images() {
  static std::vector<TTypeLibImage> images;
  return images;
}
}  // namespace

void AddModuleTypeLib(const TTypeLibImage& image) { Images().push_back(image); }

// The span points into the vector; a later AddModuleTypeLib may move the elements and leave it
// dangling.
std::span<const TTypeLibImage> ModuleTypeLibs() { return Images(); }

}  // namespace qv
