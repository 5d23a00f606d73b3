#pragma once
// A session's system component for a user who may do everything, for tests and benchmarks.

#include <cstdint>
#include <memory>
#include <vector>

#include "config/component_classes.h"
#include "config/qv_configuration.h"

namespace qv::testing_support {

// Gives `session` a system component of its own for a user whose world rights read, change
// and delete every row.
inline void AdoptWorldUser(TQvConfiguration& session) {
  auto system = std::make_unique<TSystemComponent>();
  std::vector<std::int32_t> keys;
  TComponentBuild build;
  build.session = &session;
  build.key_list = &keys;
  system->CreateFromTemplate(build);
  system->permissionsMask_ = 511;
  session.AdoptSystemComponent(std::move(system));
}

}  // namespace qv::testing_support
