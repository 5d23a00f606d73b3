#pragma once
// URL monikers and the bind host: how a control asks its container to name a URL. A URL moniker
// holds an absolute URL; its display name is that URL. A relative reference is resolved
// (RFC 3986) against the moniker of the context it is made in. A container that hands out a
// bind host (IBindHost, from its site) makes the monikers of the URLs its controls name, relative
// to the document it shows.

#include <string>
#include <string_view>

#include "platform/com/moniker.h"

namespace qv {

// SID_IBindHost is the IID itself.
struct IBindHost : IUnknown {
  static constexpr GUID kIID = MakeGuid("{FC4801A1-2BA9-11CF-A229-00AA003D7352}");
  using Inherited = IUnknown;
  // The moniker of `url`, relative to the container's document; `reserved` must be 0.
  virtual HRESULT CreateMoniker(std::string_view url, IBindCtx* context, IMoniker** moniker, DWORD reserved) = 0;

protected:
  ~IBindHost() = default;
};

// The moniker of `url`: absolute as given, or resolved against the display name of `context`
// (a URL moniker) when relative. MK_E_SYNTAX for text that is no URL, or a relative reference
// without a context to resolve it against; the error info names the reason.
HRESULT CreateURLMonikerEx(IMoniker* context, std::string_view url, IMoniker** moniker);

// `reference` resolved against the absolute URL `base` (RFC 3986); false when either is not a
// URL the resolver accepts.
bool ResolveUrl(std::string_view base, std::string_view reference, std::string& resolved);

}  // namespace qv
