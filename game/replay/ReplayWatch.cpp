// The level panel's watch buttons.
#include "game/replay/ReplayWatch.h"

#include <system_error>

#include "engine/base/Log.h"
#include "engine/store/ProgressStore.h"
#include "game/replay/ReplayFile.h"
#include "game/replay/ReplaySession.h"

namespace kerb {

// Each button's index becomes a replay path in the folder of the progress store's file. OnStart
// shows a button where that file exists, and WatchBestRun builds the same path and hands it to the
// replay session. A refusal is logged and shown in the message, if there is one.
KERB_REGISTER_COMPONENT(ReplayWatch)

void ReplayWatch::Reflect(ClassBuilder<ReplayWatch>& c) {
  c.Field("watchButtons", &ReplayWatch::watchButtons)
      .Field("message", &ReplayWatch::message)
      .Field("vehicleType", &ReplayWatch::vehicleType)
      .Operation("WatchBestRun", &ReplayWatch::WatchBestRun);
}

namespace {

const char* Word(VehicleType t) { return t == VehicleType::Bus ? "bus" : t == VehicleType::Truck ? "truck" : "car"; }

}  // namespace

void ReplayWatch::OnStart() {
  const std::filesystem::path& storeFile = world().store().Path();
  for (size_t i = 0; i < watchButtons.size(); ++i) {
    GameObject* button = watchButtons[i].get();
    if (!button) continue;
    std::error_code ec;
    // A store without a file gives no folder to look in, so its buttons are hidden. Passing `ec`
    // makes a failed lookup count as no saved run instead of throwing.
    const bool saved = !storeFile.empty() &&
                       std::filesystem::exists(ReplayPath(storeFile.parent_path(), Word(vehicleType), static_cast<int>(i)), ec);
    button->SetActive(saved);
  }
  if (message) message->text = "";
}

void ReplayWatch::WatchBestRun(int layout) {
  const std::filesystem::path& storeFile = world().store().Path();
  if (storeFile.empty() || layout < 0) return;
  Result<void> watched = world().Module<ReplaySession>().Watch(ReplayPath(storeFile.parent_path(), Word(vehicleType), layout));
  if (watched) return;
  Log::Warning("Replay: {}", watched.error());
  if (message) message->text = "This best run cannot be played: " + watched.error();
}

}  // namespace kerb
