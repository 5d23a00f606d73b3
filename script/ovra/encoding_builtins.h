#pragma once
// The encoding members of the host object "Ovra": URL percent-coding, XML entities and Base64.
//
//   URLEncode(aString), URLDecode(aString)   percent-coding of the text's UTF-8 bytes
//   XMLEncode(aString), XMLDecode(aString)   the five XML entities
//   EncodeBase64(aBlob)                      Base64 in lines of 76 characters
//   DecodeBase64(anEncodedBlob)              the bytes of a Base64 text
//
// The Base64 members take a text, a byte array or a stream object; they answer with a byte
// array for an array or a stream, else with a text (DecodeBase64: with the byte array when the
// bytes are not a well-formed UTF-8 text).

#include <span>

#include "script/ovra/ovra_builtins.h"

namespace qv::ovra {

// The rows of the six encoding members.
std::span<const TOvraBuiltin> EncodingBuiltins();

}  // namespace qv::ovra
