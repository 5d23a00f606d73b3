// Feeds arbitrary bytes to the test utility's connection-string reader as a stored "Connection"
// or a text the connection dialog built: the entries with their credentials taken out must join
// into a text that reads back to the same entries and holds no credential entry, and mapping it
// to an engine driver either names one or refuses with a clear error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "servers/qvidbutil/connection_string.h"

using namespace qv;
using namespace qv::qvidbutil;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<TConnectionEntry> entries = ParseConnectionString(text);
  std::string user, password;
  TakeCredentials(entries, user, password);
  const std::string joined = JoinConnectionString(entries);
  std::vector<TConnectionEntry> again = ParseConnectionString(joined);
  std::string user_again, password_again;
  TakeCredentials(again, user_again, password_again);
  if (!user_again.empty() || !password_again.empty()) std::abort();  // a credential came back
  if (JoinConnectionString(again) != joined) std::abort();           // the stored text does not read back
  try {
    EngineTargetOf(joined, user, password);
  } catch (const Exception&) {}
  return 0;
}
