/*
 * Reads a data file into a table of texts, ties the names in its first record to the grid's fields
 * and columns, and checks the cells against the field types. The base class runs the whole parse:
 * header, records, then validation; the text and CSV classes supply how a field is read, where the
 * file ends and how blank lines are skipped. Their reader exists only while ParseStream runs, so
 * parsing has to enter through it. Bad cells are marked inside the table and messages go to the
 * error list, while callbacks carry status, progress and the wish to cancel. Refused kinds answer
 * with an error alone.
 */
#include "reports/import/import_data_parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/rtl/date_format.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"
#include "reports/import/import_date.h"

namespace qv {

namespace {

const std::string kEmptyText;

// The records read before the parser judges how many the file holds.
constexpr int kRecordsToJudge = 256;

// The type texts by field type code; a trailing " (" means the size follows.
struct TTypeText {
  int Code;
  const char* Text;
  bool WithSize;
};
constexpr TTypeText kTypeTexts[] = {
    {ftUnknown, "Unknown", false},   {ftString, "String", true},
    {ftSmallint, "Smallint", false}, {ftInteger, "Integer", false},
    {ftWord, "Word", false},         {ftBoolean, "Boolean", false},
    {ftFloat, "Float", false},       {ftCurrency, "Currency", false},
    {ftBCD, "BCD", false},           {ftDate, "Date", false},
    {ftTime, "Time", false},         {ftDateTime, "DateTime", false},
    {ftBytes, "Bytes", true},        {ftVarBytes, "VarBytes", true},
    {ftAutoInc, "AutoInc", false},   {ftBlob, "BLOB", true},
    {ftMemo, "Memo", true},          {ftGraphic, "Graphic", true},
    {ftFmtMemo, "FmtMemo", true},    {ftParadoxOle, "ParadoxOLE", true},
    {ftDBaseOle, "DBaseOLE", true},  {ftTypedBinary, "TypedBinary", true},
    {ftCursor, "Cursor", false},     {ftOraBlob, "OraBlob", true},
    {ftOraClob, "OraClob", true},
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A number in the settings' format: optional sign, digits with one decimal separator, an
// optional exponent, blanks around it.
bool TryLocaleFloat(std::string_view text, const TFormatSettings& settings, double& value) {
  std::string_view s = TrimBlanks(text);
  // The text is rebuilt for std::from_chars, which knows only a point as separator and takes no
  // leading plus: with a comma as DecimalSeparator, "+1,5" becomes "1.5". A thousands separator
  // falls to the last branch and fails.
  std::string plain;
  plain.reserve(s.size());
  bool digits = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      plain.push_back(c);
    } else if (c == settings.DecimalSeparator) {
      plain.push_back('.');
    } else if (c == '+' || c == '-') {
      // Signs only in front of the number or of its exponent.
      if (i > 0 && s[i - 1] != 'e' && s[i - 1] != 'E') return false;
      if (c == '-') plain.push_back(c);
    } else if ((c == 'e' || c == 'E') && digits) {
      plain.push_back('e');
    } else {
      return false;
    }
  }
  if (!digits) return false;
  // from_chars stops at the first character it cannot use, so the end is compared too: "1.2.3"
  // stops at the second point and fails, as does "1e" without exponent digits.
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  return error == std::errc() && end == plain.data() + plain.size() && std::isfinite(value);
}

double LocaleFloat(std::string_view text, const TFormatSettings& settings) {
  double value = 0;
  if (!TryLocaleFloat(text, settings, value)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  }
  return value;
}

// A time in the settings' format: hour and minute, optionally seconds and milliseconds, and
// an AM or PM marker after it.
bool TryLocaleTime(std::string_view text, const TFormatSettings& settings, TDateTime& value) {
  std::string_view s = TrimBlanks(text);
  int half = 0;  // 1 AM, 2 PM
  const auto ends_with = [&s](std::string_view marker) {
    return !marker.empty() && s.size() >= marker.size() && SameText(s.substr(s.size() - marker.size()), marker);
  };
  for (const auto& [marker, code] :
       {std::pair<std::string_view, int>{settings.TimeAMString, 1}, {settings.TimePMString, 2}, {"AM", 1}, {"PM", 2}}) {
    if (ends_with(marker)) {
      s = TrimBlanks(s.substr(0, s.size() - marker.size()));
      half = code;
      break;
    }
  }
  std::size_t pos = 0;
  // Takes at most four digits, so out cannot overflow; a fifth digit is left standing and makes
  // the next scan or the final length check fail.
  const auto number = [&s, &pos](int& out) {
    const std::size_t start = pos;
    out = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 4) out = out * 10 + (s[pos++] - '0');
    return pos > start;
  };
  const auto scan = [&s, &pos](char c) {
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  };
  int hour = 0;
  int minute = 0;
  int second = 0;
  int msec = 0;
  if (!number(hour) || !scan(settings.TimeSeparator) || !number(minute)) return false;
  if (scan(settings.TimeSeparator)) {
    if (!number(second)) return false;
    if (scan(settings.DecimalSeparator) && !number(msec)) return false;
  }
  if (pos != s.size()) return false;
  if (half != 0) {
    // With a marker the hour must be 1 to 12. 12:15 AM becomes 0:15, 12:15 PM goes through 0 back
    // to 12:15, and 1:05 PM becomes 13:05.
    if (hour == 0 || hour > 12) return false;
    if (hour == 12) hour = 0;
    if (half == 2) hour += 12;
  }
  return TryEncodeTime(hour, minute, second, msec, value);
}

