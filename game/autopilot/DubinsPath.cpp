// The six Dubins words, in a frame where the start sits at the origin.
#include "game/autopilot/DubinsPath.h"

#include <cmath>
#include <limits>

namespace kerb::autopilot {

namespace {
double Mod2Pi(double a) {
  a = std::fmod(a, 2 * kPi);
  return a < 0 ? a + 2 * kPi : a;
}

// Lengths (t, p, q) in units of the radius for one word; false if the word does not fit.
// Angles grow with right turns here, so "R" turns are the positive ones.
bool Word(int w, double d, double a, double b, double& t, double& p, double& q) {
  double sa = std::sin(a), sb = std::sin(b), ca = std::cos(a), cb = std::cos(b), cab = std::cos(a - b);
  switch (w) {
    case 0: {  // LSL in the left-handed sense: negative, straight, negative
      double p2 = 2 + d * d - 2 * cab + 2 * d * (sa - sb);
      if (p2 < 0) return false;
      double tmp = std::atan2(cb - ca, d + sa - sb);
      t = Mod2Pi(-a + tmp), p = std::sqrt(p2), q = Mod2Pi(b - tmp);
      return true;
    }
    case 1: {  // RSR
      double p2 = 2 + d * d - 2 * cab + 2 * d * (sb - sa);
      if (p2 < 0) return false;
      double tmp = std::atan2(ca - cb, d - sa + sb);
      t = Mod2Pi(a - tmp), p = std::sqrt(p2), q = Mod2Pi(-b + tmp);
      return true;
    }
    case 2: {  // LSR
      double p2 = -2 + d * d + 2 * cab + 2 * d * (sa + sb);
      if (p2 < 0) return false;
      p = std::sqrt(p2);
      double tmp = std::atan2(-ca - cb, d + sa + sb) - std::atan2(-2.0, p);
      t = Mod2Pi(-a + tmp), q = Mod2Pi(-Mod2Pi(b) + tmp);
      return true;
    }
    case 3: {  // RSL
      double p2 = -2 + d * d + 2 * cab - 2 * d * (sa + sb);
      if (p2 < 0) return false;
      p = std::sqrt(p2);
      double tmp = std::atan2(ca + cb, d - sa - sb) - std::atan2(2.0, p);
      t = Mod2Pi(a - tmp), q = Mod2Pi(b - tmp);
      return true;
    }
    case 4: {  // RLR
      double v = (6 - d * d + 2 * cab + 2 * d * (sa - sb)) / 8;
      if (std::fabs(v) > 1) return false;
      p = Mod2Pi(2 * kPi - std::acos(v));
      t = Mod2Pi(a - std::atan2(ca - cb, d - sa + sb) + p / 2);
      q = Mod2Pi(a - b - t + p);
      return true;
    }
    case 5: {  // LRL
      double v = (6 - d * d + 2 * cab + 2 * d * (sb - sa)) / 8;
      if (std::fabs(v) > 1) return false;
      p = Mod2Pi(2 * kPi - std::acos(v));
      t = Mod2Pi(-a - std::atan2(ca - cb, d + sa - sb) + p / 2);
      q = Mod2Pi(Mod2Pi(b) - a - t + p);
      return true;
    }
  }
  return false;
}

// Turn signs of the words in the textbook's counter-clockwise convention: L = +1 there.
constexpr int kWords[6][3] = {{1, 0, 1}, {-1, 0, -1}, {1, 0, -1}, {-1, 0, 1}, {-1, 1, -1}, {1, -1, 1}};
}  // namespace

DubinsPath ShortestDubins(const Pose2& from, const Pose2& to, double radius) {
  // The textbook works in a plane (u, w) with headings measured counter-clockwise from u.
  // Our ground has the heading measured from +z toward +x, which is that same plane with
  // u = z and w = x: a textbook left turn (heading growing) is our right turn.
  double du = (to.z - from.z) / radius, dw = (to.x - from.x) / radius;
  double d = std::hypot(du, dw);
  double theta = std::atan2(dw, du);
  double a = Mod2Pi(from.yaw - theta), b = Mod2Pi(to.yaw - theta);
  DubinsPath best;
  best.start = from;
  best.radius = radius;
  double bestLen = std::numeric_limits<double>::infinity();
  for (int w = 0; w < 6; ++w) {
    double t, p, q;
    if (!Word(w, d, a, b, t, p, q)) continue;
    double len = t + p + q;
    if (len < bestLen) {
      bestLen = len;
      best.valid = true;
      for (int i = 0; i < 3; ++i) best.turn[static_cast<size_t>(i)] = kWords[w][i];
      best.length = {t * radius, p * radius, q * radius};
    }
  }
  return best;
}

Pose2 DubinsPath::At(double s) const {
  Pose2 p = start;
  for (size_t i = 0; i < 3 && s > 0; ++i) {
    double seg = std::min(s, length[i]);
    p = Advance(p, turn[i] / radius, seg);
    s -= seg;
  }
  return p;
}

}  // namespace kerb::autopilot
