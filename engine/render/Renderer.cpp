// The game window's drawing: OGRE started on the SDL2 window, and each frame the world's drawing
// state passed to the parts that mirror it (scene, cameras, shadows, sky, particles, interface),
// then drawn and read back. The parts live in the private headers beside this file.
#include "engine/render/Renderer.h"

#include <cstdlib>

#include <Ogre.h>

#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/graphics/QualitySettings.h"
#include "engine/render/CameraViews.h"
#include "engine/render/MaterialCache.h"
#include "engine/render/MeshCache.h"
#include "engine/render/OgreSetup.h"
#include "engine/render/ParticleMirror.h"
#include "engine/render/PngFile.h"
#include "engine/render/SceneMirror.h"
#include "engine/render/SkyDome.h"
#include "engine/render/SunShadows.h"
#include "engine/render/TextureCache.h"
#include "engine/render/UiOverlay.h"

// Last: X11's headers define macros (None, Bool, Status...) that clash with everything above.
#include <SDL.h>
#include <SDL_syswm.h>
#undef None
#undef Bool
#undef Status
#undef Always
#undef Success

namespace kerb {

struct Renderer::Impl {
  World& world;
  RendererOptions options;
  SDL_Window* window = nullptr;
  bool fullScreenKeyHeld = false;
  int windowedW = 0, windowedH = 0, fullW = 0, fullH = 0;  // last sizes seen in each mode

  // In the order they are made; they go in the reverse one, OGRE itself last.
  std::unique_ptr<render::OgreSetup> ogre;
  std::unique_ptr<render::TextureCache> textures;
  std::unique_ptr<render::MeshCache> meshes;
  std::unique_ptr<render::MaterialCache> materials;
  std::unique_ptr<render::SunShadows> shadows;
  std::unique_ptr<render::SkyDome> sky;
  std::unique_ptr<render::UiOverlay> ui;
  std::unique_ptr<render::ParticleMirror> particles;
  std::unique_ptr<render::SceneMirror> mirror;
  std::unique_ptr<render::CameraViews> views;

  Impl(World& w, const RendererOptions& o) : world(w), options(o) {}
  ~Impl();

  bool Open(std::string& error);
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


  render::OgreSetupOptions oo;
  oo.title = options.title;
  oo.parentWindow = static_cast<unsigned long>(wm.info.x11.window);
  oo.width = w;
  oo.height = h;
  oo.vsync = options.vsync;
  oo.antiAliasing = gw.quality().activeAntiAliasing();
  ogre = std::make_unique<render::OgreSetup>();
  if (!ogre->Open(oo, error)) return false;
  try {
    textures = std::make_unique<render::TextureCache>(*ogre, world);
    meshes = std::make_unique<render::MeshCache>(*ogre);
    materials = std::make_unique<render::MaterialCache>(*ogre, *textures);
    shadows = std::make_unique<render::SunShadows>(*ogre);
    sky = std::make_unique<render::SkyDome>(*ogre);
    ui = std::make_unique<render::UiOverlay>(*ogre, *textures);
    particles = std::make_unique<render::ParticleMirror>(*ogre, *textures);
    mirror = std::make_unique<render::SceneMirror>(*ogre, *meshes, *materials);
    views = std::make_unique<render::CameraViews>(*ogre, *sky);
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
  // Entries hold OGRE resources: drop them before Root goes.
  views.reset();
  mirror.reset();
  particles.reset();
  ui.reset();
  sky.reset();
  shadows.reset();
  materials.reset();
  meshes.reset();
  textures.reset();
  ogre.reset();
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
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
  if (w != static_cast<int>(d.ogre->window().getWidth()) || h != static_cast<int>(d.ogre->window().getHeight()))
    resized = true;
  if (resized) {
    SDL_GetWindowSize(d.window, &w, &h);
    d.ogre->window().resize(w, h);
    d.ogre->window().windowMovedOrResized();
    screen.ReportSize(static_cast<int>(d.ogre->window().getWidth()), static_cast<int>(d.ogre->window().getHeight()));
    bool full = (SDL_GetWindowFlags(d.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    (full ? d.fullW : d.windowedW) = w;
    (full ? d.fullH : d.windowedH) = h;
  }
  return open;
}

void Renderer::Draw() {
  Impl& d = *impl_;
  try {
    GraphicsWorld& gw = d.world.Module<GraphicsWorld>();
    d.mirror->SyncSettings(gw);
    d.mirror->SyncObjects(gw);
    const QualityLevel& q = gw.quality().current();
    d.shadows->Sync(d.mirror->SyncLights(gw), q.shadowResolution, q.shadowDistance);
    d.views->Sync(gw);
    d.sky->Sync(gw.renderSettings());
    d.particles->Sync(gw);
    d.ui->Sync(d.world);
    // Cached meshes and materials whose engine objects are gone.
    d.materials->Purge();
    d.meshes->Purge(d.mirror->MeshesInUse());
    d.ogre->root().renderOneFrame();
  } catch (const Ogre::Exception& e) {
    Log::Error("Renderer: {}", e.getDescription());
  }
}

void Renderer::Finish() {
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
int Renderer::width() const { return static_cast<int>(impl_->ogre->window().getWidth()); }
int Renderer::height() const { return static_cast<int>(impl_->ogre->window().getHeight()); }
int Renderer::drawCallCount() const { return static_cast<int>(impl_->ogre->window().getStatistics().batchCount); }

int Renderer::objectCount() const { return impl_->mirror->objectCount(); }

}  // namespace kerb
