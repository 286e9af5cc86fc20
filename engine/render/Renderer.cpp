// The game window's drawing: OGRE started on the platform's window, and each frame the world's drawing
// state passed to the parts that mirror it (scene, cameras, shadows, sky, particles, interface),
// then drawn and read back. The parts live in the private headers beside this file.
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cstdlib>

#include <Ogre.h>

#include "engine/core/Core.h"
#include "engine/core/Template.h"
#include "engine/base/Log.h"
#include "engine/geometry/Mesh.h"
#include "engine/graphics/Camera.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/graphics/Light.h"
#include "engine/graphics/MeshRenderer.h"
#include "engine/graphics/ParticleSystem.h"
#include "engine/graphics/QualitySettings.h"
#include "engine/platform/Window.h"
#include "engine/render/CameraViews.h"
#include "engine/render/DrawFlusher.h"
#include "engine/render/EdgeSmoothing.h"
#include "engine/render/HeapPolicy.h"
#include "engine/render/LampChoice.h"
#include "engine/render/LatePresenter.h"
#include "engine/render/MaterialCache.h"
#include "engine/render/MaterialSlots.h"
#include "engine/render/MeshCache.h"
#include "engine/render/OgreSetup.h"
#include "engine/render/ParticleMirror.h"
#include "engine/render/PngFile.h"
#include "engine/render/SceneMirror.h"
#include "engine/render/ShaderLights.h"
#include "engine/render/ShaderWarmer.h"
#include "engine/render/SkyDome.h"
#include "engine/render/StaticBatcher.h"
#include "engine/render/SunShadows.h"
#include "engine/render/TextureCache.h"
#include "engine/render/UiOverlay.h"

namespace kerb {

struct Renderer::Impl {
  World& world;
  Window& window;
  RendererOptions options;

  // In the order they are made; they go in the reverse one, OGRE itself last.
  std::unique_ptr<render::OgreSetup> ogre;
  std::unique_ptr<render::TextureCache> textures;
  std::unique_ptr<render::MeshCache> meshes;
  std::unique_ptr<render::MaterialCache> materials;
  std::unique_ptr<render::SunShadows> shadows;
  std::unique_ptr<render::ShaderLights> shaderLights;
  std::unique_ptr<render::SkyDome> sky;
  std::unique_ptr<render::EdgeSmoothing> smoothing;
  std::unique_ptr<render::UiOverlay> ui;
  std::unique_ptr<render::ParticleMirror> particles;
  std::unique_ptr<render::SceneMirror> mirror;
  std::unique_ptr<render::CameraViews> views;
  std::unique_ptr<render::DrawFlusher> flusher;
  int lastFlushes = 0;
  // On a software GL a frame goes up when the next one's drawing needs the window: its shading
  // goes on while the game steps and the mirror follows the world (LatePresenter.h).
  std::unique_ptr<render::LatePresenter> presenter;
  void PresentPending() {
    if (presenter) presenter->Present();
  }
  // Batching hook: merges what keeps its place into few drawn meshes (StaticBatcher.h).
  std::unique_ptr<StaticBatcher> batcher;
  // Shader warm-up hook: the materials of renderers that appeared (a load, a spawn) get their
  // shaders made on the frame they appear, not when first seen (ShaderWarmer.h).
  std::unique_ptr<ShaderWarmer> warmer;
  size_t warmedRenderers = ~size_t{0};
  void WantShaders();
  // The materials of the templates loaded (what the level may place later), for Prepare.
  void WantTemplateShaders();
  void WantShadersOf(MeshRenderer& r);

  Impl(World& w, Window& win, const RendererOptions& o) : world(w), window(win), options(o) {}
  ~Impl();

