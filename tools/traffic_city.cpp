// Writes the traffic content into content/templates (or the folder given): the city of the car
// level and its night version (lit windows), the four traffic-car looks and the spark, smoke,
// fire and explosion effects. With --large it also writes the 20 by 20 block city the benchmark
// uses.
// Usage: traffic_city [--large] [output folder]
#include <fstream>
#include <iostream>
#include <string>

#include "tools/TrafficCityGenerator.h"

#include "engine/base/Json.h"

using namespace kerb::citygen;

namespace {

// Puts one template in its own file, named after `name` inside `folder`, replacing what was there.
// Opening the stream creates the file but not a missing folder, so a folder that doesn't exist
// ends in the error branch and a false result for the caller to gather.
bool Write(const std::string& folder, const std::string& name, const Json& j) {
  std::string path = folder + "/" + name + ".json";
  std::ofstream f(path);
  if (!f) {
    std::cerr << "traffic_city: cannot write " << path << "\n";
    return false;
  }
  f << j.dump(1) << "\n";
  std::cout << "wrote " << path << "\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool large = false;
  std::string folder = std::string(KERBSIDE_CONTENT_DIR) + "/templates";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--large") large = true;
    else if (!a.empty() && a[0] == '-') {
      std::cerr << "traffic_city: unknown option " << a << "\nUsage: traffic_city [--large] [output folder]\n";
      // Exit code 2 marks a bad command line, while 1 at the end means a file could not be opened.
      // This returns before anything is written.
      return 2;
    } else folder = a;
  }
  bool ok = true;

  // Kept as a named object rather than a temporary because its lane count is read again for the
  // last line of output.
  CityBuilder cityBuilder(MainLevelCity());
  // `&=` evaluates its right side even when `ok` is already false, so one failed file doesn't stop
  // the later ones from being written. `ok = ok && Write(...)` would skip them.
  ok &= Write(folder, "TrafficCity", cityBuilder.Build());
  CityBuilder nightBuilder(MainLevelCityNight());
  ok &= Write(folder, "TrafficCityNight", nightBuilder.Build());
  if (large) {
    CityBuilder largeBuilder(LargeCity());
    ok &= Write(folder, "TrafficCityLarge", largeBuilder.Build());
    std::cout << "TrafficCityLarge: " << largeBuilder.LaneCount() << " lanes\n";
  }

  // The rows are filled by position, so their values must stay in the order of CarLook's fields.
  // The first value also becomes the file name in the loop below.
  const CarLook looks[] = {
      {"TrafficSedan", "Traffic saloon, dark blue.", 4.6, 1.9, 0.7, 0.6, 2.4, -0.2, {0.1, 0.15, 0.45}, 1400, false},
      {"TrafficHatch", "Traffic hatchback, red.", 3.9, 1.8, 0.7, 0.65, 2.2, -0.4, {0.7, 0.1, 0.1}, 1100, false},
      {"TrafficVan", "Traffic delivery van, white.", 5.2, 2.0, 1.0, 0.9, 3.6, -0.6, {0.9, 0.9, 0.88}, 2200, false},
      {"TrafficTaxi", "Traffic taxi, yellow with a roof sign.", 4.6, 1.9, 0.7, 0.6, 2.4, -0.2, {0.95, 0.75, 0.1}, 1400, true},
  };
  for (const CarLook& c : looks) ok &= Write(folder, c.name, Car(c));

  // With an emission rate of 0, the sparks come only from the burst of 24 at time 0, well under
  // the limit of 64. Neither looping nor playing on awake, the effect has to be started by
  // something else.
  ok &= Write(folder, "TrafficSpark",
              Particle("TrafficSpark", "Collision sparks at a hit traffic car.",
                       {{"loop", false}, {"playOnAwake", false}, {"duration", 0.3}, {"startLifetime", 0.4},
                        {"startSpeed", 6}, {"startSize", 0.08}, {"startColor", {1.0, 0.8, 0.3}}, {"gravityModifier", 1},
                        {"emissionRate", 0}, {"bursts", Json::array({{{"time", 0}, {"count", 24}}})},
                        {"shape", "Sphere"}, {"shapeRadius", 0.2}, {"maxParticles", 64}}));
  // A steady stream: 12 particles a second, each living 3 seconds, keeps about 36 in the air. The
  // end colour's zero alpha fades them out, and the slightly negative gravity lifts them.
  ok &= Write(folder, "TrafficSmoke",
              Particle("TrafficSmoke", "Smoke rising from a damaged traffic car.",
                       {{"loop", true}, {"startLifetime", 3}, {"startSpeed", 1.5}, {"startSize", 1.2},
                        {"startColor", {0.3, 0.3, 0.3, 0.6}}, {"endColor", {1, 1, 1, 0}}, {"endSizeFactor", 3},
                        {"emissionRate", 12}, {"shapeAngle", 15}, {"shapeRadius", 0.5}, {"gravityModifier", -0.05}}));
  // Shorter-lived but denser than the smoke: 40 a second for 0.8 seconds is about 32 flames at
  // once.
  ok &= Write(folder, "TrafficFire",
              Particle("TrafficFire", "Flames on a traffic car about to explode.",
                       {{"loop", true}, {"startLifetime", 0.8}, {"startSpeed", 2}, {"startSize", 0.8},
                        {"startColor", {1.0, 0.5, 0.1}}, {"endColor", {1, 0.2, 0, 0}}, {"endSizeFactor", 0.3},
                        {"emissionRate", 40}, {"shapeAngle", 10}, {"shapeRadius", 0.6}}));
  // The blast is over in about two seconds; its object goes soon after, so wrecks leave none behind.
  Json explosion = Particle("TrafficExplosion", "The blast of an exploding traffic car.",
                            {{"loop", false}, {"duration", 1}, {"startLifetime", 1.2}, {"startSpeed", 12},
                             {"startSize", 1.5}, {"startColor", {1.0, 0.6, 0.2}}, {"endColor", {0.2, 0.2, 0.2, 0}},
                             {"endSizeFactor", 2.5}, {"emissionRate", 0},
                             {"bursts", Json::array({{{"time", 0}, {"count", 80}}})}, {"shape", "Sphere"},
                             {"shapeRadius", 1}, {"maxParticles", 120}});
  // The burst's particles live 1.2 seconds from time 0, so a destroy time of 4 leaves them room to
  // finish. Lengthening the lifetime past that would cut the blast short.
  explosion["components"].push_back({{"type", "TimedObjectDetroyer"}, {"fields", {{"destroyTime", 4}}}});
  ok &= Write(folder, "TrafficExplosion", explosion);
  std::cout << "TrafficCity: " << cityBuilder.LaneCount() << " lanes\n";
  return ok ? 0 : 1;
}
