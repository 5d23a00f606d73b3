#pragma once
// What a wrappable object tells the automation layer when it is destroyed: the layer installs
// the hook (the wrapper cache cuts the object's wrappers loose); without one nothing happens.
// Every class whose objects scripts and clients may hold a wrapper of calls
// ReleaseObjectWrappersOf(this) from its destructor.

namespace qv {

class TReflected;

using TObjectWrappersHook = void (*)(const TReflected* object);
// Installs `hook` (null: none); returns the one before.
TObjectWrappersHook SetObjectWrappersHook(TObjectWrappersHook hook);
void ReleaseObjectWrappersOf(const TReflected* object);

}  // namespace qv
