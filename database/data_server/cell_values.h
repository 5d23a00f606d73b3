#pragma once
// How a data server's cells hold their values: which column types are inline, texts, 8-byte
// blocks or streams, and the storage of texts and 8-byte blocks. Used by the server's own units.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "database/data_server/slab_cache.h"
#include "platform/dbengine/field_type.h"

namespace qv::cell_values {

enum class TCellKind { None, Inline, Text, Word8, Bytes8, Stream, Unknown };

// The storage of a data column of `type`.
inline TCellKind KindOf(TFieldType type) {
  switch (type) {
    case ftUnknown: return TCellKind::None;
    case ftString:
    case ftFixedChar: return TCellKind::Text;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftBoolean: return TCellKind::Inline;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftLargeint: return TCellKind::Word8;
    case ftBytes:
    case ftVarBytes: return TCellKind::Bytes8;
    case ftBlob:
    case ftGraphic:
    case ftOraBlob:
    case ftMemo:
    case ftOraClob: return TCellKind::Stream;
    default: return TCellKind::Unknown;
  }
}

// Binary blobs are loaded on demand; text blobs come with the rows.
inline bool IsBinaryBlob(TFieldType type) { return type == ftBlob || type == ftGraphic || type == ftOraBlob; }

// The room of a text buffer made by TTextPool: bytes for the text and its terminator.
std::size_t TextCapacity(const char* text);

// Zero-terminated text buffers of one server, each with its capacity kept in front of it. Short
// ones are carved from chunks (growing to the slab cache's slabs) in sixteen size classes, so that a fetch of many
// short texts makes few heap allocations; freed buffers are reused by their class; long ones are single heap blocks.
// All buffers go with the pool.
class TTextPool {
public:
  TTextPool() = default;
  TTextPool(const TTextPool&) = delete;
  TTextPool& operator=(const TTextPool&) = delete;
  ~TTextPool();

  // A buffer holding `text` with room for at least `capacity` bytes (terminator included).
  char* New(std::string_view text, std::size_t capacity);
  // Gives back a buffer of this pool; nothing for null.
  void Free(char* text);

private:
  static constexpr std::size_t kClassBytes = 16;
  static constexpr std::size_t kClasses = 16;
  char* Carve(std::size_t block_bytes);

  std::vector<std::unique_ptr<char[]>> chunks_;
  std::vector<std::unique_ptr<unsigned char, slab_cache::TGive>> slabs_;  // the chunks of full size
  char* next_ = nullptr;                                                  // the unused rest of the newest chunk
  std::size_t left_ = 0;                                                  // its size
  std::size_t chunk_size_ = 4096;
  char* free_[kClasses] = {};  // freed blocks of each class, linked through their text bytes
};

// 8-byte blocks of one server, carved from chunks (growing to the slab cache's slabs) so that a number costs 8 bytes
// and no heap header; freed blocks are reused. All blocks go with the pool.
class TWord8Pool {
public:
  TWord8Pool() = default;
  TWord8Pool(const TWord8Pool&) = delete;
  TWord8Pool& operator=(const TWord8Pool&) = delete;

  // A block, zero-filled.
  void* New();
  void Free(void* block);

private:
  union TBlock {
    TBlock* next;
    std::uint64_t bits;
  };
  std::vector<std::unique_ptr<TBlock[]>> chunks_;
  std::vector<std::unique_ptr<unsigned char, slab_cache::TGive>> slabs_;  // the chunks of full size
  TBlock* free_ = nullptr;
  std::size_t chunk_size_ = 64;
};

}  // namespace qv::cell_values
