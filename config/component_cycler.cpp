/*
 * Builds a list of live components from the session's templates of one type, ordered by each
 * component's published SortOrder. Loading instantiates every matching template under the parent
 * and keeps the visible results. The list owns its entries until TakeComponent hands one to the
 * caller, whereas Component only lends a pointer.
 */
#include "config/component_cycler.h"

#include "config/component_template_list.h"
#include "config/qv_component.h"
#include "config/qv_configuration.h"
#include "foundation/trace_service.h"
#include "platform/reflect/published.h"

namespace qv {

namespace {

// The component's published SortOrder; 0 for a class without one.
std::int32_t SortOrderOf(const TQvComponent& component) {
  if (!component.ClassType().FindProperty("SortOrder")) return 0;
  return GetPropValue(component, "SortOrder").ToInt();
}

}  // namespace

TComponentCycler::TComponentCycler(TQvConfiguration* session, TQvComponent* parent)
    : session_(session), parent_(parent) {
  // Different components can share a SortOrder, such as the fallback 0, so equal keys have to be
  // accepted.
  SetDuplicates(dupAccept);
  SetSorted(true);
  SetOwnsObjects(true);
}

TComponentCycler::TComponentCycler(TQvConfiguration* session, TQvComponent* parent, std::int32_t type_key)
    : TComponentCycler(session, parent) {
  LoadComponents(type_key, 0);
}

// Depth precedes the type key: trailing arguments (2, 7) load type 7 at depth 2, while a lone 7
// loads it at depth 0.
TComponentCycler::TComponentCycler(TQvConfiguration* session, TQvComponent* parent, std::int32_t depth,
                                   std::int32_t type_key)
    : TComponentCycler(session, parent) {
  LoadComponents(type_key, depth);
}

void TComponentCycler::LoadComponents(std::int32_t type_key, std::int32_t depth) {
  TQvComponentTemplateList* templates = session_ ? session_->Templates() : nullptr;
  // Without a session or template list the cycler simply stays empty.
  if (!templates) return;
  std::string type_name;
  try {
    type_name = templates->GetTypeEntry(type_key).type_name;
  } catch (const std::exception&) {
    // An unknown type has no name in the trace and no templates below.
  }
  TTraceSection cycling("Cycling through components of type %1 (%2)", {type_key, type_name});
  try {
    for (int i = 0; i < templates->TemplateCount(); ++i) {
      TQvComponentTemplate& t = templates->TemplateByIndex(i);
      if (t.TypeKey() != type_key) continue;
      TTraceSection creating("Creating component for cycler %1(%2)", {t.ComponentName(), t.ComponentKey()});
      std::vector<std::int32_t> keys;
      std::unique_ptr<TQvComponent> component = t.Instantiate(session_, parent_, nullptr, depth, {}, keys);
      // Visibility is asked of the instance, so a hidden component is created first and then
      // destroyed by the unique_ptr.
      if (component && component->IsVisible()) {
        const std::int32_t order = SortOrderOf(*component);
        AddObject(order, component.release());
      }
    }
  } catch (const std::exception& e) {
    cycling.Fail(e.what());
    throw;
  }
}

std::unique_ptr<TQvComponent> TComponentCycler::TakeComponent(int index) {
  auto* component = static_cast<TQvComponent*>(GetObject(index));
  const bool owns = OwnsObjects();
  // Ownership is switched off around Delete so that removing the entry does not destroy the
  // component being returned.
  SetOwnsObjects(false);
  Delete(index);
  SetOwnsObjects(owns);
  return std::unique_ptr<TQvComponent>(component);
}

TQvComponent* TComponentCycler::Component(int index) const { return static_cast<TQvComponent*>(GetObject(index)); }

}  // namespace qv
