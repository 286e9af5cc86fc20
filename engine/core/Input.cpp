// Input state bookkeeping.
#include "engine/core/Input.h"

namespace kerb {

// Tracks keys, buttons, axes and touches as lasting state plus edges and deltas that live for one
// frame. BeginFrame wipes the per-frame part, so it has to run before a frame's setters, not after
// them. The setters record an edge only on a real change, so reporting a held key as down again
// gives no second press. IsKeyName checks against a set built on its first call.
bool IsKeyName(const std::string& name) {
  static const std::set<std::string> names = [] {
    std::set<std::string> n{"Left", "Right", "Up", "Down", "Space", "Return", "Escape", "Tab",
                            "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown",
                            "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt",
                            "RightAlt", "Minus", "Equals", "Comma", "Period", "Slash"};
    for (char c = 'A'; c <= 'Z'; ++c) n.insert(std::string(1, c));
    for (char c = '0'; c <= '9'; ++c) n.insert(std::string(1, c));
    for (int i = 1; i <= 12; ++i) n.insert("F" + std::to_string(i));
    for (const char* pad : {"A", "B", "X", "Y", "Start", "Back", "LeftShoulder", "RightShoulder", "Up",
                            "Down", "Left", "Right"})
      n.insert(std::string("Pad ") + pad);
    return n;
  }();
  return names.count(name) > 0;
}

// Adds this frame's delta to the held value, each counting as 0 when absent: a delta of 0.5 on a
// held 1 gives 1.5.
float InputState::GetAxis(const std::string& name) const {
  float v = 0;
  if (auto it = axes_.find(name); it != axes_.end()) v += it->second;
  if (auto it = heldAxes_.find(name); it != heldAxes_.end()) v += it->second;
  return v;
}

void InputState::BeginFrame() {
  down_.clear();
  up_.clear();
  for (int i = 0; i < 3; ++i) buttonsDown_[i] = buttonsUp_[i] = false;
  axes_.clear();
  pointerEvents_.clear();
  // Touches that ended last frame are gone; the others stand still until moved.
  std::vector<Touch> kept;
  for (auto& t : touches_) {
    if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) continue;
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
    kept.push_back(t);
  }
  touches_ = std::move(kept);
}

// A key pressed and released within one frame ends up in both down_ and up_, though it is no
// longer held.
void InputState::SetKey(const std::string& key, bool down) {
  bool was = held_.count(key) > 0;
  if (down && !was) {
    held_.insert(key);
    down_.insert(key);
  } else if (!down && was) {
    held_.erase(key);
    up_.insert(key);
  }
}

void InputState::SetMouseButton(int b, bool down) {
  if (b < 0 || b >= 3) return;
  if (down && !buttons_[b]) buttonsDown_[b] = true;
  if (!down && buttons_[b]) buttonsUp_[b] = true;
  buttons_[b] = down;
}

void InputState::SetMousePosition(Vec2 p) {
  // Several moves in one frame add up to the net distance: x going 10, 14, 11 gives 4 - 3 = 1.
  axes_["Mouse X"] += p.x - mousePosition_.x;
  axes_["Mouse Y"] += p.y - mousePosition_.y;
  mousePosition_ = p;
}

void InputState::ReleaseAll() {
  // The release edges are taken from held_ before it is cleared; touches are dropped without an
  // Ended phase.
  for (auto& k : held_) up_.insert(k);
  held_.clear();
  for (int i = 0; i < 3; ++i) {
    if (buttons_[i]) buttonsUp_[i] = true;
    buttons_[i] = false;
  }
  heldAxes_.clear();
  touches_.clear();
}

}  // namespace kerb
