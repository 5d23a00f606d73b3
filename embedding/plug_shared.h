#pragma once
// What the library's objects share: the lookup of the running program's connection application
// object, the GlobalApp class factory that hands that object out, the library's version and its
// texts, and the container's bind host with the URLs it resolves.

#include <cstdint>
#include <string>

#include "embedding/qvdesk_app.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_server.h"
#include "platform/net/url_moniker.h"

namespace qv::plug {

using qvdeskapp::IConnectionApp;

// The class of the program's connection application object and the name it runs under.
constexpr CLSID CLSID_ConnectionApp = MakeGuid("{B6D2209B-F0A2-11D1-BC8D-00104B226CE4}");
constexpr const char* kConnectionAppName = "!{B6D2209B-F0A2-11D1-BC8D-00104B226CE4}";

// The running program's object: the first entry of the running object table whose display name
// is kConnectionAppName (in any letter case), that runs and answers IConnectionApp; else the
// object of a local-server activation, which joins the user's running program or starts one.
// S_OK with *app set, or the last failure with *app null.
HRESULT FindRunningConnectionApp(IConnectionApp** app);

// The factory of "qvdesk.GlobalApp": creation hands out the running program's object, asked for
// the requested interface; the outer unknown is ignored.
class TMyTypedComObjectFactory final : public TComObjectFactory {
public:
  TMyTypedComObjectFactory();
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
};

// The library's file version: the most significant word (major << 16 | minor) in the high 32
// bits, the least significant (build << 16 | service pack) in the low 32.
std::uint64_t ReadFileVersion();

// The version members of the controls over a version record.
struct TVersionInfo {
  std::uint64_t Value = 0;

  std::int32_t Major() const { return static_cast<std::int32_t>((Value >> 48) & 0xFFFF); }
  std::int32_t Minor() const { return static_cast<std::int32_t>((Value >> 32) & 0xFFFF); }
  std::int32_t Build() const { return static_cast<std::int32_t>((Value >> 16) & 0xFFFF); }
  std::int32_t Release() const { return static_cast<std::int32_t>(Value & 0xFFFF); }
  // Whether this version is at least (major, minor, release = service pack, build). The
  // components are packed major, minor, build, service pack, 16 bits each; one above 65535
  // carries into the next field (wrapping at 64 bits).
  bool IsVersionAtLeast(std::int32_t major, std::int32_t minor, std::int32_t release, std::int32_t build) const;
};

// "6.2 sp2 (424)": major.minor, " sp" and the service pack when it is not 0, and the build in
// parentheses when asked for.
std::string FileVersionString(const TVersionInfo& version, bool with_build);
std::string FileVersionString(bool with_build);

// The bind host of a container site: its service provider's SID_IBindHost service, else the
// site's own IBindHost; null when neither (or no site).
ComPtr<IBindHost> GetBindHost(IUnknown* site);
// `url` as the bind host names it (the absolute URL of a relative one); `resolved` keeps what
// it held unless every step succeeds.
void ResolveBindHostUrl(IBindHost* bind_host, const std::string& url, std::string& resolved);

// The source of the error info of the library's members.
inline constexpr const char* kLoaderProgID = "qvdesk.Loader";
inline constexpr const char* kGlobalAppProgID = "qvdesk.GlobalApp";
inline constexpr const char* kEmptyProxyProgID = "qvdeskplug.EmptyProxy";

}  // namespace qv::plug
