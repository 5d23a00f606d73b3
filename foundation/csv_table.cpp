#include "foundation/csv_table.h"

#include "platform/reflect/published.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

[[noreturn]] void IndexError(int index) { throw EListError("List index out of bounds (" + IntToStr(index) + ")"); }

bool NeedsQuotes(std::string_view entry) {
  for (unsigned char c : entry)
    if ((c >= 1 && c <= 32) || c == '"' || c == ',') return true;
  return false;
}

}  // namespace

QV_PUBLISH(TCSVFile) {}

int TCSVFile::FieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < header_.size(); ++i)
    if (SameText(header_[i], name)) return static_cast<int>(i);
  return -1;
}

void TCSVFile::AddField(std::string_view name) { header_.emplace_back(name); }

void TCSVFile::AddValue(std::string_view value) {
  if (rows_.empty()) rows_.emplace_back();
  rows_.front().emplace_back(value);
}

void TCSVFile::AddFieldValue(std::string_view name, std::string_view value) {
  AddField(name);
  AddValue(value);
}

std::string TCSVFile::FieldName(int column) const {
  if (column > FieldCount()) return {};
  if (column < 1) IndexError(column - 1);
  return header_[static_cast<std::size_t>(column - 1)];
}

std::string TCSVFile::GetCell(int column, int row) const {
  if (row < 1) IndexError(row - 1);
  if (column < 1) IndexError(column - 1);
  if (row > RowCount() || column > FieldCount()) return {};
  const std::vector<std::string>& cells = rows_[static_cast<std::size_t>(row - 1)];
  if (static_cast<std::size_t>(column) > cells.size()) return {};
  return cells[static_cast<std::size_t>(column - 1)];
}

void TCSVFile::SetCell(int column, int row, std::string_view value) {
  if (row < 1) IndexError(row - 1);
  if (column < 1) IndexError(column - 1);
  if (row > RowCount()) rows_.resize(static_cast<std::size_t>(row));
  if (column > FieldCount()) header_.resize(static_cast<std::size_t>(column));
  std::vector<std::string>& cells = rows_[static_cast<std::size_t>(row - 1)];
  if (static_cast<std::size_t>(column) > cells.size()) cells.resize(static_cast<std::size_t>(column));
  cells[static_cast<std::size_t>(column - 1)] = std::string(value);
}

std::string TCSVFile::CommaText(const std::vector<std::string>& entries) {
  if (entries.size() == 1 && entries.front().empty()) return "\"\"";
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) text += ',';
    const std::string& entry = entries[i];
    if (!NeedsQuotes(entry)) {
      text += entry;
      continue;
    }
    text += '"';
    for (char c : entry) {
      if (c == '"') text += '"';
      text += c;
    }
    text += '"';
  }
  return text;
}

void TCSVFile::Save() const {
  std::string bytes = CommaText(header_) + "\r\n";
  for (const std::vector<std::string>& row : rows_) bytes += CommaText(row) + "\r\n";
  TFileStream file(FileName, fmCreate);
  file.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

}  // namespace qv
