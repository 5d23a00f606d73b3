#pragma once
// The texts of downloaded contents: the character set a submission's file is in, and its
// bytes as the program's UTF-8 text.

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::vantrel {

enum class TContentEncoding { None, Utf8, Utf16LE, Utf16BE };

// The content's encoding and the length of its byte-order mark: the declared set ("UTF-8",
// "UTF8"; "UTF-16", "UTF16" meaning little-endian; any case), overridden by the zero-byte
// pattern of the first four bytes (UTF-16 of either order), overridden by a byte-order mark
// (FE FF, FF FE, EF BB BF).
TContentEncoding DetectEncoding(std::string_view declared, std::string_view bytes, std::size_t& mark_length);

// The bytes after the mark as UTF-8 text: UTF-8 as it is when it is valid, else read as code
// page 1250; UTF-16 two bytes per character (a trailing odd byte dropped, unpaired surrogates
// as U+FFFD); None as AnsiText.
std::string ContentText(TContentEncoding encoding, std::string_view bytes);

// The bytes up to the first zero byte in the system's ANSI code page: well-formed UTF-8 as it
// is, other bytes as Windows-1252.
std::string AnsiText(std::string_view bytes);

}  // namespace qv::vantrel
