// Inheritance and the resolution of property rows and child relations for a session's user.

#include <algorithm>

#include "config/component_template_list.h"
#include "config/qv_configuration.h"
#include "foundation/program_errors.h"

namespace qv {
namespace {

// The level of a row for the session's user: kLevelEverybody for a row that holds for
// everybody, the position of the matching identity entry (user 0, groups after), or -1 when the
// row does not hold for the user. Without a system component every row has level 0.
std::int32_t RowLevel(TQvConfiguration* session, std::int32_t object_key, std::int32_t object_kind) {
  // A key or kind of 0 names neither a user nor a group, so such a row is never matched against
  // the login identity.
  if (object_key == 0 || object_kind == 0) {
    if (!session || !session->System() || !session->System()->HasSystemComponent()) return 0;
    return kLevelEverybody;
  }
  if (!session || !session->System() || !session->System()->HasSystemComponent()) return 0;
  const bool group = static_cast<std::int16_t>(object_kind) >= 100;
  const std::vector<TAccessEntry>& identity = session->System()->LoginIdentity();
  // The first match decides, and its position is the level, so an earlier identity entry gives a
  // smaller number and wins in ResolveList. With the user at 0 and two groups at 1 and 2, a row
  // for the second group gets level 2.
  for (std::size_t i = 0; i < identity.size(); ++i)
    if (identity[i].key == object_key && (identity[i].kind >= 100) == group) return static_cast<std::int32_t>(i);
  return -1;
}

// One surviving row together with its sort keys, so that the comparison in ResolveList reads plain
// numbers.
struct TCandidate {
  TQvPropertyTemplate* row;
  std::int32_t depth;
  std::int32_t level;
  std::size_t index;  // gathering order
};

}  // namespace

void TQvComponentTemplate::ClearResolved() {
  resolved_properties_.Clear();
  resolved_own_properties_.Clear();
  properties_resolved_ = false;
}

// The relations themselves stay. Their links to child templates are dropped with the list, and
// ResolveChildren looks the children up again.
void TQvComponentTemplate::ClearResolvedChildren() {
  resolved_children_.Clear();
  children_resolved_ = false;
  for (int i = 0; i < relations_.Count(); ++i) relations_.Item(i)->child = nullptr;
}

std::vector<TQvComponentTemplate*> TQvComponentTemplate::GetInheritanceChain() const {
  std::vector<TQvComponentTemplate*> chain{const_cast<TQvComponentTemplate*>(this)};
  while (chain.back()->InheritedKey() != 0) {
    TQvComponentTemplate& next = list_->GetTemplate(chain.back()->InheritedKey());
    // Templates are compared by address. If A inherits from B and B from A, the second step finds
    // A again, reports the loop and leaves the chain as A, B.
    if (std::find(chain.begin(), chain.end(), &next) != chain.end()) {
      ShowProgramError(component_name_ + "(" + std::to_string(component_key_) + ") has recursion at key " +
                       std::to_string(next.InheritedKey()));
      break;
    }
    chain.push_back(&next);
  }
  return chain;
}

// RowLevel reads the session's login identity, so property lists resolved for one session do not
// hold for another.
void TQvComponentTemplate::UseSession(TQvConfiguration* session) {
  if (session == resolving_session_) return;
  resolving_session_ = session;
  ClearResolved();
}

void TQvComponentTemplate::ResolveList(TQvConfiguration* session, const std::vector<TQvComponentTemplate*>& chain,
                                       TQvPropertyList& into) {
  std::vector<TCandidate> rows;
  // Gathers from the farthest ancestor down to the component itself, which has depth 0.
  for (std::size_t d = chain.size(); d-- > 0;) {
    for (TQvPropertyTemplate* row : chain[d]->own_properties_.Items()) {
      // The sort and the duplicate test below work by name, so a row that has just a key gets its
      // name filled in first and keeps it.
      if (row->property_name.empty()) row->property_name = list_->GetPropertyName(row->property_key);
      row->depth = static_cast<std::int32_t>(d);
      row->level = RowLevel(session, row->object_key, row->object_kind);
      if (row->level == -1) continue;
      rows.push_back({row, row->depth, row->level, rows.size()});
    }
  }
  // Ascending by name; within a name the winner (smallest depth, then smallest level, then the
  // row gathered first) sorts last.
  std::sort(rows.begin(), rows.end(), [](const TCandidate& a, const TCandidate& b) {
    // Sorting by name first puts rows of equal name next to each other, which lets the walk below
    // compare with just the last name added.
    int c = CompareText(a.row->property_name, b.row->property_name);
    if (c != 0) return c < 0;
    if (a.depth != b.depth) return a.depth > b.depth;
    if (a.level != b.level) return a.level > b.level;
    return a.index > b.index;
  });
  const std::string* last = nullptr;
  // Walking backwards meets the winner of each name first. If Caption is set at depth 1 and at
  // depth 0, the depth 0 row is added and the other skipped. The result runs in descending name
  // order.
  for (std::size_t i = rows.size(); i-- > 0;) {
    if (last && SameText(*last, rows[i].row->property_name)) continue;
    into.Add(rows[i].row);
    last = &rows[i].row->property_name;
  }
}

void TQvComponentTemplate::ResolveProperties(TQvConfiguration* session) {
  UseSession(session);
  if (properties_resolved_) return;
  std::vector<TQvComponentTemplate*> chain = GetInheritanceChain();
  ResolveList(session, chain, resolved_properties_);
  // A chain of just this component gives its rows depth 0, the same depth they had in the full
  // chain, so the second pass does not disturb the first.
  ResolveList(session, {this}, resolved_own_properties_);
  properties_resolved_ = true;
}

void TQvComponentTemplate::ResolveChildren(TQvConfiguration* session) {
  UseSession(session);
  if (children_resolved_) return;
  resolved_children_.Clear();
  for (int i = 0; i < relations_.Count(); ++i) {
    TQvRelatedEntry* entry = relations_.Item(i);
    entry->level = RowLevel(session, entry->object_key, entry->object_kind);
    if (entry->level == -1) continue;
    try {
      entry->child = &list_->GetTemplate(entry->child_key);
    } catch (const std::exception& e) {
      // A child that cannot be fetched is reported and left out, and the remaining relations are
      // still resolved.
      ReportConfigurationError(session, "Problems getting component template for " + std::to_string(entry->child_key) +
                                            " while allocating " + component_name_ + "(" +
                                            std::to_string(component_key_) + ") " + e.what());
      continue;
    }
    resolved_children_.Add(entry->sort_order, entry);
  }
  // Set even when some children failed, so a failed child is not looked up again until this flag
  // is reset.
  children_resolved_ = true;
}

// An unknown name and a row with an empty value both give an empty string, so a caller cannot tell
// them apart here.
std::string TQvComponentTemplate::GetPropertyValue(TQvConfiguration* session, std::string_view name) {
  ResolveProperties(session);
  for (TQvPropertyTemplate* row : resolved_properties_.Items())
    if (SameText(row->property_name, name)) return row->value;
  return {};
}

std::string TQvComponentTemplate::GetOwnPropertyValue(TQvConfiguration* session, std::string_view name) {
  ResolveProperties(session);
  for (TQvPropertyTemplate* row : resolved_own_properties_.Items())
    if (SameText(row->property_name, name)) return row->value;
  return {};
}

}  // namespace qv
