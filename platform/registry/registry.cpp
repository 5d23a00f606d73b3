#include "platform/registry/registry.h"

#include <cstring>
#include <optional>

#include "platform/registry/registry_store.h"
#include "platform/rtl/exceptions.h"

namespace qv {

struct TRegistry::State {
  HKEY Root = HKEY_CURRENT_USER;
  bool Open = false;
  bool ReadOnly = false;
  std::string Path;  // of the current key, names joined by "\"

  // The full path of `key` below the root: absolute with a leading "\", else relative to
  // the current key.
  std::string Resolve(const std::string& key) const {
    if (!Open || Path.empty() || (!key.empty() && key.front() == '\\')) return JoinRegistryPath(SplitRegistryPath(key));
    return JoinRegistryPath(SplitRegistryPath(Path + "\\" + key));
  }

  std::optional<TRegValue> Get(const std::string& name) const {
    if (!Open) return std::nullopt;
    return TRegistryStore::Instance().ReadValue(Root, Path, name);
  }

  void Put(const std::string& name, const TRegValue& value) const {
    bool written = false;
    if (Open && !ReadOnly) {
      try {
        written = TRegistryStore::Instance().WriteValue(Root, Path, name, value);
      } catch (const EHiveDamaged&) {
        throw;  // says more than the general failure below
      } catch (const ERegistryException&) {
        written = false;
      }
    }
    if (!written) throw ERegistryException("Failed to set data for '" + name + "'");
  }
};

namespace {

[[noreturn]] void ReadError(const std::string& name) {
  throw ERegistryException("Invalid data type for '" + name + "'");
}

bool IsText(const TRegValue& v) { return v.Kind == TRegValueKind::REG_SZ || v.Kind == TRegValueKind::REG_EXPAND_SZ; }

// Kinds the class library reads as plain bytes: binary and the ones it does not know.
bool IsBytes(const TRegValue& v) {
  return v.Kind != TRegValueKind::REG_SZ && v.Kind != TRegValueKind::REG_EXPAND_SZ &&
         v.Kind != TRegValueKind::REG_DWORD;
}

}  // namespace

TRegistry::TRegistry() : state_(std::make_unique<State>()) {}
TRegistry::~TRegistry() = default;

HKEY TRegistry::RootKey() const { return state_->Root; }

void TRegistry::SetRootKey(HKEY root) {
  CloseKey();
  state_->Root = root;
}

bool TRegistry::OpenKey(const std::string& key, bool can_create) {
  const std::string path = state_->Resolve(key);
  auto& store = TRegistryStore::Instance();
  bool found = store.KeyExists(state_->Root, path);
  if (!found && can_create) {
    try {
      found = store.CreateKey(state_->Root, path);
    } catch (const EHiveDamaged&) {
      throw;
    } catch (const ERegistryException&) {
      found = false;  // as the original: a key that cannot be created does not open
    }
  }
  if (!found) return false;
  state_->Open = true;
  state_->ReadOnly = false;
  state_->Path = path;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  const std::string path = state_->Resolve(key);
  if (!TRegistryStore::Instance().KeyExists(state_->Root, path)) return false;
  state_->Open = true;
  state_->ReadOnly = true;
  state_->Path = path;
  return true;
}

void TRegistry::CloseKey() {
  state_->Open = false;
  state_->ReadOnly = false;
  state_->Path.clear();
}

std::string TRegistry::CurrentPath() const { return state_->Path; }

bool TRegistry::KeyExists(const std::string& key) const {
  return TRegistryStore::Instance().KeyExists(state_->Root, state_->Resolve(key));
}

bool TRegistry::ValueExists(const std::string& name) const { return state_->Get(name).has_value(); }

bool TRegistry::HasSubKeys() const { return !GetKeyNames().empty(); }

std::vector<std::string> TRegistry::GetKeyNames() const {
  if (!state_->Open) return {};
  return TRegistryStore::Instance().GetKeyNames(state_->Root, state_->Path);
}

std::vector<std::string> TRegistry::GetValueNames() const {
  if (!state_->Open) return {};
  return TRegistryStore::Instance().GetValueNames(state_->Root, state_->Path);
}

TRegDataType TRegistry::GetDataType(const std::string& name) const {
  switch (GetValueKind(name)) {
    case TRegValueKind::REG_SZ: return rdString;
    case TRegValueKind::REG_EXPAND_SZ: return rdExpandString;
    case TRegValueKind::REG_DWORD: return rdInteger;
    case TRegValueKind::REG_BINARY: return rdBinary;
    default: return rdUnknown;
  }
}

TRegValueKind TRegistry::GetValueKind(const std::string& name) const {
  const auto v = state_->Get(name);
  return v ? v->Kind : TRegValueKind::REG_NONE;
}

int TRegistry::GetDataSize(const std::string& name) const {
  const auto v = state_->Get(name);
  return v ? static_cast<int>(v->RawBytes().size()) : -1;
}

std::string TRegistry::ReadString(const std::string& name) const {
  const auto v = state_->Get(name);
  if (!v) return {};
  if (!IsText(*v)) ReadError(name);
  return v->Data;
}

std::string TRegistry::ReadExpandString(const std::string& name) const { return ReadString(name); }

int TRegistry::ReadInteger(const std::string& name) const {
  const auto v = state_->Get(name);
  if (!v || v->Kind != TRegValueKind::REG_DWORD) ReadError(name);
  return static_cast<int>(static_cast<std::uint32_t>(v->Number));
}

std::int64_t TRegistry::ReadInt64(const std::string& name) const {
  const auto v = state_->Get(name);
  if (!v || v->Kind != TRegValueKind::REG_QWORD) ReadError(name);
  return static_cast<std::int64_t>(v->Number);
}

bool TRegistry::ReadBool(const std::string& name) const { return ReadInteger(name) != 0; }

double TRegistry::ReadFloat(const std::string& name) const {
  const auto v = state_->Get(name);
  double result = 0;
  if (!v || v->Kind != TRegValueKind::REG_BINARY || v->Data.size() != sizeof result) ReadError(name);
  std::memcpy(&result, v->Data.data(), sizeof result);
  return result;
}

std::vector<std::string> TRegistry::ReadMultiString(const std::string& name) const {
  const auto v = state_->Get(name);
  if (!v || v->Kind != TRegValueKind::REG_MULTI_SZ) ReadError(name);
  return v->Items;
}

int TRegistry::ReadBinaryData(const std::string& name, void* buffer, int buffer_size) const {
  const auto v = state_->Get(name);
  if (!v) return 0;
  if (!IsBytes(*v)) ReadError(name);
  const std::string bytes = v->RawBytes();
  if (buffer_size < 0 || bytes.size() > static_cast<std::size_t>(buffer_size)) ReadError(name);
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

std::vector<std::uint8_t> TRegistry::ReadBinary(const std::string& name) const {
  const auto v = state_->Get(name);
  if (!v || !IsBytes(*v)) ReadError(name);
  const std::string bytes = v->RawBytes();
  return {bytes.begin(), bytes.end()};
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  state_->Put(name, TRegValue::String(value));
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
  state_->Put(name, TRegValue::String(value, TRegValueKind::REG_EXPAND_SZ));
}

void TRegistry::WriteInteger(const std::string& name, int value) {
  state_->Put(name, TRegValue::Dword(static_cast<std::uint32_t>(value)));
}

void TRegistry::WriteInt64(const std::string& name, std::int64_t value) {
  state_->Put(name, TRegValue::Qword(static_cast<std::uint64_t>(value)));
}

void TRegistry::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteFloat(const std::string& name, double value) {
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  state_->Put(name, TRegValue::Binary(std::move(bytes)));
}

void TRegistry::WriteMultiString(const std::string& name, const std::vector<std::string>& value) {
  state_->Put(name, TRegValue::MultiString(value));
}

void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, int buffer_size) {
  if (buffer_size < 0 || (buffer_size > 0 && !buffer))
    throw ERegistryException("Failed to set data for '" + name + "'");
  std::string bytes;
  if (buffer_size > 0) bytes.assign(static_cast<const char*>(buffer), static_cast<std::size_t>(buffer_size));
  state_->Put(name, TRegValue::Binary(std::move(bytes)));
}

bool TRegistry::DeleteKey(const std::string& key) {
  try {
    return TRegistryStore::Instance().DeleteKey(state_->Root, state_->Resolve(key));
  } catch (const EHiveDamaged&) {
    throw;
  } catch (const ERegistryException&) {
    return false;
  }
}

bool TRegistry::DeleteValue(const std::string& name) {
  if (!state_->Open || state_->ReadOnly) return false;
  try {
    return TRegistryStore::Instance().DeleteValue(state_->Root, state_->Path, name);
  } catch (const EHiveDamaged&) {
    throw;
  } catch (const ERegistryException&) {
    return false;
  }
}

}  // namespace qv
