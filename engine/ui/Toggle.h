// An on/off switch: a click flips it; every change runs the wired calls (an operation taking a
// bool with no designer argument gets the new state) and the listeners added in code. The
// checkmark object, if set, is shown only while the toggle is on.
#pragma once

#include <functional>
#include <vector>

#include "engine/ui/Selectable.h"
#include "engine/ui/WiredCall.h"

namespace kerb {

class Toggle : public Selectable {
  KERB_COMPONENT(Toggle)
 public:
  Ref<GameObject> graphic;  // the checkmark
  std::vector<WiredCall> onValueChanged;

  static void Reflect(ClassBuilder<Toggle>& c);

  bool isOn() const { return isOn_; }
  // Notifies only when the state really changes.
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);
  void AddListener(std::function<void(bool)> fn) { listeners_.push_back(std::move(fn)); }
  void RemoveAllListeners() { listeners_.clear(); }

  void OnCreate() override;
  void OnPointerClick(PointerEventData& e) override;

 private:
  void ShowGraphic();
  bool isOn_ = true;
  std::vector<std::function<void(bool)>> listeners_;
};

}  // namespace kerb
