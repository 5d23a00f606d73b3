#pragma once
// TQuery: SQL text with ":name" parameters run on a database.
//
// With ParamCheck (the default) every change of the SQL rebuilds Params from the markers in
// the text, keeping the values of the names that stay; the statement is sent with the markers
// the driver wants and every value bound, never written into the text. Without ParamCheck the
// text goes as it is and Params are bound by position.
//
// A query that is not prepared explicitly is prepared for each Open or ExecSQL and released
// after it.

#include <memory>
#include <string>
#include <vector>

#include "platform/dbengine/db_dataset.h"
#include "platform/dbengine/params.h"
#include "platform/rtl/string_list.h"

namespace qv {

class TQuery : public TDBDataSet {
public:
  explicit TQuery(TComponent* owner = nullptr);
  ~TQuery() override;

  // The SQL lines; callers may change them in place.
  TStrings& SQL() { return sql_; }
  const TStrings& SQL() const { return sql_; }
  void SetSQL(const TStrings& sql) { sql_.Assign(sql); }
  TParams& Params() { return params_; }
  const TParams& Params() const { return params_; }
  // Takes over the values of the parameters of the same names.
  void SetParams(const TParams& params) { params_.AssignValues(params); }
  TParam& ParamByName(std::string_view name) { return params_.ParamByName(name); }
  bool ParamCheck() const { return param_check_; }
  void SetParamCheck(bool check);
  // Ask for a result that can be changed; granted when its columns are plain columns of one table.
  bool RequestLive() const { return request_live_; }
  void SetRequestLive(bool live);

  bool Prepared() const { return prepared_; }
  // Compiles the statement now and keeps it for every later Open and ExecSQL.
  void Prepare();
  void UnPrepare();
  // Runs a statement that returns no rows (a query with rows runs too, and its rows are dropped).
  void ExecSQL();
  // Rows changed by the last ExecSQL; -1 before one.
  std::int64_t RowsAffected() const { return rows_affected_; }
  // The text as the driver gets it.
  std::string Text() const;

protected:
  void OpenCursor(bool info_query) override;
  void CloseCursor() override;
  void DatabaseClosing() override;
  std::string StatementText() const override { return sql_.Text(); }

private:
  void QueryChanged();
  void PrepareStatement();
  void BindParams();

  TStringList sql_;
  TParams params_;
  TParsedSQL parsed_;
  std::vector<std::string> names_;
  bool param_check_ = true;
  bool request_live_ = false;
  bool prepared_ = false;
  std::int64_t rows_affected_ = -1;
};

}  // namespace qv
