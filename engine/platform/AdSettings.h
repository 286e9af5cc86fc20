// How the simulated ad networks behave: load delays, failures, how rewarded videos end, and
// the test identifiers the first network publishes. Read from "ad-networks.json" in the data
// folder; input scripts can change them during a run (SimulatedAds operations).
#pragma once

#include <filesystem>
#include <string>

#include "engine/base/Result.h"
#include "engine/platform/UnitAdNetwork.h"

namespace kerb {

enum class VideoEnd { Watched, Skipped, Failed };

struct SimulatedNetworkSettings {
  double loadSeconds = 1.0;            // a load finishes this long after it was asked for
  bool loadFails = false;              // loads fail with failMessage instead
  std::string failMessage = "No fill";
  VideoEnd videoEnd = VideoEnd::Watched;
  double videoSeconds = 5.0;           // length of a video
  double skipAfterSeconds = 2.0;       // with videoEnd Skipped, the viewer skips after this
  double interstitialSeconds = 5.0;    // an interstitial closes itself after this; 0: only its button
};

struct AdSettings {
  SimulatedNetworkSettings first, second;
  UnitTestIds testIds{"test-app", "test-banner", "test-interstitial", "test-rewarded"};
};

inline constexpr const char* kAdSettingsFile = "ad-networks.json";

// Reads the settings file. A missing file gives the defaults; an unreadable or wrong one is
// logged (naming the file and the field) and gives the defaults.
AdSettings LoadAdSettings(const std::filesystem::path& file);
// Parses settings text; the failure names the field.
Result<AdSettings> ParseAdSettings(const std::string& text);

// "watched", "skipped" or "failed"; false for anything else.
bool ParseVideoEnd(const std::string& text, VideoEnd& out);

}  // namespace kerb
