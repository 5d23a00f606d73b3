#pragma once
// The state of the standard menu items after every change: what the active window allows
// decides which items are enabled and checked, and the Find item, the status panels and the
// record status follow its find mode, dirty state and current record.

#include <map>
#include <optional>
#include <string>

#include "shell/main_window/routed_form.h"

namespace qv {

class TCommandItems;
class TStatusTexts;

// Everything the update looks at besides the active window's own state.
struct TMenuContext {
  bool has_window = false;  // the session has an active window
  TRoutedFormKind kind = TRoutedFormKind::OtherBaseForm;
  TMenuInputs in;
  bool desktop = true;  // desktop mode (not embedded)
  bool can_close_application = true;
  bool reporting_available = false;
  bool in_design_mode = false;        // a grid or report dialog of the window is being designed
  bool design_mode_possible = false;  // the form editor is not open
  bool clipboard_has_data = false;    // the clipboard holds a grid or text
  bool has_system_component = true;
  bool from_edit_popup = false;
};

// What the update decides. Items not named keep their state.
struct TMenuState {
  std::map<int, bool> enabled;
  std::map<int, bool> down;  // checked style, down state
  std::map<int, std::string> captions;
  std::optional<bool> find_mode;  // the find-mode display
  std::optional<bool> modified;   // the modified display
  // The record status message to send (WParam, LParam, Result); clear_record_status empties
  // panel 1 instead.
  std::optional<TMessage> record_status;
  bool clear_record_status = false;
  bool skipped = false;  // the active window had no section set, active section or header grid
};

// The whole update for `context`.
TMenuState ComputeMenuState(const TMenuContext& context);
// The Edit menu's part only (also the Edit menu's pop-up).
void ComputeEditMenuState(const TMenuContext& context, TMenuState& state);
// The Records menu's part only (also the Records menu's pop-up).
void ComputeRecordsMenuState(const TMenuContext& context, TMenuState& state);

// Sets the items' states and captions and shows the find-mode and modified displays.
void ApplyMenuState(const TMenuState& state, TCommandItems& items, TStatusTexts& texts);

}  // namespace qv
