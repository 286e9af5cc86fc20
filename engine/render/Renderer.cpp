// The OGRE side of the window: set-up on an SDL2 window, the per-frame mirror of the world's
// drawing state into an OGRE scene, the interface pass, and reading frames back.
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include <Ogre.h>
#include <OgreRTShaderSystem.h>

#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/graphics/Camera.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/graphics/Light.h"
#include "engine/graphics/Mesh.h"
#include "engine/graphics/MeshRenderer.h"
#include "engine/graphics/ParticleSystem.h"
#include "engine/graphics/QualitySettings.h"
#include "engine/graphics/RenderSettings.h"
#include "engine/platform/ImageFile.h"
#include "engine/platform/TextureLoader.h"
#include "engine/render/DrawOrder.h"
#include "engine/render/PngFile.h"
#include "engine/render/ShaderWarmer.h"
#include "engine/render/StaticBatcher.h"
#include "engine/render/UiPainter.h"

// Last: X11's headers define macros (None, Bool, Status...) that clash with everything above.
#include <SDL.h>
#include <SDL_syswm.h>
#undef None
#undef Bool
#undef Status
#undef Always
#undef Success

#ifndef KERB_OGRE_PLUGIN_DIR
#define KERB_OGRE_PLUGIN_DIR "/usr/lib/x86_64-linux-gnu/OGRE"
#endif
#ifndef KERB_OGRE_MEDIA_DIR
#define KERB_OGRE_MEDIA_DIR "/usr/share/OGRE/Media"
#endif

namespace kerb {

namespace {

const char* const kGroup = Ogre::RGN_DEFAULT;

// The engine's view is left-handed (z forward), OGRE's right-handed: mirroring z maps one onto
// the other. The picture on screen is the same, so a triangle that winds clockwise on screen for
// us (our front face) does so for OGRE too, whose front faces wind anticlockwise: each
// triangle's order is reversed on the way in.
Ogre::Vector3 ToOgre(Vec3 v) { return {v.x, v.y, -v.z}; }
Ogre::Quaternion ToOgre(Quat q) { return {q.w, -q.x, -q.y, q.z}; }
Ogre::ColourValue ToOgre(Color c) { return Ogre::ColourValue(c.r, c.g, c.b, c.a); }

// Builds shader techniques for materials on demand (OGRE's GL3+ has no fixed pipeline).
class ShaderResolver : public Ogre::MaterialManager::Listener {
 public:
  explicit ShaderResolver(Ogre::RTShader::ShaderGenerator& sg) : sg_(sg) {}
  Ogre::Technique* handleSchemeNotFound(unsigned short, const Ogre::String& scheme, Ogre::Material* mat, unsigned short,
                                        const Ogre::Renderable*) override {
    if (scheme != Ogre::RTShader::ShaderGenerator::DEFAULT_SCHEME_NAME) return nullptr;
    if (!sg_.createShaderBasedTechnique(*mat, Ogre::MaterialManager::DEFAULT_SCHEME_NAME, scheme)) return nullptr;
    sg_.validateMaterial(scheme, mat->getName(), mat->getGroup());
    for (Ogre::Technique* t : mat->getTechniques())
      if (t->getSchemeName() == scheme) return t;
    return nullptr;
  }

 private:
  Ogre::RTShader::ShaderGenerator& sg_;
};

struct MeshEntry {
  Ogre::MeshPtr mesh;
  unsigned version = 0;
  std::weak_ptr<Mesh> source;
};

struct MaterialEntry {
  Ogre::MaterialPtr material;
  unsigned version = ~0u;
  std::weak_ptr<Material> source;
  std::string shape;  // shader kind and texture: a change rebuilds the generated shaders
  bool shared = false;
  int changes = 0;
};

// Versions of one material seen before it stops sharing (see MaterialFor).
constexpr int kSharedUntilChanges = 3;

struct TextureEntry {
  Ogre::TexturePtr texture;
  unsigned version = ~0u;
  std::weak_ptr<Texture> source;
};

struct ObjectEntry {
  Ogre::SceneNode* node = nullptr;
  Ogre::Entity* entity = nullptr;
  Mesh* mesh = nullptr;
  unsigned meshVersion = 0;
  bool seen = false;
};

struct LightEntry {
  Ogre::SceneNode* node = nullptr;
  Ogre::Light* light = nullptr;
  bool seen = false;
};

// One engine camera drawn into its own viewport.
struct ViewEntry {
  kerb::Camera* source = nullptr;
  Ogre::Camera* camera = nullptr;
  Ogre::SceneNode* node = nullptr;
  Ogre::Viewport* viewport = nullptr;
  bool sky = false;
};

struct ParticleEntry {
  Ogre::SceneNode* node = nullptr;
  Ogre::BillboardSet* set = nullptr;
  bool seen = false;
};

// Keeps the sky dome round whichever camera is drawing, and shown only to cameras that clear
// to the sky.
class SkyFollower : public Ogre::RenderTargetListener {
 public:
  Ogre::SceneNode* node = nullptr;
  Ogre::ManualObject* dome = nullptr;
  std::unordered_map<Ogre::Viewport*, bool> showsSky;
  void preViewportUpdate(const Ogre::RenderTargetViewportEvent& evt) override {
    if (!node || !dome) return;
    Ogre::Camera* cam = evt.source->getCamera();
    auto it = showsSky.find(evt.source);
    bool show = it != showsSky.end() && it->second;
    dome->setVisible(show);
    if (!show || !cam) return;
    node->setPosition(cam->getDerivedPosition());
    // Inside the far plane whatever the draw distance.
    float r = cam->getFarClipDistance() * 0.9f;
    node->setScale(r, r, r);
  }
};

}  // namespace

struct Renderer::Impl {
  World& world;
  RendererOptions options;
  SDL_Window* window = nullptr;
  Ogre::LogManager* logManager = nullptr;
  Ogre::Root* root = nullptr;
  Ogre::RenderWindow* renderWindow = nullptr;
  Ogre::SceneManager* scene = nullptr;
  // The interface has a scene of its own, drawn last in a viewport over the whole window, so
  // no camera's layers or fog reach it.
  Ogre::SceneManager* uiScene = nullptr;
  Ogre::Camera* uiCamera = nullptr;
  Ogre::Viewport* uiViewport = nullptr;
  Ogre::RTShader::ShaderGenerator* shaders = nullptr;
  Ogre::RTShader::SubRenderState* pssm = nullptr;
  std::shared_ptr<Ogre::PSSMShadowCameraSetup> pssmSetup;
  std::unique_ptr<ShaderResolver> resolver;
  std::unique_ptr<SkyFollower> skyFollower;
  // One drawn object per interface batch, each one render priority above the last: batches
  // all lie at the same depth, and the queue's depth sort would otherwise put them in any
  // order (labels under their own button panels).
  std::vector<Ogre::ManualObject*> uiParts;
  Ogre::ManualObject* UiPart(size_t index);
  Ogre::ManualObject* sky = nullptr;
  Ogre::SceneNode* skyNode = nullptr;
  Color skyDrawn{-1, -1, -1, -1};
  UiPainter painter;
  Ogre::MaterialPtr defaultMaterial;
  Ogre::MaterialPtr particleDefault;
  std::shared_ptr<Texture> particleDot;
  std::unordered_map<std::string, Ogre::MaterialPtr> particleMaterials;
  bool shadowsOn = false;
  bool fullScreenKeyHeld = false;
  int windowedW = 0, windowedH = 0, fullW = 0, fullH = 0;  // last sizes seen in each mode
  int shadowResolution = -1;
  float shadowDistance = -1;
  unsigned qualityVersion = ~0u;
  unsigned counter = 0;
  int fallbackCameras = 0;

  std::vector<ViewEntry> views;
  std::unordered_map<ParticleSystem*, ParticleEntry> particles;

  std::unordered_map<Mesh*, MeshEntry> meshes;
  std::unordered_map<Material*, MaterialEntry> materials;
  std::unordered_map<Material*, MaterialEntry> vertexColorMaterials;
  std::unordered_map<std::string, Ogre::MaterialPtr> looks;
  std::unordered_map<Texture*, TextureEntry> textures;
  std::unordered_map<Texture*, TextureEntry> mipmappedTextures;
  // Pictures of named textures read from content/textures (null: tried and missing).
  std::unordered_map<std::string, std::shared_ptr<Texture>> fileTextures;
  std::unordered_map<MeshRenderer*, ObjectEntry> objects;
  std::unordered_map<kerb::Light*, LightEntry> lights;
  std::unordered_map<Texture*, Ogre::MaterialPtr> uiMaterials;
  std::unordered_map<Texture*, Ogre::MaterialPtr> uiRepeatMaterials;
  // Batching hook: merges what keeps its place into few drawn meshes (StaticBatcher.h).
  std::unique_ptr<StaticBatcher> batcher;
  // Shader warm-up hook: the materials of renderers that appeared (a load, a spawn) get their
  // shaders made on the frame they appear, not when first seen (ShaderWarmer.h).
  std::unique_ptr<ShaderWarmer> warmer;
  size_t warmedRenderers = ~size_t{0};
  void WantShaders();

