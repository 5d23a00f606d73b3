#pragma once
// The e-billing client's key store: named key containers of the user, each holding a
// signature and an exchange RSA key pair, keys made or imported into them, their export as a
// private-key blob or a DER SubjectPublicKeyInfo, and the deciphering of downloads block by
// block.
//
// A container is one file per user, "$XDG_DATA_HOME/quorvia/keys/<name>" (the folder 0700,
// the file 0600, written atomically); a container that is a link, not a regular file, or not
// the user's own is refused. New RSA keys have 2048 bits; imported keys keep their size.
// Symmetric kinds run on OpenSSL's default provider (AES-256, triple DES) and its legacy
// provider (RC2, RC4), loaded into a library context of the store's own. No key ever reaches
// an error text.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ebilling/vantrel/key_blob.h"
#include "platform/crypto/crypto.h"

namespace qv::vantrel {

// One key: an RSA pair or the bytes of a symmetric key, wiped when the object goes.
class TCryptoKeys {
public:
  ~TCryptoKeys();
  TCryptoKeys(const TCryptoKeys&) = delete;
  TCryptoKeys& operator=(const TCryptoKeys&) = delete;

  TCryptoKeyKind Kind() const { return kind_; }
  // Bytes per cipher block: the modulus size for RSA, 8 or 16 for block ciphers, 0 for RC4.
  int BlockLength() const;
  // The key as a PRIVATEKEYBLOB (RSA) or PLAINTEXTKEYBLOB (symmetric kinds).
  std::string ExportPrivateKey() const;
  // The public half as a DER SubjectPublicKeyInfo (rsaEncryption, NULL parameters); raises
  // for a symmetric key.
  std::string ExportPublicKeyInfo() const;

private:
  friend class TCrypto;
  TCryptoKeys(TCryptoKeyKind kind, TPKey rsa, std::string secret);

  TCryptoKeyKind kind_;
  TPKey rsa_;
  std::string secret_;
};

class TCrypto {
public:
  // Opens the container `name`, creating it with fresh signature and exchange pairs when it
  // is missing (or adding a missing pair). A name holds letters, digits, ".", "_" and "-"
  // (not first); raises ERSAError for another name, a refused or damaged container file.
  static std::unique_ptr<TCrypto> Create(const std::string& name);
  ~TCrypto();
  TCrypto(const TCrypto&) = delete;
  TCrypto& operator=(const TCrypto&) = delete;

  const std::string& ContainerName() const { return name_; }

  // A new key of `kind`: "Invalid key kind" for 3 and above 5. A new RSA key (kind 0)
  // replaces the container's exchange pair.
  std::unique_ptr<TCryptoKeys> CreateKey(int kind);
  // The key of a PRIVATEKEYBLOB or PLAINTEXTKEYBLOB: "We don't support this kind of key" for
  // an algorithm outside the kind table, EKeyBlobError for a damaged blob. An RSA key
  // becomes the container's exchange pair.
  std::unique_ptr<TCryptoKeys> ImportKey(std::string_view blob);
  // Deletes the container "Larkspire" (a failure is ignored) and makes it anew with fresh
  // pairs; from then on this store works on "Larkspire".
  void Regenerate();
  // The plain bytes of `cipher`, deciphered in chunks of the key's block length, each
  // chunk's bytes reversed first when `reverse` (RSA: PKCS #1 v1.5 per block). Raises
  // ERSAError when a block does not decipher and for a key of block length 0.
  std::string Decrypt(const TCryptoKeys& key, std::string_view cipher, bool reverse);

  // The folder of the user's containers ("$XDG_DATA_HOME/quorvia/keys", else
  // "~/.local/share/quorvia/keys").
  static std::string ContainerFolder();

  static constexpr int kNewRsaBits = 2048;

private:
  friend class TCryptoKeys;
  explicit TCrypto(std::string name);
  void Open(bool create_new);
  void Save() const;
  TPKey NewRsaKey() const;
  OSSL_LIB_CTX* Library() const;

  std::string name_;
  TPKey signature_;
  TPKey exchange_;
};

}  // namespace qv::vantrel
