// Tables over rows made in advance.
#include "platform/mapi/rows_table.h"

#include <algorithm>
#include <cstring>

#include "platform/com/com_object.h"

namespace qv {
namespace {

HRESULT CellValue(const TTableCell* cell, ULONG column, SPropValue& out, void* parent) {
  std::memset(&out, 0, sizeof out);
  if (!cell) {
    out.ulPropTag = PROP_TAG(PT_ERROR, PROP_ID(column));
    out.Value.err = MAPI_E_NOT_FOUND;
    return S_OK;
  }
  out.ulPropTag = cell->tag;
  switch (PROP_TYPE(cell->tag)) {
    case PT_STRING8:
    case PT_UNICODE:
    case PT_BINARY: {
      void* data = nullptr;
      const HRESULT hr = MAPIAllocateMore(static_cast<ULONG>(cell->bytes.size() + 1), parent, &data);
      if (FAILED(hr)) return hr;
      std::memcpy(data, cell->bytes.c_str(), cell->bytes.size() + 1);
      if (PROP_TYPE(cell->tag) == PT_BINARY) {
        out.Value.bin.cb = static_cast<ULONG>(cell->bytes.size());
        out.Value.bin.lpb = static_cast<std::uint8_t*>(data);
      } else {
        out.Value.lpszA = static_cast<char*>(data);
      }
      return S_OK;
    }
    case PT_BOOLEAN: out.Value.b = cell->number != 0 ? 1 : 0; return S_OK;
    case PT_I2: out.Value.i = static_cast<std::int16_t>(cell->number); return S_OK;
    default: out.Value.l = static_cast<LONG>(cell->number); return S_OK;
  }
}

class TRowsTable : public TComObject<IMAPITable> {
public:
  explicit TRowsTable(std::vector<TTableRow> rows) : rows_(std::move(rows)) {}

  HRESULT SetColumns(const SPropTagArray* columns, ULONG) override {
    if (!columns) return MAPI_E_INVALID_PARAMETER;
    columns_.assign(columns->aulPropTag, columns->aulPropTag + columns->cValues);
    return S_OK;
  }
  HRESULT GetRowCount(ULONG, ULONG* count) override {
    if (!count) return MAPI_E_INVALID_PARAMETER;
    *count = static_cast<ULONG>(rows_.size());
    return S_OK;
  }
  HRESULT SeekRow(ULONG bookmark, LONG rows, LONG* sought) override {
    if (bookmark != BOOKMARK_BEGINNING) return MAPI_E_NO_SUPPORT;
    const LONG target = std::clamp<LONG>(rows, 0, static_cast<LONG>(rows_.size()));
    position_ = static_cast<std::size_t>(target);
    if (sought) *sought = target;
    return S_OK;
  }
  HRESULT QueryRows(LONG count, ULONG, SRowSet** rows) override {
    if (!rows || count < 0) return MAPI_E_INVALID_PARAMETER;
    *rows = nullptr;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), rows_.size() - position_);
    void* buffer = nullptr;
    HRESULT hr = MAPIAllocateBuffer(static_cast<ULONG>(sizeof(SRowSet) + n * sizeof(SRow)), &buffer);
    if (FAILED(hr)) return hr;
    auto* set = static_cast<SRowSet*>(buffer);
    set->cRows = 0;
    for (std::size_t r = 0; r < n; ++r) {
      const TTableRow& row = rows_[position_ + r];
      std::vector<ULONG> columns = columns_;
      if (columns.empty())
        for (const TTableCell& cell : row) columns.push_back(cell.tag);
      void* values = nullptr;
      if (FAILED(hr = MAPIAllocateBuffer(
                     static_cast<ULONG>(std::max<std::size_t>(1, columns.size()) * sizeof(SPropValue)), &values))) {
        FreeProws(set);
        return hr;
      }
      auto* props = static_cast<SPropValue*>(values);
      for (std::size_t c = 0; c < columns.size(); ++c) {
        const auto it = std::find_if(row.begin(), row.end(),
                                     [&](const TTableCell& cell) { return PROP_ID(cell.tag) == PROP_ID(columns[c]); });
        if (FAILED(hr = CellValue(it == row.end() ? nullptr : &*it, columns[c], props[c], values))) {
          MAPIFreeBuffer(values);
          FreeProws(set);
          return hr;
        }
      }
      set->aRow[r] = SRow{0, static_cast<ULONG>(columns.size()), props};
      set->cRows = static_cast<ULONG>(r + 1);
    }
    position_ += n;
    *rows = set;
    return S_OK;
  }

private:
  std::vector<TTableRow> rows_;
  std::vector<ULONG> columns_;
  std::size_t position_ = 0;
};

}  // namespace

ComPtr<IMAPITable> MakeRowsTable(std::vector<TTableRow> rows) {
  return ComPtr<IMAPITable>::Adopt(MakeComObject<TRowsTable>(std::move(rows)).Detach());
}

}  // namespace qv
