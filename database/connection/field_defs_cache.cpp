/*
 * Keeps field definitions in an ordered map whose TextLess comparison decides which keys count as
 * the same.
 */
#include "database/connection/field_defs_cache.h"

namespace qv {

const TFieldDefs* TFieldDefsCache::Find(const std::string& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

void TFieldDefsCache::Store(const std::string& key, const TFieldDefs& defs) { entries_[key].Assign(defs); }

}  // namespace qv
