#pragma once
// LegalExArray, the table object in which the server hands rows of tab-separated text to
// scripts: the rows of a timeline or of the code list, or rows read from a file. Columns are
// addressed by number from 0 or by names the script assigns (compared without regard to case;
// one name names one column, a column may have several names).
//
// Row files: one row per line, each ended by CR LF; read back ending a line at CR, LF or CR LF,
// stopping at a zero byte, a last line without a break counting as a row. Written as UTF-8,
// read as UTF-8 when well-formed, else as Windows-1252.

#include <string>
#include <vector>

#include "platform/com/typelib/dual_dispatch.h"
#include "servers/qvlegalex/qvlegalex_tlb.h"

namespace qv::qvlegalex {

class TLegalExArray : public TDualDispatch<::qvlegalex_tlb::ILegalExArray, ISupportErrorInfo> {
public:
  TLegalExArray() = default;
  explicit TLegalExArray(std::vector<std::string> rows) : rows_(std::move(rows)) {}

  const std::vector<std::string>& Rows() const { return rows_; }

  HRESULT get_Item(std::int32_t row, const Variant& column, BStr* value) override;
  HRESULT get_Count(std::int32_t* value) override;
  HRESULT Find(const Variant& search_col, const BStr& value, std::int32_t* index) override;
  HRESULT get_ColumnCount(std::int32_t row, std::int32_t* value) override;
  HRESULT get_ItemAsInt(std::int32_t row, const Variant& column, std::int32_t* value) override;
  HRESULT get_ColumnName(std::int32_t column_index, BStr* value) override;
  HRESULT put_ColumnName(std::int32_t column_index, const BStr& value) override;
  HRESULT ClearColumnNames() override;
  HRESULT WriteToFile(const BStr& path) override;
  HRESULT ReadFromFile(const BStr& path) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

private:
  int ResolveColumn(const Variant& column) const;
  void CheckRow(std::int32_t row) const;
  std::string Item(std::int32_t row, const Variant& column) const;

  std::vector<std::string> rows_;
  // (name, column) pairs sorted by name without regard to case.
  std::vector<std::pair<std::string, int>> names_;
};

// The rows of a row file's bytes.
std::vector<std::string> ReadRowFile(std::string_view bytes);

}  // namespace qv::qvlegalex
