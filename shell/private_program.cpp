#include "shell/private_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QStandardPaths>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

#include "foundation/system_utils.h"
#include "platform/rtl/exceptions.h"

namespace qv {

namespace {

namespace fs = std::filesystem;

// A command-line word that SplitCommandLine gives back as `text`.
std::string QuotedWord(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// Waits for a started program in the background, so it leaves no zombie behind.
void ReapWhenDone(pid_t pid) {
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace

std::string PrivateProgramFolder() {
  std::string base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString();
  if (base.empty()) throw Exception("The user has no cache folder.");
  const std::string folder = base + "/quorvia/programs";
  std::error_code error;
  fs::create_directories(fs::path(folder).parent_path(), error);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw Exception("The folder \"" + folder + "\" could not be made.");
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
    throw Exception("The folder \"" + folder + "\" is not the user's own.");
  if ((info.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    throw Exception("The folder \"" + folder + "\" could not be made private.");
  return folder;
}

// The copy is written under a new name and renamed into place, so a program that still runs from
// an earlier copy is not changed under it.
std::string WritePrivateProgramCopy(const std::string& source) {
  const std::string folder = PrivateProgramFolder();
  const std::string name = fs::path(source).filename().string();
  if (name.empty()) throw Exception("The file \"" + source + "\" has no name.");
  const std::string target = folder + "/" + name;
  const std::string temporary = target + ".new";
  std::ifstream in(source, std::ios::binary);
  if (!in) throw Exception("The file \"" + source + "\" could not be read.");
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw Exception("The file \"" + temporary + "\" could not be written.");
  bool written = true;
  char buffer[65536];
  while (written && in) {
    in.read(buffer, sizeof buffer);
    std::streamsize left = in.gcount();
    const char* from = buffer;
    while (left > 0) {
      const ssize_t n = ::write(fd, from, static_cast<std::size_t>(left));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        written = false;
        break;
      }
      from += n;
      left -= n;
    }
  }
  written = written && !in.bad() && ::fchmod(fd, 0700) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw Exception("The file \"" + target + "\" could not be written.");
  }
  return target;
}

void RunPrivateProgramCopy(const std::string& source) {
  const std::string program = WritePrivateProgramCopy(source);
  const pid_t pid = RunProgram(QuotedWord(program));
  if (pid <= 0) throw Exception(ShellErrorText());
  ReapWhenDone(pid);
}

}  // namespace qv
