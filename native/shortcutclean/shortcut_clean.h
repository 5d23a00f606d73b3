#pragma once
// The installer's clean-up action of "libshortcutclean.so": removes the product's old menu
// folder "Quorvia, Inc" with everything in it from the all-users programs folder, then from
// the current user's.

#include <cstdint>
#include <string>
#include <vector>

#define QV_SHORTCUTCLEAN_EXPORT extern "C" __attribute__((visibility("default")))

// Removes the old menu folder from both programs folders; the argument is not used and the
// answer is 0 in every case (a removal that stopped keeps what it had removed).
QV_SHORTCUTCLEAN_EXPORT std::int32_t DeleteOldShortcuts(std::int32_t unused);

namespace qv {

// The old menu folder's name.
inline constexpr const char* kOldMenuFolder = "Quorvia, Inc";

// The programs folders in the order they are cleaned: "applications" under the first folder of
// $XDG_DATA_DIRS (default /usr/local/share), then under the user's data folder.
std::vector<std::string> ProgramsFolders();

// Removes the folder `name` inside `root` with everything in it; 0 when done or when there is
// no such folder, else the system's error number of the entry where it stopped (what was
// removed before stays removed). Symbolic links are removed as links, never followed, so
// nothing outside `root` is touched; folders without owner write and search rights get them
// before their entries go. Entries go in name order.
int DeleteFolderTree(const std::string& root, const std::string& name);

}  // namespace qv
