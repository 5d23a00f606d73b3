#include "platform/reflect/reflected_strings.h"

#include "platform/reflect/object_wrappers.h"

namespace qv {

QV_PUBLISH(TReflectedStringList) {
  p.ReadOnly("Count", [](const TReflectedStringList& list) { return list.Count(); });
  p.Property(
      "Text", [](const TReflectedStringList& list) { return list.Text(); },
      [](TReflectedStringList& list, std::string text) { list.SetText(text); });
}

TReflectedStringList::~TReflectedStringList() {
  ReleaseObjectWrappersOf(this);
  if (adapter_) adapter_->ReleaseStrings();
}

void TReflectedStringList::SetStringsAdapter(IStringsAdapter* adapter) {
  if (adapter_.Get() == adapter) return;
  if (adapter_) adapter_->ReleaseStrings();
  adapter_ = ComPtr<IStringsAdapter>(adapter);
  if (adapter_) adapter_->ReferenceStrings(this);
}

}  // namespace qv
