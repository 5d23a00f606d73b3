/*
 * Opens targets through xdg-open, starts programs directly with posix_spawn, and asks xdg-mime for
 * the handler of a scheme or file type. For a file extension it first finds the MIME type in the
 * glob files of the shared MIME database, the user's before the system's. Callers reach the opener
 * through DesktopOpener, which prefers an installed replacement over the system one. Open and
 * Start report failures as errno codes, and HandlerOf answers with an empty string.
 */
#include "platform/shell/desktop_opener.h"

#include <spawn.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/shell/desktop_registration.h"

extern char** environ;

namespace qv::desktop {

namespace {

// How long the desktop's tools may take before they count as having taken the request: a
// desktop without its own opener runs the handler in the foreground of xdg-open.
constexpr int kOpenSeconds = 5;
// Running out of this time gives HandlerOf an empty answer, whereas in Open it counts as success.
constexpr int kQuerySeconds = 5;

std::string Lower(std::string text) {
  // std::tolower is undefined for negative values other than EOF, hence the cast for bytes of 0x80
  // and up.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// xdg-open's exit statuses as errno codes.
int OpenErrorOf(const TRunResult& run) {
  switch (run.outcome) {
    case TRunOutcome::kNotStarted: return ENOENT;
    // A handler running in the foreground keeps xdg-open alive past the limit, so a timeout means
    // the target was taken.
    case TRunOutcome::kTimedOut: return 0;
    case TRunOutcome::kExited: break;
  }
  switch (run.exit_code) {
    case 0: return 0;
    case 1: return EINVAL;   // a syntax error in the request
    case 2:                  // the file does not exist
    case 3: return ENOENT;   // a tool the desktop needs is missing
    case 4: return ENOTSUP;  // no handler took it
    default: return EIO;
  }
}

class TSystemDesktopOpener final : public IDesktopOpener {
public:
  int Open(const std::string& target) override {
    // A target with a leading "-" would reach xdg-open as an option instead of something to open.
    if (target.empty() || target.front() == '-') return EINVAL;
    return OpenErrorOf(SystemProgramRunner().Run({"xdg-open", target}, kOpenSeconds));
  }

  int Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder) override {
    const std::string path = FindProgram(program);
    if (path.empty()) return ENOENT;
    std::vector<std::string> words;
    // The program sees its name as the caller gave it in argv[0]; the path found above is used
    // just to launch it.
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, so it must be complete before this loop and
    // stay unchanged until the spawn: growing it could move the strings.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // Keeps the child from inheriting this process's open files and sockets; descriptors 0 to 2
    // stay shared.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error code instead of setting errno, so it can be passed on as it
    // is.
    if (failed != 0) return failed;
    ReapWhenDone(pid);
    return 0;
  }

  std::string HandlerOf(const std::string& key) override {
    if (key.empty()) return {};
    std::string type;
    if (key.front() == '.') {
      type = MimeTypeOfExtension(key, MimeGlobFiles());
    } else {
      // Limits a scheme to letters, digits, "+", "-" and "."; a key such as "a/b" gets an empty
      // answer without running xdg-mime.
      for (char c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
      type = "x-scheme-handler/" + Lower(key);
    }
    if (type.empty()) return {};
    std::string output;
    const TRunResult run =
        SystemProgramRunner().RunForOutput({"xdg-mime", "query", "default", type}, kQuerySeconds, output);
    // Output counts only after a normal exit with status 0, so partial or failed output is never
    // taken for a handler.
    if (run.outcome != TRunOutcome::kExited || run.exit_code != 0) return {};
    return Trimmed(output);
  }
};

// Returns a reference to the pointer itself, so SetDesktopOpener can assign through it. Null
// stands for the system opener.
IDesktopOpener*& Installed() {
  static IDesktopOpener* opener = nullptr;
  return opener;
}

}  // namespace

IDesktopOpener& SystemDesktopOpener() {
  static TSystemDesktopOpener opener;
  return opener;
}

IDesktopOpener& DesktopOpener() { return Installed() ? *Installed() : SystemDesktopOpener(); }

// Takes no ownership: the installed opener must outlive its use. Passing the returned pointer back
// restores the earlier state, also when it is null.
IDesktopOpener* SetDesktopOpener(IDesktopOpener* opener) {
  IDesktopOpener* before = Installed();
  Installed() = opener;
  return before;
}

// Compares the glob as text with "*" + extension and expands no wildcards. For ".HTM", the line
// "50:text/html:*.htm" matches by lower case and gives "text/html" with weight 50.
std::string MimeTypeInGlobs(std::istream& globs, const std::string& extension) {
  if (extension.size() < 2 || extension.front() != '.') return {};
  const std::string pattern = "*" + extension;
  const std::string lower_pattern = Lower(pattern);
  std::string line;
  int best_weight = -1;
  std::string best;
  // Lines: weight:type:glob[:flags[:...]]; "cs" among the flags makes the glob case-sensitive.
  while (std::getline(globs, line)) {
    if (line.empty() || line.front() == '#') continue;
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::size_t third = line.find(':', second + 1);
    const std::string glob = line.substr(second + 1, third == std::string::npos ? third : third - second - 1);
    const std::string flags = third == std::string::npos ? std::string() : line.substr(third + 1);
    // The added commas make "cs" match as a whole flag, wherever it stands in the list, and not as
    // part of a longer word.
    const bool case_sensitive = ("," + flags + ",").find(",cs,") != std::string::npos;
    if (case_sensitive ? glob != pattern : Lower(glob) != lower_pattern) continue;
    const int weight = std::atoi(line.substr(0, first).c_str());
    // The strict comparison lets the earlier line win between equal weights. Starting from -1
    // allows weight 0, and the second test skips an empty type.
    if (weight > best_weight && second > first + 1) {
      best_weight = weight;
      best = line.substr(first + 1, second - first - 1);
    }
  }
  return best;
}

std::string MimeTypeOfExtension(const std::string& extension, const std::vector<std::string>& glob_files) {
  for (const std::string& file : glob_files) {
    std::ifstream in(file);
    // A file that cannot be opened yields no lines and so no type, and the search moves on to the
    // next one.
    if (std::string type = MimeTypeInGlobs(in, extension); !type.empty()) return type;
  }
  return {};
}

std::vector<std::string> MimeGlobFiles() {
  std::vector<std::string> files;
  files.push_back(DataHome() + "/mime/globs2");
  const char* data_dirs = std::getenv("XDG_DATA_DIRS");
  const std::string dirs = data_dirs && data_dirs[0] ? data_dirs : "/usr/local/share:/usr/share";
  std::size_t start = 0;
  // Splits at colons; the last part ends at dirs.size(), which puts `start` one past it and ends
  // the loop. Empty and relative parts are passed over.
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && dir.front() == '/') files.push_back(dir + "/mime/globs2");
    start = end + 1;
  }
  return files;
}

}  // namespace qv::desktop
