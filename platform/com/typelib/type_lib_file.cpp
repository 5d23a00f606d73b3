#include "platform/com/typelib/type_lib_file.h"

#include <cstring>

#include "platform/com/error_info.h"
#include "platform/com/variant.h"

namespace qv {

namespace {

constexpr std::size_t kMaxChain = 8;

// Thrown inside the reader only; turned into TYPE_E_INVDATAREAD at its boundary.
struct TBadImage {
  std::string what;
};

class TImageReader {
public:
  explicit TImageReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t Left() const { return bytes_.size() - pos_; }
  const std::uint8_t* Take(std::size_t n) {
    if (n > Left()) throw TBadImage{"it ends early"};
    const std::uint8_t* p = bytes_.data() + pos_;
    pos_ += n;
    return p;
  }
  template <class T>
  T Int() {
    const std::uint8_t* p = Take(sizeof(T));
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return static_cast<T>(v);
  }
  // A count of elements that each take at least `min_size` bytes.
  std::size_t Count(std::size_t min_size) {
    const std::uint32_t n = Int<std::uint32_t>();
    if (min_size && n > Left() / min_size) throw TBadImage{"a count goes beyond the end of the file"};
    return n;
  }
  GUID Guid() {
    GUID g;
    g.Data1 = Int<std::uint32_t>();
    g.Data2 = Int<std::uint16_t>();
    g.Data3 = Int<std::uint16_t>();
    std::memcpy(g.Data4, Take(8), 8);
    return g;
  }
  std::string Text() {
    const std::size_t n = Count(1);
    const std::uint8_t* p = Take(n);
    return std::string(reinterpret_cast<const char*>(p), n);
  }

private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

class TImageWriter {
public:
  template <class T>
  void Int(T value) {
    const auto v = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void Count(std::size_t n) { Int(static_cast<std::uint32_t>(n)); }
  void Guid(const GUID& g) {
    Int(g.Data1);
    Int(g.Data2);
    Int(g.Data3);
    out.insert(out.end(), g.Data4, g.Data4 + 8);
  }
  void Text(const std::string& s) {
    Count(s.size());
    out.insert(out.end(), s.begin(), s.end());
  }
  std::vector<std::uint8_t> out;
};

// Element types: the chain's length, its kinds, then the reference of a VT_USERDEFINED base.
TElemType ReadElem(TImageReader& r) {
  const std::uint8_t n = r.Int<std::uint8_t>();
  if (n == 0 || n > kMaxChain) throw TBadImage{"a type has a chain of " + std::to_string(n) + " kinds"};
  TElemType t;
  t.chain.clear();
  for (std::uint8_t i = 0; i < n; ++i) t.chain.push_back(r.Int<std::uint16_t>());
  if (t.Base() == VT_USERDEFINED) t.href = r.Int<std::uint32_t>();
  return t;
}

void WriteElem(TImageWriter& w, const TElemType& t) {
  w.Int(static_cast<std::uint8_t>(t.chain.size()));
  for (const VARTYPE vt : t.chain) w.Int(vt);
  if (t.Base() == VT_USERDEFINED) w.Int(t.href);
}

// Constant values: the kind, then its payload.
Variant ReadValue(TImageReader& r) {
  const VARTYPE vt = r.Int<std::uint16_t>();
  switch (vt) {
    case VT_EMPTY: return Variant();
    case VT_NULL: return Variant::Null();
    case VT_I1: return Variant(static_cast<signed char>(r.Int<std::int8_t>()));
    case VT_UI1: return Variant(static_cast<unsigned char>(r.Int<std::uint8_t>()));
    case VT_I2: return Variant(static_cast<short>(r.Int<std::int16_t>()));
    case VT_UI2: return Variant(static_cast<unsigned short>(r.Int<std::uint16_t>()));
    case VT_I4: return Variant(static_cast<int>(r.Int<std::int32_t>()));
    case VT_UI4: return Variant(static_cast<unsigned>(r.Int<std::uint32_t>()));
    case VT_INT: return Variant::FromInt(VT_INT, r.Int<std::int32_t>());
    case VT_UINT: return Variant::FromInt(VT_UINT, r.Int<std::uint32_t>());
    case VT_I8: return Variant(static_cast<long long>(r.Int<std::int64_t>()));
    case VT_UI8: return Variant(static_cast<unsigned long long>(r.Int<std::uint64_t>()));
    case VT_BOOL: return Variant(r.Int<std::uint8_t>() != 0);
    case VT_ERROR: return Variant::FromError(r.Int<std::int32_t>());
    case VT_CY: return Variant(Currency{r.Int<std::int64_t>()});
    case VT_R4: {
      const std::uint32_t bits = r.Int<std::uint32_t>();
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return Variant(f);
    }
    case VT_R8:
    case VT_DATE: {
      const std::uint64_t bits = r.Int<std::uint64_t>();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return vt == VT_DATE ? Variant::FromDate(d) : Variant(d);
    }
    case VT_BSTR: return Variant(r.Text());
    default: throw TBadImage{"a constant has the unknown kind " + std::to_string(vt)};
  }
}

void WriteValue(TImageWriter& w, const Variant& v) {
  const VARTYPE vt = v.vt();
  if (vt == VT_STRING) {
    w.Int(VT_BSTR);
  } else if (IsIntegerVarType(vt)) {
    w.Int(vt);
  } else {
    switch (vt) {
      case VT_BOOL:
      case VT_ERROR:
      case VT_CY:
      case VT_R4:
      case VT_R8:
      case VT_DATE:
      case VT_BSTR:
      case VT_EMPTY:
      case VT_NULL: w.Int(vt); break;
      default: w.Int(VT_EMPTY); return;  // kinds without a file form are stored as Empty
    }
  }
  switch (vt) {
    case VT_I1: w.Int(v.cVal()); break;
    case VT_UI1: w.Int(v.bVal()); break;
    case VT_I2: w.Int(v.iVal()); break;
    case VT_UI2: w.Int(v.uiVal()); break;
    case VT_I4:
    case VT_INT: w.Int(v.lVal()); break;
    case VT_UI4:
    case VT_UINT: w.Int(v.ulVal()); break;
    case VT_I8: w.Int(v.llVal()); break;
    case VT_UI8: w.Int(v.ullVal()); break;
    case VT_BOOL: w.Int(static_cast<std::uint8_t>(v.boolVal() != VARIANT_FALSE)); break;
    case VT_ERROR: w.Int(v.scode()); break;
    case VT_CY: w.Int(v.cyVal().int64); break;
    case VT_R4: {
      std::uint32_t bits;
      const float f = v.fltVal();
      std::memcpy(&bits, &f, sizeof bits);
      w.Int(bits);
      break;
    }
    case VT_R8:
    case VT_DATE: {
      std::uint64_t bits;
      const double d = vt == VT_DATE ? v.date() : v.dblVal();
      std::memcpy(&bits, &d, sizeof bits);
      w.Int(bits);
      break;
    }
    case VT_BSTR:
    case VT_STRING: w.Text(v.bstrVal().str()); break;
    default: break;
  }
}

std::optional<Variant> ReadOptionalValue(TImageReader& r) {
  if (r.Int<std::uint8_t>() == 0) return std::nullopt;
  return ReadValue(r);
}

void WriteOptionalValue(TImageWriter& w, const std::optional<Variant>& v) {
  w.Int(static_cast<std::uint8_t>(v.has_value()));
  if (v) WriteValue(w, *v);
}

void ReadImage(TImageReader& r, TTypeLibData& d) {
  d.guid = r.Guid();
  d.lcid = r.Int<std::uint32_t>();
  d.major = r.Int<std::uint16_t>();
  d.minor = r.Int<std::uint16_t>();
  d.flags = r.Int<std::uint16_t>();
  d.name = r.Text();
  d.doc = r.Text();
  d.help_file = r.Text();
  d.help_context = r.Int<std::uint32_t>();
  // A reference takes at least 4 + 16 + 16 + 2 + 2 bytes.
  d.refs.resize(r.Count(40));
  for (TRefData& ref : d.refs) {
    ref.local_index = r.Int<std::int32_t>();
    ref.type_guid = r.Guid();
    ref.lib_guid = r.Guid();
    ref.major = r.Int<std::uint16_t>();
    ref.minor = r.Int<std::uint16_t>();
  }
  d.types.resize(r.Count(40));
  for (TTypeData& t : d.types) {
    t.kind = static_cast<TYPEKIND>(r.Int<std::uint8_t>());
    t.guid = r.Guid();
    t.name = r.Text();
    t.doc = r.Text();
    t.help_context = r.Int<std::uint32_t>();
    t.flags = r.Int<std::uint16_t>();
    t.major = r.Int<std::uint16_t>();
    t.minor = r.Int<std::uint16_t>();
    if (t.kind == TKIND_ALIAS) t.alias = ReadElem(r);
    t.impls.resize(r.Count(6));
    for (TImplData& impl : t.impls) {
      impl.ref = r.Int<std::uint32_t>();
      impl.flags = r.Int<std::uint16_t>();
    }
    t.funcs.resize(r.Count(20));
    for (TFuncData& f : t.funcs) {
      f.memid = r.Int<std::int32_t>();
      f.invkind = static_cast<INVOKEKIND>(r.Int<std::uint8_t>());
      f.funckind = static_cast<FUNCKIND>(r.Int<std::uint8_t>());
      f.flags = r.Int<std::uint16_t>();
      f.optional_count = r.Int<std::int16_t>();
      f.name = r.Text();
      f.doc = r.Text();
      f.help_context = r.Int<std::uint32_t>();
      f.result = ReadElem(r);
      f.params.resize(r.Count(10));
      for (TParamData& p : f.params) {
        p.name = r.Text();
        p.flags = r.Int<std::uint16_t>();
        p.type = ReadElem(r);
        p.default_value = ReadOptionalValue(r);
      }
    }
    t.vars.resize(r.Count(20));
    for (TVarData& v : t.vars) {
      v.memid = r.Int<std::int32_t>();
      v.varkind = static_cast<VARKIND>(r.Int<std::uint8_t>());
      v.flags = r.Int<std::uint16_t>();
      v.name = r.Text();
      v.doc = r.Text();
      v.help_context = r.Int<std::uint32_t>();
      v.type = ReadElem(r);
      v.value = ReadOptionalValue(r);
    }
  }
  if (r.Left() != 0) throw TBadImage{std::to_string(r.Left()) + " bytes follow the library"};
}

}  // namespace

HRESULT ReadTypeLibImage(std::span<const std::uint8_t> bytes, const std::string& source, TTypeLibData& data) {
  const std::string named = source.empty() ? "The type library" : "The file '" + source + "'";
  if (bytes.size() < sizeof kTypeLibMagic + 2 || std::memcmp(bytes.data(), kTypeLibMagic, sizeof kTypeLibMagic) != 0)
    return SetComError(TYPE_E_UNSUPFORMAT, "LoadTypeLib", named + " is not a type library");
  TImageReader r(bytes);
  r.Take(sizeof kTypeLibMagic);
  const auto version = r.Int<std::uint16_t>();
  if (version != kTypeLibFormatVersion)
    return SetComError(TYPE_E_UNSUPFORMAT, "LoadTypeLib",
                       named + " has the format version " + std::to_string(version) + ", this program reads " +
                           std::to_string(kTypeLibFormatVersion));
  TTypeLibData read;
  try {
    ReadImage(r, read);
  } catch (const TBadImage& bad) {
    return SetComError(TYPE_E_INVDATAREAD, "LoadTypeLib", named + " is damaged: " + bad.what);
  } catch (const std::bad_alloc&) {
    return SetComError(E_OUTOFMEMORY, "LoadTypeLib", named + " is too large to load");
  }
  const HRESULT hr = ValidateTypeLibData(read, source);
  if (FAILED(hr)) return hr;
  data = std::move(read);
  return S_OK;
}

std::vector<std::uint8_t> WriteTypeLibImage(const TTypeLibData& d) {
  TImageWriter w;
  w.out.insert(w.out.end(), kTypeLibMagic, kTypeLibMagic + sizeof kTypeLibMagic);
  w.Int(kTypeLibFormatVersion);
  w.Guid(d.guid);
  w.Int(d.lcid);
  w.Int(d.major);
  w.Int(d.minor);
  w.Int(d.flags);
  w.Text(d.name);
  w.Text(d.doc);
  w.Text(d.help_file);
  w.Int(d.help_context);
  w.Count(d.refs.size());
  for (const TRefData& ref : d.refs) {
    w.Int(ref.local_index);
    w.Guid(ref.type_guid);
    w.Guid(ref.lib_guid);
    w.Int(ref.major);
    w.Int(ref.minor);
  }
  w.Count(d.types.size());
  for (const TTypeData& t : d.types) {
    w.Int(static_cast<std::uint8_t>(t.kind));
    w.Guid(t.guid);
    w.Text(t.name);
    w.Text(t.doc);
    w.Int(t.help_context);
    w.Int(t.flags);
    w.Int(t.major);
    w.Int(t.minor);
    if (t.kind == TKIND_ALIAS) WriteElem(w, t.alias);
    w.Count(t.impls.size());
    for (const TImplData& impl : t.impls) {
      w.Int(impl.ref);
      w.Int(static_cast<std::uint16_t>(impl.flags));
    }
    w.Count(t.funcs.size());
    for (const TFuncData& f : t.funcs) {
      w.Int(f.memid);
      w.Int(static_cast<std::uint8_t>(f.invkind));
      w.Int(static_cast<std::uint8_t>(f.funckind));
      w.Int(f.flags);
      w.Int(f.optional_count);
      w.Text(f.name);
      w.Text(f.doc);
      w.Int(f.help_context);
      WriteElem(w, f.result);
      w.Count(f.params.size());
      for (const TParamData& p : f.params) {
        w.Text(p.name);
        w.Int(p.flags);
        WriteElem(w, p.type);
        WriteOptionalValue(w, p.default_value);
      }
    }
    w.Count(t.vars.size());
    for (const TVarData& v : t.vars) {
      w.Int(v.memid);
      w.Int(static_cast<std::uint8_t>(v.varkind));
      w.Int(v.flags);
      w.Text(v.name);
      w.Text(v.doc);
      w.Int(v.help_context);
      WriteElem(w, v.type);
      WriteOptionalValue(w, v.value);
    }
  }
  return std::move(w.out);
}

}  // namespace qv
