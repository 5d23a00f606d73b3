#pragma once
// The cipher members of the host object "Ovra": AES-256 with keys carried as Base64 text, and
// the DES stream cipher of the Base64 stream.
//
//   EncryptAES(aBlob, aKey)                  the Base64 text of a text's UTF-8 bytes or of a
//                                            byte array, enciphered under the key
//   DecryptAES(aEncryptedBlob, asArray, aKey) the deciphered text, or the byte array
//   DeriveAESKey(aKeySeed)                   the Base64 text of the 32-byte key of a pass phrase
//   EncryptDES(aBlob, aKey)                  a text, byte array or stream enciphered
//   DecryptDES(aEncryptedBlob, aKey)         and deciphered
//
// An empty or omitted key means the installation's key (its AES pass phrase, its stream
// cipher pass phrase); a sandboxed script may not use it and gets E_ACCESSDENIED.

#include <span>

#include "script/ovra/ovra_builtins.h"

namespace qv::ovra {

// The rows of the five cipher members.
std::span<const TOvraBuiltin> CipherBuiltins();

}  // namespace qv::ovra
