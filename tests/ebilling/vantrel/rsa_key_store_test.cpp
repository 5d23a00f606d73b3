/*
 * Checks the key store by setting its results beside those of the openssl command-line tool, so
 * that blobs, public keys and ciphertext are judged by a second implementation. One RSA key, made
 * by the tool on first use, is shared by the tests that need one, and the fixture opens the
 * StoreTest container for each of its tests. The two container tests open containers by name
 * instead and look at the files behind them, their contents and their permissions. Refused input
 * has to surface as an exception, and some cases also pin its type or message.
 */
#include "ebilling/vantrel/rsa_key_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/openssl_tool.h"
#include "tests/support/scratch_folder.h"

namespace qv::vantrel {
namespace {

using testing_support::RunOpenssl;

// A file that cannot be opened gives an empty string and no error, so two missing files would
// compare equal.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The unsigned char keeps the shift and the index from going negative: byte 0xe9 picks digits[14]
// and digits[9], giving e9.
std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A key made by the openssl tool, as PEM and as a private-key blob.
struct TOpensslKey {
  std::string pem;
  std::string blob;
};

// The lambda runs once, on the first call, so the slow key generation is paid for once and both
// texts describe the same key.
const TOpensslKey& OpensslKey() {
  static const TOpensslKey key = [] {
    TOpensslKey made;
    made.pem = RunOpenssl("genrsa 2048", "");
    made.blob = RunOpenssl("rsa -inform PEM -outform MSBLOB", made.pem);
    return made;
  }();
  return key;
}

class RsaKeyStoreTest : public ::testing::Test {
protected:
  std::unique_ptr<TCrypto> store_ = TCrypto::Create("StoreTest");
};

TEST_F(RsaKeyStoreTest, APrivateKeyBlobRoundTripsByteForByteAndOpensslReadsOurs) {
  const TOpensslKey& key = OpensslKey();
  ASSERT_FALSE(key.blob.empty());
  const std::unique_ptr<TCryptoKeys> imported = store_->ImportKey(key.blob);
  EXPECT_EQ(imported->Kind(), ckRSAKeyExchange);
  EXPECT_EQ(imported->BlockLength(), 256);  // the modulus in bytes
  const std::string exported = imported->ExportPrivateKey();
  EXPECT_EQ(Hex(exported), Hex(key.blob));
  // A key made here reads back in the openssl tool as the same key.
  const std::unique_ptr<TCryptoKeys> made = store_->CreateKey(ckRSAKeyExchange);
  EXPECT_EQ(made->BlockLength(), TCrypto::kNewRsaBits / 8);
  const std::string made_blob = made->ExportPrivateKey();
  const std::string pem = RunOpenssl("rsa -inform MSBLOB -outform PEM", made_blob);
  // Turning the tool's PEM back into a blob compares the private numbers too, not only the
  // modulus.
  EXPECT_EQ(RunOpenssl("rsa -inform PEM -outform MSBLOB", pem), made_blob);
}

TEST_F(RsaKeyStoreTest, ThePublicKeyInfoIsTheDerSubjectPublicKeyInfo) {
  const std::unique_ptr<TCryptoKeys> key = store_->ImportKey(OpensslKey().blob);
  const std::string spki = key->ExportPublicKeyInfo();
  EXPECT_EQ(Hex(spki), Hex(RunOpenssl("pkey -inform PEM -pubout -outform DER", OpensslKey().pem)));
  EXPECT_NE(RunOpenssl("pkey -pubin -inform DER -noout -text", spki).find("Public-Key: (2048 bit)"), std::string::npos);
  // rsaEncryption with NULL parameters.
  EXPECT_NE(Hex(spki).find("300d06092a864886f70d0101010500"), std::string::npos);
}

TEST_F(RsaKeyStoreTest, BlocksEncipheredByOpensslDecipherWithReversal) {
  const std::unique_ptr<TCryptoKeys> key = store_->ImportKey(OpensslKey().blob);
  testing_support::TScratchFolder folder;
  const std::string pem_path = folder.Path() + "/key.pem";
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // tool opens it.
  std::ofstream(pem_path) << OpensslKey().pem;
  // PKCS #1 v1.5 padding takes at least 11 of a block's 256 bytes and leaves room for 245. Each
  // text therefore fits in one block, and the two make 2 x 256 = 512 bytes of cipher.
  const std::string first(200, 'a'), second = "the second block";
  const std::string cipher = RunOpenssl("pkeyutl -encrypt -inkey '" + pem_path + "'", first) +
                             RunOpenssl("pkeyutl -encrypt -inkey '" + pem_path + "'", second);
  ASSERT_EQ(cipher.size(), 512u);
  EXPECT_EQ(store_->Decrypt(*key, cipher, true), first + second);
  // Without the reversal the blocks are read the other way round and do not decipher.
  EXPECT_THROW(store_->Decrypt(*key, cipher, false), ERSAError);
  // A block cut short is no block.
  EXPECT_THROW(store_->Decrypt(*key, cipher.substr(0, 300), true), ERSAError);
}

TEST_F(RsaKeyStoreTest, SymmetricKindsDecipherWhatOpensslEnciphered) {
  struct Case {
    TCryptoKeyKind kind;
    std::uint32_t algorithm;
    std::string key_hex;
    const char* cipher;
  };
  // OpenSSL 3 keeps RC2 in its legacy provider, and naming a provider stops the default one from
  // loading by itself, so that row names both.
  const std::vector<Case> cases = {
      {ckAES256, kCalgAes256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "aes-256-ecb"},
      {ckTripleDES, kCalg3Des, "0123456789abcdeffedcba987654321089abcdef01234567", "des-ede3-cbc -iv 0000000000000000"},
      {ckRC2, kCalgRc2, "00112233445566778899aabbccddeeff", "rc2-ecb -provider legacy -provider default"},
  };
  const std::string plain = "An invoice of 1,234.50 for the matter.";
  for (const Case& test : cases) {
    SCOPED_TRACE(test.cipher);
    std::string raw;
    for (std::size_t i = 0; i < test.key_hex.size(); i += 2)
      raw.push_back(static_cast<char>(std::stoi(test.key_hex.substr(i, 2), nullptr, 16)));
    const std::unique_ptr<TCryptoKeys> key = store_->ImportKey(PlainTextBlob(test.algorithm, raw));
    EXPECT_EQ(key->Kind(), test.kind);
    const std::string cipher = RunOpenssl(std::string("enc -") + test.cipher + " -K " + test.key_hex, plain);
    // The tool pads to whole blocks: these 38 bytes grow to 48 under AES and to 40 under the
    // ciphers with 8-byte blocks. Equality shows that the store takes the padding off again.
    EXPECT_EQ(store_->Decrypt(*key, cipher, false), plain);
    EXPECT_EQ(key->ExportPrivateKey(), PlainTextBlob(test.algorithm, raw));
  }
}

TEST_F(RsaKeyStoreTest, KindsAndBlobsThatAreRefused) {
  try {
    store_->CreateKey(ckExponentOne);
    FAIL() << "kind 3 made";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid key kind");
  }
  EXPECT_THROW(store_->CreateKey(6), Exception);
  // A stream cipher has no blocks to cut the data into.
  const std::unique_ptr<TCryptoKeys> rc4 = store_->CreateKey(ckRC4);
  EXPECT_EQ(rc4->BlockLength(), 0);
  EXPECT_THROW(store_->Decrypt(*rc4, "some bytes", true), ERSAError);

  std::string sign_blob = OpensslKey().blob;
  // The algorithm id is a little-endian number at offset 4 of the blob, so byte 5 alone turns the
  // exchange algorithm into the signature one.
  sign_blob[5] = 0x24;  // CALG_RSA_SIGN
  // An unsupported kind and a damaged blob are told apart by exception type, so the EKeyBlobError
  // handler has to stand ahead of the general one.
  try {
    store_->ImportKey(sign_blob);
    FAIL() << "a signature key imported";
  } catch (const EKeyBlobError&) {
    FAIL() << "taken for damaged";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "We don't support this kind of key");
  }
  std::string wrong_prime = OpensslKey().blob;
  // 20 header bytes and the 256-byte modulus come before the first prime. One flipped bit there
  // leaves every length right, so only a check of the numbers themselves can refuse the blob.
  wrong_prime[20 + 256 + 5] ^= 0x10;
  for (const std::string& damaged :
       {OpensslKey().blob.substr(0, 100), std::string("\x07\x02", 2), wrong_prime, std::string(12, '\0')}) {
    EXPECT_THROW(store_->ImportKey(damaged), EKeyBlobError);
  }
}

TEST(RsaKeyContainerTest, RegenerationRebuildsLarkspireAndLeavesTheStoreItWasOpenedOn) {
  const std::unique_ptr<TCrypto> store = TCrypto::Create("LKKeyPair");
  const std::string folder = TCrypto::ContainerFolder();
  const std::string before = ReadFile(folder + "/LKKeyPair");
  // Without this the comparison with the file after regeneration could pass on two empty strings.
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_EQ(std::filesystem::status(folder + "/LKKeyPair").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  store->Regenerate();
  // Regenerate moves the object to another container, so from here on the store writes to
  // Larkspire and the LKKeyPair file must keep its bytes.
  EXPECT_EQ(store->ContainerName(), "Larkspire");
  const std::string larkspire = ReadFile(folder + "/Larkspire");
  EXPECT_FALSE(larkspire.empty());
  store->Regenerate();
  EXPECT_NE(ReadFile(folder + "/Larkspire"), larkspire);  // fresh pairs each time
  EXPECT_EQ(ReadFile(folder + "/LKKeyPair"), before);
  // An imported exchange key is kept by the container it went into.
  const std::unique_ptr<TCrypto> again = TCrypto::Create("LKKeyPair");
  again->ImportKey(OpensslKey().blob);
  // The search leaves out the blob's 20 header bytes and looks for the key's numbers alone,
  // wherever they lie in the container file.
  EXPECT_NE(ReadFile(folder + "/LKKeyPair").find(OpensslKey().blob.substr(20)), std::string::npos);
}

TEST(RsaKeyContainerTest, LinksForeignFilesAndBadNamesAreRefused) {
  const std::string folder = TCrypto::ContainerFolder();
  TCrypto::Create("Planted");  // makes the folder
  testing_support::TScratchFolder elsewhere;
  const std::string target = elsewhere.Path() + "/target";
  std::ofstream(target) << "not a container";
  const std::string link = folder + "/Linked";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  try {
    TCrypto::Create("Linked");
    FAIL() << "a link opened";
  } catch (const ERSAError& e) {
    EXPECT_NE(e.Message().find("is a link"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(ReadFile(target), "not a container");  // nothing written through the link

  const std::string open_file = folder + "/Readable";
  std::ofstream(open_file) << "QVKEYS01";
  std::filesystem::permissions(open_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                              std::filesystem::perms::others_read);
  // The file is refused while others may read it. With that permission gone the same bytes are
  // refused again, this time for their content, so the two throws cover separate checks.
  EXPECT_THROW(TCrypto::Create("Readable"), ERSAError);
  std::filesystem::permissions(open_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_THROW(TCrypto::Create("Readable"), ERSAError);  // damaged
  // A container name becomes a file name in the folder, so names that are empty, climb out of it,
  // contain a slash or a space, or start with a dot must throw.
  for (const char* name : {"", "../LKKeyPair", "a/b", ".hidden", "with space"})
    EXPECT_THROW(TCrypto::Create(name), ERSAError) << name;
}

}  // namespace
}  // namespace qv::vantrel
