#include "foundation/standard_helpers.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>

#include "foundation/fixed_format.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

std::atomic<unsigned> g_identifier_counter{0};

}  // namespace

std::string FirstWord(std::string_view text) { return std::string(text.substr(0, text.find(' '))); }

std::string EscapeQuotes(std::string_view text) { return ReplaceAllPChar(text, "'", "''"); }

std::string EscapeAmpersands(std::string_view caption) {
  std::string out;
  out.reserve(caption.size() + 4);
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && (i == 0 || caption[i - 1] != '&')) out += '&';
    out += caption[i];
  }
  return out;
}

std::string StripAmpersands(std::string_view caption) {
  std::string out;
  out.reserve(caption.size());
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (++i == caption.size()) break;
    }
    out += caption[i];
  }
  return out;
}

std::string GetAccelChar(std::string_view caption) {
  std::string accelerator;
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    // "&&" is a literal ampersand, no mark.
    if (caption[i + 1] != '&') accelerator = std::string(caption.substr(i + 1, Utf8CharLength(caption, i + 1)));
    ++i;
  }
  return accelerator;
}

std::string MakeIdentifier(std::string_view text) {
  std::string out;
  for (char c : text)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') out += c;
  if (out.empty()) return "E" + std::to_string(++g_identifier_counter);
  if (out[0] >= '0' && out[0] <= '9') out.insert(out.begin(), '_');
  return out;
}

std::string StripTypeLibPrefix(std::string_view name) {
  if (name.size() > 5) {
    const std::string prefix = LowerCase(name.substr(0, 5));
    if (prefix == "qv96_" || prefix == "qv98_") return std::string(name.substr(5));
  }
  return std::string(name);
}

std::int32_t StrToIntLax(const char* text) { return text ? StrToIntLax(std::string_view(text)) : 0; }

std::int32_t StrToIntLax(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
    while (i < text.size() && text[i] == ' ') ++i;
  }
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value <= kLimit) value = value * 10 + (text[i] - '0');
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

bool IsAllDigits(const char* text) { return text != nullptr && IsAllDigits(std::string_view(text)); }

bool IsAllDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

char* IntToPChar(char* buffer, std::size_t size, std::int32_t value) {
  if (buffer != nullptr && size > 0) std::snprintf(buffer, size, "%d", static_cast<int>(value));
  return buffer;
}

std::string ReplaceAllPChar(std::string_view source, std::string_view find, std::string_view replacement) {
  if (find.empty()) return std::string(source);
  std::string out;
  out.reserve(source.size());
  std::size_t from = 0;
  for (std::size_t at = source.find(find); at != std::string_view::npos; at = source.find(find, from)) {
    out.append(source.substr(from, at - from));
    out.append(replacement);
    from = at + find.size();
  }
  out.append(source.substr(from));
  return out;
}

std::unique_ptr<char[]> StrNewCopy(std::string_view text) {
  auto copy = std::make_unique<char[]>(text.size() + 1);
  if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

bool SameBytes(const void* a, const void* b, std::int64_t count) {
  return count <= 0 || std::memcmp(a, b, static_cast<std::size_t>(count)) == 0;
}

double PCharToFloatDot(std::string_view text) { return StrToFloatDot(text); }

double TextToFloat(std::string_view text, std::string_view decimal_separator, bool& empty, bool strict,
                   const TFormatSettings& settings) {
  return StrToFloatLenient(text, empty, decimal_separator, strict, settings);
}

char* StreamAsPChar(TMemoryStream* stream) {
  if (stream == nullptr || stream->Size() == 0) return nullptr;
  const std::int64_t size = stream->Size();
  if (static_cast<const char*>(stream->Memory())[size - 1] != '\0') {
    const std::int64_t position = stream->Position();
    stream->SetSize(size + 1);  // the new byte is zero
    stream->SetPosition(position);
  }
  return static_cast<char*>(stream->Memory());
}

std::unique_ptr<TMemoryStream> BlobFieldToStream(std::string_view blob, bool add_cr) {
  auto stream = std::make_unique<TMemoryStream>();
  if (!add_cr) {
    stream->WriteBuffer(blob.data(), static_cast<std::int64_t>(blob.size()));
  } else {
    std::string text;
    text.reserve(blob.size() + blob.size() / 16);
    for (char c : blob) {
      if (c == '\n') text += '\r';
      text += c;
    }
    stream->WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  }
  stream->SetPosition(0);
  return stream;
}

void ReleaseComObject(IUnknown* object) {
  if (object != nullptr) object->Release();
}

}  // namespace qv
