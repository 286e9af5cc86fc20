// SDL events to InputState: positions become pixels with (0, 0) at the bottom-left corner of the
// screen, so that widgets and touches share one coordinate system.
#include "engine/platform/SdlInputSource.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/base/Log.h"

namespace kerb {

// Turns SDL's event queue into the game's input once per frame. Poll drains the queue, dealing
// with fingers itself and passing other events to Handle, then publishes the touch list and the
// driving axes. Stick and trigger values, held fingers and the left button's state live in the
// source between frames, because SDL reports changes, not current values. SizeOf supplies the
// scale that brings finger and mouse positions into the same bottom-left pixel space. Devices
// holds the SDL handles, which the constructor or connection events open and which removal events
// or the destructor close.
struct SdlInputSource::Devices {
  uint32_t subsystems = 0;  // the ones this source started and must stop
  SDL_Sensor* accelerometer = nullptr;
  // Sensor events carry this instance id, not the index the sensor was opened with.
  SDL_SensorID accelerometerId = -1;
  // Keyed by instance id, which stays with a controller while it is connected; device indices
  // shift as others come and go.
  std::map<SDL_JoystickID, SDL_GameController*> controllers;
};

namespace {

// Built once, on the first call. Several keycodes may share a name, as the two Enter keys do, so
// game code asks for one name only.
const std::map<SDL_Keycode, std::string>& KeyTable() {
  static const std::map<SDL_Keycode, std::string> table = [] {
    std::map<SDL_Keycode, std::string> t{
        {SDLK_LEFT, "Left"},           {SDLK_RIGHT, "Right"},
        {SDLK_UP, "Up"},               {SDLK_DOWN, "Down"},
        {SDLK_SPACE, "Space"},         {SDLK_RETURN, "Return"},
        {SDLK_KP_ENTER, "Return"},     {SDLK_ESCAPE, "Escape"},
        {SDLK_TAB, "Tab"},             {SDLK_BACKSPACE, "Backspace"},
        {SDLK_DELETE, "Delete"},       {SDLK_INSERT, "Insert"},
        {SDLK_HOME, "Home"},           {SDLK_END, "End"},
        {SDLK_PAGEUP, "PageUp"},       {SDLK_PAGEDOWN, "PageDown"},
        {SDLK_LSHIFT, "LeftShift"},    {SDLK_RSHIFT, "RightShift"},
        {SDLK_LCTRL, "LeftControl"},   {SDLK_RCTRL, "RightControl"},
        {SDLK_LALT, "LeftAlt"},        {SDLK_RALT, "RightAlt"},
        {SDLK_MINUS, "Minus"},         {SDLK_EQUALS, "Equals"},
        {SDLK_COMMA, "Comma"},         {SDLK_PERIOD, "Period"},
        {SDLK_SLASH, "Slash"},         {SDLK_AC_BACK, "Escape"},  // a phone's back key
    };
    // SDL's letter keycodes are the lowercase ASCII codes in sequence, so SDLK_a + 3 becomes "D",
    // the name Poll asks for when steering right.
    for (int i = 0; i < 26; ++i) t[SDLK_a + i] = std::string(1, static_cast<char>('A' + i));
    for (int i = 0; i < 10; ++i) t[SDLK_0 + i] = std::string(1, static_cast<char>('0' + i));
    for (int i = 0; i < 12; ++i) t[SDLK_F1 + i] = "F" + std::to_string(i + 1);
    return t;
  }();
  return table;
}

// Pad buttons go through SetKey like keyboard keys; the "Pad " prefix keeps "Pad Left" apart from
// the arrow key "Left". Buttons without a name give nullptr, which callers must test.
const char* PadButtonName(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return "Pad A";
    case SDL_CONTROLLER_BUTTON_B: return "Pad B";
    case SDL_CONTROLLER_BUTTON_X: return "Pad X";
    case SDL_CONTROLLER_BUTTON_Y: return "Pad Y";
    case SDL_CONTROLLER_BUTTON_START: return "Pad Start";
    case SDL_CONTROLLER_BUTTON_BACK: return "Pad Back";
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return "Pad LeftShoulder";
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return "Pad RightShoulder";
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return "Pad Up";
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return "Pad Down";
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return "Pad Left";
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return "Pad Right";
    default: return nullptr;
  }
}

// SDL's axes run -32768..32767; a stick's rest position is rarely exactly 0.
float StickValue(int16_t raw) {
  // The clamp matters at one end: -32768 / 32767 is slightly below -1.
  float v = std::clamp(raw / 32767.0f, -1.0f, 1.0f);
  float magnitude = std::fabs(v);
  if (magnitude < SdlInputSource::kStickDeadZone) return 0;
  // Stretches what remains outside the dead zone over the full range, so the value grows from 0 at
  // its edge instead of jumping. With a dead zone of 0.2, for instance, 0.6 would become (0.6 -
  // 0.2) / 0.8 = 0.5; copysign then restores the direction.
  return std::copysign((magnitude - SdlInputSource::kStickDeadZone) / (1 - SdlInputSource::kStickDeadZone), v);
}

float TriggerValue(int16_t raw) { return std::clamp(raw / 32767.0f, 0.0f, 1.0f); }

// The game's order is left, right, middle, whereas SDL numbers the middle button before the right
// one. Other buttons give -1, and Handle drops them.
int MouseButtonIndex(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

}  // namespace

SdlInputSource::SdlInputSource(SDL_Window* window)
    : window_(window), devices_(std::make_unique<Devices>()) {
  // Each subsystem is started on its own and a failure is not fatal: the source runs on with
  // whatever did start. The recorded flags tell the destructor what to stop.
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) == 0)
    devices_->subsystems |= SDL_INIT_EVENTS;
  else
    Log::Error("input: SDL events unavailable: {}", SDL_GetError());

  if (SDL_InitSubSystem(SDL_INIT_SENSOR) == 0) {
    devices_->subsystems |= SDL_INIT_SENSOR;
    // Takes the first acceleration sensor that opens; one that fails to open is passed over for
    // the next. SDL sends updates only for opened sensors.
    for (int i = 0; i < SDL_NumSensors(); ++i) {
      if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_ACCEL) continue;
      if (SDL_Sensor* s = SDL_SensorOpen(i)) {
        devices_->accelerometer = s;
        devices_->accelerometerId = SDL_SensorGetInstanceID(s);
        Log::Info("input: acceleration sensor '{}'", SDL_SensorGetName(s) ? SDL_SensorGetName(s) : "?");
        break;
      }
    }
  }
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
    devices_->subsystems |= SDL_INIT_GAMECONTROLLER;
    // Controllers present now also arrive as "added" events; opening is done there, once.
  } else {
    Log::Info("input: no game controller support: {}", SDL_GetError());
  }
}

