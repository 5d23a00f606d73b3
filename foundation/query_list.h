#pragma once
// TQueryList: a saved search of one notebook's grids (query-by-form criteria, sorts, total
// functions, column widths, comments and a page window) with its two text forms.
//
// The compact text form is a list of entries "grid.column=value", separated by "," or, when the
// text begins with "|", by "|":
//   Matters.Name=Smith           a criterion (query row 0, query mode 1)
//   Tab.Name(3)[2]=x             query mode 3 in query row 2
//   Name='a,b'                   a value in single or double quotes keeps separators and "="
//   ^Name  -Name  ^^Name  --Name an ascending / descending sort; doubled: the sort also groups
//   +Amount  +avg+Amount         a total function (sum unless named between two "+")
//   *page.Tab=20,10              the page window of a grid: offset, then limit
//   *note=text                   a comment
// The XML form is rooted at <SEARCH> with one <GRID Id="..."> per grid.
//
// Parsed items are only descriptions: their values reach the database as criteria of the
// query-by-form layer, which binds them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// One entry of a saved search. It is of exactly one kind, tested in the order Page, Comment,
// Layout, Function, Sort; with none of these flags it is a criterion, and a criterion without a
// column is a row item that carries only the query mode of its query row.
struct TQueryItem {
  bool Sort = false;
  bool GroupBy = false;
  bool Layout = false;
  bool Comment = false;
  bool Function = false;
  bool Page = false;
  std::string CommentName;
  std::string FunctionName;
  bool Ascending = false;
  std::string Column;
  // The simplified component name of a tab's grid; empty for the header grid.
  std::string Grid;
  std::int32_t Row = 0;
  std::int32_t Width = 0;
  // Page size; -1 means none.
  std::int32_t Limit = 0;
  std::int32_t Offset = 0;
  std::string Value;
  std::int32_t QueryMode = 0;

  bool IsCriterion() const { return !Page && !Comment && !Layout && !Function && !Sort; }

  // "grid.column" sets Column to the part after the first "." and Grid to the part before it;
  // a text without "." sets Column only.
  void SetQualifiedName(std::string_view name);
};

class TQueryList {
public:
  TQueryList() = default;
  TQueryList(const TQueryList&) = delete;
  TQueryList& operator=(const TQueryList&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  TQueryItem& Items(int index) const;
  TQueryItem& Add();
  // Removes and frees the item at `index` (out of range raises EListError).
  void Delete(int index);

  void AddSort(std::string_view grid, std::string_view qualified_column, bool ascending);
  void AddGroupSort(std::string_view grid, std::string_view qualified_column, bool ascending);
  void AddCriterion(std::string_view grid, std::string_view qualified_column, std::string_view value,
                    std::int32_t query_mode, std::int32_t row);

  // A text beginning with "<" is read as the XML form, any other as the text form. Failures
  // raise Exception (EConvertError for a number that is no integer) and give no list.
  static std::unique_ptr<TQueryList> Parse(std::string_view text);
  static std::unique_ptr<TQueryList> ParseText(std::string_view text);
  static std::unique_ptr<TQueryList> ParseXml(std::string_view text);

  // The text form: kind 0 joins entries with ",", kinds 1, 3 and 4 with "|" (1 and 4 put a
  // "|" in front, so that a reader takes the text in pipe mode; 3 leaves sorts out). Kind 2 is
  // the XML form.
  std::string GetText(int kind) const;
  std::string GetXml() const;

private:
  std::vector<std::unique_ptr<TQueryItem>> items_;
};

}  // namespace qv
