#include "plug_shared.h"

#include "embedding/qvdeskplug_tlb.h"
#include "platform/com/activation.h"
#include "platform/com/dispatch_ex.h"
#include "platform/com/error_info.h"
#include "platform/com/moniker.h"
#include "platform/rtl/text.h"

namespace qv::plug {
namespace {

// 6.2, service pack 2, build 424.
constexpr std::uint32_t kVersionMS = (6u << 16) | 2u;
constexpr std::uint32_t kVersionLS = (424u << 16) | 2u;

}  // namespace

HRESULT FindRunningConnectionApp(IConnectionApp** app) {
  if (!app) return E_POINTER;
  *app = nullptr;
  HRESULT result = E_FAIL;
  ComPtr<IBindCtx> context;
  ComPtr<IRunningObjectTable> table;
  ComPtr<IEnumMoniker> monikers;
  if (SUCCEEDED(CreateBindCtx(0, context.Put())) && SUCCEEDED(context->GetRunningObjectTable(table.Put())) &&
      SUCCEEDED(table->EnumRunning(monikers.Put()))) {
    for (;;) {
      ComPtr<IMoniker> moniker;
      ULONG fetched = 0;
      if (monikers->Next(1, moniker.Put(), &fetched) != S_OK || fetched != 1 || !moniker) break;
      if (moniker->IsRunning(context.Get(), nullptr, nullptr) != S_OK) continue;
      std::string name;
      if (const HRESULT named = moniker->GetDisplayName(context.Get(), nullptr, &name); FAILED(named)) {
        result = named;
        continue;
      }
      if (!SameText(name, kConnectionAppName)) {
        result = E_FAIL;
        continue;
      }
      ComPtr<IUnknown> object;
      result = table->GetObject(moniker.Get(), object.Put());
      if (FAILED(result)) continue;
      result = object->QueryInterface(IConnectionApp::kIID, reinterpret_cast<void**>(app));
      if (SUCCEEDED(result)) return S_OK;
      *app = nullptr;
    }
  } else {
    result = E_FAIL;
  }
  // Not running under its name: activation joins the user's program or starts it.
  COSERVERINFO server;
  MULTI_QI request;
  request.pIID = &IConnectionApp::kIID;
  result = CoCreateInstanceEx(CLSID_ConnectionApp, nullptr,
                              CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER, &server, 1, &request);
  if (FAILED(result)) {
    if (request.pItf) request.pItf->Release();
    return result;
  }
  if (FAILED(request.hr)) {
    if (request.pItf) request.pItf->Release();
    return request.hr;
  }
  *app = static_cast<IConnectionApp*>(request.pItf);
  return S_OK;
}

TMyTypedComObjectFactory::TMyTypedComObjectFactory()
    : TComObjectFactory(
          qvdeskplug_tlb::CLSID_GlobalApp, kGlobalAppProgID, "qvdesk Global Object",
          []() -> ComPtr<IUnknown> { throw EOleSysError("TGlobalApp: the class has no objects", E_NOTIMPL); },
          tmApartment, kGlobalAppProgID) {}

HRESULT TMyTypedComObjectFactory::CreateInstance(IUnknown*, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  ComPtr<IConnectionApp> app;
  const HRESULT found = FindRunningConnectionApp(app.Put());
  if (FAILED(found)) return found;
  return app->QueryInterface(iid, object);
}

std::uint64_t ReadFileVersion() { return (static_cast<std::uint64_t>(kVersionMS) << 32) | kVersionLS; }

bool TVersionInfo::IsVersionAtLeast(std::int32_t major, std::int32_t minor, std::int32_t release,
                                    std::int32_t build) const {
  // Sums in unsigned arithmetic wrap as two's complement does, without undefined overflow.
  auto u = [](std::int32_t v) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(v)); };
  const std::uint64_t packed = ((u(major) * 65536u + u(minor)) * 65536u + u(build)) * 65536u + u(release);
  const auto wanted = static_cast<std::int64_t>(packed);
  return static_cast<std::int64_t>(Value) >= wanted;
}

std::string FileVersionString(const TVersionInfo& version, bool with_build) {
  std::string text = std::to_string(version.Major()) + "." + std::to_string(version.Minor());
  if (version.Release() != 0) text += " sp" + std::to_string(version.Release());
  if (with_build) text += " (" + std::to_string(version.Build()) + ")";
  return text;
}

std::string FileVersionString(bool with_build) {
  return FileVersionString(TVersionInfo{ReadFileVersion()}, with_build);
}

ComPtr<IBindHost> GetBindHost(IUnknown* site) {
  ComPtr<IBindHost> host;
  if (!site) return host;
  if (ComPtr<IServiceProvider> provider = ComPtr<IUnknown>(site).As<IServiceProvider>()) {
    if (FAILED(provider->QueryService(IBindHost::kIID, IBindHost::kIID, host.PutVoid()))) host = nullptr;
  }
  if (!host && FAILED(site->QueryInterface(IBindHost::kIID, host.PutVoid()))) host = nullptr;
  return host;
}

void ResolveBindHostUrl(IBindHost* bind_host, const std::string& url, std::string& resolved) {
  if (!bind_host) return;
  ComPtr<IMoniker> moniker;
  if (FAILED(bind_host->CreateMoniker(url, nullptr, moniker.Put(), 0)) || !moniker) return;
  ComPtr<IBindCtx> context;
  if (FAILED(CreateBindCtx(0, context.Put()))) return;
  std::string name;
  if (FAILED(moniker->GetDisplayName(context.Get(), nullptr, &name))) return;
  resolved = std::move(name);
}

}  // namespace qv::plug
