#pragma once
// The key blobs of the published key-container layout, over OpenSSL 3 keys: a BLOBHEADER
// (type, version 2, two reserved bytes, algorithm id), then for RSA an RSAPUBKEY ("RSA2" for a
// private, "RSA1" for a public key, bit length, public exponent) and the numbers least
// significant byte first (modulus, prime1, prime2, exponent1, exponent2, coefficient, private
// exponent, each bitlen/8 or bitlen/16 bytes); for a symmetric key (PLAINTEXTKEYBLOB) the key
// length and the key bytes.

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/crypto/crypto.h"
#include "platform/rtl/exceptions.h"

namespace qv::vantrel {

// A blob whose bytes cannot be a key blob: "The key blob is damaged: ..." with the reason.
QV_DECLARE_EXCEPTION(EKeyBlobError, Exception);

inline constexpr std::uint8_t kPublicKeyBlob = 0x06;
inline constexpr std::uint8_t kPrivateKeyBlob = 0x07;
inline constexpr std::uint8_t kPlainTextKeyBlob = 0x08;

inline constexpr std::uint32_t kCalgRsaKeyx = 0xA400;
inline constexpr std::uint32_t kCalgRsaSign = 0x2400;
inline constexpr std::uint32_t kCalgRc2 = 0x6602;
inline constexpr std::uint32_t kCalgRc4 = 0x6801;
inline constexpr std::uint32_t kCalgAes256 = 0x6610;
inline constexpr std::uint32_t kCalg3Des = 0x6603;

struct TPKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using TPKey = std::unique_ptr<EVP_PKEY, TPKeyFree>;

// The blob's type and algorithm id; raises EKeyBlobError when it is shorter than a header or
// of another version or type.
struct TBlobHeader {
  std::uint8_t type = 0;
  std::uint32_t algorithm = 0;
};
TBlobHeader ReadBlobHeader(std::string_view blob);

// The kind (crypto.h) of an algorithm id; false for an id outside the kind table.
bool KindOfAlgorithm(std::uint32_t algorithm, TCryptoKeyKind& kind);
std::uint32_t AlgorithmOfKind(TCryptoKeyKind kind);

// The RSA key pair of a PRIVATEKEYBLOB, made in `library`; raises EKeyBlobError for a blob
// of wrong length or numbers that are no consistent key.
TPKey RsaKeyFromPrivateBlob(std::string_view blob, OSSL_LIB_CTX* library);
// The PRIVATEKEYBLOB of an RSA key pair with the algorithm id `algorithm`.
std::string PrivateBlobOfRsaKey(const EVP_PKEY* key, std::uint32_t algorithm);

// The key bytes of a PLAINTEXTKEYBLOB (EKeyBlobError for a wrong length).
std::string KeyFromPlainTextBlob(std::string_view blob);
std::string PlainTextBlob(std::uint32_t algorithm, std::string_view key);

}  // namespace qv::vantrel