// The picture with every year of two digits ("yy") widened to four, so that a date written
// back keeps its century. Quoted text stays as it is.
std::string FourDigitYears(std::string_view picture) {
  std::string out;
  out.reserve(picture.size() + 2);
  char quote = 0;
  for (std::size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      out.push_back(c);
      ++i;
    } else if (c == '"' || c == '\'') {
      quote = c;
      out.push_back(c);
      ++i;
    } else if (c == 'y' || c == 'Y') {
      std::size_t run = 0;
      while (i < picture.size() && (picture[i] == 'y' || picture[i] == 'Y')) ++run, ++i;
      // A run shorter than four is filled up and a longer one keeps its length: M/d/yy becomes
      // M/d/yyyy.
      out.append(std::max<std::size_t>(run, 4), 'y');
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TImportReviewTable

void TImportReviewTable::SetRowCount(int rows) {
  // Growing only moves the limit that SetCell checks; cells are stored once a row is written.
  // Shrinking drops the stored rows past the new end, though their texts stay in the buffer.
  rows_ = std::max(rows, 0);
  if (stored_rows_ > rows_) {
    stored_rows_ = rows_;
    cells_.resize(static_cast<std::size_t>(stored_rows_) * static_cast<std::size_t>(cols_));
  }
}

void TImportReviewTable::SetColCount(int cols) {
  cols = std::max(cols, 0);
  if (cols == cols_) return;
  // Cells lie row after row, so another width shifts every row but row 0: with 3 columns row 2
  // starts at cell 6, with 5 at cell 10. Only offsets and lengths are copied; the texts stay where
  // they are.
  std::vector<TCellText> cells(static_cast<std::size_t>(stored_rows_) * static_cast<std::size_t>(cols));
  const int kept = std::min(cols, cols_);
  for (int row = 0; row < stored_rows_; ++row) {
    for (int col = 0; col < kept; ++col) {
      cells[static_cast<std::size_t>(row) * cols + col] = cells_[static_cast<std::size_t>(row) * cols_ + col];
    }
  }
  cells_ = std::move(cells);
  cols_ = cols;
}

// The view points into text_, and the next SetCell may move that buffer, so a caller that writes
// must copy the text first. A row counted but not stored yet reads as empty, like a position
// outside the table.
std::string_view TImportReviewTable::Cell(int col, int row) const {
  if (row < 0 || row >= stored_rows_ || col < 0 || col >= cols_) return {};
  const TCellText& cell =
      cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(col)];
  return std::string_view(text_).substr(cell.Offset, cell.Length);
}

void TImportReviewTable::SetCell(int col, int row, std::string_view text) {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return;
  if (row >= stored_rows_) {
    stored_rows_ = row + 1;
    cells_.resize(static_cast<std::size_t>(stored_rows_) * static_cast<std::size_t>(cols_));
  }
  TCellText& cell =
      cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(col)];
  // A text replaced stays behind in the buffer: cells are rewritten only by the checks, once.
  cell.Offset = text_.size();
  cell.Length = text.size();
  text_.append(text);
}

