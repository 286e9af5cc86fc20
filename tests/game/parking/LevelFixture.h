// A small parking level built in code: the manager with its screens and texts, the parking
// place's six volumes and marking, and a test vehicle tagged "Player" with "Front" and "Back"
// child colliders.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/Core.h"
#include "engine/graphics/MeshRenderer.h"
#include "engine/physics/RigidBody.h"
#include "engine/store/ProgressStore.h"
#include "engine/ui/UIText.h"
#include "game/parking/ParkingManager.h"
#include "game/parking/ParkingTrigger.h"
#include "game/parking/TriggerFrontBack.h"

namespace kerb::test {

// 1/64 s is exact in binary, so N frames add up to exactly N/64 seconds.
constexpr float kFrame = 1.0f / 64.0f;

// Holds a world and builds a parking level in it that tests drive by hand. SetUp loads an empty
// scene, Build creates and wires the objects, and Park and LeaveCorner then call the volumes'
// handlers directly in place of physics contacts. Time moves only through stepping the world,
// mostly with Frames and Seconds. The raw pointers refer to objects owned by the current world, so
// they are stale after TearDownLevel until Build sets them again.
class LevelFixture : public ::testing::Test {
 protected:
  // Made before SetUp runs, so a derived fixture can put in a world with its own options first and
  // then call this SetUp.
  std::unique_ptr<World> worldPtr = std::make_unique<World>();
  World& W() { return *worldPtr; }
  ParkingManager* manager = nullptr;
  GameObject *finishMenu = nullptr, *failedMenu = nullptr, *timerCountMen = nullptr,
             *controller = nullptr, *timeDownMenu = nullptr, *helperArrow = nullptr;
  GameObject* stars[3] = {};
  UIText *countDown = nullptr, *collisionText = nullptr, *finishScore = nullptr, *bestTime = nullptr,
         *currentTime = nullptr, *levelTime = nullptr;
  MeshRenderer* marking = nullptr;
  ParkingTrigger* corners[4] = {};
  TriggerFrontBack* front = nullptr;
  TriggerFrontBack* back = nullptr;
  GameObject* player = nullptr;
  GameObject* nose = nullptr;
  GameObject* tail = nullptr;
  GameObject* trailer = nullptr;
  // 22050 * 3 samples at 22050 Hz on one channel make a clip of 3 s.
  AudioClipPtr success = std::make_shared<AudioClip>("success", 22050, 1, std::vector<float>(22050 * 3, 0.1f));
  AudioClipPtr lost = std::make_shared<AudioClip>("lost", 22050, 1, std::vector<float>(22050 * 3, 0.1f));

  void SetUp() override {
    // Clears earlier messages, so log checks see only what this level wrote.
    Log::Clear();
    W().LoadSceneJson("TestLevel", R"({"objects": []})");
  }

  // A fresh world and store, for the next row of a table.
  void TearDownLevel() {
    // The new world has default options; a store passed to the previous one is not carried over.
    worldPtr = std::make_unique<World>();
    // SetUp is virtual, so a derived fixture's override runs here as well.
    SetUp();
  }

  // Starts hidden, so a test that finds it active knows the level showed it.
  GameObject* Panel(const char* name) {
    GameObject* o = W().CreateObject(name);
    o->SetActive(false);
    return o;
  }
  UIText* Text(const char* name) { return W().CreateObject(name)->AddComponent<UIText>(); }