  Impl(World& w, const RendererOptions& o) : world(w), options(o) {
    painter.resolveTexture = [this](const std::shared_ptr<Texture>& t) { return Resolve(t); };
  }
  ~Impl();

  bool Open(std::string& error);
  std::string NewName(const char* kind) { return fmt::format("kerb/{}/{}", kind, ++counter); }

  // A texture with pixels: the given one, or the picture a named placeholder stands for.
  std::shared_ptr<Texture> Resolve(const std::shared_ptr<Texture>& t);
  // `mipmapped`: with a chain of smaller pictures, for surfaces seen from afar.
  Ogre::TexturePtr TextureFor(const std::shared_ptr<Texture>& t, bool mipmapped = false);
  Ogre::MeshPtr MeshFor(const std::shared_ptr<Mesh>& m);
  // `vertexColors`: for meshes painted per vertex, whose colours replace the material's.
  Ogre::MaterialPtr MaterialFor(const std::shared_ptr<Material>& m, bool vertexColors = false);
  void FillMaterial(Ogre::MaterialPtr& mat, const std::shared_ptr<Material>& m, bool vertexColors,
                    std::string& shapeInOut);
  Ogre::MaterialPtr UiMaterialFor(const std::shared_ptr<Texture>& t, bool repeat);
  void SyncObjects();
  // True when a shining sun asks for shadows.
  bool SyncLights();
  void SyncCamera();
  void SyncShadows(bool sunCastsShadows);
  void SyncSky();
  void SyncParticles();
  void MakeShadowCasterMaterial();
  void MakeSky();
  Ogre::MaterialPtr DefaultParticleMaterial();
  Ogre::MaterialPtr ParticleMaterialFor(const std::shared_ptr<Material>& m);
  void SyncSceneSettings();
  void SyncInterface();
  void Purge();
};

// ---------------------------------------------------------------------------------------------
// Set-up and tear-down

bool Renderer::Impl::Open(std::string& error) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
    error = "no display: the window needs an X server (set DISPLAY, or run under xvfb-run -a)";
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = fmt::format("cannot start SDL video: {}", SDL_GetError());
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::string(driver) != "x11") {
    error = fmt::format("the window needs SDL's X11 video driver, got '{}'", driver ? driver : "none");
    return false;
  }
  GraphicsWorld& gw = world.Module<GraphicsWorld>();
  int w = options.width > 0 ? options.width : gw.screen().width();
  int h = options.height > 0 ? options.height : gw.screen().height();
  Uint32 flags = SDL_WINDOW_SHOWN | (options.resizable ? SDL_WINDOW_RESIZABLE : 0);
  if (gw.screen().fullScreen() && options.width <= 0) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window) {
    error = fmt::format("cannot open the window: {}", SDL_GetError());
    return false;
  }
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) {
    error = "the window has no X11 handle";
    return false;
  }
  SDL_GetWindowSize(window, &w, &h);

  // Before Root, or OGRE writes its whole log to standard output.
  logManager = new Ogre::LogManager();
  // KERBSIDE_OGRE_LOG=FILE keeps OGRE's own log, for finding out why something does not draw.
  const char* ogreLog = std::getenv("KERBSIDE_OGRE_LOG");
  logManager->createLog(ogreLog && *ogreLog ? ogreLog : "ogre.log", true, false, !(ogreLog && *ogreLog));
  logManager->getDefaultLog()->setLogDetail(ogreLog && *ogreLog ? Ogre::LL_NORMAL : Ogre::LL_LOW);
  try {
    root = new Ogre::Root("", "", "");
    root->loadPlugin(KERB_OGRE_PLUGIN_DIR "/RenderSystem_GL3Plus");
    Ogre::RenderSystem* rs = root->getRenderSystemByName("OpenGL 3+ Rendering Subsystem");
    if (!rs) {
      error = "OGRE's OpenGL 3+ render system did not load";
      return false;
    }
    root->setRenderSystem(rs);
    root->initialise(false);
    Ogre::NameValuePairList params;
    // A child window of SDL's: resizing an external window kills GLX with BadWindow.
    params["parentWindowHandle"] = std::to_string(static_cast<unsigned long>(wm.info.x11.window));
    params["vsync"] = options.vsync ? "true" : "false";
    params["FSAA"] = std::to_string(gw.quality().activeAntiAliasing());
    renderWindow = root->createRenderWindow(options.title, w, h, false, &params);
    renderWindow->setDeactivateOnFocusChange(false);

    auto& rgm = Ogre::ResourceGroupManager::getSingleton();
    rgm.addResourceLocation(KERB_OGRE_MEDIA_DIR "/RTShaderLib/GLSL", "FileSystem", Ogre::RGN_INTERNAL);
    rgm.addResourceLocation(KERB_OGRE_MEDIA_DIR "/ShadowVolume", "FileSystem", Ogre::RGN_INTERNAL);
    rgm.initialiseAllResourceGroups();

    scene = root->createSceneManager();
    if (!Ogre::RTShader::ShaderGenerator::initialize()) {
      error = "OGRE's shader generator did not start";
      return false;
    }
    shaders = Ogre::RTShader::ShaderGenerator::getSingletonPtr();
    shaders->addSceneManager(scene);
    resolver = std::make_unique<ShaderResolver>(*shaders);
    Ogre::MaterialManager::getSingleton().addListener(resolver.get());
    Ogre::RTShader::RenderState* rsState =
        shaders->getRenderState(Ogre::RTShader::ShaderGenerator::DEFAULT_SCHEME_NAME);
    rsState->addTemplateSubRenderState(shaders->createSubRenderState(Ogre::RTShader::PerPixelLighting::Type));

    // The sun's shadows: three depth maps split along the view, read by the generated shaders.
    // They start off; the quality level and the lights switch them on (SyncShadows).
    scene->setShadowTextureCountPerLightType(Ogre::Light::LT_DIRECTIONAL, 3);
    scene->setShadowTextureSelfShadow(true);
    scene->setShadowCasterRenderBackFaces(false);
    pssmSetup = std::make_shared<Ogre::PSSMShadowCameraSetup>();
    pssmSetup->setOptimalAdjustFactor(0, 2);
    pssmSetup->setOptimalAdjustFactor(1, 1);
    pssmSetup->setOptimalAdjustFactor(2, 0.5f);

    defaultMaterial = Ogre::MaterialManager::getSingleton().create("kerb/default", kGroup);
    defaultMaterial->getTechnique(0)->getPass(0)->setDiffuse(1, 1, 1, 1);
    MakeShadowCasterMaterial();
    MakeSky();
    warmer = std::make_unique<ShaderWarmer>(*scene);  // shader warm-up hook
    // Batching hook.
    batcher = std::make_unique<StaticBatcher>(
        *scene, [this](const std::shared_ptr<Material>& m, bool vc) { return MaterialFor(m, vc).get(); });

    uiScene = root->createSceneManager();
    shaders->addSceneManager(uiScene);
    uiCamera = uiScene->createCamera("kerb/ui-camera");
    uiScene->getRootSceneNode()->attachObject(uiCamera);
    uiViewport = renderWindow->addViewport(uiCamera, 1000);
    uiViewport->setMaterialScheme(Ogre::RTShader::ShaderGenerator::DEFAULT_SCHEME_NAME);
    uiViewport->setClearEveryFrame(false);
    uiViewport->setOverlaysEnabled(false);
    uiViewport->setSkiesEnabled(false);
    uiViewport->setShadowsEnabled(false);


    skyFollower = std::make_unique<SkyFollower>();
    skyFollower->node = skyNode;
    skyFollower->dome = sky;
    renderWindow->addListener(skyFollower.get());
  } catch (const Ogre::Exception& e) {
    error = fmt::format("the renderer did not start: {}", e.getDescription());
    return false;
  }
  gw.screen().ReportSize(w, h);
  ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) ? fullW : windowedW) = w;
  ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) ? fullH : windowedH) = h;
  return true;
}

