// The per-frame input state, filled at the start of each frame by one input source (the
// window's devices, or the scripted source of headless runs and tests).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Math.h"

namespace kerb {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position;
  Vec2 deltaPosition;
  TouchPhase phase = TouchPhase::Began;
};

enum class PointerEventType { Press, Drag, Release };

// A pointer or finger event for the interface widgets. `pointerId` is -1 for the mouse.
struct PointerEvent {
  PointerEventType type = PointerEventType::Press;
  Vec2 position;
  int pointerId = -1;
};

class InputState {
 public:
  // Keys are named as in the key list of docs/input-script.md ("Left", "Space", "A", ...).
  bool GetKey(const std::string& key) const { return held_.count(key) > 0; }
  bool GetKeyDown(const std::string& key) const { return down_.count(key) > 0; }
  bool GetKeyUp(const std::string& key) const { return up_.count(key) > 0; }
  bool anyKey() const { return !held_.empty(); }

  bool GetMouseButton(int b) const { return b >= 0 && b < 3 && buttons_[b]; }
  bool GetMouseButtonDown(int b) const { return b >= 0 && b < 3 && buttonsDown_[b]; }
  bool GetMouseButtonUp(int b) const { return b >= 0 && b < 3 && buttonsUp_[b]; }
  Vec2 mousePosition() const { return mousePosition_; }
  // "Mouse X", "Mouse Y", "Mouse ScrollWheel", "Horizontal", "Vertical"; 0 when unknown.
  float GetAxis(const std::string& name) const;

  const std::vector<Touch>& touches() const { return touches_; }
  int touchCount() const { return static_cast<int>(touches_.size()); }
  // The acceleration sensor in units of gravity (lying flat: (0, 0, -1)).
  Vec3 acceleration() const { return acceleration_; }

  // Pointer and touch events of this frame, for the widgets.
  const std::vector<PointerEvent>& pointerEvents() const { return pointerEvents_; }

  // ----- for input sources -----
  void BeginFrame();  // clears this-frame edges and events
  void SetKey(const std::string& key, bool down);
  void SetMouseButton(int button, bool down);
  void SetMousePosition(Vec2 p);
  void AddAxisDelta(const std::string& axis, float delta) { axes_[axis] += delta; }
  void SetAxis(const std::string& axis, float value) { heldAxes_[axis] = value; }
  void SetAcceleration(Vec3 a) { acceleration_ = a; }
  void SetTouches(std::vector<Touch> t) { touches_ = std::move(t); }
  void AddPointerEvent(PointerEvent e) { pointerEvents_.push_back(e); }
  void ReleaseAll();

 private:
  std::set<std::string> held_, down_, up_;
  bool buttons_[3] = {}, buttonsDown_[3] = {}, buttonsUp_[3] = {};
  Vec2 mousePosition_;
  std::map<std::string, float> axes_;      // per-frame deltas
  std::map<std::string, float> heldAxes_;  // values that stay until changed
  std::vector<Touch> touches_;
  Vec3 acceleration_{0, 0, -1};
  std::vector<PointerEvent> pointerEvents_;
};

class World;

// True for the key names the window's devices produce ("Left", "A", "F1", "Pad A", ...); an
// input script may press only these.
bool IsKeyName(const std::string& name);

// Fills the input state at the start of each frame.
class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual void Poll(World& world, InputState& state) = 0;
  // True once the source asks the game to stop (window closed, script ran out and said so).
  virtual bool QuitRequested() const { return false; }
};

}  // namespace kerb
