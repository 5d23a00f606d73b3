// The cell conversions of the data server: writing cells from texts, Variants and streams,
// reading them as texts, numbers, streams, argument records and SQL literals, storing values
// read from the database, the deferred binary blobs, and releasing cells and rows.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "database/data_server/cell_values.h"
#include "database/data_server/db_server.h"
#include "foundation/array_stream.h"
#include "foundation/fixed_format.h"
#include "foundation/modal_message.h"
#include "foundation/standard_helpers.h"
#include "platform/com/variant_ops.h"
#include "platform/dbengine/field_values.h"
#include "platform/rtl/text.h"

namespace qv {

namespace cell_values {

namespace {
using THeader = std::uint32_t;
// A header with this bit set belongs to a pooled block: the class is in bits 16 to 23 and the
// capacity in the low 16 bits; otherwise the header is the capacity of a heap block.
constexpr THeader kPooled = 0x80000000u;

// A slab of the cache for a pool's chunk, kept in `slabs` until the pool goes.
unsigned char* KeepSlab(std::vector<std::unique_ptr<unsigned char, slab_cache::TGive>>& slabs) {
  // Room first, so that the slab cannot be lost between taking and keeping it.
  if (slabs.size() == slabs.capacity()) slabs.reserve(slabs.capacity() * 2 + 4);
  // The vector owns the slab from here on and the caller gets a borrowed pointer, valid as long as
  // the pool keeps the vector. An empty result from the cache becomes EOutOfMemory, so callers
  // need no null test.
  std::unique_ptr<unsigned char, slab_cache::TGive> slab(slab_cache::Take(false));
  if (!slab) throw EOutOfMemory();
  slabs.push_back(std::move(slab));
  return slabs.back().get();
}

// The header lies in the four bytes directly before the characters, and memcpy reads it without
// asking for alignment. The pointer must come from TTextPool::New; with any other text, foreign
// bytes would be taken for a header.
THeader HeaderOf(const char* text) {
  THeader header = 0;
  std::memcpy(&header, text - sizeof(THeader), sizeof header);
  return header;
}
}  // namespace

// The capacity counts the bytes behind the header, terminator included, so a text of n characters
// fits when this is at least n + 1. For a pooled block it can exceed what was asked for, because
// New rounds up to a class.
std::size_t TextCapacity(const char* text) {
  const THeader header = HeaderOf(text);
  return (header & kPooled) ? (header & 0xFFFFu) : header;
}

// Blocks carved from chunks and slabs go away with the pool, but New records its malloc blocks
// nowhere. Long texts therefore have to be handed to Free before the pool is destroyed.
TTextPool::~TTextPool() = default;

// Cuts the next block off the current chunk by moving next_ forward. A new chunk is started at
// most once per call and not checked again, so even the smallest chunk must hold the largest class
// block.
char* TTextPool::Carve(std::size_t block_bytes) {
  if (left_ < block_bytes) {
    // The rest of the old chunk stays unused; chunks grow to a slab of the cache.
    if (chunk_size_ < slab_cache::kSlabBytes) {
      auto chunk = std::make_unique_for_overwrite<char[]>(chunk_size_);
      next_ = chunk.get();
      chunks_.push_back(std::move(chunk));
    } else {
      next_ = reinterpret_cast<char*>(KeepSlab(slabs_));
    }
    // A slab is entered with left_ equal to chunk_size_, so the doubling must land exactly on
    // kSlabBytes. An overshoot would let later calls carve beyond the end of the slab.
    left_ = chunk_size_;
    if (chunk_size_ < slab_cache::kSlabBytes) chunk_size_ *= 2;
  }
  char* block = next_;
  next_ += block_bytes;
  left_ -= block_bytes;
  return block;
}

// Returns a pointer to the characters, with the header hidden in front of them. A capacity too
// small for the text and its terminator is raised, so passing 0 gives a block that just fits. The
// text is copied, and the caller must return the block through Free.
char* TTextPool::New(std::string_view text, std::size_t capacity) {
  if (capacity < text.size() + 1) capacity = text.size() + 1;
  // Header and capacity together are rounded up to whole class steps. If kClassBytes were 16, a
  // capacity of 12 would need 16 bytes and give class 0, while 13 would need 17 bytes and give
  // class 1 with a block of 32.
  const std::size_t klass = (capacity + sizeof(THeader) - 1) / kClassBytes;
  char* block = nullptr;
  THeader header = 0;
  if (klass < kClasses) {
    const std::size_t block_bytes = (klass + 1) * kClassBytes;
    if (free_[klass]) {
      block = free_[klass];
      // A free block holds the pointer to the next free block of its class where its characters
      // used to be. It is read out before the text is copied over it.
      std::memcpy(&free_[klass], block + sizeof(THeader), sizeof(char*));
    } else {
      block = Carve(block_bytes);
    }
    header = kPooled | static_cast<THeader>(klass << 16) | static_cast<THeader>(block_bytes - sizeof(THeader));
  } else {
    // A heap capacity must leave the top bit clear, otherwise TextCapacity and Free would mistake
    // the block for a pooled one.
    if (capacity >= kPooled) throw EOutOfMemory();
    block = static_cast<char*>(std::malloc(sizeof(THeader) + capacity));
    if (!block) throw EOutOfMemory();
    header = static_cast<THeader>(capacity);
  }
  std::memcpy(block, &header, sizeof header);
  char* chars = block + sizeof(THeader);
  if (!text.empty()) std::memcpy(chars, text.data(), text.size());
  chars[text.size()] = '\0';
  return chars;
}

// The header alone decides where a block goes: heap blocks return to free, pooled ones to the head
// of their class's list. Null is accepted. Pooled memory is reused for later texts and not given
// back to the system before the pool ends.
void TTextPool::Free(char* text) {
  if (!text) return;
  char* block = text - sizeof(THeader);
  const THeader header = HeaderOf(text);
  if (!(header & kPooled)) {
    std::free(block);
    return;
  }
  const std::size_t klass = (header >> 16) & 0xFFu;
  // The link overwrites the first characters, so the text is unreadable after this call, and even
  // the smallest class must have room for a pointer behind the header.
  std::memcpy(text, &free_[klass], sizeof(char*));
  free_[klass] = block;
}

// Hands out eight-byte blocks from one free list. When the list is empty a whole chunk is threaded
// into it, each block pointing to its neighbour and the last to null, so the usual call only
// unlinks the head.
void* TWord8Pool::New() {
  if (!free_) {
    constexpr std::size_t kSlabBlocks = slab_cache::kSlabBytes / sizeof(TBlock);
    TBlock* chunk = nullptr;
    if (chunk_size_ < kSlabBlocks) {
      chunks_.push_back(std::make_unique_for_overwrite<TBlock[]>(chunk_size_));
      chunk = chunks_.back().get();
    } else {
      chunk = reinterpret_cast<TBlock*>(KeepSlab(slabs_));
    }
    for (std::size_t i = 0; i < chunk_size_; ++i) chunk[i].next = i + 1 < chunk_size_ ? &chunk[i + 1] : nullptr;
    free_ = chunk;
    if (chunk_size_ < kSlabBlocks) chunk_size_ *= 2;
  }
  TBlock* block = free_;
  free_ = block->next;
  // Link and value share the same bytes, so the old link is wiped and the caller starts with eight
  // zero bytes.
  block->bits = 0;
  return block;
}

// The block is pushed to the head of the list, which overwrites its value with the link. It is the
// next one New returns, so no cell may still point to it.
void TWord8Pool::Free(void* block) {
  if (!block) return;
  auto* b = static_cast<TBlock*>(block);
  b->next = free_;
  free_ = b;
}

}  // namespace cell_values

using cell_values::KindOf;
using cell_values::TCellKind;

namespace {

const char kEmpty[] = "";
const char kUnknownText[] = "(unknown)";
// The backslashes keep two question marks and the closing bracket from being read as a trigraph;
// the text itself is three question marks in brackets.
const char kOtherText[] = "(?\?\?)";
const char kUnknownTypeText[] = "????";
// GetVarRecImpl gives out the address of this empty Variant when a calculated cell has no value,
// so it has to outlive the call.
const Variant kUnassigned;

// A cell is one pointer-sized word whose meaning depends on the column's kind and the mode. These
// helpers check nothing: the caller must have settled the kind first, and for those that
// dereference, also that the cell is not 0.
char* TextOf(TCell cell) { return reinterpret_cast<char*>(cell); }
double& DoubleOf(TCell cell) { return *reinterpret_cast<double*>(cell); }
std::int64_t& Int64Of(TCell cell) { return *reinterpret_cast<std::int64_t*>(cell); }
const std::uint8_t* BytesOf(TCell cell) { return reinterpret_cast<const std::uint8_t*>(cell); }
TMemoryStream* StreamOf(TCell cell) { return reinterpret_cast<TMemoryStream*>(cell); }
Variant* VariantOf(TCell cell) { return reinterpret_cast<Variant*>(cell); }
IQueryCriterion* CriterionOf(TCell cell) { return reinterpret_cast<IQueryCriterion*>(cell); }
template <class T>
TCell CellOf(T* pointer) {
  return reinterpret_cast<TCell>(pointer);
}

// The value is widened with its sign, so -1 fills the whole word with ones and InlineValue gets it
// back by cutting to 32 bits. The number 0 gives the same word as an empty cell; the null flag
// alone tells them apart.
TCell InlineCell(std::int32_t value) { return static_cast<TCell>(static_cast<std::intptr_t>(value)); }
std::int32_t InlineValue(TCell cell) { return static_cast<std::int32_t>(static_cast<std::intptr_t>(cell)); }

// Whether nothing is left after trimming: a text trims blanks and control characters, the
// binary kinds only blanks, since their bytes below the blank are data.
bool IsBlank(const char* text, bool binary) {
  for (; *text; ++text) {
    const auto c = static_cast<unsigned char>(*text);
    if (binary ? c != ' ' : c > ' ') return false;
  }
  return true;
}

// Only blanks at the end are cut; leading blanks and control characters stay. The result looks
// into the caller's storage and is valid no longer than that.
std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string HexOf(const std::uint8_t* bytes) {
  // The size is exact: two characters of prefix, sixteen hex digits for the eight bytes, and the
  // terminator. The bytes 00 00 00 00 00 00 07 D1 give 0x00000000000007d1.
  char buffer[19];
  std::snprintf(buffer, sizeof buffer, "0x%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]);
  return buffer;
}

// Nearest integer, halves to even, kept within 32 bits.
std::int32_t Rounded(double value) {
  const double r = std::nearbyint(value);
  // The negated comparison also catches a NaN, which fails every comparison, so it ends at the
  // lower limit and does not reach the cast. In range, 2.5 gives 2 and 3.5 gives 4; 3e9 gives
  // 2147483647.
  if (!(r >= std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (r > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

// Cuts towards zero, so 1.9 gives 1 and -1.9 gives -1. NaN and values out of range are handled as
// in Rounded.
std::int32_t Truncated(double value) {
  const double t = std::trunc(value);
  if (!(t >= std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (t > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(t);
}

// A day is the unit of a date-time, so a time of day of 0.5 comes out as 43200 seconds.
double SecondsOfDay(double value) { return TimeOf(value) * 86400.0; }

// The sizes are compared first, so the byte comparison cannot run past the end of the shorter
// stream.
bool SameStreamBytes(const TMemoryStream& a, const TMemoryStream& b) {
  return a.Size() == b.Size() && SameBytes(a.Memory(), b.Memory(), a.Size());
}

std::string StreamText(const TMemoryStream& stream) {
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

// The first character decides: "12", "Yes" and "true" are true, "-1" and a text with a leading
// blank are false. Only a leading 0 makes the number count, so "0" is false but "05" is true. The
// strict flag chooses the parser used for that case.
bool Boolean(std::string_view text, bool strict) {
  if (text.empty()) return false;
  const char c = text.front();
  if ((c >= '1' && c <= '9') || c == 'T' || c == 'Y' || c == 't' || c == 'y') return true;
  if (c == '0') return strict ? StrToInt(Trim(text)) != 0 : StrToIntLax(text) != 0;
  return false;
}

// A date-time cut down to whole minutes (the time of day in milliseconds, div 60,000 × 60,000).
// A time that rounds up to a whole day is the day's midnight.
TDateTime WholeMinutes(TDateTime value) {
  // Day and time are split so that the time can be cut alone. For 10.5007 the time is 43,260,480
  // ms, which is 721 whole minutes or 43,260,000 ms, and the result is about 10.500694.
  const double day = std::trunc(value);
  // Infinities and NaN stay in floating point throughout, because converting them to an integer,
  // as done further down, is undefined.
  if (!std::isfinite(value)) {
    double ms = std::nearbyint(std::fabs(value - day) * kMSecsPerDay);
    if (ms >= kMSecsPerDay) ms = 0;
    const double time = std::floor(ms / 60000.0) * 60000.0 / kMSecsPerDay;
    return day < 0 ? day - time : day + time;
  }
  // The milliseconds of the day (0 .. kMSecsPerDay) rounded as nearbyint does, without its call:
  // adding 2^52 leaves no bits for a fraction, subtracting it again is exact.
  constexpr double kNoFraction = 4503599627370496.0;
  const double exact = std::fabs(value - day) * kMSecsPerDay;
  // This works only while the compiler keeps the two operations in order. Settings that allow
  // floating-point terms to be regrouped would cancel the constant and leave the fraction in
  // place.
  const double ms = (exact + kNoFraction) - kNoFraction;
  const auto whole = static_cast<std::int64_t>(ms);
  constexpr std::int64_t kDay = 86400000, kMinute = 60000;
  const double time = static_cast<double>(whole >= kDay ? 0 : whole / kMinute * kMinute) / kMSecsPerDay;
  // Before day zero the time is taken away from the day, so the fraction keeps counting away from
  // zero: -2.25 is day -2 with a time of 0.25 and comes back as -2.25.
  return day < 0 ? day - time : day + time;
}

}  // namespace

std::string TDBServer::BytesMessage(const char* operation, int column) const {
  return std::string("TDBServer.") + operation + ": Byte data not equal in size to a timestamp. Column='" +
         ColumnDisplayName(column) + "' DataType=ftBytes or ftVarBytes Size=" +
         std::to_string(column < field_defs_.Count() ? field_defs_[column].Size : 0);
}

// The texts go round a fixed ring of slots, so a returned pointer stays valid until
// result_texts_.size() further results have been formatted. A caller who needs the text longer
// must copy it.
const char* TDBServer::FormatResult(std::string text) {
  std::string& slot = result_texts_[next_result_];
  next_result_ = (next_result_ + 1) % result_texts_.size();
  slot = std::move(text);
  return slot.c_str();
}

// --- Releasing cells and rows.

void TDBServer::FreeCellValue(const TRowSet& set, bool query_rows, int column, int row) {
  // Frees what a cell owns according to how it was stored: calculated columns hold Variants in
  // both modes, other query cells hold criteria, and the rest follow the column's kind. The null
  // flag is not touched, so callers that want the cell null must set it themselves.
  if (!set.values || column < 0 || column >= set.values->ColumnCount() || row < 0 || row >= set.values->RowCount())
    return;
  const TCell cell = set.values->GetData(column, row);
  if (!cell) return;
  if (IsCalculatedColumn(column)) {
    delete VariantOf(cell);
  } else if (query_rows) {
    delete CriterionOf(cell);
  } else {
    const TFieldType type = column < field_defs_.Count() ? field_defs_[column].DataType : ftUnknown;
    switch (KindOf(type)) {
      case TCellKind::Text: text_pool_.Free(TextOf(cell)); break;
      case TCellKind::Word8: word8_pool_.Free(reinterpret_cast<void*>(cell)); break;
      case TCellKind::Bytes8:
        // A byte column of another size is reported and left as it is, because its word is not
        // known to be a block of the eight-byte pool.
        if (field_defs_[column].Size != 8) {
          Report(BytesMessage("ReleaseBrowseCell", column));
          return;
        }
        word8_pool_.Free(reinterpret_cast<void*>(cell));
        break;
      case TCellKind::Stream: delete StreamOf(cell); break;
      default: break;
    }
  }
  // Clearing the word is what prevents a second release, since the same cell may be visited again
  // when rows are removed or cleared.
  set.values->SetData(column, row, 0);
}

// The info list has one slot more in front, so column -1 addresses slot 0: such a call can drop
// that entry and then ends before any cell is touched.
void TDBServer::ReleaseBrowseCell(int column, int row, bool set_null, bool release_info, bool mark_modified) {
  if (!browse_.values || row < 0 || row >= browse_.values->RowCount()) return;
  if (release_info) {
    auto& info = browse_.info[static_cast<std::size_t>(row)];
    if (info && column + 1 < static_cast<int>(info->size())) (*info)[static_cast<std::size_t>(column + 1)] = nullptr;
  }
  if (column < 0 || column >= column_count_) return;
  FreeCellValue(browse_, false, column, row);
  SetBrowseCell(column, row, mark_modified, 0);
  // The flag array is also shifted by one against the values, so data column 0 has its null flag
  // at column 1. Marking a cell as modified makes it null as well.
  if (set_null || mark_modified) browse_.flags->SetIsNull(column + 1, row, true);
}

// The counterpart for query rows. It differs from ReleaseBrowseCell in that the cell becomes null
// without being asked for.
void TDBServer::ReleaseQueryCell(int column, int row, bool release_info) {
  if (!query_.values || row < 0 || row >= query_.values->RowCount()) return;
  if (release_info) {
    auto& info = query_.info[static_cast<std::size_t>(row)];
    if (info && column + 1 < static_cast<int>(info->size())) (*info)[static_cast<std::size_t>(column + 1)] = nullptr;
  }
  if (column < 0 || column >= column_count_) return;
  FreeCellValue(query_, true, column, row);
  SetQueryCell(column, row, 0);
  query_.flags->SetIsNull(column + 1, row, true);
}

void TDBServer::ReleaseCell(int column, int row, bool release_info, bool set_null, bool keep) {
  // The earlier setting is restored at the end instead of plain false, so a caller that had
  // already suppressed the events keeps them suppressed.
  const bool suppressed = suppress_cell_events_;
  suppress_cell_events_ = true;
  if (InQueryMode())
    ReleaseQueryCell(column, row, release_info);
  else
    ReleaseBrowseCell(column, row, set_null && !keep && column != -1, release_info, keep);
  suppress_cell_events_ = suppressed;
}

// The arrays hold bare words and free nothing by themselves, so every cell is released before they
// are dropped. All array rows are walked, not just the first set.count. Afterwards the set has no
// arrays at all, and the two callers rebuild them unless the server is being destroyed.
void TDBServer::ClearRows(TRowSet& set, bool query_rows) {
  const bool suppressed = suppress_cell_events_;
  suppress_cell_events_ = true;
  if (set.values)
    for (int row = 0; row < set.values->RowCount(); ++row)
      for (int column = 0; column < set.values->ColumnCount(); ++column) FreeCellValue(set, query_rows, column, row);
  set.info.clear();
  set.values.reset();
  set.flags.reset();
  set.status.clear();
  set.count = 0;
  suppress_cell_events_ = suppressed;
}

// ClearRows leaves the set without arrays, so they are created again and the current set is chosen
// anew. During destruction both steps are skipped.
void TDBServer::ClearBrowseRows() {
  ClearRows(browse_, false);
  if (!destroying_) {
    ResizeArrays(browse_);
    ChooseCurrentSet();
  }
}

void TDBServer::ClearQueryRows() {
  ClearRows(query_, true);
  if (!destroying_) {
    ResizeArrays(query_);
    ChooseCurrentSet();
  }
}

// Takes one row out of all parallel structures of the set: values, flags, info, status and, for
// browse rows, the error texts. They share the row number as index, so leaving one out would
// attach its entries to the wrong records.
void TDBServer::RemoveRow(TRowSet& set, bool query_rows, int row, const char* operation) {
  if (set.count == 0) {
    Report(std::string("TDBServer.") + operation + ": RecordCount is 0!");
    return;
  }
  // Accessible is called here for its effect alone; its answer is dropped and nothing is removed.
  if (!active_ || row < 0 || row >= set.count) {
    Accessible(-1, row);
    return;
  }
  const bool suppressed = suppress_cell_events_;
  suppress_cell_events_ = true;
  // The values must be released while the row is still in place, because FreeCellValue finds them
  // by row number.
  for (int column = 0; column < column_count_; ++column) FreeCellValue(set, query_rows, column, row);
  suppress_cell_events_ = suppressed;
  set.values->Remove(row);
  set.flags->Remove(row);
  // The row at the end is wiped so that it starts as an unused row, without words or flags from a
  // record that was there before.
  const int last = set.values->RowCount() - 1;
  if (unsigned char* block = set.values->RowBlock(last))
    std::memset(block, 0, static_cast<std::size_t>(set.values->RecordBytes()));
  // The flag array has one row more than the value array; the freed row goes behind the spare.
  if (unsigned char* block = set.flags->RowBlock(set.flags->RowCount() - 1))
    std::memset(block, 0, static_cast<std::size_t>(set.flags->RecordBytes()));
  // Dropping one entry and adding an empty one keeps the length equal while later rows move up.
  // With three records, removing row 1 brings row 2 to row 1 and leaves a blank row at the end.
  set.info.erase(set.info.begin() + row);
  set.info.emplace_back();
  set.status.erase(set.status.begin() + row);
  set.status.push_back(static_cast<std::uint16_t>(query_rows ? 0 : NewRecordLevel()));
  --set.count;
  // The error texts of the rows behind move up with them; the removed row's go with it.
  if (!query_rows) {
    // The entries of the removed row must go before the others are renumbered. Otherwise the entry
    // for row 5 would become 4 and be mistaken for one of the removed row 4.
    std::erase_if(record_errors_, [row](const auto& entry) { return entry.first == row; });
    for (auto& entry : record_errors_)
      if (entry.first > row) --entry.first;
  }
  ChooseCurrentSet();
}

void TDBServer::RemoveBrowseRow(int row) { RemoveRow(browse_, false, row, "RemoveBrowseRow"); }
void TDBServer::RemoveQueryRow(int row) { RemoveRow(query_, true, row, "RemoveQueryRow"); }

// --- Writing cells.

void TDBServer::SetNullCell(int column, int row) { SetIsNull(column, row, true); }

void TDBServer::SetCalculatedValue(int column, int row, const Variant& value, bool keep_calc_mark) {
  TRowSet& set = Current();
  Variant* stored = VariantOf(set.values->GetData(column, row));
  if (stored) {
    // The types are compared before the values, so an integer 1 replaced by a floating 1.0 counts
    // as a change. VarCmp is skipped for null and empty Variants, where equal types already mean
    // equal values.
    if (stored->vt() != value.vt() || (!value.IsNull() && !value.IsEmpty() && VarCmp(*stored, value) != VARCMP_EQ)) {
      *stored = value;
      MarkCellChanged(column, row);
    }
    // A set null flag on a calculated cell means that it is to be calculated on reading. With
    // keep_calc_mark the flag stays as it was, so storing a value does not by itself settle the
    // cell.
    if (!keep_calc_mark) set.flags->SetIsNull(column + 1, row, false);
    return;
  }
  auto fresh = std::make_unique<Variant>(value);
  SetCell(column, row, CellOf(fresh.release()));
  set.flags->SetIsNull(column + 1, row, false);
}

void TDBServer::SetCriterion(int column, int row, std::string_view text) {
  ICriterionParser* parser = CriterionParser();
  TCriterionColumn traits;
  traits.DataType = TypeOf(column);
  traits.Percent = GetPercentColumn(column);
  traits.Currency = GetCurrencyColumn(column);
  traits.Time = GetTimeColumn(column);
  // Parsing comes before any change to the cell, so if it throws, the earlier criterion stays in
  // place.
  std::unique_ptr<IQueryCriterion> criterion = parser->Parse(session_, traits, text);
  IQueryCriterion* previous = CriterionOf(Current().values->GetData(column, row));
  SetCell(column, row, CellOf(criterion.release()));
  // The old criterion is deleted only after the cell points to the new one, so the cell holds no
  // dangling pointer in between.
  delete previous;
  if (session_) session_->DispatchSessionMessage(16);
  SetNullMark(column, row, false);
}

// Stores with as little work as possible: an equal text changes nothing, one that fits is written
// into the existing buffer, and only then is a new buffer taken. In that last case the callers
// SetDataText and SetAsVariant set the null mark themselves afterwards.
void TDBServer::StoreText(int column, int row, std::string_view text) {
  TRowSet& set = Current();
  char* stored = TextOf(set.values->GetData(column, row));
  const bool was_null = set.flags->GetIsNull(column + 1, row);
  if (stored && !was_null && std::strlen(stored) == text.size() && std::memcmp(stored, text.data(), text.size()) == 0)
    return;
  // The capacity can be larger than the text first stored, since the pool rounds up. Writing in
  // place keeps the address, so pointers handed out by GetAsPChar then show the new text.
  if (stored && cell_values::TextCapacity(stored) >= text.size() + 1) {
    std::memcpy(stored, text.data(), text.size());
    stored[text.size()] = '\0';
    SetNullMark(column, row, false);
    MarkCellChanged(column, row);
    return;
  }
  // A new cell gets a buffer of its text's size; a buffer grown for a longer text gets spare room.
  char* fresh = text_pool_.New(text, stored ? text.size() + 17 : text.size() + 1);
  // The old buffer is freed last. The cell thus points to a live block throughout, and the new
  // text may even have been a part of the old buffer, since New has already copied it.
  SetCell(column, row, CellOf(fresh));
  text_pool_.Free(stored);
}

void TDBServer::StoreWord8(int column, int row, const void* bytes) {
  TRowSet& set = Current();
  const TCell cell = set.values->GetData(column, row);
  const bool was_null = set.flags->GetIsNull(column + 1, row);
  if (cell) {
    if (!was_null && std::memcmp(reinterpret_cast<const void*>(cell), bytes, 8) == 0) return;
    std::memcpy(reinterpret_cast<void*>(cell), bytes, 8);
    SetNullMark(column, row, false);
    MarkCellChanged(column, row);
    return;
  }
  void* block = word8_pool_.New();
  std::memcpy(block, bytes, 8);
  SetCell(column, row, CellOf(block));
}

// Writes directly, without marking the cell as changed, because values from the database are no
// edits. The old word is overwritten, so whatever it owned must be freed before. The cell becomes
// non-null even for the value 0, which the deferred blobs rely on.
void TDBServer::StoreBrowseValue(int column, int row, TCell value) {
  browse_.values->SetData(column, row, value);
  browse_.flags->SetIsNull(column + 1, row, false);
}

namespace {

void StoreInlineInto(TOpenArray& values, TCellInfoArray& flags, int column, int row, TCell value, bool& changed) {
  // The null flag has to be part of the test: setting 0 in a null cell leaves the word unchanged
  // but still turns the cell into a real zero.
  changed = flags.GetIsNull(column + 1, row) || values.GetData(column, row) != value;
  if (!changed) return;
  values.SetData(column, row, value);
  flags.SetIsNull(column + 1, row, false);
}

}  // namespace

void TDBServer::ReplaceStream(int column, int row, std::unique_ptr<TMemoryStream> stream) {
  TRowSet& set = Current();
  TMemoryStream* stored = StreamOf(set.values->GetData(column, row));
  // With equal contents the stored stream stays and the new one is destroyed on return, so
  // pointers already handed out remain valid and no change is recorded.
  if (stored && !set.flags->GetIsNull(column + 1, row) && SameStreamBytes(*stored, *stream)) return;
  try {
    // Ownership passes only after SetCell has returned; until then the unique_ptr still holds the
    // stream. The old stream is deleted last, when the cell no longer points to it.
    SetCell(column, row, CellOf(stream.get()));
    stream.release();
    delete stored;
  } catch (...) {
    SetIsNull(column, row, true);
    throw;
  }
}

// Converts a text to the column's type and stores it. Cases that end in break share the final
// clearing of the null mark, whereas those that return have either made the cell null themselves
// or mean to leave the mark alone.
void TDBServer::SetDataText(int column, int row, std::string_view text) {
  TRowSet& set = Current();
  const TFieldType type = TypeOf(column);
  bool changed = false;
  const auto store_inline = [&](TCell value) {
    StoreInlineInto(*set.values, *set.flags, column, row, value, changed);
    if (changed) MarkCellChanged(column, row);
  };
  switch (type) {
    case ftString:
    case ftFixedChar: StoreText(column, row, TrimTrailingBlanks(text)); break;
    // Numbers beyond 16 bits wrap instead of being rejected: 40000 becomes -25536 here, and 70000
    // becomes 4464 in the ftWord case below.
    case ftSmallint: store_inline(InlineCell(static_cast<std::int16_t>(StrToIntLax(text)))); break;
    case ftInteger:
    case ftAutoInc: store_inline(InlineCell(StrToIntLax(text))); break;
    case ftWord: store_inline(InlineCell(static_cast<std::uint16_t>(StrToIntLax(text)))); break;
    case ftBoolean: store_inline(InlineCell(Boolean(text, false) ? 1 : 0)); break;
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
      const double value = StrToFloatDot(Trim(text));
      StoreWord8(column, row, &value);
      break;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
      const std::string trimmed = Trim(text);
      if (trimmed == "(null)") {
        SetNullCell(column, row);
        return;
      }
      TDateTime value = 0;
      // A date or date-time in the fixed formats is tried first, and only then a plain number
      // counting days. A column of dates keeps the whole days and a column of times the fraction,
      // so the number 2.75 is stored as 2 or as 0.75.
      if (TryStrToDateFixed(trimmed, value) || TryStrToDateTimeFixed(trimmed, value)) {
        if (type == ftDate) value = DateOf(value);
        if (type == ftTime) value = TimeOf(value);
      } else {
        bool failed = false;
        try {
          value = StrToFloatLenient(trimmed, failed, ".", true, FixedFormatSettings());
        } catch (const Exception&) {
          failed = true;
        }
        // A text that is neither a date nor a number makes the cell null, unlike the Largeint
        // case, where it becomes 0.
        if (failed) {
          SetNullCell(column, row);
          return;
        }
        if (type == ftDate) value = std::trunc(value);
        if (type == ftTime) value = TimeOf(value);
      }
      StoreWord8(column, row, &value);
      break;
    }
    case ftBytes:
    case ftVarBytes:
      // Only values of exactly eight bytes fit the block that such a cell points to. Anything else
      // is reported and the cell keeps its earlier value.
      if (text.size() != 8 || SizeOf(column) != 8) {
        Report(BytesMessage("SetAsPChar", column));
        return;
      }
      StoreWord8(column, row, text.data());
      break;
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftOraBlob:
    case ftOraClob: {
      TMemoryStream* stored = StreamOf(set.values->GetData(column, row));
      if (stored) {
        if (!set.flags->GetIsNull(column + 1, row) && stored->Size() == static_cast<std::int64_t>(text.size()) &&
            SameBytes(stored->Memory(), text.data(), static_cast<std::int64_t>(text.size())))
          return;
        // The stream object is refilled, not replaced, so pointers given out by GetAsStream stay
        // valid but see the new contents. It is wound back because writing leaves the position at
        // the end.
        stored->Clear();
        stored->Write(text.data(), static_cast<std::int64_t>(text.size()));
        stored->Seek(0, soFromBeginning);
        SetNullMark(column, row, false);
        MarkCellChanged(column, row);
        return;
      }
      auto stream = std::make_unique<TMemoryStream>();
      stream->Write(text.data(), static_cast<std::int64_t>(text.size()));
      stream->Seek(0, soFromBeginning);
      ReplaceStream(column, row, std::move(stream));
      break;
    }
    case ftLargeint: {
      std::int64_t value = 0;
      if (!TryStrToInt64(Trim(text), value)) value = 0;
      StoreWord8(column, row, &value);
      break;
    }
    default: return;
  }
  SetNullMark(column, row, false);
}

// Entry for texts: a null pointer or a blank text makes the cell null in every mode. Calculated
// columns are handled before query mode, since their cells hold Variants in both, the same order
// FreeCellValue uses.
void TDBServer::SetAsPChar(int column, int row, const char* text) {
  if (!Accessible(column, row) || column < 0 || row < 0) return;
  const bool binary = !InQueryMode() && !IsCalculatedColumn(column) && IsBinaryType(TypeOf(column));
  if (!text || IsBlank(text, binary)) {
    SetNullCell(column, row);
    return;
  }
  if (IsCalculatedColumn(column)) {
    SetCalculatedValue(column, row, Variant(text), false);
    return;
  }
  if (InQueryMode()) {
    SetCriterion(column, row, text);
    return;
  }
  SetDataText(column, row, text);
}

void TDBServer::SetAsPCharStream(int column, int row, std::unique_ptr<TMemoryStream> stream) {
  if (!Accessible(column, row) || column < 0 || row < 0 || !stream) return;
  if (KindOf(TypeOf(column)) != TCellKind::Stream || InQueryMode() || IsCalculatedColumn(column)) {
    // Going through a C string, the text ends at the first zero byte of the stream. The stream
    // itself is destroyed when the method returns.
    SetAsPChar(column, row, StreamText(*stream).c_str());
    return;
  }
  // The bytes are stored as they are, without the blank test of SetAsPChar, so a stream of blanks
  // or of zero length still gives a non-null cell.
  ReplaceStream(column, row, std::move(stream));
  SetNullMark(column, row, false);
}

void TDBServer::SetAsVariant(int column, int row, const Variant& input) {
  if (!Accessible(column, row) || column < 0 || row < 0) return;
  // A Variant that refers to another is followed first, so the type tests below see the real
  // value.
  const Variant& value = input.Deref();
  const bool calculated = IsCalculatedColumn(column);
  if (InQueryMode() && !calculated) {
    // In query mode everything goes through text, because a criterion is parsed from it. Null and
    // empty become an empty text, which SetAsPChar turns into a null cell.
    const std::string text = value.IsNull() || value.IsEmpty() ? std::string() : value.ToString();
    try {
      SetAsPChar(column, row, text.c_str());
    } catch (const std::exception& e) {
      ModalMessageDlg(e.what(), mtError, MsgDlgButton(mbOK));
      // The message has been shown to the user, but the exception goes on, so that the caller also
      // learns that no criterion was stored.
      throw;
    }
    return;
  }
  const bool empty_text = value.vt() == VT_BSTR && Trim(value.StrView()).empty();
  if (calculated) {
    // If the cell already has a Variant, its null flag is left alone, and with it the mark for
    // recalculation. A first value always clears the flag.
    const bool has_variant = Current().values->GetData(column, row) != 0;
    SetCalculatedValue(column, row, empty_text ? Variant::Null() : value, has_variant);
    return;
  }
  if (value.IsNull() || value.IsEmpty() || empty_text) {
    SetNullCell(column, row);
    return;
  }
  TRowSet& set = Current();
  const TFieldType type = TypeOf(column);
  bool changed = false;
  const auto store_inline = [&](TCell cell) {
    StoreInlineInto(*set.values, *set.flags, column, row, cell, changed);
    if (changed) MarkCellChanged(column, row);
  };
  switch (type) {
    case ftString:
    case ftFixedChar: StoreText(column, row, value.ToString()); break;
    case ftSmallint: store_inline(InlineCell(static_cast<std::int16_t>(StrToInt(value.ToString())))); break;
    case ftInteger:
    case ftAutoInc: store_inline(InlineCell(StrToInt(value.ToString()))); break;
    case ftWord: store_inline(InlineCell(static_cast<std::uint16_t>(StrToInt(value.ToString())))); break;
    case ftBoolean: store_inline(InlineCell(Boolean(value.ToString(), true) ? 1 : 0)); break;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftLargeint:
    case ftDate:
    case ftTime:
    case ftDateTime: {
      if (type == ftLargeint) {
        // Texts are trimmed and parsed, while numeric Variants are converted directly and so avoid
        // a detour through text.
        const std::int64_t number = value.IsString() ? StrToInt64(Trim(value.StrView())) : value.ToInt64();
        StoreWord8(column, row, &number);
        break;
      }
      double number = 0;
      if (type == ftDate || type == ftTime || type == ftDateTime) {
        // A value that cannot be converted to a date makes the cell null instead of passing the
        // exception on.
        try {
          number = value.ToDate();
        } catch (const Exception&) {
          SetNullCell(column, row);
          return;
        }
        if (type == ftDate) number = DateOf(number);
        if (type == ftTime) number = TimeOf(number);
      } else {
        number = value.IsString() ? StrToFloatDot(Trim(value.StrView())) : value.ToDouble();
      }
      StoreWord8(column, row, &number);
      break;
    }
    case ftBytes:
    case ftVarBytes: {
      const std::string text = value.ToString();
      if (text.size() != 8 || SizeOf(column) != 8) {
        Report(BytesMessage("SetAsPChar", column));
        return;
      }
      StoreWord8(column, row, text.data());
      break;
    }
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftOraBlob:
    case ftOraClob: {
      auto stream = std::make_unique<TArrayStream>(value);
      stream->Seek(0, soFromBeginning);
      ReplaceStream(column, row, std::move(stream));
      break;
    }
    default: return;
  }
  SetNullMark(column, row, false);
}

// The result tells who owns the stream. It comes back if the cell is not accessible, in query mode
// and for calculated columns, where its text is copied at most. Null means that the cell took it
// or that it was destroyed here after its text was stored.
std::unique_ptr<TMemoryStream> TDBServer::SetAsStream(int column, int row, std::unique_ptr<TMemoryStream> stream) {
  if (!Accessible(column, row) || column < 0 || row < 0) return stream;
  if (!stream) {
    SetNullCell(column, row);
    return nullptr;
  }
  stream->Seek(0, soFromBeginning);
  const std::string text = StreamText(*stream);
  if (InQueryMode() || IsCalculatedColumn(column)) {
    SetAsPChar(column, row, text.c_str());
    return stream;
  }
  if (KindOf(TypeOf(column)) != TCellKind::Stream) {
    SetAsPChar(column, row, text.c_str());
    return nullptr;
  }
  ReplaceStream(column, row, std::move(stream));
  SetNullMark(column, row, false);
  return nullptr;
}

// --- Reading cells.

bool TDBServer::ReadsThroughText(int column, TCell cell, std::string& text) const {
  // Returns true when the cell's value exists as text, and the caller then parses that. The text
  // stays untouched when there is no value, so the caller must pass it in empty. False means that
  // the cell is to be read by its column type.
  if (IsCalculatedColumn(column)) {
    const Variant* value = VariantOf(cell);
    if (value && !value->IsEmpty() && !value->IsNull()) text = value->ToString();
    return true;
  }
  if (!InQueryMode()) return false;
  if (cell) text = CriterionOf(cell)->Text();
  return true;
}

// The pointer's lifetime depends on the type. Texts point into the cell's own buffer and criteria
// into the criterion's text, both ending when the cell is replaced; formatted values lie in the
// ring of FormatResult; the rest are constants.
const char* TDBServer::GetAsPChar(int column, int row) {
  if (!Accessible(column, row) || column < 0 || row < 0 || GetIsNull(column, row)) return kEmpty;
  const TCell cell = Current().values->GetData(column, row);
  if (IsCalculatedColumn(column)) {
    const Variant* value = VariantOf(cell);
    if (!value || value->IsEmpty() || value->IsNull()) return kEmpty;
    return FormatResult(value->ToString());
  }
  // This needs Text() to return a reference to a text the criterion keeps, since the pointer of a
  // temporary would be dead on return.
  if (InQueryMode()) return cell ? CriterionOf(cell)->Text().c_str() : kEmpty;
  const TFieldType type = TypeOf(column);
  switch (type) {
    case ftUnknown: return kUnknownText;
    case ftString:
    case ftFixedChar: return cell ? TextOf(cell) : kEmpty;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    // No test for 0 is made, because an inline cell of 0 is the number 0; nulls have been sorted
    // out at the top.
    case ftAutoInc: return FormatResult(std::to_string(InlineValue(cell)));
    case ftBoolean: return cell ? "True" : "False";
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    // Date-times are given as their number of days and not as a formatted date. SetDataText reads
    // such a number back through its numeric fallback.
    case ftDateTime: return cell ? FormatResult(FloatToStrDot(DoubleOf(cell))) : kEmpty;
    case ftDate: return cell ? FormatResult(FloatToStrDot(std::trunc(DoubleOf(cell)))) : kEmpty;
    case ftTime: return cell ? FormatResult(FloatToStrDot(TimeOf(DoubleOf(cell)))) : kEmpty;
    case ftBytes:
    case ftVarBytes:
      if (SizeOf(column) != 8) {
        Report(BytesMessage("GetAsPChar", column));
        return kEmpty;
      }
      return cell ? FormatResult(HexOf(BytesOf(cell))) : kEmpty;
    case ftBlob:
    case ftOraBlob:
    case ftGraphic:
    case ftMemo:
    case ftOraClob: {
      TMemoryStream* stream = StreamOf(cell);
      // The fetch is not forced, so memo texts are loaded on demand, while binary blobs stay
      // deferred and read as an empty text.
      if (!stream) stream = GetElementFromDatabase(column, row, false);
      return stream ? FormatResult(StreamText(*stream)) : kEmpty;
    }
    case ftLargeint: return cell ? FormatResult(std::to_string(Int64Of(cell))) : kEmpty;
    default: return kOtherText;
  }
}

// Returns a copy, which outlives the ring and later changes to the cell. Binary columns get a
// placeholder, so listing a row does not load its blobs; the size shown is that of the column
// definition, not of the stored value.
std::string TDBServer::GetAsString(int column, int row) {
  if (!Accessible(column, row) || column < 0 || row < 0 || GetIsNull(column, row)) return {};
  if (!IsCalculatedColumn(column) && !InQueryMode()) {
    const TFieldType type = TypeOf(column);
    if (type == ftBlob || type == ftOraBlob) return "(blob -- " + std::to_string(SizeOf(column)) + " Bytes)";
    if (type == ftGraphic) return "(graphic)";
    if ((type == ftBytes || type == ftVarBytes) && SizeOf(column) != 8) {
      Report(BytesMessage("GetAsString", column));
      return {};
    }
  }
  return GetAsPChar(column, row);
}

std::int32_t TDBServer::GetAsInteger(int column, int row) {
  if (!Accessible(column, row) || column < 0 || row < 0 || GetIsNull(column, row)) return 0;
  const TCell cell = Current().values->GetData(column, row);
  std::string text;
  if (ReadsThroughText(column, cell, text)) return StrToIntLax(text);
  switch (TypeOf(column)) {
    case ftUnknown: return 0;
    case ftString:
    case ftFixedChar: return cell ? StrToIntLax(TextOf(cell)) : 0;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftBoolean: return InlineValue(cell);
    // A value of 10.75 is rounded to 11 here, while an ftDate column cuts it to 10, and an ftTime
    // column gives the whole seconds of its time of day.
    case ftFloat:
    case ftBCD:
    case ftDateTime: return cell ? Rounded(DoubleOf(cell)) : 0;
    case ftCurrency: return -1;
    case ftDate: return cell ? Truncated(DoubleOf(cell)) : 0;
    case ftTime: return cell ? Truncated(SecondsOfDay(DoubleOf(cell))) : 0;
    case ftBytes:
    case ftVarBytes:
      if (SizeOf(column) != 8) Report(BytesMessage("GetAsInteger", column));
      return -1;
    // The low 32 bits are kept, so 4294967297 comes out as 1.
    case ftLargeint: return cell ? static_cast<std::int32_t>(static_cast<std::uint32_t>(Int64Of(cell))) : 0;
    default: return -1;
  }
}

double TDBServer::GetAsFloat(int column, int row) {
  if (!Accessible(column, row) || column < 0 || row < 0 || GetIsNull(column, row)) return 0;
  const TCell cell = Current().values->GetData(column, row);
  std::string text;
  if (ReadsThroughText(column, cell, text)) return StrToFloatDot(text);
  switch (TypeOf(column)) {
    case ftUnknown: return 0;
    case ftString:
    case ftFixedChar: return cell ? StrToFloatDot(TextOf(cell)) : 0;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftBoolean: return InlineValue(cell);
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftDateTime: return cell ? DoubleOf(cell) : 0;
    // Times are returned in seconds of the day, as in GetAsInteger but with the fraction kept,
    // whereas dates and date-times stay in days.
    case ftTime: return cell ? SecondsOfDay(DoubleOf(cell)) : 0;
    case ftBytes:
    case ftVarBytes:
      if (SizeOf(column) != 8) {
        Report(BytesMessage("GetAsFloat", column));
        return -1;
      }
      // The eight bytes are reread as the bit pattern of a double; this is no numeric conversion
      // of their content.
      return cell ? DoubleOf(cell) : 0;
    case ftLargeint: return cell ? static_cast<double>(Int64Of(cell)) : 0;
    default: return -1;
  }
}

std::string TDBServer::GetAsSQLString(int column, int row) {
  if (!Accessible(column, row) || column < 0 || row < 0) return {};
  // Null is given as the bare SQL word. An empty result means something else: there is no literal
  // for this cell, as with calculated columns, query mode and blobs.
  if (GetIsNull(column, row)) return "null";
  const TCell cell = Current().values->GetData(column, row);
  if (IsCalculatedColumn(column) || InQueryMode()) return {};
  switch (TypeOf(column)) {
    case ftString:
    case ftFixedChar: return "'" + EscapeQuotes(cell ? TextOf(cell) : "") + "'";
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: return std::to_string(InlineValue(cell));
    case ftBoolean: return cell ? "True" : "False";
    case ftFloat:
    case ftCurrency: return cell ? FloatToSQL(DoubleOf(cell)) : "null";
    case ftBCD: return cell ? FloatToStrDot(DoubleOf(cell)) : "null";
    case ftDate: return cell ? DateToSQL(DoubleOf(cell)) : "null";
    case ftTime: return cell ? TimeToSQL(DoubleOf(cell)) : "null";
    case ftDateTime: return cell ? DateTimeToSQL(DoubleOf(cell)) : "null";
    case ftBytes:
    case ftVarBytes:
      if (SizeOf(column) != 8) {
        Report(BytesMessage("GetAsSQLString", column));
        return {};
      }
      return BytesToSQL(column, row);
    case ftLargeint: return cell ? std::to_string(Int64Of(cell)) : "null";
    default: return {};
  }
}

// The hex text is returned without quotes, as a binary literal. It needs a cell of eight bytes,
// which GetAsSQLString checks before calling.
std::string TDBServer::BytesToSQL(int column, int row) {
  const TCell cell = GetCell(column, row);
  return cell ? HexOf(BytesOf(cell)) : std::string();
}

// The stream stays owned by the cell, so the caller must not delete it and loses it when the cell
// is released or gets another stream. Null is returned for columns that hold no streams and when
// nothing could be fetched.
TMemoryStream* TDBServer::GetAsStream(int column, int row) {
  if (!Accessible(column, row) || column < 0 || row < 0) return nullptr;
  if ((InQueryMode() && !IsCalculatedColumn(column)) || KindOf(TypeOf(column)) != TCellKind::Stream) return nullptr;
  if (TMemoryStream* stream = StreamOf(Current().values->GetData(column, row))) return stream;
  // The fetch is forced, so a binary blob that was left out when the row was read is loaded here.
  return GetElementFromDatabase(column, row, true);
}

// The two public forms differ only in the force flag: this one leaves a deferred blob unloaded and
// gives a null object for it, while the other fetches it from the database.
void TDBServer::GetVarRec(int column, int row, TVarRec& record) { GetVarRecImpl(column, row, record, false); }
void TDBServer::GetVarRecForceRetrieve(int column, int row, TVarRec& record) {
  GetVarRecImpl(column, row, record, true);
}

void TDBServer::GetVarRecImpl(int column, int row, TVarRec& record, bool force) {
  // The record is reset first, so that each early return leaves an empty record and no pointer
  // from an earlier use.
  record = TVarRec();
  if (!Accessible(column, row) || column < 0 || row < 0) return;
  const bool calculated = IsCalculatedColumn(column);
  if (!calculated && GetIsNull(column, row)) return;
  TCell cell = Current().values->GetData(column, row);
  if (InQueryMode() && !calculated) {
    record = TVarRec::PChar(cell ? CriterionOf(cell)->Text().c_str() : nullptr);
    return;
  }
  // Blobs loaded for another row are dropped before this row's are used, which limits those held
  // in memory. Stream pointers in records filled for that other row end here. The cell read above
  // stays valid, because the current row is excluded.
  ReleaseDeferredBlobs(row);
  if (calculated) {
    record = TVarRec::OfVariant(cell && !Current().flags->GetIsNull(column + 1, row) ? VariantOf(cell) : &kUnassigned);
    return;
  }
  const TFieldType type = TypeOf(column);
  switch (type) {
    case ftUnknown: record = TVarRec::PChar(nullptr); break;
    case ftString:
    case ftFixedChar: record = TVarRec::PChar(TextOf(cell)); break;
    case ftSmallint:
    case ftInteger:
    case ftAutoInc:
    case ftWord: record = TVarRec::Integer(InlineValue(cell)); break;
    case ftBoolean: record = TVarRec::Boolean(cell != 0); break;
    case ftFloat:
    case ftCurrency:
    // The record refers to the number in the cell's own block and does not copy it, so it must be
    // used before the cell is changed or released.
    case ftBCD: record = TVarRec::Number(cell ? &DoubleOf(cell) : nullptr); break;
    case ftDate:
    case ftTime:
    case ftDateTime: record = TVarRec::DateTime(cell ? &DoubleOf(cell) : nullptr); break;
    case ftBytes:
    case ftVarBytes:
      if (SizeOf(column) != 8) {
        Report(BytesMessage("GetVarRecHelper", column));
        break;
      }
      record = TVarRec::Bytes8(BytesOf(cell));
      break;
    case ftBlob:
    case ftGraphic:
    case ftOraBlob:
    case ftMemo:
    case ftOraClob: {
      TMemoryStream* stream = StreamOf(cell);
      if (!stream) stream = GetElementFromDatabase(column, row, force);
      if (cell_values::IsBinaryBlob(type)) {
        // The position is reset on each call, since the same stream object is given out repeatedly
        // and an earlier reader may have left it at the end.
        if (stream) stream->Seek(0, soFromBeginning);
        record = TVarRec::Object(stream);
      } else {
        record = TVarRec::PChar(stream ? FormatResult(StreamText(*stream)) : nullptr);
      }
      break;
    }
    default: break;
  }
  // Remembered so that the next call for a different row can release this row's blobs.
  if (cell_values::IsBinaryBlob(type)) last_blob_row_ = row;
}

// --- Values from the database.

TMemoryStream* TDBServer::GetElementFromDatabase(int column, int row, bool force) {
  if (InQueryMode()) {
    Report("TDBServer.GetElementFromDatabase: Sorry, you can't get an element in query mode.");
    return nullptr;
  }
  // A record that is not yet stored in the database has nothing to fetch.
  if (!(GetRecordStatus(row) & rsStored)) return nullptr;
  const TFieldType type = TypeOf(column);
  if (cell_values::IsBinaryBlob(type) && !force) {
    // The cell becomes 0 but not null, which stands for a blob that has a value and is not loaded.
    // Marking it null would make the readers stop at their null test and not ask for it later.
    FreeCellValue(browse_, false, column, row);
    StoreBrowseValue(column, row, 0);
    return nullptr;
  }
  ComPtr<IQvQuery> query = GetRecordQuery(row);
  if (!query) return nullptr;
  query->Open();
  // The query selects this one record, so an immediate end means that it has been deleted in the
  // meantime. The query is closed before reporting.
  if (query->GetEOF()) {
    query->Close();
    Report("TDBServer.GetElementFromDatabase: That record is no longer there!");
    return nullptr;
  }
  // The value takes the same way as in a normal retrieval, but forced, so that it lands in the
  // browse cell. The pointer returned below is borrowed from that cell.
  RetrieveColumnData(query->FindField(field_defs_[column].Name), column, true, row);
  query->Close();
  return StreamOf(browse_.values->GetData(column, row));
}

void TDBServer::ReleaseDeferredBlobs(int row) {
  if (last_blob_row_ == -1 || last_blob_row_ == row) return;
  const int blob_row = last_blob_row_;
  // Reset before the work, so a row number that has fallen out of the array is dropped as well and
  // not tried again.
  last_blob_row_ = -1;
  if (!browse_.values || blob_row >= browse_.values->RowCount()) return;
  for (int column = 0; column < DataColumnCount(); ++column) {
    if (!cell_values::IsBinaryBlob(field_defs_[column].DataType)) continue;
    // An edited blob exists only in memory and must be kept; an unedited one can be fetched again.
    if (browse_.flags->GetModified(column + 1, blob_row)) continue;
    // The word becomes 0 while the null flag keeps its state, so the cell reads as deferred and a
    // forced read loads it anew.
    FreeCellValue(browse_, false, column, blob_row);
  }
}

// Decides once per result how each column is stored, so that the loop over the rows need not
// examine the field types again. The plan only borrows the fields and must not outlive them.
std::vector<TDBServer::TColumnStore> TDBServer::PlanColumnStores(const std::vector<TField*>& fields) const {
  std::vector<TColumnStore> plan(fields.size());
  const int columns = std::min(static_cast<int>(fields.size()), std::min(DataColumnCount(), field_defs_.Count()));
  for (int column = 0; column < columns; ++column) {
    TColumnStore& store = plan[static_cast<std::size_t>(column)];
    store.field = fields[static_cast<std::size_t>(column)];
    if (!store.field) continue;
    // The shortcuts cover the common types. The others, such as booleans, pure dates or blobs,
    // keep the default kind, since RetrieveColumnData has extra steps for them.
    switch (store.field->DataType()) {
      case ftString:
      case ftFixedChar: store.kind = TColumnStoreKind::kText; break;
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftAutoInc: store.kind = TColumnStoreKind::kInteger; break;
      case ftFloat:
      case ftCurrency:
      case ftBCD: store.kind = TColumnStoreKind::kFloat; break;
      case ftDateTime: store.kind = TColumnStoreKind::kDateTime; break;
      default: break;
    }
  }
  return plan;
}

void TDBServer::StoreRowByPlan(const std::vector<TColumnStore>& plan, int row) {
  const int data_columns = DataColumnCount();
  TOpenArray* values = browse_.values.get();
  TCellInfoArray* flags = browse_.flags.get();
  // Writing straight into the row needs cells of exactly one word, a column for every data column
  // and a plan entry for each. If one of these fails, the pointer stays null and all cells go
  // through RetrieveColumnData.
  unsigned char* value_block = values && values->ElementSize() == static_cast<int>(sizeof(TCell)) &&
                                       values->ColumnCount() >= data_columns &&
                                       static_cast<int>(plan.size()) >= data_columns
                                   ? values->RowBlock(row)
                                   : nullptr;
  if (!value_block || !flags || !flags->RowBlock(row)) {
    for (int column = 0; column < data_columns; ++column)
      RetrieveColumnData(
          column < static_cast<int>(plan.size()) ? plan[static_cast<std::size_t>(column)].field : nullptr, column,
          false, row);
    // A null calculated cell is calculated when it is read.
    if (flags)
      for (int column = data_columns; column < column_count_; ++column) flags->SetIsNull(column + 1, row, true);
    return;
  }
  // The cells are read and written in the row's block; the null flags of the whole row are
  // written in one pass at the end (also when a value fails to store), those of the cells stored
  // the general way excepted. A null calculated cell is calculated when it is read.
  const int flag_columns = std::max(column_count_, data_columns);
  // Keeping is the starting state, because RetrieveColumnData sets the flag of its cell itself and
  // the final pass must not overwrite it. The buffer is a member, so its memory is reused from row
  // to row.
  null_states_.assign(static_cast<std::size_t>(flag_columns), TCellInfoArray::kKeepNull);
  TCellInfoArray::TNullState* states = null_states_.data();
  for (int column = data_columns; column < column_count_; ++column) states[column] = TCellInfoArray::kSetNull;
  try {
    StoreCellsByPlan(plan, row, value_block, states);
  } catch (...) {
    // Cells written before the failure already hold values, and their flags must agree with them
    // before the exception goes on.
    flags->SetRowNulls(row, 1, states, flag_columns);
    throw;
  }
  flags->SetRowNulls(row, 1, states, flag_columns);
}

void TDBServer::StoreCellsByPlan(const std::vector<TColumnStore>& plan, int row, unsigned char* value_block,
                                 TCellInfoArray::TNullState* states) {
  const auto cell_at = [value_block](int column) {
    return value_block + static_cast<std::size_t>(column) * sizeof(TCell);
  };
  const auto store_word8 = [&](const void* bytes) {
    void* block = word8_pool_.New();
    std::memcpy(block, bytes, 8);
    return CellOf(block);
  };
  const int data_columns = DataColumnCount();
  for (int column = 0; column < data_columns; ++column) {
    // The index needs no check, as StoreRowByPlan takes this way only when the plan covers every
    // data column.
    const TColumnStore& store = plan[static_cast<std::size_t>(column)];
    TCell held;
    std::memcpy(&held, cell_at(column), sizeof held);
    // A cell that holds something is freed the general way (a fresh row holds nothing).
    if (store.kind == TColumnStoreKind::kGeneral || held != 0) {
      RetrieveColumnData(store.field, column, false, row);
      continue;
    }
    const Variant& value = store.field->Value();
    const VARTYPE type = value.vt();
    if (type == VT_EMPTY || type == VT_NULL) {
      // The word is known to be 0 at this point, so only the flag has to be noted.
      states[column] = TCellInfoArray::kSetNull;
      continue;
    }
    TCell cell = 0;
    bool stored = false;  // else the value is of another kind than its column's usual one
    switch (store.kind) {
      case TColumnStoreKind::kText:
        if (value.IsString()) {
          // Blanks alone leave the cell null.
          const std::string_view trimmed = TrimTrailingBlanks(value.StrView());
          if (trimmed.empty()) {
            states[column] = TCellInfoArray::kSetNull;
            continue;
          }
          cell = CellOf(text_pool_.New(trimmed, trimmed.size() + 1));
          stored = true;
        }
        break;
      case TColumnStoreKind::kInteger:
        // Only the driver's usual type is taken directly. A number delivered in another type
        // leaves stored false and is converted by RetrieveColumnData below.
        if (type == VT_I4) {
          cell = InlineCell(value.lVal());
          stored = true;
        }
        break;
      case TColumnStoreKind::kFloat:
        if (type == VT_R8) {
          const double number = value.dblVal();
          cell = store_word8(&number);
          stored = true;
        }
        break;
      case TColumnStoreKind::kDateTime:
        if (type == VT_DATE) {
          // Cut to whole minutes exactly as RetrieveColumnData does, so a value does not depend on
          // which of the two ways stored it.
          const TDateTime stamp = WholeMinutes(value.date());
          cell = store_word8(&stamp);
          stored = true;
        }
        break;
      case TColumnStoreKind::kGeneral: break;
    }
    if (!stored) {
      RetrieveColumnData(store.field, column, false, row);
      continue;
    }
    std::memcpy(cell_at(column), &cell, sizeof cell);
    states[column] = TCellInfoArray::kSetHasValue;
  }
}

void TDBServer::RetrieveColumnData(const TField* field, int column, bool force, int row) {
  if (!browse_.values || column < 0 || column >= DataColumnCount() || row < 0 || row >= browse_.values->RowCount())
    return;
  // A fresh row of a retrieval holds nothing to free.
  if (browse_.values->GetData(column, row)) FreeCellValue(browse_, false, column, row);
  // The cell starts out null, and a case that stores nothing just breaks. This covers null fields,
  // texts of blanks alone and values that fail to convert.
  browse_.flags->SetIsNull(column + 1, row, true);
  if (!field) {
    StoreBrowseValue(column, row, 0);
    return;
  }
  const auto store_word8 = [&](const void* bytes) {
    void* block = word8_pool_.New();
    std::memcpy(block, bytes, 8);
    StoreBrowseValue(column, row, CellOf(block));
  };
  // The switch follows the type the field delivers, but the cell is later freed by the type in
  // field_defs_. Where the two may differ, the stored form has to match this one.
  const TFieldType defined = field_defs_[column].DataType;
  switch (field->DataType()) {
    case ftUnknown: StoreBrowseValue(column, row, 0); break;
    case ftString:
    case ftFixedChar: {
      if (field->IsNull()) break;
      // A text value is read in place; only other kinds are converted first.
      const Variant& value = field->Value();
      // Declared outside the branch because the view may point into it and is still read after the
      // branch ends.
      std::string converted;
      std::string_view text;
      if (value.IsString()) {
        text = value.StrView();
      } else {
        converted = field->AsString();
        text = converted;
      }
      const std::string_view trimmed = TrimTrailingBlanks(text);
      if (!trimmed.empty()) StoreBrowseValue(column, row, CellOf(text_pool_.New(trimmed, trimmed.size() + 1)));
      break;
    }
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
      if (!field->IsNull()) {
        // The driver's own kind is read directly; any other is converted.
        const Variant& value = field->Value();
        StoreBrowseValue(column, row, InlineCell(value.vt() == VT_I4 ? value.lVal() : field->AsInteger()));
      }
      break;
    case ftBoolean:
      if (!field->IsNull()) StoreBrowseValue(column, row, InlineCell(field->AsBoolean() ? 1 : 0));
      break;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      if (!field->IsNull()) {
        const Variant& variant = field->Value();
        const double value = variant.vt() == VT_R8 ? variant.dblVal() : field->AsFloat();
        store_word8(&value);
      }
      break;
    case ftDate:
    case ftTime:
    case ftDateTime:
      if (!field->IsNull()) {
        try {
          const Variant& variant = field->Value();
          TDateTime value = variant.vt() == VT_DATE ? variant.date() : field->AsDateTime();
          if (field->DataType() == ftDate) value = DateOf(value);
          if (field->DataType() == ftTime) value = TimeOf(value);
          value = WholeMinutes(value);
          store_word8(&value);
        } catch (const std::exception&) {
          // A value that is no date-time leaves the cell null.
        }
      }
      break;
    case ftBytes:
    case ftVarBytes: {
      // Variable byte fields read over ODBC are left null without a message.
      if (field->IsNull() || (field->DataType() == ftVarBytes && ODBCConnection)) break;
      std::string_view bytes;
      if (field->Size() != 8 || !VariantBytes(field->Value(), bytes)) {
        Report("TDBServer.RetrieveColumnData: Byte data not equal in size to a timestamp. Column='" +
               ColumnDisplayName(column) + "' DataType=" + (field->DataType() == ftBytes ? "ftBytes" : "ftVarBytes") +
               " Size=" + std::to_string(field->Size()));
        break;
      }
      // Ten bytes are accepted as well: the first two are dropped and the other eight stored. Any
      // further length leaves the cell null.
      if (bytes.size() == 10) bytes.remove_prefix(2);
      if (bytes.size() != 8) break;
      store_word8(bytes.data());
      break;
    }
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftOraBlob:
    case ftOraClob: {
      if (field->IsNull()) break;
      try {
        // A column defined as string can arrive as a blob. It must then get a block from the text
        // pool, since FreeCellValue will return it there; a stream in its place would be released
        // the wrong way.
        if (defined == ftString) {
          const std::string text = field->AsString();
          const std::string_view trimmed = TrimTrailingBlanks(text);
          if (!trimmed.empty()) StoreBrowseValue(column, row, CellOf(text_pool_.New(trimmed, trimmed.size() + 1)));
          break;
        }
        if (cell_values::IsBinaryBlob(defined) && !force) {
          // The value is left out but the cell is marked as non-null, so that a later forced read
          // knows to fetch it.
          StoreBrowseValue(column, row, 0);
          break;
        }
        std::string_view bytes;
        const Variant& value = field->Value();
        std::string text;
        // Raw bytes are read in place where the Variant has them; otherwise the converted text is
        // kept in a local, which has to live until the stream has been built from the view.
        if (!VariantBytes(value, bytes)) {
          text = field->AsString();
          bytes = text;
        }
        std::unique_ptr<TMemoryStream> stream = BlobFieldToStream(bytes, GetUnixMode(column));
        stream->Seek(0, soFromBeginning);
        StoreBrowseValue(column, row, CellOf(stream.release()));
      } catch (const std::exception& e) {
        // The problem is reported and not passed on, so one unreadable blob costs its own cell and
        // the rest of the row is still read.
        browse_.flags->SetIsNull(column + 1, row, true);
        Report(std::string("TDBServer.RetrieveColumnData: Problem dealing with blobs. ") + e.what());
      }
      break;
    }
    case ftLargeint: {
      const Variant& value = field->Value();
      if (value.IsEmpty() || value.IsNull()) break;
      const std::int64_t number = value.ToInt64();
      store_word8(&number);
      break;
    }
    default:
      Report("TDBServer.RetrieveColumnData: Unknown data type! Column='" + ColumnDisplayName(column) +
             "' DataType=ftBytes Size=" + std::to_string(field->Size()));
      // Only a column of no known kind may hold the constant text: nothing frees it.
      if (KindOf(defined) == TCellKind::Unknown || KindOf(defined) == TCellKind::None)
        StoreBrowseValue(column, row, CellOf(kUnknownTypeText));
      break;
  }
}

}  // namespace qv
