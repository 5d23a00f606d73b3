#pragma once
// The import parsers: they read one data file into a review table of texts, match the file's
// column names to the columns of the target grid, and check every cell against the type of
// the field behind it before anything is written.
//
// Review table: fixed row 0 holds the target column's caption, row 1 the field name, row 2
// the type text; fixed column 0 holds the 1-based record number; the other cells hold the
// field texts. A cell whose check failed holds "!**!" followed by its text.
//
// TTextDataParser reads delimited text (TXT, DAT): an optional first line, a header of
// column names, data records; no quoting. TCSVDataParser reads comma-separated values with
// double-quoted fields. Excel and dBASE files are not read: their parsers refuse the file
// with an error line.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbengine/field_type.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "reports/import/import_target.h"
#include "reports/import/text_reader.h"

namespace qv {

// A cell failed its check; the message goes to the error list.
QV_DECLARE_EXCEPTION(EBadCellException, Exception);
// A cell failed its check; it is marked, but no line goes to the error list.
QV_DECLARE_EXCEPTION(EDontListErrorException, EBadCellException);

// The marker of a cell that failed its check.
inline constexpr const char* kBadCellMarker = "!**!";

// A table of texts with three fixed rows and one fixed column. The texts are kept one after
// the other in one buffer, so that a large file's cells cost no allocation each.
class TImportReviewTable {
public:
  static constexpr int kFixedRows = 3;
  static constexpr int kFixedCols = 1;

  int RowCount() const { return rows_; }
  int ColCount() const { return cols_; }
  // New cells are empty; cells cut off are gone.
  void SetRowCount(int rows);
  void SetColCount(int cols);
  // Empty outside the table; valid until the table changes.
  std::string_view Cell(int col, int row) const;
  // Ignored outside the table.
  void SetCell(int col, int row, std::string_view text);
  // Room for `rows` rows of the present columns and `bytes` bytes of text, so that a large
  // file is not copied as the table grows; a request that cannot be served is dropped.
  void Reserve(int rows, std::int64_t bytes);

private:
  struct TCellText {
    std::uint64_t Offset = 0;
    std::uint64_t Length = 0;
  };
  // Row by row, ColCount() cells each, for the rows up to the last one written; the rows
  // after it are empty and take no memory.
  std::vector<TCellText> cells_;
  std::string text_;
  int stored_rows_ = 0;
  int rows_ = 0;
  int cols_ = 0;
};

// The base of the parsers.
class TImportDataParser {
public:
  // Sets the review table to 4 rows and 2 columns. The target must outlive the parser.
  TImportDataParser(std::string file_name, const IImportTarget& target);
  virtual ~TImportDataParser();
  TImportDataParser(const TImportDataParser&) = delete;
  TImportDataParser& operator=(const TImportDataParser&) = delete;

  // Type code, size and type text of the target's field `name` ("String (30)", "Missing").
  virtual void DescribeFieldType(const std::string& name, TFieldType& type, int& size, std::string& text);
  // Matches file column `name` to a target column: its grid column (−1 for none), field
  // name, caption and type.
  virtual void MapColumn(const std::string& name, int& column, std::string& field_name, std::string& caption,
                         TFieldType& type, int& size, std::string& type_text);
  virtual bool AtRecordDelimiter() = 0;
  virtual bool Eof() = 0;
  // The next field; `end_of_record` tells whether it ended its record.
  virtual void ReadField(std::string& text, bool& end_of_record) = 0;
  // Checks every data cell; false when cancelled.
  virtual bool Validate();
  // Runs after each record was read (the text kind skips blank lines here).
  virtual void AfterRecord() {}
  // Reads and checks the file; whether it may be imported. Errors are in ErrorList().
  virtual bool Parse();

  void SetReadProgress(std::function<void(std::int64_t, std::int64_t)> callback) {
    read_progress_ = std::move(callback);
  }
  // The next record's fields; false with an empty list at the end of the file.
  bool ReadRecord(std::vector<std::string>& fields);
  void AddHeader(const std::vector<std::string>& names);
  void AddRow(const std::vector<std::string>& fields);
  // Asks the cancel query once; stays true once the user asked to stop.
  bool CancelRequested();
  void ShowStatus(const std::string& text);

