// The user, group and global variables of the system component: kept in QvVariable with their
// types in QvVariableType, read fresh (DynamicVariable) or from a cache that only grows
// (StaticVariable), written by AssignVariable and DefineSystemVariable.

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "config/system_component.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_query.h"
#include "database/connection/qv_stored_proc.h"
#include "database/data_server/db_server.h"
#include "database/data_server/key_allocation.h"
#include "database/data_server/server_factory.h"
#include "foundation/aes_text_cipher.h"
#include "foundation/base64.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/text.h"

namespace qv {

struct TSystemComponent::TVariableType {
  std::string default_value;
  bool encrypted = false;
  std::int32_t key = 0;
};

namespace {

constexpr const char* kDataDatabase = "<data>";

std::string EncryptVariableValue(const std::string& value) {
  TBase64 plain;
  plain.WriteBuffer(value.data(), static_cast<std::int64_t>(value.size()));
  return plain.Encrypt({})->AsString();
}

std::string DecryptVariableValue(const std::string& value) {
  TBase64 cipher;
  cipher.WriteBuffer(value.data(), static_cast<std::int64_t>(value.size()));
  return cipher.Decrypt({})->AsString();
}

// A value as the encrypted variable types store it: "aes:" + AES text when `storage` asks
// for AES (the stream cipher when AES fails), else the stream cipher's text.
std::string EncryptStored(const std::string& value, std::int32_t storage) {
  if (storage & vsEncryptWithAES) {
    std::string cipher;
    if (IgnoreFailure("the stream cipher stands in for AES where AES fails",
                      [&] { cipher = "aes:" + EncryptTextAES(value, {}); }))
      return cipher;
  }
  return EncryptVariableValue(value);
}

std::string DecryptStored(const std::string& value) {
  if (value.size() >= 4 && SameText(value.substr(0, 4), "aes:")) {
    try {
      return DecryptTextAES(value.substr(4), {});
    } catch (const std::exception&) {
      throw Exception("AES Decryption failed. Notify your administrator to make sure you have AES available.");
    }
  }
  return DecryptVariableValue(value);
}

// Some servers pad a CHAR(1) flag with blanks.
bool IsEncryptedFlag(const TField& field) { return field.IsNull() || !SameText(Trim(field.AsString()), "N"); }

// The rows of the user, of each group and the global ones, with the precedence of each: 0 the
// user's, i the group at identity entry i, the number of entries the global row.
std::string VariableRowsCondition(const std::vector<TAccessEntry>& identity) {
  const std::string user = std::to_string(identity.empty() ? -1 : identity.front().key);
  std::string groups;
  for (std::size_t i = 1; i < identity.size(); ++i)
    groups += (groups.empty() ? "" : ", ") + std::to_string(identity[i].key);
  std::string condition = "((v.personnel_key = " + user + " and v.qvgroup_key is null)";
  if (!groups.empty()) condition += " or (v.personnel_key is null and v.qvgroup_key in (" + groups + "))";
  return condition + " or (v.personnel_key is null and v.qvgroup_key is null))";
}

std::size_t Precedence(const std::vector<TAccessEntry>& identity, const TField& personnel, const TField& group) {
  if (!personnel.IsNull()) return 0;
  if (group.IsNull()) return identity.size();
  const std::int32_t key = group.AsInteger();
  for (std::size_t i = 1; i < identity.size(); ++i)
    if (identity[i].key == key) return i;
  return identity.size();
}

TQvDatabase& DataDatabaseOf(TQvConfiguration* session) {
  if (!session || !session->DataDatabase()) throw Exception("The system component has no data database.");
  return *session->DataDatabase();
}

// Runs `write` in a transaction of its own unless the data database is in one already.
template <class F>
void InOwnTransaction(TQvDatabase& database, F&& write) {
  const bool own = !database.InTransaction();
  if (own) database.BeginTransaction(Variant(true));
  try {
    write();
  } catch (...) {
    if (own) IgnoreFailure("the write's own failure is the one to report", [&] { database.RollbackTransaction(); });
    throw;
  }
  if (own) database.CommitTransaction(Variant(true));
}

// One new key of the counter `field`, from the connection's key blocks of one key each.
std::int32_t NextKey(TQvConfiguration& session, TQvDatabase& database, const std::string& field) {
  std::unique_ptr<TDBServer> server = NewBrowseServer(&session, database.DatabaseName(), "");
  return qv::NextKey(*server, field, 1);
}

}  // namespace

std::string TSystemComponent::DynamicVariable(const std::string& name) {
  ComPtr<IQvQuery> query = NewQuery(*Session(), kDataDatabase);
  query->GetSQL().Add(
      "select v.variable_value_store, t.default_value_store, t.is_encrypted, v.personnel_key, v.qvgroup_key");
  query->GetSQL().Add("from QvVariable v, QvVariableType t");
  query->GetSQL().Add("where t.variable_type_key = v.variable_type_key and t.name = :name and");
  query->GetSQL().Add(VariableRowsCondition(identity_));
  query->ParamByName("name").SetAsString(name);
  query->Open();
  std::size_t best = std::numeric_limits<std::size_t>::max();
  std::string value;
  bool encrypted = false;
  for (; !query->GetEOF(); query->Next()) {
    const std::size_t order = Precedence(identity_, query->GetField(3), query->GetField(4));
    if (order >= best) continue;
    best = order;
    const TField& stored = query->GetField(0);
    value = stored.IsNull() ? query->GetField(1).AsString() : stored.AsString();
    encrypted = IsEncryptedFlag(query->GetField(2));
  }
  query->Close();
  if (best == std::numeric_limits<std::size_t>::max()) return {};
  return encrypted ? DecryptStored(value) : value;
}

void TSystemComponent::LoadVariables() {
  ComPtr<IQvQuery> query = NewQuery(*Session(), kDataDatabase);
  query->GetSQL().Add("select t.name, t.is_encrypted, v.variable_value_store, v.personnel_key, v.qvgroup_key");
  query->GetSQL().Add("from QvVariable v, QvVariableType t");
  query->GetSQL().Add("where t.variable_type_key = v.variable_type_key and");
  query->GetSQL().Add(VariableRowsCondition(identity_));
  query->Open();
  struct TRow {
    std::size_t order;
    std::string name;
    TVariableCacheItem item;
  };
  std::vector<TRow> rows;
  for (; !query->GetEOF(); query->Next()) {
    TRow row{Precedence(identity_, query->GetField(3), query->GetField(4)), query->GetField(0).AsString(), {}};
    row.item.encrypted = IsEncryptedFlag(query->GetField(1));
    row.item.value = query->GetField(2).IsNull() ? std::string() : query->GetField(2).AsString();
    rows.push_back(std::move(row));
  }
  query->Close();
  std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a.order < b.order; });
  for (TRow& row : rows) variable_cache_.emplace(UpperCase(row.name), std::move(row.item));

  query->GetSQL().Clear();
  query->GetSQL().Add("select name, default_value_store, is_encrypted from QvVariableType");
  query->Open();
  for (; !query->GetEOF(); query->Next()) {
    TVariableCacheItem item;
    item.value = query->GetField(1).IsNull() ? std::string() : query->GetField(1).AsString();
    item.encrypted = IsEncryptedFlag(query->GetField(2));
    variable_cache_.emplace(UpperCase(query->GetField(0).AsString()), std::move(item));
  }
  query->Close();
  variable_cache_loaded_ = true;
}

