#pragma once
// TBase64: the array stream with Base64 coding and the DES stream cipher that scripts and
// the system component use to turn binary data into text and to encipher it with a pass
// phrase.
//
// Base64 is RFC 4648's alphabet with "=" padding, in lines of 76 characters, each ended by
// CR LF (also the last when it is full). Every operation reads the whole content from its
// beginning, leaves the source's position alone and returns a new stream.
//
// The stream cipher is DES in ECB mode under a key folded from the pass phrase, with no
// integrity check: a wrong pass phrase gives other bytes, not an error. It exists because
// texts stored with it must stay readable; nothing new should choose it. Its cipher text,
// before Base64 coding, is the plain length (4 bytes, little-endian, not enciphered), then
// the plain bytes in 8-byte blocks, the last padded with zero bytes.

#include <memory>
#include <string>
#include <string_view>

#include "foundation/array_stream.h"
#include "platform/crypto/des.h"

namespace qv {

class TBase64 : public TArrayStream {
public:
  using TArrayStream::TArrayStream;

  // The Base64 text of the content, positioned at its end.
  std::unique_ptr<TBase64> Encode() const;
  // The bytes of the content's Base64 text, positioned at 0. Raises Exception "Invalid data"
  // for malformed text (see Base64TextToBytes).
  std::unique_ptr<TBase64> Decode() const;
  // The Base64 text of the enciphered content, positioned at its end. An empty pass phrase
  // means the installation's stream cipher pass phrase (foundation/cipher_settings.h).
  std::unique_ptr<TBase64> Encrypt(std::string_view pass_phrase) const;
  // The plain bytes of the content's Base64 cipher text, positioned at their end. Raises
  // "Invalid data" for malformed Base64 text.
  std::unique_ptr<TBase64> Decrypt(std::string_view pass_phrase) const;
  // Encrypt or Decrypt.
  std::unique_ptr<TBase64> Crypt(std::string_view pass_phrase, bool encrypt) const;
};

// The Base64 text of the bytes, CR LF after every 76 characters; empty for no bytes.
std::string BytesToBase64Text(std::string_view bytes);

// The bytes of a Base64 text. Before each group of four characters CR, LF, blank and "="
// are skipped; the four must be alphabet characters one after the other, except that "=" in
// the second, third or fourth place ends the text there (whatever follows is ignored).
// Raises Exception "Invalid data" for another character inside a group or a text that ends
// inside one.
std::string Base64TextToBytes(std::string_view text);

// The stream cipher's DES key: eight zero bytes into which character i of the pass phrase
// (from 0) is combined by exclusive-or at byte (i + 1) mod 8. The pass phrase is used as
// given, even when empty.
TDesBlock FoldStreamCipherKey(std::string_view pass_phrase);

}  // namespace qv
