// The picture loader: real PNG and JPEG files decoded on worker threads and handed over through
// World::Step, and the failures (truncated, not a picture, too large, missing, not a file).
#include "engine/platform/TextureLoader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/Component.h"
#include "engine/base/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Routine.h"
#include "engine/platform/ImageFile.h"
#include "tests/engine/platform/TestPictures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace kerb {
namespace {

using test::TempDir;

// Steps the world (with a real pause, the decoding happens elsewhere) until the request is done;
// false after about five seconds.
bool StepUntilDone(World& world, const TextureRequest& request) {
  // 500 rounds with a 10 ms pause give the five seconds. A request that is already done returns at
  // once without a step, so callers may wait on several requests in turn.
  for (int i = 0; i < 500 && !request.done; ++i) {
    world.Step(1 / 60.f);
    if (!request.done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return request.done;
}

// A 5 x 3 picture where every pixel differs, alpha included.
std::vector<uint8_t> Pattern(int w, int h) {
  // The casts wrap modulo 256, so wider pictures are fine too: at x = 11 red is 440, stored as
  // 184. In the 5 x 3 picture the last pixel (4, 2) is 160, 145, 120, 75.
  std::vector<uint8_t> rgba;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      rgba.insert(rgba.end(), {uint8_t(40 * x), uint8_t(70 * y + 5), uint8_t(200 - 10 * x - 20 * y),
                               uint8_t(255 - 30 * (x + y))});
  return rgba;
}

// A texture's bytes with the top row first again, as the pictures were written.
std::vector<uint8_t> TopRowFirst(const Texture& t) {
  // Rows are copied whole, from the highest texture row down to 0. With three rows the order is 2,
  // 1, 0, which undoes the flip made when the texture was built.
  const size_t row = size_t(t.width()) * 4;
  std::vector<uint8_t> out;
  for (int y = t.height() - 1; y >= 0; --y)
    out.insert(out.end(), t.pixels().begin() + row * y, t.pixels().begin() + row * (y + 1));
  return out;
}

class TextureLoaderTest : public ::testing::Test {
 protected:
  // Log checks look for text anywhere in the log, so lines left by an earlier test must not be
  // there to match.
  void SetUp() override { Log::Clear(); }
  TempDir dir{"tex"};
};

TEST_F(TextureLoaderTest, LoadsAPngPixelForPixel) {
  const int w = 5, h = 3;
  auto rgba = Pattern(w, h);
  test::WriteBytes(dir / "plate.png", test::EncodePng(w, h, rgba));

  World world;
  auto req = LoadTexture(world, "file://" + (dir / "plate.png").string());
  EXPECT_FALSE(req->done) << "results arrive through the main-thread queue, never at once";
  ASSERT_TRUE(StepUntilDone(world, *req));
  ASSERT_TRUE(req->ok) << req->error;
  EXPECT_TRUE(req->error.empty());
  const Texture& tex = *req->texture;
  EXPECT_EQ(tex.width(), w);
  EXPECT_EQ(tex.height(), h);
  EXPECT_EQ(tex.name(), req->address);
  // PNG is lossless, so the bytes must match exactly; the JPEG test below can only ask for close
  // values.
  EXPECT_EQ(TopRowFirst(tex), rgba);
  // Textures start at the bottom: texture (1, 0) is the second pixel of the picture's last row.
  const uint8_t* p = &rgba[(2 * w + 1) * 4];
  // For w = 5 the offset is (10 + 1) * 4 = 44, the pixel at x = 1, y = 2 with bytes 40, 145, 150,
  // 165. This catches a missing vertical flip on its own, without relying on TopRowFirst.
  EXPECT_EQ(tex.GetPixel(1, 0), (Color{p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f}));
  EXPECT_TRUE(Log::Contains(LogLevel::Info, "plate.png"));
}

TEST_F(TextureLoaderTest, LoadsAJpegWithinCompressionError) {
  // Four flat 8 x 8 blocks: flat blocks survive JPEG almost exactly.
  const int w = 16, h = 16;
  struct Block { int x0, y0; uint8_t r, g, b; };
  const std::vector<Block> blocks = {
      {0, 0, 220, 30, 30}, {8, 0, 30, 200, 40}, {0, 8, 20, 40, 210}, {8, 8, 250, 250, 250}};
  std::vector<uint8_t> rgba(w * h * 4);
  for (const Block& b : blocks)
    for (int y = b.y0; y < b.y0 + 8; ++y)
      for (int x = b.x0; x < b.x0 + 8; ++x) {
        uint8_t* p = &rgba[(y * w + x) * 4];
        p[0] = b.r, p[1] = b.g, p[2] = b.b, p[3] = 255;
      }
  // The flat blocks start at multiples of 8, in line with the 8 x 8 blocks that JPEG codes, so no
  // colour edge falls inside a coded block.
  test::WriteBytes(dir / "photo.jpg", test::EncodeJpeg(w, h, rgba, 100));

  World world;
  auto req = LoadTexture(world, (dir / "photo.jpg").string());  // a plain path works too
  ASSERT_TRUE(StepUntilDone(world, *req));
  ASSERT_TRUE(req->ok) << req->error;
  ASSERT_EQ(req->texture->width(), w);
  ASSERT_EQ(req->texture->height(), h);
  const std::vector<uint8_t> pixels = TopRowFirst(*req->texture);
  for (const Block& b : blocks) {
    SCOPED_TRACE(testing::Message() << "block at " << b.x0 << "," << b.y0);
    // Samples one pixel near the middle of the block, away from its edges. For the block at (8, 8)
    // that is pixel (12, 12), byte offset (12 * 16 + 12) * 4 = 816.
    const uint8_t* p = &pixels[((b.y0 + 4) * w + b.x0 + 4) * 4];
    EXPECT_NEAR(p[0], b.r, 8);
    EXPECT_NEAR(p[1], b.g, 8);
    EXPECT_NEAR(p[2], b.b, 8);
    EXPECT_EQ(p[3], 255) << "JPEG has no alpha: opaque";
  }
}

// One way for a load to fail. errorPart is a fragment that must turn up both in the request's
// error and in the log.
struct FailureCase {
  const char* name;
  // Writes whatever the case needs into the folder and returns the address to load.
  std::function<std::string(const TempDir&)> prepare;
  const char* errorPart;
};

TEST_F(TextureLoaderTest, FailuresFinishWithAnErrorAndNoPicture) {
  const std::vector<FailureCase> cases = {
      {"truncated png",
       [](const TempDir& d) {
         std::vector<uint8_t> noise(64 * 64 * 4);
         for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 7919 % 251);
         auto png = test::EncodePng(64, 64, noise);
         // The first half still holds the PNG signature, so the file is recognised as a picture
         // and the failure has to come from decoding.
         png.resize(png.size() / 2);
         test::WriteBytes(d / "cut.png", png);
         return "file://" + (d / "cut.png").string();
       },
       "does not decode"},
      {"text file",
       [](const TempDir& d) {
         test::WriteText(d / "notes.png", "these are not pixels\n");
         return "file://" + (d / "notes.png").string();
       },
       "not a picture"},
      {"oversized header",
       [](const TempDir& d) {
         test::WriteBytes(d / "huge.png", test::PngClaiming(5000, 5000));
         return "file://" + (d / "huge.png").string();
       },
       "too large: 5000x5000"},
      {"empty file",
       [](const TempDir& d) {
         test::WriteBytes(d / "empty.png", {});
         return "file://" + (d / "empty.png").string();
       },
       "empty"},
      {"missing file",
       [](const TempDir& d) { return "file://" + (d / "nobody.png").string(); },
       "does not exist"},
      {"folder", [](const TempDir& d) { return "file://" + d.path().string(); },
       "not a regular file"},
      {"web address", [](const TempDir&) { return std::string("https://example.com/a.png"); },
       "not a local file"},
      {"other host", [](const TempDir&) { return std::string("file://server/share/a.png"); },
       "another host"},
      {"empty address", [](const TempDir&) { return std::string(); }, "empty picture address"},
  };
  World world;
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The world is shared by all cases, but the log is emptied for each one; otherwise a line from
    // an earlier case could satisfy the check, as "empty" occurs in more than one.
    Log::Clear();
    std::string address = c.prepare(dir);
    auto req = LoadTexture(world, address);
    // Holds even for addresses that can be refused without touching the disk: failures take the
    // same delayed path as results, so callers need to handle only one order of events.
    EXPECT_FALSE(req->done);
    EXPECT_TRUE(StepUntilDone(world, *req));
    EXPECT_FALSE(req->ok);
    EXPECT_EQ(req->texture, nullptr);
    EXPECT_NE(req->error.find(c.errorPart), std::string::npos) << req->error;
    EXPECT_TRUE(Log::Contains(LogLevel::Error, c.errorPart)) << "the failure is logged";
  }
  // The loader is still usable after all that.
  test::WriteBytes(dir / "fine.png", test::EncodePng(2, 2, Pattern(2, 2)));
  auto req = LoadTexture(world, "file://localhost" + (dir / "fine.png").string());
  ASSERT_TRUE(StepUntilDone(world, *req));
  EXPECT_TRUE(req->ok) << req->error;
}

TEST_F(TextureLoaderTest, ManyLoadsAllFinishInAnyOrderOfCompletion) {
  World world;
  std::vector<std::shared_ptr<TextureRequest>> reqs;
  // Each picture has its own width, 1 to 12, which is how a result delivered to the wrong request
  // would show up.
  for (int i = 0; i < 12; ++i) {
    auto name = "p" + std::to_string(i) + ".png";
    test::WriteBytes(dir / name, test::EncodePng(i + 1, 2, Pattern(i + 1, 2)));
    reqs.push_back(LoadTexture(world, (dir / name).string()));
  }
  for (int i = 0; i < 12; ++i) {
    // Requests are waited for in the order they were made, whatever order they finish in. Stepping
    // for one also delivers others that are ready, and those return immediately when their turn
    // comes.
    ASSERT_TRUE(StepUntilDone(world, *reqs[i]));
    ASSERT_TRUE(reqs[i]->ok) << reqs[i]->error;
    EXPECT_EQ(reqs[i]->texture->width(), i + 1) << "each request gets its own picture";
  }
  EXPECT_EQ(world.Module<TextureLoader>().Busy(), 0);
}

TEST_F(TextureLoaderTest, WorldGoesWhileLoadsAreInFlight) {
  // A 1024 x 1024 picture holds 4 MB of pixels, and sixteen loads of it are meant to keep the
  // workers occupied when the world is destroyed.
  std::vector<uint8_t> big(1024 * 1024 * 4);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 31 % 253);
  test::WriteBytes(dir / "big.png", test::EncodePng(1024, 1024, big));
  std::vector<std::shared_ptr<TextureRequest>> reqs;
  {
    World world;
    // No Step runs in this block. Results are handed over in World::Step, so even a picture that
    // finishes decoding early must leave its request untouched.
    for (int i = 0; i < 16; ++i) reqs.push_back(LoadTexture(world, (dir / "big.png").string()));
  }  // the destructor joins the workers; queued loads are dropped
  // The vector shares ownership of the requests, so they can still be read after the world has
  // gone.
  for (auto& r : reqs) {
    EXPECT_FALSE(r->done) << "nothing is written once the world is gone";
    EXPECT_EQ(r->texture, nullptr);
  }
}

