#include "reports/office/docs_search.h"

#include <mutex>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_convert.h"
#include "script/engine/late_binding.h"

namespace qv {

namespace {

struct TCachedForm {
  std::mutex mutex;
  ComPtr<IDocsQuickRetrieveForm> form;
};

TCachedForm& Cached() {
  static TCachedForm* cached = new TCachedForm;  // lives to the process's end
  return *cached;
}

Variant Get(IDispatch* object, DISPID id, std::vector<Variant> args = {}) {
  Variant result;
  InvokeByDispId(object, id, DISPATCH_PROPERTYGET, args, &result);
  return result;
}

ComPtr<IDispatch> ObjectOf(const Variant& value) {
  Variant resolved = value;
  ComPtr<IDispatch> object;
  if (resolved.vt() == VT_DISPATCH && resolved.pdispVal()) object = ComPtr<IDispatch>(resolved.pdispVal());
  if (!object) throw EOleSysError("The document-management result list is no object.", E_NOINTERFACE);
  return object;
}

ComPtr<IDocsQuickRetrieveForm> NewForm() {
  ComPtr<IDispatch> made = CreateOleObject(kDocsRetrieveFormProgId);
  ComPtr<IDocsQuickRetrieveForm> form;
  OleCheck(made->QueryInterface(IDocsQuickRetrieveForm::kIID, reinterpret_cast<void**>(form.Put())));
  return form;
}

// The cached form, made when there is none or it no longer answers its liveness read.
ComPtr<IDocsQuickRetrieveForm> EnsuredForm() {
  TCachedForm& cached = Cached();
  std::lock_guard lock(cached.mutex);
  if (cached.form) {
    try {
      Get(cached.form.Get(), docs_dispid::kLiveness);
      return cached.form;
    } catch (...) {
      // A form that has gone away is dropped; what dropping it raises is of no interest.
      try {
        cached.form = nullptr;
      } catch (...) {}
    }
  }
  cached.form = NewForm();
  return cached.form;
}

Variant Search(DISPID method, const std::string& text) {
  ComPtr<IDocsQuickRetrieveForm> form = EnsuredForm();
  std::vector<Variant> args{Variant(text)};
  Variant ignored;
  InvokeByDispId(form.Get(), method, DISPATCH_METHOD, args, &ignored);
  return PCDocsResultsToArray(form.Get());
}

}  // namespace

void PCDocsEnsureForm() { EnsuredForm(); }

Variant PCDocsQBE(const std::string& text) { return Search(docs_dispid::kQueryByExample, text); }

Variant PCDocsQuick(const std::string& text) { return Search(docs_dispid::kQuickSearch, text); }

Variant PCDocsResultsToArray(IDispatch* form) {
  const std::int32_t count = ChangeType(Get(form, docs_dispid::kResultCount), VT_I4).lVal();
  if (count <= 0) return Variant();
  std::unique_ptr<SafeArray> array =
      SafeArray::Create(VT_VARIANT, {SAFEARRAYBOUND{4, 0}, SAFEARRAYBOUND{static_cast<ULONG>(count), 0}});
  // Each value is read from the list and the item afresh, as the system hands them out.
  const auto item = [form](LONG j) {
    const ComPtr<IDispatch> list = ObjectOf(Get(form, docs_dispid::kResultList));
    return ObjectOf(Get(list.Get(), docs_dispid::kItemDefault, {Variant(static_cast<std::int32_t>(j + 1))}));
  };
  for (LONG j = 0; j < count; ++j) {
    const Variant values[4] = {
        ChangeType(Get(item(j).Get(), docs_dispid::kResultCount), VT_I4),
        ChangeType(Get(item(j).Get(), docs_dispid::kItemDefault), VT_BSTR),
        ChangeType(Get(item(j).Get(), docs_dispid::kResultList), VT_BSTR),
        ChangeType(Get(item(j).Get(), docs_dispid::kItemThirdText), VT_BSTR),
    };
    for (LONG row = 0; row < 4; ++row) {
      const LONG indices[2] = {row, j};
      CheckVariantResult(array->PutElement(indices, values[row]));
    }
  }
  return Variant::FromArray(std::move(array));
}

void PCDocsReleaseForm() {
  TCachedForm& cached = Cached();
  std::lock_guard lock(cached.mutex);
  cached.form = nullptr;
}

}  // namespace qv