Renderer::Impl::~Impl() {
  if (renderWindow && skyFollower) renderWindow->removeListener(skyFollower.get());
  try {
    if (shaders) {
      Ogre::MaterialManager::getSingleton().removeListener(resolver.get());
      if (scene) shaders->removeSceneManager(scene);
      if (uiScene) shaders->removeSceneManager(uiScene);
      Ogre::RTShader::ShaderGenerator::destroy();
      shaders = nullptr;
    }
  } catch (const Ogre::Exception& e) {
    Log::Warning("Renderer: shader generator shutdown: {}", e.getDescription());
  }
  // Entries hold OGRE resources: drop them before Root goes.
  batcher.reset();
  warmer.reset();
  objects.clear();
  lights.clear();
  views.clear();
  particles.clear();
  particleDefault.reset();
  particleMaterials.clear();
  meshes.clear();
  materials.clear();
  vertexColorMaterials.clear();
  looks.clear();
  textures.clear();
  mipmappedTextures.clear();
  uiMaterials.clear();
  uiRepeatMaterials.clear();
  defaultMaterial.reset();
  // The scene holds the split set-up too; ours must go before Root takes the scene away.
  pssmSetup.reset();
  delete root;
  delete logManager;
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// ---------------------------------------------------------------------------------------------
// Resources

namespace {
// The next picture of a mip chain: half the size (at least one pixel), each pixel the mean of
// the ones it covers, colours weighted by their opacity so clear pixels do not darken the edges
// of painted shapes.
std::vector<uint8_t> HalfSize(const std::vector<uint8_t>& src, int w, int h, int& nw, int& nh) {
  nw = std::max(1, w / 2);
  nh = std::max(1, h / 2);
  std::vector<uint8_t> out(static_cast<size_t>(nw) * nh * 4);
  for (int y = 0; y < nh; ++y)
    for (int x = 0; x < nw; ++x) {
      float sum[4] = {0, 0, 0, 0};
      int n = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          int sx = std::min(w - 1, x * 2 + dx), sy = std::min(h - 1, y * 2 + dy);
          const uint8_t* p = &src[(static_cast<size_t>(sy) * w + sx) * 4];
          float a = p[3] / 255.0f;
          for (int c = 0; c < 3; ++c) sum[c] += p[c] * a;
          sum[3] += p[3];
          ++n;
        }
      uint8_t* q = &out[(static_cast<size_t>(y) * nw + x) * 4];
      float alphaSum = sum[3] / 255.0f;
      for (int c = 0; c < 3; ++c)
        q[c] = static_cast<uint8_t>(std::lround(alphaSum > 0 ? std::min(255.0f, sum[c] / alphaSum) : 0.0f));
      q[3] = static_cast<uint8_t>(std::lround(sum[3] / n));
    }
  return out;
}

int MipCount(int w, int h) {
  int levels = 0;
  for (int s = std::max(w, h); s > 1; s /= 2) ++levels;
  return levels;
}

// Names of content/textures files: a plain file name, never a path out of the folder.
bool IsPlainName(const std::string& n) {
  return !n.empty() && n.find('/') == std::string::npos && n.find('\\') == std::string::npos && n.find("..") == std::string::npos;
}
}  // namespace

std::shared_ptr<Texture> Renderer::Impl::Resolve(const std::shared_ptr<Texture>& t) {
  if (!t) return nullptr;
  if (!t->empty()) return t;
  const std::string& name = t->name();
  if (name.empty()) return nullptr;  // a picture not filled yet, not a file's name
  auto it = fileTextures.find(name);
  if (it != fileTextures.end()) return it->second;
  std::shared_ptr<Texture>& loaded = fileTextures[name];
  if (!IsPlainName(name)) {
    Log::Error("Texture '{}': not a plain name of a file in content/textures; drawn without it", name);
    return nullptr;
  }
  std::filesystem::path file = world.contentDir() / "textures" / (name + ".png");
  ImageResult picture = LoadImageFile(file);
  if (!picture.ok) {
    Log::Error("Texture '{}' not loaded: {}; drawn without it", name, picture.error);
    return nullptr;
  }
  loaded = ToTexture(picture.image, name);
  if (!loaded) {
    Log::Error("Texture '{}': {} does not fit in a texture; drawn without it", name, file.string());
    return nullptr;
  }
  loaded->wrap = t->wrap;
  loaded->filter = t->filter;
  return loaded;
}

Ogre::TexturePtr Renderer::Impl::TextureFor(const std::shared_ptr<Texture>& named, bool mipmapped) {
  std::shared_ptr<Texture> t = Resolve(named);
  if (!t || t->empty()) return {};
  TextureEntry& e = (mipmapped ? mipmappedTextures : textures)[t.get()];
  if (e.source.lock() != t) e = TextureEntry{};
  if (e.texture && e.version == t->version() && e.texture->getWidth() == static_cast<uint32_t>(t->width()) &&
      e.texture->getHeight() == static_cast<uint32_t>(t->height()))
    return e.texture;
  const int mips = mipmapped ? MipCount(t->width(), t->height()) : 0;
  if (!e.texture || e.texture->getWidth() != static_cast<uint32_t>(t->width()) ||
      e.texture->getHeight() != static_cast<uint32_t>(t->height())) {
    if (e.texture) Ogre::TextureManager::getSingleton().remove(e.texture);
    // The chain is made here, not by the driver, so every machine filters the same way.
    e.texture = Ogre::TextureManager::getSingleton().createManual(
        NewName("texture"), kGroup, Ogre::TEX_TYPE_2D, t->width(), t->height(), mips, Ogre::PF_BYTE_RGBA,
        mipmapped ? Ogre::TU_STATIC_WRITE_ONLY : Ogre::TU_DEFAULT);
  }
  // Rows go up as they are: our bottom row first matches GL's v = 0 at the first row.
  Ogre::PixelBox box(t->width(), t->height(), 1, Ogre::PF_BYTE_RGBA, const_cast<uint8_t*>(t->pixels().data()));
  e.texture->getBuffer()->blitFromMemory(box);
  if (mips > 0) {
    std::vector<uint8_t> level = t->pixels();
    int w = t->width(), h = t->height();
    for (int i = 1; i <= mips; ++i) {
      int nw = 0, nh = 0;
      level = HalfSize(level, w, h, nw, nh);
      w = nw;
      h = nh;
      Ogre::PixelBox mip(w, h, 1, Ogre::PF_BYTE_RGBA, level.data());
      e.texture->getBuffer(0, i)->blitFromMemory(mip);
    }
  }
  e.version = t->version();
  e.source = t;
  return e.texture;
}

Ogre::MeshPtr Renderer::Impl::MeshFor(const std::shared_ptr<Mesh>& m) {
  MeshEntry& e = meshes[m.get()];
  if (e.source.lock() != m) e = MeshEntry{};
  if (e.mesh && e.version == m->version()) return e.mesh;
  if (e.mesh) Ogre::MeshManager::getSingleton().remove(e.mesh);
  e.mesh.reset();
  e.source = m;
  e.version = m->version();
  if (m->vertices.empty() || m->indices.empty() || !m->Validate()) return {};
  Ogre::ManualObject* mo = scene->createManualObject();
  bool hasNormals = m->normals.size() == m->vertices.size();
  bool hasUvs = m->uvs.size() == m->vertices.size();
  bool hasColors = m->colors.size() == m->vertices.size();
  for (int s = 0; s < m->subMeshCount(); ++s) {
    Mesh::SubMesh sm = m->GetSubMesh(s);
    mo->begin(defaultMaterial->getName(), Ogre::RenderOperation::OT_TRIANGLE_LIST, kGroup);
    // Each section has its own vertices: keep only those its triangles use.
    std::unordered_map<uint32_t, uint32_t> local;
    std::vector<uint32_t> order;
    for (uint32_t i = sm.start; i < sm.start + sm.count && i < m->indices.size(); ++i) {
      uint32_t v = m->indices[i];
      if (local.emplace(v, static_cast<uint32_t>(order.size())).second) order.push_back(v);
    }
    for (uint32_t v : order) {
      mo->position(ToOgre(m->vertices[v]));
      mo->normal(hasNormals ? ToOgre(m->normals[v]) : Ogre::Vector3::UNIT_Y);
      if (hasUvs) mo->textureCoord(m->uvs[v].x, m->uvs[v].y);
      else mo->textureCoord(0, 0);
      if (hasColors) mo->colour(ToOgre(m->colors[v]));
    }
    if (order.empty()) {  // OGRE refuses an empty section
      mo->position(0, 0, 0);
      mo->normal(0, 1, 0);
      mo->textureCoord(0, 0);
      if (hasColors) mo->colour(1, 1, 1, 1);
      mo->triangle(0, 0, 0);
    }
    for (uint32_t i = sm.start; i + 2 < sm.start + sm.count && i + 2 < m->indices.size(); i += 3)
      mo->triangle(local[m->indices[i]], local[m->indices[i + 2]], local[m->indices[i + 1]]);
    mo->end();
  }
  e.mesh = mo->convertToMesh(NewName("mesh"), kGroup);
  scene->destroyManualObject(mo);
  return e.mesh;
}

