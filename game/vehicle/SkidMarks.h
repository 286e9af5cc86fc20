// One per wheel: leaves a mark (and a road effect on road surfaces) while the wheel slides
// sideways, with hysteresis so one slide makes one mark. The mark is a thin dark strip the
// tyre's width, laid on the ground along the contact points of the slide and fading at its ends.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Core.h"

namespace kerb {

class Material;
class Mesh;
class WheelCollider;

class SkidMarks : public Component {
  KERB_COMPONENT(SkidMarks)
 public:
  Ref<WheelCollider> CorrespondingCollider;
  TemplateRef skidMarkPrefab;
  float onSlip = 0.07f;
  float offSlip = 0.01f;
  bool debug = false;
  bool skiding = false;
  Ref<GameObject> skid;
  Ref<GameObject> road;
  TemplateRef roadFX;
  // Width of the strip; 0 takes the tyre's width from the wheel (0.6 of its radius).
  float markWidth = 0.0f;

  // Above the ground, so the strip never flickers through the road surface.
  static constexpr float kLift = 0.02f;
  // A new point of the strip each time the contact has moved this far.
  static constexpr float kPointSpacing = 0.1f;
  // A slide longer than this many points carries on in a new strip.
  static constexpr size_t kMaxPoints = 200;
  // Length over which the strip fades in at its start and out at its end.
  static constexpr float kFadeLength = 0.6f;
  // The strip's picture (its fading ends), drawn by the game.
  static constexpr const char* kStripTexture = "SkidStrip";

  // Where the tyre touches the ground.
  struct Contact {
    Vec3 point;
    Vec3 normal{0, 1, 0};
    Vec3 forward{0, 0, 1};  // the wheel's rolling direction
    const GameObject* ground = nullptr;
  };

  static void Reflect(ClassBuilder<SkidMarks>& c);

  // One frame's step for a measured sideways slip at a ground contact.
  void Track(float sidewaysSlip, const Contact& at);
  // The same with the contact right under this object (for rigs without a wheel collider).
  void Track(float sidewaysSlip, const GameObject* ground);
  void OnFrame() override;

  // The strip's width in use.
  float StripWidth() const;
  // The current mark's strip (null when there is none).
  const Mesh* stripMesh() const { return strip_.get(); }
  // How opaque the strip's picture is at a point `v` of the way along it (0 to 1).
  float OpacityAt(float v) const;

 private:
  void StartMark(const Contact& at);
  void Extend(const Contact& at);
  void BuildStrip();
  std::shared_ptr<Material> StripMaterial(GameObject& mark);

  std::shared_ptr<Mesh> strip_;
  std::vector<Vec3> points_;  // in the mark's own space
  std::shared_ptr<Material> material_;
};

}  // namespace kerb
