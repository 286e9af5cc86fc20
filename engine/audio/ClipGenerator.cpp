// The generated sounds: sums of partials, filtered noise from a fixed seed and envelopes.
// Loops are either built from partials that all fit a whole number of cycles into the loop, or
// made from a longer take whose tail is cross-faded over its head.
#include "engine/audio/ClipGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>

namespace kerb {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kRate = ClipGenerator::kSampleRate;

// splitmix64: a fixed seed per clip keeps every run identical.
class Noise {
 public:
  explicit Noise(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double Unit() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
  // Uniform in [-1, 1).
  double Signed() { return Unit() * 2.0 - 1.0; }

 private:
  uint64_t state_;
};

// One-pole low-pass; `cutoff` in Hz.
class LowPass {
 public:
  double Run(double x, double cutoff) {
    double a = 1.0 - std::exp(-kTwoPi * cutoff / kRate);
    y_ += a * (x - y_);
    return y_;
  }

 private:
  double y_ = 0;
};

size_t Samples(double seconds) { return size_t(std::lround(seconds * kRate)); }
double TimeOf(size_t i) { return double(i) / kRate; }

void Normalize(std::vector<double>& s, double peak) {
  double m = 0;
  for (double v : s) m = std::max(m, std::abs(v));
  if (m > 1e-12)
    for (double& v : s) v *= peak / m;
}

// Short linear ramps at both ends so one-shot sounds start and stop without a click.
void FadeEnds(std::vector<double>& s, double inSeconds, double outSeconds) {
  size_t in = std::min(s.size(), Samples(inSeconds)), out = std::min(s.size(), Samples(outSeconds));
  for (size_t i = 0; i < in; ++i) s[i] *= double(i) / in;
  for (size_t i = 0; i < out; ++i) s[s.size() - 1 - i] *= double(i) / out;
}

// `s` holds loopSamples plus a tail; the tail is cross-faded (equal power, for noise) over the
// head, so the last sample of the loop runs straight on into the first.
std::vector<double> CrossFadeLoop(const std::vector<double>& s, size_t loopSamples) {
  size_t fade = s.size() - loopSamples;
  std::vector<double> out(s.begin(), s.begin() + loopSamples);
  for (size_t i = 0; i < fade; ++i) {
    double w = (double(i) / fade) * (kTwoPi / 4);
    out[i] = s[i] * std::sin(w) + s[loopSamples + i] * std::cos(w);
  }
  return out;
}

// A struck or blown note with a few harmonics and an exponential decay, added into `s`.
void AddNote(std::vector<double>& s, double start, double duration, double freq, double amp, double decay,
             int harmonics = 3) {
  size_t a = Samples(start), n = Samples(duration);
  for (size_t i = 0; i < n && a + i < s.size(); ++i) {
    double t = TimeOf(i);
    double env = amp * std::exp(-t / decay) * std::min(1.0, t / 0.004);
    double v = 0;
    for (int k = 1; k <= harmonics; ++k) v += std::sin(kTwoPi * freq * k * t) / (k * k);
    s[a + i] += env * v;
  }
}

AudioClipPtr Make(const char* name, std::vector<double> s) {
  std::vector<float> f(s.begin(), s.end());
  return std::make_shared<AudioClip>(std::string("gen:") + name, kRate, 1, std::move(f));
}

}  // namespace

AudioClipPtr ClipGenerator::Engine() {
  // Every frequency is a multiple of 2 Hz, so 0.5 s holds whole cycles of all of them.
  const size_t n = Samples(0.5);
  Noise rnd(0xE761);
  struct Partial {
    double freq, amp, phase;
  };
  std::vector<Partial> partials;
  for (int k = 1; k <= 12; ++k) partials.push_back({36.0 * k, 1.0 / std::pow(k, 0.9), rnd.Unit() * kTwoPi});
  // A bed of quiet partials stands in for intake and exhaust noise while staying periodic.
  for (int i = 0; i < 60; ++i)
    partials.push_back({2.0 * (150 + int(rnd.Unit() * 1350)), 0.025 + 0.02 * rnd.Unit(), rnd.Unit() * kTwoPi});
  std::vector<double> s(n);
  for (size_t i = 0; i < n; ++i) {
    double t = TimeOf(i), v = 0;
    for (const Partial& p : partials) v += p.amp * std::sin(kTwoPi * p.freq * t + p.phase);
    double firing = 1.0 + 0.3 * std::sin(kTwoPi * 18.0 * t) + 0.1 * std::sin(kTwoPi * 6.0 * t + 1.0);
    s[i] = v * firing;
  }
  Normalize(s, 0.8);
  return Make("engine", std::move(s));
}

AudioClipPtr ClipGenerator::Horn() {
  std::vector<double> s(Samples(0.7));
  for (size_t i = 0; i < s.size(); ++i) {
    double t = TimeOf(i), v = 0;
    for (double f : {415.0, 523.0})
      for (int k = 1; k <= 6; ++k) v += std::sin(kTwoPi * f * k * t + k) / k;
    s[i] = v;
  }
  FadeEnds(s, 0.015, 0.06);
  Normalize(s, 0.8);
  return Make("horn", std::move(s));
}

AudioClipPtr ClipGenerator::ReverseAlarm() {
  std::vector<double> s(Samples(1.0));
  std::vector<double> beep(Samples(0.5));
  for (size_t i = 0; i < beep.size(); ++i) {
    double t = TimeOf(i);
    beep[i] = std::sin(kTwoPi * 1200 * t) + std::sin(kTwoPi * 3600 * t) / 3 + std::sin(kTwoPi * 6000 * t) / 5;
  }
  FadeEnds(beep, 0.005, 0.005);
  std::copy(beep.begin(), beep.end(), s.begin());  // the second half stays silent
  Normalize(s, 0.7);
  return Make("reverse", std::move(s));
}

AudioClipPtr ClipGenerator::CarAlarm() {
  // f(t) = 850 + 350 sin(2 pi t): over one second the phase gains exactly 850 cycles.
  std::vector<double> s(Samples(1.0));
  for (size_t i = 0; i < s.size(); ++i) {
    double t = TimeOf(i);
    double phase = kTwoPi * 850 * t + 350 * (1 - std::cos(kTwoPi * t));
    s[i] = std::sin(phase) + 0.3 * std::sin(3 * phase);
  }
  Normalize(s, 0.7);
  return Make("alarm", std::move(s));
}

namespace {

// A thud, a noise burst and ringing metal: the shared recipe of crashes and hits.
std::vector<double> Impact(uint64_t seed, double seconds, double thudFrom, double thudTo, double thudDecay,
                           double noiseDecay, double noiseTail, double metal) {
  Noise rnd(seed);
  LowPass lp;
  std::vector<double> s(Samples(seconds));
  const double metalFreqs[] = {310, 742, 1187, 1733, 2410};
  double metalPhase[5];
  for (double& p : metalPhase) p = rnd.Unit() * kTwoPi;
  double thudPhase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = TimeOf(i);
    double f = thudTo + (thudFrom - thudTo) * std::exp(-t / 0.05);
    thudPhase += kTwoPi * f / kRate;
    double v = std::sin(thudPhase) * std::exp(-t / thudDecay);
    double cutoff = 500 + 6000 * std::exp(-t / 0.1);
    v += lp.Run(rnd.Signed(), cutoff) * 2.0 * (std::exp(-t / noiseDecay) + noiseTail * std::exp(-t / 0.4));
    for (int k = 0; k < 5; ++k)
      v += metal * std::sin(kTwoPi * metalFreqs[k] * t + metalPhase[k]) * std::exp(-t / (0.15 + 0.1 * k)) / (k + 1);
    s[i] = v;
  }
  FadeEnds(s, 0.001, 0.05);
  Normalize(s, 0.9);
  return s;
}

}  // namespace

