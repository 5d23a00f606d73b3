#pragma once
// How the cipher, encoding and file built-ins take their arguments and give their results:
// texts and binary values (byte arrays, texts, stream objects) in, texts or byte arrays out.
//
// Texts hold UTF-8, the program's 8-bit code page, so a text argument is its UTF-8 bytes. A
// member that turns output bytes into a text gives the text only when the bytes are well-formed
// UTF-8; other bytes come back as the byte array, so no text holds broken characters and no
// byte is lost.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/com/variant.h"
#include "script/ovra/ovra_builtins.h"

namespace qv::ovra {

// What a binary argument may be besides a text and an array of bytes (all
// its elements, in memory order).
enum class TBinaryInput {
  kTextOrBytes,        // nothing else
  kTextBytesOrStream,  // also an object offering IStream (its whole content), Empty and Null (no bytes)
};

// The bytes of a binary argument, and whether the member answers with a byte array (the
// argument was an array or an object).
struct TBinaryValue {
  std::string bytes;
  bool array_like = false;
};

// The bytes of `argument`: by-reference values are followed and objects that do not offer
// IStream are replaced by their default property until one does. Anything `input` does not
// allow (a number, an array of texts or variants, an object without a value) raises Exception
// with `refusal` as its text.
TBinaryValue BinaryArgument(const Variant& argument, TBinaryInput input, const char* refusal);

// Argument i as a text: "" when the script left it out or passed Empty; an object gives its
// default property first. Raises the conversion error of a value that has no text.
std::string TextArgument(const TOvraCall& call, std::size_t i);

// Argument i as a Boolean: `absent` when the script left it out.
bool BooleanArgument(const TOvraCall& call, std::size_t i, bool absent);

// A one-dimensional byte array with bounds 0 .. size - 1.
Variant ByteArrayResult(std::string_view bytes);

// The text of `text_bytes` when they are well-formed UTF-8, else the byte array of `all_bytes`.
Variant TextOrByteArrayResult(std::string_view text_bytes, std::string_view all_bytes);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing beyond
// U+10FFFF, no sequence cut short). NUL bytes are characters like any other.
bool IsWellFormedUtf8(std::string_view bytes);

// An empty key means the installation's own key, under which stored credentials and variables
// are enciphered: a sandboxed script may not use it. Raises EOleSysError E_ACCESSDENIED for an
// empty key while the host runs a sandboxed script.
void CheckKeyAllowed(const TOvraCall& call, std::string_view key);

}  // namespace qv::ovra
