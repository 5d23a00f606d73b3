#pragma once
// The members of the host object "Ovra" that hand scripts the session's objects and tell
// them about the machine and the program:
//
//   Application, OvraObject, System     the session's Application object, the host object,
//                                       the system component's System object
//   ActiveDatabase, ConfigDatabase,     a new Database object over the session's main,
//   DataDatabase, Session               configuration or data database; a new ConfigSession
//   GetPropertyFont(name)               the host's one font object, now showing that font
//   GetPropertyIcon(name)               the host's one picture object, now showing that picture
//   Printers                            the printer names as an array object, Null for none
//   WindowsMajorVersion ... PlatformID  the fixed Windows version below
//   QuorviaVersionMS, QuorviaVersionLS  the program's version, two halves
//   IsVersionAtLeast, IsVersionAtMost   a version against the program's (VersionAgainstProgram)
//   NovellInfoString, NovellInfo        the NetWare login and its parts (no client here)
//   RedirectToNotebook(aNotebookKey, aGridIDs, aQuery, newWindow, mode)
//                                       the Application object's ShowNotebook

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "automation/graphic_objects.h"
#include "platform/reflect/reflected_strings.h"
#include "script/ovra/ovra_builtins.h"

namespace qv {
class TQvConfiguration;
}

namespace qv::ovra {

std::span<const TOvraBuiltin> SessionBuiltins();

// What the host keeps for these members from call to call.
struct TOvraHostState {
  TQvFontHolder font;
  TQvPictureHolder picture;
  std::string novell_text;
  std::unique_ptr<TReflectedStringList> novell_list;
};

// The Windows version the Windows members answer: this platform has none, so scripts see one
// fixed NT-family version.
struct TWindowsVersion {
  std::int32_t major;
  std::int32_t minor;
  std::int32_t build;
  std::int32_t platform_id;
};
inline constexpr TWindowsVersion kWindowsVersion{6, 1, 7601, 2};

// IsVersionAtLeast (`at_least`) or IsVersionAtMost of the version given by the four numbers,
// for a program of version `program_ms`.`program_ls` (major and minor, release and build, 16
// bits each). The program's major version chooses the reference: 98 and up, the program's
// version; else a given major of 2000 and up is compared with 2004.105, one of 98 and up with
// 100.46; else the program's version, the given release and build taken the other way round
// and the comparison reversed.
bool VersionAgainstProgram(std::uint32_t program_ms, std::uint32_t program_ls, std::int32_t major, std::int32_t minor,
                           std::int32_t release, std::int32_t build, bool at_least);

// Where Printers reads the names of the installed printers (the print system's queues unless
// a test installs a list); returns the source before. Empty: the print system.
using TPrinterNamesSource = std::function<std::vector<std::string>()>;
TPrinterNamesSource SetPrinterNamesSource(TPrinterNamesSource source);

// The session's Application object; null without a session or when it cannot be made.
ComPtr<IDispatch> SessionApplication(TQvConfiguration* session);
// The System object of the session's system component; null without one.
ComPtr<IDispatch> SessionSystem(TQvConfiguration* session);

// The library NovellInfoString loads, looked up only where the system keeps libraries.
inline constexpr const char* kNetWareLibrary = "netwin32.dll";

}  // namespace qv::ovra