AudioClipPtr ClipGenerator::Crash() {
  std::vector<double> s = Impact(0xC4A5, 1.4, 120, 45, 0.2, 0.08, 0.5, 0.35);
  // Bits of glass falling after the hit.
  Noise rnd(0x61A55);
  for (int k = 0; k < 9; ++k) AddNote(s, 0.1 + rnd.Unit() * 0.8, 0.15, 3000 + rnd.Unit() * 3000, 0.12, 0.02, 1);
  Normalize(s, 0.9);
  return Make("crash", std::move(s));
}

AudioClipPtr ClipGenerator::HitSmall() { return Make("hit-small", Impact(0x5311, 0.3, 140, 60, 0.06, 0.01, 0.1, 0.05)); }

AudioClipPtr ClipGenerator::HitBig() { return Make("hit-big", Impact(0xB16, 0.9, 100, 40, 0.15, 0.05, 0.3, 0.2)); }

AudioClipPtr ClipGenerator::Burning() {
  const size_t loop = Samples(3.0), fade = Samples(0.25);
  Noise rnd(0xF1E);
  LowPass roar, crackleTone;
  std::vector<double> s(loop + fade);
  double crackle = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = TimeOf(i);
    double v = roar.Run(rnd.Signed(), 350 + 150 * std::sin(kTwoPi * 0.7 * t)) * 3.0;
    if (rnd.Unit() < 25.0 / kRate) crackle = 0.5 + 0.5 * rnd.Unit();  // about 25 pops a second
    v += (rnd.Signed() - crackleTone.Run(rnd.Signed(), 2000)) * crackle;
    crackle *= 0.996;
    s[i] = v;
  }
  s = CrossFadeLoop(s, loop);
  Normalize(s, 0.7);
  return Make("burning", std::move(s));
}

