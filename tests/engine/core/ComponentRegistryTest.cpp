// Registrations that clash are programmer errors: a debug build stops at once with the message,
// a release build logs it and keeps the first registration.
#include <gtest/gtest.h>

#include "TestComponents.h"

namespace kerb::test {
namespace {

// A second class that claims a name already taken, as a copied KERB_REGISTER_COMPONENT would.
class Impostor : public Component {
 public:
  const ComponentClass& Class() const override { return *ComponentRegistry::Get().Find("Settings"); }
};

TEST(ComponentRegistryTest, ASecondClassUnderATakenNameIsRefusedLoudly) {
  const ComponentClass* first = ComponentRegistry::Get().Find("Settings");
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->type, std::type_index(typeid(Settings)));
  auto* impostor = new ComponentClass();  // like every class, lives for the whole process
  impostor->name = "Settings";
  impostor->type = typeid(Impostor);
  impostor->create = [] { return std::unique_ptr<Component>(new Impostor()); };
  Log::Clear();
  EXPECT_DEBUG_DEATH(ComponentRegistry::Get().Add(impostor), "two component classes are registered as 'Settings'");
  // Where the build carries on (release), the clash is in the log and scene files still get
  // the first class.
#ifdef NDEBUG
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "two component classes are registered as 'Settings'"));
#endif
  EXPECT_EQ(ComponentRegistry::Get().Find("Settings"), first);
  World world;
  Result<void> r = world.LoadSceneJson("S", R"({"objects": [{"name": "A", "components": [{"type": "Settings"}]}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_NE(world.Find("A")->GetComponent<Settings>(), nullptr);
}

TEST(ComponentRegistryTest, RegisteringTheSameClassAgainIsNoClash) {
  const ComponentClass& settings = Settings::StaticClass();
  Log::Clear();
  ComponentRegistry::Get().Add(const_cast<ComponentClass*>(&settings));
  EXPECT_EQ(Log::Count(LogLevel::Error), 0);
  EXPECT_EQ(ComponentRegistry::Get().Find("Settings"), &settings);
}

// A section a module registers once, as the engine's own do.
const bool kClaimedSection = [] {
  RegisterSceneSection("claimed", [](World&, const Json&, LoadContext&) -> Result<SceneSectionApply> {
    return SceneSectionApply{};
  });
  return true;
}();

TEST(ComponentRegistryTest, SceneSectionsClashingWithTheLoaderOrEachOtherAreRefusedLoudly) {
  ASSERT_TRUE(kClaimedSection);
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"objects", "the scene section 'objects' is the loader's own"},
      {"claimed", "two handlers are registered for the scene section 'claimed'"},
  };
  for (const auto& [key, message] : cases) {
    SCOPED_TRACE(key);
    Log::Clear();
    EXPECT_DEBUG_DEATH(RegisterSceneSection(key, [](World&, const Json&, LoadContext&) -> Result<SceneSectionApply> {
                         return Fail("never asked");
                       }),
                       message);
#ifdef NDEBUG
    EXPECT_TRUE(Log::Contains(LogLevel::Error, message));
#endif
  }
  // The first handlers stay: the section still loads, "objects" are still objects.
  World world;
  Result<void> r = world.LoadSceneJson("S", R"({"claimed": {}, "objects": [{"name": "A"}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_NE(world.Find("A"), nullptr);
}

}  // namespace
}  // namespace kerb::test