// Everything a material sets in OGRE: materials that look the same share one OGRE material,
// so each car of a kind does not cost a shader of its own.
static std::string LookKey(Material& m) {
  auto c = [&](const char* p) {
    if (!m.HasColor(p)) return std::string("-");
    Color v = m.GetColor(p);
    return fmt::format("{},{},{},{}", v.r, v.g, v.b, v.a);
  };
  auto slot = m.textures().find(Material::kMainTex);
  Vec2 offset = slot != m.textures().end() ? slot->second.offset : Vec2{0, 0};
  Vec2 scale = slot != m.textures().end() ? slot->second.scale : Vec2{1, 1};
  auto tex = m.mainTexture();
  std::string layer = "-";
  if (auto d = m.textures().find(Material::kSpecTex); d != m.textures().end() && d->second.texture)
    layer = fmt::format("{}|{},{}|{},{}", static_cast<const void*>(d->second.texture.get()), d->second.offset.x,
                        d->second.offset.y, d->second.scale.x, d->second.scale.y);
  return fmt::format("{}|{}|{}|{}|{}|{}|{},{}|{},{}|{}", m.shader(), c(Material::kColor), c(Material::kTintColor),
                     c(Material::kEmissionColor),
                     m.HasFloat(Material::kEmissionIntensity) ? m.GetFloat(Material::kEmissionIntensity) : 1.0f,
                     static_cast<const void*>(tex.get()), offset.x, offset.y, scale.x, scale.y, layer);
}

Ogre::MaterialPtr Renderer::Impl::MaterialFor(const std::shared_ptr<Material>& m, bool vertexColors) {
  if (!m) {
    if (!vertexColors) return defaultMaterial;
    static const std::shared_ptr<Material> kWhite = std::make_shared<Material>();
    return MaterialFor(kWhite, true);
  }
  MaterialEntry& e = (vertexColors ? vertexColorMaterials : materials)[m.get()];
  if (e.source.lock() != m) {
    if (e.material && !e.shared) Ogre::MaterialManager::getSingleton().remove(e.material);
    e = MaterialEntry{};
  }
  if (e.material && e.version == m->version()) return e.material;
  e.source = m;
  e.version = m->version();
  // A material edited again and again (a scrolling texture, a blinking light) gets one of its
  // own, changed in place; the others share by look.
  if (++e.changes <= kSharedUntilChanges) {
    Ogre::MaterialPtr& shared = looks[LookKey(*m) + (vertexColors ? "|vc" : "")];
    if (!shared) {
      std::string shape;
      FillMaterial(shared, m, vertexColors, shape);
    }
    e.material = shared;
    e.shared = true;
    return e.material;
  }
  if (e.shared) {
    e.material.reset();
    e.shape.clear();
    e.shared = false;
  }
  FillMaterial(e.material, m, vertexColors, e.shape);
  return e.material;
}

void Renderer::Impl::FillMaterial(Ogre::MaterialPtr& mat, const std::shared_ptr<Material>& m, bool vertexColors,
                                  std::string& shapeInOut) {
  const std::string& kind = m->shader();
  bool additive = kind == "additive" || kind == "particles/additive";
  bool transparent = additive || kind == "transparent" || kind == "particles" || kind.rfind("particles", 0) == 0 ||
                     kind == "unlit/transparent";
  bool unlit = kind.find("unlit") != std::string::npos || kind.rfind("particles", 0) == 0 || additive;
  Ogre::TexturePtr tex = TextureFor(m->mainTexture(), true);
  auto layerSlot = m->textures().find(Material::kSpecTex);
  Ogre::TexturePtr layer = tex && layerSlot != m->textures().end() ? TextureFor(layerSlot->second.texture, true)
                                                                   : Ogre::TexturePtr();
  std::string shape = fmt::format("{}|{}|{}|{}|{}", kind, tex ? tex->getName() : "", layer ? layer->getName() : "",
                                  transparent, unlit);
  if (!mat) {
    mat = Ogre::MaterialManager::getSingleton().create(NewName("material"), kGroup);
  } else if (shape != shapeInOut) {
    // New texture units or blending: the generated shaders must be made again.
    shaders->removeAllShaderBasedTechniques(mat->getName(), mat->getGroup());
    mat->getTechnique(0)->getPass(0)->removeAllTextureUnitStates();
  }
  Ogre::Pass* pass = mat->getTechnique(0)->getPass(0);
  // A tint, where a material has one, is its colour (every material has a main colour, white by
  // default, so that cannot decide): light shafts fade by their tint's opacity.
  Color c = m->HasColor(Material::kTintColor) ? m->GetColor(Material::kTintColor) : m->color();
  pass->setDiffuse(ToOgre(c));
  pass->setAmbient(c.r, c.g, c.b);
  pass->setSpecular(0.1f, 0.1f, 0.1f, 1);
  pass->setShininess(16);
  Color emission{0, 0, 0, 1};
  if (m->HasColor(Material::kEmissionColor)) {
    emission = m->GetColor(Material::kEmissionColor);
    float k = m->HasFloat(Material::kEmissionIntensity) ? m->GetFloat(Material::kEmissionIntensity) : 1.0f;
    emission = emission * k;
  }
  if (unlit) {
    // Lit by nothing yet coloured: the colour goes in as emission (with lighting off, the
    // generated shaders would draw white).
    pass->setDiffuse(0, 0, 0, c.a);
    pass->setAmbient(0, 0, 0);
    pass->setSpecular(0, 0, 0, 1);
    pass->setSelfIllumination(std::min(1.0f, c.r + emission.r), std::min(1.0f, c.g + emission.g),
                              std::min(1.0f, c.b + emission.b));
  } else {
    pass->setSelfIllumination(emission.r, emission.g, emission.b);
  }
  pass->setLightingEnabled(true);
  if (transparent) {
    // Additive light is weighted by its opacity: a glow picture's clear corners add nothing.
    if (additive) pass->setSceneBlending(Ogre::SBF_SOURCE_ALPHA, Ogre::SBF_ONE);
    else pass->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
    pass->setDepthWriteEnabled(false);
  } else {
    pass->setSceneBlending(Ogre::SBT_REPLACE);
    pass->setDepthWriteEnabled(true);
  }
  if (tex) {
    Ogre::TextureUnitState* tu =
        pass->getNumTextureUnitStates() > 0 ? pass->getTextureUnitState(0) : pass->createTextureUnitState();
    tu->setTexture(tex);
    auto slot = m->textures().find(Material::kMainTex);
    Vec2 offset = slot != m->textures().end() ? slot->second.offset : Vec2{0, 0};
    Vec2 scale = slot != m->textures().end() ? slot->second.scale : Vec2{1, 1};
    // OGRE's texture scale shrinks the coordinates; ours repeats the picture.
    tu->setTextureScale(scale.x != 0 ? 1.0f / scale.x : 1.0f, scale.y != 0 ? 1.0f / scale.y : 1.0f);
    tu->setTextureScroll(offset.x, offset.y);
    auto src = m->mainTexture();
    tu->setTextureAddressingMode(src && src->wrap == TextureWrap::Clamp ? Ogre::TAM_CLAMP : Ogre::TAM_WRAP);
    // Mip-mapped and blended between levels: fine ground textures do not shimmer far away.
    tu->setTextureFiltering(src && src->filter == TextureFilter::Point ? Ogre::TFO_NONE : Ogre::TFO_TRILINEAR);
    if (layer) {
      Ogre::TextureUnitState* lu =
          pass->getNumTextureUnitStates() > 1 ? pass->getTextureUnitState(1) : pass->createTextureUnitState();
      lu->setTexture(layer);
      const TextureSlot& ls = layerSlot->second;
      lu->setTextureScale(ls.scale.x != 0 ? 1.0f / ls.scale.x : 1.0f, ls.scale.y != 0 ? 1.0f / ls.scale.y : 1.0f);
      lu->setTextureScroll(ls.offset.x, ls.offset.y);
      lu->setTextureAddressingMode(ls.texture->wrap == TextureWrap::Clamp ? Ogre::TAM_CLAMP : Ogre::TAM_WRAP);
      lu->setTextureFiltering(Ogre::TFO_TRILINEAR);
      lu->setColourOperationEx(Ogre::LBX_MODULATE_X2, Ogre::LBS_TEXTURE, Ogre::LBS_CURRENT);
    }
  }
  pass->setCullingMode(transparent ? Ogre::CULL_NONE : Ogre::CULL_CLOCKWISE);
  // Painted meshes: the vertex colour is the surface colour (lit), or the glow (unlit).
  pass->setVertexColourTracking(!vertexColors ? Ogre::TVC_NONE
                                : unlit       ? Ogre::TVC_EMISSIVE
                                              : (Ogre::TVC_DIFFUSE | Ogre::TVC_AMBIENT));
  shapeInOut = shape;
}

