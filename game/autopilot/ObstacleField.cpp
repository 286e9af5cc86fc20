// Obstacle outlines from the physics world and their distance grid.
#include "game/autopilot/ObstacleField.h"

#include <algorithm>
#include <cmath>

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"

namespace kerb::autopilot {

Outline ConvexHull(std::vector<Vec2> pts) {
  if (pts.size() < 3) return pts;
  std::sort(pts.begin(), pts.end(), [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
  auto cross = [](Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x); };
  Outline hull(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) --k;
    hull[k++] = pts[i - 1];
  }
  hull.resize(k - 1);
  return hull;
}

double DistanceToOutline(const Outline& o, Vec2 p) {
  if (o.empty()) return 1e9;
  if (o.size() == 1) return (p - o[0]).Length();
  bool inside = o.size() >= 3;
  double best = 1e18;
  for (size_t i = 0; i < o.size(); ++i) {
    Vec2 a = o[i], b = o[(i + 1) % o.size()];
    Vec2 ab = b - a, ap = p - a;
    double len2 = Dot(ab, ab);
    double t = len2 > 0 ? std::clamp(Dot(ap, ab) / len2, 0.0, 1.0) : 0.0;
    best = std::min(best, (ap - ab * t).Length());
    // Counter-clockwise: the inside is to the left of every edge.
    if (ab.x * ap.z - ab.z * ap.x < 0) inside = false;
  }
  return inside ? 0.0 : best;
}

std::vector<Outline> ScanObstacles(World& world, const ObstacleScan& scan) {
  std::vector<Outline> out;
  const int roadLayer = world.layers().NameToLayer("Road");
  for (Collider* c : world.FindComponents<Collider>()) {
    if (!c->isActiveAndEnabled() || c->isTrigger) continue;
    const GameObject& o = c->gameObject();
    if (o.CompareTag("Road") || (roadLayer >= 0 && o.layer() == roadLayer)) continue;
    const RigidBody* body = c->attachedRigidbody();
    if (body && std::find(scan.ignore.begin(), scan.ignore.end(), body) != scan.ignore.end()) continue;
    std::vector<Vec3> v;
    std::vector<int> idx;
    c->AppendTriangles(v, idx);
    if (v.empty()) continue;
    double lo = 1e18, hi = -1e18;
    std::vector<Vec2> pts;
    pts.reserve(v.size());
    for (const Vec3& p : v) {
      lo = std::min(lo, double(p.y));
      hi = std::max(hi, double(p.y));
      pts.push_back({p.x, p.z});
    }
    // Flat things on the road can be driven over; things above the roof pass overhead.
    if (hi < scan.groundY + 0.12 || lo > scan.groundY + scan.roof + 0.2) continue;
    out.push_back(ConvexHull(std::move(pts)));
  }
  return out;
}

void ObstacleField::Build(const std::vector<Outline>& obstacles, Vec2 lo, Vec2 hi, double cell, double reach) {
  cell_ = cell;
  lo_ = lo;
  nx_ = std::max(1, static_cast<int>(std::ceil((hi.x - lo.x) / cell)));
  nz_ = std::max(1, static_cast<int>(std::ceil((hi.z - lo.z) / cell)));
  dist_.assign(static_cast<size_t>(nx_) * nz_, static_cast<float>(reach));
  for (const Outline& o : obstacles) {
    if (o.empty()) continue;
    double x0 = 1e18, x1 = -1e18, z0 = 1e18, z1 = -1e18;
    for (Vec2 p : o) {
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
      z0 = std::min(z0, p.z), z1 = std::max(z1, p.z);
    }
    int ix0 = std::max(0, static_cast<int>(std::floor((x0 - reach - lo.x) / cell)));
    int ix1 = std::min(nx_ - 1, static_cast<int>(std::floor((x1 + reach - lo.x) / cell)));
    int iz0 = std::max(0, static_cast<int>(std::floor((z0 - reach - lo.z) / cell)));
    int iz1 = std::min(nz_ - 1, static_cast<int>(std::floor((z1 + reach - lo.z) / cell)));
    for (int iz = iz0; iz <= iz1; ++iz)
      for (int ix = ix0; ix <= ix1; ++ix) {
        float& d = dist_[static_cast<size_t>(iz) * nx_ + ix];
        d = std::min(d, static_cast<float>(DistanceToOutline(o, CellCentre(ix, iz))));
      }
  }
}

bool ObstacleField::CellOf(Vec2 p, int& ix, int& iz) const {
  ix = static_cast<int>(std::floor((p.x - lo_.x) / cell_));
  iz = static_cast<int>(std::floor((p.z - lo_.z) / cell_));
  return ix >= 0 && iz >= 0 && ix < nx_ && iz < nz_;
}

double ObstacleField::Distance(Vec2 p) const {
  int ix, iz;
  if (!CellOf(p, ix, iz)) return 0.0;
  return At(ix, iz);
}

bool ObstacleField::Free(const Pose2& pose, const Footprint& f, double margin) const {
  // The cell centre may lie half a cell's diagonal from the point asked about.
  const double slack = cell_ * 0.7072;
  // Sections about as long as the rectangle is wide: a section whose middle is farther from
  // every obstacle than its corners are from that middle is clear without a closer look.
  const int sections = std::max(1, static_cast<int>(std::ceil(f.length() / std::max(0.5, 2 * f.halfWidth))));
  const double secLen = f.length() / sections;
  const double secRadius = std::hypot(0.5 * secLen, f.halfWidth);
  // Points no farther apart than `step` cover a section; between them an obstacle can come at
  // most half the spacing's diagonal closer.
  const double step = 0.4;
  const int nl = std::max(1, static_cast<int>(std::ceil(secLen / step)));
  const int nw = std::max(1, static_cast<int>(std::ceil(2 * f.halfWidth / step)));
  const double need = margin + slack + 0.5 * std::hypot(secLen / nl, 2 * f.halfWidth / nw);
  for (int k = 0; k < sections; ++k) {
    const double back = f.back + k * secLen;
    if (Distance(pose.Local(0, back + 0.5 * secLen)) > secRadius + margin + slack) continue;
    for (int i = 0; i <= nl; ++i) {
      double fwd = back + secLen * i / nl;
      for (int j = 0; j <= nw; ++j) {
        double right = -f.halfWidth + 2 * f.halfWidth * j / nw;
        if (Distance(pose.Local(right, fwd)) < need) return false;
      }
    }
  }
  return true;
}

}  // namespace kerb::autopilot
