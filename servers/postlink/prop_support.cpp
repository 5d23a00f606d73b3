// Reading and writing MAPI properties for scripts.
#include "servers/postlink/prop_support.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>

#include "platform/com/safearray.h"
#include "platform/com/variant_convert.h"
#include "platform/mapi/mapi_text.h"
#include "platform/rtl/date_time.h"
#include "servers/postlink/property_names.h"

namespace qv {
namespace {

std::atomic<int> mapi_users{0};

// Frees MAPI memory when it goes.
struct TMapiFree {
  void operator()(void* buffer) const { MAPIFreeBuffer(buffer); }
};
template <class T>
using MapiPtr = std::unique_ptr<T, TMapiFree>;

constexpr std::int64_t kFileTimeUnixEpoch = 116444736000000000LL;  // 1970-01-01 in 100 ns since 1601

// A UTC file time as the local date and time.
bool FileTimeToLocalDate(const FILETIME& ft, double& date) {
  const std::int64_t ticks =
      static_cast<std::int64_t>(static_cast<std::uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime);
  const std::int64_t since_unix = ticks - kFileTimeUnixEpoch;
  std::int64_t seconds = since_unix / 10000000;
  std::int64_t rest = since_unix % 10000000;
  if (rest < 0) rest += 10000000, --seconds;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return false;
  TDateTime day = 0, time = 0;
  if (!TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, day)) return false;
  if (!TryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(rest / 10000), time))
    return false;
  date = ComposeDateTime(day, time);
  return true;
}

// A local date and time as a UTC file time.
bool LocalDateToFileTime(double date, FILETIME& ft) {
  if (!std::isfinite(date)) return false;
  TDateParts d;
  TTimeParts t;
  DecodeDateTime(date, d, t);
  std::tm local{};
  local.tm_year = d.Year - 1900;
  local.tm_mon = d.Month - 1;
  local.tm_mday = d.Day;
  local.tm_hour = t.Hour;
  local.tm_min = t.Minute;
  local.tm_sec = t.Second;
  local.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&local);
  if (seconds == static_cast<std::time_t>(-1) && !(d.Year == 1969 || d.Year == 1970)) return false;
  const std::int64_t ticks = static_cast<std::int64_t>(seconds) * 10000000 + t.MSec * 10000LL + kFileTimeUnixEpoch;
  if (ticks < 0) return false;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) & 0xFFFFFFFF);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
  return true;
}

GUID GuidFromLittleEndian(const std::uint8_t* p) {
  GUID g;
  g.Data1 = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
            static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  g.Data2 = static_cast<std::uint16_t>(p[4] | p[5] << 8);
  g.Data3 = static_cast<std::uint16_t>(p[6] | p[7] << 8);
  std::memcpy(g.Data4, p + 8, 8);
  return g;
}

// Changes `value` to `vt`; the conversion's failure code when it cannot.
HRESULT Convert(const Variant& value, VARTYPE vt, Variant& out) {
  try {
    out = ChangeType(value, vt);
    return S_OK;
  } catch (const EVariantError& e) {
    return e.ErrorCode();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception&) {
    return DISP_E_TYPEMISMATCH;
  }
}

// Copies `text` into MAPI memory linked to `parent`.
HRESULT CopyMapiText(const std::string& text, void* parent, char** out) {
  void* buffer = nullptr;
  const HRESULT hr = MAPIAllocateMore(static_cast<ULONG>(text.size() + 1), parent, &buffer);
  if (FAILED(hr)) return hr;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *out = static_cast<char*>(buffer);
  return S_OK;
}