// Devices are closed while their subsystems still run. SDL counts subsystem starts, so quitting
// only the recorded flags keeps each start paired with one stop and leaves other users' starts
// alone.
SdlInputSource::~SdlInputSource() {
  for (auto& [id, pad] : devices_->controllers) SDL_GameControllerClose(pad);
  if (devices_->accelerometer) SDL_SensorClose(devices_->accelerometer);
  for (uint32_t flag : {SDL_INIT_GAMECONTROLLER, SDL_INIT_SENSOR, SDL_INIT_EVENTS})
    if (devices_->subsystems & flag) SDL_QuitSubSystem(flag);
}

// Sizes are kept at 1 or more because SizeOf falls back on them and MouseToScreen divides by the
// result.
void SdlInputSource::SetViewSize(int width, int height) {
  viewWidth_ = std::max(1, width);
  viewHeight_ = std::max(1, height);
}

bool SdlInputSource::hasAccelerometer() const { return devices_->accelerometer != nullptr; }

int SdlInputSource::controllerCount() const { return static_cast<int>(devices_->controllers.size()); }

// Gives an empty string for a key outside the table, which Handle takes as a key to ignore.
std::string SdlInputSource::KeyName(int32_t sdlKeycode) {
  auto& table = KeyTable();
  auto it = table.find(sdlKeycode);
  return it == table.end() ? std::string() : it->second;
}

