#pragma once
// The saved query that search definitions build: the grids' query list (TQueryList) behind the
// ISavedQuery face of the component classes, and its installation as the process's maker.

#include <memory>
#include <string>

#include "config/component_classes.h"
#include "foundation/query_list.h"

namespace qv {

class TQueryListSavedQuery : public ISavedQuery {
public:
  // Reads `text` in either text form (a leading "|" selects pipe mode) or the XML form; a text
  // that does not parse raises and leaves the list as it was.
  void SetText(const std::string& text) override;
  int Count() const override { return list_->Count(); }
  // A criterion whose value is "?" and that names no grid.
  bool IsPlaceholder(int index) const override;
  void SetValue(int index, const std::string& value) override;
  void Delete(int index) override;
  // A criterion of `table` (the grid name, empty for the header grid) on `column` as given;
  // `kind` is its query mode, 0 the ordinary "equal to" (mode 1), 129 the table's row item.
  void Add(const std::string& table, const std::string& column, const std::string& value, int kind) override;
  std::string GetText(int kind) const override { return list_->GetText(kind); }

private:
  std::unique_ptr<TQueryList> list_ = std::make_unique<TQueryList>();
};

// Makes the saved queries of search definitions query lists; returns the maker installed before.
TSavedQueryFactory InstallSavedQueries();

}  // namespace qv
