#pragma once
// What a reflected object tells the automation layer when it is destroyed: the layer installs
// the hook (the wrapper cache cuts the object's wrappers loose); without one nothing happens.
// The base destructor does it for every object the layer has an entry for; a class whose
// wrappers must be cut loose while the object is still whole calls ReleaseObjectWrappersOf(this)
// from its own destructor first.

namespace qv {

class TReflected;

using TObjectWrappersHook = void (*)(const TReflected* object);
// Installs `hook` (null: none); returns the one before.
TObjectWrappersHook SetObjectWrappersHook(TObjectWrappersHook hook);
void ReleaseObjectWrappersOf(const TReflected* object);

// The automation layer's entry of `object` (its own bookkeeping; null when it has none).
void*& ObjectWrappersLink(const TReflected& object);

}  // namespace qv
