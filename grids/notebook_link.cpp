// The recent-items entry of a notebook opened from a grid or a field.

#include "grids/notebook_link.h"

#include "platform/com/variant.h"
#include "platform/com/variant_object.h"

namespace qv {

namespace {

// A member of `object` read late-bound; Empty when it cannot be read.
Variant ReadMember(IDispatch* object, const std::string& name) {
  Variant result;
  if (!object) return result;
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(object->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id))) return result;
  DISPPARAMS none;
  if (FAILED(object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result,
                            nullptr, nullptr)))
    return Variant();
  return result;
}

}  // namespace

void AddNotebookToRecentItems(INotebookLink& link, IDispatch* opened) {
  if (!opened) return;
  try {
    const std::string script = ReadMember(opened, "CreateScript").ToString();
    const Variant header = ReadMember(opened, "HeaderSection");
    IDispatch* section = nullptr;
    if (!header.Deref().IsObject() || FAILED(QueryDispatch(header.Deref().punkVal(), section))) return;
    ComPtr<IDispatch> keep;
    keep.Attach(section);
    link.AddHistory(ReadMember(section, "ActiveName").ToString(), script);
  } catch (...) {
    // The recent items are a convenience: the notebook is open.
  }
}

}  // namespace qv
