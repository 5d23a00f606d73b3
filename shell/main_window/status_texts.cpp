/*
 * Turns record, find, modified and hint states into the texts of three panels and tells a callback
 * which panel changed. Changes funnel through SetPanel, which compares before it stores and
 * notifies. RecordStatus and FindProgress take their numbers from a message and both write panel
 * 1, so the later call wins there. Panel 2 is shared by the window's own hint and the
 * application's, with own_hint_ deciding which one shows.
 */
#include "shell/main_window/status_texts.h"

#include <algorithm>

#include "shell/main_window/command_items.h"
#include "shell/main_window/command_numbers.h"

namespace qv {

std::string RecordStatusText(int current, int fetched, int total) {
  if (total < 0) return kFindModePanelText;
  const int a = current + 1;
  if (a <= 0) return "New Record";
  // At least the current record counts as fetched, but no more than total: current 4, fetched 3,
  // total 10 gives "Record 5 of 5/10". With current 10 and total 10, count stays 10 below a = 11,
  // a position past the end.
  const int count = std::min(std::max(fetched, a), total);
  if (count < a) return "New Record";
  if (count == total) return "Record " + std::to_string(a) + " of " + std::to_string(count);
  return "Record " + std::to_string(a) + " of " + std::to_string(count) + "/" + std::to_string(total);
}

std::string FindProgressText(int found, int total) {
  if (found == total) return "Finding " + std::to_string(found);
  return "Finding " + std::to_string(found) + "/" + std::to_string(total);
}

void TStatusTexts::SetPanel(int index, const std::string& text) {
  std::string& panel = panels_.at(static_cast<std::size_t>(index));
  // An equal text returns before the callback, which spares a repaint; otherwise the text is
  // stored first, so the callback reads the new one.
  if (panel == text) return;
  panel = text;
  if (changed_) changed_(index);
}

void TStatusTexts::RecordStatus(TMessage& message) {
  const int current = static_cast<int>(message.wparam);
  const int total = static_cast<int>(message.result);
  message.wparam = current + 1;
  if (total < 0) SetPanel(0, "");
  SetPanel(1, RecordStatusText(current, static_cast<int>(message.lparam), total));
}

void TStatusTexts::FindProgress(const TMessage& message) {
  SetPanel(1, FindProgressText(static_cast<int>(message.lparam), static_cast<int>(message.result)));
}

void TStatusTexts::FindModeDisplay(bool on, TCommandItems& items) {
  if (on) {
    SetPanel(1, kFindModePanelText);
    items.SetCaption(cmd::RecordsFind, "&Find");
    items.SetHint(cmd::RecordsFind, "Search the database using the criteria specified.");
    items.SetDown(cmd::RecordsFind, true);
    SetPanel(0, "");
  } else {
    items.SetCaption(cmd::RecordsFind, "Clear to &Find");
    items.SetHint(cmd::RecordsFind, "Enter query mode to specify criteria for performing a database search.");
    items.SetDown(cmd::RecordsFind, false);
  }
}

void TStatusTexts::ModifiedDisplay(bool modified) { SetPanel(0, modified ? kModifiedPanelText : ""); }

void TStatusTexts::SetStatusHint(const std::string& text) {
  if (!text.empty()) {
    own_hint_ = true;
    SetPanel(2, " " + text);
  } else {
    own_hint_ = false;
    SetPanel(2, " " + application_hint_);
  }
}

void TStatusTexts::StatusHintHandler(const std::string& application_hint) {
  if (application_hint == "Keep") return;
  // An empty hint does not release the own one, and it is then not stored either.
  if (!application_hint.empty()) own_hint_ = false;
  if (own_hint_) return;
  application_hint_ = application_hint;
  SetPanel(2, " " + application_hint);
}

}  // namespace qv
