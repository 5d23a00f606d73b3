/*
 * Stores rows as separate blocks behind a table of pointers and carves those blocks from larger
 * slabs. Construction and AddRows both end in AppendRows, which reserves all bookkeeping room
 * before taking blocks, so that a failure can be undone without allocating. A change of the record
 * size builds a complete second set of slabs and swaps it in at the end. The bit arrays reuse this
 * storage by overriding the record size, and address single flags inside a row block. The checked
 * accessors here are the slow paths behind the inline ones, and they report bad indexes.
 */
#include "database/data_server/open_array.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "database/data_server/slab_cache.h"
#include "foundation/program_errors.h"

namespace qv {

namespace {

constexpr int kMaxColumns = 31999;
constexpr const char* kCouldNotAllocate = "Could not allocate memory for open array!";
constexpr const char* kCouldNotReallocate = "Could not re-allocate memory for open array!";
// Rows of a store's first slab.
constexpr std::size_t kFirstSlabRows = 16;

}  // namespace

TOpenArray::TOpenArray(int element_size, std::initializer_list<int> dimensions) { Build(element_size, dimensions); }

TOpenArray::~TOpenArray() { TOpenArray::Clear(); }

void TOpenArray::Build(int element_size, std::initializer_list<int> dimensions) {
  if (dimensions.size() != 2)
    ShowProgramError("TOpenArray.New: This version of OpenArray only supports two dimensions!");
  const int* dims = dimensions.begin();
  // ShowProgramError lets the call go on, so a list with fewer than two entries must still be read
  // within its bounds.
  column_count_ = dimensions.size() > 0 ? dims[0] : 0;
  const int rows = dimensions.size() > 1 ? dims[1] : 0;
  element_size_ = element_size;
  // A virtual call: it reaches an override only if the derived class's constructor is already
  // running, hence the deferred construction of TBitArray.
  record_size_ = RecordSize(column_count_, element_size);
  // Without rows no table is made and the column limit is not tested.
  if (rows <= 0) return;
  if (column_count_ > kMaxColumns)
    throw EOpenArrayException("This version of OpenArray cannot have that many columns!");
  AppendRows(rows, kCouldNotAllocate);
}

int TOpenArray::RecordSize(int columns, int element_size) { return columns * element_size; }

unsigned char* TOpenArray::TSlabs::NewBlock(std::size_t bytes, std::size_t wanted) {
  if (!free_blocks_.empty()) {
    unsigned char* block = free_blocks_.back();
    free_blocks_.pop_back();
    // A block given back still holds its old row, while callers rely on zero-filled ones.
    std::memset(block, 0, bytes);
    return block;
  }
  if (left_ == 0) {
    // Small stores take small slabs, doubling; from the size of a cache slab on, every slab is
    // one of the cache's (records too large for that stay with slabs of their own).
    if (rows_ == 0) rows_ = kFirstSlabRows;
    // If a cache slab holds 1,000 rows, a store growing row by row takes slabs of 16, 32 and so on
    // up to 512 rows, then cache slabs; one asking for 1,000 or more at once starts with a cache
    // slab. If fewer than 16 rows fit into a cache slab, the store keeps to its own slabs of 16.
    const std::size_t shared_rows = slab_cache::kSlabBytes / bytes;
    const bool shared = shared_rows >= kFirstSlabRows && (rows_ >= shared_rows || wanted >= shared_rows);
    const std::size_t rows = shared ? shared_rows : rows_;
    TSlab slab{shared ? slab_cache::Take(true) : static_cast<unsigned char*>(std::calloc(rows, bytes)), shared};
    if (!slab.memory) return nullptr;
    try {
      slabs_.push_back(slab);
    } catch (const std::bad_alloc&) {
      // A slab that cannot be listed would be lost, so it goes back to where it came from.
      if (shared)
        slab_cache::Give(slab.memory);
      else
        std::free(slab.memory);
      return nullptr;
    }
    next_ = slab.memory;
    left_ = rows;
    if (!shared && rows_ * bytes < slab_cache::kSlabBytes) rows_ *= 2;
  }
  unsigned char* block = next_;
  next_ += bytes;
  --left_;
  return block;
}

bool TOpenArray::TSlabs::ReserveFree(std::size_t count) {
  try {
    // Counts the blocks already free as well: with 3 free and 5 to come, room for 8 is made, and
    // Free can then push without allocating.
    const std::size_t needed = free_blocks_.size() + count;
    if (needed > free_blocks_.capacity()) free_blocks_.reserve(std::max(needed, free_blocks_.capacity() * 2));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void TOpenArray::TSlabs::Drop() {
  for (const TSlab& slab : slabs_) {
    if (slab.shared)
      slab_cache::Give(slab.memory);
    else
      std::free(slab.memory);
  }
  slabs_.clear();
  free_blocks_.clear();
  next_ = nullptr;
  left_ = 0;
  // Back to zero, so that the next slab is again a small first one.
  rows_ = 0;
}

void TOpenArray::TSlabs::Swap(TSlabs& other) noexcept {
  slabs_.swap(other.slabs_);
  free_blocks_.swap(other.free_blocks_);
  std::swap(next_, other.next_);
  std::swap(left_, other.left_);
  std::swap(rows_, other.rows_);
}

void TOpenArray::ReleaseRows(std::size_t from) {
  // Rows of an empty record size have no block to give back.
  for (std::size_t i = from; i < rows_.size(); ++i)
    if (rows_[i]) slabs_.Free(rows_[i]);
  rows_.resize(from);
}

// The order matters: first room in the row table, then room in the free list, then the blocks. The
// push_back in the loop therefore cannot throw, and when a block is refused ReleaseRows restores
// the old row count.
void TOpenArray::AppendRows(int count, const char* failure) {
  const std::size_t before = rows_.size();
  try {
    // The row table grows geometrically, so that adding rows a step at a time stays linear.
    const std::size_t needed = before + static_cast<std::size_t>(count);
    // With 100 rows in a table of capacity 100, adding one row reserves 200 places.
    if (needed > rows_.capacity()) rows_.reserve(std::max(needed, rows_.capacity() * 2));
  } catch (const std::bad_alloc&) {
    throw EOpenArrayException(failure);
  }
  if (record_size_ > 0) {
    // Room to give every new block back, so that undoing cannot fail.
    if (!slabs_.ReserveFree(static_cast<std::size_t>(count))) throw EOpenArrayException(failure);
    const auto bytes = static_cast<std::size_t>(record_size_);
    for (int i = 0; i < count; ++i) {
      unsigned char* block = slabs_.NewBlock(bytes, static_cast<std::size_t>(count - i));
      if (!block) {
        ReleaseRows(before);
        throw EOpenArrayException(failure);
      }
      rows_.push_back(block);
    }
  } else {
    // Records of zero bytes still count as rows, each with a null block.
    rows_.resize(before + static_cast<std::size_t>(count), nullptr);
  }
  has_row_table_ = true;
}

// Reached when the inline path does not apply: a bad index, a row without a block, or elements
// that are not word-sized. Shorter elements fill the first bytes of a zeroed word; of longer ones
// the first word is read.
TCell TOpenArray::GetDataChecked(int column, int row) const {
  if (row < 0 || row >= RowCount()) {
    ShowProgramError("TOpenArray.GetData: Invalid row.");
    return 0;
  }
  if (column < 0 || column >= column_count_) {
    ShowProgramError("TOpenArray.GetData: Invalid column.");
    return 0;
  }
  const unsigned char* block = rows_[static_cast<std::size_t>(row)];
  TCell value = 0;
  if (block)
    std::memcpy(&value, block + static_cast<std::size_t>(column) * static_cast<std::size_t>(element_size_),
                std::min<std::size_t>(sizeof(TCell), static_cast<std::size_t>(element_size_)));
  return value;
}

void TOpenArray::SetDataChecked(int column, int row, TCell value) {
  if (row < 0 || row >= RowCount()) {
    ShowProgramError("TOpenArray.SetData: Invalid row.");
    return;
  }
  if (column < 0 || column >= column_count_) {
    ShowProgramError("TOpenArray.SetData: Invalid column.");
    return;
  }
  unsigned char* block = rows_[static_cast<std::size_t>(row)];
  if (block)
    std::memcpy(block + static_cast<std::size_t>(column) * static_cast<std::size_t>(element_size_), &value,
                std::min<std::size_t>(sizeof(TCell), static_cast<std::size_t>(element_size_)));
}

void TOpenArray::SetColumnCount(int count) {
  if (count == column_count_) return;
  column_count_ = count;
  const int old_size = record_size_;
  const int new_size = RecordSize(count, element_size_);
  // In a bit array different column counts can share a record size: at 4 bits a cell, one and two
  // columns both take 1 byte, so no row has to move.
  if (new_size == old_size) return;
  // Every row moves into new slabs first, so that a failure leaves every row as it was.
  TSlabs slabs;
  std::vector<unsigned char*> resized;
  try {
    resized.assign(rows_.size(), nullptr);
  } catch (const std::bad_alloc&) {
    throw EOpenArrayException(kCouldNotReallocate);
  }
  if (new_size > 0) {
    const auto bytes = static_cast<std::size_t>(new_size);
    if (!slabs.ReserveFree(rows_.size())) throw EOpenArrayException(kCouldNotReallocate);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      resized[i] = slabs.NewBlock(bytes, rows_.size() - i);
      if (!resized[i]) throw EOpenArrayException(kCouldNotReallocate);
      // Growing from 24 to 40 bytes copies 24 and leaves 16 zero; shrinking copies just the part
      // that still fits.
      if (rows_[i] && old_size > 0)
        std::memcpy(resized[i], rows_[i], static_cast<std::size_t>(std::min(old_size, new_size)));
    }
  }
  // After the swap the local object holds the old slabs and frees them on return, so block
  // pointers taken before this call are no longer valid.
  slabs_.Swap(slabs);
  rows_.swap(resized);
  record_size_ = new_size;
}

void TOpenArray::AddRows(int count) {
  if (count < 1) return;
  AppendRows(count, kCouldNotReallocate);
}

void TOpenArray::Remove(int row) {
  if (record_size_ <= 0 || row < 0 || row >= RowCount() || !rows_[static_cast<std::size_t>(row)]) {
    ShowProgramError("TOpenArray.Remove: Trying to remove empty record!");
    return;
  }
  unsigned char* block = rows_[static_cast<std::size_t>(row)];
  rows_.erase(rows_.begin() + row);
  // Removing row 1 of A, B, C, D leaves A, C, D, B. The block keeps its contents, and the erase
  // has just made room for the push.
  rows_.push_back(block);
}

void TOpenArray::Clear() {
  rows_.clear();
  rows_.shrink_to_fit();
  // Swapping with an empty object also releases the memory of the slab and free lists. Column
  // count and record size stay, so AddRows can go on from here.
  TSlabs none;
  slabs_.Swap(none);
  has_row_table_ = false;
}

// The base constructor is told not to build, because a virtual call made from it would not reach
// the RecordSize below.
TBitArray::TBitArray(int bits_per_cell, std::initializer_list<int> dimensions) : TOpenArray(TDeferBuild{}) {
  Build(bits_per_cell, dimensions);
}

int TBitArray::RecordSize(int columns, int element_size) {
  // Build passes the bits per cell as the element size, and this is where they are kept for the
  // flag arithmetic. Three cells of 4 bits are 12 bits, rounded up to 2 bytes.
  bits_per_cell_ = static_cast<unsigned>(element_size);
  return (columns * element_size + 7) / 8;
}

// The first failing test decides the message, so the order of the tests shows when several
// arguments are bad.
bool TBitArray::CheckFlag(const char* operation, int column, int row, int flag) const {
  const auto report = [operation](const std::string& text) {
    ShowProgramError(std::string("TBitArray.") + operation + ": " + text);
  };
  if (flag < 0 || static_cast<unsigned>(flag) >= bits_per_cell_) {
    report(std::to_string(flag) + " is too big (>= " + std::to_string(bits_per_cell_) + ").");
    return false;
  }
  if (!HasRowTable()) {
    report("Whoa! FRowList is nil!");
    return false;
  }
  if (row < 0 || row >= RowCount()) {
    report("Whoa! Row is too large!");
    return false;
  }
  if (!RowBlock(row)) {
    report("Whoa! TBigByteArrayPtr(FRowList^[ARow]) is nil!");
    return false;
  }
  if (column < 0 || column >= column_count_) {
    // The reading operation has always spelt its name this way in this one message.
    const bool reading = std::string_view(operation) == "GetFlagNumber";
    ShowProgramError(std::string("TBitArray.") + (reading ? "GetFlagnumber" : operation) +
                     ": Whoa! Column is too large!");
    return false;
  }
  return true;
}

bool TBitArray::GetFlagChecked(int column, int row, int flag) const {
  if (!CheckFlag("GetFlagNumber", column, row, flag)) return false;
  // Flag 1 of column 3 at 4 bits a cell is bit 13: byte 1, mask 0x80 >> 5 = 0x04.
  const unsigned bit = static_cast<unsigned>(column) * bits_per_cell_ + static_cast<unsigned>(flag);
  return (RowBlock(row)[bit / 8] & (0x80u >> (bit % 8))) != 0;
}

void TBitArray::SetFlagChecked(int column, int row, bool value, int flag) {
  if (!CheckFlag("SetFlagNumber", column, row, flag)) return;
  const unsigned bit = static_cast<unsigned>(column) * bits_per_cell_ + static_cast<unsigned>(flag);
  unsigned char& byte = RowBlock(row)[bit / 8];
  const unsigned char mask = static_cast<unsigned char>(0x80u >> (bit % 8));
  byte = value ? static_cast<unsigned char>(byte | mask) : static_cast<unsigned char>(byte & ~mask);
}

void TCellInfoArray::SetRowNulls(int row, int first, const TNullState* states, int count) {
  if (count <= 0) return;
  unsigned char* block = RowBlock(row);
  // Written as a subtraction, so that a large `count` cannot overflow as `first + count` could.
  if (!block || first < 0 || count > column_count_ - first) {
    for (int i = 0; i < count; ++i)
      if (states[i] != kKeepNull) SetIsNull(first + i, row, states[i] == kSetNull);
    return;
  }
  const unsigned bits = BitsPerCell();
  unsigned bit = static_cast<unsigned>(first) * bits;
  unsigned byte = bit / 8;
  // `clear` collects the bits to be rewritten in the current byte, `set` those that end as 1. At 4
  // bits a cell, a value followed by a null gives clear 0x88 and set 0x80, which turns 0x7F into
  // 0xF7; a kept cell is in neither mask.
  unsigned char clear = 0, set = 0;
  for (int i = 0; i < count; ++i, bit += bits) {
    if (bit / 8 != byte) {
      block[byte] = static_cast<unsigned char>((block[byte] & ~clear) | set);
      byte = bit / 8;
      clear = set = 0;
    }
    const auto mask = static_cast<unsigned char>(0x80u >> (bit % 8));
    if (states[i] != kKeepNull) clear |= mask;
    if (states[i] == kSetHasValue) set |= mask;
  }
  // The loop writes a byte when it moves on to the next one, so the last byte is still pending
  // here.
  block[byte] = static_cast<unsigned char>((block[byte] & ~clear) | set);
}

}  // namespace qv
