// Generated sounds: sane samples of the promised length, the same on every call, and loops
// whose end runs smoothly into their start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "AudioTestSupport.h"

namespace kerb::test {
namespace {

struct GenCase {
  const char* name;
  float seconds;
  bool loops;
};

const std::vector<GenCase> kGenerated = {
    {"engine", 0.5f, true},    {"horn", 0.7f, false},    {"reverse", 1.0f, true},  {"alarm", 1.0f, true},
    {"crash", 1.4f, false},    {"hit-small", 0.3f, false}, {"hit-big", 0.9f, false}, {"burning", 3.0f, true},
    {"skid", 2.0f, true},      {"ambient", 4.0f, true},  {"click", 0.04f, false},  {"coin", 0.45f, false},
    {"success", 1.0f, false},  {"lost", 1.2f, false},
};

double Percentile99(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() * 99 / 100];
}

// The jump from the last sample back to the first is no bigger than the sound's ordinary
// sample-to-sample steps (99 in 100 of them).
bool WrapsSmoothly(const std::vector<float>& s) {
  std::vector<double> steps;
  for (size_t i = 1; i < s.size(); ++i) steps.push_back(std::abs(s[i] - s[i - 1]));
  return std::abs(s.front() - s.back()) <= Percentile99(steps);
}

// Stricter, for tonal loops: the curve continues across the wrap, i.e. the second differences
// at the two samples around it are as small as the ordinary ones inside.
bool CurveContinues(const std::vector<float>& s) {
  const size_t n = s.size();
  std::vector<double> curves;
  for (size_t i = 2; i < n; ++i) curves.push_back(std::abs(s[i] - 2 * s[i - 1] + s[i - 2]));
  double limit = Percentile99(curves);
  return std::abs(s[0] - 2 * s[n - 1] + s[n - 2]) <= limit && std::abs(s[1] - 2 * s[0] + s[n - 1]) <= limit;
}

TEST(ClipGeneratorTest, EveryClipIsFiniteInRangeAudibleAndOfItsLength) {
  std::set<std::string> listed(ClipGenerator::Names().begin(), ClipGenerator::Names().end());
  EXPECT_EQ(listed.size(), kGenerated.size());
  for (const GenCase& c : kGenerated) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(listed.count(c.name));
    AudioClipPtr clip = ClipGenerator::Generate(c.name);
    EXPECT_NE(clip, nullptr);
    if (!clip) continue;
    EXPECT_EQ(clip->name(), std::string("gen:") + c.name);
    EXPECT_EQ(clip->sampleRate(), ClipGenerator::kSampleRate);
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_NEAR(clip->length(), c.seconds, 1.0 / ClipGenerator::kSampleRate);
    double energy = 0, peak = 0;
    size_t bad = 0;  // samples not finite or outside [-1, 1], counted rather than each reported
    for (float v : clip->samples()) {
      if (!std::isfinite(v) || std::abs(v) > 1.0f) ++bad;
      energy += double(v) * v;
      peak = std::max(peak, double(std::abs(v)));
    }
    EXPECT_EQ(bad, 0u);
    EXPECT_GT(std::sqrt(energy / clip->samples().size()), 0.01);
    EXPECT_LE(peak, 0.9 + 1e-6);  // headroom: gains above 1 must not clip at once
    if (c.loops) {
      EXPECT_TRUE(WrapsSmoothly(clip->samples()));
    } else {
      EXPECT_LT(std::abs(clip->samples().back()), 0.01f);  // one-shots end in silence
    }
  }
  EXPECT_EQ(ClipGenerator::Generate("kazoo"), nullptr);
}

TEST(ClipGeneratorTest, ClipsAreTheSameOnEveryCall) {
  for (const GenCase& c : kGenerated) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClipGenerator::Generate(c.name)->samples(), ClipGenerator::Generate(c.name)->samples());
  }
}

TEST(ClipGeneratorTest, EngineLoopIsOnePeriodOfAContinuingWave) {
  AudioClipPtr engine = ClipGenerator::Engine();
  const std::vector<float>& s = engine->samples();
  EXPECT_TRUE(CurveContinues(s));
  EXPECT_TRUE(WrapsSmoothly(s));
  // The check is not a formality: the same wave cut short anywhere but at its period is no
  // loop, and it sees that.
  const size_t firingCycle = ClipGenerator::kSampleRate / 36;
  for (size_t shorter : {firingCycle / 3, firingCycle / 2, size_t(37), size_t(1000)}) {
    SCOPED_TRACE(shorter);
    std::vector<float> wrong(s.begin(), s.end() - long(shorter));
    EXPECT_FALSE(CurveContinues(wrong));
  }
}

}  // namespace
}  // namespace kerb::test