Ogre::MaterialPtr Renderer::Impl::UiMaterialFor(const std::shared_ptr<Texture>& t, bool repeat) {
  Ogre::MaterialPtr& mat = (repeat ? uiRepeatMaterials : uiMaterials)[t.get()];
  Ogre::TexturePtr tex = TextureFor(t);
  if (mat) return mat;
  mat = Ogre::MaterialManager::getSingleton().create(NewName("ui"), kGroup);
  Ogre::Pass* pass = mat->getTechnique(0)->getPass(0);
  pass->setLightingEnabled(false);
  pass->setDepthCheckEnabled(false);
  pass->setDepthWriteEnabled(false);
  pass->setCullingMode(Ogre::CULL_NONE);
  pass->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
  pass->setVertexColourTracking(Ogre::TVC_DIFFUSE);
  if (tex) {
    Ogre::TextureUnitState* tu = pass->createTextureUnitState();
    tu->setTexture(tex);
    tu->setTextureAddressingMode(repeat ? Ogre::TAM_WRAP : Ogre::TAM_CLAMP);
    tu->setTextureFiltering(Ogre::TFO_BILINEAR);
  }
  return mat;
}

// ---------------------------------------------------------------------------------------------
// The per-frame mirror

void Renderer::Impl::SyncObjects() {
  GraphicsWorld& gw = world.Module<GraphicsWorld>();
  for (auto& [r, e] : objects) e.seen = false;
  batcher->BeginFrame();
  for (MeshRenderer* r : gw.renderers()) {
    ObjectEntry& e = objects[r];
    e.seen = true;
    if (!e.node) e.node = scene->getRootSceneNode()->createChildSceneNode();
    std::shared_ptr<Mesh> mesh = r->mesh();
    bool shown = r->isActiveAndEnabled() && mesh && !r->gameObject().destroying();
    // Batching hook: a batch draws it, its own object stays hidden.
    if (batcher->Take(*r, shown)) {
      e.node->setVisible(false);
      continue;
    }
    if (shown && (!e.entity || e.mesh != mesh.get() || e.meshVersion != mesh->version())) {
      if (e.entity) {
        e.node->detachObject(e.entity);
        scene->destroyEntity(e.entity);
        e.entity = nullptr;
      }
      Ogre::MeshPtr om = MeshFor(mesh);
      e.mesh = mesh.get();
      e.meshVersion = mesh->version();
      if (om) {
        e.entity = scene->createEntity(om);
        e.node->attachObject(e.entity);
      }
    }
    e.node->setVisible(shown && e.entity);
    if (!shown || !e.entity) continue;
    const Transform& t = r->transform();
    e.node->setPosition(ToOgre(t.position()));
    e.node->setOrientation(ToOgre(t.rotation()));
    Vec3 s = t.lossyScale();
    e.node->setScale(s.x, s.y, s.z);
    e.entity->setCastShadows(r->castShadows);
    e.entity->setVisibilityFlags(1u << (r->gameObject().layer() & 31));
    const auto& mats = r->sharedMaterials();
    bool painted = mesh->colors.size() == mesh->vertices.size() && !mesh->colors.empty();
    for (unsigned i = 0; i < e.entity->getNumSubEntities(); ++i) {
      std::shared_ptr<Material> m = mats.empty() ? nullptr : mats[std::min<size_t>(i, mats.size() - 1)];
      Ogre::MaterialPtr om = MaterialFor(m, painted);
      Ogre::SubEntity* se = e.entity->getSubEntity(i);
      if (se->getMaterial() != om) se->setMaterial(om);
    }
  }
  for (auto it = objects.begin(); it != objects.end();) {
    if (it->second.seen) {
      ++it;
      continue;
    }
    if (it->second.entity) scene->destroyEntity(it->second.entity);
    scene->destroySceneNode(it->second.node);
    it = objects.erase(it);
  }
  batcher->EndFrame();  // batching hook
}

bool Renderer::Impl::SyncLights() {
  GraphicsWorld& gw = world.Module<GraphicsWorld>();
  for (auto& [l, e] : lights) e.seen = false;
  bool sunShadows = false;
  for (kerb::Light* l : gw.lights()) {
    LightEntry& e = lights[l];
    e.seen = true;
    if (!e.node) {
      e.node = scene->getRootSceneNode()->createChildSceneNode();
      e.light = scene->createLight();
      e.node->attachObject(e.light);
    }
    // Levels without per-pixel lights ("Fastest", "Fast") keep the sun alone: lamps, headlights
    // and alarm lights still glow through their lenses and flares, at a fraction of the cost.
    bool on = l->isActiveAndEnabled() && (l->type == LightType::Directional || gw.quality().current().pixelLightCount > 0);
    e.light->setVisible(on);
    if (!on) continue;
    e.node->setPosition(ToOgre(l->transform().position()));
    e.node->setOrientation(ToOgre(l->transform().rotation()));
    Color c = l->color * l->intensity;
    e.light->setDiffuseColour(c.r, c.g, c.b);
    e.light->setSpecularColour(c.r * 0.3f, c.g * 0.3f, c.b * 0.3f);
    switch (l->type) {
      case LightType::Directional:
        e.light->setType(Ogre::Light::LT_DIRECTIONAL);
        // One shadowed sun: the maps are made for the first one only.
        e.light->setCastShadows(l->shadows != LightShadows::None && !sunShadows);
        sunShadows = sunShadows || l->shadows != LightShadows::None;
        break;
      case LightType::Point:
      case LightType::Spot: {
        e.light->setType(l->type == LightType::Point ? Ogre::Light::LT_POINT : Ogre::Light::LT_SPOTLIGHT);
        float range = std::max(0.01f, l->range);
        e.light->setAttenuation(range, 1.0f, 4.5f / range, 75.0f / (range * range));
        if (l->type == LightType::Spot)
          e.light->setSpotlightRange(Ogre::Degree(l->spotAngle * 0.7f), Ogre::Degree(l->spotAngle));
        e.light->setCastShadows(false);
        break;
      }
    }
  }
  for (auto it = lights.begin(); it != lights.end();) {
    if (it->second.seen) {
      ++it;
      continue;
    }
    scene->destroyLight(it->second.light);
    scene->destroySceneNode(it->second.node);
    it = lights.erase(it);
  }
  return sunShadows;
}