std::string TSystemComponent::StaticVariable(const std::string& name) {
  if (!variable_cache_loaded_) LoadVariables();
  auto found = variable_cache_.find(UpperCase(name));
  if (found == variable_cache_.end()) return {};
  return found->second.encrypted ? DecryptStored(found->second.value) : found->second.value;
}

void TSystemComponent::ReloadVariables() { variable_cache_loaded_ = false; }

TSystemComponent::TVariableType TSystemComponent::EnsureVariableType(const std::string& name, std::int32_t storage,
                                                                     const std::string& default_value, bool encrypted) {
  TQvDatabase& data = DataDatabaseOf(Session());
  ComPtr<IQvQuery> query = NewQuery(*Session(), kDataDatabase);
  query->GetSQL().Add("select default_value_store, variable_type_key, name, is_encrypted, store_per_user,");
  query->GetSQL().Add("store_per_group, store_globally, date_added, added_by from QvVariableType");
  query->GetSQL().Add("where name = :name");
  query->ParamByName("name").SetAsString(name);
  query->Open();
  TVariableType type;
  if (!query->GetEOF()) {
    type.default_value = query->GetField(0).IsNull() ? std::string() : query->GetField(0).AsString();
    type.key = query->GetField(1).AsInteger();
    type.encrypted = IsEncryptedFlag(query->GetField(3));
    query->Close();
    return type;
  }
  query->Close();
  type.encrypted = encrypted;
  type.default_value = encrypted ? EncryptStored(default_value, storage) : default_value;
  const auto flag = [&](std::int32_t bit) { return std::string((storage & bit) ? "Y" : "N"); };
  InOwnTransaction(data, [&] {
    type.key = NextKey(*Session(), data, "QvVariableType");
    ComPtr<IQvQuery> insert = NewQuery(*Session(), kDataDatabase);
    insert->GetSQL().Add("insert into QvVariableType (variable_type_key, default_value_store, name, is_encrypted,");
    insert->GetSQL().Add("store_per_user, store_per_group, store_globally, date_added, added_by)");
    insert->GetSQL().Add("values (:type_key, :default_value, :name, :encrypted, :per_user, :per_group, :globally,");
    insert->GetSQL().Add(":date_added, :added_by)");
    insert->ParamByName("type_key").SetAsInteger(type.key);
    insert->ParamByName("default_value").SetAsString(type.default_value);
    insert->ParamByName("name").SetAsString(name);
    insert->ParamByName("encrypted").SetAsString(encrypted ? "Y" : "N");
    insert->ParamByName("per_user").SetAsString(flag(vsPerUser));
    insert->ParamByName("per_group").SetAsString(flag(vsPerGroup));
    insert->ParamByName("globally").SetAsString(flag(vsGlobal));
    insert->ParamByName("date_added").SetAsDateTime(Now());
    insert->ParamByName("added_by").SetAsInteger(GetUserKey());
    insert->ExecSQL();
  });
  return type;
}

