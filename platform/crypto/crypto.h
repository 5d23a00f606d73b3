#pragma once
// The program's small cryptography wrapper over OpenSSL 3: SHA-256, AES-256 keys made from a
// pass phrase or from raw bytes, AES-256 encipherment in ECB mode with PKCS #5 padding, and
// the constant-time comparison of secrets.
//
// The keys and cipher texts are byte for byte those of the key container wrapper that
// earlier programs of the installation used, so that what they stored stays readable:
// a derived key is the SHA-256 digest of the pass phrase's bytes (the derivation the
// original key provider applies to a SHA-2 hash), and the cipher is plain ECB.
// Byte strings are std::string.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/rtl/exceptions.h"

namespace qv {

// A failed call of the cryptography library. The message is "System Error.  Code: %d.\r\n"
// followed by the library's text for the error, or "A call to an OS function failed" when
// the library gave no error code; ErrorCode() keeps the code (0 when there was none).
class ERSAError : public EOSError {
public:
  ERSAError(std::string message, unsigned long code) : EOSError(std::move(message)), code_(code) {}
  unsigned long ErrorCode() const noexcept { return code_; }

private:
  unsigned long code_;
};

// Key kinds as stored and passed by callers. Only ckAES256 is made here: no caller
// needs the others, and asking for one fails with "Invalid key kind".
enum TCryptoKeyKind : std::uint8_t {
  ckRSAKeyExchange = 0,
  ckRC2 = 1,
  ckRC4 = 2,
  ckExponentOne = 3,
  ckAES256 = 4,
  ckTripleDES = 5,
};

// One key: its kind and its bytes, wiped when the object goes.
class TCryptoKeys {
public:
  ~TCryptoKeys();
  TCryptoKeys(const TCryptoKeys&) = delete;
  TCryptoKeys& operator=(const TCryptoKeys&) = delete;

  TCryptoKeyKind Kind() const { return kind_; }
  // The cipher's block length in bytes (16 for AES).
  int BlockLength() const { return 16; }
  // The raw key bytes (32 for AES-256).
  std::string ExportRawKey() const;

private:
  friend class TCrypto;
  TCryptoKeys(TCryptoKeyKind kind, std::string_view raw_key);

  TCryptoKeyKind kind_;
  std::string raw_key_;
};

// The key operations and the cipher. Stateless: any thread may call them.
class TCrypto {
public:
  // The key derived from the pass phrase's bytes: their SHA-256 digest.
  static std::unique_ptr<TCryptoKeys> DeriveKey(std::string_view pass_phrase, TCryptoKeyKind kind);
  // A key of the given bytes. More bytes than the kind's key length raise "Key is too big";
  // fewer raise ERSAError, as the original provider refused such keys on import.
  static std::unique_ptr<TCryptoKeys> ImportRawKey(std::string_view raw_key, TCryptoKeyKind kind);
  // The bytes enciphered in ECB mode with PKCS #5 padding; nothing for no bytes (the
  // original enciphered block by block while data remained, so an empty input gives no
  // padding block). Always the same output for the same key and bytes.
  static std::string Encrypt(const TCryptoKeys& key, std::string_view plain);
  // The inverse of Encrypt; raises ERSAError when the bytes are no whole number of blocks or
  // their padding is wrong (most often: another key). Nothing for no bytes.
  static std::string Decrypt(const TCryptoKeys& key, std::string_view cipher);
};

// The 32-byte SHA-256 digest of the bytes.
std::string Sha256(std::string_view bytes);

// Whether two secrets (hashes, cipher texts, keys) are equal, in a time that depends only
// on their lengths, so that a comparison leaks nothing about where they differ.
bool SameSecret(std::string_view a, std::string_view b);

// Raises ERSAError for the cryptography library's oldest queued error (and clears the queue).
[[noreturn]] void RaiseCryptoLibraryError();

// Overwrites secret bytes with zeros in a way the compiler may not leave out.
void WipeSecret(void* data, std::size_t size);
inline void WipeSecret(std::string& bytes) { WipeSecret(bytes.data(), bytes.size()); }

}  // namespace qv
