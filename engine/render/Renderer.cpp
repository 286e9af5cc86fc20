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
#include "engine/render/PngFile.h"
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
// the other. Triangles that wind clockwise for us wind anticlockwise for OGRE, its front face.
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
};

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

}  // namespace

struct Renderer::Impl {
  World& world;
  RendererOptions options;
  SDL_Window* window = nullptr;
  Ogre::LogManager* logManager = nullptr;
  Ogre::Root* root = nullptr;
  Ogre::RenderWindow* renderWindow = nullptr;
  Ogre::SceneManager* scene = nullptr;
  Ogre::Camera* camera = nullptr;
  Ogre::SceneNode* cameraNode = nullptr;
  Ogre::Viewport* viewport = nullptr;
  Ogre::RTShader::ShaderGenerator* shaders = nullptr;
  std::unique_ptr<ShaderResolver> resolver;
  Ogre::ManualObject* ui = nullptr;
  UiPainter painter;
  Ogre::MaterialPtr defaultMaterial;
  bool shadowsOn = false;
  int shadowResolution = -1;
  unsigned counter = 0;

  std::unordered_map<Mesh*, MeshEntry> meshes;
  std::unordered_map<Material*, MaterialEntry> materials;
  std::unordered_map<Texture*, TextureEntry> textures;
  std::unordered_map<MeshRenderer*, ObjectEntry> objects;
  std::unordered_map<kerb::Light*, LightEntry> lights;
  std::unordered_map<Texture*, Ogre::MaterialPtr> uiMaterials;

  Impl(World& w, const RendererOptions& o) : world(w), options(o) {}
  ~Impl();

  bool Open(std::string& error);
  std::string NewName(const char* kind) { return fmt::format("kerb/{}/{}", kind, ++counter); }

  Ogre::TexturePtr TextureFor(const std::shared_ptr<Texture>& t);
  Ogre::MeshPtr MeshFor(const std::shared_ptr<Mesh>& m);
  Ogre::MaterialPtr MaterialFor(const std::shared_ptr<Material>& m);
  Ogre::MaterialPtr UiMaterialFor(const std::shared_ptr<Texture>& t);
  void SyncObjects();
  void SyncLights();
  void SyncCamera();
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
  logManager->createLog("ogre.log", true, false, true);
  logManager->getDefaultLog()->setLogDetail(Ogre::LL_LOW);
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

    camera = scene->createCamera("kerb/camera");
    cameraNode = scene->getRootSceneNode()->createChildSceneNode();
    cameraNode->attachObject(camera);
    viewport = renderWindow->addViewport(camera);
    viewport->setMaterialScheme(Ogre::RTShader::ShaderGenerator::DEFAULT_SCHEME_NAME);
    viewport->setOverlaysEnabled(false);

    defaultMaterial = Ogre::MaterialManager::getSingleton().create("kerb/default", kGroup);
    defaultMaterial->getTechnique(0)->getPass(0)->setDiffuse(1, 1, 1, 1);

    ui = scene->createManualObject("kerb/ui");
    ui->setUseIdentityProjection(true);
    ui->setUseIdentityView(true);
    ui->setRenderQueueGroup(Ogre::RENDER_QUEUE_OVERLAY);
    ui->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
    ui->setCastShadows(false);
    ui->setDynamic(true);
    scene->getRootSceneNode()->attachObject(ui);
  } catch (const Ogre::Exception& e) {
    error = fmt::format("the renderer did not start: {}", e.getDescription());
    return false;
  }
  gw.screen().ReportSize(w, h);
  return true;
}

