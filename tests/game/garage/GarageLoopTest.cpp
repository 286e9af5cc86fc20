// The whole loop as a player makes it, through the executable: from an empty data folder the
// menu opens a garage, the player steps to vehicle 1, buys it, paints it colour 5, picks level 0
// and plays; the level then holds that vehicle, painted, and the self-parking demo parks it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "GarageFixture.h"
#include "engine/base/Json.h"
#include "engine/core/Reflection.h"
#include "game/garage/ColorLoader.h"
#include "game/garage/ColorPicker.h"
#include "game/garage/LevelSelect.h"
#include "game/state/MainUtility.h"
#include "tests/support/KerbsideProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace kerb::test {
namespace {

namespace fs = std::filesystem;

struct LoopCase {
  const char* word;     // --vehicle
  const char* type;     // key word
  const char* garage;
  const char* level;
  int price;            // of vehicle 1
  const char* vehicle;  // template of vehicle 1
};

// The player's actions as an input script: the menu's garage button, then the garage's controls.
std::string LoopScript(const LoopCase& c) {
  Json call = Json::array();
  auto add = [&](int frame, const char* object, const char* component, const char* op, Json arg = nullptr) {
    Json a = {{"frame", frame}, {"call", {{"object", object}, {"component", component}, {"operation", op}}}};
    if (!arg.is_null()) a["call"]["argument"] = arg;
    call.push_back(a);
  };
  add(3, "Canvas", "MainUtility", "LoadLevel", c.garage);
  add(10, "Canvas/LevelPanel", "LevelSelect", "LoadLevel", 0);
  add(12, "Canvas", "CarSelect", "NextCar");
  add(14, "Canvas", "CarSelect", "BuyCar");
  add(16, "Canvas", "ColorPicker", "SetColor", 5);
  add(18, "Canvas", "CarSelect", "SelectCar");
  return Json{{"actions", call}}.dump();
}

class GarageLoopTest : public ::testing::TestWithParam<LoopCase> {
 protected:
  Json ReadJson(const fs::path& file) { return Json::parse(test::ReadText(file), nullptr, false); }
  test::TempDir temp{"loop"};
  const fs::path& dir = temp.path();
};

TEST_P(GarageLoopTest, FromTheMenuThroughTheGarageIntoTheLevelAndTheDemoParksTheChosenVehicle) {
  const LoopCase& c = GetParam();
  const std::string type = c.type;
  const fs::path script = dir / "loop.json";
  test::WriteText(script, LoopScript(c));
  const fs::path report = dir / "run.json";
  ProcessOutput run = RunKerbside("run --scene MainMenu --script " + script.string() + " --frames 90 --data-dir " +
                           (dir / "data").string() + " --report " + report.string());
  ASSERT_EQ(run.status, 0) << run.text;
  Json r = ReadJson(report);
  ASSERT_FALSE(r.is_discarded());
  EXPECT_EQ(r["scene"], c.level);
  const Json& store = r["store"];
  EXPECT_EQ(store[type + "1"], 3);
  EXPECT_EQ(store[type + "ID"], 1);
  EXPECT_EQ(store["Coins"], 1400 - c.price);
  EXPECT_EQ(store[type + "Color1"], 5);
  EXPECT_EQ(store[type + "LevelID"], 0);
  for (const Json& line : r["log"]) EXPECT_NE(line["level"], "error") << line["text"];

  const fs::path demoReport = dir / "demo.json";
  ProcessOutput demo = RunKerbside(std::string("demo --headless --vehicle ") + c.word + " --data-dir " + (dir / "data").string() +
                            " --report " + demoReport.string());
  ASSERT_EQ(demo.status, 0) << demo.text;
  Json d = ReadJson(demoReport);
  ASSERT_FALSE(d.is_discarded());
  EXPECT_EQ(d["demo"]["vehicle"], c.vehicle);
  EXPECT_EQ(d["demo"]["finished"], true) << demo.text;
  EXPECT_EQ(d["demo"]["hits"], 0);
  EXPECT_EQ(d["store"]["Coins"], 1400 - c.price + 3);
}

INSTANTIATE_TEST_SUITE_P(Types, GarageLoopTest,
                         ::testing::Values(LoopCase{"car", "Car", "Garage Car", "MainLevel", 800, "CarHatch"},
                                           LoopCase{"bus", "Bus", "Garage Bus", "BusLevel", 1100, "BusCoach"},
                                           LoopCase{"truck", "Truck", "Garage Truck", "TruckLevel", 1300, "TruckTrailer"}),
                         [](const auto& info) { return std::string(info.param.word); });

// The same loop in one world: the level's vehicle wears the paint chosen in the garage.
TEST(GarageLoopPaintTest, TheCarPlacedInTheLevelIsPaintedAsChosen) {
  World world;
  ASSERT_TRUE(world.LoadScene("Garage Car").ok());
  world.Step(kFrame);
  world.FindComponent<LevelSelect>()->LoadLevel(0);
  auto* select = world.FindComponent<CarSelect>();
  select->NextCar();
  select->BuyCar();
  auto* picker = world.FindComponent<ColorPicker>();
  const Color chosen = picker->Colors[5];
  picker->SetColor(5);
  select->SelectCar();
  ASSERT_EQ(world.ActiveSceneName(), "MainLevel");
  for (int f = 0; f < 30; ++f) world.Step(kFrame);
  GameObject* car = world.FindWithTag("Player");
  ASSERT_NE(car, nullptr);
  car = &car->transform().root()->gameObject();
  EXPECT_EQ(car->name(), "CarHatch");
  EXPECT_EQ(car->GetComponentInChildren<ColorLoader>()->mat->color(), chosen);
}

}  // namespace
}  // namespace kerb::test