void SdlInputSource::Poll(World& /*world*/, InputState& state) {
  // Touches carry over from the last frame (BeginFrame made them stationary and dropped the
  // ended ones); this frame's finger events change them.
  touches_ = state.touches();
  // The list is a member rather than a local so that LoseFocus, reached through Handle in the
  // middle of this loop, can empty it before it is published below.
  std::vector<Touch>& touches = touches_;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;  // the mouse again, seen as a finger
        bool down = e.type == SDL_FINGERDOWN;
        // Only a press may claim a new slot; motion and release must find the one the press made.
        int id = FingerSlot(e.tfinger.touchId, e.tfinger.fingerId, down);
        if (id < 0) break;  // motion of a finger that went down before we started
        PixelSize size = SizeOf(e.tfinger.windowID);
        // SDL gives finger positions as fractions of the window with y running down. In a 1080 x
        // 1920 window, (0.5, 0.25) becomes (540, 1440). The movement's y changes sign for the same
        // reason.
        Vec2 p{e.tfinger.x * size.pixelsW, (1 - e.tfinger.y) * size.pixelsH};
        Vec2 d{e.tfinger.dx * size.pixelsW, -e.tfinger.dy * size.pixelsH};
        auto it = std::find_if(touches.begin(), touches.end(),
                               [id](const Touch& t) { return t.fingerId == id; });
        // A press starts a fresh entry and drops an old one with the same id, such as a finger
        // that ended earlier in this frame and freed its slot; ids in the list thus stay unique. A
        // finger that has a slot but no entry is also entered as Began.
        if (down || it == touches.end()) {
          if (it != touches.end()) touches.erase(it);
          touches.push_back({id, p, {}, TouchPhase::Began});
          // push_back may move the vector's storage, so the iterator is taken again.
          it = touches.end() - 1;
          if (!down) it->deltaPosition = d;
        } else {
          // Several motions can arrive within one frame: their deltas add up, while the position
          // is simply the latest.
          it->deltaPosition = it->deltaPosition + d;
          it->position = p;
        }
        // A finger that lands and moves in the same frame stays Began, so the game does not miss
        // the start of the touch.
        if (e.type == SDL_FINGERMOTION && it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
        if (e.type == SDL_FINGERUP) {
          // The ended entry stays in the list to be published this frame, but its slot is free at
          // once for the next press.
          it->phase = TouchPhase::Ended;
          fingers_.erase({e.tfinger.touchId, e.tfinger.fingerId});
        }
        PointerEventType type = down ? PointerEventType::Press
                                : e.type == SDL_FINGERUP ? PointerEventType::Release
                                                         : PointerEventType::Drag;
        // Pointer events keep every step in order of arrival. A tap that starts and ends within
        // one frame shows only as Ended in the touch list, yet still yields a Press and a Release
        // here.
        state.AddPointerEvent({type, p, id});
        break;
      }
      default:
        Handle(e, state);
        break;
    }
  }
  // Published only after the queue is empty; the axes below likewise read keys already updated by
  // this frame's events.
  state.SetTouches(touches_);

  // Keys and pad share the driving axes, so a keyboard works where a stick is expected.
  auto key = [&](const char* a, const char* b) { return state.GetKey(a) || state.GetKey(b); };
  // Opposite keys held together cancel out to 0.
  float keyH = (key("Right", "D") ? 1.0f : 0.0f) - (key("Left", "A") ? 1.0f : 0.0f);
  float keyV = (key("Up", "W") ? 1.0f : 0.0f) - (key("Down", "S") ? 1.0f : 0.0f);
  // Keys and stick add up before the clamp: Left at -1 with the stick at 0.4 gives -0.6, and Right
  // with the stick at 0.5 stays at 1.
  state.SetAxis("Horizontal", std::clamp(keyH + padHorizontal_, -1.0f, 1.0f));
  state.SetAxis("Vertical", std::clamp(keyV + padVertical_, -1.0f, 1.0f));
  state.SetAxis("Throttle", throttle_);
  state.SetAxis("Brake", brake_);
}

