// Feeds arbitrary texts to what the action editors read from typed or stored text: the
// completion of a web address (NormalizeUrl) and the sort keys of hierarchy codes. The first
// byte chooses numeric codes (bit 0). A completed address parses strictly and is its own
// completion; a sort key is four digits per level.
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <string>

#include "controls/qv_hierarchy.h"
#include "controls/qv_web_button.h"
#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/rtl/exceptions.h"

namespace {

using qv::fuzz::Check;

void CheckCompletion(const std::string& text) {
  std::string completed;
  try {
    completed = qv::NormalizeUrl(text);
  } catch (const qv::Exception& e) {
    Check(e.Message() == "Invalid URL", "an address fails with another text");
    return;
  }
  if (completed == text) return;
  bool known = false;
  for (const char* scheme : qv::kUrlSchemes) known = known || completed.rfind(scheme, 0) == 0;
  Check(known, "a completed address has no scheme of the table");
  Check(completed.find(' ') == std::string::npos, "a completed address holds a blank");
  Check(QUrl(QString::fromStdString(completed), QUrl::StrictMode).isValid(), "a completed address does not parse");
  Check(qv::NormalizeUrl(completed) == completed, "a completed address is completed again");
}

void CheckSortKey(const std::string& code, bool numeric) {
  std::string key;
  try {
    key = qv::HierarchySortKey(code, numeric);
  } catch (const qv::Exception& e) {
    Check(numeric, "a character code is refused");
    Check(e.Message() == "Invalid format in code " + code, "a code fails with another text");
    return;
  }
  Check(!key.empty() && key.size() % 4 == 0, "a sort key is not four digits per level");
  for (const char c : key) Check(c >= '0' && c <= '9', "a sort key holds other characters than digits");
  if (!numeric && !code.empty()) Check(key.size() == code.size() * 4, "a character code has a key of another length");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool numeric = (data[0] & 1) != 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  CheckCompletion(text);
  CheckSortKey(text, numeric);
  return 0;
}
