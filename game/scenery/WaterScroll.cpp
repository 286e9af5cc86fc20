// Scrolling water textures.
#include "game/scenery/WaterScroll.h"

#include "engine/graphics/MeshRenderer.h"

namespace kerb {

// Slides two named textures of one material sideways each frame. The offset is total game time
// times a speed, not a running sum, so uneven frame lengths add no drift.
KERB_REGISTER_COMPONENT(WaterScroll)

void WaterScroll::Reflect(ClassBuilder<WaterScroll>& c) {
  c.Field("scrollSpeed1", &WaterScroll::scrollSpeed1)
      .Field("scrollSpeed2", &WaterScroll::scrollSpeed2)
      .Field("rend", &WaterScroll::rend)
      .Field("name1", &WaterScroll::name1)
      .Field("name2", &WaterScroll::name2);
}

void WaterScroll::OnStart() {
  if (!rend) rend = GetComponent<MeshRenderer>();
}

void WaterScroll::OnFrame() {
  MeshRenderer* r = rend.get();
  if (!r) return;
  std::shared_ptr<Material> m = r->material();
  if (!m) return;
  // At t = 10 and a speed of -0.07 the offset is -0.7 texture widths.
  const float t = static_cast<float>(world().time().time());
  m->SetTextureOffset(name1, {t * scrollSpeed1, 0});
  m->SetTextureOffset(name2, {t * scrollSpeed2, 0});
}

}  // namespace kerb
