#pragma once
// One registry hive: its keys and typed values in memory, its text form, and the file that
// holds it on disk.
//
// File format (UTF-8 text, one file per hive, meant to be read and edited by a person):
//
//   ; comment lines begin with ";" (they are not kept when the program rewrites the file)
//   [Software\Quorvia, Inc.\Quorvia 2000\Options]
//   @="the key's default value (the value named "")"
//   "Config URL"="http://server/config"
//   "Path"=expand:"%HOME%/files"
//   "Config Timeout"=dword:0000001e
//   "Big"=qword:0000000100000000
//   "Logo"=hex:47,49,46,00
//   "Lines"=multi:"first","","third"
//
// A "[path]" line starts a key, its full path below the hive's root with "\" between names;
// "[]" is the root itself. Parents exist implicitly; a key without values is written only
// when it has no sub-keys. Key names are written as they are (they may not hold "\" or
// control characters). Value names and texts are quoted; inside quotes \\ \" \n \r \t and
// \xHH (any byte) are the escapes, so that every byte sequence survives a round trip.
// Value kinds: quoted text REG_SZ, expand: REG_EXPAND_SZ, dword: (up to 8 hex digits)
// REG_DWORD, qword: (up to 16) REG_QWORD, hex: (bytes, comma separated) REG_BINARY,
// multi: (quoted texts, comma separated) REG_MULTI_SZ.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

// A hive file whose text cannot be read; the message names the file and the line. The
// file is then neither read as empty nor written over until someone repairs it.
QV_DECLARE_EXCEPTION(EHiveDamaged, ERegistryException);

// The most names a key path may hold below its hive's root. A deeper path is refused when a
// file is read (EHiveDamaged) and when a key is created (ERegistryException): such paths can
// come from outside, and nothing a program keeps needs them.
constexpr std::size_t kMaxKeyDepth = 256;

// One typed value. Only the field of its kind is used.
struct TRegValue {
  TRegValueKind Kind = TRegValueKind::REG_NONE;
  std::string Data;                // REG_SZ and REG_EXPAND_SZ: the text; REG_BINARY: the bytes
  std::uint64_t Number = 0;        // REG_DWORD (low 32 bits) and REG_QWORD
  std::vector<std::string> Items;  // REG_MULTI_SZ

  static TRegValue String(std::string text, TRegValueKind kind = TRegValueKind::REG_SZ);
  static TRegValue Dword(std::uint32_t number);
  static TRegValue Qword(std::uint64_t number);
  static TRegValue Binary(std::string bytes);
  static TRegValue MultiString(std::vector<std::string> items);

  // The bytes the original platform would hand out for this value: texts with a closing
  // zero byte, numbers little-endian, a multi-string as zero-ended items plus one more zero.
  std::string RawBytes() const;

  bool operator==(const TRegValue&) const = default;
};

// A key: sub-keys ordered by name without regard to case, values in the order they were
// first set. Lookups of both ignore case; names keep the case they were created with. No walk
// of a tree (lookup, formatting, destruction) recurses, so a tree of any depth is safe.
class TRegKeyNode {
public:
  using TSubKeys = std::map<std::string, std::unique_ptr<TRegKeyNode>, TextLess>;
  using TNamedValue = std::pair<std::string, TRegValue>;

  explicit TRegKeyNode(std::string name = {}) : name_(std::move(name)) {}
  ~TRegKeyNode();
  TRegKeyNode(const TRegKeyNode&) = delete;
  TRegKeyNode& operator=(const TRegKeyNode&) = delete;

  const std::string& Name() const { return name_; }
  const TSubKeys& SubKeys() const { return sub_keys_; }
  const std::vector<TNamedValue>& Values() const { return values_; }

  // The direct sub-key of that name, or nullptr.
  const TRegKeyNode* FindKey(std::string_view name) const;
  TRegKeyNode* FindKey(std::string_view name);
  // The key at the end of `path` (names below this key), or nullptr.
  const TRegKeyNode* FindPath(const std::vector<std::string>& path) const;
  TRegKeyNode* FindPath(const std::vector<std::string>& path);
  // The key at the end of `path`, created with its parents where missing; `created` tells
  // whether any key was new.
  TRegKeyNode& CreatePath(const std::vector<std::string>& path, bool* created = nullptr);
  // Removes the direct sub-key with its whole tree; false when there was none.
  bool DeleteKey(std::string_view name);

