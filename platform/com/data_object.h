#pragma once
// Data objects: a payload of formats that a drag, a drop or the clipboard hands over
// (IDataObject), its format records (FORMATETC), the media that carry one format's data
// (STGMEDIUM) and the enumerator of its formats (IEnumFORMATETC).
//
// A global memory block is a counted byte block shared by its holders (HGLOBAL); streams are
// the IStream of stream.h; compound storages the IStorage of platform/storage/storage.h.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/stream.h"

namespace qv {

using CLIPFORMAT = std::uint16_t;

// A global memory block: its bytes (GlobalSize is their count).
using HGLOBAL = std::shared_ptr<std::vector<std::uint8_t>>;
// A new block holding `bytes`.
HGLOBAL GlobalAllocCopy(const void* bytes, std::size_t count);

// Media kinds (bits).
constexpr DWORD TYMED_NULL = 0;
constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD TYMED_FILE = 2;
constexpr DWORD TYMED_ISTREAM = 4;
constexpr DWORD TYMED_ISTORAGE = 8;

// Aspects and directions.
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD DATADIR_GET = 1;
constexpr DWORD DATADIR_SET = 2;

// Standard clipboard formats used by the drop code.
constexpr CLIPFORMAT CF_TEXT = 1;
constexpr CLIPFORMAT CF_UNICODETEXT = 13;
constexpr CLIPFORMAT CF_HDROP = 15;

constexpr HRESULT DV_E_FORMATETC = MakeHResult(0x80040064);
constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = MakeHResult(0x80040003);

struct FORMATETC {
  CLIPFORMAT cfFormat = 0;
  void* ptd = nullptr;  // target device: always none here
  DWORD dwAspect = DVASPECT_CONTENT;
  std::int32_t lindex = -1;
  DWORD tymed = TYMED_NULL;
};

struct STGMEDIUM {
  DWORD tymed = TYMED_NULL;
  HGLOBAL hGlobal;        // TYMED_HGLOBAL
  ComPtr<IUnknown> pUnk;  // TYMED_ISTREAM (an IStream) or TYMED_ISTORAGE
  ComPtr<IUnknown> pUnkForRelease;
};

// Releases what the medium holds.
void ReleaseStgMedium(STGMEDIUM& medium);

struct IEnumFORMATETC : IUnknown {
  static constexpr GUID kIID = MakeGuid("{00000103-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;
  virtual HRESULT Next(ULONG celt, FORMATETC* records, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFORMATETC** copy) = 0;

protected:
  ~IEnumFORMATETC() = default;
};

struct IDataObject : IUnknown {
  static constexpr GUID kIID = MakeGuid("{0000010E-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;
  virtual HRESULT GetData(const FORMATETC& format, STGMEDIUM& medium) = 0;
  virtual HRESULT GetDataHere(const FORMATETC& format, STGMEDIUM& medium) = 0;
  virtual HRESULT QueryGetData(const FORMATETC& format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(const FORMATETC& in, FORMATETC& out) = 0;
  virtual HRESULT SetData(const FORMATETC& format, STGMEDIUM& medium, bool release) = 0;
  virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) = 0;
  // Advise sinks are not supported by the program's data objects; the sink is any object.
  virtual HRESULT DAdvise(const FORMATETC& format, DWORD flags, IUnknown* sink, DWORD* connection) = 0;
  virtual HRESULT DUnadvise(DWORD connection) = 0;
  virtual HRESULT EnumDAdvise(IUnknown** enumerator) = 0;

protected:
  ~IDataObject() = default;
};

}  // namespace qv
