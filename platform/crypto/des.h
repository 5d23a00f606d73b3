#pragma once
// The Data Encryption Standard (FIPS 46): one 64-bit block at a time under a 64-bit key whose
// low bit in each byte (the parity bit) is not used. Blocks and keys are bytes in the
// standard order: byte 0 holds bits 1 to 8 of the standard's numbering.
//
// DES is long broken as a cipher. It is here only because texts stored by earlier programs
// of the installation are enciphered with it and must stay readable, and because the
// traditional crypt(3) password hash is built on it. Nothing new should choose it.
//
// OpenSSL carries single DES only in its legacy provider, which an installation may leave
// out, and it cannot give crypt(3)'s salted variant at all; so the cipher is our own and is
// checked against OpenSSL by the tests.

#include <array>
#include <cstdint>

namespace qv {

using TDesBlock = std::array<std::uint8_t, 8>;

// A DES key with its sixteen round keys, made once and wiped when the key goes.
class TDesKey {
public:
  explicit TDesKey(const TDesBlock& key);
  ~TDesKey();
  TDesKey(const TDesKey&) = delete;
  TDesKey& operator=(const TDesKey&) = delete;

  // The standard encipherment of one block (initial permutation, 16 rounds, final
  // permutation).
  TDesBlock EncryptBlock(const TDesBlock& block) const;
  // The inverse of EncryptBlock.
  TDesBlock DecryptBlock(const TDesBlock& block) const;

  // The block after `iterations` encipherments, starting from `block`, with the expansion
  // of every round changed by a 12-bit salt as crypt(3) does: salt bit b (0 the lowest)
  // swaps bits b and b + 24 of the 48 expanded bits (0 the first). Salt 0 is plain DES.
  TDesBlock EncryptIterated(const TDesBlock& block, unsigned salt, int iterations) const;

private:
  std::uint64_t Process(std::uint64_t block, std::uint32_t swap_mask, bool decrypt) const;

  std::array<std::uint64_t, 16> round_keys_{};
};

}  // namespace qv
