#pragma once
// The GUI layer's side of the accessibility objects: the two in-process interfaces every object
// implements, the constants of the accessible-object model, and the event channel through which
// objects and the GUI hooks announce changes to assistive clients.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/com/unknown.h"

class QObject;

namespace qv {

class TAccComponent;

// Lets the GUI layer notify an accessibility object it knows nothing else about.
struct IAccNotification : IUnknown {
  static constexpr GUID kIID = MakeGuid("{5AE6B6C5-DADC-498D-B14F-C4A861679018}");
  using Inherited = IUnknown;
  // Raises `event` for the object on its window (nothing without a window).
  virtual HRESULT Notify(std::int32_t event) = 0;
  // Remembers `state` for the next state answer and raises EVENT_SYSTEM_ALERT.
  virtual HRESULT Alert(std::int32_t state) = 0;

protected:
  ~IAccNotification() = default;
};

// Reaches the implementing object from any of its interfaces.
struct IClassGetter : IUnknown {
  static constexpr GUID kIID = MakeGuid("{6032CDC5-9B6E-43B7-BE6C-C01E6F992183}");
  using Inherited = IUnknown;
  // The object itself (no reference added).
  virtual TAccComponent* GetObject() = 0;

protected:
  ~IClassGetter() = default;
};

namespace acc {

// Event numbers (the same numbers Qt's accessibility events use).
inline constexpr std::int32_t EVENT_SYSTEM_ALERT = 0x0002;
inline constexpr std::int32_t EVENT_SYSTEM_DIALOGSTART = 0x0010;
inline constexpr std::int32_t EVENT_SYSTEM_DIALOGEND = 0x0011;
inline constexpr std::int32_t EVENT_OBJECT_CREATE = 0x8000;
inline constexpr std::int32_t EVENT_OBJECT_DESTROY = 0x8001;
inline constexpr std::int32_t EVENT_OBJECT_SHOW = 0x8002;
inline constexpr std::int32_t EVENT_OBJECT_HIDE = 0x8003;
inline constexpr std::int32_t EVENT_OBJECT_FOCUS = 0x8005;
inline constexpr std::int32_t EVENT_OBJECT_SELECTION = 0x8006;
inline constexpr std::int32_t EVENT_OBJECT_STATECHANGE = 0x800A;
inline constexpr std::int32_t EVENT_OBJECT_VALUECHANGE = 0x800E;

inline constexpr std::int32_t CHILDID_SELF = 0;
inline constexpr std::int32_t OBJID_WINDOW = 0;
inline constexpr std::int32_t OBJID_CLIENT = -4;

// Navigation directions.
inline constexpr std::int32_t NAVDIR_UP = 1;
inline constexpr std::int32_t NAVDIR_DOWN = 2;
inline constexpr std::int32_t NAVDIR_LEFT = 3;
inline constexpr std::int32_t NAVDIR_RIGHT = 4;
inline constexpr std::int32_t NAVDIR_NEXT = 5;
inline constexpr std::int32_t NAVDIR_PREVIOUS = 6;
inline constexpr std::int32_t NAVDIR_FIRSTCHILD = 7;
inline constexpr std::int32_t NAVDIR_LASTCHILD = 8;

// Roles.
inline constexpr std::int32_t ROLE_SYSTEM_MENUBAR = 2;
inline constexpr std::int32_t ROLE_SYSTEM_WINDOW = 9;
inline constexpr std::int32_t ROLE_SYSTEM_MENUITEM = 12;
inline constexpr std::int32_t ROLE_SYSTEM_APPLICATION = 14;
inline constexpr std::int32_t ROLE_SYSTEM_GROUPING = 20;
inline constexpr std::int32_t ROLE_SYSTEM_TOOLBAR = 22;
inline constexpr std::int32_t ROLE_SYSTEM_STATUSBAR = 23;
inline constexpr std::int32_t ROLE_SYSTEM_LIST = 33;
inline constexpr std::int32_t ROLE_SYSTEM_LISTITEM = 34;
inline constexpr std::int32_t ROLE_SYSTEM_STATICTEXT = 41;
inline constexpr std::int32_t ROLE_SYSTEM_TEXT = 42;
inline constexpr std::int32_t ROLE_SYSTEM_PUSHBUTTON = 43;
inline constexpr std::int32_t ROLE_SYSTEM_CHECKBUTTON = 44;
inline constexpr std::int32_t ROLE_SYSTEM_RADIOBUTTON = 45;

// State bits.
inline constexpr std::int32_t STATE_SYSTEM_UNAVAILABLE = 0x1;
inline constexpr std::int32_t STATE_SYSTEM_SELECTED = 0x2;
inline constexpr std::int32_t STATE_SYSTEM_FOCUSED = 0x4;
inline constexpr std::int32_t STATE_SYSTEM_PRESSED = 0x8;
inline constexpr std::int32_t STATE_SYSTEM_CHECKED = 0x10;
inline constexpr std::int32_t STATE_SYSTEM_READONLY = 0x40;
inline constexpr std::int32_t STATE_SYSTEM_INVISIBLE = 0x8000;
inline constexpr std::int32_t STATE_SYSTEM_OFFSCREEN = 0x10000;
inline constexpr std::int32_t STATE_SYSTEM_FOCUSABLE = 0x100000;
inline constexpr std::int32_t STATE_SYSTEM_PROTECTED = 0x20000000;

}  // namespace acc

// One raised event: its number, the window it was raised on, the object id (an object's
// address, or a standard object id) and the child id.
struct TAccEvent {
  std::int32_t event = 0;
  QObject* window = nullptr;
  std::int64_t object_id = 0;
  std::int32_t child_id = 0;
  bool operator==(const TAccEvent&) const = default;
};

// Announces `event` to assistive clients: to the installed publisher (Qt's accessibility
// bridge, installed by the accessibility layer) and to the recorder, when one is set.
void NotifyWinEvent(std::int32_t event, QObject* window, std::int64_t object_id, std::int32_t child_id);

// The publisher of events; returns the previous one. Empty: events reach only the recorder.
using TAccEventPublisher = std::function<void(const TAccEvent&)>;
TAccEventPublisher SetAccEventPublisher(TAccEventPublisher publisher);

// Collects every event raised while it lives (offscreen Qt delivers no accessibility events,
// so tests read them here). One recorder at a time; the newest wins until it ends.
class TAccEventRecorder {
public:
  TAccEventRecorder();
  ~TAccEventRecorder();
  TAccEventRecorder(const TAccEventRecorder&) = delete;
  TAccEventRecorder& operator=(const TAccEventRecorder&) = delete;

  const std::vector<TAccEvent>& Events() const { return events_; }
  // The events numbered `event`, in order.
  std::vector<TAccEvent> Of(std::int32_t event) const;
  void Clear() { events_.clear(); }

private:
  friend void NotifyWinEvent(std::int32_t, QObject*, std::int64_t, std::int32_t);
  std::vector<TAccEvent> events_;
  TAccEventRecorder* previous_;
};

}  // namespace qv
