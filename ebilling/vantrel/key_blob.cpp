/*
 * Converts RSA key pairs and symmetric keys to and from key blobs. Both readers first pass the
 * blob through ReadBlobHeader, then demand their own type and an exact total size before they take
 * out a number or key byte. One table, kRsaParts, drives both the reading and the writing of the
 * RSA numbers, so the two directions agree on order and widths. Bytes that cannot be a key end in
 * Damaged, while other failing OpenSSL calls go to RaiseCryptoLibraryError. No state is kept
 * between calls.
 */
#include "ebilling/vantrel/key_blob.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/param_build.h>

#include <array>

namespace qv::vantrel {

namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kRsaHeaderSize = kHeaderSize + 12;
constexpr std::uint32_t kRsa2 = 0x32415352;  // "RSA2"
constexpr std::uint32_t kMinRsaBits = 512;
constexpr std::uint32_t kMaxRsaBits = 16384;

[[noreturn]] void Damaged(const std::string& why) { throw EKeyBlobError("The key blob is damaged: " + why + "."); }

// Does no bounds check: the caller must already know that four bytes exist from `at` on. The bytes
// 00 A4 00 00 give 0xA400.
std::uint32_t Le32(std::string_view bytes, std::size_t at) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  // The top byte is widened first because a value of 128 or more shifted left by 24 does not fit a
  // signed int; the lower three bytes cannot reach the sign bit.
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

void PutLe32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Wipes the number's memory before freeing it, since private primes and exponents pass through
// here.
struct TBnFree {
  void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
using TBn = std::unique_ptr<BIGNUM, TBnFree>;

// The RSA numbers in blob order, with their lengths in bytes for a key of `bits`.
struct TRsaPart {
  const char* param;
  bool half;  // bitlen/16 bytes, else bitlen/8
};
// The public exponent has no entry because it sits in the fixed header as a 32-bit word.
// Reordering entries would read and write the numbers at wrong offsets.
constexpr std::array<TRsaPart, 7> kRsaParts = {{
    {OSSL_PKEY_PARAM_RSA_N, false},
    {OSSL_PKEY_PARAM_RSA_FACTOR1, true},
    {OSSL_PKEY_PARAM_RSA_FACTOR2, true},
    {OSSL_PKEY_PARAM_RSA_EXPONENT1, true},
    {OSSL_PKEY_PARAM_RSA_EXPONENT2, true},
    {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, true},
    {OSSL_PKEY_PARAM_RSA_D, false},
}};

}  // namespace

// Public-key blobs pass here as well, so a caller must still compare the type with the one it can
// decode. The two reserved bytes are not looked at.
TBlobHeader ReadBlobHeader(std::string_view blob) {
  if (blob.size() < kHeaderSize) Damaged("it is shorter than a blob header");
  const auto type = static_cast<std::uint8_t>(blob[0]);
  if (blob[1] != 0x02) Damaged("its version is not 2");
  if (type != kPublicKeyBlob && type != kPrivateKeyBlob && type != kPlainTextKeyBlob) Damaged("its type is unknown");
  return {type, Le32(blob, 4)};
}

// An id without a case, kCalgRsaSign among them, leaves `kind` untouched.
bool KindOfAlgorithm(std::uint32_t algorithm, TCryptoKeyKind& kind) {
  switch (algorithm) {
    case kCalgRsaKeyx: kind = ckRSAKeyExchange; return true;
    case kCalgRc2: kind = ckRC2; return true;
    case kCalgRc4: kind = ckRC4; return true;
    case kCalgAes256: kind = ckAES256; return true;
    case kCalg3Des: kind = ckTripleDES; return true;
    default: return false;
  }
}

// The inverse of KindOfAlgorithm: a kind added to one switch needs its case in the other, or ids
// no longer survive the round trip.
std::uint32_t AlgorithmOfKind(TCryptoKeyKind kind) {
  switch (kind) {
    case ckRSAKeyExchange: return kCalgRsaKeyx;
    case ckRC2: return kCalgRc2;
    case ckRC4: return kCalgRc4;
    case ckAES256: return kCalgAes256;
    case ckTripleDES: return kCalg3Des;
    default: throw Exception("Invalid key kind");
  }
}

TPKey RsaKeyFromPrivateBlob(std::string_view blob, OSSL_LIB_CTX* library) {
  const TBlobHeader header = ReadBlobHeader(blob);
  if (header.type != kPrivateKeyBlob) Damaged("it is not a private-key blob");
  if (blob.size() < kRsaHeaderSize) Damaged("it ends inside the RSA header");
  if (Le32(blob, 8) != kRsa2) Damaged("its RSA header does not begin with RSA2");
  const std::uint32_t bits = Le32(blob, 12);
  const std::uint32_t exponent = Le32(blob, 16);
  // A multiple of 16 keeps both bits / 8 and bits / 16 exact, so the widths below lose no bits to
  // rounding.
  if (bits < kMinRsaBits || bits > kMaxRsaBits || bits % 16 != 0)
    Damaged("its bit length " + std::to_string(bits) + " is not a key size");
  const std::size_t full = bits / 8, half = bits / 16;
  // A 2048-bit key has full = 256 and half = 128, so the blob must hold 20 + 2 * 256 + 5 * 128 =
  // 1172 bytes. This exact match is what lets the loop below read without further bounds checks.
  if (blob.size() != kRsaHeaderSize + 2 * full + 5 * half)
    Damaged("it holds " + std::to_string(blob.size()) + " bytes where a " + std::to_string(bits) + "-bit key has " +
            std::to_string(kRsaHeaderSize + 2 * full + 5 * half));
  if (exponent < 3 || exponent % 2 == 0) Damaged("its public exponent is not odd or too small");

  std::unique_ptr<OSSL_PARAM_BLD, void (*)(OSSL_PARAM_BLD*)> build(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  if (!build) RaiseCryptoLibraryError();
  // Seven numbers from the table and the public exponent in the last slot. They must live until
  // OSSL_PARAM_BLD_to_param has run, because the builder keeps only pointers to the numbers
  // pushed.
  std::array<TBn, 8> numbers;
  std::size_t at = kRsaHeaderSize;
  for (std::size_t i = 0; i < kRsaParts.size(); ++i) {
    const std::size_t length = kRsaParts[i].half ? half : full;
    numbers[i].reset(
        BN_lebin2bn(reinterpret_cast<const unsigned char*>(blob.data() + at), static_cast<int>(length), nullptr));
    if (!numbers[i]) RaiseCryptoLibraryError();
    BN_set_flags(numbers[i].get(), BN_FLG_CONSTTIME);
    if (BN_is_zero(numbers[i].get())) Damaged("one of its numbers is zero");
    if (!OSSL_PARAM_BLD_push_BN(build.get(), kRsaParts[i].param, numbers[i].get())) RaiseCryptoLibraryError();
    at += length;
  }
  numbers[7].reset(BN_new());
  if (!numbers[7] || !BN_set_word(numbers[7].get(), exponent) ||
      !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, numbers[7].get()))
    RaiseCryptoLibraryError();
  std::unique_ptr<OSSL_PARAM, void (*)(OSSL_PARAM*)> params(OSSL_PARAM_BLD_to_param(build.get()), OSSL_PARAM_free);
  if (!params) RaiseCryptoLibraryError();
  std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> context(EVP_PKEY_CTX_new_from_name(library, "RSA", nullptr),
                                                                 EVP_PKEY_CTX_free);
  EVP_PKEY* made = nullptr;
  if (!context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &made, EVP_PKEY_KEYPAIR, params.get()) != 1) {
    // OpenSSL's error queue outlives this call; entries left in it could be taken for the cause of
    // a later, unrelated failure.
    ERR_clear_error();
    Damaged("its numbers are no RSA key");
  }
  // Owned before the check below, so that a refused key is freed when Damaged throws.
  TPKey key(made);
  // The numbers must belong together: a damaged blob fails here rather than deciphering
  // into garbage.
  std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> check(EVP_PKEY_CTX_new_from_pkey(library, key.get(), nullptr),
                                                               EVP_PKEY_CTX_free);
  if (!check || EVP_PKEY_pairwise_check(check.get()) != 1) {
    ERR_clear_error();
    Damaged("its numbers do not form one RSA key");
  }
  return key;
}

