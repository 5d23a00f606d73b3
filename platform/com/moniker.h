#pragma once
// Naming running objects: IMoniker (its minimal form: item and file monikers), IBindCtx,
// IRunningObjectTable and IEnumMoniker, with the functions that reach them.
//
// The running object table is the user's: the union of what the serving processes of the user
// registered (remote_objects.h), this process's entries held here and published to the others
// once one is registered. Entries are found by their moniker's display name: "!" + item name for item
// monikers (compared without regard to case, as the names are CLSIDs and program names) and the
// absolute path for file monikers (compared exactly, as file names are). Several entries may
// share a name, in one process or several; lookups answer the most recent registration.
//
// RegisterActiveObject publishes an object under "!" + the CLSID in registry form, which is how
// a running program lets others find its Application object; GetActiveObject answers the most
// recent such entry.
//
// Display names: MkParseDisplayName knows the names of running objects (what the table holds),
// "!name" item names, and absolute file paths. A file moniker binds to the object running under
// its path, else to a new instance of the class registered for the file's extension
// (HKCR\.<ext> naming a ProgID or CLSID), loaded through IPersistFile.

#include <string>
#include <string_view>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/stream.h"

namespace qv {

struct IMoniker;
struct IRunningObjectTable;

struct IPersist : IUnknown {
  static constexpr GUID kIID = MakeGuid("{0000010C-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;
  virtual HRESULT GetClassID(CLSID* clsid) = 0;

protected:
  ~IPersist() = default;
};

struct IPersistStream : IPersist {
  static constexpr GUID kIID = MakeGuid("{00000109-0000-0000-C000-000000000046}");
  using Inherited = IPersist;
  // S_OK when changed since the last save, S_FALSE otherwise.
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  virtual HRESULT Save(IStream* stream, bool clear_dirty) = 0;
  virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;

protected:
  ~IPersistStream() = default;
};

struct IPersistFile : IPersist {
  static constexpr GUID kIID = MakeGuid("{0000010B-0000-0000-C000-000000000046}");
  using Inherited = IPersist;
  virtual HRESULT IsDirty() = 0;
  // Opens the object from `file` with the STGM_ access `mode`.
  virtual HRESULT Load(std::string_view file, DWORD mode) = 0;
  // Saves to `file`, or to the current file when `file` is empty.
  virtual HRESULT Save(std::string_view file, bool remember) = 0;
  virtual HRESULT SaveCompleted(std::string_view file) = 0;
  virtual HRESULT GetCurFile(std::string* file) = 0;

protected:
  ~IPersistFile() = default;
};

struct IEnumMoniker : IUnknown {
  static constexpr GUID kIID = MakeGuid("{00000102-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;
  // The contract of every enumerator (enum_variant.h); each moniker handed out is a reference.
  virtual HRESULT Next(ULONG count, IMoniker** items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumMoniker** enumerator) = 0;

protected:
  ~IEnumMoniker() = default;
};

struct BIND_OPTS {
  DWORD cbStruct = sizeof(BIND_OPTS);
  DWORD grfFlags = 0;
  DWORD grfMode = STGM_READWRITE;  // the access a file moniker's IPersistFile::Load is given
  DWORD dwTickCountDeadline = 0;
};

struct IBindCtx : IUnknown {
  static constexpr GUID kIID = MakeGuid("{0000000E-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;
  // Keeps `object` alive until ReleaseBoundObjects or the context's end.
  virtual HRESULT RegisterObjectBound(IUnknown* object) = 0;
  virtual HRESULT RevokeObjectBound(IUnknown* object) = 0;
  virtual HRESULT ReleaseBoundObjects() = 0;
  virtual HRESULT SetBindOptions(const BIND_OPTS* options) = 0;
  virtual HRESULT GetBindOptions(BIND_OPTS* options) = 0;
  virtual HRESULT GetRunningObjectTable(IRunningObjectTable** table) = 0;
  virtual HRESULT RegisterObjectParam(std::string_view key, IUnknown* object) = 0;
  // E_FAIL when no object is registered under `key`.
  virtual HRESULT GetObjectParam(std::string_view key, IUnknown** object) = 0;
  virtual HRESULT EnumObjectParam(void** enumerator) = 0;  // E_NOTIMPL: no caller needs it
  virtual HRESULT RevokeObjectParam(std::string_view key) = 0;

protected:
  ~IBindCtx() = default;
};

// IMoniker::IsSystemMoniker kinds.
constexpr DWORD MKSYS_NONE = 0;
constexpr DWORD MKSYS_FILEMONIKER = 2;
constexpr DWORD MKSYS_ITEMMONIKER = 4;

constexpr CLSID CLSID_FileMoniker = MakeGuid("{00000303-0000-0000-C000-000000000046}");
constexpr CLSID CLSID_ItemMoniker = MakeGuid("{00000304-0000-0000-C000-000000000046}");

struct IMoniker : IPersistStream {
  static constexpr GUID kIID = MakeGuid("{0000000F-0000-0000-C000-000000000046}");
  using Inherited = IPersistStream;
  virtual HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID iid, void** object) = 0;
  virtual HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID iid, void** object) = 0;
  virtual HRESULT Reduce(IBindCtx* context, DWORD how_far, IMoniker** left_to_reduce, IMoniker** reduced) = 0;
  virtual HRESULT ComposeWith(IMoniker* right, bool only_if_not_generic, IMoniker** composite) = 0;
  virtual HRESULT Enum(bool forward, IEnumMoniker** enumerator) = 0;
  // S_OK when `other` names the same object, S_FALSE otherwise.
  virtual HRESULT IsEqual(IMoniker* other) = 0;
  // Equal monikers have equal hashes.
  virtual HRESULT Hash(DWORD* hash) = 0;
  // S_OK when the named object is in the running object table, S_FALSE otherwise.
  virtual HRESULT IsRunning(IBindCtx* context, IMoniker* left, IMoniker* newly_running) = 0;
  virtual HRESULT GetTimeOfLastChange(IBindCtx* context, IMoniker* left, TDateTime* time) = 0;
  virtual HRESULT Inverse(IMoniker** inverse) = 0;
  virtual HRESULT CommonPrefixWith(IMoniker* other, IMoniker** prefix) = 0;
  virtual HRESULT RelativePathTo(IMoniker* other, IMoniker** relative) = 0;
  virtual HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, std::string* name) = 0;
  virtual HRESULT ParseDisplayName(IBindCtx* context, IMoniker* left, std::string_view name, ULONG* eaten,
                                   IMoniker** out) = 0;
  // S_OK with the MKSYS_ kind for the system's monikers, S_FALSE with MKSYS_NONE otherwise.
  virtual HRESULT IsSystemMoniker(DWORD* kind) = 0;

protected:
  ~IMoniker() = default;
};

// IRunningObjectTable::Register flags.
constexpr DWORD ROTFLAGS_REGISTRATIONKEEPSALIVE = 0x1;
constexpr DWORD ROTFLAGS_ALLOWANYCLIENT = 0x2;

struct IRunningObjectTable : IUnknown {
  static constexpr GUID kIID = MakeGuid("{00000010-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;
  // Publishes `object` under `name` (the table keeps a reference) and answers the cookie for
  // Revoke: S_OK, or MK_S_MONIKERALREADYREGISTERED when an entry of that name existed already
  // (the new one is registered all the same and is the one found from now on).
  virtual HRESULT Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) = 0;
  // E_INVALIDARG for a cookie that is not (or no longer) registered.
  virtual HRESULT Revoke(DWORD cookie) = 0;
  // S_OK when an object runs under `name`, S_FALSE otherwise.
  virtual HRESULT IsRunning(IMoniker* name) = 0;
  // The most recent object registered under `name`; MK_E_UNAVAILABLE when none.
  virtual HRESULT GetObject(IMoniker* name, IUnknown** object) = 0;
  virtual HRESULT NoteChangeTime(DWORD cookie, const TDateTime* time) = 0;
  virtual HRESULT GetTimeOfLastChange(IMoniker* name, TDateTime* time) = 0;
  // The names of the entries, oldest first, as they are now.
  virtual HRESULT EnumRunning(IEnumMoniker** enumerator) = 0;

protected:
  ~IRunningObjectTable() = default;
};

// The user's running object table; `reserved` must be 0 (E_INVALIDARG).
HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** table);
// A new bind context; `reserved` must be 0.
HRESULT CreateBindCtx(DWORD reserved, IBindCtx** context);
// An item moniker: `delimiter` (normally "!") followed by `item` in its display name.
HRESULT CreateItemMoniker(std::string_view delimiter, std::string_view item, IMoniker** moniker);
// A file moniker for an absolute path; MK_E_SYNTAX for a relative or empty one.
HRESULT CreateFileMoniker(std::string_view path, IMoniker** moniker);
// The moniker of a display name (see above): MK_E_SYNTAX with *eaten 0 for anything else
// (including a name with a NUL or an empty item).
HRESULT MkParseDisplayName(IBindCtx* context, std::string_view name, ULONG* eaten, IMoniker** moniker);
// The class registered for a file's extension; MK_E_INVALIDEXTENSION when none.
HRESULT GetClassFile(std::string_view path, CLSID* clsid);

// Active objects: published under "!" + the CLSID in registry form.
constexpr DWORD ACTIVEOBJECT_STRONG = 0x0;
constexpr DWORD ACTIVEOBJECT_WEAK = 0x1;
HRESULT RegisterActiveObject(IUnknown* object, REFCLSID clsid, DWORD flags, DWORD* cookie);
// E_INVALIDARG for a cookie that is not registered; `reserved` must be null.
HRESULT RevokeActiveObject(DWORD cookie, void* reserved);
// The most recently registered active object of `clsid`; MK_E_UNAVAILABLE when none.
HRESULT GetActiveObject(REFCLSID clsid, void* reserved, IUnknown** object);

}  // namespace qv
