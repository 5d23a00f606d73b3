// Feeds arbitrary texts to the alias-file tag reader and to the alias-link parser, the way a
// downloaded alias file reaches them (no download starts): every "path" link and every
// "qvifile" address of the file is read, and the whole text is read as a link as well.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "database/aliases/alias_file.h"
#include "database/aliases/alias_link.h"
#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/net/url_request.h"
#include "platform/rtl/text.h"

namespace {

using qv::fuzz::Check;

void ReadLink(const std::string& alias_name, const std::string& link) {
  qv::TAliasLink result;
  const bool known = qv::ParseAliasLink(alias_name, link, result);
  const std::string prefix = std::string(qv::kDatabaseTypesRegistryKey) + "\\";
  if (result.kind_key.empty()) {
    // Not a link: nothing may have been filled in.
    Check(!known && result.server.empty() && result.database.empty() && result.user_name.empty() &&
              result.password.empty() && result.alias_key.empty(),
          "a text of another scheme fills in an alias link");
    return;
  }
  Check(result.kind_key.compare(0, prefix.size(), prefix) == 0, "a link's kind key is outside the kinds' key");
  Check(result.alias_key.compare(0, prefix.size(), prefix) == 0, "a link's alias key is outside the kinds' key");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string alias_name = "fuzz";
  for (const qv::TAliasFileTag& tag : qv::ReadAliasFileTags(text)) {
    for (const auto& [name, value] : tag.attributes) {
      Check(!name.empty() && !value.empty(), "an alias-file attribute without a name or a value");
      Check(!tag.Attribute(name).empty(), "an attribute of a tag cannot be found by its name");
    }
    if (qv::SameText(tag.name, "database")) {
      alias_name = tag.Attribute("name");
    } else if (qv::SameText(tag.name, "path")) {
      ReadLink(alias_name, tag.Attribute("href"));
    } else if (qv::SameText(tag.name, "qvifile")) {
      std::string normal;
      if (qv::NormalizeHttpUrl(tag.Attribute("href"), normal)) {
        std::string twice;
        Check(qv::NormalizeHttpUrl(normal, twice) && twice == normal, "a normal URL is not its own normal form");
      }
    }
  }
  ReadLink("fuzz", std::string(text));
  return 0;
}
