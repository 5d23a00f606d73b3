#pragma once
// Compound storages: a tree of named storages and streams kept in one compound file (the OLE
// structured storage format), read and written with libgsf.
//
// A storage opened from a file or a stream is read into a tree of elements at once; the bytes
// of each stream are read when the stream is first opened. Changes stay in that tree until the
// root storage's Commit writes the whole compound file anew: into a temporary file beside the
// original, renamed over it, or into the stream the storage was opened over. Sub-storages'
// Commit does nothing of its own (their changes belong to the root). Class ids of every storage
// are kept. Compound files come from outside: every element's size and the tree's depth and
// count are checked before use, and a damaged file fails with STG_E_DOCFILECORRUPT.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/stream.h"

namespace qv {

// Storage mode flags beyond those of stream.h.
constexpr DWORD STGM_SHARE_DENY_READ = 0x30;
constexpr DWORD STGM_SHARE_DENY_WRITE = 0x20;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x10;
constexpr DWORD STGM_TRANSACTED = 0x10000;
constexpr DWORD STGM_DIRECT = 0x0;

constexpr HRESULT STG_E_INSUFFICIENTMEMORY = MakeHResult(0x80030008);
constexpr HRESULT STG_E_FILEALREADYEXISTS = MakeHResult(0x80030050);
constexpr HRESULT STG_E_INVALIDPARAMETER = MakeHResult(0x80030057);
constexpr HRESULT STG_E_INVALIDHEADER = MakeHResult(0x800300FB);
constexpr HRESULT STG_E_INVALIDNAME = MakeHResult(0x800300FC);
constexpr HRESULT STG_E_INVALIDFLAG = MakeHResult(0x800300FF);
constexpr HRESULT STG_E_DOCFILECORRUPT = MakeHResult(0x80030109);

// The eight bytes every compound file begins with.
inline constexpr std::uint8_t kCompoundFileSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Whether `bytes` begin with the compound-file signature.
bool HasCompoundFileSignature(std::span<const std::uint8_t> bytes);

struct IEnumSTATSTG : IUnknown {
  static constexpr GUID kIID = MakeGuid("{0000000D-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;

  // Up to `count` elements; S_FALSE when fewer remained.
  virtual HRESULT Next(ULONG count, STATSTG* elements, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumSTATSTG** copy) = 0;

protected:
  ~IEnumSTATSTG() = default;
};

struct IStorage : IUnknown {
  static constexpr GUID kIID = MakeGuid("{0000000B-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;

  // A new stream (STGM_CREATE replaces an element of that name, else
  // STG_E_FILEALREADYEXISTS). Names are 1 to 31 characters without "/", "\", ":" or "!".
  virtual HRESULT CreateStream(const std::string& name, DWORD mode, IStream** stream) = 0;
  // An existing stream; STG_E_FILENOTFOUND when there is none of that name.
  virtual HRESULT OpenStream(const std::string& name, DWORD mode, IStream** stream) = 0;
  virtual HRESULT CreateStorage(const std::string& name, DWORD mode, IStorage** storage) = 0;
  virtual HRESULT OpenStorage(const std::string& name, DWORD mode, IStorage** storage) = 0;
  // Copies every element (and the class id) into `target`, replacing elements of the same name.
  virtual HRESULT CopyTo(IStorage* target) = 0;
  // The root storage writes its compound file; sub-storages answer S_OK.
  virtual HRESULT Commit(DWORD flags) = 0;
  // Changes are made directly in the element tree: S_OK with no effect.
  virtual HRESULT Revert() = 0;
  virtual HRESULT EnumElements(IEnumSTATSTG** elements) = 0;
  virtual HRESULT DestroyElement(const std::string& name) = 0;
  virtual HRESULT RenameElement(const std::string& old_name, const std::string& new_name) = 0;
  virtual HRESULT SetClass(REFCLSID clsid) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;

protected:
  ~IStorage() = default;
};

// Loading and saving an object in a storage.
struct IPersistStorage : IUnknown {
  static constexpr GUID kIID = MakeGuid("{0000010A-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;

  virtual HRESULT GetClassID(CLSID* clsid) = 0;
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT InitNew(IStorage* storage) = 0;
  virtual HRESULT Load(IStorage* storage) = 0;
  virtual HRESULT Save(IStorage* storage, bool same_as_load) = 0;
  virtual HRESULT SaveCompleted(IStorage* storage) = 0;
  virtual HRESULT HandsOffStorage() = 0;

protected:
  ~IPersistStorage() = default;
};

// A new, empty compound file at `path` (STGM_CREATE replaces an existing file, else
// STG_E_FILEALREADYEXISTS). Its content is written by Commit.
HRESULT StgCreateDocfile(const std::string& path, DWORD mode, IStorage** storage);
// The compound file at `path`; STG_E_FILENOTFOUND, STG_E_INVALIDHEADER for a file that is no
// compound file, STG_E_DOCFILECORRUPT for a damaged one (each with error info).
HRESULT StgOpenStorage(const std::string& path, DWORD mode, IStorage** storage);
// The compound file held in `stream` (from its start); Commit writes it back into the stream.
HRESULT StgOpenStorageOnStream(IStream* stream, DWORD mode, IStorage** storage);
// A new, empty storage whose Commit writes its compound file into `stream`.
HRESULT StgCreateStorageOnStream(IStream* stream, DWORD mode, IStorage** storage);
// The compound file of `storage` (its whole tree) as bytes.
HRESULT StorageToBytes(IStorage* storage, std::vector<std::uint8_t>& bytes);
// Whether the file at `path` is a compound file: S_OK, S_FALSE, or STG_E_FILENOTFOUND.
HRESULT StgIsStorageFile(const std::string& path);

// Creates the object of the storage's class (its Stat class id, or `clsid` when given),
// loads it from the storage through IPersistStorage and answers `iid`.
HRESULT CoGetInstanceFromIStorage(const CLSID* clsid, IUnknown* outer, DWORD context, IStorage* storage, REFIID iid,
                                  void** object);

}  // namespace qv