void TImportReviewTable::Reserve(int rows, std::int64_t bytes) {
  IgnoreFailure("the table grows as it needs without the room asked for", [&] {
    cells_.reserve(static_cast<std::size_t>(std::max(rows, 0)) * static_cast<std::size_t>(cols_));
    text_.reserve(static_cast<std::size_t>(std::max<std::int64_t>(bytes, 0)));
  });
}

// ---------------------------------------------------------------------------------------------
// TImportDataParser

TImportDataParser::TImportDataParser(std::string file_name, const IImportTarget& target)
    : file_name_(std::move(file_name)), target_(target) {
  review_.SetRowCount(4);
  review_.SetColCount(2);
}

TImportDataParser::~TImportDataParser() = default;

// A size is shown just for the kinds flagged in the table, as in "String (30)". "Missing" is more
// than a label: MapColumn tests for that very text to list its error.
void TImportDataParser::DescribeFieldType(const std::string& name, TFieldType& type, int& size, std::string& text) {
  if (!target_.FieldInfo(name, type, size)) {
    type = ftUnknown;
    size = 0;
    text = "Missing";
    return;
  }
  for (const TTypeText& entry : kTypeTexts) {
    if (entry.Code == type) {
      text = entry.Text;
      if (entry.WithSize) text += " (" + std::to_string(size) + ")";
      return;
    }
  }
  text = "???";
}

void TImportDataParser::MapColumn(const std::string& name, int& column, std::string& field_name, std::string& caption,
                                  TFieldType& type, int& size, std::string& type_text) {
  TFieldType found_type = ftUnknown;
  int found_size = 0;
  // The name is tried as a field first, and captions are searched just when no such field exists,
  // so a caption equal to some field's name cannot take that field's place.
  const bool is_field = target_.FieldInfo(name, found_type, found_size);
  // The display form: CaseNumber, Case_Number and case-number read "Case Number".
  std::string display;
  display.reserve(name.size() + 4);
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // A blank goes in only between a small letter and a capital, so "IDNumber" stays whole while
    // "CaseNumber" is split.
    if (c >= 'A' && c <= 'Z' && i > 0 && name[i - 1] >= 'a' && name[i - 1] <= 'z') display.push_back(' ');
    display.push_back(c == '_' || c == '-' ? ' ' : c);
  }
  // A negative index means that no visible column was found; a field without one is still typed
  // and checked, with the display form as its caption.
  column = -1;
  field_name = name;
  caption = display;
  if (is_field) {
    const TImportColumn shown = target_.ColumnOfField(name);
    column = shown.Index;
    if (shown.Index >= 0) caption = shown.Caption;
  } else {
    for (const TImportColumn& visible : target_.VisibleColumns()) {
      if (SameText(visible.Caption, display) || SameText(visible.Caption, name)) {
        column = visible.Index;
        caption = visible.Caption;
        field_name = visible.FieldName;
        break;
      }
    }
  }
  DescribeFieldType(field_name, type, size, type_text);
  if (type_text == "Missing") {
    AddError("Cannot determine data format for column " + name + ". Column is missing from the grid.");
  }
}

bool TImportDataParser::CancelRequested() {
  // Once it is yes, the answer sticks and the callback is not asked again; Parse sets it back at
  // its start.
  if (!cancelled_ && CancelQuery) cancelled_ = CancelQuery();
  return cancelled_;
}

void TImportDataParser::ShowStatus(const std::string& text) {
  if (StatusTarget) StatusTarget(text);
}

bool TImportDataParser::ReadRecord(std::vector<std::string>& fields) {
  if (Eof()) {
    fields.clear();
    return false;
  }
  // The list's texts are reused from record to record.
  std::size_t count = 0;
  bool end_of_record = false;
  while (!end_of_record) {
    // ReadField must fill its text afresh, since the strings may still hold the previous record;
    // the resize below drops fields left over from a longer one.
    if (count == fields.size()) fields.emplace_back();
    ReadField(fields[count++], end_of_record);
  }
  fields.resize(count);
  // Skipping blank lines here, after the record, lets the Eof test of the next call see the end of
  // a file that closes with empty lines.
  AfterRecord();
  return true;
}

