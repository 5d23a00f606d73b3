/*
 * Resolves URL text with libcurl's URL parser and wraps the absolute result in a moniker object.
 * CreateURLMonikerEx takes the base from the context moniker's display name, has ResolveUrl
 * combine it with the given text, and hands the result to a TUrlMoniker. ParseDisplayName goes
 * back through the same function with the moniker itself as context, so relative names resolve
 * against its URL. The moniker only names a URL: binding, loading and saving answer E_NOTIMPL.
 */
#include "platform/net/url_moniker.h"

#include <curl/curl.h>

#include <memory>

#include "platform/com/com_object.h"
#include "platform/com/error_info.h"

namespace qv {
namespace {

constexpr const char* kSource = "URLMoniker";
constexpr CLSID CLSID_StdURLMoniker = MakeGuid("{79EAC9E0-BAF9-11CE-8C82-00AA004BA90B}");

// Owns a libcurl URL handle for one scope. The handle is null when curl_url fails, so users test
// it first.
struct TUrlHandle {
  CURLU* handle = curl_url();
  ~TUrlHandle() {
    if (handle) curl_url_cleanup(handle);
  }
};

// The normalised text of an absolute URL, or empty.
std::string AbsoluteUrl(TUrlHandle& url) {
  char* text = nullptr;
  if (curl_url_get(url.handle, CURLUPART_URL, &text, 0) != CURLUE_OK || !text) return {};
  std::string result(text);
  // The text was allocated by libcurl and must go back through curl_free, after the copy is made.
  curl_free(text);
  return result;
}

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Holds one absolute URL that no method changes after construction, so equality and hash stay
// stable for the object's life.
class TUrlMoniker final : public TComObject<IMoniker> {
public:
  explicit TUrlMoniker(std::string url) : url_(std::move(url)) {}

  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_StdURLMoniker;
    return S_OK;
  }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(IStream*) override { return E_NOTIMPL; }
  HRESULT Save(IStream*, bool) override { return E_NOTIMPL; }
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID, void** object) override {
    if (object) *object = nullptr;
    return E_NOTIMPL;
  }
  HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID, void** object) override {
    if (object) *object = nullptr;
    return E_NOTIMPL;
  }
  HRESULT Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker** reduced) override {
    if (!reduced) return E_POINTER;
    // The caller receives its own reference and releases it like any other returned interface.
    AddRef();
    *reduced = this;
    return MK_S_REDUCED_TO_SELF;
  }
  HRESULT ComposeWith(IMoniker*, bool, IMoniker** composite) override {
    if (composite) *composite = nullptr;
    return E_NOTIMPL;
  }
  HRESULT Enum(bool, IEnumMoniker** enumerator) override {
    if (!enumerator) return E_POINTER;
    *enumerator = nullptr;
    return S_OK;
  }
  HRESULT IsEqual(IMoniker* other) override {
    if (!other) return S_FALSE;
    std::string name;
    // Works through the interface alone, so any moniker can be passed: equal means the same class
    // id and exactly the same display name.
    if (FAILED(other->GetDisplayName(nullptr, nullptr, &name))) return S_FALSE;
    CLSID clsid{};
    return SUCCEEDED(other->GetClassID(&clsid)) && clsid == CLSID_StdURLMoniker && name == url_ ? S_OK : S_FALSE;
  }
  HRESULT Hash(DWORD* hash) override {
    if (!hash) return E_POINTER;
    DWORD h = 0;
    // Unsigned arithmetic wraps on long URLs, which is harmless here. For the two characters "ab"
    // the steps give 97, then 97 * 31 + 98 = 3105.
    for (unsigned char c : url_) h = h * 31 + c;
    *hash = h;
    return S_OK;
  }
  HRESULT IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return S_FALSE; }
  HRESULT GetTimeOfLastChange(IBindCtx*, IMoniker*, TDateTime*) override { return MK_E_UNAVAILABLE; }
  HRESULT Inverse(IMoniker** inverse) override {
    if (inverse) *inverse = nullptr;
    return MK_E_NOINVERSE;
  }
  HRESULT CommonPrefixWith(IMoniker*, IMoniker** prefix) override {
    if (prefix) *prefix = nullptr;
    return E_NOTIMPL;
  }
  HRESULT RelativePathTo(IMoniker*, IMoniker** relative) override {
    if (relative) *relative = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetDisplayName(IBindCtx*, IMoniker* left, std::string* name) override {
    if (!name) return E_POINTER;
    // The stored URL is absolute, so a name relative to a moniker on the left is not offered.
    if (left) return E_NOTIMPL;
    *name = url_;
    return S_OK;
  }
  HRESULT ParseDisplayName(IBindCtx*, IMoniker*, std::string_view name, ULONG* eaten, IMoniker** out) override {
    if (eaten) *eaten = 0;
    if (!out) return E_POINTER;
    *out = nullptr;
    const HRESULT hr = CreateURLMonikerEx(this, name, out);
    // Parsing is all or nothing: success reports the full length of the name, failure leaves the
    // count at 0.
    if (SUCCEEDED(hr) && eaten) *eaten = static_cast<ULONG>(name.size());
    return hr;
  }
  HRESULT IsSystemMoniker(DWORD* kind) override {
    if (!kind) return E_POINTER;
    *kind = MKSYS_NONE;
    return S_FALSE;
  }

private:
  std::string url_;
};

}  // namespace

// With a base path /a/b.html, the reference c.html resolves to /a/c.html; an absolute reference
// replaces the base. An empty base leaves only absolute references acceptable.
bool ResolveUrl(std::string_view base, std::string_view reference, std::string& resolved) {
  // The parser takes C strings, so an embedded NUL would silently cut the text short.
  if (HasNul(base) || HasNul(reference)) return false;
  TUrlHandle url;
  if (!url.handle) return false;
  // The flag admits schemes libcurl itself cannot transfer, since the URL is only parsed here.
  if (!base.empty() &&
      curl_url_set(url.handle, CURLUPART_URL, std::string(base).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return false;
  // With a base set, a relative reference is resolved against it.
  if (curl_url_set(url.handle, CURLUPART_URL, std::string(reference).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return false;
  resolved = AbsoluteUrl(url);
  return !resolved.empty();
}

HRESULT CreateURLMonikerEx(IMoniker* context, std::string_view url, IMoniker** moniker) {
  if (!moniker) return E_POINTER;
  *moniker = nullptr;
  std::string base;
  if (context) {
    const HRESULT hr = context->GetDisplayName(nullptr, nullptr, &base);
    if (FAILED(hr)) return hr;
  }
  std::string resolved;
  // Empty text is refused even with a base, and the base decides which message the caller sees.
  if (url.empty() || !ResolveUrl(base, url, resolved))
    return SetComError(MK_E_SYNTAX, kSource,
                       base.empty() ? "The text is no absolute URL" : "The text is no URL relative to the document");
  *moniker = MakeComObject<TUrlMoniker>(std::move(resolved)).Detach();
  return S_OK;
}

}  // namespace qv
