// Registration of the test probe component.
#include "PhysicsTestScene.h"

namespace kerb::test {
KERB_REGISTER_COMPONENT(PhysicsProbe)
}
