// Plate pictures from a folder: the file at FileIndex of the name-sorted listing goes on both
// plates, each with a material of its own; missing folders, empty folders, files past the
// listing, oversized, too large or non-picture files keep the plates' look with one warning;
// the interface preview creates the folder and shows the first picture; names are never read
// as addresses; the device folder maps to "Plate" in the data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "GarageFixture.h"
#include "engine/base/Json.h"
#include "engine/graphics/MeshFilter.h"
#include "engine/graphics/MeshRenderer.h"
#include "engine/ui/UIImage.h"
#include "game/garage/ImageLoader.h"
#include "game/garage/PlateLoader.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"
#pragma GCC diagnostic pop

namespace kerb::test {
namespace {

namespace fs = std::filesystem;

// A picture of one colour, `w` by `h`, as PNG or JPEG.
void WritePicture(const fs::path& file, int w, int h, uint8_t r, uint8_t g, uint8_t b, bool jpeg = false) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = r;
    rgb[i + 1] = g;
    rgb[i + 2] = b;
  }
  const std::string p = file.string();
  const int ok = jpeg ? stbi_write_jpg(p.c_str(), w, h, 3, rgb.data(), 95) : stbi_write_png(p.c_str(), w, h, 3, rgb.data(), w * 3);
  ASSERT_NE(ok, 0) << p;
}

