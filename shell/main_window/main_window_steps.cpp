/*
 * Keeps one process-wide factory and asks it for each new window's steps; an empty factory or a
 * null answer yields TNoMainWindowSteps, so a caller never gets null.
 */
#include "shell/main_window/main_window_steps.h"

#include <utility>

namespace qv {

namespace {

TMainWindowStepsFactory& Factory() {
  static TMainWindowStepsFactory factory;
  return factory;
}

}  // namespace

TMainWindowStepsFactory SetMainWindowStepsFactory(TMainWindowStepsFactory factory) {
  return std::exchange(Factory(), std::move(factory));
}

std::unique_ptr<IMainWindowSteps> MakeMainWindowSteps(TEmbedding& window) {
  if (Factory())
    if (std::unique_ptr<IMainWindowSteps> steps = Factory()(window)) return steps;
  return std::make_unique<TNoMainWindowSteps>();
}

}  // namespace qv
