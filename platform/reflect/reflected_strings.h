#pragma once
// The class library's lists of texts with published members, so that an object can publish a
// list-valued property (a class reference the configuration, scripts and automation reach by
// name) and the list itself answers Count and Text.
//
// A list may have one adapter: an automation view of the live list that scripts and clients
// hold. The list keeps a counted reference to it and tells it (ReleaseStrings) when the list is
// destroyed, so an adapter that outlives its list shows an empty, list-less view.

#include "platform/com/com_ptr.h"
#include "platform/reflect/published.h"
#include "platform/rtl/string_list.h"

namespace qv {

// The class library's string-list adapter: what a list tells its automation view.
struct IStringsAdapter : IUnknown {
  static constexpr GUID kIID = MakeGuid("{739C2F34-52EC-11D0-9EA6-0020AF3D82DA}");
  using Inherited = IUnknown;

  // The adapter now shows `strings`.
  virtual void ReferenceStrings(TStrings* strings) = 0;
  // The list is going; the adapter shows no list from now on.
  virtual void ReleaseStrings() = 0;

protected:
  ~IStringsAdapter() = default;
};

class TReflectedStringList : public TStringList, public TReflected {
  QV_PUBLISHED(TReflectedStringList, TReflected)

public:
  TReflectedStringList() = default;
  // Tells the adapter that the list is going.
  ~TReflectedStringList() override;

  IStringsAdapter* StringsAdapter() const { return adapter_.Get(); }
  // Holds `adapter` (the one before is told ReleaseStrings) and lets it show this list.
  void SetStringsAdapter(IStringsAdapter* adapter);

private:
  ComPtr<IStringsAdapter> adapter_;
};

}  // namespace qv
