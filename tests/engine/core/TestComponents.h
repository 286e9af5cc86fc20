// Small components the core tests use to watch the engine call them.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Core.h"

namespace kerb::test {

// Appends "<name>.<hook>" to a shared journal for every hook it receives.
class Recorder : public Component {
  KERB_COMPONENT(Recorder)
 public:
  // Not owned: WorldTest points it at its fixture's vector in SetUp and back to null in TearDown.
  // While it is null, hooks go unrecorded.
  static std::vector<std::string>* journal;
  static std::string nextLabel;  // the label of the next recorder made
  // Read once, at construction. Adding to an active object runs OnCreate at once, so nextLabel
  // must be set before AddComponent or "create" is noted under the old label.
  std::string label = nextLabel;

  static void Reflect(ClassBuilder<Recorder>& c) { c.Field("label", &Recorder::label); }

  void Note(const char* hook) {
    // With label "a" and hook "create" the entry is "a.create".
    if (journal) journal->push_back(label + "." + hook);
  }
  void OnCreate() override { Note("create"); }
  void OnStart() override { Note("start"); }
  void OnFrame() override { Note("frame"); }
  void OnPhysicsStep() override { Note("physics"); }
  void OnLateFrame() override { Note("late"); }
  void OnEnabled() override { Note("enabled"); }
  void OnDisabled() override { Note("disabled"); }
  void OnDestroyed() override { Note("destroyed"); }
};

// Settings of every kind, for the scene loader and template tests.
enum class Shade { Light = 0, Dark = 1, Neon = 5 };
KERB_ENUM_NAMES(Shade, {"Light", 0}, {"Dark", 1}, {"Neon", 5})

class Settings : public Component {
  // Overrides no hook, and WorldTest counts on that: its pass lengths and journals assume these
  // components drop out of the frame passes.
  KERB_COMPONENT(Settings)
 public:
  int count = 3;
  float speed = 1.5f;
  bool flag = false;
  std::string text = "hello";
  Vec3 offset{1, 2, 3};
  Color tint = Color::White();
  Shade shade = Shade::Light;
  std::vector<int> numbers;
  Ref<GameObject> target;
  Ref<Recorder> recorder;
  std::vector<Ref<GameObject>> targets;
  // Bumped by all four operations below. This and the last* fields are left out of Reflect, so
  // they only show which call arrived and with what.
  int calls = 0;
  int lastArg = -1;
  std::string lastText;
  // A raw pointer, unlike the Ref fields above, so it does not read empty once the object is
  // destroyed.
  GameObject* lastObject = nullptr;

  void Poke() { ++calls; }
  void PokeWith(int v) { ++calls; lastArg = v; }
  void Say(std::string s) { ++calls; lastText = std::move(s); }
  void Point(GameObject* o) { ++calls; lastObject = o; }

  static void Reflect(ClassBuilder<Settings>& c) {
    c.Field("count", &Settings::count)
        .Field("speed", &Settings::speed)
        .Field("flag", &Settings::flag)
        .Field("text", &Settings::text)
        .Field("offset", &Settings::offset)
        .Field("tint", &Settings::tint)
        .Field("shade", &Settings::shade)
        .Field("numbers", &Settings::numbers)
        .Field("target", &Settings::target)
        .Field("recorder", &Settings::recorder)
        .Field("targets", &Settings::targets)
        .Operation("Poke", &Settings::Poke)
        .Operation("PokeWith", &Settings::PokeWith)
        .Operation("Say", &Settings::Say)
        .Operation("Point", &Settings::Point);
  }
};

// A manager with the single-instance pattern of the game's singletons.
class Manager : public Component {
  KERB_COMPONENT(Manager)
 public:
  static Manager* Instance;
  bool keepAcrossLoads = false;
  static void Reflect(ClassBuilder<Manager>& c) { c.Field("keepAcrossLoads", &Manager::keepAcrossLoads); }
  void OnCreate() override {
    // A later copy fails the claim and destroys its whole object, which goes at the end of the
    // frame. Returning here keeps it from being marked to survive loads.
    if (!ClaimInstance(Instance, this)) {
      world().Destroy(&gameObject());
      return;
    }
    if (keepAcrossLoads) world().DontDestroyOnLoad(&gameObject());
  }
  // Also runs for a refused copy, whose release must leave the first holder's claim in place.
  void OnDestroyed() override { ReleaseInstance(Instance, this); }
};

}  // namespace kerb::test
