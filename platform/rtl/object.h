#pragma once
// The root of the class library's object hierarchy. Lists that hold objects (TStrings and
// its descendants) store TObject pointers, so that a list that owns its objects can delete
// any of them correctly through the virtual destructor, and a reader can get the concrete
// type back with dynamic_cast (TStrings::ObjectAs).

#include <functional>

namespace qv {

class TObject {
public:
  TObject() = default;
  virtual ~TObject() = default;
  // Objects have identity: lists and owners refer to them by address.
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
};

// The class library's plain event: the sender is the object whose state changed.
using TNotifyEvent = std::function<void(TObject* sender)>;

}  // namespace qv
