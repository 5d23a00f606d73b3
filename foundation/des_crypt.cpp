#include "foundation/des_crypt.h"

#include "platform/crypto/crypto.h"
#include "platform/crypto/des.h"

namespace qv {
namespace {

constexpr char kCryptAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kKeptLength = 8;
constexpr int kIterations = 25;

// A salt character's 6 bits; characters outside the crypt alphabet count as 0.
unsigned SaltBits(char c) {
  if (c == '.') return 0;
  if (c == '/') return 1;
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0') + 2;
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A') + 12;
  if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a') + 38;
  return 0;
}

}  // namespace

TDESCrypt::TDESCrypt(TComponent* owner) : TComponent(owner) {}

void TDESCrypt::SetInput(std::string_view value) { input_ = value.substr(0, kKeptLength); }

void TDESCrypt::SetSalt(std::string_view value) { salt_ = value.substr(0, kKeptLength); }

bool TDESCrypt::Execute() {
  output_.clear();
  if (input_.empty()) return true;
  std::string salt = salt_.size() < 2 ? std::string("  ") : salt_.substr(0, 2);

  // Seven bits of each of the first eight characters, above the unused parity bit.
  TDesBlock key{};
  for (std::size_t i = 0; i < input_.size() && i < key.size(); ++i) {
    key[i] = static_cast<std::uint8_t>(static_cast<unsigned char>(input_[i]) << 1);
  }
  unsigned salt_value = SaltBits(salt[0]) | (SaltBits(salt[1]) << 6);
  TDesBlock hash = TDesKey(key).EncryptIterated(TDesBlock{}, salt_value, kIterations);
  WipeSecret(key.data(), key.size());

  // The 64 bits, most significant first, in 11 groups of 6 (the last padded with zeros).
  std::string output = salt;
  unsigned accumulator = 0;
  int bits = 0;
  for (std::uint8_t byte : hash) {
    accumulator = (accumulator << 8) | byte;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      output += kCryptAlphabet[(accumulator >> bits) & 0x3F];
    }
  }
  output += kCryptAlphabet[(accumulator << (6 - bits)) & 0x3F];
  output_ = output;
  return true;
}

std::string CryptPasswordHash(std::string_view password, std::string_view salt) {
  try {
    TDESCrypt crypt;
    crypt.SetInput(password);
    crypt.SetSalt(salt);
    crypt.Execute();
    return crypt.Output();
  } catch (...) {
    return {};
  }
}

}  // namespace qv