// Steps the world until `done` says so; the pictures are decoded on the loader's own threads,
// so this waits in real time too (at most 5 s).
template <class F>
void StepUntil(World& world, F done) {
  for (int f = 0; f < 5000 && !done(); ++f) {
    world.Step(kFrame);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class PlatesTest : public ::testing::Test {
 protected:
  test::TempDir temp{"plates"};
  const fs::path& dir = temp.path();
  fs::path plates;
  std::unique_ptr<ProgressStore> store;
  std::unique_ptr<World> world;
  std::shared_ptr<Material> shared = std::make_shared<Material>("PlateLook");

  void SetUp() override {
    plates = dir / "Plate";
    fs::create_directories(plates);
    store = ProgressStore::Open(dir);
    WorldOptions o;
    o.store = store.get();
    world = std::make_unique<World>(o);
    ASSERT_TRUE(world->LoadSceneJson("Plates", R"({"objects": []})").ok());
    Log::Clear();
  }
  void TearDown() override {
    world.reset();
    store.reset();
  }
  GameObject* Plate(const char* name) {
    GameObject* o = world->CreateObject(name);
    o->AddComponent<MeshRenderer>()->SetSharedMaterial(shared);
    return o;
  }
  // A vehicle with two plates; runs until its loader is done.
  PlateLoader* Load(int index, const std::string& path = "") {
    GameObject* car = world->CreateObject("Car");
    auto* loader = car->AddComponent<PlateLoader>();
    loader->target1 = Plate("Front");
    loader->target2 = Plate("Back");
    loader->FileIndex = index;
    if (!path.empty()) loader->path = path;
    StepUntil(*world, [&] { return loader->done(); });
    EXPECT_TRUE(loader->done());
    return loader;
  }
  std::shared_ptr<Texture> PlateTexture(PlateLoader* l, int which) {
    GameObject* o = which == 1 ? l->target1.get() : l->target2.get();
    return o->GetComponent<MeshRenderer>()->sharedMaterial()->mainTexture();
  }
  int Warnings() {
    int n = 0;
    for (const LogLine& l : Log::Lines()) n += l.level != LogLevel::Info;
    return n;
  }
};

TEST_F(PlatesTest, TheFileAtTheIndexOfTheSortedListingGoesOnBothPlates) {
  WritePicture(plates / "c.png", 8, 4, 0, 0, 255);
  WritePicture(plates / "a.png", 8, 4, 255, 0, 0);
  WritePicture(plates / "b.jpg", 16, 8, 0, 255, 0, true);
  fs::create_directories(plates / "a-folder");  // folders are not files
  PlateLoader* l = Load(1);
  ASSERT_TRUE(l->applied());
  for (int which : {1, 2}) {
    std::shared_ptr<Texture> t = PlateTexture(l, which);
    ASSERT_TRUE(t) << which;
    EXPECT_EQ(t->width(), 16);
    Color c = t->GetPixel(3, 3);
    EXPECT_GT(c.g, 0.8f);
    EXPECT_LT(c.r, 0.2f);
  }
  // Each plate has its own material; the shared one keeps its look.
  EXPECT_NE(l->target1->GetComponent<MeshRenderer>()->sharedMaterial(), shared);
  EXPECT_NE(l->target1->GetComponent<MeshRenderer>()->sharedMaterial(),
            l->target2->GetComponent<MeshRenderer>()->sharedMaterial());
  EXPECT_FALSE(shared->mainTexture());
  EXPECT_EQ(Warnings(), 0);
}

TEST_F(PlatesTest, NothingToLoadKeepsThePlatesLook) {
  struct Case {
    const char* what;
    int index;
    bool removeFolder;
  };
  WritePicture(plates / "a.png", 4, 4, 255, 0, 0);
  for (const Case& c : {Case{"index past the files", 1, false}, Case{"negative index", -1, false},
                        Case{"missing folder", 0, true}}) {
    if (c.removeFolder) fs::remove_all(plates);
    Log::Clear();
    PlateLoader* l = Load(c.index);
    EXPECT_FALSE(l->applied()) << c.what;
    EXPECT_FALSE(PlateTexture(l, 1)) << c.what;
    EXPECT_EQ(Warnings(), c.index < 0 ? 1 : 0) << c.what;
  }
}

TEST_F(PlatesTest, ABadFileLogsOneWarningAndKeepsTheDefaultPlate) {
  struct Case {
    const char* name;
    const char* why;
  };
  // More than 16 MiB: a sparse file after a real PNG header.
  WritePicture(plates / "big.png", 4, 4, 1, 2, 3);
  fs::resize_file(plates / "big.png", 17 * 1024 * 1024);
  // A PNG header claiming 5000 pixels across (checked before any decoding).
  std::string header("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x13\x88\0\0\0\x10\x08\x06\0\0\0", 29);
  test::WriteText(plates / "wide.png", header + std::string(64, '\0'));
  test::WriteText(plates / "notes.png", "this is not a picture\n");
  test::WriteText(plates / "empty.jpg", "");
  test::WriteText(plates / "pic.bmp", std::string("BM") + std::string(100, '\0'));
  const std::vector<Case> cases = {{"big.png", "more than the 16 MiB"}, {"empty.jpg", "empty"},
                                   {"notes.png", "neither a PNG nor a JPEG"}, {"pic.bmp", "neither a PNG nor a JPEG"},
                                   {"wide.png", "5000x16 pixels, larger than 4096x4096"}};
  for (size_t i = 0; i < cases.size(); ++i) {
    Log::Clear();
    PlateLoader* l = Load(static_cast<int>(i));
    EXPECT_FALSE(l->applied()) << cases[i].name;
    EXPECT_FALSE(PlateTexture(l, 1)) << cases[i].name;
    EXPECT_EQ(Warnings(), 1) << cases[i].name;
    EXPECT_TRUE(Log::Contains(cases[i].name)) << cases[i].name;
    EXPECT_TRUE(Log::Contains(cases[i].why)) << cases[i].name;
  }
}

TEST_F(PlatesTest, NamesAreTakenAsPathsNotAddresses) {
  // A name that reads like an address or carries escapes is still just a file in the folder.
  WritePicture(plates / "http:%2e%2e example.png", 4, 2, 255, 255, 0);
  PlateLoader* l = Load(0);
  ASSERT_TRUE(l->applied());
  EXPECT_EQ(PlateTexture(l, 1)->width(), 4);
}

TEST_F(PlatesTest, TheDeviceFolderIsTheDataFoldersPlateFolder) {
  WritePicture(plates / "mine.png", 6, 3, 0, 0, 255);
  // The shipped car template names the device folder.
  GameObject* car = world->Instantiate(*world->Template("CarSedan"), {}, Quat::Identity());
  auto* loader = car->GetComponentInChildren<PlateLoader>();
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->path, "/mnt/sdcard/Stallwick/Plate/");
  StepUntil(*world, [&] { return loader->done(); });
  ASSERT_TRUE(loader->applied());
  EXPECT_EQ(PlateTexture(loader, 2)->width(), 6);
}

TEST_F(PlatesTest, ThePreviewMakesAMissingFolderAndShowsTheFirstPicture) {
  fs::remove_all(plates);
  GameObject* panel = world->CreateObject("Panel");
  auto* preview = panel->AddComponent<ImageLoader>();
  preview->Plate = world->CreateObject("Picture")->AddComponent<UIImage>();
  StepUntil(*world, [&] { return preview->done(); });
  EXPECT_TRUE(preview->done());
  EXPECT_TRUE(fs::is_directory(plates));
  EXPECT_FALSE(preview->Plate->sprite);
  // Next time it finds the picture.
  WritePicture(plates / "b.png", 4, 4, 0, 0, 0);
  WritePicture(plates / "a.png", 10, 5, 255, 255, 255);
  auto* again = world->CreateObject("Panel2")->AddComponent<ImageLoader>();
  again->Plate = world->CreateObject("Picture2")->AddComponent<UIImage>();
  StepUntil(*world, [&] { return again->done(); });
  ASSERT_TRUE(again->applied());
  const Sprite& s = again->Plate->sprite;
  ASSERT_TRUE(s);
  EXPECT_EQ(s.texture->width(), 10);
  EXPECT_EQ(s.rect, (Rect{0, 0, 10, 5}));
  EXPECT_EQ(s.pivot, (Vec2{0, 0}));
}

TEST(PlateFolderTest, AStoreInMemoryHasNoPlateFolder) {
  World world;
  EXPECT_TRUE(plates::Folder(world, plates::kDeviceFolder).empty());
  EXPECT_EQ(plates::Folder(world, "/some/where"), fs::path("/some/where"));
}

}  // namespace
}  // namespace kerb::test
