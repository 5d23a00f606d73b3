#pragma once
// TComponentCycler: every visible component of one component type of a session's
// configuration, built from the templates in key order and kept in ascending SortOrder (a
// component whose SortOrder is already present goes in front of the equal ones). The cycler owns
// its components until TakeComponent hands one over; invisible components are freed at once.

#include <cstdint>
#include <memory>

#include "foundation/integer_list.h"

namespace qv {

class TQvComponent;
class TQvConfiguration;

class TComponentCycler : public TIntegerList {
public:
  // An empty cycler whose components are built under `parent`.
  TComponentCycler(TQvConfiguration* session, TQvComponent* parent);
  // The same, loaded with the components of `type_key` to `depth` (0: no children).
  TComponentCycler(TQvConfiguration* session, TQvComponent* parent, std::int32_t type_key);
  TComponentCycler(TQvConfiguration* session, TQvComponent* parent, std::int32_t depth, std::int32_t type_key);

  // Builds every component of `type_key`; raises what building raises (after the trace has the
  // message), keeping what it built before.
  void LoadComponents(std::int32_t type_key, std::int32_t depth);
  // Removes entry `index` and hands its component to the caller.
  std::unique_ptr<TQvComponent> TakeComponent(int index);
  // The component of entry `index`.
  TQvComponent* Component(int index) const;

private:
  TQvConfiguration* session_;
  TQvComponent* parent_;
};

}  // namespace qv