void TImportDataParser::AddHeader(const std::vector<std::string>& names) {
  review_.SetColCount(static_cast<int>(names.size()) + TImportReviewTable::kFixedCols);
  for (std::size_t i = 0; i < names.size(); ++i) {
    int column = -1;
    std::string field_name;
    std::string caption;
    TFieldType type = ftUnknown;
    int size = 0;
    std::string type_text;
    MapColumn(names[i], column, field_name, caption, type, size, type_text);
    const int col = static_cast<int>(i) + 1;
    review_.SetCell(col, 0, caption);
    review_.SetCell(col, 1, field_name);
    review_.SetCell(col, 2, type_text);
    // Whatever MapColumn finds, one entry goes into each of the three lists, so that index i there
    // matches review column i + 1.
    types_.push_back(type);
    sizes_.push_back(size);
    columns_.push_back(column);
  }
}

void TImportDataParser::AddRow(const std::vector<std::string>& fields) {
  // Counted first, so the first record gets number 1 and lands in the row right after the fixed
  // ones. Column 0 holds that number, and field i goes to column i + 1.
  ++record_count_;
  const int row = record_count_ - 1 + TImportReviewTable::kFixedRows;
  if (row >= review_.RowCount()) review_.SetRowCount(record_count_ * 2 + TImportReviewTable::kFixedRows);
  if (static_cast<int>(fields.size()) + 1 > review_.ColCount())
    review_.SetColCount(static_cast<int>(fields.size()) + 1);
  review_.SetCell(0, row, std::to_string(record_count_));
  for (std::size_t i = 0; i < fields.size(); ++i) review_.SetCell(static_cast<int>(i) + 1, row, fields[i]);
}

// Three outcomes: a raise means a bad cell, true means that rewritten holds a replacement text,
// false means that the cell stands as read. Kinds without a case of their own, such as memos, pass
// unchecked.
bool TImportDataParser::CheckCell(int col, std::string_view text, std::string& rewritten) {
  const std::size_t index = static_cast<std::size_t>(col - 1);
  const TFieldType type = index < types_.size() ? types_[index] : ftUnknown;
  const int size = index < sizes_.size() ? sizes_[index] : 0;
  const auto bad = [text](const char* what) { return EBadCellException(std::string(text) + what); };
  switch (type) {
    case ftUnknown:
      // MapColumn has already listed a missing column once, so this error marks the cell without a
      // message: 500 records do not give 500 lines.
      throw EDontListErrorException("Column " + std::string(review_.Cell(col, 1)) + " is not found in the dataset.");
    // Bytes are compared first as the cheap test, then characters: "naïve" takes 6 bytes but
    // counts 5 characters and fits a size of 5.
    case ftString:
      // A text of no more bytes than the size has no more characters either.
      if (text.size() > static_cast<std::size_t>(std::max(size, 0)) &&
          Utf8CharCount(text) > static_cast<std::size_t>(std::max(size, 0))) {
        throw EBadCellException("String exceeds max length of field (" + std::to_string(size) + ")");
      }
      break;
    case ftSmallint: {
      const int value = StrToInt(text);
      if (value < -32767 || value > 32767) throw bad(" is not a valid smallint");
      break;
    }
    case ftInteger: (void)StrToInt(text); break;
    case ftWord: {
      const int value = StrToInt(text);
      if (value < 0 || value > 65535) throw bad(" is not a valid word");
      break;
    }
    case ftBoolean:
      if (!SameText(text, "True") && !SameText(text, "False")) {
        throw bad(" is not a valid boolean value");
      }
      break;
    case ftFloat:
    case ftBCD: (void)LocaleFloat(text, FormatSettings()); break;
    case ftCurrency: {
      const double value = LocaleFloat(text, FormatSettings());
      // The range of the currency type: 64-bit integers of ten-thousandths.
      if (std::fabs(value) > 922337203685477.5807)
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
      break;
    }
    case ftDate:
      if (ParseImportDate(text) == kInvalidImportDate) throw bad(" is not a valid date");
      break;
    case ftTime: {
      TDateTime value = 0;
      if (!TryLocaleTime(text, FormatSettings(), value))
        throw EConvertError("'" + std::string(text) + "' is not a valid time");
      break;
    }
    case ftDateTime: {
      const TDateTime value = ParseImportDate(text);
      if (value == kInvalidImportDate) throw bad(" is not a valid datetime");
      const TFormatSettings& settings = FormatSettings();
      // The check also normalises: whatever order the file wrote its date in, the cell goes on in
      // the settings' short date format. ftDate cells, by contrast, keep their text.
      rewritten = FormatDateTime(FourDigitYears(settings.ShortDateFormat), value, settings);
      return true;
    }
    default: break;
  }
  return false;
}

