#include "platform/dbengine/stored_proc.h"

#include "platform/dbengine/database.h"
#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/field_values.h"

namespace qv {

TStoredProc::TStoredProc(TComponent* owner) : TDBDataSet(owner) {}

TStoredProc::~TStoredProc() {
  Close();
  UnPrepare();
}

void TStoredProc::SetStoredProcName(const std::string& name) {
  if (name == name_) return;
  Close();
  UnPrepare();
  name_ = name;
}

void TStoredProc::Prepare() {
  CheckInactive();
  TDatabase& database = AcquireDatabase();
  TProcedureInfo info;
  bool found = false;
  try {
    found = database.FindProcedure(name_, info);
  } catch (...) {
    ReleaseDatabase();
    throw;
  }
  if (!found) {
    ReleaseDatabase();
    RaiseEngineError(DBIERR_OBJNOTFOUND, "Stored procedure '" + name_ + "' not found.");
  }
  info_ = std::move(info);
  if (params_.Count() == 0)
    for (const TProcedureParamInfo& p : info_.params) params_.CreateParam(p.type, p.name, p.direction);
  prepared_ = true;
  explicit_prepare_ = true;
}

void TStoredProc::UnPrepare() {
  if (Active()) Close();
  prepared_ = false;
  explicit_prepare_ = false;
  ReleaseStatement();
  ReleaseDatabase();
}

std::unique_ptr<IDriverStatement> TStoredProc::Run(bool want_rows) {
  bool was_explicit = explicit_prepare_;
  if (!prepared_) Prepare();
  explicit_prepare_ = was_explicit;
  const std::vector<TProcedureParamInfo>& declared = info_.params;
  if (bind_mode_ == pbByNumber && params_.Count() > static_cast<int>(declared.size()))
    RaiseEngineError(DBIERR_INVALIDPARAM, "Stored procedure '" + name_ + "' takes " + std::to_string(declared.size()) +
                                              " parameters; " + std::to_string(params_.Count()) + " were given.");
  if (bind_mode_ == pbByName) {
    for (int i = 0; i < params_.Count(); ++i) {
      bool known = false;
      for (const TProcedureParamInfo& p : declared) known = known || SameText(p.name, params_[i].Name());
      if (!known)
        RaiseEngineError(DBIERR_INVALIDPARAM,
                         "Stored procedure '" + name_ + "' has no parameter '" + params_[i].Name() + "'.");
    }
  }
  auto source = [&](std::size_t i) -> TParam* {
    if (bind_mode_ == pbByNumber)
      return i < static_cast<std::size_t>(params_.Count()) ? &params_[static_cast<int>(i)] : nullptr;
    return params_.FindParam(declared[i].name);
  };
  TParams call;
  for (std::size_t i = 0; i < declared.size(); ++i) {
    const TProcedureParamInfo& p = declared[i];
    TParam& param = call.CreateParam(p.type, p.name, p.direction);
    TParam* given = source(i);
    if (given && given->Bound() && p.direction != ptOutput && p.direction != ptResult) {
      TFieldType type = p.type != ftUnknown ? p.type : given->DataType();
      param.SetValue(ConvertToFieldType(given->Value(), type, "Parameter '" + p.name + "'"));
    }
  }
  std::unique_ptr<IDriverStatement> result;
  try {
    result = Database()->RunProcedure(info_, call, want_rows);
  } catch (EDBEngineError& e) {
    if (e.SQL().empty()) e.SetSQL(name_);
    throw;
  }
  for (std::size_t i = 0; i < declared.size(); ++i) {
    TParamType direction = declared[i].direction;
    if (direction != ptOutput && direction != ptInputOutput && direction != ptResult) continue;
    if (TParam* given = source(i)) given->SetValue(call[static_cast<int>(i)].Value());
  }
  return result;
}

void TStoredProc::ExecProc() {
  CheckInactive();
  try {
    Run(false);
  } catch (...) {
    if (!explicit_prepare_) UnPrepare();
    throw;
  }
  if (!explicit_prepare_) UnPrepare();
}

void TStoredProc::OpenCursor(bool /*info_query*/) {
  std::unique_ptr<IDriverStatement> result = Run(true);
  if (!result) DatabaseError("Stored procedure '" + name_ + "' returns no result set", Name());
  SetStatement(std::move(result));
  AttachCursor(false);
}

void TStoredProc::CloseCursor() {
  TDBDataSet::CloseCursor();
  ReleaseStatement();
  if (!explicit_prepare_) {
    prepared_ = false;
    ReleaseDatabase();
  }
}

void TStoredProc::DatabaseClosing() {
  prepared_ = false;
  explicit_prepare_ = false;
  TDBDataSet::DatabaseClosing();
}

}  // namespace qv
