// Modules built with the world from the registry, in rank order, with the world's options; the
// programmer errors of asking for a module that was not built and adding one twice.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/core/World.h"

namespace kerb::test {
namespace {

std::vector<std::string>* gJournal = nullptr;

// Two modules registered out of rank order: the world must build and step them by rank.
class EarlyModule : public WorldModule {
 public:
  EarlyModule(World&, const WorldOptions& options) : seed(options.seed), audio(options.audio) {}
  void BeginFrame() override {
    if (gJournal) gJournal->push_back("early");
  }
  uint64_t seed;
  AudioOutput audio;
};

class LateModule : public WorldModule {
 public:
  // Built after the early one, so it may use it.
  explicit LateModule(World& world) : sawEarly(world.FindModule<EarlyModule>() != nullptr) {}
  void BeginFrame() override {
    if (gJournal) gJournal->push_back("late");
  }
  bool sawEarly;
};

KERB_REGISTER_MODULE(LateModule, 9020)
KERB_REGISTER_MODULE(EarlyModule, 9010)

class Unregistered : public WorldModule {
 public:
  explicit Unregistered(World&) {}
};

TEST(WorldModuleTest, RegisteredModulesAreBuiltWithTheWorldInRankOrder) {
  WorldOptions options;
  options.seed = 77;
  options.audio = AudioOutput::Silent;
  World world(options);
  EarlyModule* early = world.FindModule<EarlyModule>();
  LateModule* late = world.FindModule<LateModule>();
  ASSERT_NE(early, nullptr) << "built before anyone asked";
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(early->seed, 77u) << "the module read the world's options";
  EXPECT_EQ(early->audio, AudioOutput::Silent);

  const auto& order = world.modules();
  auto at = [&](WorldModule* m) { return std::find(order.begin(), order.end(), m) - order.begin(); };
  EXPECT_LT(at(early), at(late));
  EXPECT_TRUE(late->sawEarly);
  const auto kinds = RegisteredWorldModules();
  for (size_t i = 1; i < kinds.size(); ++i) EXPECT_LT(kinds[i - 1].rank, kinds[i].rank) << kinds[i].name;

  // Asking the late one first changes nothing: hooks run by rank.
  std::vector<std::string> journal;
  gJournal = &journal;
  world.Module<LateModule>();
  world.Step(0.01f);
  gJournal = nullptr;
  EXPECT_EQ(journal, (std::vector<std::string>{"early", "late"}));
}

// Module<M>() keeps what it found per world: worlds alive together (a test, the garage's
// preview) each get their own, and a world made where an earlier one stood starts afresh.
TEST(WorldModuleTest, EachWorldFindsItsOwnModules) {
  auto first = std::make_unique<World>();
  auto second = std::make_unique<World>();
  EarlyModule* a = &first->Module<EarlyModule>();
  EarlyModule* b = &second->Module<EarlyModule>();
  EXPECT_NE(a, b);
  EXPECT_EQ(&first->Module<EarlyModule>(), a);
  EXPECT_EQ(&second->Module<EarlyModule>(), b);
  EXPECT_EQ(first->FindModule<EarlyModule>(), a);
  first.reset();
  auto third = std::make_unique<World>();
  EXPECT_EQ(&third->Module<EarlyModule>(), third->FindModule<EarlyModule>());
  EXPECT_EQ(&second->Module<EarlyModule>(), b);
}

TEST(WorldModuleTest, AddedModulesComeAfterTheRegisteredOnes) {
  World world;
  Unregistered& u = world.AddModule<Unregistered>();
  EXPECT_EQ(world.modules().back(), &u);
  EXPECT_EQ(world.FindModule<Unregistered>(), &u);
}

#ifdef NDEBUG
// Release builds keep playing: the error is logged and the module is there after all.
TEST(WorldModuleTest, AnUnbuiltModuleIsLoggedAsAProgrammerErrorInRelease) {
  Log::Clear();
  World world;
  ASSERT_EQ(world.FindModule<Unregistered>(), nullptr);
  Unregistered& u = world.Module<Unregistered>();
  EXPECT_EQ(world.FindModule<Unregistered>(), &u);
  EXPECT_TRUE(
      Log::Contains(LogLevel::Error, "World::Module of a module the world was not built with"));
  Log::Clear();
  EXPECT_EQ(&world.AddModule<Unregistered>(), &u) << "the first one is kept";
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "World::AddModule of a module the world has already"));
  Log::Clear();
  RegisterWorldModule({"Unregistered", 9010, typeid(Unregistered), &CreateWorldModule<Unregistered>});
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "the modules EarlyModule and Unregistered have the same rank 9010"));
  EXPECT_EQ(World().FindModule<Unregistered>(), nullptr) << "refused";
  Log::Clear();
}
#else
TEST(WorldModuleTest, AnUnbuiltModuleStopsADebugBuild) {
  EXPECT_DEATH(
      {
        World world;
        world.Module<Unregistered>();
      },
      "World::Module of a module the world was not built with");
  EXPECT_DEATH(
      {
        World world;
        world.AddModule<Unregistered>();
        world.AddModule<Unregistered>();
      },
      "World::AddModule");
}
#endif

}  // namespace
}  // namespace kerb::test
