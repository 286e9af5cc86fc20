// Drifting interface backdrops.
#include "game/scenery/Parallax.h"

#include "engine/ui/UIImage.h"

namespace kerb {

// Shifts the image material's texture offset every frame.
KERB_REGISTER_COMPONENT(Parallax)

void Parallax::Reflect(ClassBuilder<Parallax>& c) {
  c.Field("speed", &Parallax::speed).Field("start", &Parallax::start).Field("offset", &Parallax::offset);
}

void Parallax::OnStart() {
  if (!GetComponent<UIImage>()) Log::Warning("Parallax '{}': no UIImage on the object", gameObject().name());
}

void Parallax::OnFrame() {
  // Worked out from total time, not added up per frame, so frame rate causes no drift: start 0 and
  // speed 0.5 give 1.5 after 3 seconds.
  offset.x = start + static_cast<float>(world().time().time()) * speed;
  offset.y = 0;
  if (UIImage* image = GetComponent<UIImage>()) image->material()->SetMainTextureOffset(offset);
}

}  // namespace kerb
