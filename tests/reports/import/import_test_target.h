#pragma once
// A target grid for the import tests: the fields String(10), String(20), Smallint, Word,
// Boolean, Float, Date and DateTime, shown in that order; the first two are captioned
// "Case Number" and "Client Name".

#include <string>
#include <vector>

#include "reports/import/import_date.h"
#include "reports/import/import_target.h"

namespace qv::test {

class TImportTestTarget : public IImportTarget {
public:
  struct TField {
    std::string Name;
    TFieldType Type;
    int Size;
    std::string Caption;
  };

  TImportTestTarget();
  bool FieldInfo(const std::string& name, TFieldType& type, int& size) const override;
  std::vector<TImportColumn> VisibleColumns() const override;
  TImportColumn ColumnOfField(const std::string& name) const override;

  std::vector<TField> Fields;
};

// Puts the import date order back as it was, however the test ends.
class TImportDateOrderGuard {
public:
  TImportDateOrderGuard() : saved_(ImportDateOrder()) {}
  ~TImportDateOrderGuard() { SetImportDateOrder(saved_); }
  TImportDateOrderGuard(const TImportDateOrderGuard&) = delete;
  TImportDateOrderGuard& operator=(const TImportDateOrderGuard&) = delete;

private:
  TImportDateOrder saved_;
};

}  // namespace qv::test
