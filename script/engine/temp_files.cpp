/*
 * Picks free file names in a private per-user folder and keeps a process-wide list of the names in
 * use. Choosing a name consults both the disk and the list, because a name handed out may have no
 * file yet. NewTempFileName chains choosing and listing under a lock of its own. Flagged files
 * leave the disk through DeleteTempFiles or when the static list is destroyed.
 */
#include "script/engine/temp_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace qv {

namespace {

constexpr int kVariations = 20;

struct TTempFile {
  std::string name;
  bool delete_at_exit = false;
};

// The list, and its deletion when the process ends.
struct TTempFileList {
  std::mutex mutex;
  std::vector<TTempFile> files;
  ~TTempFileList() { DeleteFlagged(); }
  // Swaps the entries out under the lock and removes the files after releasing it, so list users
  // do not wait for the disk. Unflagged entries leave the list too, and a second call finds
  // nothing to do.
  void DeleteFlagged() {
    std::vector<TTempFile> taken;
    {
      std::lock_guard lock(mutex);
      taken.swap(files);
    }
    for (const TTempFile& file : taken)
      if (file.delete_at_exit) std::remove(file.name.c_str());
  }
};

TTempFileList& List() {
  static TTempFileList list;
  return list;
}

// lstat does not follow links, so a link whose target is gone still counts as a taken name.
bool FileExists(const std::string& name) {
  struct stat info;
  return ::lstat(name.c_str(), &info) == 0;
}

std::uint32_t TickCount() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

std::string UserTempFolder() {
  const char* env = std::getenv("TMPDIR");
  std::string base = env != nullptr && *env != '\0' ? env : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string folder = base + "/quorvia-" + std::to_string(::getuid());
  // EEXIST is not yet a success: the checks below decide whether what is there may be used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw Exception("The temporary folder " + folder + " cannot be made: " + std::strerror(errno));
  struct stat info;
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
    throw Exception("The temporary folder " + folder + " is not a folder of this user.");
  // Ours: make sure no one else can enter it.
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    throw Exception("The temporary folder " + folder + " cannot be made private: " + std::strerror(errno));
  return folder;
}

std::string MakeTempFileName(std::string_view base, std::string_view extension) {
  return MakeTempFileName(base, extension, TickCount());
}

std::string MakeTempFileName(std::string_view base, std::string_view extension, std::uint32_t first_suffix) {
  const std::string folder = base.find('/') == std::string_view::npos ? UserTempFolder() + "/" : std::string();
  const std::string stem = folder + std::string(base);
  // Pass -1 tries the plain name, passes 0 to 19 add a suffix. With base "report", extension
  // ".tmp" and first_suffix 0x1F the order is report.tmp, report_0000001F.tmp,
  // report_00000020.tmp. The unsigned sum wraps from FFFFFFFF to 00000000.
  for (int i = -1; i < kVariations; ++i) {
    std::string candidate = stem;
    if (i >= 0) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "_%08X", static_cast<unsigned>(first_suffix + static_cast<unsigned>(i)));
      candidate += suffix;
    }
    candidate += extension;
    if (!FileExists(candidate) && !IsTempFile(candidate)) return candidate;
  }
  throw Exception("After 20 variations of the file still no free spot.");
}

void AddTempFile(const std::string& name, bool delete_at_exit) {
  TTempFileList& list = List();
  std::lock_guard lock(list.mutex);
  list.files.push_back({name, delete_at_exit});
}

bool IsTempFile(const std::string& name) {
  TTempFileList& list = List();
  std::lock_guard lock(list.mutex);
  for (const TTempFile& file : list.files)
    if (file.name == name) return true;
  return false;
}

void DeleteTempFiles() { List().DeleteFlagged(); }

std::string NewTempFileName(std::string_view base, std::string_view extension, bool delete_at_exit) {
  static std::mutex mutex;
  // The list's mutex is taken and released inside each of the two calls, so it cannot cover the
  // gap between them; this one does.
  std::lock_guard lock(mutex);
  std::string name = MakeTempFileName(base, extension);
  AddTempFile(name, delete_at_exit);
  return name;
}

}  // namespace qv
