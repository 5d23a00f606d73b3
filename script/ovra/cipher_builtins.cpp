/*
 * Enciphers and deciphers script arguments with AES or DES and picks the form of the result. Each
 * member reads its data argument first and its key last, through one check that refuses the
 * installation's key to sandboxed scripts. AES encryption answers with text, while the deciphering
 * and DES members can also answer with a byte array.
 */
#include "script/ovra/cipher_builtins.h"

#include <string>

#include "foundation/aes_text_cipher.h"
#include "foundation/base64.h"
#include "script/ovra/binary_arguments.h"

namespace qv::ovra {
namespace {

constexpr const char* kOnlyBytesOrStrings = "Only byte arrays or strings can be encrypted";

// The key text of argument i; refused when empty in a sandboxed run.
std::string KeyArgument(const TOvraCall& call, std::size_t i) {
  // The check sees the converted text, so an omitted key, an Empty one and "" are all treated as
  // empty.
  std::string key = TextArgument(call, i);
  CheckKeyAllowed(call, key);
  return key;
}

Variant EncryptAES(TOvraCall& call) {
  const TBinaryValue plain = BinaryArgument(call.Arg(0), TBinaryInput::kTextOrBytes, kOnlyBytesOrStrings);
  return Variant(EncryptTextAES(plain.bytes, KeyArgument(call, 1)));
}

Variant DecryptAES(TOvraCall& call) {
  const std::string cipher = TextArgument(call, 0);
  const bool as_array = BooleanArgument(call, 1, false);
  const std::string plain = DecryptTextAES(cipher, KeyArgument(call, 2));
  // Without as_array the result can still be an array: a deciphered single byte 0xFF is not
  // well-formed UTF-8 and comes back as a one-element array.
  return as_array ? ByteArrayResult(plain) : TextOrByteArrayResult(plain, plain);
}

Variant DeriveAESKey(TOvraCall& call) { return Variant(DeriveAESKeyText(TextArgument(call, 0))); }

// The DES members: a byte array out for an array or stream in, else a text (the output up to
// its first NUL).
Variant CryptDES(TOvraCall& call, bool encrypt) {
  // The form of the input is kept in array_like, because it later decides the form of the output.
  const TBinaryValue input = BinaryArgument(call.Arg(0), TBinaryInput::kTextBytesOrStream, kOnlyBytesOrStrings);
  const std::string key = KeyArgument(call, 1);
  TBase64 stream;
  stream.WriteBuffer(input.bytes.data(), static_cast<std::int64_t>(input.bytes.size()));
  const std::unique_ptr<TBase64> output = stream.Crypt(key, encrypt);
  const std::string bytes = output->AsString();
  if (input.array_like) return ByteArrayResult(bytes);
  // Only the part before the first NUL is tested and returned as text: output "ab", NUL, "c" gives
  // "ab". If that part is malformed, the array holds the whole output. Scripts that need all bytes
  // in every case must pass an array or stream.
  return TextOrByteArrayResult(output->AsText(), bytes);
}

Variant EncryptDES(TOvraCall& call) { return CryptDES(call, true); }
Variant DecryptDES(TOvraCall& call) { return CryptDES(call, false); }

constexpr const char* kEncryptDESParams[] = {"aBlob", "aKey"};
constexpr const char* kDecryptDESParams[] = {"aEncryptedBlob", "aKey"};
constexpr const char* kEncryptAESParams[] = {"aBlob", "aKey"};
constexpr const char* kDecryptAESParams[] = {"aEncryptedBlob", "asArray", "aKey"};
constexpr const char* kDeriveAESKeyParams[] = {"aKeySeed"};

constexpr TOvraBuiltin kCipherBuiltins[] = {
    {"EncryptDES", 0x185, TOvraMemberKind::kMethod, kEncryptDESParams, 1, EncryptDES},
    {"DecryptDES", 0x186, TOvraMemberKind::kMethod, kDecryptDESParams, 1, DecryptDES},
    {"EncryptAES", 0x18A, TOvraMemberKind::kMethod, kEncryptAESParams, 1, EncryptAES},
    {"DecryptAES", 0x18B, TOvraMemberKind::kMethod, kDecryptAESParams, 2, DecryptAES},
    {"DeriveAESKey", 0x18C, TOvraMemberKind::kMethod, kDeriveAESKeyParams, 1, DeriveAESKey},
};

}  // namespace

std::span<const TOvraBuiltin> CipherBuiltins() { return kCipherBuiltins; }

}  // namespace qv::ovra
