/*
 * Answers the importer's questions about fields and columns from the single list Fields, so a test
 * that edits an entry changes all the answers.
 */
#include "tests/reports/import/import_test_target.h"

#include "platform/rtl/text.h"

namespace qv::test {

// The position in this list is also the column index, which tests rely on when they use Fields[1]
// for the client.
TImportTestTarget::TImportTestTarget()
    : Fields{{"matter_no", ftString, 10, "Case Number"},
             {"client", ftString, 20, "Client Name"},
             {"priority", ftSmallint, 0, "Priority"},
             {"pages", ftWord, 0, "Pages"},
             {"billable", ftBoolean, 0, "Billable"},
             {"rate", ftFloat, 0, "Rate"},
             {"opened", ftDate, 0, "Opened"},
             {"updated", ftDateTime, 0, "Updated"}} {}

// On an unknown name, type and size keep the caller's values.
bool TImportTestTarget::FieldInfo(const std::string& name, TFieldType& type, int& size) const {
  for (const TField& field : Fields) {
    if (SameText(field.Name, name)) {
      type = field.Type;
      size = field.Size;
      return true;
    }
  }
  return false;
}

std::vector<TImportColumn> TImportTestTarget::VisibleColumns() const {
  std::vector<TImportColumn> columns;
  for (std::size_t i = 0; i < Fields.size(); ++i) {
    columns.push_back({static_cast<int>(i), Fields[i].Caption, Fields[i].Name});
  }
  return columns;
}

TImportColumn TImportTestTarget::ColumnOfField(const std::string& name) const {
  for (std::size_t i = 0; i < Fields.size(); ++i) {
    if (SameText(Fields[i].Name, name)) return {static_cast<int>(i), Fields[i].Caption, Fields[i].Name};
  }
  // No match gives a default-constructed column.
  return {};
}

}  // namespace qv::test
