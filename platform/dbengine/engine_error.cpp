#include "platform/dbengine/engine_error.h"

#include <iterator>

namespace qv {

namespace {

struct TErrorText {
  int code;
  const char* message;
};

constexpr TErrorText kErrorTexts[] = {
    {DBIERR_OBJNOTFOUND, "Object not found."},
    {DBIERR_HEADERCORRUPT, "The database file is damaged."},
    {DBIERR_READERR, "Read failure."},
    {DBIERR_WRITEERR, "Write failure."},
    {DBIERR_FILENOACCESS, "Cannot open the database file."},
    {DBIERR_NOMEMORY, "Insufficient memory for this operation."},
    {DBIERR_NODISKSPACE, "Insufficient disk space."},
    {DBIERR_KEYVIOL, "Key violation."},
    {DBIERR_VALIDITYCHECK, "Validity check failed."},
    {DBIERR_REQDERR, "Field value required."},
    {DBIERR_FORIEGNKEYERR, "Master record missing."},
    {DBIERR_OUTOFRANGE, "Number is out of range."},
    {DBIERR_INVALIDPARAM, "Invalid parameter."},
    {DBIERR_NOSUCHFILE, "Database file not found."},
    {DBIERR_INVALIDUSRPASS, "Invalid user name or password."},
    {DBIERR_LOCKED, "Table locked by another connection."},
    {DBIERR_FILEBUSY, "The database is busy: another user holds its lock."},
    {DBIERR_OPTRECLOCKFAILED, "Couldn't perform the edit because another user changed the record."},
    {DBIERR_NOTSUFFTABLERIGHTS, "Insufficient rights for operation."},
    {DBIERR_READONLYDB, "The database is read only."},
    {DBIERR_NOTSUPPORTED, "Capability not supported."},
    {DBIERR_UNKNOWNDB, "Unknown database."},
    {DBIERR_UNKNOWNDRIVER, "Unknown driver."},
    {DBIERR_UNKNOWNSQL, "General SQL error."},
};

std::string JoinMessages(const std::vector<TDBError>& errors) {
  std::string text;
  for (const TDBError& e : errors) {
    if (e.Message.empty()) continue;
    if (!text.empty()) text += "\r\n";
    text += e.Message;
  }
  return text;
}

}  // namespace

EDBEngineError::EDBEngineError(std::vector<TDBError> errors, std::string sql)
    : EDatabaseError(JoinMessages(errors)), errors_(std::move(errors)), sql_(std::move(sql)) {}

const TDBError& EDBEngineError::Errors(int index) const {
  if (index < 0 || index >= ErrorCount()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return errors_[static_cast<std::size_t>(index)];
}

const char* EngineErrorMessage(int code) {
  for (const TErrorText& t : kErrorTexts)
    if (t.code == code) return t.message;
  return "";
}

void RaiseEngineError(int code, const std::string& detail, int native, const std::string& sql) {
  std::vector<TDBError> errors;
  errors.push_back({code, code >> 8, code & 0xFF, 0, EngineErrorMessage(code)});
  if (!detail.empty()) errors.push_back({code, code >> 8, code & 0xFF, native, detail});
  throw EDBEngineError(std::move(errors), sql);
}

void DatabaseError(const std::string& message, const std::string& component_name) {
  if (component_name.empty()) throw EDatabaseError(message);
  throw EDatabaseError(component_name + ": " + message);
}

}  // namespace qv
