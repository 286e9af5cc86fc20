// The presentation state of a world: cameras, renderers, lights and effects that exist,
// the screen, quality levels, graphics tier, scene render settings and the material library.
// Each frame (in Draw) it works out which renderers some camera sees and tells their objects.
#pragma once

#include <vector>

#include "engine/core/World.h"
#include "engine/graphics/MaterialLibrary.h"
#include "engine/graphics/QualitySettings.h"
#include "engine/graphics/RendererGrid.h"
#include "engine/graphics/RendererGroups.h"
#include "engine/graphics/RenderSettings.h"
#include "engine/graphics/Screen.h"

namespace kerb {

class Camera;
class MeshRenderer;
class Light;
class ParticleSystem;

class GraphicsWorld : public WorldModule {
 public:
  explicit GraphicsWorld(World& world);

  World& world() const { return world_; }
  Screen& screen() { return screen_; }
  QualitySettings& quality() { return quality_; }
  RenderSettings& renderSettings() { return renderSettings_; }
  MaterialLibrary& materials() { return materials_; }

  // The device's graphics tier: 0 is the lowest, 2 the highest.
  int graphicsTier() const { return graphicsTier_; }
  void SetGraphicsTier(int tier);

  // The first enabled camera (on an active object) tagged "MainCamera", in creation order.
  Camera* MainCamera() const;
  // Enabled cameras on active objects, lowest depth first (the drawing order).
  std::vector<Camera*> ActiveCameras() const;
  const std::vector<Camera*>& cameras() const { return cameras_; }
  const std::vector<MeshRenderer*>& renderers() const { return renderers_; }
  const std::vector<Light*>& lights() const { return lights_; }
  const std::vector<ParticleSystem*>& particleSystems() const { return particleSystems_; }

  // Registration by the components themselves (from creation to destruction).
  void Register(Camera* c);
  void Unregister(Camera* c);
  void Register(MeshRenderer* r);
  void Unregister(MeshRenderer* r);
  void Register(Light* l);
  void Unregister(Light* l);
  void Register(ParticleSystem* p);
  void Unregister(ParticleSystem* p);

  // Particle simulation, then visibility and its notifications.
  void Draw() override;
  void SceneLoaded() override;
  void SceneUnloading() override;

  // Runs the visibility pass now (Draw does it every frame).
  void UpdateVisibility();
  // Renderers that have not moved since the scene loaded, or for this many passes since they
  // last moved (searched by cell, not one by one).
  const RendererGrid& staticIndex() const { return staticIndex_; }
  static constexpr int kStillPassesToRefile = 120;
  // The renderers outside the static index, by the root of their tree (a vehicle's parts).
  const RendererGroups& movingGroups() const { return moving_; }
  // Files every renderer present into the static index at the next pass (a loaded scene does
  // it; a level built by code may too). One that moves afterwards leaves the index.
  void IndexStaticRenderers() { rebuildStaticIndex_ = true; }

 private:
  World& world_;
  Screen screen_;
  QualitySettings quality_;
  RenderSettings renderSettings_;
  MaterialLibrary materials_;
  int graphicsTier_ = 1;
  std::vector<Camera*> cameras_;
  std::vector<MeshRenderer*> renderers_;
  std::vector<Light*> lights_;
  std::vector<ParticleSystem*> particleSystems_;
  RendererGrid staticIndex_;
  bool rebuildStaticIndex_ = false;
  unsigned visibilityStamp_ = 0;
  uint64_t nextSerial_ = 0;
  RendererGroups moving_;
  // What a pass needs when nothing filed can have moved: the filed renderers visible after
  // the last pass (in registration order), and the change counts the last pass saw.
  std::vector<MeshRenderer*> visibleLast_;
  std::vector<MeshRenderer*> refile_;
  std::vector<MeshRenderer*> candidates_;
  uint64_t seenWatchedChanges_ = ~0ull;
  uint64_t seenMeshEdits_ = ~0ull;
};

}  // namespace kerb
