/*
 * Wraps OpenSSL's EVP calls for one digest and one cipher, and turns their failures into
 * exceptions. TCrypto checks the kind and length of a key before it builds the key object, so
 * RunCipher uses the 32 bytes without testing them again. Encrypt and Decrypt differ only in the
 * direction flag they hand to RunCipher. DeriveKey and RunCipher wipe their working copies of key
 * bytes as soon as these have served.
 */
#include "platform/crypto/crypto.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

namespace qv {
namespace {

constexpr std::size_t kAes256KeyBytes = 32;

[[noreturn]] void RaiseLibraryError() { RaiseCryptoLibraryError(); }

// Only 1 counts as success; 0 and negative results both raise.
void Check(int result) {
  if (result != 1) RaiseLibraryError();
}

void CheckKind(TCryptoKeyKind kind) {
  if (kind != ckAES256) throw Exception("Invalid key kind");
}

struct TCipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, TCipherContextFree>;

std::string RunCipher(const TCryptoKeys& key, std::string_view input, bool encrypt) {
  // Returning before the final call matters when enciphering, since that call would emit a whole
  // padding block even for no input.
  if (input.empty()) return {};
  TCipherContext context(EVP_CIPHER_CTX_new());
  if (!context) RaiseLibraryError();
  std::string raw_key = key.ExportRawKey();
  int started = EVP_CipherInit_ex(context.get(), EVP_aes_256_ecb(), nullptr,
                                  reinterpret_cast<const unsigned char*>(raw_key.data()), nullptr, encrypt ? 1 : 0);
  // Wiped before the result is checked, because Check may throw and the copy of the key would then
  // stay behind in released memory.
  WipeSecret(raw_key);
  Check(started);
  // Padding adds 1 to 16 bytes, so one spare block is enough: 16 bytes of plain text become 32,
  // and so do 20.
  std::string output(input.size() + static_cast<std::size_t>(key.BlockLength()), '\0');
  auto* out = reinterpret_cast<unsigned char*>(output.data());
  int written = 0;
  Check(EVP_CipherUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())));
  int finished = 0;
  // When deciphering, the update call holds back the last block; this call checks its padding and
  // writes what remains after the bytes already written.
  Check(EVP_CipherFinal_ex(context.get(), out + written, &finished));
  output.resize(static_cast<std::size_t>(written + finished));
  return output;
}

}  // namespace

TCryptoKeys::TCryptoKeys(TCryptoKeyKind kind, std::string_view raw_key) : kind_(kind), raw_key_(raw_key) {}

TCryptoKeys::~TCryptoKeys() { WipeSecret(raw_key_); }

std::string TCryptoKeys::ExportRawKey() const { return raw_key_; }

std::unique_ptr<TCryptoKeys> TCrypto::DeriveKey(std::string_view pass_phrase, TCryptoKeyKind kind) {
  CheckKind(kind);
  std::string digest = Sha256(pass_phrase);
  // The constructor is private and open to TCrypto as a friend, which std::make_unique is not.
  std::unique_ptr<TCryptoKeys> key(new TCryptoKeys(kind, digest));
  WipeSecret(digest);
  return key;
}

std::unique_ptr<TCryptoKeys> TCrypto::ImportRawKey(std::string_view raw_key, TCryptoKeyKind kind) {
  CheckKind(kind);
  if (raw_key.size() > kAes256KeyBytes) throw Exception("Key is too big");
  if (raw_key.size() < kAes256KeyBytes) {
    throw ERSAError("TCrypto.ImportRawKey: An AES-256 key has " + std::to_string(kAes256KeyBytes) + " bytes, not " +
                        std::to_string(raw_key.size()),
                    0);
  }
  return std::unique_ptr<TCryptoKeys>(new TCryptoKeys(kind, raw_key));
}

std::string TCrypto::Encrypt(const TCryptoKeys& key, std::string_view plain) { return RunCipher(key, plain, true); }

std::string TCrypto::Decrypt(const TCryptoKeys& key, std::string_view cipher) { return RunCipher(key, cipher, false); }

std::string Sha256(std::string_view bytes) {
  std::string digest(EVP_MAX_MD_SIZE, '\0');
  unsigned int length = 0;
  Check(EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(digest.data()), &length, EVP_sha256(),
                   nullptr));
  digest.resize(length);
  return digest;
}

bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Empty views may carry null pointers, so they are settled without the library call.
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void RaiseCryptoLibraryError() {
  // The code must be taken before the queue is cleared, or the message would lose its cause.
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) throw ERSAError("A call to an OS function failed", 0);
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  throw ERSAError("System Error.  Code: " + std::to_string(code) + ".\r\n" + text, code);
}

void WipeSecret(void* data, std::size_t size) {
  if (size != 0) OPENSSL_cleanse(data, size);
}

}  // namespace qv
