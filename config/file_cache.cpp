#include "config/file_cache.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "database/connection/option_value.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_system.h"

namespace qv {
namespace {

constexpr std::size_t kMaxDirectoryLength = 128;
constexpr const char* kIndexFileName = "fat.db";

std::string FileCacheKey() { return std::string(kQuorviaRegistryKey) + "\\FileCache"; }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::int64_t SizeOnDisk(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return 0;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::int64_t>(size);
}

std::int32_t Clamp32(std::int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < 0) return 0;
  return static_cast<std::int32_t>(value);
}

std::string WithSlash(std::string directory) {
  if (directory.size() > kMaxDirectoryLength) directory.resize(kMaxDirectoryLength);
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory;
}

// Makes the folder and its missing parents, the new ones private to the user.
void MakeFolder(const std::string& directory) {
  std::error_code error;
  if (std::filesystem::is_directory(directory, error)) return;
  std::string partial;
  for (std::size_t i = 0; i < directory.size(); ++i) {
    partial += directory[i];
    if ((directory[i] == '/' && i > 0) || i + 1 == directory.size()) ::mkdir(partial.c_str(), 0700);
  }
}

}  // namespace

bool IsPlainCacheFileName(std::string_view name) {
  if (name.empty() || name == "." || name == kIndexFileName) return false;
  if (name.find_first_of("/\\") != std::string_view::npos) return false;
  return name.find("..") == std::string_view::npos;
}

std::string DefaultFileCacheFolder() {
  std::string base;
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) {
    base = cache;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.cache";
  } else {
    base = "/tmp";
  }
  AppendPathPart(base, "Quorvia/Cache");
  return base + "/";
}

void AppendPathPart(std::string& path, std::string_view part) {
  if (part.empty()) return;
  if (path.empty()) {
    path = part;
    return;
  }
  while (!part.empty() && IsSeparator(part.front())) part.remove_prefix(1);
  while (!path.empty() && IsSeparator(path.back())) path.pop_back();
  path += '/';
  path += part;
}

TFileCache::TFileCache() { Load(); }

TFileCache::~TFileCache() {
  IgnoreFailure("the cache's settings are saved as the program ends; nothing is left to tell", [this] { Save(); });
}

void TFileCache::SetSize(std::int32_t bytes) {
  if (bytes == size_) return;
  if (bytes < kFileCacheSizeStep)
    throw Exception("The size of the disk cache can not be less than " + std::to_string(kFileCacheSizeStep) +
                    " bytes.");
  if (bytes % kFileCacheSizeStep != 0) throw Exception("The size must be specified in increments of 64k.");
  size_ = bytes;
}

std::int32_t TFileCache::UsedSpace() const {
  std::int64_t total = 0;
  for (const std::string& name : names_) total += SizeOnDisk(directory_ + name);
  return Clamp32(total);
}

void TFileCache::SetDirectory(const std::string& directory) {
  directory_ = WithSlash(directory.empty() ? DefaultFileCacheFolder() : directory);
}

int TFileCache::IndexOf(const std::string& name) const {
  for (int i = static_cast<int>(names_.size()) - 1; i >= 0; --i)
    if (names_[static_cast<std::size_t>(i)] == name) return i;
  return -1;
}

bool TFileCache::Contains(const std::string& name) const {
  if (IndexOf(name) < 0) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(directory_ + name, error);
}

std::string TFileCache::GetFile(const std::string& name, std::int64_t incoming_size) {
  if (!IsPlainCacheFileName(name)) throw Exception("\"" + name + "\" is not a file name the disk cache can hold.");
  const std::string path = directory_ + name;
  const int index = IndexOf(name);
  if (index >= 0) {
    // The listed copy is about to be replaced: its bytes no longer count.
    used_ = Clamp32(used_ - SizeOnDisk(path));
    names_.erase(names_.begin() + index);
  }
  MakeRoom(incoming_size);
  used_ = Clamp32(used_ + incoming_size);
  names_.push_back(name);
  MakeFolder(directory_);
  return path;
}

void TFileCache::MakeRoom(std::int64_t incoming_size) {
  while (size_ < incoming_size + used_ && !names_.empty()) {
    const std::string path = directory_ + names_.front();
    used_ = Clamp32(used_ - SizeOnDisk(path));
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    names_.erase(names_.begin());
  }
}

void TFileCache::Clear() {
  for (const std::string& name : names_) {
    std::error_code ignored;
    std::filesystem::remove(directory_ + name, ignored);
  }
  names_.clear();
  used_ = 0;
}

void TFileCache::Save() {
  TRegistry registry;
  if (registry.OpenKey(FileCacheKey(), true)) {
    registry.WriteString("CacheDir", directory_);
    registry.WriteInteger("Size", size_);
  }
  IgnoreFailure("an index that cannot be written leaves the cached files to be fetched again", [this] {
    std::error_code error;
    if (names_.empty() && !std::filesystem::is_directory(directory_, error)) return;
    MakeFolder(directory_);
    // Through a new file renamed over the index: a link put in its place is never written into.
    std::string index;
    for (const std::string& name : names_) index += name + '\n';
    if (const int failure = ReplaceFileByPath(directory_ + kIndexFileName, index.data(), index.size(), 0600);
        failure != 0)
      throw EWriteError("Cannot write file \"" + directory_ + kIndexFileName + "\". " + std::strerror(failure));
  });
}

void TFileCache::Load() {
  std::string directory = DefaultFileCacheFolder();
  std::int32_t size = kFileCacheSizeStep;
  IgnoreFailure("unreadable cache settings leave the defaults", [&] {
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(FileCacheKey())) return;
    if (registry.ValueExists("CacheDir")) {
      const std::string stored = registry.ReadString("CacheDir");
      if (!stored.empty()) directory = stored;
    }
    if (registry.ValueExists("Size")) size = registry.ReadInteger("Size");
  });
  directory_ = WithSlash(directory);
  size_ = 0;
  try {
    SetSize(size);
  } catch (const Exception&) {
    size_ = kFileCacheSizeStep;
  }
  names_.clear();
  std::ifstream in(directory_ + kIndexFileName, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A damaged index names nothing outside the folder.
    if (IsPlainCacheFileName(line)) names_.push_back(line);
  }
  used_ = UsedSpace();
}

TFileCache& GlobalFileCache() {
  static TFileCache cache;
  return cache;
}

}  // namespace qv