// The whole of a stream on a text property, in pieces of 2048 bytes.
HRESULT ReadTextStream(IMAPIProp* object, ULONG tag, std::string& text) {
  ComPtr<IUnknown> opened;
  HRESULT hr = object->OpenProperty(tag, &IStream::kIID, 0, 0, opened.Put());
  if (FAILED(hr)) return hr;
  ComPtr<IStream> stream;
  if (FAILED(hr = opened->QueryInterface(IStream::kIID, stream.PutVoid()))) return hr;
  std::vector<std::uint8_t> bytes;
  std::uint8_t piece[2048];
  for (;;) {
    ULONG read = 0;
    if (FAILED(hr = stream->Read(piece, sizeof piece, &read))) return hr;
    if (read == 0) break;
    bytes.insert(bytes.end(), piece, piece + read);
  }
  text = PROP_TYPE(tag) == PT_UNICODE ? Utf16LeToUtf8(bytes) : EightBitToUtf8(bytes);
  return S_OK;
}

}  // namespace

void PostlinkMapiStarted() {
  if (mapi_users.fetch_add(1) == 0) MAPIInitialize(nullptr);
}

void PostlinkMapiEnded() {
  if (mapi_users.fetch_sub(1) == 1) MAPIUninitialize();
}

std::string StandardPropertyName(ULONG tag) {
  const ULONG id = PROP_ID(tag);
  for (std::size_t i = 0; i < kStandardPropertyNameCount; ++i)
    if (kStandardPropertyNames[i].id == id) return kStandardPropertyNames[i].name;
  char text[16];
  std::snprintf(text, sizeof text, "NAME:%08x", static_cast<unsigned>(tag));
  return text;
}

TPropSupport::TPropSupport() { PostlinkMapiStarted(); }

TPropSupport::~TPropSupport() {
  Detach();
  PostlinkMapiEnded();
}

void TPropSupport::Detach() {
  object_.Reset();
  has_list_ = false;
  list_.clear();
  named_.clear();
  string_names_.clear();
  number_names_.clear();
}

HRESULT TPropSupport::Attach(IMAPIProp* object) {
  Detach();
  if (!object) return E_POINTER;
  object_ = ComPtr<IMAPIProp>(object);
  SPropTagArray* raw_list = nullptr;
  HRESULT hr = object->GetPropList(0, &raw_list);
  MapiPtr<SPropTagArray> list(raw_list);
  if (hr == MAPI_W_ERRORS_RETURNED || FAILED(hr)) {
    Detach();
    return hr;
  }
  for (ULONG i = 0; list && i < list->cValues; ++i)
    if (PROP_ID(list->aulPropTag[i]) != PROP_ID(PR_ATTACH_DATA_BIN)) list_.push_back(list->aulPropTag[i]);

  SPropTagArray* raw_tags = nullptr;
  ULONG count = 0;
  MAPINAMEID** raw_names = nullptr;
  hr = object->GetNamesFromIDs(&raw_tags, nullptr, 0, &count, &raw_names);
  MapiPtr<SPropTagArray> tags(raw_tags);
  MapiPtr<MAPINAMEID*> names(raw_names);
  if (FAILED(hr) || hr == MAPI_W_ERRORS_RETURNED) {
    Detach();
    return FAILED(hr) ? hr : E_FAIL;
  }
  for (ULONG i = 0; tags && names && i < count && i < tags->cValues; ++i) {
    const MAPINAMEID* name = names.get()[i];
    ULONG tag = tags->aulPropTag[i];
    if (!name || PROP_ID(tag) < 0x8000) continue;
    // The list knows the property's type; a name without a value keeps PT_UNSPECIFIED.
    if (const ULONG listed = ListTag(tag)) tag = listed;
    TNamedProperty entry;
    entry.tag = tag;
    if (name->lpguid) entry.guid = *name->lpguid;
    entry.kind = name->ulKind;
    if (name->ulKind == MNID_STRING) {
      if (!name->Kind.lpwstrName) continue;
      entry.name = name->Kind.lpwstrName;
      string_names_.emplace(entry.name, tag);
    } else {
      entry.id = name->Kind.lID;
      number_names_.emplace(entry.id, tag);
    }
    named_.push_back(std::move(entry));
  }
  has_list_ = true;
  return S_OK;
}

ULONG TPropSupport::ListTag(ULONG tag) const {
  for (ULONG listed : list_)
    if (PROP_ID(listed) == PROP_ID(tag)) return listed;
  return 0;
}

