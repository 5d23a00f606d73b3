#pragma once
// The row stores of a data server: TOpenArray, a growable two-dimensional store of fixed-size
// rows (one row block a record, one element a column), TBitArray, which packs a fixed number of
// flag bits per cell, and TCellInfoArray, the bit array with the four flags of a cell.
//
// Rows are separate zero-filled blocks referenced from one table, so that growing the table and
// removing a row move only pointers; a removed row keeps its block for reuse at the end of the
// table. The blocks are carved from slabs of many rows (a retrieval of 100,000 rows makes a few
// dozen allocations, not one per row); a block given back goes to the store's free list. The
// containers never own what their elements point to.
//
// Index and flag errors are shown through ShowProgramError and the call goes on with a
// neutral result; only failed allocations and the column limit raise EOpenArrayException.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/object.h"

namespace qv {

// One element of a value array: a machine word holding a small value or a pointer.
using TCell = std::uintptr_t;

// The column limit and the failed allocations of the row stores.
class EOpenArrayException : public Exception {
public:
  using Exception::Exception;
};

class TOpenArray : public TObject {
public:
  // Creates the store: `dimensions` are columns first, then rows. `element_size` is bytes per
  // element (a TBitArray passes bits per cell). Raises EOpenArrayException above 31,999
  // columns when rows are to be made, and when memory runs out.
  TOpenArray(int element_size, std::initializer_list<int> dimensions);
  ~TOpenArray() override;
  TOpenArray(const TOpenArray&) = delete;
  TOpenArray& operator=(const TOpenArray&) = delete;

  // Bytes of one row for `columns` elements of `element_size`.
  virtual int RecordSize(int columns, int element_size);

  int ColumnCount() const { return column_count_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  int RecordBytes() const { return record_size_; }
  int ElementSize() const { return element_size_; }
  // Whether a row table exists (not before the first rows are made).
  bool HasRowTable() const { return has_row_table_; }
  // The block of a row (null for a bad row or an empty record size).
  unsigned char* RowBlock(int row) const {
    return static_cast<unsigned>(row) < rows_.size() ? rows_[static_cast<std::size_t>(row)] : nullptr;
  }

  // The element of a cell; 0 after a report for a bad row or column (the row is tested first).
  TCell GetData(int column, int row) const {
    if (unsigned char* block = WordAt(column, row)) {
      TCell value;
      std::memcpy(&value, block, sizeof value);
      return value;
    }
    return GetDataChecked(column, row);
  }
  // Stores the element of a cell; nothing after a report for a bad row or column.
  void SetData(int column, int row, TCell value) {
    if (unsigned char* block = WordAt(column, row))
      std::memcpy(block, &value, sizeof value);
    else
      SetDataChecked(column, row, value);
  }
  // Changes the number of columns of every row; old values stay, new bytes are zero.
  void SetColumnCount(int count);
  // Appends `count` zero-filled rows; nothing for a count below 1. On failure nothing changes
  // and EOpenArrayException "Could not re-allocate memory for open array!" is raised.
  void AddRows(int count);
  // Moves the block of `row` to the end of the table (rows behind it move up one place); the
  // row count stays. Reports an empty record or a bad row.
  void Remove(int row);
  // Frees every row block and the row table; the store can grow again with AddRows.
  virtual void Clear();

protected:
  // The second phase of construction: a derived class has its own fields set by now, so that
  // RecordSize answers for it.
  void Build(int element_size, std::initializer_list<int> dimensions);
  struct TDeferBuild {};
  explicit TOpenArray(TDeferBuild) {}

  int column_count_ = 0;
  int record_size_ = 0;
  int element_size_ = 0;

private:
  // The word of a cell of a word-sized store; null when the fast path does not apply.
  unsigned char* WordAt(int column, int row) const {
    if (element_size_ != static_cast<int>(sizeof(TCell)) || static_cast<unsigned>(row) >= rows_.size() ||
        static_cast<unsigned>(column) >= static_cast<unsigned>(column_count_))
      return nullptr;
    unsigned char* block = rows_[static_cast<std::size_t>(row)];
    return block ? block + static_cast<std::size_t>(column) * sizeof(TCell) : nullptr;
  }
  TCell GetDataChecked(int column, int row) const;
  void SetDataChecked(int column, int row, TCell value);
  // Appends `count` zero-filled rows; on failure the table is as before and `failure` is raised.
  void AppendRows(int count, const char* failure);
  // Gives the blocks of the rows from `from` on to the free list and drops those rows.
  void ReleaseRows(std::size_t from);

  // The slabs the row blocks of one record size are carved from, and the blocks given back.
  class TSlabs {
  public:
    TSlabs() = default;
    TSlabs(const TSlabs&) = delete;
    TSlabs& operator=(const TSlabs&) = delete;
    ~TSlabs() { Drop(); }
    // A zero-filled block of `bytes` from the free list or the newest slab; a store asking for
    // `wanted` more blocks skips the small first slabs. Null when memory runs out.
    unsigned char* NewBlock(std::size_t bytes, std::size_t wanted);
    // Room for `count` more given-back blocks; false when memory runs out.
    bool ReserveFree(std::size_t count);
    // Keeps a block for reuse (room reserved by ReserveFree).
    void Free(unsigned char* block) { free_blocks_.push_back(block); }
    // Frees every slab: no block is in use any more.
    void Drop();
    void Swap(TSlabs& other) noexcept;

  private:
    struct TSlab {
      unsigned char* memory = nullptr;
      bool shared = false;  // from the process's slab cache
    };
    std::vector<TSlab> slabs_;
    unsigned char* next_ = nullptr;  // the first uncarved block of the newest slab
    std::size_t left_ = 0;           // its uncarved blocks
    std::size_t rows_ = 0;           // the blocks of the next small slab (0: the first's)
    std::vector<unsigned char*> free_blocks_;
  };
  std::vector<unsigned char*> rows_;
  TSlabs slabs_;
  bool has_row_table_ = false;
};

class TBitArray : public TOpenArray {
public:
  // A store of `bits_per_cell` flags per cell.
  TBitArray(int bits_per_cell, std::initializer_list<int> dimensions);

