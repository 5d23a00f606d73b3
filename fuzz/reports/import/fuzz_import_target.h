#pragma once
// The target grid of the import fuzz targets: one field of each checked type, named by the
// type ("string", "smallint", ...), shown with the type as caption.

#include <string>
#include <vector>

#include "platform/rtl/text.h"
#include "reports/import/import_target.h"

namespace qv::fuzz {

class TFuzzImportTarget : public IImportTarget {
public:
  bool FieldInfo(const std::string& name, TFieldType& type, int& size) const override {
    for (const auto& field : kFields) {
      if (SameText(name, field.Name)) {
        type = field.Type;
        size = 8;
        return true;
      }
    }
    return false;
  }
  std::vector<TImportColumn> VisibleColumns() const override {
    std::vector<TImportColumn> columns;
    for (int i = 0; i < kCount; ++i) columns.push_back({i, std::string("Caption ") + kFields[i].Name, kFields[i].Name});
    return columns;
  }
  TImportColumn ColumnOfField(const std::string& name) const override {
    for (int i = 0; i < kCount; ++i) {
      if (SameText(name, kFields[i].Name)) return {i, kFields[i].Name, kFields[i].Name};
    }
    return {};
  }

private:
  struct TField {
    const char* Name;
    TFieldType Type;
  };
  static constexpr int kCount = 11;
  static constexpr TField kFields[kCount] = {
      {"string", ftString},   {"smallint", ftSmallint}, {"integer", ftInteger},   {"word", ftWord},
      {"boolean", ftBoolean}, {"float", ftFloat},       {"currency", ftCurrency}, {"bcd", ftBCD},
      {"date", ftDate},       {"time", ftTime},         {"datetime", ftDateTime},
  };
};

}  // namespace qv::fuzz
