// soak: "MainLevel" headless for a long stretch of game time (default 30 minutes) with the
// self-parking demo driving, the level replayed after each finish, and traffic cars knocked off
// their lanes on a schedule. Samples resident memory and the counts of objects, components,
// routines and physics bodies, gathers every warning and error line, and fails (exit 1) when a
// count keeps growing. `make soak` runs it; the figures go in docs/reliability.md.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/JsonText.h"
#include "engine/base/Log.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/store/ProgressStore.h"
#include "game/autopilot/ParkingAutopilot.h"
#include "game/state/FirstRun.h"
#include "game/traffic/AICarHandler.h"

namespace {

using namespace kerb;

double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Sample {
  double time;
  double rss;
  size_t objects, components, routines;
  int bodies;
};

// The largest value of `f` over samples [from, to).
template <class F>
double MaxOver(const std::vector<Sample>& s, size_t from, size_t to, F f) {
  double m = 0;
  for (size_t i = from; i < to && i < s.size(); ++i) m = std::max(m, double(f(s[i])));
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  double minutes = 30, sampleSeconds = 30, hitSeconds = 5;
  std::string reportPath;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--minutes") minutes = std::atof(next().c_str());
    else if (a == "--sample") sampleSeconds = std::atof(next().c_str());
    else if (a == "--report") reportPath = next();
    else {
      std::fprintf(stderr, "usage: soak [--minutes M] [--sample SECONDS] [--report FILE]\n");
      return 2;
    }
  }
  if (!(minutes > 0) || !(sampleSeconds > 0)) {
    std::fprintf(stderr, "soak: --minutes and --sample must be more than 0\n");
    return 2;
  }
  setenv("KERBSIDE_AUDIO", "silent", 0);
  Log::SetEcho(false);
  const std::filesystem::path dataDir =
      std::filesystem::temp_directory_path() / ("kerbside-soak-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dataDir);
  auto store = ProgressStore::Open(dataDir);
  WriteFirstRunDefaults(*store, kDefaultStartingScore);
  WorldOptions wo;
  wo.store = store.get();
  auto owned = std::make_unique<World>(wo);
  World& world = *owned;
  if (Result<void> r = world.LoadScene("MainLevel"); !r.ok()) {
    std::fprintf(stderr, "soak: %s\n", r.error().c_str());
    return 1;
  }

  const float dt = 1.0f / 60.0f;
  const double end = minutes * 60.0;
  Ref<ParkingAutopilot> pilot;
  double replayAt = -1, nextHit = hitSeconds, nextSample = 0;
  int runs = 0, finishes = 0, hits = 0;
  std::vector<Sample> samples;
  std::map<std::string, int> warnings, errors;
  auto collectLog = [&] {
    for (const LogLine& l : Log::Lines()) {
      if (l.level == LogLevel::Warning) ++warnings[l.text.substr(0, 200)];
      if (l.level == LogLevel::Error) ++errors[l.text.substr(0, 200)];
    }
    Log::Clear();
  };
  while (world.time().unscaledTime() < end) {
    if (!pilot && !world.SceneLoadPending()) {
      // It keeps itself across scene loads and parks again in each new run.
      pilot = world.CreateObject("Autopilot")->AddComponent<ParkingAutopilot>();
      ++runs;
    }
    world.Step(dt);
    const double now = world.time().unscaledTime();
    if (pilot && pilot->over() && replayAt < 0) {
      finishes += pilot->finished();
      replayAt = now + 3.0;  // the finish screen shows, then the level starts again
    }
    if (replayAt >= 0 && now >= replayAt) {
      replayAt = -1;
      world.LoadScene("MainLevel");
      ++runs;
    }
    if (now >= nextHit) {
      nextHit += hitSeconds;
      std::vector<AICarHandler*> cars = world.FindComponents<AICarHandler>();
      if (!cars.empty()) {
        cars[world.random().Range(0, static_cast<int>(cars.size()))]->DebugBringOffRoad();
        ++hits;
      }
    }
    if (now >= nextSample) {
      nextSample += sampleSeconds;
      collectLog();
      const PhysicsWorld* physics = world.FindModule<PhysicsWorld>();
      samples.push_back({now, ResidentMiB(), world.AllObjects().size(), world.AllComponents().size(),
                         world.routines().Count(), physics ? physics->bodyCount() : 0});
    }
  }
  collectLog();

  // Bounded: the second half's peak is within 10% (and a small slack) of the first half's.
  // Memory gets more room for the allocator's own high-water marks.
  // Sample 0 is the level before its first frame; a run too short for two halves is judged on
  // what it has (and says so).
  const size_t half = std::max<size_t>(2, samples.size() / 2);
  if (samples.size() < 6) std::printf("soak: only %zu samples; run longer to judge growth\n", samples.size());
  struct Check {
    const char* name;
    double first, second, slack;
  };
  auto peak = [&](auto f) { return std::make_pair(MaxOver(samples, 1, half, f), MaxOver(samples, half, samples.size(), f)); };
  auto [o1, o2] = peak([](const Sample& s) { return s.objects; });
  auto [c1, c2] = peak([](const Sample& s) { return s.components; });
  auto [r1, r2] = peak([](const Sample& s) { return s.routines; });
  auto [b1, b2] = peak([](const Sample& s) { return s.bodies; });
  auto [m1, m2] = peak([](const Sample& s) { return s.rss; });
  const Check checks[] = {{"objects", o1, o2, 20}, {"components", c1, c2, 50}, {"routines", r1, r2, 20},
                          {"bodies", b1, b2, 10},  {"resident MiB", m1, m2, 32}};
  Json report;
  report["minutes"] = minutes;
  report["runs"] = runs;
  report["finishes"] = finishes;
  report["trafficHits"] = hits;
  report["residentMiB"] = {{"start", samples.front().rss}, {"end", samples.back().rss}};
  Json list = Json::array();
  for (const Sample& s : samples)
    list.push_back({{"time", s.time}, {"rss", s.rss}, {"objects", s.objects}, {"components", s.components},
                    {"routines", s.routines}, {"bodies", s.bodies}});
  report["samples"] = list;
  report["warnings"] = warnings;
  report["errors"] = errors;
  bool bounded = true;
  Json growth = Json::object();
  for (const Check& c : checks) {
    const bool ok = c.second <= c.first * 1.1 + c.slack;
    bounded = bounded && ok;
    growth[c.name] = {{"firstHalfPeak", c.first}, {"secondHalfPeak", c.second}, {"bounded", ok}};
  }
  report["growth"] = growth;
  report["bounded"] = bounded;
  const std::string text = DumpJson(report, 2);
  if (!reportPath.empty()) std::ofstream(reportPath) << text << '\n';
  std::printf("soak: %.0f minutes of game time, %d runs of MainLevel (%d finished), %d traffic cars knocked off\n",
              minutes, runs, finishes, hits);
  std::printf("soak: resident memory %.1f MiB at start, %.1f MiB at the end\n", samples.front().rss, samples.back().rss);
  for (const Check& c : checks)
    std::printf("soak: %-13s first half peak %8.1f, second half peak %8.1f  %s\n", c.name, c.first, c.second,
                c.second <= c.first * 1.1 + c.slack ? "bounded" : "GROWING");
  std::printf("soak: %zu distinct warning lines, %zu distinct error lines\n", warnings.size(), errors.size());
  for (auto& [t, n] : warnings) std::printf("  warning x%d: %s\n", n, t.c_str());
  for (auto& [t, n] : errors) std::printf("  error x%d: %s\n", n, t.c_str());
  owned.reset();
  store.reset();
  std::filesystem::remove_all(dataDir);
  return bounded ? 0 : 1;
}