// Marks a bad cell in place and goes on, so one pass covers the whole table. False means
// cancelled; true says just that the rows were gone through, not that their cells are good.
bool TImportDataParser::Validate() {
  const int data_rows = review_.RowCount() - TImportReviewTable::kFixedRows;
  std::string rewritten;
  for (int row = TImportReviewTable::kFixedRows; row < review_.RowCount(); ++row) {
    for (int col = TImportReviewTable::kFixedCols; col < review_.ColCount(); ++col) {
      const std::string_view cell = review_.Cell(col, row);
      if (cell.empty()) continue;
      std::string message;
      bool listed = true;
      try {
        if (CheckCell(col, cell, rewritten)) review_.SetCell(col, row, rewritten);
        continue;
      } catch (const EDontListErrorException&) {
        listed = false;
      } catch (const Exception& e) {
        message = e.Message();
      }
      // The text is copied behind the marker before SetCell runs, because cell is a view into the
      // very buffer that SetCell appends to.
      review_.SetCell(col, row, kBadCellMarker + std::string(cell));
      if (!listed) continue;
      std::string column(review_.Cell(col, 0));
      if (column.empty()) column = review_.Cell(col, 1);
      if (column.empty()) column = "Unknown Column";
      AddError("[Column " + column + " at record " + std::to_string(row - TImportReviewTable::kFixedRows + 1) + "] " +
               message);
    }
    const int done = row - TImportReviewTable::kFixedRows + 1;
    if (CheckProgress) CheckProgress(done, data_rows);
    if (row % 10 == 0) ShowStatus("Checking record " + std::to_string(row) + ".");
    if (CancelRequested()) return false;
  }
  return true;
}

bool TImportDataParser::Parse() {
  review_.SetRowCount(TImportReviewTable::kFixedRows + 64);
  record_count_ = 0;
  types_.clear();
  sizes_.clear();
  columns_.clear();
  errors_.clear();
  cancelled_ = false;

  // Hides the panel on each way out, a raise included. A failure of the callback is swallowed,
  // because an exception leaving this destructor would end the program.
  struct TPanelGuard {
    TImportDataParser& Parser;
    bool Shown = false;
    ~TPanelGuard() {
      if (Shown && Parser.CancelPanel)
        IgnoreFailure("the parse's own outcome stands", [this] { Parser.CancelPanel(false); });
    }
  } panel{*this};

  std::vector<std::string> fields;
  ReadRecord(fields);
  // The raw count is kept beside the trimmed one: a header "Name,Age,," has 4 fields but 2
  // columns. A record "Ann,30,," then matches and is cut to 2, whereas "Ann,30" counts as varying.
  const std::size_t header_raw = fields.size();
  while (!fields.empty() && fields.back().empty()) fields.pop_back();
  const std::size_t columns = fields.size();
  AddHeader(fields);

  bool consistent = true;
  while (!CancelRequested() && ReadRecord(fields)) {
    // A line without any text is a blank line, not a record.
    if (fields.empty() || (fields.size() == 1 && fields[0].empty())) continue;
    // A deviation does not end the loop, so the records still reach the review table, and the
    // message comes after it.
    if (fields.size() != header_raw) consistent = false;
    if (fields.size() > columns) fields.resize(columns);
    AddRow(fields);
    if (record_count_ == 1 && CancelPanel) {
      CancelPanel(true);
      panel.Shown = true;
    }
    if (record_count_ % 10 == 0) ShowStatus("Reading record " + std::to_string(record_count_) + ".");
    // By now there is a sample to judge by. The upper limit on expected keeps the addition of an
    // eighth within int, and an estimate of 0 asks for nothing.
    if (record_count_ == kRecordsToJudge) {
      const std::int64_t expected = ExpectedRecords();
      if (expected > record_count_ && expected < std::numeric_limits<int>::max() / 2) {
        review_.Reserve(static_cast<int>(expected + expected / 8) + TImportReviewTable::kFixedRows, ExpectedBytes());
      }
    }
  }
  // Cuts the room AddRow made in advance, so that Validate walks over real records only and
  // reports progress against their number.
  review_.SetRowCount(record_count_ + TImportReviewTable::kFixedRows);

  // Both outcomes skip Validate; with fields out of step, its messages would blame the wrong
  // columns. When both apply, only the varying count is listed.
  if (!consistent) {
    if (columns == 1) {
      AddError("Found only one column on first record. Did you forget to set Check First Line?");
    } else {
      AddError(
          "There was a varying number of fields for some records. Is the Field Delimiter correct? Or maybe the "
          "delimiter exists in certain fields (like memos) as regular characters.");
    }
    return false;
  }
  if (cancelled_) {
    AddError("The import was stopped due to user request.");
    return false;
  }
  return Validate();
}

