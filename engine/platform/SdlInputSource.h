// The input source of windowed play: SDL's keyboard, mouse, touch, acceleration sensor and game
// controller events turned into the frame's InputState. Key names and axes: docs/input.md.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Input.h"

struct SDL_Window;
union SDL_Event;

namespace kerb {

class SdlInputSource : public InputSource {
 public:
  // SDL's event subsystem is started (reference counted) by the source itself; the sensor and
  // game-controller subsystems too where they are available. The window, if any, belongs to the
  // renderer: it only gives sizes for turning SDL coordinates into pixels.
  explicit SdlInputSource(SDL_Window* window = nullptr);
  ~SdlInputSource() override;
  SdlInputSource(const SdlInputSource&) = delete;
  SdlInputSource& operator=(const SdlInputSource&) = delete;

  // Takes every pending SDL event. Call through World::Step (after InputState::BeginFrame).
  void Poll(World& world, InputState& state) override;
  bool QuitRequested() const override { return quitRequested_; }

  void SetWindow(SDL_Window* window) { window_ = window; }
  // The screen size in pixels used when events name no window we can find (events only, tests).
  void SetViewSize(int width, int height);

  bool hasAccelerometer() const;
  int controllerCount() const;

  // The game's name of an SDL key code ("Left", "A", "LeftShift" ...); empty for keys the game
  // does not name.
  static std::string KeyName(int32_t sdlKeycode);

  // Fraction of a stick's travel around the centre that reads as 0.
  static constexpr float kStickDeadZone = 0.15f;

 private:
  struct Devices;
  struct PixelSize {
    float pointsW, pointsH;  // SDL's window coordinates
    float pixelsW, pixelsH;
  };

  void Handle(const SDL_Event& e, InputState& state);
  PixelSize SizeOf(uint32_t windowId) const;
  Vec2 MouseToScreen(uint32_t windowId, int x, int y) const;
  int FingerSlot(int64_t touchId, int64_t fingerId, bool create);
  void LoseFocus(InputState& state);

  SDL_Window* window_ = nullptr;
  int viewWidth_ = 1280, viewHeight_ = 720;
  bool quitRequested_ = false;
  bool leftHeld_ = false;  // the mouse's drag events need the press
  std::unique_ptr<Devices> devices_;
  std::map<std::pair<int64_t, int64_t>, int> fingers_;  // (touch device, finger) -> finger id
  std::vector<Touch> touches_;                          // being updated by Poll
  float padHorizontal_ = 0, padVertical_ = 0, throttle_ = 0, brake_ = 0;
};

}  // namespace kerb
