#pragma once
// TQvDataConfig: the data configuration of a session. It holds the session's global data sets
// (the data set components built at start-up, shared by every data set of the same key and
// database), the tables in which the server factory keeps shared and unshared servers, and the
// cache of field definitions the query objects fill when they prepare a select.

#include <cstdint>
#include <memory>

#include "database/connection/field_defs_cache.h"
#include "database/data_server/server_factory.h"
#include "foundation/integer_list.h"

namespace qv {

class TDataSetComponent;
class TQvConfiguration;

class TQvDataConfig {
public:
  explicit TQvDataConfig(TQvConfiguration& session);
  // Clear, then the server tables with what is left of their servers.
  ~TQvDataConfig();
  TQvDataConfig(const TQvDataConfig&) = delete;
  TQvDataConfig& operator=(const TQvDataConfig&) = delete;

  TFieldDefsCache& FieldDefsCache() { return field_defs_; }
  // Null only while the tables are being replaced.
  TDataServerTables* ServerTables() { return server_tables_.get(); }
  // Component key -> data set component, owning.
  const TIntegerList& GlobalDatasets() const { return global_datasets_; }
  // The global data set of a component key; null when there is none.
  TDataSetComponent* FindGlobalDataset(std::int32_t component_key) const;

  // Frees the server tables and makes new empty ones.
  void ResetServerTables();
  void FreeServerTables();
  void ClearFieldDefsCache() { field_defs_.Clear(); }
  // Frees the global data sets, then empties the field-definition cache.
  void Clear();
  // Builds every data set of the configuration that has CreateAtStartup and opens it shared
  // (instance -1); one that cannot be opened is reported and left out.
  void LoadGlobalDatasets();

private:
  TQvConfiguration& session_;
  TFieldDefsCache field_defs_;
  TIntegerList global_datasets_;
  std::unique_ptr<TDataServerTables> server_tables_;
};

}  // namespace qv