HRESULT TPropSupport::GetProperty(std::int32_t tag_arg, Variant* value) {
  *value = Variant::Null();
  if (!has_list_) return E_FAIL;
  const ULONG tag = ListTag(static_cast<ULONG>(tag_arg));
  if (!tag) return S_OK;
  MapiPtr<SPropTagArray> one;
  {
    SPropTagArray* raw = nullptr;
    const HRESULT hr = AllocateTagArray(1, &raw);
    if (FAILED(hr)) return hr;
    one.reset(raw);
  }
  one->aulPropTag[0] = tag;
  ULONG count = 0;
  SPropValue* raw_values = nullptr;
  HRESULT hr = object_->GetProps(one.get(), 0, &count, &raw_values);
  MapiPtr<SPropValue> values(raw_values);
  const ULONG type = PROP_TYPE(tag) & ~(MV_FLAG | MV_INSTANCE);
  if (hr == MAPI_W_ERRORS_RETURNED) {
    HRESULT code = E_FAIL;
    if (values && count == 1 && PROP_TYPE(values->ulPropTag) == PT_ERROR) code = values->Value.err;
    if (type == PT_STRING8 || type == PT_UNICODE) {
      std::string text;
      try {
        if (SUCCEEDED(ReadTextStream(object_.Get(), tag, text))) {
          *value = Variant(text);
          return S_OK;
        }
      } catch (const std::bad_alloc&) {
        SetComError(E_OUTOFMEMORY, source_,
                    type == PT_STRING8 ? "get_Property of type PT_STRING8 failed: OOM!"
                                       : "get_Property of type PT_UNICODE failed: OOM!",
                    iid_);
        return DISP_E_EXCEPTION;
      }
    }
    return code;
  }
  if (FAILED(hr)) return hr;
  if (!values || count != 1) return E_FAIL;
  const SPropValue& v = *values;
  try {
    switch (type) {
      case PT_NULL:
      case PT_OBJECT: *value = Variant::Null(); break;
      case PT_I2: *value = Variant(static_cast<short>(v.Value.i)); break;
      case PT_LONG: *value = Variant(static_cast<int>(v.Value.l)); break;
      case PT_R4: *value = Variant(v.Value.flt); break;
      case PT_DOUBLE: *value = Variant(v.Value.dbl); break;
      case PT_CURRENCY: {
        Currency c;
        c.int64 = v.Value.cur;
        *value = Variant(c);
        break;
      }
      case PT_APPTIME: *value = Variant::FromDate(v.Value.at); break;
      case PT_ERROR: *value = Variant::FromError(v.Value.err); break;
      case PT_BOOLEAN: *value = Variant::FromInt(VT_BOOL, v.Value.b); break;
      case PT_I8: *value = Variant(static_cast<double>(v.Value.li)); break;
      case PT_STRING8: *value = Variant(std::string(v.Value.lpszA ? v.Value.lpszA : "")); break;
      case PT_UNICODE: *value = Variant(std::string(v.Value.lpszW ? v.Value.lpszW : "")); break;
      case PT_SYSTIME: {
        double date = 0;
        if (!FileTimeToLocalDate(v.Value.ft, date)) return DISP_E_OVERFLOW;
        *value = Variant::FromDate(date);
        break;
      }
      case PT_CLSID:
        if (!v.Value.lpguid) return E_FAIL;
        *value = Variant(GuidToString(*v.Value.lpguid));
        break;
      case PT_BINARY: {
        auto array = SafeArray::CreateVector(VT_UI1, 0, v.Value.bin.cb);
        if (v.Value.bin.cb) std::memcpy(array->Data(), v.Value.bin.lpb, v.Value.bin.cb);
        *value = Variant::FromArray(std::move(array));
        break;
      }
      default: return E_FAIL;
    }
  } catch (const std::bad_alloc&) {
    if (type == PT_STRING8 || type == PT_UNICODE) {
      SetComError(E_OUTOFMEMORY, source_,
                  type == PT_STRING8 ? "get_Property of type PT_STRING8 failed: OOM!"
                                     : "get_Property of type PT_UNICODE failed: OOM!",
                  iid_);
      return DISP_E_EXCEPTION;
    }
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT TPropSupport::PutProperty(std::int32_t tag_arg, const Variant& value) {
  if (!object_) return E_POINTER;
  ULONG tag = static_cast<ULONG>(tag_arg);
  if (const ULONG listed = ListTag(tag)) tag = listed;
  const ULONG type = PROP_TYPE(tag) & ~(MV_FLAG | MV_INSTANCE);
  if (type == PT_UNSPECIFIED) return E_FAIL;
  void* raw = nullptr;
  HRESULT hr = MAPIAllocateBuffer(sizeof(SPropValue), &raw);
  if (FAILED(hr)) return hr;
  MapiPtr<SPropValue> prop(static_cast<SPropValue*>(raw));
  std::memset(prop.get(), 0, sizeof(SPropValue));
  prop->ulPropTag = CHANGE_PROP_TYPE(tag, type);
  SPropValue& v = *prop;
  Variant converted;
  std::vector<std::uint8_t> wide;
  switch (type) {
    case PT_NULL:
    case PT_OBJECT: break;
    case PT_I2:
      if (FAILED(hr = Convert(value, VT_I2, converted))) return hr;
      v.Value.i = converted.iVal();
      break;
    case PT_LONG:
      if (FAILED(hr = Convert(value, VT_I4, converted))) return hr;
      v.Value.l = converted.lVal();
      break;
    case PT_R4:
      if (FAILED(hr = Convert(value, VT_R4, converted))) return hr;
      v.Value.flt = converted.fltVal();
      break;
    case PT_DOUBLE:
      if (FAILED(hr = Convert(value, VT_R8, converted))) return hr;
      v.Value.dbl = converted.dblVal();
      break;
    case PT_CURRENCY:
      if (FAILED(hr = Convert(value, VT_CY, converted))) return hr;
      v.Value.cur = converted.cyVal().int64;
      break;
    case PT_ERROR:
      if (FAILED(hr = Convert(value, VT_ERROR, converted))) return hr;
      v.Value.err = converted.scode();
      break;
    case PT_APPTIME:
      if (FAILED(hr = Convert(value, VT_R8, converted))) return hr;
      v.Value.at = converted.dblVal();
      break;
    case PT_BOOLEAN:
      if (FAILED(hr = Convert(value, VT_BOOL, converted))) return hr;
      v.Value.b = converted.boolVal() == VARIANT_TRUE ? 1 : 0;
      break;
    case PT_I8: {
      if (FAILED(hr = Convert(value, VT_R8, converted))) return hr;
      const double d = std::trunc(converted.dblVal());
      if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)) return DISP_E_OVERFLOW;
      v.Value.li = static_cast<std::int64_t>(d);
      break;
    }
    case PT_STRING8:
    case PT_UNICODE: {
      if (FAILED(hr = Convert(value, VT_BSTR, converted))) return hr;
      char* copy = nullptr;
      if (FAILED(hr = CopyMapiText(std::string(converted.StrView()), prop.get(), &copy))) return hr;
      if (type == PT_STRING8)
        v.Value.lpszA = copy;
      else
        v.Value.lpszW = copy;
      break;
    }
    case PT_SYSTIME:
      if (FAILED(hr = Convert(value, VT_R8, converted))) return hr;
      if (!LocalDateToFileTime(converted.dblVal(), v.Value.ft)) return DISP_E_OVERFLOW;
      break;
    case PT_CLSID: {
      // A GUID's text or exactly 16 bytes; nothing else is read as a class id.
      GUID guid;
      if (value.IsString()) {
        const auto parsed = ParseGuid(value.StrView());
        if (!parsed) return E_INVALIDARG;
        guid = *parsed;
      } else if (value.IsArray() && value.parray() && value.parray()->ElementType() == VT_UI1 &&
                 value.parray()->Dims() == 1 && value.parray()->ElementCount() == 16) {
        guid = GuidFromLittleEndian(static_cast<const std::uint8_t*>(value.parray()->Data()));
      } else {
        return E_INVALIDARG;
      }
      void* place = nullptr;
      if (FAILED(hr = MAPIAllocateMore(sizeof(GUID), prop.get(), &place))) return hr;
      *static_cast<GUID*>(place) = guid;
      v.Value.lpguid = static_cast<GUID*>(place);
      break;
    }
    case PT_BINARY: {
      const SafeArray* array = value.IsArray() ? value.parray() : nullptr;
      if (array && array->ElementType() == VT_UI1 && array->Dims() == 1) {
        const ULONG size = static_cast<ULONG>(array->ElementCount());
        void* place = nullptr;
        if (FAILED(hr = MAPIAllocateMore(size, prop.get(), &place))) return hr;
        if (size) std::memcpy(place, array->Data(), size);
        v.Value.bin.cb = size;
        v.Value.bin.lpb = static_cast<std::uint8_t*>(place);
      }
      break;
    }
    default: return E_FAIL;
  }
  SPropProblemArray* raw_problems = nullptr;
  hr = object_->SetProps(1, prop.get(), &raw_problems);
  MapiPtr<SPropProblemArray> problems(raw_problems);
  if (hr == MAPI_E_NOT_ENOUGH_MEMORY && (type == PT_STRING8 || type == PT_UNICODE)) {
    ComPtr<IUnknown> opened;
    if (SUCCEEDED(object_->OpenProperty(v.ulPropTag, &IStream::kIID, 0, MAPI_CREATE | MAPI_MODIFY, opened.Put()))) {
      ComPtr<IStream> stream;
      hr = opened->QueryInterface(IStream::kIID, stream.PutVoid());
      if (SUCCEEDED(hr)) {
        const char* text = type == PT_STRING8 ? v.Value.lpszA : v.Value.lpszW;
        ULONG written = 0;
        if (type == PT_STRING8) {
          hr = stream->Write(text, static_cast<ULONG>(std::strlen(text)), &written);
        } else {
          wide = Utf8ToUtf16Le(text);
          hr = stream->Write(wide.data(), static_cast<ULONG>(wide.size()), &written);
        }
      }
    }
  }
  if (hr == MAPI_W_ERRORS_RETURNED) return problems && problems->cProblem > 0 ? problems->aProblem[0].scode : E_FAIL;
  return FAILED(hr) ? hr : S_OK;
}

