// A door or barrier: its animation plays forward when the player drives into its trigger and
// backward, from wherever it stands, when the player leaves.
#pragma once

#include <string>

#include "engine/core/Core.h"
#include "engine/graphics/Animation.h"

namespace kerb {

class Door : public Component {
  KERB_COMPONENT(Door)

 public:
  Ref<Animation> anim;     // found at start: the object's own
  float AnimSpeed = 1.0f;
  std::string _animName;   // found at start: the default clip

  static void Reflect(ClassBuilder<Door>& c);

  void Open(const GameObject& other);
  void Close(const GameObject& other);
  // The player's colliders inside the trigger now.
  int playerCollidersInside() const { return inside_; }

  void OnStart() override;
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;

 private:
  AnimationState* State();
  // A vehicle has several colliders tagged "Player" (body, cabin): the door opens when the first
  // enters and closes when the last leaves, not on each of them.
  int inside_ = 0;
};

}  // namespace kerb
