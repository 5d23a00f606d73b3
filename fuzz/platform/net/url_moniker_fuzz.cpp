// Feeds arbitrary document and reference texts to the URL monikers a bind host makes: the first
// line is the document's URL, the rest the reference a page names. Whatever they hold, a moniker
// is made with an absolute URL as its display name (one with a scheme and no NUL), or refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/com/error_info.h"
#include "platform/net/url_moniker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string base = input.substr(0, newline);
  const std::string reference = newline == std::string::npos ? std::string() : input.substr(newline + 1);
  qv::ComPtr<qv::IMoniker> document;
  if (qv::FAILED(qv::CreateURLMonikerEx(nullptr, base, document.Put()))) document = nullptr;
  qv::ComPtr<qv::IMoniker> moniker;
  if (qv::SUCCEEDED(qv::CreateURLMonikerEx(document.Get(), reference, moniker.Put()))) {
    std::string name;
    if (qv::FAILED(moniker->GetDisplayName(nullptr, nullptr, &name)) || name.empty() ||
        name.find('\0') != std::string::npos || name.find(':') == std::string::npos)
      std::abort();
  }
  qv::SetErrorInfo(0, nullptr);
  return 0;
}
