/*
 * Computes DES on single blocks held as 64-bit integers whose top bit is the standard's bit 1. A
 * TDesKey expands its key into 16 round keys once, and the block methods then load the 8 bytes,
 * run Process and store the result. Process draws on lookup tables that are shared by all keys and
 * built from the constants below. EncryptIterated is the one method that passes a swap mask other
 * than 0, which alters the expansion; with a mask of 0 the result is plain DES.
 */
#include "platform/crypto/des.h"

#include <openssl/crypto.h>

namespace qv {
namespace {

// The tables of FIPS 46, bit positions counted from 1 at the most significant bit.
constexpr std::uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
    14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
    27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7,
};

// The multiples of 8 are absent, so the lowest bit of each key byte has no effect: two keys that
// differ only there give the same round keys. The first 28 entries select half C, the last 28 half
// D.
constexpr std::uint8_t kPermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1, 58, 50, 42, 34, 26, 18, 10, 2, 59, 51, 43, 35, 27, 19, 11, 3, 60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22, 14, 6, 61, 53, 45, 37, 29, 21, 13, 5, 28, 20, 12, 4,
};

constexpr std::uint8_t kPermutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

// The shifts add up to 28, one full turn, so round 16 works with both halves back in their
// starting position.
constexpr std::uint8_t kKeyShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr std::uint8_t kPermutation[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25,
};

// S-box k, row r, column c at [k][16 * r + c].
constexpr std::uint8_t kSBoxes[8][64] = {
    {
        14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
        13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
        3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13,
    },
    {
        15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
        8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
        9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9,
    },
    {
        10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9,  3, 4,
        6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1,  2, 12,
        5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12,
    },
    {
        7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5,  6, 15,
        0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1,  3, 14,
        5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14,
    },
    {
        2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
        13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
        6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3,
    },
    {
        12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2,  7, 12,
        9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0,  4, 10,
        1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13,
    },
    {
        4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
        1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
        0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12,
    },
    {
        13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,
        7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13,
        15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11,
    },
};

// Bit i of the result (counted from 1 at the top of `out_width` bits) is bit table[i] of
// `in` (counted from 1 at the top of `in_width` bits).
std::uint64_t Permute(std::uint64_t in, int in_width, const std::uint8_t* table, int out_width) {
  std::uint64_t out = 0;
  // The subtraction turns a position counted from the top into a right shift: position 58 of 64 is
  // a shift by 6. Entries must lie between 1 and in_width, or the shift count leaves its valid
  // range.
  for (int i = 0; i < out_width; ++i) out = (out << 1) | ((in >> (in_width - table[i])) & 1);
  return out;
}

struct TDesTables {
  std::uint8_t final_permutation[64];
  // Each S-box followed by the permutation P, by the box's 6-bit input.
  std::uint32_t sp[8][64];
};

// Built once, on first use; read-only afterwards, so any thread may use them.
const TDesTables& Tables() {
  static const TDesTables tables = [] {
    TDesTables t{};
    // Inverts the initial permutation. Its first entry is 58, so bit 58 moves to place 1;
    // final_permutation[57] therefore becomes 1 and sends that bit back to place 58.
    for (int i = 0; i < 64; ++i) t.final_permutation[kInitialPermutation[i] - 1] = static_cast<std::uint8_t>(i + 1);
    for (int box = 0; box < 8; ++box) {
      for (int input = 0; input < 64; ++input) {
        // The outer two of the six bits choose the row and the inner four the column. Input 45
        // (binary 101101) gives row 3 and column 6, which in the first box holds 1.
        int row = ((input >> 4) & 2) | (input & 1);
        int column = (input >> 1) & 15;
        // Box 0 fills the top four of the 32 bits and box 7 the lowest four, the layout that P is
        // defined on.
        std::uint64_t out = static_cast<std::uint64_t>(kSBoxes[box][16 * row + column]) << (28 - 4 * box);
        t.sp[box][input] = static_cast<std::uint32_t>(Permute(out, 32, kPermutation, 32));
      }
    }
    return t;
  }();
  return tables;
}

std::uint64_t LoadBlock(const TDesBlock& block) {
  std::uint64_t value = 0;
  // The first byte ends up on top, so bit 1 of the standard is the high bit of byte 0 whatever the
  // machine's byte order.
  for (std::uint8_t byte : block) value = (value << 8) | byte;
  return value;
}

TDesBlock StoreBlock(std::uint64_t value) {
  TDesBlock block;
  for (int i = 7; i >= 0; --i) {
    block[i] = static_cast<std::uint8_t>(value);
    value >>= 8;
  }
  return block;
}

