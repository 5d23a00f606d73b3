#pragma once
// The desktop's way of opening things: a document or folder with the program the desktop
// associates with it, an address with the handler of its scheme, a program started in a
// folder; and the question which handler the desktop has for a scheme or a file type. The
// system opener uses xdg-open and xdg-mime through the program runner, and starts programs
// itself: never through a shell, never with environment variables expanded. Tests install a
// recording opener instead.

#include <istream>
#include <string>
#include <vector>

#include "platform/shell/program_runner.h"

namespace qv::desktop {

class IDesktopOpener {
public:
  virtual ~IDesktopOpener() = default;
  // Hands `target` (an existing file or folder as an absolute path, or an address with a
  // scheme) to the desktop. 0 when the desktop took it, else an errno code saying why not.
  virtual int Open(const std::string& target) = 0;
  // Starts `program` (a path, or a name looked up on PATH) with `arguments` in `folder` (empty:
  // this process's folder), with this process's environment. 0 when it started, else an errno
  // code. The process runs on its own and is reaped when it ends.
  virtual int Start(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& folder) = 0;
  // The desktop entry that handles `key`: a URL scheme ("http") or a file extension with its
  // dot (".htm"); empty when the desktop has none.
  virtual std::string HandlerOf(const std::string& key) = 0;
};

// The opener of the desktop (xdg-utils through the system runner).
IDesktopOpener& SystemDesktopOpener();

// The opener in use: the system's unless one was installed.
IDesktopOpener& DesktopOpener();
// Installs `opener` (null: the system's again) and answers the one installed before (null for
// the system's).
IDesktopOpener* SetDesktopOpener(IDesktopOpener* opener);

// The MIME type that the shared MIME database's glob files give a file extension (with its
// dot, any case), or empty: the glob "*" + extension of the highest weight, the first file of
// `glob_files` that knows one deciding.
std::string MimeTypeOfExtension(const std::string& extension, const std::vector<std::string>& glob_files);
// The same for one glob file's text (lines "weight:type:glob[:flags]"); lines of another form
// are skipped.
std::string MimeTypeInGlobs(std::istream& globs, const std::string& extension);
// The glob files of the user's and the system's MIME databases, the user's first
// ($XDG_DATA_HOME, then each of $XDG_DATA_DIRS, with "mime/globs2").
std::vector<std::string> MimeGlobFiles();

}  // namespace qv::desktop
