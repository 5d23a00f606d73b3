// Feeds arbitrary SQL texts to the ":name" marker parser and renders what it found in both
// marker styles. Offsets must lie inside the text and in order, every marker must name one of
// the distinct names, and a text without ":" must come through unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/dbengine/params.h"
#include "platform/rtl/text.h"

using qv::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view sql(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> names;
  const qv::TParsedSQL parsed = qv::ParseSQLMarkers(sql, names);

  Check(parsed.offsets.size() == parsed.markers.size(), "markers and offsets differ in number");
  Check(parsed.text.size() <= sql.size(), "taking markers out makes a text longer");
  std::vector<bool> used(names.size(), false);
  for (std::size_t i = 0; i < parsed.markers.size(); ++i) {
    Check(parsed.offsets[i] <= parsed.text.size(), "a marker's offset lies past the text");
    Check(i == 0 || parsed.offsets[i - 1] <= parsed.offsets[i], "marker offsets are out of order");
    const int marker = parsed.markers[i];
    Check(marker >= 0 && static_cast<std::size_t>(marker) < names.size(), "a marker names no parameter");
    used[static_cast<std::size_t>(marker)] = true;
  }
  std::unordered_set<std::string, qv::TextHash, qv::TextEqual> distinct;
  for (std::size_t i = 0; i < names.size(); ++i) {
    Check(used[i], "a name that no marker uses");
    Check(distinct.insert(names[i]).second, "a name appears twice");
  }
  if (sql.find(':') == std::string_view::npos)
    Check(parsed.text == sql && names.empty(), "a text without markers changes");

  const std::string positional = parsed.Render(qv::TMarkerStyle::Positional);
  Check(positional.size() == parsed.text.size() + parsed.markers.size(), "positional markers are not one '?' each");
  const std::string numbered = parsed.Render(qv::TMarkerStyle::Numbered);
  Check(numbered.size() >= positional.size(), "numbered markers are shorter than positional ones");
  return 0;
}
