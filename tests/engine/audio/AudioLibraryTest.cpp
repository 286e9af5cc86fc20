// Clips named in scene files: generated ones, WAV files of the content folder, one load per
// name, and clear scene-load errors for names that lead nowhere.
#include <gtest/gtest.h>

#include <filesystem>

#include "AudioTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

#include "engine/base/Json.h"

namespace kerb::test {
namespace {

namespace fs = std::filesystem;

// A content folder of the test's own with one sound in it.
class AudioLibraryTest : public testing::Test {
 protected:
  // broken.wav has the right extension but holds text, so it gets past the check of the name and
  // fails in the WAV reader.
  void SetUp() override {
    fs::create_directories(dir_ / "sounds");
    AudioClipPtr beep = SineClip(880, 0.25f, 16000);
    WriteBytes(dir_ / "sounds" / "beep.wav", beep->EncodeWav16());
    WriteText(dir_ / "sounds" / "broken.wav", "this is no sound");
  }

  WorldOptions Options() const {
    WorldOptions o;
    o.contentDir = dir_;
    return o;
  }

  // clipJson is pasted in as it is, so it must be a complete JSON value: a name brings its own
  // quotes, while null and 12 go in bare.
  static std::string Scene(const std::string& clipJson, bool loop = true) {
    return R"({"objects":[{"name":"Speaker","components":[{"type":"AudioSource","fields":{"clip":)" + clipJson +
           R"(,"loop":)" + (loop ? "true" : "false") + R"(,"volume":0.5,"pitch":1.25,"spatialBlend":1,"minDistance":3,"maxDistance":40}}]}]})";
  }

  // Declared before dir_, which refers to its path and would otherwise be bound before the path
  // exists.
  TempDir temp_{"audio-content"};
  const fs::path& dir_ = temp_.path();
};

TEST_F(AudioLibraryTest, SceneFieldsLoadGeneratedAndFileClipsAndPlayOnAwake) {
  struct Case {
    const char* clip;
    int sampleRate;
    float length;
  };
  const std::vector<Case> cases = {
      {R"("gen:horn")", ClipGenerator::kSampleRate, 0.7f},
      {R"("sounds/beep.wav")", 16000, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    World world(Options());
    Result<void> r = world.LoadSceneJson("Sound", Scene(c.clip));
    EXPECT_TRUE(r.ok()) << r.error();
    // The object is looked up only after a successful load, since Find gives null for a missing
    // one and the result is dereferenced.
    auto* s = r.ok() ? world.Find("Speaker")->GetComponent<AudioSource>() : nullptr;
    EXPECT_TRUE(s && s->clip) << "no speaker with a clip";
    if (!s || !s->clip) continue;
    EXPECT_EQ(s->clip->sampleRate(), c.sampleRate);
    EXPECT_NEAR(s->clip->length(), c.length, 1e-4);
    EXPECT_FLOAT_EQ(s->volume, 0.5f);
    EXPECT_FLOAT_EQ(s->pitch, 1.25f);
    EXPECT_FLOAT_EQ(s->spatialBlend, 1.0f);
    EXPECT_FLOAT_EQ(s->minDistance, 3.0f);
    EXPECT_FLOAT_EQ(s->maxDistance, 40.0f);
    EXPECT_TRUE(s->loop);
    EXPECT_TRUE(s->isPlaying());  // play on awake is on by default
  }
}

TEST_F(AudioLibraryTest, EachNameIsMadeOncePerWorld) {
  World world(Options());
  AudioLibrary& lib = world.Module<AudioLibrary>();
  AudioClipPtr a = lib.Get("gen:engine");
  AudioClipPtr b = lib.Get("gen:engine");
  AudioClipPtr f1 = lib.Get("sounds/beep.wav");
  AudioClipPtr f2 = lib.Get("sounds/beep.wav");
  ASSERT_NE(a, nullptr);
  // Compares pointers, not contents: both calls must hand out the very same clip.
  EXPECT_EQ(a, b);
  ASSERT_NE(f1, nullptr);
  EXPECT_EQ(f1, f2);
  // Four calls with two names leave two entries; a repeated name adds none.
  EXPECT_EQ(lib.size(), 2u);
  // A name with neither "gen:" nor a .wav ending, which Get can find only because it was added by
  // hand.
  lib.Add("custom", SineClip(100, 0.1f));
  EXPECT_NE(lib.Get("custom"), nullptr);

  // Another world reads its own copy.
  World other(Options());
  // The first clip is still held by a, so its address cannot have been reused and different
  // pointers do mean different clips.
  EXPECT_NE(other.Module<AudioLibrary>().Get("gen:engine"), a);
}

TEST_F(AudioLibraryTest, EmptyOrNullClipMeansNoClip) {
  // JSON null and the empty string are both valid ways to say "no clip": the load succeeds and
  // nothing plays.
  for (const char* clip : {"null", R"("")"}) {
    SCOPED_TRACE(clip);
    World world(Options());
    Result<void> r = world.LoadSceneJson("Sound", Scene(clip));
    // An ASSERT here, unlike in the loop above: the lines below use the speaker without a null
    // check.
    ASSERT_TRUE(r.ok()) << r.error();
    auto* s = world.Find("Speaker")->GetComponent<AudioSource>();
    EXPECT_EQ(s->clip, nullptr);
    EXPECT_FALSE(s->isPlaying());
  }
}

TEST_F(AudioLibraryTest, BadClipNamesFailTheSceneLoadNamingTheField) {
  struct Case {
    const char* clip;
    const char* error;
  };
  // The two paths outside the folder end in .wav, so it is the location and not the extension that
  // gets them refused. The bare 12 tests the type of the value before any name is looked at.
  const std::vector<Case> cases = {
      {R"("gen:kazoo")", "unknown generated sound 'gen:kazoo' (one of: gen:alarm"},
      {R"("sounds/missing.wav")", "cannot be read"},
      {R"("sounds/broken.wav")", "not a WAV file"},
      {R"("../outside.wav")", "must be a path inside the content folder"},
      {R"("/etc/passwd.wav")", "must be a path inside the content folder"},
      {R"("sounds/beep.mp3")", "is not a .wav file"},
      {"12", "expected a sound name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    World world(Options());
    Result<void> r = world.LoadSceneJson("Sound", Scene(c.clip));
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    EXPECT_NE(r.error().find("clip"), std::string::npos) << r.error();  // the field is named
    // A failed load must not leave a half-built scene behind.
    EXPECT_EQ(world.Find("Speaker"), nullptr);
  }
}

TEST_F(AudioLibraryTest, GetLogsWhatIsWrong) {
  World world(Options());
  // The log is shared by the whole process; without clearing it, a message from an earlier test
  // could satisfy the check.
  Log::Clear();
  EXPECT_EQ(world.Module<AudioLibrary>().Get("gen:nothing"), nullptr);
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "unknown generated sound 'gen:nothing'"));
}

}  // namespace
}  // namespace kerb::test
