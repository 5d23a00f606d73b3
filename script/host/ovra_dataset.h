#pragma once
// TOvraDataset: the data set of a data set component whose rows come from a script. Its data
// server makes one in place of an SQL query (through the maker the script host installs) and
// reads it through the query interface like any query. Opening runs the component's
// SelectCode, which returns the whole result as one array: one-dimensional, one row per
// element (every field of a row shows the element), or two-dimensional [column, row]. The
// columns come from the component's ColumnInfoCode (an array of [name, type, size, required]
// entries) or, without one, from the grid's column components; the data server keeps that
// description for its life. The data set is read-only and forward-moving.
//
// It answers IQvQuery and IOvraDataset (its row count). The SQL members of the query interface
// raise "OvraDS has no ..." (the data server never calls them on it); transactions succeed
// without doing anything.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/connection/qv_query_face.h"
#include "database/data_server/retrieval_services.h"
#include "platform/dbengine/dataset.h"
#include "platform/dbengine/params.h"

namespace qv {

class TDBServer;
class TDataSetComponent;
class TOvraProc;
class TQvConfiguration;

// The engine data set a script feeds; it has no parameters.
class TOvraDatasetBase : public TDataSet {
public:
  using TDataSet::TDataSet;
  // Raises "OvraDS has no Params".
  [[noreturn]] TParams& Params();
};

class TOvraDataset : public TQvQueryFace<TOvraDatasetBase>, public IOvraDataset {
public:
  // A data set for `server` (whose data set component runs the scripts) in `session`.
  TOvraDataset(TDBServer& server, TQvConfiguration* session);
  ~TOvraDataset() override;

  // The scripts of the data set component, the info-only flag and the column list, as the
  // data server hands them over.
  TOvraProc* SelectCode = nullptr;
  TOvraProc* ColumnInfoCode = nullptr;
  TOvraProc* CommitCode = nullptr;
  bool InfoQuery = false;

  // IUnknown: IUnknown and IOvraDataset; the last Release frees the object.
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // IOvraDataset: the rows of the last result (0 when it was no array).
  int RowCount() override;

  // IQvQuery.
  void SetConfiguration(IConfigurationSession* session) override { configuration_ = session; }
  TStrings& GetSQL() override;
  void SetSQL(const TStrings& sql) override;
  std::string GetDatabaseName() override { return "Ovra Dataset"; }
  void SetDatabaseName(const std::string& name) override;
  bool GetRequestLive() override;
  void SetRequestLive(bool live) override;
  TParams& GetParams() override { return Params(); }
  void SetParams(const TParams& params) override;
  bool GetUniDirectional() override { return flag_; }
  void SetUniDirectional(bool value) override { flag_ = value; }
  bool GetParamCheck() override { return false; }
  void SetParamCheck(bool) override {}
  std::int64_t GetRowsAffected() override { return 0; }
  bool GetCachedUpdates() override { return false; }
  void SetCachedUpdates(bool) override {}
  TUpdateMode GetUpdateMode() override { return upWhereAll; }
  void SetUpdateMode(TUpdateMode) override {}
  TParam& ParamByName(const std::string& name) override;
  void ExecSQL() override {}
  ComPtr<IQvQuery> OpenSQL() override;
  void Post() override {}
  void Delete() override {}
  void Prepare() override {}
  void ApplyUpdates() override {}
  bool CommitTransaction(const Variant&) override { return true; }
  bool RollbackTransaction(const Variant&) override { return true; }
  bool BeginTransaction(const Variant&) override { return true; }
  bool IsMiddleTier() override { return false; }
  int GetPacketRecords() override { return 0; }
  void SetPacketRecords(int) override {}

  // The field type a column description's number becomes (string 1, Boolean 5, float 6,
  // date-time 11 and fixed-char 23 stay; 2 to 4 become integer, currency float, date and time
  // date-time, anything else string).
  static TFieldType MappedFieldType(int number);

protected:
  void OpenCursor(bool info_query) override;
  void CloseCursor() override;
  bool FetchRecord(Variant* values) override;
  bool RewindCursor() override;

private:
  // Builds the field definitions from the server's column description (made first when the
  // server has none).
  void InitOvraFieldDefs();
  std::vector<TScriptColumnInfo> DescribeColumns();
  // Runs a script of the data set component, protected; its result resolved (Empty when the
  // script failed).
  Variant RunScript(TOvraProc& script, const char* event_name, const char* description);
  // The element field `field` (from 1) of the current row reads.
  Variant Element(int field) const;

  Variant data_;
  std::int32_t column_low_ = 0, column_high_ = -1;
  std::int32_t row_low_ = 0, row_high_ = -1;
  std::int32_t cursor_ = -1;
  bool flag_ = false;
  TQvConfiguration* session_;
  TDBServer& server_;
  TDataSetComponent* component_;
};

// Installs the data server's maker of script-fed queries (a data set with a SelectCode gets a
// TOvraDataset). InstallScriptHostServices calls it.
void InstallOvraDatasetMaker();
void UninstallOvraDatasetMaker();

}  // namespace qv
