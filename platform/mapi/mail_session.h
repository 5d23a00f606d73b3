#pragma once
// Sending mail: the user's default profile, a session on it, the store of files that holds the
// Outbox, and the spooler that sends submitted messages through SMTP (libcurl).
//
// The profile is the user-hive key "Software\Quorvia, Inc.\Postlink\Profile":
//   "SMTP URL"        smtp://host:port or smtps://host:port (required: no URL, no profile)
//   "Sender Address"  the envelope sender and the From address
//   "Sender Name"     the From display name (may be empty)
//   "User Name"       the SMTP login (empty: no login); with one, TLS is required (STARTTLS)
//   "Password"        enciphered as the program's stored passwords ("aes:..."), see
//                     SetProfilePasswordDecoder
// Server certificates are verified against the system's authorities, or the file named by the
// machine-hive value "CA File" under "Software\Quorvia, Inc.\Postlink"; the program's machine-hive
// option "AllowBadCert" (README, "Server certificates") turns the check off.
//
// The store is the user's folder $XDG_DATA_HOME/quorvia/mail (0700); its Outbox holds one .msg
// file per message: "<id>.draft" while it is composed, "<id>.msg" once submitted. FlushQueues
// sends every submitted message at once, and removes it when PR_DELETE_AFTER_SUBMIT holds (else
// it becomes "<id>.sent"); a refused message stays in the Outbox ("<id>.refused" when it cannot
// go as it is, still "<id>.msg" after a passing failure), and the failure's text is the
// server's reply.

#include <functional>
#include <string>

#include "platform/mapi/mapi.h"

namespace qv {

constexpr ULONG MAPI_EXTENDED = 0x20;
constexpr ULONG MAPI_USE_DEFAULT = 0x40;
constexpr ULONG MAPI_NEW_SESSION = 0x2;
constexpr ULONG MAPI_TIMEOUT_SHORT = 0x00100000;
constexpr ULONG MDB_WRITE = 0x4;
constexpr ULONG FLUSH_UPLOAD = 0x2;

constexpr GUID IID_IMAPIStatus = MakeGuid("{0002031E-0000-0000-C000-000000000046}");
constexpr GUID IID_IMAPIFolder = MakeGuid("{0002030C-0000-0000-C000-000000000046}");
constexpr GUID IID_IMsgStore = MakeGuid("{00020306-0000-0000-C000-000000000046}");
constexpr GUID IID_IMAPISession = MakeGuid("{00020300-0000-0000-C000-000000000046}");

// The user-hive key of the profile and the machine-hive key of the library's settings.
inline constexpr char kMailProfileKey[] = "Software\\Quorvia, Inc.\\Postlink\\Profile";
inline constexpr char kMailSettingsKey[] = "Software\\Quorvia, Inc.\\Postlink";

// Turns the stored "Password" into the password; raises when it cannot. Set once by the server
// library (the program's password cipher lives above this layer); without one a stored value
// is taken as it is.
void SetProfilePasswordDecoder(std::function<std::string(const std::string&)> decoder);

struct IMAPIFolder : IUnknown {
  static constexpr GUID kIID = IID_IMAPIFolder;
  using Inherited = IUnknown;
  // A new message in the folder.
  virtual HRESULT CreateMessage(const GUID* iid, ULONG flags, IMessage** message) = 0;

protected:
  ~IMAPIFolder() = default;
};

struct IMsgStore : IMAPIProp {
  static constexpr GUID kIID = IID_IMsgStore;
  using Inherited = IMAPIProp;
  // The folder of `entry` (the Outbox's PR_IPM_OUTBOX_ENTRYID).
  virtual HRESULT OpenEntry(ULONG size, const std::uint8_t* entry, const GUID* iid, ULONG flags, ULONG* type,
                            IUnknown** object) = 0;

protected:
  ~IMsgStore() = default;
};

struct IMAPIStatus : IUnknown {
  static constexpr GUID kIID = IID_IMAPIStatus;
  using Inherited = IUnknown;
  // FLUSH_UPLOAD: sends every submitted message now.
  virtual HRESULT FlushQueues(ULONG ui, ULONG target_size, const std::uint8_t* target, ULONG flags) = 0;

protected:
  ~IMAPIStatus() = default;
};

struct IMAPISession : IUnknown {
  static constexpr GUID kIID = IID_IMAPISession;
  using Inherited = IUnknown;
  // One row per store: PR_ENTRYID, PR_DEFAULT_STORE, PR_DISPLAY_NAME.
  virtual HRESULT GetMsgStoresTable(ULONG flags, IMAPITable** table) = 0;
  virtual HRESULT OpenMsgStore(ULONG ui, ULONG size, const std::uint8_t* entry, const GUID* iid, ULONG flags,
                               IMsgStore** store) = 0;
  // One row per status object: PR_ENTRYID, PR_RESOURCE_TYPE (the spooler: MAPI_SPOOLER).
  virtual HRESULT GetStatusTable(ULONG flags, IMAPITable** table) = 0;
  virtual HRESULT OpenEntry(ULONG size, const std::uint8_t* entry, const GUID* iid, ULONG flags, ULONG* type,
                            IUnknown** object) = 0;
  virtual HRESULT Logoff(ULONG ui, ULONG flags, ULONG reserved) = 0;

protected:
  ~IMAPISession() = default;
};

// A session on the default profile (MAPI_USE_DEFAULT; named profiles and passwords are not
// supported). MAPI_E_LOGON_FAILED with error info when the user has no profile.
HRESULT MAPILogonEx(ULONG ui, const char* profile, const char* password, ULONG flags, IMAPISession** session);

}  // namespace qv