// The round function: expansion (with crypt(3)'s swaps), round key, S-boxes and P.
std::uint32_t RoundFunction(const TDesTables& tables, std::uint32_t right, std::uint64_t round_key,
                            std::uint32_t swap_mask) {
  // The 34 bits "bit 32, bits 1 to 32, bit 1" hold every 6-bit group of the expansion:
  // group k is the 6 bits starting at the k-th fourth bit.
  std::uint64_t wrapped =
      (static_cast<std::uint64_t>(right & 1) << 33) | (static_cast<std::uint64_t>(right) << 1) | (right >> 31);
  std::uint64_t expanded = 0;
  // Group 0 shifts by 28 and takes bits 32 and 1 to 5; group 7 shifts by 0 and takes bits 28 to 32
  // and 1. The step is 4 but the width 6, so neighbouring groups share two bits.
  for (int group = 0; group < 8; ++group) expanded = (expanded << 6) | ((wrapped >> (28 - 4 * group)) & 0x3F);
  if (swap_mask != 0) {
    std::uint32_t high = static_cast<std::uint32_t>(expanded >> 24);
    std::uint32_t low = static_cast<std::uint32_t>(expanded & 0xFFFFFF);
    // Marks the selected places where the halves differ. Flipping those in both halves exchanges
    // them: a 1 above a 0 becomes a 0 above a 1, while equal bits need no change.
    std::uint32_t differ = (high ^ low) & swap_mask;
    expanded = (static_cast<std::uint64_t>(high ^ differ) << 24) | (low ^ differ);
  }
  // The round key comes in after the swap, so the salt moves data bits and never key bits.
  expanded ^= round_key;
  std::uint32_t out = 0;
  // P sends the boxes' outputs to separate bit places, so OR joins the eight entries without any
  // overlap.
  for (int box = 0; box < 8; ++box) out |= tables.sp[box][(expanded >> (42 - 6 * box)) & 0x3F];
  return out;
}

}  // namespace

TDesKey::TDesKey(const TDesBlock& key) {
  std::uint64_t halves = Permute(LoadBlock(key), 64, kPermutedChoice1, 56);
  std::uint32_t c = static_cast<std::uint32_t>(halves >> 28);
  std::uint32_t d = static_cast<std::uint32_t>(halves & 0xFFFFFFF);
  for (int round = 0; round < 16; ++round) {
    int shift = kKeyShifts[round];
    // Rotates within 28 bits; the mask drops what the left shift pushes above them, which the
    // right shift has already brought back at the bottom.
    c = ((c << shift) | (c >> (28 - shift))) & 0xFFFFFFF;
    d = ((d << shift) | (d >> (28 - shift))) & 0xFFFFFFF;
    round_keys_[round] = Permute((static_cast<std::uint64_t>(c) << 28) | d, 56, kPermutedChoice2, 48);
  }
}

// The round keys reveal the key, and a plain fill just before the object goes could be optimized
// away.
TDesKey::~TDesKey() { OPENSSL_cleanse(round_keys_.data(), sizeof round_keys_); }

std::uint64_t TDesKey::Process(std::uint64_t block, std::uint32_t swap_mask, bool decrypt) const {
  const TDesTables& tables = Tables();
  std::uint64_t permuted = Permute(block, 64, kInitialPermutation, 64);
  std::uint32_t left = static_cast<std::uint32_t>(permuted >> 32);
  std::uint32_t right = static_cast<std::uint32_t>(permuted);
  for (int round = 0; round < 16; ++round) {
    // Deciphering is the same network with the round keys taken from last to first.
    std::uint64_t key = round_keys_[decrypt ? 15 - round : round];
    std::uint32_t next = left ^ RoundFunction(tables, right, key, swap_mask);
    left = right;
    right = next;
  }
  // The halves go in with right on top, which undoes the exchange of the last round. Without this,
  // running the rounds with reversed keys would not restore the block.
  return Permute((static_cast<std::uint64_t>(right) << 32) | left, 64, tables.final_permutation, 64);
}

TDesBlock TDesKey::EncryptBlock(const TDesBlock& block) const {
  return StoreBlock(Process(LoadBlock(block), 0, false));
}

TDesBlock TDesKey::DecryptBlock(const TDesBlock& block) const { return StoreBlock(Process(LoadBlock(block), 0, true)); }

TDesBlock TDesKey::EncryptIterated(const TDesBlock& block, unsigned salt, int iterations) const {
  // Salt bit b swaps expanded bits b and b + 24; the mask holds expanded bit p at 23 - p.
  std::uint32_t swap_mask = 0;
  // Only the low 12 bits of the salt count. Salt 1 gives the mask 0x800000, which swaps the first
  // bits of the two 24-bit halves; salt 0 leaves plain DES.
  for (int bit = 0; bit < 12; ++bit) {
    if ((salt >> bit) & 1) swap_mask |= 1u << (23 - bit);
  }
  std::uint64_t value = LoadBlock(block);
  // Each pass enciphers the previous output in full, and a count of 0 or less returns the block
  // unchanged.
  for (int i = 0; i < iterations; ++i) value = Process(value, swap_mask, false);
  return StoreBlock(value);
}

}  // namespace qv
