#pragma once
// The disk cache of configuration files: local copies of the file blobs of the configuration,
// kept in one folder up to a total size, least recently used evicted first. Its folder and
// size are the user's settings (key "FileCache" of the product key); the folder's "fat.db"
// lists the cached names, least recently used first.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The smallest size and the step of sizes, in bytes.
constexpr std::int32_t kFileCacheSizeStep = 64000;

// Whether the name names a file in the cache folder itself: not empty, no "/", "\" or "..",
// and not the index "fat.db".
bool IsPlainCacheFileName(std::string_view name);

// The cache folder used when the user set none: "Quorvia/Cache/" below $XDG_CACHE_HOME, else
// below ~/.cache.
std::string DefaultFileCacheFolder();

// Appends `part` to `path` in place with exactly one "/" between them: nothing for an empty
// part, the part for an empty path; the path's trailing and the part's leading separators ("/"
// or "\") are merged into one.
void AppendPathPart(std::string& path, std::string_view part);

class TFileCache {
public:
  // Loads the settings and the index.
  TFileCache();
  // Saves the settings and the index.
  ~TFileCache();
  TFileCache(const TFileCache&) = delete;
  TFileCache& operator=(const TFileCache&) = delete;

  std::int32_t Size() const { return size_; }
  // Raises Exception for a size below 64000 or not a multiple of 64000.
  void SetSize(std::int32_t bytes);
  // Bytes taken by the listed files as counted: exact after loading, lowered by evictions,
  // raised by the files announced to GetFile.
  std::int32_t Used() const { return used_; }
  // The sizes of the listed files on disk now (0 for a missing one).
  std::int32_t UsedSpace() const;
  // The folder, ending with "/".
  const std::string& Directory() const { return directory_; }
  // Sets the folder (cut to 128 characters, "/" appended when missing); the listed names keep
  // their place in the list.
  void SetDirectory(const std::string& directory);
  // The cached names, least recently used first.
  const std::vector<std::string>& Names() const { return names_; }

  // The path for the named file of `incoming_size` bytes, which the caller then writes. A
  // listed name is moved to the end; otherwise room is made for the incoming bytes first.
  // Raises Exception for a name that is not a plain file name (see IsPlainCacheFileName).
  std::string GetFile(const std::string& name, std::int64_t incoming_size = 0);
  // Whether the name is listed and its file exists.
  bool Contains(const std::string& name) const;
  // The index of the name (case-sensitive), searched from the last entry; -1 when absent.
  int IndexOf(const std::string& name) const;
  // Evicts least recently used files until `incoming_size` more bytes fit in the size.
  void MakeRoom(std::int64_t incoming_size);
  // Deletes every listed file and empties the list.
  void Clear();
  // Writes the settings and the index; a failure to write the index is ignored.
  void Save();
  // Reads the settings and the index and counts the used space.
  void Load();

private:
  std::int32_t size_ = kFileCacheSizeStep;
  std::int32_t used_ = 0;
  std::string directory_;
  std::vector<std::string> names_;
};

// The process's cache, made on first use and saved when the process ends.
TFileCache& GlobalFileCache();

}  // namespace qv
