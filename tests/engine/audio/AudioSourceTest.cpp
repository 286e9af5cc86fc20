// AudioSource on the silent backend: playback ending in game time, pitch, loops, stop, pause,
// one-shots, the game's time scale and pause, placement around the listener.
#include <gtest/gtest.h>

#include "AudioTestSupport.h"

namespace kerb::test {
namespace {

// Sound tests never touch a device unless they ask for one.
[[maybe_unused]] const bool kSilentByDefault = (AudioSystem::SetDefaultOutput(AudioOutput::Silent), true);

// A clip that does not loop is over once frames x 0.1 s x timeScale x pitch reaches its 1 s.
struct PlaybackCase {
  const char* name;
  float pitch;
  bool loop;
  float timeScale;
  int frames;  // of 0.1 s each, after Play on a 1 s clip
  bool playing;
};

TEST(AudioSourceTest, PlaybackEndsAfterLengthOverPitchInGameTime) {
  // Cases come in pairs on either side of the end: at pitch 0.5, 19 frames reach 0.95 s of the
  // clip and still play, while 20 reach 1.0 s and stop.
  const std::vector<PlaybackCase> cases = {
      {"pitch 1, just before the end", 1.0f, false, 1.0f, 9, true},
      {"pitch 1, at its length", 1.0f, false, 1.0f, 10, false},
      {"pitch 2, before half the length", 2.0f, false, 1.0f, 4, true},
      {"pitch 2, at half the length", 2.0f, false, 1.0f, 5, false},
      {"pitch 0.5, before twice the length", 0.5f, false, 1.0f, 19, true},
      {"pitch 0.5, at twice the length", 0.5f, false, 1.0f, 20, false},
      {"looping, ten lengths later", 1.0f, true, 1.0f, 100, true},
      {"time scale 0 holds it", 1.0f, false, 0.0f, 100, true},
      {"time scale 0.5, before two seconds", 1.0f, false, 0.5f, 19, true},
      {"time scale 0.5, at two seconds", 1.0f, false, 0.5f, 20, false},
      {"pitch 0 holds it", 0.0f, false, 1.0f, 50, true},
  };
  for (const PlaybackCase& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    world.time().SetTimeScale(c.timeScale);
    AudioSource* s = MakeSource(world, SineClip(440, 1.0f));
    s->pitch = c.pitch;
    s->loop = c.loop;
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    for (int i = 0; i < c.frames; ++i) world.Step(0.1f);
    EXPECT_EQ(s->isPlaying(), c.playing);
    // With time scale 0 the source still counts as playing but its voice is held and not audible.
    // At pitch 0 the voice stands still yet does count as audible.
    EXPECT_EQ(Silent(world).audibleCount(), c.playing && c.timeScale > 0 ? 1u : 0u);
    // Holds for each case: a looping clip wraps before its length, and one that has ended no
    // longer reports its end position.
    EXPECT_LT(s->time(), 1.0f);
  }
}

TEST(AudioSourceTest, TimeTracksClipPositionAndLoopsWrap) {
  World world;
  AudioSource* s = MakeSource(world, SineClip(440, 1.0f));
  s->loop = true;
  s->pitch = 1.5f;
  s->Play();
  for (int i = 0; i < 3; ++i) world.Step(0.1f);
  // The position moves at the source's pitch: 3 x 0.1 s x 1.5 = 0.45 s.
  EXPECT_NEAR(s->time(), 0.45f, 1e-4);
  for (int i = 0; i < 5; ++i) world.Step(0.1f);  // 1.2 s into a 1 s loop
  EXPECT_NEAR(s->time(), 0.2f, 1e-4);
  EXPECT_TRUE(s->isPlaying());
}

TEST(AudioSourceTest, StopEndsClipAndOneShotsAndFreesBackendVoices) {
  World world;
  AudioSource* s = MakeSource(world, SineClip(440, 1.0f));
  s->loop = true;
  s->Play();
  s->PlayOneShot(SineClip(660, 2.0f), 0.5f);
  world.Step(0.1f);
  // The looping clip and the one-shot each have a voice of their own.
  EXPECT_EQ(Silent(world).audibleCount(), 2u);
  // The source's own state changes at once, before another frame; the backend's voices are counted
  // after the next step.
  s->Stop();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->oneShotsPlaying(), 0);
  EXPECT_FLOAT_EQ(s->time(), 0.0f);
  world.Step(0.1f);
  EXPECT_EQ(Silent(world).audibleCount(), 0u);
  // Playing again starts from the top.
  s->Play();
  world.Step(0.1f);
  // 0.1 s had played before the stop, so resuming where it left off would give 0.2 here.
  EXPECT_NEAR(s->time(), 0.1f, 1e-5);
}

TEST(AudioSourceTest, PlayRestartsAPlayingClip) {
  World world;
  AudioSource* s = MakeSource(world, SineClip(440, 1.0f));
  s->Play();
  for (int i = 0; i < 7; ++i) world.Step(0.1f);
  // Without the restart, 0.7 s + 0.7 s would run past the 1 s clip and it would have ended.
  s->Play();
  for (int i = 0; i < 7; ++i) world.Step(0.1f);
  EXPECT_TRUE(s->isPlaying());  // 0.7 s into the restarted clip
  EXPECT_NEAR(s->time(), 0.7f, 1e-4);
  // The restart reuses the same voice, so its count of starts is 2 where a new voice would have 1.
  EXPECT_EQ(Silent(world).Find(s->voice())->starts, 2);
}

TEST(AudioSourceTest, OneShotsCarryTheirVolumeFactorAndEndOnTheirOwn) {
  World world;
  // No clip at all, which separates the two questions: isPlaying also counts one-shots,
  // clipPlaying looks at the clip alone.
  AudioSource* s = MakeSource(world, nullptr);
  s->volume = 0.5f;
  s->PlayOneShot(SineClip(300, 0.5f), 0.6f);
  s->PlayOneShot(SineClip(500, 1.0f), 2.0f);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_FALSE(s->clipPlaying());
  world.Step(0.1f);
  ASSERT_EQ(s->oneShotsPlaying(), 2);

  std::vector<float> gains;
  for (auto& [id, v] : Silent(world).voices()) gains.push_back(v.state.gain);
  ASSERT_EQ(gains.size(), 2u);
  // Sorted so that the checks do not depend on the order in which the backend lists its voices.
  std::sort(gains.begin(), gains.end());
  EXPECT_NEAR(gains[0], 0.3f, 1e-5);  // 0.5 x 0.6
  EXPECT_NEAR(gains[1], 1.0f, 1e-5);  // 0.5 x 2

  for (int i = 0; i < 4; ++i) world.Step(0.1f);  // 0.5 s: the short one is over
  EXPECT_EQ(s->oneShotsPlaying(), 1);
  EXPECT_EQ(Silent(world).voiceCount(), 1u);
  // Ten frames in all, which is the full 1 s of the longer one-shot; its voice is released too.
  for (int i = 0; i < 5; ++i) world.Step(0.1f);
  EXPECT_EQ(s->oneShotsPlaying(), 0);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(Silent(world).voiceCount(), 0u);
}

TEST(AudioSourceTest, OneShotsFollowPitchAndTimeScale) {
  World world;
  AudioSource* s = MakeSource(world, nullptr);
  // At pitch 2 the 1 s sound lasts 0.5 s, five running frames. The 30 frames at time scale 0 must
  // not use up any of it.
  s->pitch = 2.0f;
  s->PlayOneShot(SineClip(300, 1.0f));
  world.time().SetTimeScale(0.0f);
  for (int i = 0; i < 30; ++i) world.Step(0.1f);
  EXPECT_EQ(s->oneShotsPlaying(), 1);
  world.time().SetTimeScale(1.0f);
  for (int i = 0; i < 4; ++i) world.Step(0.1f);
  EXPECT_EQ(s->oneShotsPlaying(), 1);
  world.Step(0.1f);
  EXPECT_EQ(s->oneShotsPlaying(), 0);
}

TEST(AudioSourceTest, PausedGameHoldsSoundsOnTheBackend) {
  World world;
  AudioSource* s = MakeSource(world, SineClip(440, 1.0f));
  s->Play();
  world.Step(0.1f);
  // The same id is looked up after each hold, so a pause has to keep the voice and not drop it for
  // a new one.
  const VoiceId v = s->voice();
  EXPECT_FALSE(Silent(world).Find(v)->state.paused);

  // One way of holding the sound; set(true) starts the hold and set(false) ends it.
  struct Hold {
    const char* name;
    std::function<void(bool)> set;
  };
  AudioSystem& audio = world.Module<AudioSystem>();
  const std::vector<Hold> holds = {
      {"time scale 0", [&](bool on) { world.time().SetTimeScale(on ? 0.0f : 1.0f); }},
      {"global pause", [&](bool on) { AudioListener::SetPause(world, on); }},
      {"source pause", [&](bool on) { on ? s->Pause() : s->UnPause(); }},
  };
  for (const Hold& h : holds) {
    SCOPED_TRACE(h.name);
    // Each round begins where the last one stopped and adds a single running frame, so the
    // position goes from 0.1 s to 0.4 s over the three.
    float before = s->time();
    h.set(true);
    for (int i = 0; i < 20; ++i) world.Step(0.1f);
    EXPECT_FLOAT_EQ(s->time(), before);
    EXPECT_TRUE(Silent(world).Find(v)->state.paused);
    h.set(false);
    world.Step(0.1f);
    EXPECT_NEAR(s->time(), before + 0.1f, 1e-5);
    EXPECT_FALSE(Silent(world).Find(v)->state.paused);
    EXPECT_TRUE(s->isPlaying());
  }
  EXPECT_FALSE(audio.paused());
  // 0.4 s have played: six more frames end it.
  for (int i = 0; i < 5; ++i) world.Step(0.1f);
  EXPECT_TRUE(s->isPlaying());
  world.Step(0.1f);
  EXPECT_FALSE(s->isPlaying());
}

TEST(AudioSourceTest, PausedSourceIsNotPlayingUntilUnpaused) {
  World world;
  AudioSource* s = MakeSource(world, SineClip(440, 1.0f));
  s->Play();
  s->Pause();
  EXPECT_TRUE(s->isPaused());
  EXPECT_FALSE(s->isPlaying());
  s->UnPause();
  EXPECT_TRUE(s->isPlaying());
  // Pausing a silent source leaves it plain stopped.
  s->Stop();
  s->Pause();
  EXPECT_FALSE(s->isPaused());
}

TEST(AudioSourceTest, DisabledSourceRefusesToPlayAndDisablingStopsIt) {
  World world;
  AudioSource* s = MakeSource(world, SineClip(440, 1.0f));
  s->loop = true;
  s->Play();
  world.Step(0.1f);
  s->SetEnabled(false);
  EXPECT_FALSE(s->isPlaying());
  // Checked without a step in between: disabling releases the voices at once, not in the next
  // frame.
  EXPECT_EQ(Silent(world).voiceCount(), 0u);

  // Clears earlier messages so that the warning found below comes from these two calls.
  Log::Clear();
  s->Play();
  s->PlayOneShot(SineClip(300, 0.2f));
  EXPECT_FALSE(s->isPlaying());
  EXPECT_TRUE(Log::Contains(LogLevel::Warning, "cannot play a disabled audio source"));

  s->gameObject().SetActive(true);
  s->SetEnabled(true);
  s->playOnAwake = false;
  s->Play();
  EXPECT_TRUE(s->isPlaying());
  // Deactivating the object has to stop the sound just as disabling the component does.
  s->gameObject().SetActive(false);
  EXPECT_FALSE(s->isPlaying());
}

TEST(AudioSourceTest, PlayOnAwakeStartsWhenEnabledAndNotWithoutClip) {
  World world;
  GameObject* o = world.CreateObject("Ambient");
  // Deactivated before the component is added, which leaves time to set the clip before play on
  // awake takes effect.
  o->SetActive(false);
  auto* s = o->AddComponent<AudioSource>();
  s->clip = SineClip(100, 1.0f);
  s->loop = true;
  EXPECT_FALSE(s->isPlaying());
  o->SetActive(true);
  EXPECT_TRUE(s->isPlaying());

  auto* empty = world.CreateObject("Empty")->AddComponent<AudioSource>();
  EXPECT_FALSE(empty->isPlaying());
  empty->Play();
  EXPECT_FALSE(empty->isPlaying());
  // Play without a clip leaves one-shots alone.
  empty->PlayOneShot(SineClip(300, 1.0f));
  empty->Play();
  EXPECT_EQ(empty->oneShotsPlaying(), 1);
  EXPECT_FALSE(empty->clipPlaying());
}

// A clip voice and a one-shot voice must both go with the object. The audio system must also drop
// the source from its list, or it would go on holding a pointer to a destroyed component.
TEST(AudioSourceTest, DestroyedObjectReleasesItsVoices) {
  World world;
  AudioSource* s = MakeSource(world, SineClip(440, 1.0f));
  s->Play();
  s->PlayOneShot(SineClip(300, 1.0f));
  world.Step(0.1f);
  EXPECT_EQ(Silent(world).voiceCount(), 2u);
  world.Destroy(&s->gameObject());
  world.Step(0.1f);
  EXPECT_EQ(Silent(world).voiceCount(), 0u);
  EXPECT_TRUE(world.Module<AudioSystem>().sources().empty());
}

// Plays its source from inside a frame, like game components do.
class PlayOnStart : public Component {
  KERB_COMPONENT(PlayOnStart)
 public:
  // Needs an AudioSource on the same object: the result is used without a null check.
  void OnStart() override { GetComponent<AudioSource>()->Play(); }
};
KERB_REGISTER_COMPONENT(PlayOnStart)

TEST(AudioSourceTest, PlayDuringAFrameCountsFromTheNextFrame) {
  // The frame that starts the sound adds nothing to its position, so the 0.5 s clip needs five
  // more: after four it is at 0.4 s, and the fifth ends it.
  World world;
  AudioSource* s = MakeSource(world, SineClip(440, 0.5f));
  s->gameObject().AddComponent<PlayOnStart>();
  world.Step(0.1f);  // started in this frame's OnStart
  EXPECT_FLOAT_EQ(s->time(), 0.0f);
  for (int i = 0; i < 4; ++i) world.Step(0.1f);
  EXPECT_TRUE(s->isPlaying());
  world.Step(0.1f);
  EXPECT_FALSE(s->isPlaying());
}

TEST(AudioSourceTest, SetTimeSeeksAndRestartsTheVoiceThere) {
  World world;
  AudioSource* s = MakeSource(world, SineClip(440, 1.0f));
  // Sought before Play, and Play keeps that position; only a clip already playing is sent back to
  // its start.
  s->SetTime(0.75f);
  s->Play();
  world.Step(0.1f);
  EXPECT_NEAR(s->time(), 0.85f, 1e-5);
  // Played between frames: the next frame's time has passed when the voice starts.
  EXPECT_NEAR(Silent(world).Find(s->voice())->startOffset, 0.85, 1e-5);
  // A seek while playing restarts the voice at the new place, again with the next frame's time
  // added: 0.2 + 0.1 = 0.3.
  s->SetTime(0.2f);
  world.Step(0.1f);
  EXPECT_NEAR(Silent(world).Find(s->voice())->startOffset, 0.3, 1e-5);
  s->SetTime(5.0f);  // past the end: clamped to the length, so it ends at once
  world.Step(0.1f);
  EXPECT_FALSE(s->isPlaying());
}

struct PlaceCase {
  const char* name;
  Vec3 source;
  float blend;
  float listenerYaw;  // degrees about up
  float gain;
  Vec3 direction;  // in the listener's axes
};

TEST(AudioSourceTest, GainAndDirectionFollowDistanceBlendAndListener) {
  // With distances 2 and 20 the gain is 2 / distance: 0.25 at 8 m, and 0.1 from 20 m on. Half
  // blend averages the flat gain 1 with 0.25 to 0.625, and its direction lies midway between
  // straight ahead and the right, hence 0.7071 twice.
  const std::vector<PlaceCase> cases = {
      {"2D ignores distance", {100, 0, 0}, 0.0f, 0, 1.0f, {0, 0, 1}},
      {"3D inside min distance", {0.5f, 0, 0}, 1.0f, 0, 1.0f, {1, 0, 0}},
      {"3D at 8 m right", {8, 0, 0}, 1.0f, 0, 0.25f, {1, 0, 0}},
      {"3D beyond max distance", {0, 0, -100}, 1.0f, 0, 0.1f, {0, 0, -1}},
      {"half blend at 8 m", {8, 0, 0}, 0.5f, 0, 0.625f, {0.70710678f, 0, 0.70710678f}},
      {"listener turned right faces it", {8, 0, 0}, 1.0f, 90, 0.25f, {0, 0, 1}},
      {"listener turned left has it behind", {8, 0, 0}, 1.0f, -90, 0.25f, {0, 0, -1}},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    GameObject* ears = world.CreateObject("Camera");
    ears->AddComponent<AudioListener>();
    // Directions are relative to the listener: turned by 90 degrees it faces +x, so a source at +x
    // comes out straight ahead, while the gain stays the same.
    ears->transform().SetEulerAngles({0, c.listenerYaw, 0});
    AudioSource* s = MakeSource(world, SineClip(440, 1.0f), c.source);
    s->spatialBlend = c.blend;
    s->minDistance = 2.0f;
    s->maxDistance = 20.0f;
    s->loop = true;
    s->Play();
    world.Step(0.1f);
    const VoiceState& st = Silent(world).Find(s->voice())->state;
    EXPECT_NEAR(st.gain, c.gain, 1e-4);
    EXPECT_NEAR(st.direction.x, c.direction.x, 1e-4);
    EXPECT_NEAR(st.direction.y, c.direction.y, 1e-4);
    EXPECT_NEAR(st.direction.z, c.direction.z, 1e-4);
  }
}

TEST(AudioSourceTest, PositionFollowsTheMovingObject) {
  World world;
  world.CreateObject("Camera")->AddComponent<AudioListener>();
  AudioSource* s = MakeSource(world, SineClip(440, 1.0f), {4, 0, 0});
  s->spatialBlend = 1.0f;
  s->loop = true;
  s->Play();
  world.Step(0.1f);
  // With the distances left at their defaults the gain is 1 / distance: 0.25 at 4 m, then 0.5 once
  // the object has moved to 2 m on the other side.
  EXPECT_NEAR(s->lastState().gain, 0.25f, 1e-5);
  s->transform().SetPosition({-2, 0, 0});
  world.Step(0.1f);
  EXPECT_NEAR(s->lastState().gain, 0.5f, 1e-5);
  EXPECT_NEAR(s->lastState().direction.x, -1.0f, 1e-5);
}

TEST(AudioSourceTest, MuteAndGlobalVolumeScaleGainButKeepPlaying) {
  World world;
  AudioSource* s = MakeSource(world, SineClip(440, 1.0f));
  s->volume = 0.8f;
  s->loop = true;
  s->Play();
  AudioListener::SetVolume(world, 0.5f);
  world.Step(0.1f);
  // The source's 0.8 times the global 0.5.
  EXPECT_NEAR(s->lastState().gain, 0.4f, 1e-5);
  EXPECT_FLOAT_EQ(AudioListener::Volume(world), 0.5f);
  // Mute only takes the gain to 0; the source keeps playing, so unmuting does not start the clip
  // again.
  s->mute = true;
  world.Step(0.1f);
  EXPECT_FLOAT_EQ(s->lastState().gain, 0.0f);
  EXPECT_TRUE(s->isPlaying());
  AudioListener::SetVolume(world, 7.0f);  // clamped to full volume
  EXPECT_FLOAT_EQ(AudioListener::Volume(world), 1.0f);
}

TEST(AudioSourceTest, SwitchingBackendsCarriesPlayingSoundsOver) {
  World world;
  AudioSource* s = MakeSource(world, SineClip(440, 1.0f));
  s->Play();
  for (int i = 0; i < 3; ++i) world.Step(0.1f);
  // The old backend goes away with its voices. The playing source therefore has to open a voice on
  // the new one, and the test asks for both the backend and the voice id afresh below.
  world.Module<AudioSystem>().UseBackend(std::make_unique<SilentBackend>());
  world.Step(0.1f);
  const SilentBackend::Voice* v = Silent(world).Find(s->voice());
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->playing);
  // Three frames on the old backend plus the one after the switch: the sound carries on at 0.4 s
  // and does not start over.
  EXPECT_NEAR(v->startOffset, 0.4, 1e-5);
}

TEST(AudioSourceTest, TemplateCopiesShareTheClipAndPlayOnAwake) {
  World world;
  GameObject* original = world.CreateObject("Horn");
  auto* s = original->AddComponent<AudioSource>();
  s->clip = ClipGenerator::Horn();
  // Switched off before copying, because the copy takes over the setting and would otherwise start
  // by itself.
  s->playOnAwake = false;
  s->volume = 0.3f;
  GameObject* copy = world.Instantiate(*original);
  auto* c = copy->GetComponent<AudioSource>();
  ASSERT_NE(c, nullptr);
  // The same clip object, not an equal one: copying a source does not duplicate its samples.
  EXPECT_EQ(c->clip, s->clip);
  EXPECT_FLOAT_EQ(c->volume, 0.3f);
  EXPECT_FALSE(c->isPlaying());
  c->Play();
  EXPECT_TRUE(c->isPlaying());
  // Only the clip is shared; each source keeps its own playback state.
  EXPECT_FALSE(s->isPlaying());
}

}  // namespace
}  // namespace kerb::test
