// The frame's hook order, activation, deferred destroy, references and singletons.
#include <gtest/gtest.h>

#include <functional>

#include "TestComponents.h"

namespace kerb::test {
namespace {

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override { Recorder::journal = &journal; }
  void TearDown() override { Recorder::journal = nullptr; }
  Recorder* AddRecorder(GameObject* o, const std::string& label) {
    Recorder::nextLabel = label;
    auto* r = o->AddComponent<Recorder>();
    Recorder::nextLabel = "r";
    return r;
  }
  std::vector<std::string> journal;
};

// An observer that notes the module moments of the frame into the same journal.
class OrderModule : public WorldModule {
 public:
  explicit OrderModule(World&) {}
  void BeginFrame() override { Recorder::journal->push_back("module.begin"); }
  void FixedStep(float) override { Recorder::journal->push_back("module.step"); }
  void Draw() override { Recorder::journal->push_back("module.draw"); }
};

class RoutineRecorder : public Component {
  KERB_COMPONENT(RoutineRecorder)
 public:
  Routine Loop() {
    for (;;) {
      Recorder::journal->push_back("routine.frame");
      co_await EndOfFrame();
      Recorder::journal->push_back("routine.end");
      co_await NextFrame();
    }
  }
  void OnStart() override { StartRoutine(Loop()); }
};
KERB_REGISTER_COMPONENT(RoutineRecorder)

TEST_F(WorldTest, OneFrameCallsHooksInTheEngineOrder) {
  World world;
  world.AddModule<OrderModule>();
  GameObject* o = world.CreateObject("o");
  // Created here, so OnCreate and OnEnabled run at once; OnStart waits for the first frame.
  AddRecorder(o, "a");
  EXPECT_EQ(journal, (std::vector<std::string>{"a.create", "a.enabled"}));
  journal.clear();

  // 0.045 s at a 0.02 s step owes two physics steps.
  world.Step(0.045f);
  const std::vector<std::string> expected = {
      "module.begin", "a.start", "a.physics", "module.step", "a.physics", "module.step",
      "a.frame", "a.late", "module.draw"};
  EXPECT_EQ(journal, expected);

  journal.clear();
  o->AddComponent<RoutineRecorder>();
  world.Step(0.005f);  // owes no physics step
  // The routine starts inside OnStart and runs at once up to its first wait.
  const std::vector<std::string> second = {"module.begin", "routine.frame", "a.frame", "a.late",
                                           "module.draw", "routine.end"};
  EXPECT_EQ(journal, second);
  journal.clear();
  world.Step(0.005f);
  const std::vector<std::string> third = {"module.begin", "a.frame", "routine.frame", "a.late",
                                          "module.draw", "routine.end"};
  EXPECT_EQ(journal, third);
}

TEST_F(WorldTest, ActivationAndEnableHooks) {
  struct Case {
    const char* name;
    std::function<void(World&, GameObject*, Recorder*)> act;
    std::vector<std::string> expected;
  };
  std::vector<Case> cases = {
      {"disable component", [](World&, GameObject*, Recorder* r) { r->SetEnabled(false); }, {"a.disabled"}},
      {"deactivate object", [](World&, GameObject* o, Recorder*) { o->SetActive(false); }, {"a.disabled"}},
      {"deactivate then activate",
       [](World&, GameObject* o, Recorder*) {
         o->SetActive(false);
         o->SetActive(true);
       },
       {"a.disabled", "a.enabled"}},
      {"disable twice", [](World&, GameObject*, Recorder* r) { r->SetEnabled(false); r->SetEnabled(false); },
       {"a.disabled"}},
      {"deactivate parent",
       [](World&, GameObject* o, Recorder*) { o->transform().parent()->gameObject().SetActive(false); },
       {"a.disabled"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    GameObject* parent = world.CreateObject("p");
    GameObject* o = world.CreateObject("o", parent);
    Recorder* r = AddRecorder(o, "a");
    world.Step(0.01f);
    journal.clear();
    c.act(world, o, r);
    EXPECT_EQ(journal, c.expected);
  }
}

TEST_F(WorldTest, ComponentOnInactiveObjectWakesOnFirstActivation) {
  World world;
  GameObject* o = world.CreateObject("o");
  o->SetActive(false);
  AddRecorder(o, "a");
  world.Step(0.01f);
  EXPECT_TRUE(journal.empty());
  o->SetActive(true);
  world.Step(0.005f);
  EXPECT_EQ(journal, (std::vector<std::string>{"a.create", "a.enabled", "a.start", "a.frame", "a.late"}));
}

TEST_F(WorldTest, DestroyIsDeferredToTheEndOfTheFrameWithChildrenAndComponents) {
  World world;
  GameObject* parent = world.CreateObject("parent");
  GameObject* child = world.CreateObject("child", parent);
  AddRecorder(parent, "p");
  AddRecorder(child, "c");
  world.Step(0.01f);
  journal.clear();

  Ref<GameObject> parentRef = parent, childRef = child;
  Ref<Recorder> rec = child->GetComponent<Recorder>();
  world.Destroy(parent);
  // Still there until the frame ends, but no longer found.
  EXPECT_TRUE(parentRef);
  EXPECT_EQ(world.Find("parent"), nullptr);
  world.Step(0.01f);
  EXPECT_FALSE(parentRef);
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(rec);
  EXPECT_EQ(journal, (std::vector<std::string>{"p.disabled", "c.disabled", "p.destroyed", "c.destroyed"}));
  EXPECT_TRUE(world.AllComponents().empty());
  EXPECT_TRUE(world.AllObjects().empty());
}

TEST_F(WorldTest, DestroyingAComponentLeavesItsObject) {
  World world;
  GameObject* o = world.CreateObject("o");
  Recorder* r = AddRecorder(o, "a");
  Ref<Recorder> ref = r;
  world.Destroy(r);
  world.Step(0.01f);
  EXPECT_FALSE(ref);
  EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
  EXPECT_EQ(world.Find("o"), o);
}

TEST_F(WorldTest, ReferencesToDestroyedThingsReadEmpty) {
  World world;
  GameObject* holder = world.CreateObject("holder");
  auto* s = holder->AddComponent<Settings>();
  GameObject* target = world.CreateObject("target");
  s->target = target;
  s->recorder = AddRecorder(target, "t");
  s->targets = {Ref<GameObject>(target), Ref<GameObject>(holder)};
  world.Destroy(target);
  world.Step(0.01f);
  EXPECT_EQ(s->target.get(), nullptr);
  EXPECT_EQ(s->recorder.get(), nullptr);
  EXPECT_EQ(s->targets[0].get(), nullptr);
  EXPECT_EQ(s->targets[1].get(), holder);
}

TEST_F(WorldTest, DelayedDestroyWaitsForGameTime) {
  World world;
  Ref<GameObject> o = world.CreateObject("o");
  world.Destroy(o.get(), 0.5f);
  for (int i = 0; i < 20; ++i) world.Step(0.02f);
  EXPECT_TRUE(o);
  for (int i = 0; i < 11; ++i) world.Step(0.02f);
  EXPECT_FALSE(o);
}

TEST_F(WorldTest, FindByTagNameAndComponentSkipInactiveObjects) {
  World world;
  GameObject* a = world.CreateObject("car");
  a->SetTag("Player");
  GameObject* wheel = world.CreateObject("wheel", a);
  AddRecorder(wheel, "w");
  EXPECT_EQ(world.FindWithTag("Player"), a);
  EXPECT_EQ(world.Find("car/wheel"), wheel);
  EXPECT_EQ(a->GetComponentInChildren<Recorder>(), wheel->GetComponent<Recorder>());
  EXPECT_EQ(world.FindComponent<Recorder>(), wheel->GetComponent<Recorder>());
  wheel->SetActive(false);
  EXPECT_EQ(a->GetComponentInChildren<Recorder>(), nullptr);
  EXPECT_NE(a->GetComponentInChildren<Recorder>(true), nullptr);
  a->SetActive(false);
  EXPECT_EQ(world.FindWithTag("Player"), nullptr);
  EXPECT_EQ(world.FindComponent<Recorder>(), nullptr);
}

TEST_F(WorldTest, SingletonIsClearedOnDestroyAndLaterCopiesGo) {
  World world;
  GameObject* first = world.CreateObject("m1");
  auto* m1 = first->AddComponent<Manager>();
  EXPECT_EQ(Manager::Instance, m1);
  GameObject* second = world.CreateObject("m2");
  second->AddComponent<Manager>();
  world.Step(0.01f);
  EXPECT_EQ(Manager::Instance, m1);
  EXPECT_EQ(world.Find("m2"), nullptr);  // the later copy destroyed itself
  world.Destroy(first);
  world.Step(0.01f);
  EXPECT_EQ(Manager::Instance, nullptr);
}

class SpawnOnFrame : public Component {
  KERB_COMPONENT(SpawnOnFrame)
 public:
  void OnFrame() override {
    if (spawned) return;
    spawned = true;
    Recorder::nextLabel = "b";
    world().CreateObject("late")->AddComponent<Recorder>();
    Recorder::nextLabel = "r";
  }
  bool spawned = false;
};
KERB_REGISTER_COMPONENT(SpawnOnFrame)

TEST_F(WorldTest, ComponentsAddedDuringAFrameRunFromTheNextFrame) {
  World world;
  world.CreateObject("spawner")->AddComponent<SpawnOnFrame>();
  world.Step(0.01f);
  // Created and enabled inside the frame pass, but its first frame hook is the next frame's.
  EXPECT_EQ(journal, (std::vector<std::string>{"b.create", "b.enabled"}));
  journal.clear();
  world.Step(0.005f);
  EXPECT_EQ(journal, (std::vector<std::string>{"b.start", "b.frame", "b.late"}));
}

// The passes leave out components whose class has no such hook; those with one still run in
// creation order as components come and go around them.
TEST_F(WorldTest, HookPassesKeepCreationOrderAsComponentsComeAndGo) {
  World world;
  world.time().SetFixedDeltaTime(0.01f);
  GameObject* a = world.CreateObject("a");
  AddRecorder(a, "a");
  world.CreateObject("plain")->AddComponent<Settings>();  // no per-frame hook
  GameObject* b = world.CreateObject("b");
  AddRecorder(b, "b");
  world.Step(0.01f);
  journal.clear();
  world.Step(0.01f);
  EXPECT_EQ(journal, (std::vector<std::string>{"a.physics", "b.physics", "a.frame", "b.frame", "a.late", "b.late"}));
  world.Destroy(a);
  world.CreateObject("plain2")->AddComponent<Settings>();
  AddRecorder(world.CreateObject("c"), "c");
  world.Step(0.01f);
  journal.clear();
  world.Step(0.01f);
  EXPECT_EQ(journal, (std::vector<std::string>{"b.physics", "c.physics", "b.frame", "c.frame", "b.late", "c.late"}));
  // Disabled and enabled again: back in its place, not at the end.
  b->GetComponent<Recorder>()->SetEnabled(false);
  world.Step(0.01f);
  b->GetComponent<Recorder>()->SetEnabled(true);
  journal.clear();
  world.Step(0.01f);
  EXPECT_EQ(journal, (std::vector<std::string>{"b.physics", "c.physics", "b.frame", "c.frame", "b.late", "c.late"}));
}

// A class that leaves a hook empty learns it once for all its components, those on sleeping
// objects and templates included, which then cost the passes nothing; a class that shares a
// base's registration but has hooks of its own keeps them.
class LoudSettings : public Settings {
 public:
  int frames = 0;
  void OnFrame() override { ++frames; }
};

TEST_F(WorldTest, ClassesLeavingAHookEmptyLeaveItsPassTogether) {
  World world;
  ASSERT_TRUE(world.templates().AddFromJson("Held", R"({"name": "Held", "components": [{"type": "Recorder"}]})").ok());
  GameObject* sleeping = world.CreateObject("sleeping");
  sleeping->SetActive(false);
  for (int i = 0; i < 50; ++i) world.CreateObject("plain", sleeping)->AddComponent<Settings>();
  Recorder::nextLabel = "late";
  world.CreateObject("later", sleeping)->AddComponent<Recorder>();
  Recorder::nextLabel = "r";
  // Made through a class of its own but registered under its base's name.
  ComponentClass loudClass;
  loudClass.name = "LoudSettings";
  loudClass.type = typeid(LoudSettings);
  loudClass.create = [] { return std::unique_ptr<Component>(new LoudSettings()); };
  auto* loud = static_cast<LoudSettings*>(world.CreateObject("loud")->AddComponent(loudClass));
  world.CreateObject("awake")->AddComponent<Settings>();
  world.Step(0.01f);
  world.Step(0.01f);
  // One awake Settings ran the empty hooks: the 51 Settings leave the passes; the recorder on
  // the sleeping object and the loud one stay, the template's recorder is never in them.
  EXPECT_EQ(world.HookPassLength(Component::kFrameHook), 2u);
  EXPECT_EQ(world.HookPassLength(Component::kLateFrameHook), 1u);
  EXPECT_EQ(loud->frames, 2);
  journal.clear();
  sleeping->SetActive(true);
  world.Step(0.01f);
  EXPECT_EQ(journal, (std::vector<std::string>{"late.create", "late.enabled", "late.start", "late.frame", "late.late"}));
  EXPECT_EQ(loud->frames, 3);
}

// Components that keep what they found among their children rely on the structure version
// moving on every change that could alter such a search, before anything found is freed.
TEST_F(WorldTest, StructureVersionMovesOnEveryChangeASearchCouldSee) {
  struct Case {
    const char* what;
    std::function<void(World&, GameObject* parent, GameObject* child, GameObject* other)> change;
    bool moves;
  };
  const std::vector<Case> cases = {
      {"a component added", [](World&, GameObject*, GameObject* c, GameObject*) { c->AddComponent<Settings>(); }, true},
      {"a component destroyed", [](World& w, GameObject*, GameObject* c, GameObject*) { w.Destroy(c->GetComponent<Recorder>()); }, true},
      {"an object destroyed", [](World& w, GameObject*, GameObject* c, GameObject*) { w.Destroy(c); }, true},
      {"a child made", [](World& w, GameObject* p, GameObject*, GameObject*) { w.CreateObject("new", p); }, true},
      {"reparented", [](World&, GameObject*, GameObject* c, GameObject* o) { c->transform().SetParent(&o->transform()); }, true},
      {"turned inactive", [](World&, GameObject*, GameObject* c, GameObject*) { c->SetActive(false); }, true},
      {"a parent turned inactive", [](World&, GameObject* p, GameObject*, GameObject*) { p->SetActive(false); }, true},
      {"moved", [](World&, GameObject*, GameObject* c, GameObject*) { c->transform().SetPosition({1, 2, 3}); }, false},
      {"set active again while active", [](World&, GameObject*, GameObject* c, GameObject*) { c->SetActive(true); }, false},
      {"nothing", [](World&, GameObject*, GameObject*, GameObject*) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world;
    GameObject* parent = world.CreateObject("parent");
    GameObject* child = world.CreateObject("child", parent);
    AddRecorder(child, "child");
    GameObject* other = world.CreateObject("other");
    world.Step(0.01f);
    const uint64_t before = world.structureVersion();
    c.change(world, parent, child, other);
    world.Step(0.01f);  // deferred destroys happen at the end of this frame
    EXPECT_EQ(world.structureVersion() != before, c.moves);
  }
}

// FindWithTag keeps its answers between changes: after each change below it must answer as a
// search of every object would (the first findable one with the tag, in creation order).
TEST_F(WorldTest, FindWithTagFollowsEveryChangeOfWhatItWouldFind) {
  struct Case {
    const char* what;
    std::function<void(World&, GameObject* early, GameObject* found, GameObject* late)> change;
  };
  const std::vector<Case> cases = {
      {"the found one destroyed", [](World& w, GameObject*, GameObject* f, GameObject*) { w.Destroy(f); }},
      {"the found one retagged", [](World&, GameObject*, GameObject* f, GameObject*) { f->SetTag("Other"); }},
      {"the found one turned inactive", [](World&, GameObject*, GameObject* f, GameObject*) { f->SetActive(false); }},
      {"an earlier one turned active", [](World&, GameObject* e, GameObject*, GameObject*) { e->SetActive(true); }},
      {"an earlier one tagged", [](World&, GameObject* e, GameObject*, GameObject*) {
         e->SetActive(true);
         e->SetTag("Other");
         e->SetTag("Player");
       }},
      {"the found one's parent turned inactive", [](World& w, GameObject*, GameObject* f, GameObject*) {
         GameObject* p = w.CreateObject("parent");
         f->transform().SetParent(&p->transform());
         w.FindWithTag("Player");
         p->SetActive(false);
       }},
      {"all of them gone", [](World& w, GameObject*, GameObject* f, GameObject* l) {
         w.Destroy(f);
         w.Destroy(l);
       }},
      {"a new one after none was found", [](World& w, GameObject*, GameObject* f, GameObject* l) {
         w.Destroy(f);
         w.Destroy(l);
         w.Step(0.01f);
         EXPECT_EQ(w.FindWithTag("Player"), nullptr);
         w.CreateObject("new")->SetTag("Player");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world;
    GameObject* early = world.CreateObject("early");
    early->SetTag("Player");
    early->SetActive(false);
    GameObject* found = world.CreateObject("found");
    found->SetTag("Player");
    GameObject* late = world.CreateObject("late");
    late->SetTag("Player");
    ASSERT_EQ(world.FindWithTag("Player"), found);
    c.change(world, early, found, late);
    std::vector<GameObject*> all = world.FindAllWithTag("Player");
    EXPECT_EQ(world.FindWithTag("Player"), all.empty() ? nullptr : all.front());
    world.Step(0.01f);
    all = world.FindAllWithTag("Player");
    EXPECT_EQ(world.FindWithTag("Player"), all.empty() ? nullptr : all.front());
  }
}

}  // namespace
}  // namespace kerb::test
