// Control-scheme menu operations.
#include "game/vehicle/ControllSelection.h"

#include "engine/store/ProgressStore.h"
#include "game/state/Keys.h"

namespace kerb {

// Menu buttons reach these two operations by their registered names: one writes the chosen
// scheme's number to the progress store under Keys::kControll, the other deactivates a panel and
// ignores null.
KERB_REGISTER_COMPONENT(ControllSelection)

void ControllSelection::Reflect(ClassBuilder<ControllSelection>& c) {
  c.Operation("SelectControl", &ControllSelection::SelectControl).Operation("SetFalse", &ControllSelection::SetFalse);
}

void ControllSelection::SelectControl(int id) { world().store().SetInt(Keys::kControll, id); }

void ControllSelection::SetFalse(GameObject* target) {
  if (target) target->SetActive(false);
}

}  // namespace kerb
