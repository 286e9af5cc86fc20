// Blinking diodes: the switch period, diodes on a shared material blinking each on its own copy,
// and no blinking while paused.
#include "SceneryFixture.h"
#include "game/scenery/SmokeSensorAnim.h"

namespace kerb::test {
namespace {

// Puts sensors on drawn objects that start on one dark red material, steps game time and reads the
// emission intensity back through each object's own renderer. Because the glow is read there and
// not from the shared material, a blink on a private copy can be told from a write to the shared
// one.
class SmokeSensorAnimTest : public SceneryFixture {
 protected:
  std::shared_ptr<Material> shared = [] {
    auto m = std::make_shared<Material>("Diode", "standard");
    m->SetColor(Material::kEmissionColor, {1, 0, 0, 1});
    m->SetFloat(Material::kEmissionIntensity, 0);
    return m;
  }();
  SmokeSensorAnim* Sensor(const std::string& name) {
    return Drawn(name, {0, 0, 5}, shared)->AddComponent<SmokeSensorAnim>();
  }
  static float Glow(SmokeSensorAnim* s) {
    return s->GetComponent<MeshRenderer>()->material()->GetFloat(Material::kEmissionIntensity);
  }
};

TEST_F(SmokeSensorAnimTest, LightsAfterOneIntervalAndDarkensAfterTwo) {
  SmokeSensorAnim* s = Sensor("Sensor");
  struct Step {
    double at;
    float glow;
  };
  const Step steps[] = {{0.95, 0}, {1.05, 4}, {1.95, 4}, {2.05, 0}, {3.05, 4}};
  double now = 0;
  for (const Step& st : steps) {
    // Seconds() runs on from the present moment, so each step runs only the difference, such as
    // 0.10 s from 0.95 to 1.05.
    Seconds(st.at - now);
    now = st.at;
    EXPECT_FLOAT_EQ(Glow(s), st.glow) << "at " << st.at;
  }
}

TEST_F(SmokeSensorAnimTest, SensorsOnASharedMaterialAllBlink) {
  SmokeSensorAnim* a = Sensor("A");
  SmokeSensorAnim* b = Sensor("B");
  SmokeSensorAnim* c = Sensor("C");
  c->EmissionIntensity = 2;
  c->FlashingInterval = 0.5f;
  Seconds(1.05);
  EXPECT_FLOAT_EQ(Glow(a), 4);
  EXPECT_FLOAT_EQ(Glow(b), 4);
  EXPECT_FLOAT_EQ(Glow(c), 0);  // switched at 0.5 and 1.0
  Seconds(0.5);
  EXPECT_FLOAT_EQ(Glow(c), 2);
  EXPECT_FLOAT_EQ(shared->GetFloat(Material::kEmissionIntensity), 0);
}

TEST_F(SmokeSensorAnimTest, PausedTheDiodeHoldsItsState) {
  SmokeSensorAnim* s = Sensor("Sensor");
  Seconds(1.05);
  ASSERT_FLOAT_EQ(Glow(s), 4);
  W().time().SetTimeScale(0);
  Seconds(3);
  EXPECT_FLOAT_EQ(Glow(s), 4);
  W().time().SetTimeScale(1);
  // The diode lit at 1.05 s; one more unpaused second reaches 2.05 s, past the second switch.
  Seconds(1);
  EXPECT_FLOAT_EQ(Glow(s), 0);
}

}  // namespace
}  // namespace kerb::test