std::string PrivateBlobOfRsaKey(const EVP_PKEY* key, std::uint32_t algorithm) {
  const int bits = EVP_PKEY_get_bits(key);
  if (bits <= 0 || bits % 16 != 0) throw EKeyBlobError("The RSA key's size cannot be written as a key blob.");
  // A null pointer makes OpenSSL allocate the number, which then belongs to the caller; hence it
  // goes straight into a TBn.
  BIGNUM* e = nullptr;
  if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e) != 1) RaiseCryptoLibraryError();
  TBn exponent(e);
  // The header has a 32-bit field for the exponent. The usual 65537 needs 17 bits.
  if (BN_num_bits(exponent.get()) > 32) throw EKeyBlobError("The RSA key's public exponent does not fit a key blob.");
  std::string out;
  const std::size_t full = static_cast<std::size_t>(bits) / 8, half = static_cast<std::size_t>(bits) / 16;
  out.reserve(kRsaHeaderSize + 2 * full + 5 * half);
  out.push_back(static_cast<char>(kPrivateKeyBlob));
  out.push_back(0x02);
  out.push_back(0);
  out.push_back(0);
  PutLe32(out, algorithm);
  PutLe32(out, kRsa2);
  PutLe32(out, static_cast<std::uint32_t>(bits));
  PutLe32(out, static_cast<std::uint32_t>(BN_get_word(exponent.get())));
  for (const TRsaPart& part : kRsaParts) {
    BIGNUM* n = nullptr;
    if (EVP_PKEY_get_bn_param(key, part.param, &n) != 1) RaiseCryptoLibraryError();
    TBn number(n);
    const std::size_t length = part.half ? half : full;
    const std::size_t start = out.size();
    out.resize(start + length);
    // Fills unused high bytes with zeros and returns a negative value when the number needs more
    // than `length` bytes. A 1024-bit key with a 520-bit prime fails here, as half is 64 bytes, or
    // 512 bits.
    if (BN_bn2lebinpad(number.get(), reinterpret_cast<unsigned char*>(out.data() + start), static_cast<int>(length)) <
        0)
      throw EKeyBlobError("The RSA key's numbers do not fit a key blob of its size.");
  }
  return out;
}

std::string KeyFromPlainTextBlob(std::string_view blob) {
  const TBlobHeader header = ReadBlobHeader(blob);
  if (header.type != kPlainTextKeyBlob) Damaged("it is not a plain-text key blob");
  if (blob.size() < kHeaderSize + 4) Damaged("it ends inside the key length");
  const std::uint32_t length = Le32(blob, kHeaderSize);
  // The size check above keeps this subtraction from wrapping. A 44-byte blob must state 44 - 8 -
  // 4 = 32; an empty key is refused.
  if (length == 0 || length != blob.size() - kHeaderSize - 4) Damaged("its key length does not match its size");
  return std::string(blob.substr(kHeaderSize + 4));
}

// A 32-byte key gives 8 + 4 + 32 = 44 bytes, the size that KeyFromPlainTextBlob expects back.
std::string PlainTextBlob(std::uint32_t algorithm, std::string_view key) {
  std::string out;
  out.push_back(static_cast<char>(kPlainTextKeyBlob));
  out.push_back(0x02);
  out.push_back(0);
  out.push_back(0);
  PutLe32(out, algorithm);
  PutLe32(out, static_cast<std::uint32_t>(key.size()));
  out.append(key);
  return out;
}

}  // namespace qv::vantrel