HRESULT TPropSupport::GetNamedPropertyID(const Variant& name, std::int32_t* tag) {
  *tag = 0;
  if (!has_list_) return E_FAIL;
  if (name.IsString()) {
    auto it = string_names_.find(std::string(name.StrView()));
    if (it == string_names_.end()) return E_FAIL;
    *tag = static_cast<std::int32_t>(it->second);
    return S_OK;
  }
  if (name.vt() == VT_I4) {
    auto it = number_names_.find(name.lVal());
    if (it == number_names_.end()) return E_FAIL;
    *tag = static_cast<std::int32_t>(it->second);
    return S_OK;
  }
  return E_FAIL;
}

HRESULT TPropSupport::GetNamedProperty(const Variant& name, Variant* value) {
  *value = Variant::Null();
  std::int32_t tag = 0;
  const HRESULT hr = GetNamedPropertyID(name, &tag);
  if (hr == E_FAIL) return S_OK;
  if (FAILED(hr)) return hr;
  return GetProperty(tag, value);
}

HRESULT TPropSupport::PutNamedProperty(const Variant& name, const Variant& value) {
  std::int32_t found = 0;
  if (SUCCEEDED(GetNamedPropertyID(name, &found)) && PROP_TYPE(static_cast<ULONG>(found)) != PT_UNSPECIFIED)
    return PutProperty(found, value);
  if (!object_) return E_POINTER;
  ULONG type;
  switch (value.vt()) {
    case VT_I2:
    case VT_I4: type = PT_LONG; break;
    case VT_R4:
    case VT_R8: type = PT_DOUBLE; break;
    case VT_DATE: type = PT_SYSTIME; break;
    case VT_BSTR: type = PT_UNICODE; break;
    case VT_BOOL: type = PT_BOOLEAN; break;
    default: return E_INVALIDARG;
  }
  void* raw = nullptr;
  HRESULT hr = MAPIAllocateBuffer(sizeof(MAPINAMEID), &raw);
  if (FAILED(hr)) return hr;
  MapiPtr<MAPINAMEID> entry(static_cast<MAPINAMEID*>(raw));
  void* guid = nullptr;
  if (FAILED(hr = MAPIAllocateMore(sizeof(GUID), entry.get(), &guid))) return hr;
  *static_cast<GUID*>(guid) = PS_PUBLIC_STRINGS;
  entry->lpguid = static_cast<GUID*>(guid);
  if (name.IsString()) {
    entry->ulKind = MNID_STRING;
    if (FAILED(hr = CopyMapiText(std::string(name.StrView()), entry.get(), &entry->Kind.lpwstrName))) return hr;
  } else {
    Variant number;
    if (FAILED(Convert(name, VT_I4, number))) return SetComError(E_INVALIDARG, source_, "make_type failed", iid_);
    entry->ulKind = MNID_ID;
    entry->Kind.lID = number.lVal();
  }
  MAPINAMEID* names[] = {entry.get()};
  SPropTagArray* raw_tags = nullptr;
  object_->GetIDsFromNames(1, names, 0, &raw_tags);
  MAPIFreeBuffer(raw_tags);
  raw_tags = nullptr;
  hr = object_->GetIDsFromNames(1, names, MAPI_CREATE, &raw_tags);
  MapiPtr<SPropTagArray> tags(raw_tags);
  if (hr == MAPI_W_ERRORS_RETURNED) return E_FAIL;
  if (FAILED(hr)) return hr;
  if (!tags || tags->cValues != 1) return E_FAIL;
  const ULONG tag = PROP_TAG(type, PROP_ID(tags->aulPropTag[0]));
  hr = PutProperty(static_cast<std::int32_t>(tag), value);
  // The new property becomes visible to Property and NamedPropertyID.
  ComPtr<IMAPIProp> object = object_;
  const HRESULT attached = Attach(object.Get());
  return FAILED(hr) ? hr : attached;
}

