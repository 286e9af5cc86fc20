// The parking level's controller: detects the vehicle standing in place from the six flags
// its trigger volumes set, runs the 3-2-1-0 park countdown and the level countdown, scores the
// finish (coins, stars, best time, unlock) and fails the level on time-out.
#pragma once

#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Core.h"
#include "engine/graphics/MeshRenderer.h"
#include "engine/store/ProgressStore.h"
#include "engine/ui/UIText.h"
#include "game/state/VehicleType.h"

namespace kerb {

class ParkingManager : public Component {
  KERB_COMPONENT(ParkingManager)

 public:
  // Seconds the vehicle must stand fully in place.
  static constexpr float kParkSeconds = 4.0f;

  bool t1 = false;  // corner tNum 2
  bool t2 = false;  // corner tNum 3
  bool t3 = false;  // corner tNum 4
  bool t0 = false;  // corner tNum 1
  bool tFront = false;
  bool tBack = false;
  Ref<GameObject> FinishMenu;
  Ref<GameObject> TimerCountMen;
  Ref<GameObject> Controller;
  Ref<GameObject> FailedMenu;
  int CollisionScore0 = 3;
  int CollisionScore1 = 2;
  int CollisionScore2 = 1;
  int CollisionScore3 = 0;
  bool isFinish = false;
  bool FinisheD = false;
  bool Score = false;
  bool canLoadinnn = true;
  float endTime = 0;
  Ref<UIText> CountDownText;
  Ref<UIText> CollistionCountText;
  Ref<UIText> FinishScoreText;
  int CollisionCount = 0;
  Ref<MeshRenderer> ParkRenderer;
  Ref<GameObject> Helper;
  Ref<AudioSource> AlarmSound;
  Ref<GameObject> star1;
  Ref<GameObject> star2;
  Ref<GameObject> star3;
  AudioClipPtr clipSucces;
  AudioClipPtr clipLost;
  Ref<AudioSource> As;  // made at start
  bool timeLimit = false;
  Ref<GameObject> TimeDownMenu;
  Ref<UIText> bestTime;
  Ref<UIText> currentTime;
  VehicleType vType = VehicleType::Car;
  Ref<UIText> _text;
  float seconds = 59.0f;
  float minutes = 0;

  static void Reflect(ClassBuilder<ParkingManager>& c);

  // The park check: waits 4 s of game time, then scores the finish if the vehicle still
  // stands in place.
  Routine CheckTimeToFinisheD();
  // One frame of the level countdown.
  void TimeDown();
  // Ends the level on time-out (once; never over a finished level).
  void TimeFailed();
  std::string ReadBestTime();
  std::string ReadCurrentTIme();
  // Shows an interstitial ad if one is loaded.
  void ShowAd();

  // The level is failed by a collision: the manager stops for good and goes away at the end
  // of the frame; references to it then read empty.
  void Remove();
  bool removed() const { return removed_; }
  // Failed by time-out.
  bool timedOut() const { return timedOut_; }
  // Over: finished, failed or removed. Nothing may change its outcome any more.
  bool LevelOver() const { return FinisheD || timedOut_ || removed_ || destroying(); }
  bool parkCheckPending() const { return IsRoutineRunning(parkCheck_); }
  // All six flags set.
  bool InPlace() const { return t0 && t1 && t2 && t3 && tFront && tBack; }

  void OnStart() override;
  void OnFrame() override;

 private:
  Routine LevelStart();
  // Add the finish's store writes to `writes`; the finish commits them in one transaction, so
  // a crash never keeps the coins without the best time and the unlock (or the other way round).
  void ApplyBestTime(std::vector<StoreWrite>& writes);
  void ApplyUnlock(std::vector<StoreWrite>& writes);
  void SetMarking(Color c);
  // Stored (minutes, seconds) of the current level for vType; false for another type.
  bool StoredBest(float& storedMinutes, float& storedSeconds, std::string* minutesKey = nullptr,
                  std::string* secondsKey = nullptr);

  RoutineHandle parkCheck_;
  bool timedOut_ = false;
  bool removed_ = false;
};

}  // namespace kerb
