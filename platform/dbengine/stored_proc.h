#pragma once
// TStoredProc: a procedure of a database, found by name when it is prepared: a procedure the
// server has, or a native one the database or its driver supplies.
//
// Prepare reads the procedure's parameters and, when Params is empty, fills it with them
// (names, types, directions). Params given by the caller are matched to the procedure's by
// position (pbByNumber) or by name (pbByName); inputs are converted to the declared types,
// and after the call the output, input-output and result values are copied back.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dbengine/db_dataset.h"

namespace qv {

enum TParamBindMode : std::uint8_t { pbByName, pbByNumber };

class TStoredProc : public TDBDataSet {
public:
  explicit TStoredProc(TComponent* owner = nullptr);
  ~TStoredProc() override;

  const std::string& StoredProcName() const { return name_; }
  // Closes and unprepares first.
  void SetStoredProcName(const std::string& name);
  TParams& Params() { return params_; }
  const TParams& Params() const { return params_; }
  void SetParams(const TParams& params) { params_.Assign(params); }
  TParam& ParamByName(std::string_view name) { return params_.ParamByName(name); }
  TParamBindMode ParamBindMode() const { return bind_mode_; }
  void SetParamBindMode(TParamBindMode mode) { bind_mode_ = mode; }

  bool Prepared() const { return prepared_; }
  // Finds the procedure; raises EDBEngineError DBIERR_OBJNOTFOUND when the database has none
  // of that name.
  void Prepare();
  void UnPrepare();
  // Runs the procedure without a result set. Raises EDBEngineError DBIERR_INVALIDPARAM when
  // more parameters are given than the procedure has, or a name it does not have.
  void ExecProc();

protected:
  // Open runs the procedure for its result set.
  void OpenCursor(bool info_query) override;
  void CloseCursor() override;
  void DatabaseClosing() override;
  std::string StatementText() const override { return name_; }

private:
  std::unique_ptr<IDriverStatement> Run(bool want_rows);

  std::string name_;
  TParams params_;
  TParamBindMode bind_mode_ = pbByName;
  TProcedureInfo info_;
  bool prepared_ = false;
  bool explicit_prepare_ = false;
};

}  // namespace qv