  // Called with (rows checked, data rows) after each row of Validate.
  std::function<void(int, int)> CheckProgress;
  // Answers true once the user asked to stop.
  std::function<bool()> CancelQuery;
  // Shows the parser's status texts ("Reading record 10.").
  std::function<void(const std::string&)> StatusTarget;
  // Called with true when the first data record is read (the wizard puts its "Cancel Import"
  // panel in the review grid's place) and with false when the parse ends.
  std::function<void(bool)> CancelPanel;

  const std::string& FileName() const { return file_name_; }
  const TImportReviewTable& Review() const { return review_; }
  TImportReviewTable& Review() { return review_; }
  const std::vector<std::string>& ErrorList() const { return errors_; }
  int RecordCount() const { return record_count_; }
  // Per file column: field type, field size and target grid column.
  const std::vector<TFieldType>& FieldTypes() const { return types_; }
  const std::vector<int>& FieldSizes() const { return sizes_; }
  const std::vector<int>& TargetColumns() const { return columns_; }

protected:
  std::function<void(std::int64_t, std::int64_t)>& ReadProgress() { return read_progress_; }
  void AddError(std::string text) { errors_.push_back(std::move(text)); }
  // The number of records the whole file likely holds, judged from what was read so far; 0
  // when unknown.
  virtual std::int64_t ExpectedRecords() const { return 0; }
  // The bytes of text the whole file likely holds; 0 when unknown.
  virtual std::int64_t ExpectedBytes() const { return 0; }

  void ClearErrors() { errors_.clear(); }
  // Checks one cell by the type of its column; raises EBadCellException, EDontListErrorException
  // or a conversion error, and may rewrite the cell.
  // A DateTime cell is rewritten into `rewritten` (true answered).
  bool CheckCell(int col, std::string_view text, std::string& rewritten);

private:
  std::string file_name_;
  const IImportTarget& target_;
  TImportReviewTable review_;
  std::vector<TFieldType> types_;
  std::vector<int> sizes_;
  std::vector<int> columns_;
  std::vector<std::string> errors_;
  int record_count_ = 0;
  bool cancelled_ = false;
  std::function<void(std::int64_t, std::int64_t)> read_progress_;
};

// Delimited text files (TXT, DAT).
class TTextDataParser : public TImportDataParser {
public:
  // The delimiters are decoded texts; an empty first line means no first-line check.
  TTextDataParser(std::string file_name, const IImportTarget& target, std::string field_delimiter,
                  std::string record_delimiter, std::string first_line = {});

  bool AtRecordDelimiter() override;
  bool Eof() override;
  void ReadField(std::string& text, bool& end_of_record) override;
  void AfterRecord() override;
  // Opens the file (its open error propagates), checks the first line and parses.
  bool Parse() override;
  // The same over a stream from its position.
  bool ParseStream(TStream& stream);

  // The block size of the reader.
  std::int64_t BlockSize = 64 * 1024;

protected:
  std::int64_t ExpectedRecords() const override;
  std::int64_t ExpectedBytes() const override;

private:
  std::string field_delimiter_;
  std::string record_delimiter_;
  std::string first_line_;
  std::unique_ptr<TTextReader> reader_;
};

// Comma-separated values: "," between fields, double-quoted fields (a doubled quote stands for
// one; delimiters and line breaks inside quotes are text), CR LF or LF after each record.
class TCSVDataParser : public TImportDataParser {
public:
  TCSVDataParser(std::string file_name, const IImportTarget& target);

  bool AtRecordDelimiter() override;
  bool Eof() override;
  void ReadField(std::string& text, bool& end_of_record) override;
  void AfterRecord() override;
  bool Parse() override;
  bool ParseStream(TStream& stream);

private:
  bool Next(char& c);
  bool Peek(char& c);
  std::unique_ptr<TTextReader> reader_;
};

// Files this program cannot read: Parse lists one error naming the file and fails.
class TRefusedDataParser : public TImportDataParser {
public:
  TRefusedDataParser(std::string file_name, const IImportTarget& target, std::string kind);

  bool AtRecordDelimiter() override { return false; }
  bool Eof() override { return true; }
  void ReadField(std::string& text, bool& end_of_record) override;
  bool Parse() override;

private:
  std::string kind_;
};

class TExcelDataParser : public TRefusedDataParser {
public:
  TExcelDataParser(std::string file_name, const IImportTarget& target);
};

class TDBFDataParser : public TRefusedDataParser {
public:
  TDBFDataParser(std::string file_name, const IImportTarget& target);
};

}  // namespace qv
