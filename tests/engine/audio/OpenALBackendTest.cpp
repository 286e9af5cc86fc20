// Real output through OpenAL Soft: a device opens (the null driver where there is no sound
// card), the system picks it by itself or is forced silent, and, on a loopback device, real
// mixing puts a source at +x on the right channel and pitch 2 doubles its frequency.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "AudioTestSupport.h"
#include "engine/audio/OpenALBackend.h"

namespace kerb::test {
namespace {

// OpenAL reads its driver list once, at its first call, so this must come first. Without a
// sound card the null driver still gives a working device; a developer may pick another.
[[maybe_unused]] const int kNullDriver = setenv("ALSOFT_DRIVERS", "null", 0);

// Sets or clears an environment variable for one test and puts it back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class ScopedOutput {
 public:
  explicit ScopedOutput(AudioOutput o) : old_(AudioSystem::DefaultOutput()) { AudioSystem::SetDefaultOutput(o); }
  ~ScopedOutput() { AudioSystem::SetDefaultOutput(old_); }

 private:
  AudioOutput old_;
};

TEST(OpenALBackendTest, DeviceOpensAndPlaysWhatTheSourcesSay) {
  Result<std::unique_ptr<OpenALBackend>> opened = OpenALBackend::Open();
  if (!opened) GTEST_SKIP() << "no OpenAL output device here: " << opened.error();
  std::unique_ptr<OpenALBackend> al = std::move(opened).value();
  OpenALBackend* device = al.get();
  EXPECT_TRUE(device->HasDevice());
  EXPECT_EQ(device->Name(), "openal");

  World world;
  world.Module<AudioSystem>().UseBackend(std::move(al));
  AudioSource* s = MakeSource(world, SineClip(440, 2.0f, 22050));
  s->Play();
  world.Step(1 / 60.0f);
  ASSERT_NE(s->voice(), kNoVoice);
  EXPECT_TRUE(device->VoiceAudible(s->voice()));

  world.time().SetTimeScale(0);  // a paused game pauses the device's sound too
  world.Step(1 / 60.0f);
  EXPECT_FALSE(device->VoiceAudible(s->voice()));
  world.time().SetTimeScale(1);
  world.Step(1 / 60.0f);
  EXPECT_TRUE(device->VoiceAudible(s->voice()));

  s->Stop();
  EXPECT_FALSE(device->VoiceAudible(s->voice()));
}

TEST(OpenALBackendTest, SystemPicksTheDeviceByItselfUnlessToldToBeSilent) {
  {
    Result<std::unique_ptr<OpenALBackend>> opened = OpenALBackend::Open();
    if (!opened) GTEST_SKIP() << "no OpenAL output device here: " << opened.error();
  }
  ScopedOutput automatic(AudioOutput::Auto);
  struct Case {
    const char* env;
    const char* backend;
    const char* logLine;
  };
  const std::vector<Case> cases = {
      {nullptr, "openal", "Audio: OpenAL output on"},
      {"silent", "silent", "Audio: silent output (KERBSIDE_AUDIO=silent)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env ? c.env : "unset");
    ScopedEnv env("KERBSIDE_AUDIO", c.env);
    Log::Clear();
    World world;
    AudioSystem& audio = world.Module<AudioSystem>();
    EXPECT_EQ(audio.backendName(), c.backend);
    EXPECT_TRUE(Log::Contains(LogLevel::Info, c.logLine));
  }
  ScopedOutput silent(AudioOutput::Silent);
  World world;
  EXPECT_EQ(world.Module<AudioSystem>().backendName(), "silent");
}

// Mixed stereo frames of one source, rendered through the whole engine path.
struct Mix {
  std::vector<float> left, right;
};

class LoopbackTest : public testing::Test {
 protected:
  static constexpr int kRate = 44100;

  void SetUp() override {
    Result<std::unique_ptr<OpenALBackend>> opened = OpenALBackend::OpenLoopback(kRate);
    if (!opened) GTEST_SKIP() << "no loopback mixing here: " << opened.error();
    std::unique_ptr<OpenALBackend> al = std::move(opened).value();
    device_ = al.get();
    world_.Module<AudioSystem>().UseBackend(std::move(al));
    world_.CreateObject("Camera")->AddComponent<AudioListener>();
  }

  // Lets the system hand the state over, then mixes `frames` after a settling stretch
  // (the mixer ramps gains in over its first samples).
  Mix Render(int frames) {
    world_.Step(1 / 60.0f);
    std::vector<float> buf(size_t(frames + 4096) * 2);
    device_->Render(buf.data(), frames + 4096);
    Mix m;
    for (int i = 4096; i < frames + 4096; ++i) {
      m.left.push_back(buf[size_t(i) * 2]);
      m.right.push_back(buf[size_t(i) * 2 + 1]);
    }
    return m;
  }

  static double Rms(const std::vector<float>& s) {
    double e = 0;
    for (float v : s) e += double(v) * v;
    return std::sqrt(e / double(s.size()));
  }
  // Frequency from rising zero crossings.
  static double Frequency(const std::vector<float>& s) {
    int rising = 0;
    for (size_t i = 1; i < s.size(); ++i)
      if (s[i - 1] < 0 && s[i] >= 0) ++rising;
    return rising * double(kRate) / double(s.size());
  }

  World world_;
  OpenALBackend* device_ = nullptr;
};

TEST_F(LoopbackTest, SourcePlacementPansBetweenChannels) {
  struct Case {
    const char* name;
    Vec3 position;
    float blend;
    int louder;  // +1 right, -1 left, 0 even
  };
  const std::vector<Case> cases = {
      {"3D at +x", {5, 0, 0}, 1.0f, +1},
      {"3D at -x", {-5, 0, 0}, 1.0f, -1},
      {"3D straight ahead", {0, 0, 5}, 1.0f, 0},
      {"2D at +x stays centred", {5, 0, 0}, 0.0f, 0},
  };
  AudioSource* s = MakeSource(world_, SineClip(440, 1.0f, kRate));
  s->loop = true;
  s->minDistance = 10;  // inside it: full volume, so only the direction differs
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s->transform().SetPosition(c.position);
    s->spatialBlend = c.blend;
    s->Play();
    Mix m = Render(8192);
    double l = Rms(m.left), r = Rms(m.right);
    EXPECT_GT(l + r, 0.01) << "nothing was mixed";
    if (l + r <= 0.01) continue;
    if (c.louder > 0) {
      EXPECT_GT(r, 2 * l);
    } else if (c.louder < 0) {
      EXPECT_GT(l, 2 * r);
    } else {
      EXPECT_NEAR(l / r, 1.0, 0.05);
    }
    s->Stop();
  }
}

TEST_F(LoopbackTest, PitchTwoDoublesTheMixedFrequency) {
  AudioSource* s = MakeSource(world_, SineClip(440, 1.0f, kRate), {5, 0, 0});
  s->loop = true;
  s->spatialBlend = 1.0f;
  s->minDistance = 10;
  s->Play();
  double base = Frequency(Render(kRate / 2).right);
  EXPECT_NEAR(base, 440, 10);
  s->pitch = 2.0f;
  double doubled = Frequency(Render(kRate / 2).right);
  EXPECT_NEAR(doubled / base, 2.0, 0.05);
}

TEST_F(LoopbackTest, OneShotVolumeFactorsAboveOneAmplify) {
  AudioSource* s = MakeSource(world_, nullptr);
  s->volume = 0.2f;
  AudioClipPtr tone = SineClip(440, 1.0f, kRate);
  s->PlayOneShot(tone, 1.0f);
  double single = Rms(Render(4096).left);
  ASSERT_GT(single, 0.01);
  s->Stop();
  s->PlayOneShot(tone, 2.0f);
  EXPECT_NEAR(Rms(Render(4096).left) / single, 2.0, 0.1);
}

TEST_F(LoopbackTest, VolumeMuteAndEndOfClipReachTheMix) {
  AudioSource* s = MakeSource(world_, SineClip(440, 0.5f, kRate));
  s->Play();
  double full = Rms(Render(4096).left);
  ASSERT_GT(full, 0.05);
  s->volume = 0.25f;
  EXPECT_NEAR(Rms(Render(4096).left) / full, 0.25, 0.03);
  s->mute = true;
  EXPECT_LT(Rms(Render(4096).left), 1e-4);
  s->mute = false;
  for (int i = 0; i < 40; ++i) world_.Step(1 / 60.0f);  // past the clip's end in game time
  EXPECT_FALSE(s->isPlaying());
  EXPECT_LT(Rms(Render(4096).left), 1e-4);
}

// The world's options name the output; the device opens with the first sound, not with the world.
TEST(OpenALBackendTest, TheWorldsOptionsChooseTheOutputAndItOpensWithTheFirstSound) {
  ScopedOutput automatic(AudioOutput::Auto);
  ScopedEnv env("KERBSIDE_AUDIO", nullptr);
  Log::Clear();
  WorldOptions options;
  options.audio = AudioOutput::Silent;
  World world(options);
  world.Step(0.1f);
  EXPECT_FALSE(Log::Contains("Audio:")) << "nothing sounded yet, nothing opened";
  EXPECT_EQ(world.Module<AudioSystem>().backendName(), "silent") << "the options chose it, not the environment";
  // The option and KERBSIDE_AUDIO are one setting, named alike in the log (and so in reports).
  EXPECT_TRUE(Log::Contains(LogLevel::Info, "Audio: silent output (KERBSIDE_AUDIO=silent)"));
  Log::Clear();
}

}  // namespace
}  // namespace kerb::test