  Result<void> Open();
  // The window may have changed size (the player, the full screen): the drawing follows.
  void FollowWindowSize();
};

// ---------------------------------------------------------------------------------------------
// Set-up and tear-down

Result<void> Renderer::Impl::Open() {
  render::KeepLargeBlocksApart();
  GraphicsWorld& gw = world.Module<GraphicsWorld>();
  render::OgreSetupOptions oo;
  oo.title = options.title;
  oo.parentWindow = window.nativeHandle();
  oo.width = window.width();
  oo.height = window.height();
  oo.vsync = options.vsync;
  oo.antiAliasing = gw.quality().activeAntiAliasing();
  oo.shaderLibrary = (world.contentDir() / "shaders").string();
  ogre = std::make_unique<render::OgreSetup>();
  if (Result<void> opened = ogre->Open(oo); !opened) return opened;
  try {
    textures = std::make_unique<render::TextureCache>(*ogre, world);
    meshes = std::make_unique<render::MeshCache>(*ogre);
    materials = std::make_unique<render::MaterialCache>(*ogre, *textures);
    shadows = std::make_unique<render::SunShadows>(*ogre);
    shaderLights = std::make_unique<render::ShaderLights>(ogre->shaders());
    sky = std::make_unique<render::SkyDome>(*ogre);
    smoothing = std::make_unique<render::EdgeSmoothing>(*ogre);
    ui = std::make_unique<render::UiOverlay>(*ogre, *textures);
    particles = std::make_unique<render::ParticleMirror>(*ogre, *textures);
    mirror = std::make_unique<render::SceneMirror>(*ogre, *meshes, *materials);
    views = std::make_unique<render::CameraViews>(*ogre, *sky);
    flusher = std::make_unique<render::DrawFlusher>(
        ogre->scene(), options.flushEvery >= 0
                           ? options.flushEvery
                           : render::DrawFlusher::EveryFor(ogre->root().getRenderSystem()->getCapabilities()->getDeviceName()));
    if (flusher->every() > 0) presenter = std::make_unique<render::LatePresenter>(ogre->scene(), ogre->window());
    warmer = std::make_unique<ShaderWarmer>(ogre->scene());
    batcher = std::make_unique<StaticBatcher>(ogre->scene(), [this](const std::shared_ptr<Material>& m, bool vc) {
      return materials->MaterialFor(m, vc).get();
    });
    mirror->SetBatcher(batcher.get());
  } catch (const Ogre::Exception& e) {
    return Fail(fmt::format("the renderer did not start: {}", e.getDescription()));
  }
  return Ok();
}

void Renderer::Impl::FollowWindowSize() {
  int w = window.width(), h = window.height();
  Ogre::RenderWindow& rw = ogre->window();
  if (w == static_cast<int>(rw.getWidth()) && h == static_cast<int>(rw.getHeight())) return;
  // The frame waiting to go up has the old size.
  PresentPending();
  rw.resize(w, h);
  rw.windowMovedOrResized();
}

Renderer::Impl::~Impl() {
  // Entries hold OGRE resources: drop them before Root goes.
  if (mirror) mirror->SetBatcher(nullptr);
  batcher.reset();
  warmer.reset();
  presenter.reset();
  flusher.reset();
  views.reset();
  mirror.reset();
  particles.reset();
  ui.reset();
  smoothing.reset();
  sky.reset();
  shaderLights.reset();
  shadows.reset();
  materials.reset();
  meshes.reset();
  textures.reset();
  ogre.reset();
}

// ---------------------------------------------------------------------------------------------

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Renderer::~Renderer() = default;

Result<std::unique_ptr<Renderer>> Renderer::Create(World& world, Window& window, const RendererOptions& options) {
  auto impl = std::make_unique<Impl>(world, window, options);
  if (Result<void> opened = impl->Open(); !opened) return opened.failure();
  return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

void Renderer::Draw() {
  Impl& d = *impl_;
  try {
    d.FollowWindowSize();
    GraphicsWorld& gw = d.world.Module<GraphicsWorld>();
    d.mirror->SyncSettings(gw);
    d.mirror->SyncObjects(gw);
    const QualityLevel& q = gw.quality().current();
    d.shadows->Sync(d.mirror->SyncLights(gw), q.shadowResolution, q.shadowDistance, q.shadowSplits);
    d.shaderLights->Sync(d.mirror->sceneLights(), q.pixelLightCount);
    Ogre::RenderTarget& target = d.smoothing->Sync(q.smoothEdges);
    d.views->Sync(gw, target, d.smoothing->targetId());
    if (target.getNumViewports() > 0 && target.getViewport(0)->getCamera())
      render::LampChoice::SetViewPoint(target.getViewport(0)->getCamera()->getDerivedPosition());
    d.sky->Sync(gw.renderSettings());
    d.particles->Sync(gw);
    d.ui->Sync(d.world);
    // What the cached resources stood for may be gone (a scene unloaded, a picture replaced).
    d.materials->Purge();
    d.meshes->PurgeWhenGone([&] { return d.mirror->MeshesInUse(); });
    d.ui->Purge();
    d.particles->Purge();
    d.textures->Purge();
    d.WantShaders();  // shader warm-up hook
    const bool warming = d.warmer->Stage();
    d.ogre->root().renderOneFrame();
    if (d.presenter) {
      // OGRE's frame drew the picture for the edge smoothing, if there is one; the window's views
      // come now, and what was sent is handed to the rasteriser at once.
      d.presenter->DrawWindow();
      d.flusher->Flush();
    }
    d.lastFlushes = d.flusher->TakeFlushCount();
    if (warming) d.warmer->Unstage();
  } catch (const Ogre::Exception& e) {
    Log::Error("Renderer: {}", e.getDescription());
  }
}

void Renderer::Prepare() {
  // One frame drawn behind the load's screen: every material's shader, the batches and the
  // meshes' buffers are made there rather than in the first frame the player sees. What the
  // level may place later (a skid mark, a spawned car) comes from its templates: their
  // materials are made too (a skid mark's first shader held a frame for a third of a second).
  impl_->WantTemplateShaders();
  Draw();
}

void Renderer::Impl::WantTemplateShaders() {
  world.templates().ForEach([&](const ObjectTemplate& t) {
    if (!t.root) return;
    for (MeshRenderer* r : t.root->GetComponentsInChildren<MeshRenderer>(true)) WantShadersOf(*r);
  });
}

void Renderer::Impl::WantShadersOf(MeshRenderer& r) {
  std::shared_ptr<Mesh> mesh = r.mesh();
  if (!mesh || mesh->vertices.empty()) return;
  const bool painted = mesh->colors.size() == mesh->vertices.size();
  const auto& mats = r.sharedMaterials();
  for (int i = 0; i < mesh->subMeshCount(); ++i) {
    warmer->Want(materials->MaterialFor(render::SubMeshMaterial(mats, static_cast<size_t>(i)), painted),
                 painted ? ShaderWarmer::Layout::PaintedMesh : ShaderWarmer::Layout::Mesh);
  }
}

void Renderer::Impl::WantShaders() {
  GraphicsWorld& gw = world.Module<GraphicsWorld>();
  // Looked over when renderers came or went. Only the shown ones: the mirror makes their drawn
  // materials anyway (in view or not), so the caches hold nothing more than before; what is
  // shown later (an effect, a hidden part), or a material changed on a renderer already there,
  // makes its shader when first drawn, as before.
  if (gw.renderers().size() == warmedRenderers) return;
  warmedRenderers = gw.renderers().size();
  warmer->Purge();
  for (MeshRenderer* r : gw.renderers()) {
    if (!r->isActiveAndEnabled() || r->gameObject().destroying()) continue;
    WantShadersOf(*r);
  }
}

void Renderer::Present() {
  try {
    impl_->PresentPending();
  } catch (const Ogre::Exception& e) {
    Log::Error("Renderer: {}", e.getDescription());
  }
}

void Renderer::Finish() {
  Present();
  Impl& d = *impl_;
  uint8_t pixel[4];
  try {
    Ogre::PixelBox box(1, 1, 1, Ogre::PF_BYTE_RGBA, pixel);
    Ogre::Box one(0, 0, 1, 1);
    d.ogre->window().copyContentsToMemory(one, box, Ogre::RenderTarget::FB_AUTO);
  } catch (const Ogre::Exception& e) {
    Log::Error("Renderer: reading a pixel back failed: {}", e.getDescription());
  }
}

bool Renderer::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
  Impl& d = *impl_;
  width = static_cast<int>(d.ogre->window().getWidth());
  height = static_cast<int>(d.ogre->window().getHeight());
  rgba.assign(static_cast<size_t>(width) * height * 4, 0);
  try {
    Ogre::PixelBox box(width, height, 1, Ogre::PF_BYTE_RGBA, rgba.data());
    d.ogre->window().copyContentsToMemory(box, box, Ogre::RenderTarget::FB_AUTO);
  } catch (const Ogre::Exception& e) {
    Log::Error("Renderer: reading the frame back failed: {}", e.getDescription());
    return false;
  }
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // the window has no alpha of its own
  return true;
}

Result<void> Renderer::SaveScreenshot(const std::string& path) {
  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  if (!ReadPixels(rgba, w, h)) return Fail("cannot read the frame back");
  return WritePng(path, w, h, rgba);
}

int Renderer::width() const { return static_cast<int>(impl_->ogre->window().getWidth()); }
int Renderer::height() const { return static_cast<int>(impl_->ogre->window().getHeight()); }
int Renderer::drawCallCount() const {
  // With the edge smoothing on, the world is drawn into its picture and the window holds the pass
  // and the interface.
  size_t calls = impl_->ogre->window().getStatistics().batchCount;
  if (const Ogre::RenderTarget* picture = impl_->smoothing->picture()) calls += picture->getStatistics().batchCount;
  return static_cast<int>(calls);
}

int Renderer::shadowDrawCallCount() const {
  Ogre::SceneManager& scene = impl_->ogre->scene();
  if (scene.getShadowTechnique() == Ogre::SHADOWTYPE_NONE) return 0;
  size_t n = 0;
  for (size_t i = 0; i < scene.getShadowTextureConfigList().size(); ++i) {
    const Ogre::TexturePtr& map = scene.getShadowTexture(i);
    if (map) n += map->getBuffer()->getRenderTarget()->getStatistics().batchCount;
  }
  return static_cast<int>(n);
}

int64_t Renderer::triangleCount() const {
  return static_cast<int64_t>(impl_->ogre->window().getStatistics().triangleCount);
}

int Renderer::flushCount() const { return impl_->lastFlushes; }

RendererCacheSizes Renderer::cacheSizes() const {
  RendererCacheSizes s;
  s.textures = impl_->textures->size();
  s.looks = impl_->materials->lookCount();
  s.uiMaterials = impl_->ui->materialCount();
  s.particleMaterials = impl_->particles->materialCount();
  s.warmedMaterials = impl_->warmer->warmedCount();
  for (auto it = Ogre::HighLevelGpuProgramManager::getSingleton().getResourceIterator(); it.hasMoreElements();
       it.moveNext())
    ++s.programs;
  return s;
}

RendererShadowMaps Renderer::shadowMaps() const {
  RendererShadowMaps maps;
  Ogre::SceneManager& scene = impl_->ogre->scene();
  if (scene.getShadowTechnique() == Ogre::SHADOWTYPE_NONE) return maps;
  for (const Ogre::ShadowTextureConfig& c : scene.getShadowTextureConfigList()) maps.sizes.push_back(static_cast<int>(c.width));
  maps.distance = scene.getShadowFarDistance();
  return maps;
}

RendererAntiAliasing Renderer::antiAliasing() const {
  RendererAntiAliasing aa;
  aa.samples = static_cast<int>(impl_->ogre->window().getFSAA());
  aa.smoothedEdges = impl_->smoothing->on();
  return aa;
}

int Renderer::objectCount() const { return impl_->mirror->objectCount() + impl_->batcher->batchCount(); }

int Renderer::batchedRendererCount() const { return impl_->batcher->memberCount(); }

}  // namespace kerb
