// Doors and barriers.
#include "game/parking/Door.h"

#include "engine/physics/Collider.h"

namespace kerb {

// Plays one clip forward to open and backward to close. The trigger events count the player's
// colliders in inside_, and only the first entry and the last exit reach Open and Close. With two
// colliders the count runs 0, 1, 2, 1, 0: it opens at the first 1 and closes at the final 0.
KERB_REGISTER_COMPONENT(Door)

void Door::Reflect(ClassBuilder<Door>& c) {
  c.Field("anim", &Door::anim).Field("AnimSpeed", &Door::AnimSpeed).Field("_animName", &Door::_animName);
}

void Door::OnStart() {
  anim = GetComponent<Animation>();
  Animation* a = anim.get();
  if (!a) {
    Log::Warning("Door '{}': no Animation on the object", gameObject().name());
    return;
  }
  _animName = a->clip;
  // Without a default clip the first state's name is used.
  if (_animName.empty() && !a->states().empty()) _animName = a->states().front().name;
  if (!a->GetState(_animName)) Log::Warning("Door '{}': the Animation has no clip to play", gameObject().name());
}

AnimationState* Door::State() {
  Animation* a = anim.get();
  return a ? a->GetState(_animName) : nullptr;
}

void Door::Open(const GameObject& other) {
  if (!other.CompareTag("Player")) return;
  AnimationState* s = State();
  if (!s) return;
  s->speed = AnimSpeed;
  s->SetNormalizedTime(0);
  anim->Play(_animName);
}

void Door::Close(const GameObject& other) {
  if (!other.CompareTag("Player")) return;
  AnimationState* s = State();
  if (!s) return;
  // A negative speed runs the clip backward: at time 0.4 it plays from 0.4 down to 0.
  s->speed = -AnimSpeed;
  // Halfway open closes from where it stands; a finished opening closes from the end.
  if (!(s->normalizedTime() > 0)) s->SetNormalizedTime(1);
  anim->Play(_animName);
}

void Door::OnTriggerEnter(Collider& other) {
  if (!other.gameObject().CompareTag("Player")) return;
  if (inside_++ == 0) Open(other.gameObject());
}

void Door::OnTriggerExit(Collider& other) {
  // The zero test keeps an exit without a counted entry from taking the count below 0.
  if (!other.gameObject().CompareTag("Player") || inside_ == 0) return;
  if (--inside_ == 0) Close(other.gameObject());
}

}  // namespace kerb
