// A push button: press and release notifications, and a click (released over the button)
// that runs the calls wired in the scene file and the listeners added in code.
#pragma once

#include <functional>
#include <vector>

#include "engine/ui/Selectable.h"
#include "engine/ui/WiredCall.h"

namespace kerb {

class Button : public Selectable {
  KERB_COMPONENT(Button)
 public:
  std::vector<WiredCall> onClick;

  static void Reflect(ClassBuilder<Button>& c);

  void AddClickListener(std::function<void()> fn) { clickListeners_.push_back(std::move(fn)); }
  void AddPressListener(std::function<void(const PointerEventData&)> fn) { pressListeners_.push_back(std::move(fn)); }
  void AddReleaseListener(std::function<void(const PointerEventData&)> fn) { releaseListeners_.push_back(std::move(fn)); }
  void RemoveAllListeners();

  // Runs the click as if the player had clicked (when interactable).
  void Click();

  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnPointerClick(PointerEventData& e) override;

 private:
  std::vector<std::function<void()>> clickListeners_;
  std::vector<std::function<void(const PointerEventData&)>> pressListeners_, releaseListeners_;
};

}  // namespace kerb