void TSystemComponent::AssignVariable(const std::string& name, const std::string& value, std::int32_t storage) {
  const TVariableType type = EnsureVariableType(name, storage, {}, false);
  const std::string stored = type.encrypted ? EncryptStored(value, storage) : value;
  // The row of the user, else of the primary group, else the global one.
  Variant personnel = Variant::Null();
  Variant group = Variant::Null();
  if (storage & vsPerUser)
    personnel = Variant(GetUserKey());
  else if (storage & vsPerGroup)
    group = Variant(GetGroupKey());
  TQvDatabase& data = DataDatabaseOf(Session());
  InOwnTransaction(data, [&] {
    ComPtr<IQvQuery> query = NewQuery(*Session(), kDataDatabase);
    query->GetSQL().Add("select variable_key from QvVariable where variable_type_key = :type_key and");
    query->GetSQL().Add(personnel.IsNull() ? "personnel_key is null and" : "personnel_key = :personnel_key and");
    query->GetSQL().Add(group.IsNull() ? "qvgroup_key is null" : "qvgroup_key = :group_key");
    query->ParamByName("type_key").SetAsInteger(type.key);
    if (!personnel.IsNull()) query->ParamByName("personnel_key").SetAsInteger(personnel.ToInt());
    if (!group.IsNull()) query->ParamByName("group_key").SetAsInteger(group.ToInt());
    query->Open();
    const bool found = !query->GetEOF();
    const std::int32_t key = found ? query->GetField(0).AsInteger() : 0;
    query->Close();
    ComPtr<IQvQuery> write = NewQuery(*Session(), kDataDatabase);
    if (found) {
      write->GetSQL().Add("update QvVariable set variable_value_store = :value, updated_by = :updated_by,");
      write->GetSQL().Add("date_updated = :date_updated where variable_key = :variable_key");
      write->ParamByName("value").SetAsString(stored);
      write->ParamByName("updated_by").SetAsInteger(GetUserKey());
      write->ParamByName("date_updated").SetAsDateTime(Now());
      write->ParamByName("variable_key").SetAsInteger(key);
    } else {
      write->GetSQL().Add("insert into QvVariable (variable_key, personnel_key, qvgroup_key, variable_value_store,");
      write->GetSQL().Add("variable_type_key, added_by, updated_by, date_added, date_updated)");
      write->GetSQL().Add("values (:variable_key, :personnel_key, :group_key, :value, :type_key, :added_by, null,");
      write->GetSQL().Add(":date_added, null)");
      write->ParamByName("variable_key").SetAsInteger(NextKey(*Session(), data, "QvVariable"));
      TParam& personnel_param = write->ParamByName("personnel_key");
      personnel_param.SetDataType(ftInteger);
      personnel_param.SetValue(personnel);
      TParam& group_param = write->ParamByName("group_key");
      group_param.SetDataType(ftInteger);
      group_param.SetValue(group);
      write->ParamByName("value").SetAsString(stored);
      write->ParamByName("type_key").SetAsInteger(type.key);
      write->ParamByName("added_by").SetAsInteger(GetUserKey());
      write->ParamByName("date_added").SetAsDateTime(Now());
    }
    write->ExecSQL();
  });
  LoadVariables();
}

void TSystemComponent::DefineSystemVariable(const std::string& name, const std::string& default_value,
                                            std::int32_t storage, bool encrypted) {
  EnsureVariableType(name, storage, default_value, encrypted);
  LoadVariables();
}

}  // namespace qv