HRESULT TPropSupport::GetIndProperty(std::int32_t index, BStr* name, Variant* value) {
  *name = BStr();
  *value = Variant::Null();
  if (index < 0 || static_cast<std::size_t>(index) >= list_.size()) return E_INVALIDARG;
  const ULONG tag = list_[static_cast<std::size_t>(index)];
  HRESULT hr = GetProperty(static_cast<std::int32_t>(tag), value);
  if (FAILED(hr)) return hr;
  // A named property answers its name; any other the standard name of its id.
  for (const TNamedProperty& named : named_) {
    if (PROP_ID(named.tag) != PROP_ID(tag)) continue;
    if (named.kind == MNID_STRING) {
      *name = BStr(named.name);
    } else {
      char text[16];
      std::snprintf(text, sizeof text, "ID:%04x", static_cast<unsigned>(named.id));
      *name = BStr(std::string(text));
    }
    return S_OK;
  }
  *name = BStr(StandardPropertyName(tag));
  return S_OK;
}

HRESULT TPropSupport::GetPropCount(std::int32_t* count) {
  *count = static_cast<std::int32_t>(list_.size());
  return S_OK;
}

HRESULT TPropSupport::SaveChanges() {
  if (!object_) return E_POINTER;
  const HRESULT hr = object_->SaveChanges(KEEP_OPEN_READWRITE);
  return hr == MAPI_W_ERRORS_RETURNED ? E_FAIL : hr;
}

}  // namespace qv
