/*
 * Starts the automation layer once per process: builds the factories, registers the object model's
 * classes, and connects the release of deferred wrappers to the script host and the sessions.
 */
#include "automation/automation_unit.h"

#include <mutex>

#include "automation/auto_object.h"
#include "automation/hash_table_object.h"
#include "automation/object_model_classes.h"
#include "config/session_list.h"
#include "script/engine/type_lib_list.h"
#include "script/host/ovra_snippet.h"

namespace qv {

void StartAutomation() {
  static std::once_flag once;
  std::call_once(once, [] {
    AutoObjectFactory();
    HashTableFactory();
    RegisterObjectModelClasses();
    InstallProgramTypeLib();
    // Every object deferred during a script dies when the script procedure returns.
    SetDeferredReleaseHook([] { ReleaseDeferredAutoObjects(true); });
    TSessionHooks& hooks = SessionHooks();
    // A hook set before this start is kept; only an empty one is filled.
    if (!hooks.ReleaseAutomationObjects)
      hooks.ReleaseAutomationObjects = [](bool at_exit) { ReleaseDeferredAutoObjects(at_exit); };
  });
}

void InstallProgramTypeLib() {
  InstallOwnTypeLib([] { return QvTypeLib(); });
}

}  // namespace qv
