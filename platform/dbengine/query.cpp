#include "platform/dbengine/query.h"

#include "platform/dbengine/database.h"
#include "platform/dbengine/engine_error.h"
#include "platform/rtl/text.h"

namespace qv {

TQuery::TQuery(TComponent* owner) : TDBDataSet(owner) {
  sql_.OnChange = [this](TObject*) { QueryChanged(); };
}

TQuery::~TQuery() {
  sql_.OnChange = nullptr;
  Close();
  UnPrepare();
}

void TQuery::QueryChanged() {
  Close();
  UnPrepare();
  if (!param_check_) {
    parsed_ = TParsedSQL{};
    names_.clear();
    return;
  }
  parsed_ = params_.ParseSQL(sql_.Text(), true, &names_);
}

void TQuery::SetParamCheck(bool check) {
  if (check == param_check_) return;
  param_check_ = check;
  QueryChanged();
}

void TQuery::SetRequestLive(bool live) {
  CheckInactive();
  request_live_ = live;
}

std::string TQuery::Text() const {
  if (!param_check_) return sql_.Text();
  TMarkerStyle style = TMarkerStyle::Numbered;
  if (Database() && Database()->DriverFacts()) style = Database()->DriverFacts()->markers;
  return parsed_.Render(style);
}

void TQuery::PrepareStatement() {
  if (Statement()) return;
  TDatabase& database = AcquireDatabase();
  std::string text = param_check_ ? parsed_.Render(database.DriverFacts()->markers) : sql_.Text();
  if (Trim(text).empty()) {
    ReleaseDatabase();
    DatabaseError("No SQL statement available", Name());
  }
  try {
    SetStatement(database.Connection().Prepare(text));
  } catch (EDBEngineError& e) {
    e.SetSQL(sql_.Text());
    ReleaseDatabase();
    throw;
  } catch (...) {
    ReleaseDatabase();
    throw;
  }
}

void TQuery::BindParams() {
  IDriverStatement& statement = *Statement();
  if (param_check_) {
    BindMarkers(statement, parsed_, names_, Database()->DriverFacts()->markers, params_, Name());
    return;
  }
  for (int slot = 0; slot < statement.ParamCount(); ++slot) {
    if (slot >= params_.Count()) DatabaseError("No value for parameter " + std::to_string(slot + 1), Name());
    const TParam& param = params_[slot];
    if (!param.Bound()) DatabaseError("No value for parameter '" + param.Name() + "'", Name());
    statement.Bind(slot, param);
  }
}

void TQuery::Prepare() {
  CheckInactive();
  PrepareStatement();
  prepared_ = true;
}

void TQuery::UnPrepare() {
  if (Active()) Close();
  prepared_ = false;
  ReleaseStatement();
  ReleaseDatabase();
}

void TQuery::OpenCursor(bool /*info_query*/) {
  PrepareStatement();
  try {
    if (Statement()->ColumnCount() == 0)
      DatabaseError("Cannot open a statement that returns no result set; run it with ExecSQL", Name());
    BindParams();
    Statement()->Execute();
    AttachCursor(request_live_);
  } catch (EDBEngineError& e) {
    e.SetSQL(sql_.Text());
    throw;
  }
}

void TQuery::CloseCursor() {
  TDBDataSet::CloseCursor();
  if (!prepared_) {
    ReleaseStatement();
    ReleaseDatabase();
  }
}

void TQuery::DatabaseClosing() {
  prepared_ = false;
  TDBDataSet::DatabaseClosing();
}

void TQuery::ExecSQL() {
  CheckInactive();
  PrepareStatement();
  try {
    BindParams();
    Statement()->Execute();
    rows_affected_ = Statement()->RowsAffected();
    Statement()->Reset();
  } catch (EDBEngineError& e) {
    e.SetSQL(sql_.Text());
    if (!prepared_) UnPrepare();
    throw;
  } catch (...) {
    if (!prepared_) UnPrepare();
    throw;
  }
  if (!prepared_) UnPrepare();
}

}  // namespace qv