// ---------------------------------------------------------------------------------------------
// TTextDataParser

TTextDataParser::TTextDataParser(std::string file_name, const IImportTarget& target, std::string field_delimiter,
                                 std::string record_delimiter, std::string first_line)
    : TImportDataParser(std::move(file_name), target),
      field_delimiter_(std::move(field_delimiter)),
      record_delimiter_(std::move(record_delimiter)),
      first_line_(std::move(first_line)) {}

bool TTextDataParser::AtRecordDelimiter() { return reader_ == nullptr || reader_->AtRecordDelimiter(); }

bool TTextDataParser::Eof() { return reader_ == nullptr || reader_->Eof(); }

void TTextDataParser::ReadField(std::string& text, bool& end_of_record) {
  // Without a reader, an empty field that also ends the record is answered, so that ReadRecord's
  // loop finishes.
  if (reader_ == nullptr) {
    text.clear();
    end_of_record = true;
    return;
  }
  reader_->ReadField(text, end_of_record);
}

void TTextDataParser::AfterRecord() {
  if (reader_ != nullptr) reader_->SkipBlankLines();
}

std::int64_t TTextDataParser::ExpectedBytes() const { return reader_ == nullptr ? 0 : reader_->StreamSize(); }

std::int64_t TTextDataParser::ExpectedRecords() const {
  if (reader_ == nullptr || reader_->Consumed() <= 0) return 0;
  // Not more cells than would take eight times the file's bytes.
  const std::int64_t size = reader_->StreamSize();
  const std::int64_t cells = std::max<std::int64_t>(Review().ColCount(), 1);
  const std::int64_t limit = size * 8 / 32 / cells;
  // What was read so far is scaled up to the file: 1,000,000 bytes with 25,600 consumed after 256
  // records give 39 * 256 = 9984. The division drops its remainder first, so the estimate leans
  // low, which the extra eighth in Parse offsets in part.
  return std::min(limit, size / reader_->Consumed() * RecordCount());
}

bool TTextDataParser::Parse() {
  // Others may read the file meanwhile but not write it. The stream outlives the reader, which
  // ParseStream drops before it returns.
  TFileStream stream(FileName(), fmOpenRead | fmShareDenyWrite);
  return ParseStream(stream);
}

bool TTextDataParser::ParseStream(TStream& stream) {
  struct TReaderGuard {
    std::unique_ptr<TTextReader>& Reader;
    ~TReaderGuard() { Reader.reset(); }
  } guard{reader_};
  reader_ = std::make_unique<TTextReader>(stream, BlockSize);
  reader_->FieldDelimiter = field_delimiter_;
  reader_->RecordDelimiter = record_delimiter_;
  reader_->Progress = ReadProgress();
  // The messages of an earlier parse go: each parse lists its own.
  ClearErrors();
  // The check consumes the line, so the header is read from the next one. An empty first_line_
  // skips the check, and the first line is then the header itself.
  if (!first_line_.empty() && reader_->ReadLine() != first_line_) {
    AddError("First line does not match specification.");
    return false;
  }
  return TImportDataParser::Parse();
}

// ---------------------------------------------------------------------------------------------
// TCSVDataParser

TCSVDataParser::TCSVDataParser(std::string file_name, const IImportTarget& target)
    : TImportDataParser(std::move(file_name), target) {}

