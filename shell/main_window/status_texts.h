#pragma once
// The texts of the main window's three status panels: 0 the modified mark, 1 the record
// status, find mode and find progress, 2 the hints. The painted panels read them from here and
// repaint when told.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/messages/messages.h"

namespace qv {

class TCommandItems;

// "Record 5 of 5/10" and the like for the record status message: `current` 0-based (-1 none),
// `fetched` records fetched so far, `total` the count (negative in find mode, "FIND MODE").
std::string RecordStatusText(int current, int fetched, int total);
// "Finding 7" when `found` equals `total`, else "Finding 7/20".
std::string FindProgressText(int found, int total);

constexpr const char* kFindModePanelText = "FIND MODE";
constexpr const char* kModifiedPanelText = "MOD";

class TStatusTexts {
public:
  // `changed` runs after a panel's text changed (the panels repaint); may be empty.
  explicit TStatusTexts(std::function<void(int panel)> changed = {}) : changed_(std::move(changed)) {}

  // Replaces what runs after a panel's text changed.
  void SetChanged(std::function<void(int panel)> changed) { changed_ = std::move(changed); }

  const std::string& Panel(int index) const { return panels_.at(static_cast<std::size_t>(index)); }
  void SetPanel(int index, const std::string& text);

  // The record status message: WParam becomes current + 1; the text goes to panel 1 (panel 0 is
  // emptied in find mode).
  void RecordStatus(TMessage& message);
  // The find progress message: LParam found, Result the expected total.
  void FindProgress(const TMessage& message);
  // Find mode on: "FIND MODE" in panel 1, the Find item reads "&Find" and is down, panel 0
  // emptied; off: the Find item reads "Clear to &Find" and is up.
  void FindModeDisplay(bool on, TCommandItems& items);
  // Panel 0 "MOD" or empty.
  void ModifiedDisplay(bool modified);

  // The window's own hint: with a text it is held (the application's hints no longer replace it)
  // and shown with a leading blank; empty releases the panel to the application's hint.
  void SetStatusHint(const std::string& text);
  // The text panel 2 shows.
  const std::string& GetStatusHint() const { return Panel(2); }
  // The application's hint while this window is current: nothing for "Keep"; a non-empty hint
  // releases the window's own one; without an own hint it is shown with a leading blank.
  void StatusHintHandler(const std::string& application_hint);
  bool HoldsOwnHint() const { return own_hint_; }

private:
  std::array<std::string, 3> panels_;
  std::string application_hint_;
  bool own_hint_ = false;
  std::function<void(int)> changed_;
};

}  // namespace qv
