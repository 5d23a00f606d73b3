#pragma once
// The registry as programs see it: a root key, a current key opened below it, and typed
// values read and written by name. Stands over the hive files of registry_store.h (where
// the files are, how HKEY_CLASSES_ROOT merges the machine's and the user's classes).
//
// Key paths use "\" between names; a path that begins with "\" is absolute (from the root),
// otherwise relative to the current key (or the root when no key is open). Names compare
// without regard to case and keep the case they were created with. The value named "" is
// the key's default value.
//
// Every write is on disk when the call returns; there is nothing pending. A hive file that
// cannot be parsed makes every call that touches it raise EHiveDamaged (an
// ERegistryException naming the file and the line); it is never read as empty nor written
// over.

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
  // the key does not exist and may not or cannot be created (no right to write the hive, a
  // name with control characters); the current key then stays as it was.
  bool OpenKey(const std::string& key, bool can_create);
  // Opens an existing key for reading only: writes through it raise, DeleteValue answers false.
  bool OpenKeyReadOnly(const std::string& key);
  // Forgets the current key (its changes are already on disk).
  void CloseKey();
  // The current key's path below the root, without a leading "\".
  std::string CurrentPath() const;

  // Whether the key exists (a relative path from the current key).
  bool KeyExists(const std::string& key) const;
  // The queries below look at the current key: without one there is nothing to find.
  bool ValueExists(const std::string& name) const;
  bool HasSubKeys() const;
  // Sub-key names in order without regard to case.
  std::vector<std::string> GetKeyNames() const;
  // Value names in the order the values were first set.
  std::vector<std::string> GetValueNames() const;
  // rdString, rdExpandString, rdInteger (REG_DWORD), rdBinary; rdUnknown for other kinds
  // and for a missing value.
  TRegDataType GetDataType(const std::string& name) const;
  // REG_NONE for a missing value.
  TRegValueKind GetValueKind(const std::string& name) const;
  // Bytes of the value as the original counts them (texts with their closing zero byte);
  // -1 when the value does not exist.
  int GetDataSize(const std::string& name) const;

  // Reads raise ERegistryException ("Invalid data type for '<name>'") when the value is
  // missing or of another kind, as the original does; ReadString of a missing value is "".
  // ReadString and ReadExpandString take REG_SZ and REG_EXPAND_SZ alike and expand nothing.
  std::string ReadString(const std::string& name) const;
  std::string ReadExpandString(const std::string& name) const;
  int ReadInteger(const std::string& name) const;         // REG_DWORD
  std::int64_t ReadInt64(const std::string& name) const;  // REG_QWORD
  bool ReadBool(const std::string& name) const;           // ReadInteger != 0
  double ReadFloat(const std::string& name) const;        // 8 bytes of REG_BINARY, as WriteFloat
  std::vector<std::string> ReadMultiString(const std::string& name) const;
  // Copies the bytes of a binary value (or of a kind the class library does not know, such as
  // REG_QWORD) and returns their count; 0 when the value does not exist, as the original;
  // raises when the value is larger than the buffer or is a text or an integer.
  int ReadBinaryData(const std::string& name, void* buffer, int buffer_size) const;
  // The bytes of the same kinds as ReadBinaryData; raises when the value is missing.
  std::vector<std::uint8_t> ReadBinary(const std::string& name) const;

  // Writes raise ERegistryException ("Failed to set data for '<name>'") without an open
  // writable key, when the key was deleted meanwhile or when the hive cannot be written.
  void WriteString(const std::string& name, const std::string& value);
  void WriteExpandString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, int value);
  void WriteInt64(const std::string& name, std::int64_t value);
  void WriteBool(const std::string& name, bool value);
  void WriteFloat(const std::string& name, double value);
  void WriteMultiString(const std::string& name, const std::vector<std::string>& value);
  void WriteBinaryData(const std::string& name, const void* buffer, int buffer_size);

  // Deletes the key with its whole tree (a relative path from the current key); false when
  // it did not exist, is the root or cannot be deleted.
  bool DeleteKey(const std::string& key);
  // Deletes a value of the current key; false when there was none or it cannot be deleted.
  bool DeleteValue(const std::string& name);

private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qv
