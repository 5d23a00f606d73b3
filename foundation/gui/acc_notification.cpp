/*
 * Events pass through NotifyWinEvent to two process-wide slots: the current recorder and the
 * publisher. Both slots are function-local statics, created on first use, and either may be empty.
 */
#include "foundation/gui/acc_notification.h"

#include <algorithm>
#include <utility>

namespace qv {

namespace {

TAccEventPublisher& Publisher() {
  static TAccEventPublisher publisher;
  return publisher;
}

TAccEventRecorder*& CurrentRecorder() {
  static TAccEventRecorder* recorder = nullptr;
  return recorder;
}

}  // namespace

void NotifyWinEvent(std::int32_t event, QObject* window, std::int64_t object_id, std::int32_t child_id) {
  const TAccEvent record{event, window, object_id, child_id};
  // Recording comes first, so the event is kept even if the publisher throws.
  if (TAccEventRecorder* recorder = CurrentRecorder()) recorder->events_.push_back(record);
  if (const TAccEventPublisher& publisher = Publisher()) {
    try {
      publisher(record);
    } catch (...) {
      // An event that cannot be published is lost; the caller's work goes on.
    }
  }
}

TAccEventPublisher SetAccEventPublisher(TAccEventPublisher publisher) {
  return std::exchange(Publisher(), std::move(publisher));
}

TAccEventRecorder::TAccEventRecorder() : previous_(std::exchange(CurrentRecorder(), this)) {}

// Restoring the saved pointer makes recorders nest: they must end in reverse order of creation, or
// the slot would name the wrong one.
TAccEventRecorder::~TAccEventRecorder() { CurrentRecorder() = previous_; }

std::vector<TAccEvent> TAccEventRecorder::Of(std::int32_t event) const {
  std::vector<TAccEvent> found;
  std::copy_if(events_.begin(), events_.end(), std::back_inserter(found),
               [event](const TAccEvent& e) { return e.event == event; });
  return found;
}

}  // namespace qv