void SdlInputSource::Handle(const SDL_Event& e, InputState& state) {
  switch (e.type) {
    case SDL_QUIT:
      quitRequested_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) quitRequested_ = true;
      // Keys held while the window loses focus would never see their release.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) LoseFocus(state);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Auto-repeat sends further key-down events for a held key; only the real press and release
      // count.
      if (e.key.repeat) break;
      std::string name = KeyName(e.key.keysym.sym);
      if (!name.empty()) state.SetKey(name, e.type == SDL_KEYDOWN);
      break;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // already seen as a finger
      Vec2 p = MouseToScreen(e.motion.windowID, e.motion.x, e.motion.y);
      state.SetMousePosition(p);
      // Moving without the left button updates the position but makes no drag. The mouse uses
      // pointer id -1, which no finger can have, since slots start at 0.
      if (leftHeld_) state.AddPointerEvent({PointerEventType::Drag, p, -1});
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      int b = MouseButtonIndex(e.button.button);
      if (b < 0) break;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      Vec2 p = MouseToScreen(e.button.windowID, e.button.x, e.button.y);
      state.SetMousePosition(p);
      state.SetMouseButton(b, down);
      // Only a real change of the left button makes a pointer event. After LoseFocus has cleared
      // leftHeld_, a late button-up therefore produces no stray Release.
      if (b == 0 && down != leftHeld_) {
        leftHeld_ = down;
        state.AddPointerEvent({down ? PointerEventType::Press : PointerEventType::Release, p, -1});
      }
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      float amount = e.wheel.preciseY;
      // Flipped ("natural") scrolling reports the opposite sign; undoing it gives the same
      // direction on every setup.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) amount = -amount;
      state.AddAxisDelta("Mouse ScrollWheel", amount);
      break;
    }
    case SDL_SENSORUPDATE:
      if (devices_->accelerometer && e.sensor.which == devices_->accelerometerId) {
        // SDL reports m/s^2 pointing away from the ground; the game wants gravity's direction
        // in units of g (lying flat: (0, 0, -1)).
        const float* d = e.sensor.data;
        state.SetAcceleration(Vec3{-d[0], -d[1], -d[2]} * (1.0f / SDL_STANDARD_GRAVITY));
      }
      break;
    case SDL_CONTROLLERDEVICEADDED: {
      if (!(devices_->subsystems & SDL_INIT_GAMECONTROLLER)) break;
      // In an "added" event `which` is a device index, in a "removed" event an instance id. It is
      // converted here so that a controller already open is recognised and not opened twice.
      SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(e.cdevice.which);
      if (id < 0 || devices_->controllers.count(id)) break;
      if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
        devices_->controllers[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))] = pad;
        const char* name = SDL_GameControllerName(pad);
        Log::Info("input: game controller '{}' connected", name ? name : "?");
      } else {
        Log::Warning("input: game controller {} cannot be opened: {}", e.cdevice.which, SDL_GetError());
      }
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = devices_->controllers.find(e.cdevice.which);
      if (it == devices_->controllers.end()) break;
      SDL_GameControllerClose(it->second);
      devices_->controllers.erase(it);
      Log::Info("input: game controller disconnected");
      // Whatever it held is let go: a stick stuck at full lock is worse than none.
      padHorizontal_ = padVertical_ = throttle_ = brake_ = 0;
      // No button-up will come from a controller that is gone, so its named buttons are released
      // by hand.
      for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
        if (const char* name = PadButtonName(b)) state.SetKey(name, false);
      break;
    }
    // SDL reports an axis only when it changes, so the values are stored and Poll publishes them
    // each frame. Controllers are not told apart: the latest event sets the value.
    case SDL_CONTROLLERAXISMOTION:
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: padHorizontal_ = StickValue(e.caxis.value); break;
        case SDL_CONTROLLER_AXIS_LEFTY: padVertical_ = -StickValue(e.caxis.value); break;  // SDL: down is +
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: throttle_ = TriggerValue(e.caxis.value); break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: brake_ = TriggerValue(e.caxis.value); break;
        default: break;
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (const char* name = PadButtonName(e.cbutton.button))
        state.SetKey(name, e.type == SDL_CONTROLLERBUTTONDOWN);
      break;
    default:
      break;
  }
}

// Prefers the window given at construction, then the one the event names, then the size from
// SetViewSize with points equal to pixels. A window reporting a zero size also falls through to
// that last case, so no caller divides by zero.
SdlInputSource::PixelSize SdlInputSource::SizeOf(uint32_t windowId) const {
  SDL_Window* w = window_;
  if (!w && windowId != 0) w = SDL_GetWindowFromID(windowId);
  if (w) {
    int pw = 0, ph = 0, ww = 0, wh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    SDL_GetWindowSizeInPixels(w, &pw, &ph);
    if (ww > 0 && wh > 0 && pw > 0 && ph > 0)
      return {float(ww), float(wh), float(pw), float(ph)};
  }
  return {float(viewWidth_), float(viewHeight_), float(viewWidth_), float(viewHeight_)};
}

Vec2 SdlInputSource::MouseToScreen(uint32_t windowId, int x, int y) const {
  PixelSize s = SizeOf(windowId);
  // High-density displays: SDL's mouse coordinates are in points, the screen in pixels.
  float sx = s.pixelsW / s.pointsW, sy = s.pixelsH / s.pointsH;
  // On an 800 x 600 point window with 1600 x 1200 pixels, the mouse at (100, 50) lands on (200,
  // 1100): scaled by 2, then measured from the bottom.
  return {x * sx, s.pixelsH - y * sy};
}

int SdlInputSource::FingerSlot(int64_t touchId, int64_t fingerId, bool create) {
  // Both ids form the key, so equal finger ids from two touch devices do not collide.
  auto key = std::make_pair(touchId, fingerId);
  if (auto it = fingers_.find(key); it != fingers_.end()) return it->second;
  if (!create) return -1;
  // Finger ids are small and reused, lowest free first, as on phones.
  int id = 0;
  // With slots 0, 1 and 2 in use, lifting finger 1 frees its number and the next press gets 1, not
  // 3.
  auto taken = [&](int candidate) {
    for (auto& entry : fingers_)
      if (entry.second == candidate) return true;
    return false;
  };
  while (taken(id)) ++id;
  fingers_[key] = id;
  return id;
}

// Clears the source's own memory along with the game's state. Otherwise Poll would publish the old
// touches and stick values again at the end of the same frame. A finger still down has lost its
// slot, so its further motion is ignored until it is pressed anew.
void SdlInputSource::LoseFocus(InputState& state) {
  state.ReleaseAll();
  touches_.clear();
  leftHeld_ = false;
  fingers_.clear();
  padHorizontal_ = padVertical_ = throttle_ = brake_ = 0;
}

}  // namespace kerb
