/*
 * Holds the one process-wide service table, created empty on first use.
 */
#include "shell/main_window/main_window_services.h"

namespace qv {

TMainWindowServices& MainWindowServices() {
  static TMainWindowServices services;
  return services;
}

}  // namespace qv
