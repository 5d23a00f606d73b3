#include "servers/qvlegalex/legalex_array.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/com/error_info.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "servers/qvlegalex/legalex_eng.h"

namespace qv::qvlegalex {

namespace {

constexpr const char* kSource = "qvlegalex.LegalExArray";

HRESULT Fail() { return HandleSafeCallException(kSource, ::qvlegalex_tlb::ILegalExArray::kIID); }

std::string FileError(const char* what, const std::string& path, int error) {
  return std::string(what) + " \"" + path + "\". " + std::strerror(error);
}

}  // namespace

std::vector<std::string> ReadRowFile(std::string_view bytes) {
  bytes = bytes.substr(0, std::min(bytes.size(), bytes.find('\0')));
  const std::string text = LegalexText(bytes);
  std::vector<std::string> rows;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", from);
    if (end == std::string::npos) {
      rows.push_back(text.substr(from));
      break;
    }
    rows.push_back(text.substr(from, end - from));
    from = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return rows;
}

int TLegalExArray::ResolveColumn(const Variant& column) const {
  if (column.IsString()) {
    const std::string_view name = column.StrView();
    for (const auto& [known, index] : names_)
      if (SameText(known, name)) return index;
    throw Exception("Column name " + std::string(name) + " undefined.");
  }
  return column.ToInt();
}

void TLegalExArray::CheckRow(std::int32_t row) const {
  if (row < 0) throw Exception("Invalid Row less than zero");
  if (row >= static_cast<std::int32_t>(rows_.size()))
    throw Exception("Invalid Row higher than " + IntToStr(static_cast<std::int64_t>(rows_.size()) - 1));
}

std::string TLegalExArray::Item(std::int32_t row, const Variant& column) const {
  // The column is resolved first, so an unknown name fails before a row out of range.
  const int index = ResolveColumn(column);
  if (row < 0) throw Exception("Invalid Row less than zero");
  if (index < 0) throw Exception("Invalid Column less than zero");
  CheckRow(row);
  std::vector<std::string> fields;
  SplitFields(rows_[static_cast<std::size_t>(row)], '\t', fields);
  return static_cast<std::size_t>(index) < fields.size() ? fields[static_cast<std::size_t>(index)] : std::string();
}

HRESULT TLegalExArray::get_Item(std::int32_t row, const Variant& column, BStr* value) {
  try {
    *value = BStr(Item(row, column));
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TLegalExArray::get_Count(std::int32_t* value) {
  *value = static_cast<std::int32_t>(rows_.size());
  return S_OK;
}

HRESULT TLegalExArray::Find(const Variant& search_col, const BStr& value, std::int32_t* index) {
  *index = -1;
  try {
    const int column = ResolveColumn(search_col);
    if (column < 0) throw Exception("Invalid SearchCol is less than zero");
    std::vector<std::string> fields;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
      SplitFields(rows_[row], '\t', fields);
      if (static_cast<std::size_t>(column) < fields.size() &&
          SameText(fields[static_cast<std::size_t>(column)], value)) {
        *index = static_cast<std::int32_t>(row);
        break;
      }
    }
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TLegalExArray::get_ColumnCount(std::int32_t row, std::int32_t* value) {
  try {
    CheckRow(row);
    std::vector<std::string> fields;
    SplitFields(rows_[static_cast<std::size_t>(row)], '\t', fields);
    *value = static_cast<std::int32_t>(fields.size());
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TLegalExArray::get_ItemAsInt(std::int32_t row, const Variant& column, std::int32_t* value) {
  try {
    *value = StrToInt(Item(row, column));
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TLegalExArray::get_ColumnName(std::int32_t column_index, BStr* value) {
  try {
    for (const auto& [name, index] : names_) {
      if (index == column_index) {
        *value = BStr(name);
        return S_OK;
      }
    }
    throw Exception("No name assigned to this column yet.");
  } catch (...) {
    return Fail();
  }
}

HRESULT TLegalExArray::put_ColumnName(std::int32_t column_index, const BStr& value) {
  try {
    const std::string name = value.str();
    auto at = std::lower_bound(names_.begin(), names_.end(), name, [](const auto& entry, const std::string& key) {
      return CompareText(entry.first, key) < 0;
    });
    if (at != names_.end() && SameText(at->first, name)) {
      if (at->second == column_index) return S_OK;
      throw Exception("Column " + IntToStr(at->second) + " is already defined as " + name);
    }
    names_.insert(at, {name, column_index});
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TLegalExArray::ClearColumnNames() {
  names_.clear();
  return S_OK;
}

HRESULT TLegalExArray::WriteToFile(const BStr& path) {
  try {
    const std::string file_name = path.str();
    std::FILE* file = std::fopen(file_name.c_str(), "wb");
    if (!file) throw Exception(FileError("Cannot create file", file_name, errno));
    bool written = true;
    for (const std::string& row : rows_) {
      written =
          written && std::fwrite(row.data(), 1, row.size(), file) == row.size() && std::fwrite("\r\n", 1, 2, file) == 2;
    }
    const int error = errno;
    if (std::fclose(file) != 0 || !written)
      throw Exception(FileError("Cannot write file", file_name, error != 0 ? error : EIO));
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TLegalExArray::ReadFromFile(const BStr& path) {
  try {
    const std::string file_name = path.str();
    std::FILE* file = std::fopen(file_name.c_str(), "rb");
    if (!file) throw Exception(FileError("Cannot open file", file_name, errno));
    std::string bytes;
    char block[65536];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, got);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) throw Exception(FileError("Cannot read file", file_name, error));
    rows_ = ReadRowFile(bytes);
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TLegalExArray::InterfaceSupportsErrorInfo(REFIID iid) {
  return iid == ::qvlegalex_tlb::ILegalExArray::kIID ? S_OK : S_FALSE;
}

}  // namespace qv::qvlegalex
