// The description of the traffic car's tuning, read from a template and copied into a new car.
#include "game/traffic/AICarVehicleConfig.h"

#include "engine/base/Json.h"
namespace kerb {

KERB_DEFINE_RECORD(AICarVehicleConfig)
void DescribeRecord(RecordBuilder<AICarVehicleConfig>& r) {
  r.Field("WheelTransforms", &AICarVehicleConfig::WheelTransforms)
      .Field("FrontWheelsInitalRotations", &AICarVehicleConfig::FrontWheelsInitalRotations)
      .Field("RearWheelsInitialRotations", &AICarVehicleConfig::RearWheelsInitialRotations)
      .Field("FrontWheels", &AICarVehicleConfig::FrontWheels)
      .Field("RearWheels", &AICarVehicleConfig::RearWheels)
      .Field("CenterOfMass", &AICarVehicleConfig::CenterOfMass)
      .Field("ForwardStiffness", &AICarVehicleConfig::ForwardStiffness)
      .Field("SidewaysStiffness", &AICarVehicleConfig::SidewaysStiffness)
      .Field("RigidbodyDrag", &AICarVehicleConfig::RigidbodyDrag)
      .Field("DamageTaken", &AICarVehicleConfig::DamageTaken)
      .Field("MaxSteer", &AICarVehicleConfig::MaxSteer)
      .Field("MaxSpeed", &AICarVehicleConfig::MaxSpeed)
      .Field("SpeedPercentLimitSteer", &AICarVehicleConfig::SpeedPercentLimitSteer)
      .Field("MaxSteerLimit", &AICarVehicleConfig::MaxSteerLimit)
      .Field("Slip", &AICarVehicleConfig::Slip)
      .Field("Drag", &AICarVehicleConfig::Drag)
      .Field("ForceAmount", &AICarVehicleConfig::ForceAmount)
      // A speed scale or steering limit share of 0 or below would divide by zero while driving.
      .Check([](const AICarVehicleConfig& v) -> Result<void> {
        if (!(v.MaxSpeed > 0.0f)) return Fail("MaxSpeed: must be above 0");
        if (!(v.SpeedPercentLimitSteer < 1.0f)) return Fail("SpeedPercentLimitSteer: must be below 1");
        if (!(v.MaxSteer > 0.0f)) return Fail("MaxSteer: must be above 0");
        if (!(v.Slip > 0.0f)) return Fail("Slip: must be above 0");
        return Ok();
      });
}

}  // namespace kerb
