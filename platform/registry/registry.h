#pragma once
// The registry as programs see it: a root key, a current key opened below it, and typed
// values read and written by name. Stands over the hive files of registry_store.h.
//
// Key paths use "\" between names; a path that begins with "\" is absolute (from the root),
// otherwise relative to the current key. Names compare without regard to case and keep the
// case they were created with.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// Root keys, numbered as on the original platform.
enum class HKEY : std::uint32_t {
  HKEY_CLASSES_ROOT = 0x80000000,
  HKEY_CURRENT_USER = 0x80000001,
  HKEY_LOCAL_MACHINE = 0x80000002,
};
inline constexpr HKEY HKEY_CLASSES_ROOT = HKEY::HKEY_CLASSES_ROOT;
inline constexpr HKEY HKEY_CURRENT_USER = HKEY::HKEY_CURRENT_USER;
inline constexpr HKEY HKEY_LOCAL_MACHINE = HKEY::HKEY_LOCAL_MACHINE;

// Value kinds, numbered as the original platform's REG_ types.
enum class TRegValueKind : std::uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_MULTI_SZ = 7,
  REG_QWORD = 11,
};

// The class library's coarse view of a value's kind.
enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry {
public:
  TRegistry();  // RootKey HKEY_CURRENT_USER, no key open
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const;
  // Changing the root closes the current key.
  void SetRootKey(HKEY root);

  // Makes `key` the current key; creates it (and its parents) when can_create. False when
  // the key does not exist and may not be created.
  bool OpenKey(const std::string& key, bool can_create);
  bool OpenKeyReadOnly(const std::string& key);
  // Writes pending changes of the current key and forgets it.
  void CloseKey();
  // The current key's path below the root, without a leading "\".
  std::string CurrentPath() const;

  bool KeyExists(const std::string& key) const;
  bool ValueExists(const std::string& name) const;
  bool HasSubKeys() const;
  std::vector<std::string> GetKeyNames() const;
  std::vector<std::string> GetValueNames() const;
  TRegDataType GetDataType(const std::string& name) const;
  TRegValueKind GetValueKind(const std::string& name) const;
  int GetDataSize(const std::string& name) const;  // -1 when the value does not exist

  // Reads raise ERegistryException ("Invalid data type for '<name>'") when the value is
  // missing or of another kind, as the original does; ReadString of a missing value is "".
  std::string ReadString(const std::string& name) const;
  std::string ReadExpandString(const std::string& name) const;
  int ReadInteger(const std::string& name) const;
  std::int64_t ReadInt64(const std::string& name) const;
  bool ReadBool(const std::string& name) const;
  double ReadFloat(const std::string& name) const;
  std::vector<std::string> ReadMultiString(const std::string& name) const;
  // Copies up to buffer_size bytes; raises when the value is larger than the buffer.
  int ReadBinaryData(const std::string& name, void* buffer, int buffer_size) const;
  std::vector<std::uint8_t> ReadBinary(const std::string& name) const;

  // Writes raise ERegistryException ("Failed to set data for '<name>'") without an
  // open writable key.
  void WriteString(const std::string& name, const std::string& value);
  void WriteExpandString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, int value);
  void WriteInt64(const std::string& name, std::int64_t value);
  void WriteBool(const std::string& name, bool value);
  void WriteFloat(const std::string& name, double value);
  void WriteMultiString(const std::string& name, const std::vector<std::string>& value);
  void WriteBinaryData(const std::string& name, const void* buffer, int buffer_size);

  // Deletes the key with its whole tree; false when it did not exist.
  bool DeleteKey(const std::string& key);
  bool DeleteValue(const std::string& name);

private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qv