Renderer::Impl::~Impl() {
  try {
    if (shaders) {
      Ogre::MaterialManager::getSingleton().removeListener(resolver.get());
      shaders->removeSceneManager(scene);
      Ogre::RTShader::ShaderGenerator::destroy();
      shaders = nullptr;
    }
  } catch (const Ogre::Exception& e) {
    Log::Warning("Renderer: shader generator shutdown: {}", e.getDescription());
  }
  // Entries hold OGRE resources: drop them before Root goes.
  objects.clear();
  lights.clear();
  meshes.clear();
  materials.clear();
  textures.clear();
  uiMaterials.clear();
  defaultMaterial.reset();
  delete root;
  delete logManager;
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// ---------------------------------------------------------------------------------------------
// Resources

Ogre::TexturePtr Renderer::Impl::TextureFor(const std::shared_ptr<Texture>& t) {
  if (!t || t->empty()) return {};
  TextureEntry& e = textures[t.get()];
  if (e.source.lock() != t) e = TextureEntry{};
  if (e.texture && e.version == t->version() && e.texture->getWidth() == static_cast<uint32_t>(t->width()) &&
      e.texture->getHeight() == static_cast<uint32_t>(t->height()))
    return e.texture;
  if (!e.texture || e.texture->getWidth() != static_cast<uint32_t>(t->width()) ||
      e.texture->getHeight() != static_cast<uint32_t>(t->height())) {
    if (e.texture) Ogre::TextureManager::getSingleton().remove(e.texture);
    e.texture = Ogre::TextureManager::getSingleton().createManual(NewName("texture"), kGroup, Ogre::TEX_TYPE_2D,
                                                                 t->width(), t->height(), 0, Ogre::PF_BYTE_RGBA);
  }
  // Rows go up as they are: our bottom row first matches GL's v = 0 at the first row.
  Ogre::PixelBox box(t->width(), t->height(), 1, Ogre::PF_BYTE_RGBA, const_cast<uint8_t*>(t->pixels().data()));
  e.texture->getBuffer()->blitFromMemory(box);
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
    }
    if (order.empty()) {  // OGRE refuses an empty section
      mo->position(0, 0, 0);
      mo->normal(0, 1, 0);
      mo->textureCoord(0, 0);
      mo->triangle(0, 0, 0);
    }
    for (uint32_t i = sm.start; i + 2 < sm.start + sm.count && i + 2 < m->indices.size(); i += 3)
      mo->triangle(local[m->indices[i]], local[m->indices[i + 1]], local[m->indices[i + 2]]);
    mo->end();
  }
  e.mesh = mo->convertToMesh(NewName("mesh"), kGroup);
  scene->destroyManualObject(mo);
  return e.mesh;
}

Ogre::MaterialPtr Renderer::Impl::MaterialFor(const std::shared_ptr<Material>& m) {
  if (!m) return defaultMaterial;
  MaterialEntry& e = materials[m.get()];
  if (e.source.lock() != m) {
    if (e.material) Ogre::MaterialManager::getSingleton().remove(e.material);
    e = MaterialEntry{};
  }
  if (e.material && e.version == m->version()) return e.material;
  const std::string& kind = m->shader();
  bool additive = kind == "additive" || kind == "particles/additive";
  bool transparent = additive || kind == "transparent" || kind == "particles" || kind.rfind("particles", 0) == 0 ||
                     kind == "unlit/transparent";
  bool unlit = kind.find("unlit") != std::string::npos || kind.rfind("particles", 0) == 0 || additive;
  Ogre::TexturePtr tex = TextureFor(m->mainTexture());
  std::string shape = fmt::format("{}|{}|{}|{}", kind, tex ? tex->getName() : "", transparent, unlit);
  if (!e.material) {
    e.material = Ogre::MaterialManager::getSingleton().create(NewName("material"), kGroup);
  } else if (shape != e.shape) {
    // New texture units or blending: the generated shaders must be made again.
    shaders->removeAllShaderBasedTechniques(e.material->getName(), e.material->getGroup());
    e.material->getTechnique(0)->getPass(0)->removeAllTextureUnitStates();
  }
  Ogre::Pass* pass = e.material->getTechnique(0)->getPass(0);
  Color c = m->HasColor(Material::kTintColor) && !m->HasColor(Material::kColor) ? m->GetColor(Material::kTintColor)
                                                                                  : m->color();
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
  pass->setSelfIllumination(emission.r, emission.g, emission.b);
  pass->setLightingEnabled(!unlit);
  if (transparent) {
    pass->setSceneBlending(additive ? Ogre::SBT_ADD : Ogre::SBT_TRANSPARENT_ALPHA);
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
    tu->setTextureFiltering(src && src->filter == TextureFilter::Point ? Ogre::TFO_NONE : Ogre::TFO_BILINEAR);
  }
  if (transparent) e.material->getTechnique(0)->getPass(0)->setCullingMode(Ogre::CULL_NONE);
  e.shape = shape;
  e.version = m->version();
  e.source = m;
  return e.material;
}

Ogre::MaterialPtr Renderer::Impl::UiMaterialFor(const std::shared_ptr<Texture>& t) {
  Ogre::MaterialPtr& mat = uiMaterials[t.get()];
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
    tu->setTextureAddressingMode(Ogre::TAM_CLAMP);
    tu->setTextureFiltering(Ogre::TFO_BILINEAR);
  }
  return mat;
}

// ---------------------------------------------------------------------------------------------
// The per-frame mirror

