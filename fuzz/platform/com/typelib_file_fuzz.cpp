// Feeds arbitrary bytes to the type library reader: a damaged file must be refused with an
// error, never crash, leak or read outside the bytes; a file that loads must be walkable in
// every part and must write back to an image that loads to the same contents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/com/error_info.h"
#include "platform/com/typelib/type_lib.h"
#include "platform/com/typelib/type_lib_data.h"
#include "platform/com/typelib/type_lib_file.h"

namespace {

void Walk(qv::ITypeInfo* info) {
  const qv::TYPEATTR* attr = nullptr;
  if (qv::FAILED(info->GetTypeAttr(&attr))) return;
  for (qv::UINT f = 0; f < attr->cFuncs; ++f) {
    const qv::FUNCDESC* desc = nullptr;
    if (qv::FAILED(info->GetFuncDesc(f, &desc))) std::abort();
    qv::BSTR names[8];
    qv::UINT count = 0;
    info->GetNames(desc->memid, names, 8, &count);
    if (count > 0) {
      const std::string name = names[0].str();
      qv::DISPID id = 0;
      info->GetIDsOfNames(&name, 1, &id);
    }
  }
  for (qv::UINT v = 0; v < attr->cVars; ++v) {
    const qv::VARDESC* desc = nullptr;
    if (qv::FAILED(info->GetVarDesc(v, &desc))) std::abort();
  }
  for (qv::UINT i = 0; i < attr->cImplTypes; ++i) {
    qv::HREFTYPE ref = 0;
    int flags = 0;
    if (qv::FAILED(info->GetRefTypeOfImplType(i, &ref)) || qv::FAILED(info->GetImplTypeFlags(i, &flags))) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::TTypeLibData contents;
  if (qv::FAILED(qv::ReadTypeLibImage({data, size}, "fuzz.qvtlb", contents))) {
    qv::ComPtr<qv::IErrorInfo> error;
    qv::GetErrorInfo(0, error.Put());  // every refusal describes itself
    if (!error) std::abort();
    return 0;
  }
  const auto image = qv::WriteTypeLibImage(contents);
  qv::TTypeLibData again;
  if (qv::FAILED(qv::ReadTypeLibImage(image, "again", again)) || qv::WriteTypeLibImage(again) != image) std::abort();
  // References to other libraries would look in the registry; keep the walk to this library.
  for (auto& ref : contents.refs)
    if (ref.local_index < 0) ref.lib_guid = qv::LIBID_STDOLE;
  qv::ComPtr<qv::ITypeLib> library = qv::MakeTypeLib(std::move(contents), "fuzz.qvtlb");
  for (qv::UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
    qv::ComPtr<qv::ITypeInfo> info;
    if (qv::FAILED(library->GetTypeInfo(i, info.Put()))) std::abort();
    Walk(info.Get());
  }
  qv::ITypeInfo* found[4] = {};
  qv::MEMBERID ids[4];
  qv::USHORT count = 4;
  library->FindName("Item", 0, found, ids, &count);
  for (qv::USHORT i = 0; i < count; ++i) found[i]->Release();
  return 0;
}