bool TCSVDataParser::Next(char& c) { return reader_ != nullptr && reader_->ReadBytes(&c, 1) == 1; }

bool TCSVDataParser::Peek(char& c) {
  if (!Next(c)) return false;
  reader_->Unread(1);
  return true;
}

bool TCSVDataParser::AtRecordDelimiter() {
  if (reader_ == nullptr) return true;
  char pair[2];
  // True also takes the delimiter out of the stream, while false puts back what was read. For a
  // lone LF the byte read ahead goes back, which is got - 1.
  const std::int64_t got = reader_->ReadBytes(pair, 2);
  if (got == 0) return true;
  if (pair[0] == '\n') {
    reader_->Unread(got - 1);
    return true;
  }
  if (got == 2 && pair[0] == '\r' && pair[1] == '\n') return true;
  reader_->Unread(got);
  return false;
}

bool TCSVDataParser::Eof() { return reader_ == nullptr || reader_->Eof(); }

void TCSVDataParser::ReadField(std::string& text, bool& end_of_record) {
  text.clear();
  end_of_record = true;
  char c = 0;
  bool quoted = false;
  for (;;) {
    if (!Next(c)) break;  // the end of the file ends the field and the record
    // A quote may open and close anywhere in a field, and between quotes commas and line ends are
    // plain text. The input "a ""b"", c",d gives the field a "b", c and then d.
    if (quoted) {
      if (c != '"') {
        text.push_back(c);
        continue;
      }
      char next = 0;
      if (Peek(next) && next == '"') {
        Next(next);
        text.push_back('"');
      } else {
        quoted = false;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      // Only a comma leaves the record open, so a line that ends in a comma yields one more, empty
      // field.
      end_of_record = false;
      break;
    } else if (c == '\n') {
      break;
    } else if (c == '\r') {
      char next = 0;
      if (Peek(next) && next == '\n') {
        Next(next);
        break;
      }
      text.push_back(c);
    } else {
      text.push_back(c);
    }
  }
  TrimImportText(text);
}

void TCSVDataParser::AfterRecord() {
  // Blank lines, ended by CR LF or LF.
  char c = 0;
  while (Next(c)) {
    if (c == '\n') continue;
    if (c == '\r') {
      char next = 0;
      if (Peek(next) && next == '\n') {
        Next(next);
        continue;
      }
    }
    // Peek has already put its own byte back, so this returns just the first byte that is not part
    // of a blank line, a lone CR included.
    reader_->Unread(1);
    return;
  }
}

bool TCSVDataParser::Parse() {
  TFileStream stream(FileName(), fmOpenRead | fmShareDenyWrite);
  return ParseStream(stream);
}

bool TCSVDataParser::ParseStream(TStream& stream) {
  struct TReaderGuard {
    std::unique_ptr<TTextReader>& Reader;
    ~TReaderGuard() { Reader.reset(); }
  } guard{reader_};
  reader_ = std::make_unique<TTextReader>(stream, 64 * 1024);
  reader_->Progress = ReadProgress();
  return TImportDataParser::Parse();
}

// ---------------------------------------------------------------------------------------------
// Refused kinds

TRefusedDataParser::TRefusedDataParser(std::string file_name, const IImportTarget& target, std::string kind)
    : TImportDataParser(std::move(file_name), target), kind_(std::move(kind)) {}

void TRefusedDataParser::ReadField(std::string& text, bool& end_of_record) {
  text.clear();
  end_of_record = true;
}

// The file is not opened at all: the table shrinks to its fixed rows, one error names the formats
// to use instead, and the answer is that of a failed parse.
bool TRefusedDataParser::Parse() {
  Review().SetRowCount(TImportReviewTable::kFixedRows);
  ClearErrors();
  AddError("Cannot import " + FileName() + ": " + kind_ +
           " files cannot be read. Save the data as a text (TXT) or CSV file and import that file.");
  return false;
}

TExcelDataParser::TExcelDataParser(std::string file_name, const IImportTarget& target)
    : TRefusedDataParser(std::move(file_name), target, "Excel (XLS)") {}

TDBFDataParser::TDBFDataParser(std::string file_name, const IImportTarget& target)
    : TRefusedDataParser(std::move(file_name), target, "dBASE (DBF)") {}

}  // namespace qv
