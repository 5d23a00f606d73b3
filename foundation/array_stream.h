#pragma once
// TArrayStream: the in-memory byte stream that crosses the object boundary. It loads itself
// from whatever a script or an automation client passes as binary data (a byte array, a
// string, an object offering IStream), hands its contents back as a byte array, and writes
// and reads text in one of three encodings.
//
// The unit also holds the program's own UTF-8 coder between UTF-8 bytes and UTF-16 text, used
// where text leaves for or comes from a UTF-16 edge. Its decoder is lenient on purpose: it
// accepts overlong forms, stray continuation bytes and sequences cut short, so that damaged
// text still comes through as something readable. Never use it to validate or compare text
// that a security decision rests on (paths, identifiers, names checked against a list): two
// different byte strings can decode to the same text.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/variant.h"
#include "platform/rtl/streams.h"

namespace qv {

// How WriteText and DecodeText turn text into bytes and back. Values other than these three
// can be stored (the field is a byte) and make EncodeText produce nothing.
enum TTextEncoding : std::uint8_t {
  teAnsi = 0,     // the bytes of the text as they are
  teUtf8 = 1,     // UTF-8
  teUtf16LE = 2,  // UTF-16, low byte first
};

class TArrayStream : public TMemoryStream {
public:
  // An empty stream with the encoding teAnsi.
  TArrayStream() = default;
  // A stream filled by LoadFromVariant(value), encoding teAnsi.
  explicit TArrayStream(const Variant& value);

  // Empties the stream, then copies in: the bytes of an array (as many as its first
  // dimension has elements, from the start of its data); the bytes of a VT_BSTR text; the
  // whole content of an object's IStream from its beginning. Any other value leaves the
  // stream empty. By-reference values are followed first. The position ends after the data.
  // An object without IStream raises EOleSysError with the result of QueryInterface.
  void LoadFromVariant(const Variant& value);

  // The whole content as a text of exactly Size() bytes.
  std::string AsString() const;
  // The content up to its first NUL byte.
  std::string AsText() const;
  // A copy of the content as a one-dimensional VT_UI1 array with bounds 0 .. Size() - 1
  // (no elements for an empty stream).
  Variant ToVariant() const;

  // The bytes of `text` in this stream's encoding; false (and no bytes) for an empty text or
  // when nothing was produced. teUtf8 and teUtf16LE take the text up to its first NUL.
  bool EncodeText(std::string_view text, std::string& bytes) const;
  // Writes EncodeText's bytes at the position, growing the stream; nothing for an empty text.
  void WriteText(std::string_view text);
  // The text that `bytes` hold in this stream's encoding: teAnsi the bytes as they are;
  // teUtf8 the strictly decoded text up to its first NUL, or "" when the bytes are not
  // UTF-8; teUtf16LE the decoded text (an odd last byte is paired with a zero byte). Other
  // encodings give the bytes as they are.
  std::string DecodeText(std::string_view bytes) const;

  // The encoding of WriteText, EncodeText and DecodeText.
  TTextEncoding Encoding() const { return encoding_; }
  void SetEncoding(TTextEncoding encoding) { encoding_ = encoding; }

private:
  TTextEncoding encoding_ = teAnsi;
};

// UTF-16 text from UTF-8 bytes with the lenient decoder (see the unit comment): every
// sequence gives one UTF-16 unit made of the low 16 bits of its assembled value, except a
// well-formed four-byte sequence, which gives its surrogate pair. The lead byte alone decides
// the length (00-7F one byte, 80-DF two, E0-EF three, F0-F7 four, F8-FF five); only the low
// six bits of each following byte are used and bytes missing at the end count as zero.
std::u16string Utf8ToWideString(std::string_view utf8);

// UTF-8 bytes from UTF-16 text: each unit by itself in one to three bytes, except that a
// surrogate pair becomes the four-byte sequence of its character.
std::string WideStringToUtf8(std::u16string_view text);

}  // namespace qv
