#pragma once
// TReflected, the root of every class with published members, and QV_PUBLISHED, which a class
// names in its body; published.h holds the members themselves. Headers that only declare a
// reflected class include this one.

namespace qv {

class TClassInfo;

// The root of every class with published members.
class TReflected {
public:
  using QvReflectSelf = TReflected;
  TReflected() = default;
  // A copy is another object: it shares none of the original's automation wrappers.
  TReflected(const TReflected&) {}
  TReflected& operator=(const TReflected&) { return *this; }
  // Tells the automation layer when wrappers or handles of the object are still about
  // (object_wrappers.h); an object never handed out costs nothing here.
  virtual ~TReflected();
  // The class information of TReflected itself: no members.
  static const TClassInfo& StaticClassInfo();
  // The class information of the object's own class.
  virtual const TClassInfo& ClassType() const { return StaticClassInfo(); }

private:
  friend void*& ObjectWrappersLink(const TReflected& object);
  // The automation layer's entry for this object (its wrappers and handle); null when none.
  mutable void* wrappers_link_ = nullptr;
};

}  // namespace qv

// In the body of a class with published members (like Q_OBJECT: members after it are private
// until an access specifier says otherwise).
#define QV_PUBLISHED(Class, Parent)                                                \
public:                                                                            \
  using QvReflectSelf = Class;                                                     \
  using QvReflectParent = Parent;                                                  \
  static const ::qv::TClassInfo& StaticClassInfo();                                \
  const ::qv::TClassInfo& ClassType() const override { return StaticClassInfo(); } \
                                                                                   \
private:
