#pragma once
// The field definitions of selects already described by the server, by database name and
// select skeleton, so that data sets whose selects differ only in their where, group by or
// order by clauses ask the server once. One per session's data configuration; it only grows
// until the configuration is reloaded or a script clears it.

#include <map>
#include <string>

#include "platform/dbengine/fields.h"
#include "platform/rtl/text.h"

namespace qv {

class TFieldDefsCache {
public:
  // The definitions stored under `key`; null when there are none.
  const TFieldDefs* Find(const std::string& key) const;
  // Stores a copy of `defs` under `key`, replacing what was there.
  void Store(const std::string& key, const TFieldDefs& defs);
  void Clear() { entries_.clear(); }
  int Count() const { return static_cast<int>(entries_.size()); }

private:
  std::map<std::string, TFieldDefs, TextLess> entries_;
};

}  // namespace qv
