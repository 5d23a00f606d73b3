#include "platform/reflect/reflected_strings.h"

namespace qv {

QV_PUBLISH(TReflectedStringList) {
  p.ReadOnly("Count", [](const TReflectedStringList& list) { return list.Count(); });
  p.Property(
      "Text", [](const TReflectedStringList& list) { return list.Text(); },
      [](TReflectedStringList& list, std::string text) { list.SetText(text); });
}

}  // namespace qv
