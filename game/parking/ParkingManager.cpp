// The parking level manager.
#include "game/parking/ParkingManager.h"

#include "engine/store/ProgressStore.h"
#include <cmath>

#include "game/parking/LevelUtil.h"
#include "game/state/Interstitials.h"
#include "game/state/Keys.h"
#include "game/state/Saturating.h"

namespace kerb {

// Polls six flags each frame and turns an unbroken stay in the parking place into a scored finish.
// OnFrame starts CheckTimeToFinisheD on the first frame in place and stops it when a flag drops,
// while endTime drives only the number on screen. The finish gathers coins, best time and unlock
// into one list of store writes before it touches the screens. TimeFailed and Remove are the other
// ends. Each end sets a flag that LevelOver reads, and from then on OnFrame does nothing.
KERB_REGISTER_COMPONENT(ParkingManager)

void ParkingManager::Reflect(ClassBuilder<ParkingManager>& c) {
  c.Field("t1", &ParkingManager::t1)
      .Field("t2", &ParkingManager::t2)
      .Field("t3", &ParkingManager::t3)
      .Field("t0", &ParkingManager::t0)
      .Field("tFront", &ParkingManager::tFront)
      .Field("tBack", &ParkingManager::tBack)
      .Field("FinishMenu", &ParkingManager::FinishMenu)
      .Field("TimerCountMen", &ParkingManager::TimerCountMen)
      .Field("Controller", &ParkingManager::Controller)
      .Field("FailedMenu", &ParkingManager::FailedMenu)
      .Field("CollisionScore0", &ParkingManager::CollisionScore0)
      .Field("CollisionScore1", &ParkingManager::CollisionScore1)
      .Field("CollisionScore2", &ParkingManager::CollisionScore2)
      .Field("CollisionScore3", &ParkingManager::CollisionScore3)
      .Field("isFinish", &ParkingManager::isFinish)
      .Field("FinisheD", &ParkingManager::FinisheD)
      .Field("Score", &ParkingManager::Score)
      .Field("canLoadinnn", &ParkingManager::canLoadinnn)
      .Field("endTime", &ParkingManager::endTime)
      .Field("CountDownText", &ParkingManager::CountDownText)
      .Field("CollistionCountText", &ParkingManager::CollistionCountText)
      .Field("FinishScoreText", &ParkingManager::FinishScoreText)
      .Field("CollisionCount", &ParkingManager::CollisionCount)
      .Field("ParkRenderer", &ParkingManager::ParkRenderer)
      .Field("Helper", &ParkingManager::Helper)
      .Field("AlarmSound", &ParkingManager::AlarmSound)
      .Field("star1", &ParkingManager::star1)
      .Field("star2", &ParkingManager::star2)
      .Field("star3", &ParkingManager::star3)
      .Field("clipSucces", &ParkingManager::clipSucces)
      .Field("clipLost", &ParkingManager::clipLost)
      .Field("timeLimit", &ParkingManager::timeLimit)
      .Field("TimeDownMenu", &ParkingManager::TimeDownMenu)
      .Field("bestTime", &ParkingManager::bestTime)
      .Field("currentTime", &ParkingManager::currentTime)
      .Field("vType", &ParkingManager::vType)
      .Field("_text", &ParkingManager::_text)
      .Field("seconds", &ParkingManager::seconds)
      .Field("minutes", &ParkingManager::minutes)
      .Operation("TimeFailed", &ParkingManager::TimeFailed)
      .Operation("ShowAd", &ParkingManager::ShowAd);
}

void ParkingManager::OnStart() { StartRoutine(LevelStart()); }

Routine ParkingManager::LevelStart() {
  level::Show(TimeDownMenu, timeLimit);
  // Gives endTime a value for a stay that begins before the out-of-place branch of OnFrame has
  // ever run.
  endTime = static_cast<float>(world().time().time()) + kParkSeconds;
  level::Write(CountDownText, "3");
  auto* source = gameObject().AddComponent<AudioSource>();
  source->spatialBlend = 0;
  source->playOnAwake = false;
  source->loop = false;
  // The finish and TimeFailed both play their clip through this source, and skip the sound while
  // the reference is empty.
  As = source;
  co_await Wait(0.03);
}

void ParkingManager::SetMarking(Color c) {
  MeshRenderer* marking = ParkRenderer.get();
  if (!marking) return;
  if (MaterialPtr m = marking->material()) m->SetColor(c);
}

void ParkingManager::OnFrame() {
  if (LevelOver()) return;
  const float now = static_cast<float>(world().time().time());
  if (InPlace()) {
    // isFinish still clear means this is the first frame of the stay.
    if (!isFinish) parkCheck_ = StartRoutine(CheckTimeToFinisheD());
    // Must follow the check above: set earlier, the park check would never start, and left clear,
    // another one would start on every frame of the stay.
    isFinish = true;
    SetMarking(Color::Green());
    if (canLoadinnn) {
      level::Show(TimerCountMen, true);
      level::ShowObjectOf(CountDownText, true);
    }
    // endTime was last renewed on the frame before the stay, so with frames of 0.02 s the first
    // value is int(3.98) = 3, then 2, 1 and 0. The max keeps a late frame from showing a negative
    // number.
    const int left = std::max(0, static_cast<int>(endTime - now));
    level::Write(CountDownText, std::to_string(left));
  } else {
    // Stopping the routine makes the next stay count from the beginning: leaving after 3.5 s and
    // coming back takes another full 4 s.
    if (parkCheck_) StopRoutine(parkCheck_);
    parkCheck_ = {};
    isFinish = false;
    level::Show(TimerCountMen, false);
    endTime = now + kParkSeconds;
    level::Write(CountDownText, "3");
    SetMarking(Color::White());
  }
  // The level clock also runs during a stay, so time can run out before the 4 s are over.
  if (timeLimit) TimeDown();
}

Routine ParkingManager::CheckTimeToFinisheD() {
  co_await Wait(kParkSeconds);
  // The level may have ended during the wait, and Score keeps a second run of this routine from
  // awarding the coins again.
  if (!isFinish || Score || LevelOver()) co_return;
  // Set before the writes and the screens: LevelOver is true from here on, and TimeFailed returns
  // at once, so a time-out cannot replace the finish.
  FinisheD = true;
  Score = true;

  struct Row {
    int award;
    Ref<GameObject> star;
    AudioClipPtr clip;
  };
  // Indexed by CollisionCount: 0 hits give CollisionScore0 and star3, 2 hits give CollisionScore2
  // and star1, and 3 hits show no star and play clipLost. The range test in `scored` keeps the
  // index within these rows.
  const Row rows[] = {{CollisionScore0, star3, clipSucces},
                      {CollisionScore1, star2, clipSucces},
                      {CollisionScore2, star1, clipSucces},
                      {CollisionScore3, nullptr, clipLost}};
  ProgressStore& store = world().store();
  std::vector<StoreWrite> writes;
  const bool scored = CollisionCount >= 0 && CollisionCount <= 3;
  if (scored) {
    writes.push_back({Keys::kCoins, SaturatingAdd(store.GetInt(Keys::kCoins), rows[CollisionCount].award)});
    ApplyBestTime(writes);
  }
  ApplyUnlock(writes);
  // Committed before the texts are written, because ReadBestTime reads the store again and so
  // shows a record set by this very finish.
  if (!writes.empty()) store.SetMany(writes);
  if (scored) {
    const Row& row = rows[CollisionCount];
    level::Write(FinishScoreText, "Awarded Coins : " + std::to_string(row.award));
    level::Show(row.star, true);
    if (AudioSource* source = As.get()) {
      source->clip = row.clip;
      source->Play();
    }
    level::Write(bestTime, ReadBestTime());
    level::Write(currentTime, ReadCurrentTIme());
    level::FreezePlayer(world());
  }
  level::Show(FinishMenu, true);
  level::Show(TimerCountMen, false);
  level::ShowObjectOf(CountDownText, false);
  level::Show(Controller, false);
  ShowAd();
}

// The outputs are zeroed first, so a false return still leaves 0 and 0, which ReadBestTime shows
// without checking the result. The two key pointers are optional and are filled only on success.
bool ParkingManager::StoredBest(float& storedMinutes, float& storedSeconds, std::string* minutesKey,
                                std::string* secondsKey) {
  storedMinutes = storedSeconds = 0;
  const std::string levelKey = Keys::LevelIdKey(vType);
  if (levelKey.empty()) return false;
  ProgressStore& store = world().store();
  const int levelIndex = store.GetInt(levelKey);
  const std::string mKey = Keys::MinutesKey(vType, levelIndex);
  const std::string sKey = Keys::SecondsKey(vType, levelIndex);
  if (mKey.empty() || sKey.empty()) return false;
  storedMinutes = store.GetFloat(mKey);
  storedSeconds = store.GetFloat(sKey);
  if (minutesKey) *minutesKey = mKey;
  if (secondsKey) *secondsKey = sKey;
  return true;
}

// The minutes and seconds hold the time left, so more is better. With 1:20 stored, a finish at
// 1:35 writes only the seconds, 2:05 writes both values, and 0:50 or an equal time writes nothing.
void ParkingManager::ApplyBestTime(std::vector<StoreWrite>& writes) {
  float storedMinutes = 0, storedSeconds = 0;
  std::string mKey, sKey;
  if (!StoredBest(storedMinutes, storedSeconds, &mKey, &sKey)) return;
  if (storedMinutes == minutes && storedSeconds < seconds) writes.push_back({sKey, seconds});
  if (storedMinutes < minutes) {
    writes.push_back({mKey, minutes});
    writes.push_back({sKey, seconds});
  }
}

void ParkingManager::ApplyUnlock(std::vector<StoreWrite>& writes) {
  const std::string levelKey = Keys::LevelIdKey(vType);
  const std::string numKey = Keys::LevelNumKey(vType);
  if (levelKey.empty() || numKey.empty()) return;
  ProgressStore& store = world().store();
  const int unlocked = store.GetInt(numKey);
  // Only finishing the newest open level opens another: with 3 unlocked, index 2 gives 2 + 1 == 3
  // and stores 4, while replaying index 0 leaves the 3 alone.
  if (SaturatingAdd(store.GetInt(levelKey), 1) == unlocked) writes.push_back({numKey, SaturatingAdd(unlocked, 1)});
}

void ParkingManager::TimeDown() {
  // Never below 0: a finish on the frame the minute runs out records 0 seconds.
  switch (level::StepCountdown(minutes, seconds, world().time().deltaTime())) {
    case level::CountdownStep::Counting:
      level::Write(_text, level::TwoDigits(static_cast<int>(minutes)) + ":" +
                              level::TwoDigits(static_cast<int>(std::floor(seconds))));
      break;
    case level::CountdownStep::AtZero: level::Write(_text, "0:00"); break;
    case level::CountdownStep::NextMinute: break;
  }
  // Tested after every step, so the frame that brings the seconds to 0 with no minute left fails
  // the level at once. With a minute left, the next frame borrows it instead.
  if (minutes <= 0 && seconds <= 0) TimeFailed();
}

void ParkingManager::TimeFailed() {
  // The manager's own countdown, the TimeDown component and the registered operation can all
  // arrive here; only the first call on an open level gets past this test.
  if (FinisheD || timedOut_ || removed_) return;
  timedOut_ = true;
  // A failed level is never finished afterwards.
  if (parkCheck_) StopRoutine(parkCheck_);
  parkCheck_ = {};
  if (AudioSource* source = As.get()) {
    source->clip = clipLost;
    source->Play();
  }
  level::Show(FailedMenu, true);
  level::Show(TimerCountMen, false);
  level::ShowObjectOf(CountDownText, false);
  level::Show(Controller, false);
  SetEnabled(false);
  level::Write(_text, "00:00");
  level::FreezePlayer(world());
}

std::string ParkingManager::ReadBestTime() {
  float storedMinutes = 0, storedSeconds = 0;
  StoredBest(storedMinutes, storedSeconds);
  return "Best Time : " + level::TwoDigits(static_cast<int>(storedMinutes)) + ":" +
         level::TwoDigits(static_cast<int>(std::floor(storedSeconds)));
}

std::string ParkingManager::ReadCurrentTIme() {
  return "CurrentTime : " + level::TwoDigits(static_cast<int>(minutes)) + ":" +
         level::TwoDigits(static_cast<int>(std::floor(seconds)));
}

void ParkingManager::ShowAd() {
  Interstitials* ads = Interstitials::Current();
  if (ads && ads->IsInterstitialLoaded()) ads->ShowInterstitial();
}

void ParkingManager::Remove() {
  if (removed_) return;
  // Set before Destroy, so that level::Live and LevelOver treat the manager as gone for the rest
  // of this frame, while the object still exists.
  removed_ = true;
  StopAllRoutines();
  parkCheck_ = {};
  world().Destroy(this);
}

}  // namespace kerb
