#include "config/saved_query.h"

namespace qv {

void TQueryListSavedQuery::SetText(const std::string& text) { list_ = TQueryList::Parse(text); }

bool TQueryListSavedQuery::IsPlaceholder(int index) const {
  const TQueryItem& item = list_->Items(index);
  return item.IsCriterion() && item.Value == "?" && item.Grid.empty();
}

void TQueryListSavedQuery::SetValue(int index, const std::string& value) { list_->Items(index).Value = value; }

void TQueryListSavedQuery::Delete(int index) { list_->Delete(index); }

void TQueryListSavedQuery::Add(const std::string& table, const std::string& column, const std::string& value,
                               int kind) {
  TQueryItem& item = list_->Add();
  item.Grid = table;
  item.Column = column;
  item.Value = value;
  item.QueryMode = kind == 0 ? 1 : kind;
}

TSavedQueryFactory InstallSavedQueries() {
  return SetSavedQueryFactory([] { return std::make_unique<TQueryListSavedQuery>(); });
}

}  // namespace qv
