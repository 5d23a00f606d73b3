#include "platform/crypto/des.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <random>
#include <string>

namespace qv {
namespace {

TDesBlock BlockOf(std::uint64_t value) {
  TDesBlock block;
  for (int i = 7; i >= 0; --i, value >>= 8) block[i] = static_cast<std::uint8_t>(value);
  return block;
}

// Single DES through OpenSSL's legacy provider, as an independent implementation.
class OpenSslDes {
public:
  OpenSslDes() {
    legacy_ = OSSL_PROVIDER_load(nullptr, "legacy");
    default_ = OSSL_PROVIDER_load(nullptr, "default");
    cipher_ = EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr);
  }
  ~OpenSslDes() {
    EVP_CIPHER_free(cipher_);
    if (default_) OSSL_PROVIDER_unload(default_);
    if (legacy_) OSSL_PROVIDER_unload(legacy_);
  }
  bool Available() const { return cipher_ != nullptr; }

  TDesBlock Run(const TDesBlock& key, const TDesBlock& block, bool encrypt) const {
    TDesBlock out{};
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    bool ok = context && EVP_CipherInit_ex2(context, cipher_, key.data(), nullptr, encrypt ? 1 : 0, nullptr) == 1 &&
              EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
              EVP_CipherUpdate(context, out.data(), &written, block.data(), 8) == 1 && written == 8;
    EVP_CIPHER_CTX_free(context);
    EXPECT_TRUE(ok) << "OpenSSL DES-ECB failed";
    return out;
  }

private:
  OSSL_PROVIDER* legacy_ = nullptr;
  OSSL_PROVIDER* default_ = nullptr;
  EVP_CIPHER* cipher_ = nullptr;
};

TEST(Des, EnciphersTheStandardsExample) {
  TDesKey key(BlockOf(0x133457799BBCDFF1));
  EXPECT_EQ(key.EncryptBlock(BlockOf(0x0123456789ABCDEF)), BlockOf(0x85E813540F0AB405));
  EXPECT_EQ(key.DecryptBlock(BlockOf(0x85E813540F0AB405)), BlockOf(0x0123456789ABCDEF));
}

TEST(Des, AgreesWithOpenSslBothWays) {
  OpenSslDes reference;
  ASSERT_TRUE(reference.Available()) << "OpenSSL's legacy provider (DES-ECB) is not available";
  std::mt19937_64 random(46);
  for (int i = 0; i < 500; ++i) {
    TDesBlock key = BlockOf(random());
    TDesBlock block = BlockOf(random());
    TDesKey ours(key);
    TDesBlock cipher = ours.EncryptBlock(block);
    ASSERT_EQ(cipher, reference.Run(key, block, true)) << "case " << i;
    ASSERT_EQ(ours.DecryptBlock(block), reference.Run(key, block, false)) << "case " << i;
    ASSERT_EQ(ours.DecryptBlock(cipher), block) << "case " << i;
  }
  // Weak and all-zero keys are keys like any other here.
  for (std::uint64_t k : {0x0000000000000000ull, 0x0101010101010101ull, 0xFEFEFEFEFEFEFEFEull, 0xFFFFFFFFFFFFFFFFull}) {
    TDesBlock key = BlockOf(k);
    TDesBlock block = BlockOf(0x4E6F772069732074);
    EXPECT_EQ(TDesKey(key).EncryptBlock(block), reference.Run(key, block, true)) << std::hex << k;
  }
}

TEST(Des, IgnoresTheParityBitOfEachKeyByte) {
  TDesBlock block = BlockOf(0x0123456789ABCDEF);
  EXPECT_EQ(TDesKey(BlockOf(0x133457799BBCDFF1)).EncryptBlock(block),
            TDesKey(BlockOf(0x123456789ABCDEF0)).EncryptBlock(block));
}

TEST(Des, IteratedWithoutSaltIsRepeatedEncipherment) {
  TDesKey key(BlockOf(0x0E329232EA6D0D73));
  TDesBlock block = BlockOf(0x8787878787878787);
  EXPECT_EQ(key.EncryptIterated(block, 0, 1), BlockOf(0x0000000000000000));
  TDesBlock twice = key.EncryptBlock(key.EncryptBlock(block));
  EXPECT_EQ(key.EncryptIterated(block, 0, 2), twice);
  EXPECT_EQ(key.EncryptIterated(block, 0, 0), block);
  EXPECT_NE(key.EncryptIterated(block, 1, 1), key.EncryptIterated(block, 0, 1));
}

}  // namespace
}  // namespace qv
