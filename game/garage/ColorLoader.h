// On each vehicle: applies the paint stored for it when it is created, so the garage's choice
// shows on the vehicle a level places.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/graphics/Material.h"
#include "game/state/VehicleType.h"

namespace kerb {

class ColorLoader : public Component {
  KERB_COMPONENT(ColorLoader)

 public:
  // Paints 0 to 7 are honoured on a new vehicle; higher ones only on the one on show.
  static constexpr int kHonouredPaints = 8;

  std::vector<Color> Colors;        // the garage's colours, in the same order
  std::shared_ptr<Material> mat;    // the body paint every painted part shares (this vehicle's own from start)
  std::string CarID;                // this vehicle's index in its garage, as decimal text
  VehicleType vehicleType = VehicleType::Car;

  static void Reflect(ClassBuilder<ColorLoader>& c);
  // Takes this vehicle's own copy of the paint at once, so a paint chosen before the start
  // (the step to a vehicle and a colour in one frame) stays on this vehicle.
  void OnCreate() override;
  void OnStart() override;

 private:
  void OwnPaint();
};

}  // namespace kerb
