#include "foundation/base64.h"

#include <algorithm>
#include <cstdint>

#include "foundation/cipher_settings.h"
#include "platform/crypto/crypto.h"
#include "platform/rtl/exceptions.h"

namespace qv {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kGroupsPerLine = 19;  // 76 characters

int AlphabetValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

[[noreturn]] void InvalidData() { throw Exception("Invalid data"); }

std::unique_ptr<TBase64> StreamOf(std::string_view bytes) {
  auto stream = std::make_unique<TBase64>();
  stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return stream;
}

void AppendLittleEndian32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string BytesToBase64Text(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4 + bytes.size() / 57 * 2 + 2);
  int groups = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (count > 1) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (count > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    text += kAlphabet[(group >> 18) & 0x3F];
    text += kAlphabet[(group >> 12) & 0x3F];
    text += count > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    text += count > 2 ? kAlphabet[group & 0x3F] : '=';
    if (++groups == kGroupsPerLine) {
      text += "\r\n";
      groups = 0;
    }
  }
  return text;
}

std::string Base64TextToBytes(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::size_t pos = 0;
  for (;;) {
    while (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n' || text[pos] == ' ' || text[pos] == '=')) ++pos;
    if (pos == text.size()) return bytes;
    std::uint32_t group = 0;
    for (int place = 0; place < 4; ++place) {
      if (pos == text.size()) InvalidData();
      char c = text[pos++];
      if (c == '=' && place > 0) {
        // A padded group: its whole bytes, and nothing after it.
        if (place >= 2) bytes += static_cast<char>(group >> (6 * place - 8));
        if (place == 3) bytes += static_cast<char>((group >> 2) & 0xFF);
        return bytes;
      }
      int value = AlphabetValue(c);
      if (value < 0) InvalidData();
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    bytes += static_cast<char>((group >> 16) & 0xFF);
    bytes += static_cast<char>((group >> 8) & 0xFF);
    bytes += static_cast<char>(group & 0xFF);
  }
}

TDesBlock FoldStreamCipherKey(std::string_view pass_phrase) {
  TDesBlock key{};
  for (std::size_t i = 0; i < pass_phrase.size(); ++i) key[(i + 1) % 8] ^= static_cast<std::uint8_t>(pass_phrase[i]);
  return key;
}

std::unique_ptr<TBase64> TBase64::Encode() const { return StreamOf(BytesToBase64Text(AsString())); }

std::unique_ptr<TBase64> TBase64::Decode() const {
  auto result = StreamOf(Base64TextToBytes(AsString()));
  result->SetPosition(0);
  return result;
}

std::unique_ptr<TBase64> TBase64::Encrypt(std::string_view pass_phrase) const { return Crypt(pass_phrase, true); }

std::unique_ptr<TBase64> TBase64::Decrypt(std::string_view pass_phrase) const { return Crypt(pass_phrase, false); }

std::unique_ptr<TBase64> TBase64::Crypt(std::string_view pass_phrase, bool encrypt) const {
  std::string input = encrypt ? AsString() : Base64TextToBytes(AsString());
  TDesBlock key_bytes =
      FoldStreamCipherKey(pass_phrase.empty() ? CipherSetting(csStreamCipherPassPhrase) : pass_phrase);
  // The block operation of DESCryptBlock, with the key schedule made once for all blocks.
  TDesKey key(key_bytes);
  WipeSecret(key_bytes.data(), key_bytes.size());
  std::string output;
  std::size_t offset = 0;
  if (encrypt) {
    AppendLittleEndian32(output, static_cast<std::uint32_t>(input.size()));
  } else {
    offset = std::min<std::size_t>(4, input.size());
  }
  for (; offset < input.size(); offset += 8) {
    TDesBlock block{};
    std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(offset), std::min<std::size_t>(8, input.size() - offset),
                block.begin());
    TDesBlock done = encrypt ? key.EncryptBlock(block) : key.DecryptBlock(block);
    output.append(done.begin(), done.end());
  }
  if (encrypt) return StreamOf(BytesToBase64Text(output));

  if (input.size() >= 4) {
    // The stored length is signed; one outside the deciphered bytes leaves them whole.
    std::int32_t length =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned char>(input[0])) |
                                  static_cast<std::uint32_t>(static_cast<unsigned char>(input[1])) << 8 |
                                  static_cast<std::uint32_t>(static_cast<unsigned char>(input[2])) << 16 |
                                  static_cast<std::uint32_t>(static_cast<unsigned char>(input[3])) << 24);
    if (length >= 0 && static_cast<std::size_t>(length) <= output.size())
      output.resize(static_cast<std::size_t>(length));
  }
  return StreamOf(output);
}

}  // namespace qv