  // Builds the level; `configure` sets designer values before the manager starts.
  void Build(const std::function<void(ParkingManager&)>& configure = {}) {
    GameObject* m = W().CreateObject("Manager");
    m->SetTag("Manager");
    // Kept inactive while its fields are filled in, so the manager does not start with half of its
    // references missing.
    m->SetActive(false);
    manager = m->AddComponent<ParkingManager>();
    finishMenu = Panel("Finish");
    failedMenu = Panel("Failed");
    timerCountMen = Panel("TimerCount");
    timeDownMenu = Panel("TimeDownPanel");
    controller = W().CreateObject("Controls");
    helperArrow = W().CreateObject("Arrow");
    // The temporary string lives until the end of the statement, so its c_str() is valid during
    // the call.
    for (int i = 0; i < 3; ++i) stars[i] = Panel(("Star" + std::to_string(i + 1)).c_str());
    countDown = Text("CountDown");
    collisionText = Text("Collisions");
    finishScore = Text("FinishScore");
    bestTime = Text("BestTime");
    currentTime = Text("CurrentTime");
    levelTime = Text("LevelTime");
    GameObject* place = W().CreateObject("Marking");
    place->SetTag("ParkPlace");
    marking = place->AddComponent<MeshRenderer>();
    marking->SetSharedMaterial(std::make_shared<Material>("Marking"));

    manager->FinishMenu = finishMenu;
    manager->FailedMenu = failedMenu;
    manager->TimerCountMen = timerCountMen;
    manager->TimeDownMenu = timeDownMenu;
    manager->Controller = controller;
    manager->Helper = helperArrow;
    manager->star1 = stars[0];
    manager->star2 = stars[1];
    manager->star3 = stars[2];
    manager->CountDownText = countDown;
    manager->CollistionCountText = collisionText;
    manager->FinishScoreText = finishScore;
    manager->bestTime = bestTime;
    manager->currentTime = currentTime;
    manager->_text = levelTime;
    manager->ParkRenderer = marking;
    manager->clipSucces = success;
    manager->clipLost = lost;
    // Runs after the default wiring, so it can override any of the fields above. An empty function
    // is skipped, as calling it would throw.
    if (configure) configure(*manager);

    for (int i = 0; i < 4; ++i) {
      corners[i] = W().CreateObject("Corner" + std::to_string(i + 1))->AddComponent<ParkingTrigger>();
      // Corner numbers start at 1 while the array starts at 0: corners[0] has tNum 1.
      corners[i]->tNum = i + 1;
      corners[i]->tManager = manager;
    }
    front = W().CreateObject("FrontVolume")->AddComponent<TriggerFrontBack>();
    front->manager = manager;
    front->triggerType = TriggerType::Front;
    back = W().CreateObject("BackVolume")->AddComponent<TriggerFrontBack>();
    back->manager = manager;
    back->triggerType = TriggerType::Back;

    player = W().CreateObject("Vehicle");
    player->SetTag("Player");
    player->AddComponent<RigidBody>();
    // The nose and tail are told apart by their tags. No colliders are added here, since tests
    // hand these objects to the volumes themselves.
    nose = W().CreateObject("Nose", player);
    nose->SetTag("Front");
    tail = W().CreateObject("Tail", player);
    tail->SetTag("Back");
    trailer = W().CreateObject("Trailer");
    trailer->SetTag("Trailer");
    // Done last, when everything the manager refers to exists; the frame after it lets the
    // components start.
    m->SetActive(true);
    Frames(1);
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) W().Step(kFrame);
  }
  // Rounds to the nearest frame: 4.1 s is 262.4 frames, so 262 run, which is 4.09375 s. Keep
  // checks at least a frame away from a time limit.
  void Seconds(double s) { Frames(static_cast<int>(s * 64.0 + 0.5)); }

  // The vehicle drives fully in; corners from `cornerBody` (the body or its trailer).
  void Park(GameObject* cornerBody = nullptr) {
    // Reports one Stay per corner and one Enter for each end, without stepping the world. The
    // caller has to run time on for the parking check to finish.
    for (auto* c : corners) c->Stay(cornerBody ? *cornerBody : *player);
    front->Enter(*nose);
    back->Enter(*tail);
  }
  // Takes the array index from 0 to 3, not the corner's tNum.
  void LeaveCorner(int i) { corners[i]->Leave(*player); }

  ProgressStore& store() { return W().store(); }
  // Needs Build to have run, since the player is null before it.
  bool PlayerFrozen() { return player->GetComponent<RigidBody>()->isKinematic; }
};

}  // namespace kerb::test
