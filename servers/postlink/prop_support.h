#pragma once
// CPropSupportImpl<I>: IPropSupport (and the members of I above it) over one MAPI object, an
// IMessage or an IAttach. Scripts read and write the object's properties by tag, by name (named
// properties in PS_PUBLIC_STRINGS) or by index into the property list taken at attach time.
//
// The list and both name maps are rebuilt on every attach, so an object attached to a second
// message never answers the first message's tags. Values cross as Variants: PT_STRING8 and
// PT_UNICODE as text, PT_SYSTIME as a local date, PT_CLSID as the GUID's text (put takes that
// text or 16 bytes), PT_NULL and PT_OBJECT as Null.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/com/class_info.h"
#include "platform/com/error_info.h"
#include "platform/com/typelib/dual_dispatch.h"
#include "platform/mapi/mapi.h"
#include "servers/postlink/postlink.h"

namespace qv {

// The MAPI start-up counter of this library: the first property object starts the layer, the
// last one ends it.
void PostlinkMapiStarted();
void PostlinkMapiEnded();

// One named property of the object.
struct TNamedProperty {
  ULONG tag = 0;
  GUID guid{};
  ULONG kind = MNID_ID;
  LONG id = 0;
  std::string name;
};

// The MAPI object and what attach took from it; the members of IPropSupport over them.
class TPropSupport {
public:
  TPropSupport();
  ~TPropSupport();
  TPropSupport(const TPropSupport&) = delete;
  TPropSupport& operator=(const TPropSupport&) = delete;

  // Holds `object` and reads its property list and named properties; on failure the object
  // keeps nothing of it.
  HRESULT Attach(IMAPIProp* object);
  // Releases the object and forgets the lists and maps.
  void Detach();
  IMAPIProp* Object() const { return object_.Get(); }
  bool Attached() const { return has_list_; }

  HRESULT GetNamedProperty(const Variant& name, Variant* value);
  HRESULT PutNamedProperty(const Variant& name, const Variant& value);
  HRESULT GetProperty(std::int32_t tag, Variant* value);
  HRESULT PutProperty(std::int32_t tag, const Variant& value);
  HRESULT GetNamedPropertyID(const Variant& name, std::int32_t* tag);
  HRESULT GetIndProperty(std::int32_t index, BStr* name, Variant* value);
  HRESULT GetPropCount(std::int32_t* count);
  HRESULT SaveChanges();

  // The source and interface of error info set by the members.
  void SetErrorSource(std::string source, const IID& iid) {
    source_ = std::move(source);
    iid_ = iid;
  }

private:
  // The tag of the list with the id of `tag`, or 0.
  ULONG ListTag(ULONG tag) const;

  ComPtr<IMAPIProp> object_;
  bool has_list_ = false;
  std::vector<ULONG> list_;
  std::vector<TNamedProperty> named_;
  std::map<std::string, ULONG> string_names_;
  std::map<LONG, ULONG> number_names_;
  std::string source_ = "Postlink";
  IID iid_ = GUID_NULL;
};

// The standard name of `tag` ("PR_SUBJECT"), or "NAME:%08x" of the tag.
std::string StandardPropertyName(ULONG tag);

template <class I, class... More>
class CPropSupportImpl : public TDualDispatch<I, More..., ISupportErrorInfo, IProvideClassInfo> {
public:
  HRESULT get_NamedProperty(const Variant& name, Variant* value) override {
    if (!value) return E_POINTER;
    return props_.GetNamedProperty(name.Deref(), value);
  }
  HRESULT put_NamedProperty(const Variant& name, const Variant& value) override {
    return props_.PutNamedProperty(name.Deref(), value.Deref());
  }
  HRESULT get_Property(std::int32_t tag, Variant* value) override {
    if (!value) return E_POINTER;
    return props_.GetProperty(tag, value);
  }
  HRESULT put_Property(std::int32_t tag, const Variant& value) override {
    return props_.PutProperty(tag, value.Deref());
  }
  HRESULT get_NamedPropertyID(const Variant& name, std::int32_t* tag) override {
    if (!tag) return E_POINTER;
    return props_.GetNamedPropertyID(name.Deref(), tag);
  }
  HRESULT get_IndProperty(std::int32_t index, BStr* name, Variant* value) override {
    if (!name || !value) return E_POINTER;
    return props_.GetIndProperty(index, name, value);
  }
  HRESULT get_PropCount(std::int32_t* count) override {
    if (!count) return E_POINTER;
    return props_.GetPropCount(count);
  }
  HRESULT SaveChanges() override { return props_.SaveChanges(); }

  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == I::kIID ? S_OK : S_FALSE; }
  HRESULT GetClassInfo(ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    ComPtr<ITypeInfo> coclass = qvpostlink::PostlinkTypeInfo(ClassID());
    if (!coclass) return TYPE_E_ELEMENTNOTFOUND;
    return coclass.CopyTo(info);
  }

protected:
  // The class id of the object's coclass.
  virtual const CLSID& ClassID() const = 0;

  TPropSupport props_;
};

}  // namespace qv