  const TRegValue* FindValue(std::string_view name) const;
  // Sets or replaces the value (an existing value keeps its name's case); false when the
  // value was already exactly that.
  bool SetValue(std::string_view name, TRegValue value);
  bool DeleteValue(std::string_view name);

private:
  std::string name_;
  TSubKeys sub_keys_;
  std::vector<TNamedValue> values_;
  std::unordered_map<std::string, std::size_t, TextHash, TextEqual> value_index_;
};

// Whether `name` may name a key: not empty, no "\" and no control characters.
bool IsValidKeyName(std::string_view name);

// Parses the text of a hive file; raises EHiveDamaged naming `file_name` and the line (also
// for a key path of more than kMaxKeyDepth names).
std::unique_ptr<TRegKeyNode> ParseHiveText(std::string_view text, const std::string& file_name);
// The text form of a hive; `title` goes into the opening comment.
std::string FormatHiveText(const TRegKeyNode& root, std::string_view title);

// The file of one hive, shared by every registry object of the process (not thread-safe on
// its own: the registry store serialises calls). Every change reaches the disk before
// Modify returns: the file is re-read under an exclusive lock on "<file>.lock", the change
// is applied to what is on disk now, and the result replaces the file atomically (written
// to a temporary file in the same folder, flushed, renamed over; temporary files that a
// killed writer left are removed by the next write). Two processes changing different values
// at once therefore both keep their change.
class THiveFile {
public:
  // `file_mode` and `folder_mode` are the permissions of a newly created file and folder.
  THiveFile(std::string path, std::string title, mode_t file_mode, mode_t folder_mode);

  const std::string& Path() const { return path_; }

  // The hive as the file holds it now. Re-reads the file when it changed since the last
  // look (its inode, size or times differ); a missing file is an empty hive. Raises
  // EHiveDamaged for a damaged file and ERegistryException when it cannot be read. The
  // reference is valid until the next call.
  const TRegKeyNode& Read();

  // Applies `change` to the file's current contents under the lock and writes the result
  // when `change` returns true. Returns what `change` returned. Raises EHiveDamaged (the
  // file is left untouched) or ERegistryException when the file cannot be written.
  template <typename F>
  bool Modify(F&& change) {
    TLock lock = Lock();
    TRegKeyNode& root = ReadLocked();
    bool changed = false;
    try {
      changed = change(root);
      if (changed) Write(root);
    } catch (...) {
      Forget();  // the tree in memory may differ from the disk now
      throw;
    }
    return changed;
  }

private:
  struct TIdentity {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};
    timespec Changed{};
    bool operator==(const TIdentity& o) const;
  };
  class TLock {
  public:
    explicit TLock(int fd) : fd_(fd) {}
    TLock(TLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    TLock& operator=(TLock&&) = delete;
    ~TLock();

  private:
    int fd_;
  };

  static TIdentity IdentityOf(const struct stat& st);
  TLock Lock();
  TRegKeyNode& ReadLocked();
  // Reads the whole file; false when it does not exist.
  bool Load(std::string& text, TIdentity& identity);
  void Adopt(std::string text, const TIdentity& identity);
  // Runs under the lock; replaces the file by way of a temporary file ".<name>.XXXXXX".
  void Write(const TRegKeyNode& root);
  // Removes the temporary files of earlier writes that were killed before their rename.
  static void SweepTemporaries(const std::string& folder, const std::string& base);
  void Forget();
  void MakeFolder();

  std::string path_;
  std::string title_;
  mode_t file_mode_;
  mode_t folder_mode_;
  bool known_ = false;  // identity_, text_ and tree_ (or damage_) describe the file
  TIdentity identity_;
  std::string text_;
  std::unique_ptr<TRegKeyNode> tree_;
  std::optional<std::string> damage_;
};

}  // namespace qv
