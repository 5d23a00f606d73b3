#pragma once
// The program's file types and URL protocols in the user's freedesktop folders: the desktop
// entry "applications/qvdesk.desktop" and the MIME package "mime/packages/qvdesk.xml" under
// $XDG_DATA_HOME (~/.local/share when unset). The entry names the program with "--shell-open
// %U" and lists the types of the groups registered; the package gives the globs of the file
// types. After a change the association tools are run as the desktop's notice: each one that is
// not installed is skipped.

#include <string>

#include "platform/shell/program_runner.h"

namespace qv::desktop {

// The four groups of the program's shell types, as bits.
enum TShellTypeGroup : unsigned {
  kGroupQuickReport = 1,  // *.qrp, application/x-quickreport
  kGroupScripts = 2,      // *.ocf (application/x-ovra) and *.qvs (application/x-qvs)
  kGroupAliasLinks = 4,   // x-scheme-handler/qvi
  kGroupRecordLinks = 8,  // x-scheme-handler/qvid
  kAllGroups = 15,
};

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
std::string DataHome();
std::string DesktopEntryPath(const std::string& data_home);
std::string MimePackagePath(const std::string& data_home);

// The text of the desktop entry for `program` (an absolute path) with the MIME types of `groups`.
std::string DesktopEntryText(const std::string& program, unsigned groups);
// The text of the MIME package with the file types of `groups` (none: no package is needed).
std::string MimePackageText(unsigned groups);
// `argument` as one argument of a desktop entry's Exec key (quoted when it needs to be, with
// the escapes of the key's value).
std::string ExecArgument(const std::string& argument);

// Whether the entry and the package both exist.
bool DesktopFilesPresent(const std::string& data_home);
// Writes the entry, and the package when `groups` holds a file type (each file replaced whole);
// false when a folder or file cannot be written.
bool WriteDesktopFiles(const std::string& program, unsigned groups, const std::string& data_home);
// Removes the entry and the package; false when one exists and cannot be removed.
bool RemoveDesktopFiles(const std::string& data_home);
// The association notice: update-desktop-database on the entry's folder, update-mime-database
// on the package tree, and (after registering) xdg-mime making the entry the default of its
// types. Each tool is waited for at most `timeout_seconds`.
void NotifyAssociationsChanged(const std::string& data_home, unsigned groups, bool registered, IProgramRunner& runner,
                               int timeout_seconds = 30);

}  // namespace qv::desktop
