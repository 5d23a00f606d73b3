/*
 * Vets a path by its form, existence, name and mode bits, then hands it to the desktop's opener; a
 * failed check raises before the opener is reached.
 */
#include "controls/document_link.h"

#include <sys/stat.h>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/host/shell_open_document.h"

namespace qv {

void CheckOpenableDocument(const std::string& path) {
  if (path.empty() || path.front() != '/') throw Exception("Only a local document can be opened: '" + path + "'");
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw Exception("The document '" + path + "' does not exist.");
  constexpr std::string_view kDesktopEntry = ".desktop";
  // The length test must come first: for "/a" the subtraction 2 - 8 would wrap and substr would
  // throw.
  const bool desktop_entry = path.size() >= kDesktopEntry.size() &&
                             SameText(std::string_view(path).substr(path.size() - kDesktopEntry.size()), kDesktopEntry);
  // Folders are caught through their search permission, which uses these same bits: mode 0644
  // passes, 0755 raises.
  if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 || desktop_entry)
    throw Exception("'" + path + "' is a program or a folder: only documents are opened, nothing is started.");
}

void OpenLocalDocument(TQvConfiguration* configuration, const std::string& path) {
  CheckOpenableDocument(path);
  ShellOpenDocument(configuration, path, Variant::Missing(), false, Variant::Missing(), Variant::Missing(),
                    Variant(std::string("open")));
}

}  // namespace qv