// A component waiting for its picture in a routine, as game code does.
class PictureWaiter : public Component {
  KERB_COMPONENT(PictureWaiter)
 public:
  std::string address;
  std::shared_ptr<TextureRequest> request;
  int framesWaited = 0;
  bool resumed = false;
  // The request is kept in a member rather than a local so that the test can inspect it after the
  // routine has ended.
  Routine Fetch() {
    request = LoadTexture(world(), address);
    // The condition counts its own calls, so framesWaited is the number of times it was checked,
    // including the last check that lets the routine go on.
    co_await Until([this] {
      ++framesWaited;
      return request->done;
    });
    resumed = true;
  }
  void OnStart() override { StartRoutine(Fetch()); }
};
KERB_REGISTER_COMPONENT(PictureWaiter)

TEST_F(TextureLoaderTest, ARoutineWaitsForTheDoneFlag) {
  test::WriteBytes(dir / "r.png", test::EncodePng(3, 3, Pattern(3, 3)));
  World world;
  auto* waiter = world.CreateObject("waiter")->AddComponent<PictureWaiter>();
  // Set after AddComponent, so the routine must not start before the first Step; Fetch reads the
  // address as soon as OnStart runs.
  waiter->address = "file://" + (dir / "r.png").string();
  // StepUntilDone does not fit here: request is null until OnStart has run, and the test waits for
  // the routine to resume, not just for the picture.
  for (int i = 0; i < 500 && !waiter->resumed; ++i) {
    world.Step(1 / 60.f);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(waiter->resumed);
  ASSERT_TRUE(waiter->request->ok) << waiter->request->error;
  EXPECT_EQ(waiter->request->texture->width(), 3);
  EXPECT_GE(waiter->framesWaited, 1);
}

// ----- the synchronous pieces underneath -----

TEST(ImageFileTest, SizeLimitIsReadFromTheHeader) {
  // The limit applies to the number of pixels, not to either side. 4096 x 4096 and 16777216 x 1
  // both give exactly 16777216 and pass, while 4097 x 4096 gives 16781312 and does not. 65535 x
  // 65535 is 4294836225, more than a signed 32-bit product can hold.
  struct Case { uint32_t w, h; bool tooLarge; };
  const std::vector<Case> cases = {
      {5000, 5000, true}, {4097, 4096, true}, {4096, 4096, false}, {16777216, 1, false},
      {16777217, 1, true}, {65535, 65535, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    Result<Image> r = DecodeImage(test::PngClaiming(c.w, c.h), "claim.png");
    EXPECT_FALSE(r.ok()) << "the data holds one pixel, never a full picture";
    // Every case fails, so the reason is what matters: "too large" must appear exactly when the
    // claimed size is over the limit.
    EXPECT_EQ(r.error().find("too large") != std::string::npos, c.tooLarge) << r.error();
  }
}

TEST(ImageFileTest, DecodedPictureIsTopRowFirstAndTheTextureBottomRowFirst) {
  auto rgba = Pattern(4, 3);
  Result<Image> r = DecodeImage(test::EncodePng(4, 3, rgba), "mem.png");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->rgba, rgba);
  // Red sits in the top byte and alpha in the lowest. The first pixel is 0, 5, 200, 255, which
  // packs to 0x0005C8FF.
  EXPECT_EQ(r->PixelAt(0, 0), (uint32_t(rgba[0]) << 24) | (rgba[1] << 16) | (rgba[2] << 8) | rgba[3]);
  // Valid x runs from 0 to 3, so 4 is the first column outside; the answer is 0 and not the start
  // of the next row.
  EXPECT_EQ(r->PixelAt(4, 0), 0u);
  auto tex = ToTexture(r.value(), "mem");
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(TopRowFirst(*tex), rgba);
  EXPECT_EQ(ToTexture(Image{}, "nothing"), nullptr);
  // A 2 x 2 picture needs 16 bytes and has 3, so it must be turned down before any row is copied.
  EXPECT_EQ(ToTexture(Image{2, 2, {1, 2, 3}}, "short"), nullptr) << "fewer bytes than pixels";
}

TEST(ImageFileTest, FileAddresses) {
  struct Case { const char* address; bool ok; const char* path; };
  // The scheme is matched without regard to case, and spaces stay as they are. A colon after a
  // slash, as in "pics/a:b.png", belongs to the file name and does not make a scheme. Control
  // characters such as a newline are refused.
  const std::vector<Case> cases = {
      {"file:///mnt/sdcard/Plate/a.png", true, "/mnt/sdcard/Plate/a.png"},
      {"FILE:///x.png", true, "/x.png"},
      {"file://localhost/x.png", true, "/x.png"},
      {"/abs/pic.jpg", true, "/abs/pic.jpg"},
      {"rel/pic.jpg", true, "rel/pic.jpg"},
      {"pics/a:b.png", true, "pics/a:b.png"},
      {"file:///with space/a b.png", true, "/with space/a b.png"},
      {"file:/x.png", false, ""},
      {"file://host/x.png", false, ""},
      {"file://", false, ""},
      {"http://example.com/a.png", false, ""},
      {"content://media/1", false, ""},
      {"javascript:alert(1)", false, ""},
      {"file:///a\n.png", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // The path is compared only on success, since a failed Result has none to read; a refusal must
    // explain itself with some error text instead.
    Result<std::filesystem::path> f = ParseFileAddress(c.address);
    EXPECT_EQ(f.ok(), c.ok) << f.error();
    if (c.ok) EXPECT_EQ(f->string(), c.path);
    else EXPECT_FALSE(f.error().empty());
  }
}

}  // namespace
}  // namespace kerb
