#pragma once
// TCSVFile: the in-memory table behind the scripts' CSVFile object. A header of field names and
// data rows, addressed by 1-based column and row numbers, written to a file as comma-separated
// lines (CR LF after each). It builds and writes files; it does not read them. Texts are
// written as their bytes (the program's texts are UTF-8).

#include <string>
#include <string_view>
#include <vector>

#include "platform/reflect/reflected.h"

namespace qv {

class TCSVFile : public TReflected {
  QV_PUBLISHED(TCSVFile, TReflected)

public:
  TCSVFile() = default;

  // The file Save writes; set by the owning CSVFile object.
  std::string FileName;

  // The 0-based position of the name among the header's fields (without regard to case), or
  // -1 when it is none.
  int FieldIndex(std::string_view name) const;
  void AddField(std::string_view name);
  // Appends a cell to row 1, making row 1 when there are no rows.
  void AddValue(std::string_view value);
  void AddFieldValue(std::string_view name, std::string_view value);
  // The header field of the 1-based column; empty beyond the header.
  std::string FieldName(int column) const;
  // The cell; empty when the row is beyond the rows, the column beyond the header or beyond a
  // shorter row. A column or row below 1 raises EListError.
  std::string GetCell(int column, int row) const;
  // Stores the cell, first growing the rows, the header and the row to reach it. A column or
  // row below 1 raises EListError.
  void SetCell(int column, int row, std::string_view value);
  // Creates or replaces FileName with the header line and one line per row; file errors name
  // the file.
  void Save() const;

  int FieldCount() const { return static_cast<int>(header_.size()); }
  int RowCount() const { return static_cast<int>(rows_.size()); }

  // The entries joined with ","; an entry holding a character from 1 to 32, a double quote or
  // a comma is put in double quotes (inner ones doubled); a list of one empty entry is "".
  static std::string CommaText(const std::vector<std::string>& entries);

private:
  std::vector<std::string> header_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace qv
