#pragma once
// IImportTarget: what the import parsers need to know of the grid they import into. The
// import wizard implements it over the grid manager; the parsers never touch a window.

#include <string>
#include <vector>

#include "platform/dbengine/field_type.h"

namespace qv {

// One visible column of the target grid.
struct TImportColumn {
  int Index = -1;  // the grid column
  std::string Caption;
  std::string FieldName;
};

class IImportTarget {
public:
  virtual ~IImportTarget() = default;
  // The type and size of the data set's field `name` (compared without regard to case);
  // false when the data set has no such field.
  virtual bool FieldInfo(const std::string& name, TFieldType& type, int& size) const = 0;
  // The grid's visible columns, in their order.
  virtual std::vector<TImportColumn> VisibleColumns() const = 0;
  // The grid column that shows field `name` with its caption; Index −1 when none does.
  virtual TImportColumn ColumnOfField(const std::string& name) const = 0;
};

}  // namespace qv