AudioClipPtr ClipGenerator::Skid() {
  const size_t loop = Samples(2.0), fade = Samples(0.2);
  Noise rnd(0x5C1D);
  LowPass low, high;
  std::vector<double> s(loop + fade);
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = TimeOf(i);
    phase += kTwoPi * (1050 + 60 * std::sin(kTwoPi * 3 * t) + 20 * rnd.Signed()) / kRate;
    double x = rnd.Signed();
    double band = low.Run(x, 1500) - high.Run(x, 800);
    s[i] = 0.6 * std::sin(phase) + 0.2 * std::sin(2 * phase) + 2.0 * band;
  }
  s = CrossFadeLoop(s, loop);
  Normalize(s, 0.7);
  return Make("skid", std::move(s));
}

AudioClipPtr ClipGenerator::Ambient() {
  const size_t loop = Samples(4.0), fade = Samples(0.5);
  Noise rnd(0xA3B);
  LowPass wind, rumble;
  std::vector<double> s(loop + fade);
  for (size_t i = 0; i < s.size(); ++i) {
    double t = TimeOf(i);
    double gust = 0.6 + 0.4 * std::sin(kTwoPi * 0.25 * t) * std::sin(kTwoPi * 0.13 * t + 0.5);
    double x = rnd.Signed();
    s[i] = wind.Run(x, 300 + 500 * gust) * gust * 3.0 + rumble.Run(x, 60) * 4.0;
  }
  s = CrossFadeLoop(s, loop);
  Normalize(s, 0.4);  // a background: quiet by design
  return Make("ambient", std::move(s));
}

AudioClipPtr ClipGenerator::Click() {
  Noise rnd(0xC11C);
  std::vector<double> s(Samples(0.04));
  for (size_t i = 0; i < s.size(); ++i) {
    double t = TimeOf(i);
    s[i] = std::sin(kTwoPi * 2000 * t) * std::exp(-t / 0.006) + 0.5 * rnd.Signed() * std::exp(-t / 0.002);
  }
  FadeEnds(s, 0.0005, 0.005);
  Normalize(s, 0.7);
  return Make("click", std::move(s));
}

AudioClipPtr ClipGenerator::Coin() {
  std::vector<double> s(Samples(0.45));
  AddNote(s, 0.0, 0.08, 988, 1.0, 0.05, 4);
  AddNote(s, 0.08, 0.37, 1319, 1.0, 0.12, 4);
  FadeEnds(s, 0.0, 0.02);
  Normalize(s, 0.7);
  return Make("coin", std::move(s));
}

AudioClipPtr ClipGenerator::Success() {
  std::vector<double> s(Samples(1.0));
  const double notes[] = {523.25, 659.25, 783.99, 1046.5};
  for (int k = 0; k < 4; ++k) AddNote(s, 0.12 * k, 1.0 - 0.12 * k, notes[k], 1.0, k == 3 ? 0.3 : 0.12);
  FadeEnds(s, 0.0, 0.05);
  Normalize(s, 0.8);
  return Make("success", std::move(s));
}

AudioClipPtr ClipGenerator::Lost() {
  std::vector<double> s(Samples(1.2));
  const double notes[] = {392.0, 329.63, 261.63};
  for (int k = 0; k < 3; ++k) AddNote(s, 0.2 * k, 1.2 - 0.2 * k, notes[k], 1.0, k == 2 ? 0.4 : 0.15, 5);
  FadeEnds(s, 0.0, 0.05);
  Normalize(s, 0.8);
  return Make("lost", std::move(s));
}

namespace {
const std::map<std::string, std::function<AudioClipPtr()>>& Table() {
  static const std::map<std::string, std::function<AudioClipPtr()>> table{
      {"engine", ClipGenerator::Engine},   {"horn", ClipGenerator::Horn},
      {"reverse", ClipGenerator::ReverseAlarm}, {"alarm", ClipGenerator::CarAlarm},
      {"crash", ClipGenerator::Crash},     {"hit-small", ClipGenerator::HitSmall},
      {"hit-big", ClipGenerator::HitBig},  {"burning", ClipGenerator::Burning},
      {"skid", ClipGenerator::Skid},       {"ambient", ClipGenerator::Ambient},
      {"click", ClipGenerator::Click},     {"coin", ClipGenerator::Coin},
      {"success", ClipGenerator::Success}, {"lost", ClipGenerator::Lost},
  };
  return table;
}
}  // namespace

const std::vector<std::string>& ClipGenerator::Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (auto& [k, fn] : Table()) n.push_back(k);
    return n;
  }();
  return names;
}

AudioClipPtr ClipGenerator::Generate(const std::string& name) {
  auto it = Table().find(name);
  return it == Table().end() ? nullptr : it->second();
}

}  // namespace kerb