void Renderer::Impl::SyncObjects() {
  GraphicsWorld& gw = world.Module<GraphicsWorld>();
  for (auto& [r, e] : objects) e.seen = false;
  for (MeshRenderer* r : gw.renderers()) {
    ObjectEntry& e = objects[r];
    e.seen = true;
    if (!e.node) e.node = scene->getRootSceneNode()->createChildSceneNode();
    std::shared_ptr<Mesh> mesh = r->mesh();
    bool shown = r->isActiveAndEnabled() && mesh && !r->gameObject().destroying();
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
    for (unsigned i = 0; i < e.entity->getNumSubEntities(); ++i) {
      std::shared_ptr<Material> m = mats.empty() ? nullptr : mats[std::min<size_t>(i, mats.size() - 1)];
      Ogre::MaterialPtr om = MaterialFor(m);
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
}

void Renderer::Impl::SyncLights() {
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
    bool on = l->isActiveAndEnabled();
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
        e.light->setCastShadows(l->shadows != LightShadows::None);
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
  (void)sunShadows;
}

void Renderer::Impl::SyncCamera() {
  GraphicsWorld& gw = world.Module<GraphicsWorld>();
  Color sky = gw.renderSettings().skyColor;
  Camera* cam = gw.MainCamera();
  if (!cam) {
    std::vector<Camera*> all = gw.ActiveCameras();
    if (!all.empty()) cam = all.back();
  }
  if (!cam) {
    // Nothing looks at the world: only the sky and the interface show.
    viewport->setVisibilityMask(0);
    viewport->setBackgroundColour(ToOgre(sky));
    return;
  }
  if (cam->clearFlags == CameraClearFlags::SolidColor) sky = cam->backgroundColor;
  viewport->setBackgroundColour(ToOgre(sky));
  viewport->setVisibilityMask(static_cast<uint32_t>(cam->cullingMask));
  cameraNode->setPosition(ToOgre(cam->transform().position()));
  cameraNode->setOrientation(ToOgre(cam->transform().rotation()));
  float nearClip = std::max(0.01f, cam->nearClipPlane);
  float farClip = std::max(nearClip * 2, std::min(cam->farClipPlane, gw.quality().current().drawDistance));
  camera->setNearClipDistance(nearClip);
  camera->setFarClipDistance(farClip);
  camera->setAspectRatio(std::max(0.01f, cam->aspect()));
  if (cam->orthographic) {
    camera->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
    camera->setOrthoWindowHeight(std::max(0.01f, cam->orthographicSize * 2));
  } else {
    camera->setProjectionType(Ogre::PT_PERSPECTIVE);
    camera->setFOVy(Ogre::Degree(std::clamp(cam->fieldOfView, 1.0f, 179.0f)));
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

void Renderer::Impl::SyncInterface() {
  std::vector<UiBatch> batches = painter.Paint(world);
  ui->clear();
  float w = static_cast<float>(std::max(1u, renderWindow->getWidth()));
  float h = static_cast<float>(std::max(1u, renderWindow->getHeight()));
  for (const UiBatch& b : batches) {
    if (b.vertices.size() < 3) continue;
    ui->begin(UiMaterialFor(b.texture)->getName(), Ogre::RenderOperation::OT_TRIANGLE_LIST, kGroup);
    for (const UiVertex& v : b.vertices) {
      ui->position(2 * v.x / w - 1, 2 * v.y / h - 1, 0);
      ui->textureCoord(v.u, v.v);
      ui->colour(v.color.r, v.color.g, v.color.b, v.color.a);
    }
    ui->end();
  }
}

// Drops cached meshes, materials and textures whose engine objects are gone.
void Renderer::Impl::Purge() {
  for (auto it = meshes.begin(); it != meshes.end();) {
    if (it->second.source.expired()) {
      bool used = false;
      for (auto& [r, o] : objects) used = used || (o.entity && o.entity->getMesh() == it->second.mesh);
      if (!used) {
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
  if (screen.TakeResolutionChange()) {
    SDL_SetWindowFullscreen(d.window, screen.fullScreen() ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!screen.fullScreen()) SDL_SetWindowSize(d.window, screen.width(), screen.height());
    resized = true;
  }
  if (resized) {
    int w, h;
    SDL_GetWindowSize(d.window, &w, &h);
    d.renderWindow->resize(w, h);
    d.renderWindow->windowMovedOrResized();
    screen.ReportSize(static_cast<int>(d.renderWindow->getWidth()), static_cast<int>(d.renderWindow->getHeight()));
  }
  return open;
}

void Renderer::Draw() {
  Impl& d = *impl_;
  try {
    d.SyncSceneSettings();
    d.SyncObjects();
    d.SyncLights();
    d.SyncCamera();
    d.SyncInterface();
    d.Purge();
    d.root->renderOneFrame();
  } catch (const Ogre::Exception& e) {
    Log::Error("Renderer: {}", e.getDescription());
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
int Renderer::objectCount() const {
  int n = 0;
  for (auto& [r, e] : impl_->objects) n += e.entity && e.node->getAttachedObject(0)->isVisible();
  return n;
}

}  // namespace kerb