void Renderer::Impl::SyncCamera() {
  GraphicsWorld& gw = world.Module<GraphicsWorld>();
  std::vector<kerb::Camera*> cams = gw.ActiveCameras();
  // The cameras drawn changed: viewports are cheap, make them again in depth order.
  bool same = cams.size() == views.size() || (cams.empty() && views.size() == 1 && !views[0].source);
  for (size_t i = 0; same && i < cams.size(); ++i) same = views[i].source == cams[i];
  if (!same) {
    for (ViewEntry& v : views) {
      renderWindow->removeViewport(v.viewport->getZOrder());
      scene->destroyCamera(v.camera);
      scene->destroySceneNode(v.node);
    }
    views.clear();
    skyFollower->showsSky.clear();
    std::vector<kerb::Camera*> order = cams;
    if (order.empty()) order.push_back(nullptr);  // nothing looks at the world: only the sky colour
    for (size_t i = 0; i < order.size(); ++i) {
      ViewEntry v;
      v.source = order[i];
      v.camera = scene->createCamera(NewName("camera"));
      v.node = scene->getRootSceneNode()->createChildSceneNode();
      v.node->attachObject(v.camera);
      v.viewport = renderWindow->addViewport(v.camera, static_cast<int>(i));
      v.viewport->setMaterialScheme(Ogre::RTShader::ShaderGenerator::DEFAULT_SCHEME_NAME);
      v.viewport->setOverlaysEnabled(false);
      v.viewport->setSkiesEnabled(false);
      // Draw order hook: opaque surfaces nearest first (DrawOrder.h).
      v.viewport->setRenderQueueInvocationSequenceName(NearestFirstDrawOrder(*root));
      views.push_back(v);
    }
  }
  const RenderSettings& rs = gw.renderSettings();
  float drawDistance = gw.quality().current().drawDistance;
  for (ViewEntry& v : views) {
    kerb::Camera* cam = v.source;
    if (!cam) {
      v.viewport->setVisibilityMask(0);
      v.viewport->setBackgroundColour(ToOgre(rs.skyColor));
      v.viewport->setClearEveryFrame(true, Ogre::FBT_COLOUR | Ogre::FBT_DEPTH);
      skyFollower->showsSky[v.viewport] = false;
      continue;
    }
    Rect r = cam->rect;
    float x0 = std::clamp(r.x, 0.0f, 1.0f), y0 = std::clamp(r.y, 0.0f, 1.0f);
    float x1 = std::clamp(r.x + r.width, 0.0f, 1.0f), y1 = std::clamp(r.y + r.height, 0.0f, 1.0f);
    // Our rectangles start at the bottom of the window, OGRE's at the top.
    v.viewport->setDimensions(x0, 1.0f - y1, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
    switch (cam->clearFlags) {
      case CameraClearFlags::Skybox:
        v.viewport->setBackgroundColour(ToOgre(rs.skyColor));
        v.viewport->setClearEveryFrame(true, Ogre::FBT_COLOUR | Ogre::FBT_DEPTH);
        break;
      case CameraClearFlags::SolidColor:
        v.viewport->setBackgroundColour(ToOgre(cam->backgroundColor));
        v.viewport->setClearEveryFrame(true, Ogre::FBT_COLOUR | Ogre::FBT_DEPTH);
        break;
      case CameraClearFlags::Depth:
        v.viewport->setClearEveryFrame(true, Ogre::FBT_DEPTH);
        break;
      case CameraClearFlags::Nothing:
        v.viewport->setClearEveryFrame(false);
        break;
    }
    skyFollower->showsSky[v.viewport] = cam->clearFlags == CameraClearFlags::Skybox;
    v.viewport->setVisibilityMask(static_cast<uint32_t>(cam->cullingMask));
    v.node->setPosition(ToOgre(cam->transform().position()));

    // OGRE's cameras look down their -z; ours look along +z, which the mirror turns into -z.
    v.node->setOrientation(ToOgre(cam->transform().rotation()));
    float nearClip = std::max(0.01f, cam->nearClipPlane);
    float farClip = std::max(nearClip * 2, std::min(cam->farClipPlane, drawDistance));
    v.camera->setNearClipDistance(nearClip);
    v.camera->setFarClipDistance(farClip);
    v.camera->setAspectRatio(std::max(0.01f, cam->aspect()));
    if (cam->orthographic) {
      v.camera->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
      v.camera->setOrthoWindowHeight(std::max(0.01f, cam->orthographicSize * 2));
    } else {
      v.camera->setProjectionType(Ogre::PT_PERSPECTIVE);
      v.camera->setFOVy(Ogre::Degree(std::clamp(cam->fieldOfView, 1.0f, 179.0f)));
    }
  }
}

void Renderer::Impl::SyncShadows(bool sunCastsShadows) {
  const QualityLevel& q = world.Module<GraphicsWorld>().quality().current();
  bool on = sunCastsShadows && q.shadowResolution > 0 && q.shadowDistance > 0;
  int size = std::clamp(q.shadowResolution, 64, 4096);
  float distance = std::max(1.0f, q.shadowDistance);
  if (on == shadowsOn && (!on || (size == shadowResolution && distance == shadowDistance))) return;
  Ogre::RTShader::RenderState* state =
      shaders->getRenderState(Ogre::RTShader::ShaderGenerator::DEFAULT_SCHEME_NAME);
  if (pssm) {
    state->removeSubRenderState(pssm);
    pssm = nullptr;
  }
  if (on) {
    scene->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
    // The nearest split gets the level's full resolution; the farther ones cover more ground
    // at a glance and take half of it each (a third of the drawing for little loss).
    scene->setShadowTextureSettings(static_cast<Ogre::uint16>(size), 3, Ogre::PF_FLOAT32_R);
    for (size_t i = 1; i < 3; ++i) {
      auto half = static_cast<Ogre::uint16>(std::max(64, size / 2));
      scene->setShadowTextureConfig(i, half, half, Ogre::PF_FLOAT32_R);
    }
    scene->setShadowFarDistance(distance);
    pssmSetup->calculateSplitPoints(3, 0.3f, distance);
    pssmSetup->setSplitPadding(0.5f);
    scene->setShadowCameraSetup(pssmSetup);
    pssm = shaders->createSubRenderState(Ogre::RTShader::IntegratedPSSM3::Type);
    static_cast<Ogre::RTShader::IntegratedPSSM3*>(pssm)->setSplitPoints(pssmSetup->getSplitPoints());
    state->addTemplateSubRenderState(pssm);
  } else {
    scene->setShadowTechnique(Ogre::SHADOWTYPE_NONE);
  }
  // Every generated shader reads (or no longer reads) the maps.
  shaders->invalidateScheme(Ogre::RTShader::ShaderGenerator::DEFAULT_SCHEME_NAME);
  shadowsOn = on;
  shadowResolution = size;
  shadowDistance = distance;
}

void Renderer::Impl::MakeShadowCasterMaterial() {
  // The shadow maps hold the window depth of the nearest caster, as the generated receivers
  // expect; a slope-scaled bias keeps lit faces from shadowing themselves.
  auto& gpm = Ogre::HighLevelGpuProgramManager::getSingleton();
  Ogre::HighLevelGpuProgramPtr vp =
      gpm.createProgram("kerb/shadow-caster/vp", Ogre::RGN_INTERNAL, "glsl", Ogre::GPT_VERTEX_PROGRAM);
  vp->setSource(
      "#version 150\n"
      "in vec4 vertex;\n"
      "uniform mat4 worldViewProj;\n"
      "void main() { gl_Position = worldViewProj * vertex; }\n");
  Ogre::HighLevelGpuProgramPtr fp =
      gpm.createProgram("kerb/shadow-caster/fp", Ogre::RGN_INTERNAL, "glsl", Ogre::GPT_FRAGMENT_PROGRAM);
  fp->setSource(
      "#version 150\n"
      "out vec4 fragColour;\n"
      "void main() {\n"
      "  float z = gl_FragCoord.z;\n"
      "  fragColour = vec4(z + 0.0004 + 2.0 * fwidth(z), 0.0, 0.0, 1.0);\n"
      "}\n");
  Ogre::MaterialPtr caster = Ogre::MaterialManager::getSingleton().create("kerb/shadow-caster", Ogre::RGN_INTERNAL);
  Ogre::Pass* pass = caster->getTechnique(0)->getPass(0);
  pass->setLightingEnabled(false);
  pass->setVertexProgram(vp->getName(), false);
  pass->setFragmentProgram(fp->getName(), false);
  pass->getVertexProgramParameters()->setNamedAutoConstant("worldViewProj",
                                                           Ogre::GpuProgramParameters::ACT_WORLDVIEWPROJ_MATRIX);
  caster->load();
  scene->setShadowTextureCasterMaterial(caster);
}

void Renderer::Impl::MakeSky() {
  // A unit sphere round the drawing camera, coloured from the horizon to the zenith (SyncSky).
  sky = scene->createManualObject("kerb/sky");
  sky->setRenderQueueGroup(Ogre::RENDER_QUEUE_SKIES_EARLY);
  sky->setCastShadows(false);
  sky->setDynamic(true);
  sky->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
  sky->setVisibilityFlags(0xFFFFFFFFu);
  sky->setQueryFlags(0);
  Ogre::MaterialPtr mat = Ogre::MaterialManager::getSingleton().create("kerb/sky", kGroup);
  Ogre::Pass* pass = mat->getTechnique(0)->getPass(0);
  pass->setLightingEnabled(false);
  pass->setDepthCheckEnabled(false);
  pass->setDepthWriteEnabled(false);
  pass->setCullingMode(Ogre::CULL_NONE);
  pass->setFog(true, Ogre::FOG_NONE);
  pass->setVertexColourTracking(Ogre::TVC_DIFFUSE);
  skyNode = scene->getRootSceneNode()->createChildSceneNode();
  skyNode->attachObject(sky);
}

void Renderer::Impl::SyncSky() {
  const RenderSettings& rs = world.Module<GraphicsWorld>().renderSettings();
  // Towards the horizon the sky pales into the haze (the fog colour where there is fog).
  Color zenith = rs.skyColor;
  Color haze = rs.fog ? rs.fogColor : Color{0.86f, 0.9f, 0.95f, 1};
  Color horizon = Color{Lerp(zenith.r, haze.r, 0.6f), Lerp(zenith.g, haze.g, 0.6f), Lerp(zenith.b, haze.b, 0.6f), 1};
  Color key{zenith.r + horizon.r + haze.r, zenith.g + horizon.g + haze.g, zenith.b + horizon.b + haze.b, 1};
  if (key.r == skyDrawn.r && key.g == skyDrawn.g && key.b == skyDrawn.b) return;
  skyDrawn = key;
  Color ground{horizon.r * 0.8f, horizon.g * 0.8f, horizon.b * 0.8f, 1};
  constexpr int kRings = 12, kSegments = 24;
  sky->clear();
  sky->begin("kerb/sky", Ogre::RenderOperation::OT_TRIANGLE_LIST, kGroup);
  for (int ring = 0; ring <= kRings; ++ring) {
    float elevation = -90.0f + 180.0f * ring / kRings;  // degrees
    float e = elevation * 3.14159265f / 180.0f;
    Color c;
    if (elevation >= 0) {
      float t = std::pow(std::sin(e), 0.6f);
      c = Color{Lerp(horizon.r, zenith.r, t), Lerp(horizon.g, zenith.g, t), Lerp(horizon.b, zenith.b, t), 1};
    } else {
      float t = std::min(1.0f, -std::sin(e) * 4);
      c = Color{Lerp(horizon.r, ground.r, t), Lerp(horizon.g, ground.g, t), Lerp(horizon.b, ground.b, t), 1};
    }
    for (int seg = 0; seg <= kSegments; ++seg) {
      float a = 2 * 3.14159265f * seg / kSegments;
      sky->position(std::cos(e) * std::cos(a), std::sin(e), std::cos(e) * std::sin(a));
      sky->colour(c.r, c.g, c.b, 1);
    }
  }
  for (int ring = 0; ring < kRings; ++ring)
    for (int seg = 0; seg < kSegments; ++seg) {
      uint32_t i0 = ring * (kSegments + 1) + seg, i1 = i0 + 1, i2 = i0 + kSegments + 1, i3 = i2 + 1;
      sky->triangle(i0, i2, i1);
      sky->triangle(i1, i2, i3);
    }
  sky->end();
}

Ogre::MaterialPtr Renderer::Impl::DefaultParticleMaterial() {
  if (particleDefault) return particleDefault;
  // A soft round dot: smoke, sparks and dust all start from it.
  constexpr int kSize = 64;
  auto dot = Texture::Create(kSize, kSize, "ParticleDot");
  std::vector<uint8_t> rgba(kSize * kSize * 4);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      float dx = (x + 0.5f) / kSize * 2 - 1, dy = (y + 0.5f) / kSize * 2 - 1;
      float r = std::sqrt(dx * dx + dy * dy);
      float a = std::clamp(1.0f - r, 0.0f, 1.0f);
      uint8_t* p = &rgba[(y * kSize + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<uint8_t>(std::lround(a * a * 255));
    }
  dot->SetPixels(kSize, kSize, rgba.data(), rgba.size());
  particleDot = dot;
  particleDefault = Ogre::MaterialManager::getSingleton().create("kerb/particle-dot", kGroup);
  return particleDefault;
}

Ogre::MaterialPtr Renderer::Impl::ParticleMaterialFor(const std::shared_ptr<Material>& m) {
  std::shared_ptr<Texture> tex = m ? Resolve(m->mainTexture()) : nullptr;
  if (!tex) {
    DefaultParticleMaterial();
    tex = particleDot;
  }
  bool additive = m && m->shader().find("dditive") != std::string::npos;
  std::string key = fmt::format("{}|{}", static_cast<const void*>(tex.get()), additive);
  Ogre::MaterialPtr& mat = particleMaterials[key];
  Ogre::TexturePtr otex = TextureFor(tex);
  if (mat) return mat;
  // Particles take their colour from each particle (the vertex colour), lit by nothing.
  mat = Ogre::MaterialManager::getSingleton().create(NewName("particles"), kGroup);
  Ogre::Pass* pass = mat->getTechnique(0)->getPass(0);
  pass->setLightingEnabled(false);
  pass->setDepthWriteEnabled(false);
  pass->setCullingMode(Ogre::CULL_NONE);
  if (additive) pass->setSceneBlending(Ogre::SBF_SOURCE_ALPHA, Ogre::SBF_ONE);
  else pass->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
  pass->setVertexColourTracking(Ogre::TVC_DIFFUSE);
  if (otex) {
    Ogre::TextureUnitState* tu = pass->createTextureUnitState();
    tu->setTexture(otex);
    tu->setTextureAddressingMode(Ogre::TAM_CLAMP);
    tu->setTextureFiltering(Ogre::TFO_BILINEAR);
  }
  return mat;
}

void Renderer::Impl::SyncParticles() {
  GraphicsWorld& gw = world.Module<GraphicsWorld>();
  for (auto& [p, e] : particles) e.seen = false;
  for (ParticleSystem* ps : gw.particleSystems()) {
    ParticleEntry& e = particles[ps];
    e.seen = true;
    if (!e.node) {
      e.node = scene->getRootSceneNode()->createChildSceneNode();
      e.set = scene->createBillboardSet(64);
      e.set->setAutoextend(true);
      e.set->setCullIndividually(false);
      e.set->setCastShadows(false);
      e.set->setRenderQueueGroup(Ogre::RENDER_QUEUE_MAIN + 1);
      e.node->attachObject(e.set);
    }
    bool shown = ps->isActiveAndEnabled() && ps->particleCount() > 0;
    e.node->setVisible(shown);
    if (!shown) continue;
    const Transform& t = ps->transform();
    if (ps->simulationSpace == ParticleSpace::Local) {
      e.node->setPosition(ToOgre(t.position()));
      e.node->setOrientation(ToOgre(t.rotation()));
      Vec3 sc = t.lossyScale();
      e.node->setScale(sc.x, sc.y, sc.z);
    } else {
      e.node->setPosition(Ogre::Vector3::ZERO);
      e.node->setOrientation(Ogre::Quaternion::IDENTITY);
      e.node->setScale(1, 1, 1);
    }
    e.set->setVisibilityFlags(1u << (ps->gameObject().layer() & 31));
    Ogre::MaterialPtr mat = ParticleMaterialFor(ps->material);
    if (e.set->getMaterial() != mat) e.set->setMaterial(mat);
    Color tint = Color::White();
    if (ps->material) {
      tint = ps->material->HasColor(Material::kTintColor) ? ps->material->GetColor(Material::kTintColor)
                                                          : ps->material->color();
    }
    e.set->clear();
    for (const Particle& p : ps->particles()) {
      Ogre::Billboard* b = e.set->createBillboard(ToOgre(p.position));
      b->setColour(Ogre::ColourValue(p.color.r * tint.r, p.color.g * tint.g, p.color.b * tint.b, p.color.a * tint.a));
      float size = std::max(0.0f, p.size);
      b->setDimensions(size, size);
    }
    e.set->_updateBounds();
  }
  for (auto it = particles.begin(); it != particles.end();) {
    if (it->second.seen) {
      ++it;
      continue;
    }
    scene->destroyBillboardSet(it->second.set);
    scene->destroySceneNode(it->second.node);
    it = particles.erase(it);
  }
}

void Renderer::Impl::SyncSceneSettings() {
  GraphicsWorld& gw = world.Module<GraphicsWorld>();
  const RenderSettings& rs = gw.renderSettings();
  Color a = rs.ambientLight * rs.ambientIntensity;
  scene->setAmbientLight(Ogre::ColourValue(a.r, a.g, a.b));
  if (rs.fog) {
    Ogre::FogMode mode = rs.fogMode == FogMode::Linear        ? Ogre::FOG_LINEAR
                         : rs.fogMode == FogMode::Exponential ? Ogre::FOG_EXP
                                                              : Ogre::FOG_EXP2;
    scene->setFog(mode, ToOgre(rs.fogColor), rs.fogDensity, rs.fogStart, rs.fogEnd);
  } else {
    scene->setFog(Ogre::FOG_NONE);
  }
}

Ogre::ManualObject* Renderer::Impl::UiPart(size_t index) {
  while (uiParts.size() <= index) {
    Ogre::ManualObject* part = uiScene->createManualObject(fmt::format("kerb/ui/{}", uiParts.size()));
    part->setUseIdentityProjection(true);
    part->setUseIdentityView(true);
    part->setRenderQueueGroupAndPriority(Ogre::RENDER_QUEUE_OVERLAY,
                                         static_cast<Ogre::ushort>(std::min<size_t>(uiParts.size(), 65535)));
    part->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
    part->setCastShadows(false);
    part->setDynamic(true);
    uiScene->getRootSceneNode()->attachObject(part);
    uiParts.push_back(part);
  }
  return uiParts[index];
}

void Renderer::Impl::SyncInterface() {
  std::vector<UiBatch> batches = painter.Paint(world);
  for (Ogre::ManualObject* part : uiParts) part->clear();
  float w = static_cast<float>(std::max(1u, renderWindow->getWidth()));
  float h = static_cast<float>(std::max(1u, renderWindow->getHeight()));
  size_t drawn = 0;
  for (const UiBatch& b : batches) {
    if (b.vertices.size() < 3) continue;
    Ogre::ManualObject* ui = UiPart(drawn++);
    ui->begin(UiMaterialFor(b.texture, b.repeat)->getName(), Ogre::RenderOperation::OT_TRIANGLE_LIST, kGroup);
    for (const UiVertex& v : b.vertices) {
      ui->position(2 * v.x / w - 1, 2 * v.y / h - 1, 0);
      ui->textureCoord(v.u, v.v);
      ui->colour(v.color.r, v.color.g, v.color.b, v.color.a);
    }
    ui->end();
  }
}

// Drops cached meshes and material entries whose engine objects are gone.
void Renderer::Impl::Purge() {
  for (auto* map : {&materials, &vertexColorMaterials})
    for (auto it = map->begin(); it != map->end();) {
      if (it->second.source.expired()) {
        if (it->second.material && !it->second.shared)
          Ogre::MaterialManager::getSingleton().remove(it->second.material);
        it = map->erase(it);
      } else {
        ++it;
      }
    }
  std::unordered_set<const Ogre::Mesh*> used;
  for (auto& [r, o] : objects)
    if (o.entity) used.insert(o.entity->getMesh().get());
  for (auto it = meshes.begin(); it != meshes.end();) {
    if (it->second.source.expired()) {
      if (!used.count(it->second.mesh.get())) {
        if (it->second.mesh) Ogre::MeshManager::getSingleton().remove(it->second.mesh);
        it = meshes.erase(it);
        continue;
      }
    }
    ++it;
  }
}

// ---------------------------------------------------------------------------------------------

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::Create(World& world, const RendererOptions& options, std::string& error) {
  auto impl = std::make_unique<Impl>(world, options);
  if (!impl->Open(error)) return nullptr;
  return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

bool Renderer::HandleWindowEvents() {
  Impl& d = *impl_;
  bool open = true;
  bool resized = false;
  SDL_PumpEvents();
  SDL_Event events[32];
  SDL_eventaction action = d.options.sharedEventQueue ? SDL_PEEKEVENT : SDL_GETEVENT;
  int n;
  // Peeking leaves the events for the input source, so only one batch is looked at per frame.
  do {
    n = SDL_PeepEvents(events, 32, action, SDL_QUIT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; ++i) {
      if (events[i].type == SDL_QUIT) open = false;
      if (events[i].type == SDL_WINDOWEVENT) {
        if (events[i].window.event == SDL_WINDOWEVENT_CLOSE) open = false;
        if (events[i].window.event == SDL_WINDOWEVENT_SIZE_CHANGED) resized = true;
      }
    }
  } while (n == 32 && action == SDL_GETEVENT);
  if (!d.options.sharedEventQueue) SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

  Screen& screen = d.world.Module<GraphicsWorld>().screen();
  // F11, or Alt+Enter, switches between the window and the full screen, as desktop games do.
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  bool alt = keys[SDL_SCANCODE_LALT] || keys[SDL_SCANCODE_RALT];
  bool fullScreenKey = keys[SDL_SCANCODE_F11] || (alt && keys[SDL_SCANCODE_RETURN]);
  if (fullScreenKey && !d.fullScreenKeyHeld) screen.SetFullScreen(!screen.fullScreen());
  d.fullScreenKeyHeld = fullScreenKey;
  if (screen.TakeResolutionChange()) {
    bool wasFull = (SDL_GetWindowFlags(d.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(d.window, screen.fullScreen() ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!screen.fullScreen()) {
      int tw = screen.width(), th = screen.height();
      // Back from the full screen with no new size asked for: the window's size from before.
      if (wasFull && tw == d.fullW && th == d.fullH && d.windowedW > 0) {
        tw = d.windowedW;
        th = d.windowedH;
      }
      SDL_SetWindowSize(d.window, tw, th);
    }
    resized = true;
  }
  int w, h;
  SDL_GetWindowSize(d.window, &w, &h);
  // The input source may have taken the resize event: the size itself tells.
  if (w != static_cast<int>(d.renderWindow->getWidth()) || h != static_cast<int>(d.renderWindow->getHeight()))
    resized = true;
  if (resized) {
    SDL_GetWindowSize(d.window, &w, &h);
    d.renderWindow->resize(w, h);
    d.renderWindow->windowMovedOrResized();
    screen.ReportSize(static_cast<int>(d.renderWindow->getWidth()), static_cast<int>(d.renderWindow->getHeight()));
    bool full = (SDL_GetWindowFlags(d.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    (full ? d.fullW : d.windowedW) = w;
    (full ? d.fullH : d.windowedH) = h;
  }
  return open;
}

void Renderer::Draw() {
  Impl& d = *impl_;
  try {
    d.SyncSceneSettings();
    d.SyncObjects();
    d.SyncShadows(d.SyncLights());
    d.SyncCamera();
    d.SyncSky();
    d.SyncParticles();
    d.SyncInterface();
    d.Purge();
    d.WantShaders();  // shader warm-up hook
    const bool warming = d.warmer->Stage();
    d.root->renderOneFrame();
    if (warming) d.warmer->Unstage();
  } catch (const Ogre::Exception& e) {
    Log::Error("Renderer: {}", e.getDescription());
  }
}

void Renderer::Prepare() {
  // One frame drawn behind the load's screen: every material's shader, the batches and the
  // meshes' buffers are made there rather than in the first frame the player sees.
  Draw();
}

void Renderer::Impl::WantShaders() {
  GraphicsWorld& gw = world.Module<GraphicsWorld>();
  // Looked over when renderers came or went. Only the shown ones: the mirror makes their drawn
  // materials anyway (in view or not), so the caches hold nothing more than before; what is
  // shown later (an effect, a hidden part), or a material changed on a renderer already there,
  // makes its shader when first drawn, as before.
  if (gw.renderers().size() == warmedRenderers) return;
  warmedRenderers = gw.renderers().size();
  for (MeshRenderer* r : gw.renderers()) {
    if (!r->isActiveAndEnabled() || r->gameObject().destroying()) continue;
    std::shared_ptr<Mesh> mesh = r->mesh();
    if (!mesh || mesh->vertices.empty()) continue;
    const bool painted = mesh->colors.size() == mesh->vertices.size();
    const auto& mats = r->sharedMaterials();
    for (int i = 0; i < mesh->subMeshCount(); ++i) {
      std::shared_ptr<Material> m = mats.empty() ? nullptr : mats[std::min<size_t>(static_cast<size_t>(i), mats.size() - 1)];
      warmer->Want(MaterialFor(m, painted).get(),
                   painted ? ShaderWarmer::Layout::PaintedMesh : ShaderWarmer::Layout::Mesh);
    }
  }
}

void Renderer::Finish() {
  Impl& d = *impl_;
  uint8_t pixel[4];
  try {
    Ogre::PixelBox box(1, 1, 1, Ogre::PF_BYTE_RGBA, pixel);
    Ogre::Box one(0, 0, 1, 1);
    d.renderWindow->copyContentsToMemory(one, box, Ogre::RenderTarget::FB_AUTO);
  } catch (const Ogre::Exception& e) {
    Log::Error("Renderer: reading a pixel back failed: {}", e.getDescription());
  }
}

bool Renderer::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
  Impl& d = *impl_;
  width = static_cast<int>(d.renderWindow->getWidth());
  height = static_cast<int>(d.renderWindow->getHeight());
  rgba.assign(static_cast<size_t>(width) * height * 4, 0);
  try {
    Ogre::PixelBox box(width, height, 1, Ogre::PF_BYTE_RGBA, rgba.data());
    d.renderWindow->copyContentsToMemory(box, box, Ogre::RenderTarget::FB_AUTO);
  } catch (const Ogre::Exception& e) {
    Log::Error("Renderer: reading the frame back failed: {}", e.getDescription());
    return false;
  }
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // the window has no alpha of its own
  return true;
}

bool Renderer::SaveScreenshot(const std::string& path, std::string& error) {
  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  if (!ReadPixels(rgba, w, h)) {
    error = "cannot read the frame back";
    return false;
  }
  return WritePng(path, w, h, rgba, error);
}

SDL_Window* Renderer::window() const { return impl_->window; }
int Renderer::width() const { return static_cast<int>(impl_->renderWindow->getWidth()); }
int Renderer::height() const { return static_cast<int>(impl_->renderWindow->getHeight()); }
int Renderer::drawCallCount() const { return static_cast<int>(impl_->renderWindow->getStatistics().batchCount); }

int Renderer::objectCount() const {
  int n = 0;
  for (auto& [r, e] : impl_->objects) n += e.entity && e.node->getAttachedObject(0)->isVisible();
  return n + impl_->batcher->batchCount();
}

int Renderer::batchedRendererCount() const { return impl_->batcher->memberCount(); }

}  // namespace kerb
