// The single-instance pattern of the game's managers: a static pointer on the class, set when
// the component is created and cleared when it is destroyed, so a reloaded scene gets a live one.
#pragma once

namespace kerb {

// Takes the slot if it is empty (or already ours); false if another live instance holds it.
template <class T>
bool ClaimInstance(T*& slot, T* self) {
  if (slot && slot != self) return false;
  slot = self;
  return true;
}

// Empties the slot if it holds `self`.
template <class T>
void ReleaseInstance(T*& slot, T* self) {
  if (slot == self) slot = nullptr;
}

}  // namespace kerb
