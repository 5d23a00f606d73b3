#pragma once
// Globally unique identifiers: interface, class and library identities, written as
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rtl/hex.h"

namespace qv {

struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {0, 0, 0, 0, 0, 0, 0, 0};

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return false;
    return true;
  }
  friend bool operator<(const GUID& a, const GUID& b);
};

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

inline constexpr GUID GUID_NULL{};

namespace guid_detail {
// Parses "{8-4-4-4-12}" exactly; nullopt for anything else.
constexpr std::optional<GUID> Parse(std::string_view s) {
  if (s.size() != 38 || s[0] != '{' || s[37] != '}' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-')
    return std::nullopt;
  std::uint64_t nibbles[32] = {};
  int n = 0;
  for (std::size_t i = 1; i < 37; ++i) {
    if (i == 9 || i == 14 || i == 19 || i == 24) continue;
    const int d = HexDigitValue(s[i]);
    if (d < 0) return std::nullopt;
    nibbles[n++] = static_cast<std::uint64_t>(d);
  }
  auto take = [&](int from, int count) {
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i) v = (v << 4) | nibbles[from + i];
    return v;
  };
  GUID g;
  g.Data1 = static_cast<std::uint32_t>(take(0, 8));
  g.Data2 = static_cast<std::uint16_t>(take(8, 4));
  g.Data3 = static_cast<std::uint16_t>(take(12, 4));
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<std::uint8_t>(take(16 + 2 * i, 2));
  return g;
}
}  // namespace guid_detail

// A GUID from a literal known at compile time: a malformed literal does not compile.
consteval GUID MakeGuid(std::string_view text) {
  auto g = guid_detail::Parse(text);
  if (!g) throw "malformed GUID literal";
  return *g;
}

// The GUID of a text in the registry form, braces required; nullopt for malformed text.
std::optional<GUID> ParseGuid(std::string_view text);
// Upper-case registry form with braces.
std::string GuidToString(const GUID& guid);
// A new random (version 4) GUID.
GUID NewGuid();

struct GuidHash {
  std::size_t operator()(const GUID& g) const noexcept;
};

}  // namespace qv