  // Stores `element_size` as the bits per cell: columns times bits, in bytes rounded up.
  int RecordSize(int columns, int element_size) override;

  unsigned BitsPerCell() const { return bits_per_cell_; }

  // Flag `flag` of a cell: bit column × bits per cell + flag of the row block, bits filling each
  // byte from its most significant bit down. False after a report for a bad flag, row or column.
  bool GetFlagNumber(int column, int row, int flag) const {
    if (unsigned char* byte = FlagByte(column, row, flag)) return (*byte & Mask(column, flag)) != 0;
    return GetFlagChecked(column, row, flag);
  }
  // Sets or clears the flag; nothing after a report.
  void SetFlagNumber(int column, int row, bool value, int flag) {
    if (unsigned char* byte = FlagByte(column, row, flag))
      *byte = value ? static_cast<unsigned char>(*byte | Mask(column, flag))
                    : static_cast<unsigned char>(*byte & ~Mask(column, flag));
    else
      SetFlagChecked(column, row, value, flag);
  }

private:
  unsigned char* FlagByte(int column, int row, int flag) const {
    if (static_cast<unsigned>(flag) >= bits_per_cell_ ||
        static_cast<unsigned>(column) >= static_cast<unsigned>(column_count_))
      return nullptr;
    unsigned char* block = RowBlock(row);
    return block ? block + (static_cast<unsigned>(column) * bits_per_cell_ + static_cast<unsigned>(flag)) / 8 : nullptr;
  }
  unsigned char Mask(int column, int flag) const {
    return static_cast<unsigned char>(
        0x80u >> ((static_cast<unsigned>(column) * bits_per_cell_ + static_cast<unsigned>(flag)) % 8));
  }
  bool GetFlagChecked(int column, int row, int flag) const;
  void SetFlagChecked(int column, int row, bool value, int flag);
  bool CheckFlag(const char* operation, int column, int row, int flag) const;

  unsigned bits_per_cell_ = 0;
};

// Four flags per cell: has value (read negated as null), modified, pseudo and an extra mark.
class TCellInfoArray : public TBitArray {
public:
  TCellInfoArray(int columns, int rows) : TBitArray(4, {columns, rows}) {}

  bool GetIsNull(int column, int row) const { return !GetFlagNumber(column, row, 0); }
  void SetIsNull(int column, int row, bool is_null) { SetFlagNumber(column, row, !is_null, 0); }
  bool GetModified(int column, int row) const { return GetFlagNumber(column, row, 1); }
  void SetModified(int column, int row, bool value) { SetFlagNumber(column, row, value, 1); }
  bool GetPseudo(int column, int row) const { return GetFlagNumber(column, row, 2); }
  void SetPseudo(int column, int row, bool value) { SetFlagNumber(column, row, value, 2); }
  bool GetExtraMark(int column, int row) const { return GetFlagNumber(column, row, 3); }
  void SetExtraMark(int column, int row, bool value) { SetFlagNumber(column, row, value, 3); }

  // What SetRowNulls does with the null flag of one cell.
  enum TNullState : std::uint8_t { kSetNull, kSetHasValue, kKeepNull };
  // The null flags of the cells `first` .. `first + count - 1` of a row, each flag byte read and
  // written once; the other flags stay. A bad row or column range is reported cell by cell as
  // SetIsNull does.
  void SetRowNulls(int row, int first, const TNullState* states, int count);
};

}  // namespace qv
