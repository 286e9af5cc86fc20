// The city and traffic-car generator behind tools/traffic_city and the traffic benchmark: a
// grid of blocks with two-way roads, intersections with straight and turning lanes, road
// surfaces on the "Road" layer, sidewalks and buildings, and the traffic manager wired to its
// lanes, written as template JSON. Deterministic: the same description gives the same text.
//
// A city is described by the x and z coordinates of its grid lines; blocks lie between them.
// A "hole" block has no buildings and no sidewalk, so a parking lot can sit there, open to the
// roads around it.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

namespace kerb::citygen {

using Json = nlohmann::ordered_json;

struct V3 {
  double x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }

inline double R(double v) { return std::round(v * 1000.0) / 1000.0; }  // stable, short numbers
inline Json J(V3 v) { return Json::array({R(v.x), R(v.y), R(v.z)}); }
inline Json Comp(const char* type, Json fields = Json::object()) { return {{"type", type}, {"fields", fields}}; }

struct CityDescription {
  std::string name;
  std::vector<double> xs, zs;  // grid lines (road centres), increasing
  double roadWidth = 10;       // two lanes, one each way
  double laneOffset = 2.5;     // lane centre from the road centre
  double sidewalk = 3;         // sidewalk strip inside each block
  int holeI = -1, holeJ = -1;  // block (between xs[i], xs[i+1] and zs[j], zs[j+1]) left open
  bool buildings = true;
  bool night = false;          // lit windows in the facades, street lamps lit
};

// Directions: 0 +x, 1 +z, 2 -x, 3 -z. Right of travel direction d is (d.z, 0, -d.x).
inline const V3 kDir[4] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}};
inline V3 RightOf(int d) { return {kDir[d].z, 0, -kDir[d].x}; }

struct LaneDef {
  std::string path;  // object path of its start object
  V3 start, end;
  bool hasControl = false;
  V3 control;
  std::vector<std::string> joints;
  bool intersection = false;
};

struct RoadDef {
  std::string name;
  int intersectionId = -1;
  std::vector<LaneDef> lanes;
};

class CityBuilder {
 public:
  explicit CityBuilder(const CityDescription& d) : d_(d) {}

  Json Build() {
    const int nx = static_cast<int>(d_.xs.size()), nz = static_cast<int>(d_.zs.size());
    auto nodePos = [&](int i, int j) { return V3{d_.xs[i], 0, d_.zs[j]}; };
    auto exists = [&](int i, int j) { return i >= 0 && j >= 0 && i < nx && j < nz; };
    const double h = d_.roadWidth / 2;
    // One road record per grid segment, two lanes (one each way).
    std::map<std::tuple<int, int, int>, std::string> laneInto;  // (node i, node j, arriving dir) -> lane path
    std::map<std::tuple<int, int, int>, std::string> laneOutOf;  // (node i, node j, leaving dir) -> lane path
    struct SegLane {
      size_t road, lane;
      int fromI, fromJ, dir;
    };
    std::vector<SegLane> segLanes;
    for (int j = 0; j < nz; ++j)
      for (int i = 0; i < nx; ++i)
        for (int dir : {0, 1}) {
          int i2 = i + (dir == 0 ? 1 : 0), j2 = j + (dir == 1 ? 1 : 0);
          if (!exists(i2, j2)) continue;
          RoadDef road;
          road.name = "Road " + std::to_string(roads_.size());
          for (int way = 0; way < 2; ++way) {
            int d = way == 0 ? dir : dir + 2;
            int fi = way == 0 ? i : i2, fj = way == 0 ? j : j2;
            int ti = way == 0 ? i2 : i, tj = way == 0 ? j2 : j;
            LaneDef lane;
            lane.path = Root() + "/Roads/" + road.name + "/Lane " + std::to_string(way);
            V3 off = RightOf(d) * d_.laneOffset;
            lane.start = nodePos(fi, fj) + kDir[d] * h + off;
            lane.end = nodePos(ti, tj) - kDir[d] * h + off;
            laneOutOf[{fi, fj, d}] = lane.path;
            laneInto[{ti, tj, d}] = lane.path;
            segLanes.push_back({roads_.size(), road.lanes.size(), fi, fj, d});
            road.lanes.push_back(lane);
          }
          Surface(road.name, (nodePos(i, j) + nodePos(i2, j2)) * 0.5,
                  dir == 0 ? nodePos(i2, j2).x - nodePos(i, j).x - d_.roadWidth : d_.roadWidth,
                  dir == 1 ? nodePos(i2, j2).z - nodePos(i, j).z - d_.roadWidth : d_.roadWidth);
          roads_.push_back(road);
        }
    // One intersection road per node: from every arriving lane to every leaving lane but the
    // way back. Every lane of it waits for a clear crossing, so cars take turns.
    std::map<std::pair<std::string, std::string>, std::string> crossing;  // (in, out) -> lane path
    int intersectionId = 0;
    for (int j = 0; j < nz; ++j)
      for (int i = 0; i < nx; ++i) {
        RoadDef road;
        road.name = "Road " + std::to_string(roads_.size());
        road.intersectionId = intersectionId++;
        V3 n = nodePos(i, j);
        for (int din = 0; din < 4; ++din) {
          auto in = laneInto.find({i, j, din});
          if (in == laneInto.end()) continue;
          for (int turn : {0, 1, 3}) {  // straight, left, right
            int dout = (din + turn) % 4;
            auto out = laneOutOf.find({i, j, dout});
            if (out == laneOutOf.end()) continue;
            LaneDef lane;
            lane.path = Root() + "/Roads/" + road.name + "/Lane " + std::to_string(road.lanes.size());
            lane.start = n - kDir[din] * h + RightOf(din) * d_.laneOffset;
            lane.end = n + kDir[dout] * h + RightOf(dout) * d_.laneOffset;
            if (turn != 0) {
              lane.hasControl = true;
              // Where the arriving and the leaving lane lines cross.
              lane.control = (din % 2 == 1) ? V3{lane.start.x, 0, lane.end.z} : V3{lane.end.x, 0, lane.start.z};
            }
            lane.intersection = true;
            lane.joints.push_back(out->second);
            crossing[{in->second, out->second}] = lane.path;
            road.lanes.push_back(lane);
          }
        }
        Surface(road.name, n, d_.roadWidth, d_.roadWidth);
        roads_.push_back(road);
      }
    // Segment lanes lead into the crossings at their far node.
    for (auto& sl : segLanes) {
      LaneDef& lane = roads_[sl.road].lanes[sl.lane];
      for (auto& [key, path] : crossing)
        if (key.first == lane.path) lane.joints.push_back(path);
    }
    Blocks();

    Json root;
    root["name"] = Root();
    root["comment"] = "Generated by tools/traffic_city: " + std::to_string(nx - 1) + " by " + std::to_string(nz - 1) +
                      " blocks, " + std::to_string(roads_.size()) + " traffic roads.";
    root["children"] = Json::array({Manager(), Roads(), Json{{"name", "Surfaces"}, {"children", surfaces_}},
                                    Json{{"name", "Blocks"}, {"children", blocks_}}});
    if (d_.buildings) {
      root["children"].push_back(Markings());
      root["children"].push_back(Furniture());
      if (d_.night) root["children"].push_back(StreetLights());
    }
    return root;
  }

  int LaneCount() const {
    int n = 0;
    for (auto& r : roads_) n += static_cast<int>(r.lanes.size());
    return n;
  }

 private:
  std::string Root() const { return d_.name; }

  static Json Renderer(const std::string& mesh, const std::string& material, std::vector<double> color) {
    return Json::array({{{"type", "MeshFilter"}, {"fields", {{"mesh", mesh}}}},
                        {{"type", "MeshRenderer"}, {"fields", {{"materials", Json::array({{{"name", material}, {"color", color}}})}}}}});
  }

  void Surface(const std::string& name, V3 centre, double sx, double sz) {
    Json o;
    o["name"] = name + " surface";
    o["tag"] = "Road";
    o["layer"] = "Road";
    o["position"] = J(centre);
    o["scale"] = J({sx / 10.0, 1, sz / 10.0});
    // The asphalt repeats every 4 m whatever the surface's size.
    Json material = {{"name", "CityAsphalt"}, {"color", {0.95, 0.95, 0.95}}, {"texture", "Asphalt"},
                     {"textureScale", {R(sx / 4), R(sz / 4)}}};
    Json comps = Json::array({{{"type", "MeshFilter"}, {"fields", {{"mesh", "Plane"}}}},
                              {{"type", "MeshRenderer"}, {"fields", {{"materials", Json::array({material})}, {"castShadows", false}}}}});
    comps.push_back({{"type", "MeshCollider"}, {"fields", {{"primitive", "Plane"}}}});
    o["components"] = comps;
    surfaces_.push_back(o);
  }

  void Box(const std::string& name, V3 centre, V3 size, const std::string& material, std::vector<double> color,
           const std::string& texture = "", double u = 1, double v = 1) {
    Json o;
    o["name"] = name;
    o["position"] = J(centre);
    Json comps = Json::array({{{"type", "BoxCollider"}, {"fields", {{"size", J(size)}}}}});
    Json mesh = Json::object();
    mesh["name"] = "Mesh";
    mesh["scale"] = J(size);
    mesh["components"] = Renderer("Cube", material, color);
    if (!texture.empty()) {
      Json& m = mesh["components"][1]["fields"]["materials"][0];
      m["texture"] = texture;
      m["textureScale"] = {R(u), R(v)};
    }
    o["components"] = comps;
    o["children"] = Json::array({mesh});
    blocks_.push_back(o);
  }

  // Drawn only: the parapet and a plant box on a textured building's roof.
  static void Roof(Json& parts, double w, double height, double l) {
    auto part = [&](const std::string& name, V3 pos, V3 scale, const char* material) {
      parts.push_back({{"name", name},
                       {"position", J(pos)},
                       {"scale", J(scale)},
                       {"components", Json::array({{{"type", "MeshFilter"}, {"fields", {{"mesh", "Cube"}}}},
                                                   {{"type", "MeshRenderer"}, {"fields", {{"materials", Json::array({material})}}}}})}});
    };
    part("Parapet", {0, height / 2 + 0.2, 0}, {w + 0.3, 0.6, l + 0.3}, "CityRoof");
    part("Plant", {w * 0.15, height / 2 + 1.0, -l * 0.1}, {std::min(6.0, w * 0.3), 1.4, std::min(4.0, l * 0.25)}, "CityConcrete");
  }

  // Lamps every 30 m and trees between them on a block's sidewalk, gathered into one merged
  // mesh for the whole city (with a collider per pole and trunk) by Furniture().
  void Street(double x0, double x1, double z0, double z1) {
    const double in = 0.8;  // from the kerb
    auto along = [&](V3 a, V3 b, double headingDeg) {
      V3 d = b - a;
      double len = std::hypot(d.x, d.z);
      for (double t = 6; t < len - 6; t += 15) {
        V3 p = a + d * (t / len);
        if (static_cast<int>(t / 15) % 2 == 0) lamps_.push_back({p, headingDeg});
        else trees_.push_back(p);
      }
    };
    along({x0 + 3, 0, z0 + in}, {x1 - 3, 0, z0 + in}, 180);
    along({x0 + 3, 0, z1 - in}, {x1 - 3, 0, z1 - in}, 0);
    along({x0 + in, 0, z0 + 3}, {x0 + in, 0, z1 - 3}, -90);
    along({x1 - in, 0, z0 + 3}, {x1 - in, 0, z1 - 3}, 90);
  }

  // Street furniture is seen small: coarse cylinders and spheres keep the city's triangles down.
  static Json Piece(const char* mesh, V3 pos, V3 scale, std::vector<double> color, V3 rotation = {}) {
    Json m = mesh;
    if (std::string(mesh) == "Cylinder") m = {{"primitive", "Cylinder"}, {"segments", 8}};
    if (std::string(mesh) == "Sphere") m = {{"primitive", "Sphere"}, {"segments", 10}, {"rings", 7}};
    Json p = {{"mesh", m}, {"position", J(pos)}, {"scale", J(scale)}, {"color", color}};
    if (rotation.x != 0 || rotation.y != 0 || rotation.z != 0) p["rotation"] = J(rotation);
    return p;
  }

  Json Furniture() const {
    Json parts = Json::array(), colliders = Json::array(), lenses = Json::array();
    const std::vector<double> grey{0.32, 0.33, 0.35};
    for (auto& [p, heading] : lamps_) {
      const double rad = heading * kPiCity / 180;
      V3 arm{std::sin(rad), 0, std::cos(rad)};
      parts.push_back(Piece("Cylinder", p + V3{0, 4.15, 0}, {0.2, 4.0, 0.2}, grey));
      parts.push_back(Piece("Box", p + arm * 0.6 + V3{0, 8.1, 0}, {0.08, 0.08, 1.3}, grey, {0, heading, 0}));
      parts.push_back(Piece("Box", p + arm * 1.2 + V3{0, 8.0, 0}, {0.35, 0.16, 0.6}, grey, {0, heading, 0}));
      // By night the lenses glow: they go into a mesh of their own with the lamps' lens material.
      (d_.night ? lenses : parts)
          .push_back(Piece("Box", p + arm * 1.2 + V3{0, 7.91, 0}, {0.28, 0.03, 0.5}, {0.95, 0.9, 0.75}, {0, heading, 0}));
      colliders.push_back({{"type", "BoxCollider"}, {"fields", {{"center", J(p + V3{0, 1.65, 0})}, {"size", J({0.3, 3, 0.3})}}}});
    }
    int k = 0;
    for (const V3& p : trees_) {
      const double h = 7 + (k * 5) % 4, c = 2.0 + (k % 3) * 0.4;
      const std::vector<double> green = k % 2 ? std::vector<double>{0.18, 0.4, 0.14} : std::vector<double>{0.14, 0.33, 0.11};
      parts.push_back(Piece("Cylinder", p + V3{0, h * 0.3 + 0.15, 0}, {0.3, h * 0.3, 0.3}, {0.33, 0.23, 0.15}));
      parts.push_back(Piece("Sphere", p + V3{0, h * 0.65, 0}, {c, c * 0.9, c}, green));
      colliders.push_back({{"type", "BoxCollider"}, {"fields", {{"center", J(p + V3{0, 1.65, 0})}, {"size", J({0.4, 3, 0.4})}}}});
      ++k;
    }
    Json comps = colliders;
    if (!parts.empty()) {
      comps.push_back({{"type", "MeshFilter"}, {"fields", {{"mesh", {{"parts", parts}}}}}});
      comps.push_back({{"type", "MeshRenderer"}, {"fields", {{"materials", Json::array({"PropPaint"})}}}});
    }
    Json street = {{"name", "Street"}, {"components", comps}};
    if (!lenses.empty())
      street["children"] = Json::array(
          {{{"name", "LampGlow"},
            {"components", Json::array({{{"type", "MeshFilter"}, {"fields", {{"mesh", {{"parts", lenses}}}}}},
                                        {{"type", "MeshRenderer"},
                                         {"fields", {{"materials", Json::array({"LampLens"})}, {"castShadows", false}}}}})}}});
    return street;
  }

  // Night: every street lamp glows with a flare under its head. The lamps facing the open block
  // (the lot) are lit as the lot's lamps are, with a point light and a shaft of light: each light
  // is paid for at every lit pixel and each shaft in blended fill, so all 90 lamps lit would cost
  // far more than they show (at "Good" about 1 frame in the time of 8 in the software renderer).
  Json StreetLights() const {
    const double litReach = 12;  // from the open block's road centre lines: the lamps across its roads
    auto nearLot = [&](V3 p) {
      if (d_.holeI < 0 || d_.holeJ < 0) return false;
      double dx = std::max({d_.xs[d_.holeI] - p.x, 0.0, p.x - d_.xs[d_.holeI + 1]});
      double dz = std::max({d_.zs[d_.holeJ] - p.z, 0.0, p.z - d_.zs[d_.holeJ + 1]});
      return std::hypot(dx, dz) <= litReach;
    };
    Json lamps = Json::array();
    int i = 0;
    for (auto& [p, heading] : lamps_) {
      const double rad = heading * kPiCity / 180;
      V3 head = p + V3{std::sin(rad), 0, std::cos(rad)} * 1.2 + V3{0, 7.7, 0};
      Json flare = {{"name", "Flare"},
                    {"components", Json::array({Comp("MeshFilter", {{"mesh", {{"primitive", "Quad"}, {"width", 1.2}, {"height", 1.2}}}}),
                                                Comp("MeshRenderer", {{"materials", Json::array({"Flare"})}, {"castShadows", false}}),
                                                Comp("SimpleFlare", {{"flareType", "Negative"}, {"multiplier", 3}, {"FadeDist", 120}}),
                                                {{"type", "FlareLookAt"}}})}};
      Json shaft = {{"name", "Shaft"},
                    {"position", J({0, -3.8, 0})},
                    {"scale", J({2.4, 3.75, 2.4})},
                    {"components",
                     Json::array({Comp("MeshFilter", {{"mesh", {{"primitive", "Cylinder"}, {"radius", 0.5}, {"height", 2}, {"segments", 12}}}}),
                                  Comp("MeshRenderer", {{"materials", Json::array({"LightShaft"})}, {"castShadows", false}}),
                                  Comp("ShaftVolume", {{"multiplier", 40}})})}};
      Json lamp = {{"name", "Lamp " + std::to_string(i++)}, {"position", J(head)}, {"children", Json::array({flare})}};
      if (nearLot(p)) {
        lamp["components"] =
            Json::array({Comp("Light", {{"type", "Point"}, {"range", 30}, {"intensity", 3.0}, {"color", {1.0, 0.85, 0.6}}})});
        lamp["children"].push_back(shaft);
      }
      lamps.push_back(lamp);
    }
    return {{"name", "StreetLights"}, {"children", lamps}};
  }

  // Painted road: a dashed centre line (3 m on, 6 m off) along every road between crossings and
  // a stop line across each lane arriving at one. One merged mesh, drawn only.
  Json Markings() const {
    Json parts = Json::array();
    const std::vector<double> white{0.92, 0.92, 0.88};
    const double h = d_.roadWidth / 2;
    for (size_t j = 0; j < d_.zs.size(); ++j)
      for (size_t i = 0; i < d_.xs.size(); ++i)
        for (int dir : {0, 1}) {
          size_t i2 = i + (dir == 0 ? 1 : 0), j2 = j + (dir == 1 ? 1 : 0);
          if (i2 >= d_.xs.size() || j2 >= d_.zs.size()) continue;
          V3 a{d_.xs[i], 0.012, d_.zs[j]}, b{d_.xs[i2], 0.012, d_.zs[j2]};
          V3 u = kDir[dir];
          double len = std::hypot(b.x - a.x, b.z - a.z) - 2 * h;
          V3 start = a + u * h;
          for (double t = 3; t + 3 < len - 1; t += 9)
            parts.push_back(Piece("Box", start + u * (t + 1.5), dir == 0 ? V3{3, 0.01, 0.12} : V3{0.12, 0.01, 3}, white));
          // Stop lines: on the right-hand lane just before each crossing.
          for (int way : {0, 1}) {
            int d = way == 0 ? dir : dir + 2;
            V3 end = way == 0 ? b - u * (h + 0.3) : a + u * (h + 0.3);
            V3 off = RightOf(d) * d_.laneOffset;
            parts.push_back(Piece("Box", end + off, dir == 0 ? V3{0.35, 0.01, 4.2} : V3{4.2, 0.01, 0.35}, white));
          }
        }
    return {{"name", "Markings"},
            {"components", Json::array({{{"type", "MeshFilter"}, {"fields", {{"mesh", {{"parts", parts}}}}}},
                                        {{"type", "MeshRenderer"}, {"fields", {{"materials", Json::array({"LinePaint"})}, {"castShadows", false}}}}})}};
  }

  // Each block: a raised sidewalk strip along its four sides and a few buildings inside.
  void Blocks() {
    const double h = d_.roadWidth / 2;
    int b = 0;
    for (size_t j = 0; j + 1 < d_.zs.size(); ++j)
      for (size_t i = 0; i + 1 < d_.xs.size(); ++i) {
        if (static_cast<int>(i) == d_.holeI && static_cast<int>(j) == d_.holeJ) continue;
        double x0 = d_.xs[i] + h, x1 = d_.xs[i + 1] - h, z0 = d_.zs[j] + h, z1 = d_.zs[j + 1] - h;
        double cx = (x0 + x1) / 2, cz = (z0 + z1) / 2, w = x1 - x0, l = z1 - z0, s = d_.sidewalk;
        std::string n = "Block " + std::to_string(b++);
        // Paving slabs of 0.5 m (the texture repeats every 2 m).
        const std::vector<double> walk{0.95, 0.95, 0.93};
        Box(n + " walk S", {cx, 0.075, z0 + s / 2}, {w, 0.15, s}, "CitySidewalk", walk, "Paving", w / 2, s / 2);
        Box(n + " walk N", {cx, 0.075, z1 - s / 2}, {w, 0.15, s}, "CitySidewalk", walk, "Paving", w / 2, s / 2);
        Box(n + " walk W", {x0 + s / 2, 0.075, cz}, {s, 0.15, l - 2 * s}, "CitySidewalk", walk, "Paving", s / 2,
            (l - 2 * s) / 2);
        Box(n + " walk E", {x1 - s / 2, 0.075, cz}, {s, 0.15, l - 2 * s}, "CitySidewalk", walk, "Paving", s / 2,
            (l - 2 * s) / 2);
        Street(x0, x1, z0, z1);
        if (!d_.buildings) continue;
        // Two by two buildings per block, heights from a fixed pattern.
        double bw = (w - 2 * s) / 2 - 4, bl = (l - 2 * s) / 2 - 4;
        if (bw < 4 || bl < 4) continue;
        for (int k = 0; k < 4; ++k) {
          double height = 8 + ((b * 7 + k * 13) % 5) * 6;
          double bx = x0 + s + 2 + (k % 2) * (bw + 4) + bw / 2, bz = z0 + s + 2 + (k / 2) * (bl + 4) + bl / 2;
          // A facade picture per storey bay (3.2 m), four kinds in turn; lit windows at night.
          static const char* kFacades[4] = {"FacadeBrick", "FacadeRender", "FacadeConcrete", "FacadeGlass"};
          std::string facade = std::string(kFacades[(b + k) % 4]) + (d_.night ? "Night" : "");
          Box(n + " building " + std::to_string(k), {bx, height / 2, bz}, {bw, height, bl}, "CityBuilding",
              {1.0, 1.0, 1.0}, facade, std::round(bw / 3.2), std::round(height / 3.2));
          Roof(blocks_.back()["children"], bw, height, bl);
        }
      }
  }

  Json Roads() const {
    Json list = Json::array();
    for (const RoadDef& road : roads_) {
      Json r;
      r["name"] = road.name;
      Json lanes = Json::array();
      for (size_t k = 0; k < road.lanes.size(); ++k) {
        const LaneDef& lane = road.lanes[k];
        Json o;
        o["name"] = "Lane " + std::to_string(k);
        o["position"] = J(lane.start);
        Json fields;
        fields["IsStartPoint"] = true;
        fields["EndPoint"] = lane.path + "/End";
        fields["BezierPoints"] = lane.hasControl ? Json::array({lane.path + "/Bezier 0"}) : Json::array();
        fields["JointLanes"] = lane.joints;
        fields["IsIntersection"] = lane.intersection;
        fields["WaitForClearIntersection"] = lane.intersection;
        o["components"] = Json::array({{{"type", "LaneBezierHandler"}, {"fields", fields}}});
        Json children = Json::array({{{"name", "End"}, {"position", J(lane.end - lane.start)}}});
        if (lane.hasControl) children.push_back({{"name", "Bezier 0"}, {"position", J(lane.control - lane.start)}});
        o["children"] = children;
        lanes.push_back(o);
      }
      r["children"] = lanes;
      list.push_back(r);
    }
    return Json{{"name", "Roads"}, {"children", list}};
  }

  Json Manager() const {
    Json roads = Json::array();
    for (const RoadDef& road : roads_)
      roads.push_back({{"RoadObj", Root() + "/Roads/" + road.name}, {"IntersectionID", road.intersectionId}});
    Json templates = Json::array();
    for (const char* t : {"TrafficSedan", "TrafficHatch", "TrafficVan", "TrafficTaxi"})
      templates.push_back({{"VehicleObj", t}, {"FleeWhenHitChance", 0.5}});
    Json fields;
    // A knocked car finds its way back to its lane over the navigation mesh.
    fields["TrafficActionWhenHit"] = "SmartAIDynamicallyRejoin";
    fields["TrafficActionWhenFar"] = "MoveInactiveUnderground";
    fields["DistanceBetweenVehicles"] = 10;
    // Masks over the level scenes' layers: "Default" 0 (buildings, sidewalks, walls), "Road" 8,
    // "Player" 9, "Traffic" 10. The road layer is left at 0, which means the layer named "Road".
    fields["PlayerLayer"] = 1u << 9;
    fields["AILayer"] = 1u << 10;
    fields["ObstacleLayer"] = (1u << 0) | (1u << 9) | (1u << 10);
    fields["TrafficData"] = Json::array({{{"RoadData", roads}}});
    fields["CarTemplates"] = templates;
    fields["HitParticle"] = "TrafficSpark";
    fields["HitSource"] = Root() + "/Traffic/HitSource";
    fields["BigHitSound"] = "gen:hit-big";
    fields["SmallHitSound"] = "gen:hit-small";
    fields["BurntMaterial"] = {{"name", "TrafficBurnt"}, {"color", {0.08, 0.07, 0.07}}};
    fields["SmokeParticlesTemplate"] = "TrafficSmoke";
    fields["FireParticlesTemplate"] = "TrafficFire";
    fields["ExplosionParticlesTemplate"] = "TrafficExplosion";
    Json o;
    o["name"] = "Traffic";
    o["components"] = Json::array({{{"type", "TrafficLaneManager"}, {"fields", fields}}});
    o["children"] = Json::array(
        {{{"name", "HitSource"},
          {"components", Json::array({{{"type", "AudioSource"}, {"fields", {{"clip", "gen:hit-small"}, {"playOnAwake", false}}}}})}}});
    return o;
  }

  static constexpr double kPiCity = 3.14159265358979323846;

  CityDescription d_;
  std::vector<RoadDef> roads_;
  std::vector<std::pair<V3, double>> lamps_;  // foot of the pole, heading of the arm
  std::vector<V3> trees_;
  Json surfaces_ = Json::array();
  Json blocks_ = Json::array();
};

// ----- traffic cars -----

struct CarLook {
  const char* name;
  const char* comment;
  double length, width, bodyHeight, cabinHeight, cabinLength, cabinShift;
  std::vector<double> paint;
  double mass;
  bool roofSign;
};


inline Json MeshChild(const std::string& name, V3 pos, V3 scale, const char* mesh, const std::string& material,
               std::vector<double> color, V3 rotation = {}) {
  Json o;
  o["name"] = name;
  o["position"] = J(pos);
  if (rotation.x != 0 || rotation.y != 0 || rotation.z != 0) o["rotation"] = J(rotation);
  o["scale"] = J(scale);
  o["components"] = Json::array({Comp("MeshFilter", {{"mesh", mesh}}),
                                  Comp("MeshRenderer", {{"materials", Json::array({{{"name", material}, {"color", color}}})}})});
  return o;
}

inline constexpr double kPi = 3.14159265358979323846;

// A part drawn with a shared material from content/materials (by name).
inline Json LookPart(const std::string& name, V3 pos, V3 scale, const char* mesh, const char* material, V3 rotation = {}) {
  Json o;
  o["name"] = name;
  o["position"] = J(pos);
  if (rotation.x != 0 || rotation.y != 0 || rotation.z != 0) o["rotation"] = J(rotation);
  o["scale"] = J(scale);
  o["components"] = Json::array({Comp("MeshFilter", {{"mesh", mesh}}), Comp("MeshRenderer", {{"materials", Json::array({material})}})});
  return o;
}

// A slab whose outer face runs from (zLow, y0) up to (zHigh, y0 + rise), filling the corner
// beneath it: raked windscreens and rear screens.
inline Json LookWedge(const std::string& name, double y0, double zHigh, double zLow, double rise, double width,
                      const char* material) {
  const double d = std::abs(zLow - zHigh), len = std::hypot(d, rise);
  const double phi = std::atan2(rise, d), q = d * rise / len + 0.05;
  const double sgn = zLow > zHigh ? 1 : -1;
  const double ny = std::cos(phi), nz = sgn * std::sin(phi);
  return LookPart(name, {0, y0 + rise / 2 - ny * q / 2, (zLow + zHigh) / 2 - nz * q / 2}, {width, q, len + 0.02}, "Box",
                  material, {sgn * phi * 180 / kPi, 0, 0});
}

inline Json Car(const CarLook& c) {
  const std::string n = c.name;
  const double wheelR = 0.34, wheelX = c.width / 2 - 0.17, wheelZ = c.length / 2 - 0.85;
  const double bodyY = wheelR + 0.1 + c.bodyHeight / 2;
  Json car;
  car["name"] = n;
  car["layer"] = "Traffic";
  car["comment"] = std::string(c.comment) + " Generated by tools/traffic_city.";
  Json handler = Comp("AICarHandler", {{"Config",
                                        {{"WheelTransforms", {n + "/ModelFL", n + "/ModelFR", n + "/ModelRL", n + "/ModelRR"}},
                                         {"FrontWheels", {n + "/WheelFL", n + "/WheelFR"}},
                                         {"RearWheels", {n + "/WheelRL", n + "/WheelRR"}},
                                         {"CenterOfMass", J({0, -0.3, 0})},
                                         {"ForwardStiffness", 1.0},
                                         {"SidewaysStiffness", 1.0}}},
                                       {"BurningAudioSource", n + "/Burning"},
                                       {"VehicleBodyRenderer", n + "/Body"}});
  car["components"] = Json::array({
      Comp("RigidBody", {{"mass", c.mass}, {"drag", 0.05}, {"angularDrag", 0.1}, {"isKinematic", true}, {"useGravity", false}}),
      Comp("BoxCollider", {{"center", J({0, bodyY, 0})}, {"size", J({c.width, c.bodyHeight, c.length})}}),
      Comp("AudioSource", {{"clip", "gen:horn"}, {"playOnAwake", false}, {"loop", false}}),
      handler,
      Comp("VehicleRefData", {{"Wheels", {n + "/ModelFL", n + "/ModelFR", n + "/ModelRL", n + "/ModelRR"}},
                              {"HornAudio", n},
                              {"ColliderObj", n},
                              {"CarHandlerScript", n},
                              {"Rigidbody", n},
                              {"HazardLightsOff", n + "/HazardsOff"},
                              {"HazardLightsOn", n + "/HazardsOn"}}),
  });
  Json children = Json::array();
  // Drawn shape: a lower body (the "Body" box) with a sloped bonnet and boot on it, a narrower
  // glasshouse with raked screens and a painted roof, bumpers, grille, lamps and mirrors.
  const bool van = c.cabinHeight > 0.8;
  const double W = c.width, H = c.bodyHeight, L = c.length;
  const double top = bodyY + H / 2, bottom = bodyY - H / 2, front = L / 2, rear = -L / 2;
  const double cabF = c.cabinShift + c.cabinLength / 2, cabR = c.cabinShift - c.cabinLength / 2;
  const double dropF = van ? 0 : std::min(0.16, H * 0.25), dropR = van ? 0 : std::min(0.08, H * 0.12);
  const double gw = W * 0.86, ch = c.cabinHeight;
  children.push_back(MeshChild("Body", {0, bottom + (H - dropF) / 2, 0}, {W, H - dropF, L}, "Cube", n + "Paint", c.paint));
  const double cabinY = bodyY + c.bodyHeight / 2 + c.cabinHeight / 2;
  children.push_back(MeshChild("Cabin", {0, cabinY, c.cabinShift}, {gw - 0.02, ch - 0.02, c.cabinLength - 0.04}, "Cube",
                               n + "Glass", {0.15, 0.2, 0.25}));
  if (!van) {
    const double lb = front - cabF, a = std::atan2(dropF, lb);
    children.push_back(MeshChild("LookBonnet", {0, top - 1.5 * dropF, (front + cabF) / 2 - 0.01},
                                 {W - 0.02, 2 * dropF, lb / std::cos(a) - 0.02}, "Cube", n + "Paint", c.paint,
                                 {a * 180 / kPi, 0, 0}));
    const double lr = cabR - rear, a2 = std::atan2(dropR, lr);
    children.push_back(MeshChild("LookBoot", {0, top - dropR / 2 - dropF, (rear + cabR) / 2 + 0.01},
                                 {W - 0.02, 2 * dropF, lr - 0.02}, "Cube", n + "Paint", c.paint, {-a2 * 180 / kPi, 0, 0}));
  }
  const double rakeF = van ? 0.25 : std::min(0.55, ch * 1.1), rakeR = van ? 0.05 : std::min(0.35, ch * 0.8);
  children.push_back(LookPart("LookGlass", {0, top + ch / 2, c.cabinShift}, {gw, ch, c.cabinLength - 0.02}, "Box",
                              "VehicleWindow"));
  children.push_back(LookWedge("LookScreen", top - 0.01, cabF, cabF + rakeF, ch, gw, "VehicleWindow"));
  if (rakeR > 0.06) children.push_back(LookWedge("LookRearScreen", top - 0.01, cabR, cabR - rakeR, ch, gw, "VehicleWindow"));
  children.push_back(MeshChild("LookRoof", {0, top + ch + 0.02, c.cabinShift}, {gw + 0.03, 0.05, c.cabinLength - 0.1},
                               "Cube", n + "Paint", c.paint));
  children.push_back(MeshChild("LookPillar", {0, top + ch / 2, c.cabinShift - c.cabinLength * 0.1},
                               {gw + 0.02, ch - 0.02, 0.1}, "Cube", n + "Paint", c.paint));
  const double bh = std::min(0.2, H * 0.3), fy = top - dropF - 0.12;
  children.push_back(LookPart("LookBumperF", {0, bottom + bh / 2 + 0.02, front + 0.03}, {W + 0.04, bh, 0.14}, "Box", "VehicleTrim"));
  children.push_back(LookPart("LookBumperR", {0, bottom + bh / 2 + 0.02, rear - 0.03}, {W + 0.04, bh, 0.14}, "Box", "VehicleTrim"));
  children.push_back(LookPart("LookGrille", {0, fy - 0.04, front + 0.005}, {W * 0.2, 0.14, 0.04}, "Box", "VehicleTrim"));
  for (double s : {-1.0, 1.0}) {
    children.push_back(LookPart("LookHeadlight", {s * W * 0.2, fy, front + 0.01}, {W * 0.16, 0.1, 0.04}, "Box", "VehicleHeadlight"));
    children.push_back(MeshChild("LookMirror", {s * (gw / 2 + 0.1), top + 0.08, cabF - 0.1}, {0.16, 0.1, 0.08}, "Cube",
                                 n + "Paint", c.paint));
  }
  if (c.roofSign)
    children.push_back(MeshChild("Sign", {0, cabinY + c.cabinHeight / 2 + 0.12, c.cabinShift}, {0.6, 0.24, 0.25}, "Cube",
                                 "TrafficTaxiSign", {1.0, 0.9, 0.3}));
  const char* tags[4] = {"FL", "FR", "RL", "RR"};
  for (int k = 0; k < 4; ++k) {
    double x = (k % 2 == 0 ? -1 : 1) * wheelX, z = (k < 2 ? 1 : -1) * wheelZ;
    Json wheel;
    wheel["name"] = std::string("Wheel") + tags[k];
    wheel["position"] = J({x, wheelR + 0.1, z});
    wheel["components"] = Json::array({Comp("WheelCollider", {{"radius", wheelR},
                                                               {"suspensionDistance", 0.2},
                                                               {"mass", 20},
                                                               {"suspensionSpring", {{"spring", 35000}, {"damper", 4500}, {"targetPosition", 0.5}}}})});
    children.push_back(wheel);
    Json model;
    model["name"] = std::string("Model") + tags[k];
    model["position"] = J({x, wheelR, z});
    // Rim, hub and a spoke turn with the wheel; the dark arch on the body side stays.
    model["children"] = Json::array({MeshChild("Tyre", {}, {wheelR * 2, 0.24, wheelR * 2}, "Cylinder", "TrafficTyre",
                                               {0.05, 0.05, 0.05}, {0, 0, 90}),
                                     LookPart("LookRim", {}, {wheelR * 1.25, 0.26, wheelR * 1.25}, "Cylinder", "VehicleRim", {0, 0, 90}),
                                     LookPart("LookHub", {}, {wheelR * 0.35, 0.29, wheelR * 0.35}, "Cylinder", "VehicleTrim", {0, 0, 90}),
                                     LookPart("LookSpoke", {}, {0.275, wheelR * 1.2, wheelR * 0.16}, "Box", "VehicleTrim")});
    children.push_back(model);
    children.push_back(LookPart("LookArch", {(x < 0 ? -1 : 1) * (W / 2 + 0.005), wheelR, z}, {wheelR * 2.5, 0.02, wheelR * 2.5},
                                "Cylinder", "VehicleArch", {0, 0, 90}));
  }
  // Hazard lights: "off" placement shows dim lenses; the "on" one bright lenses. The car
  // component moves one of them out of sight, so both sit at the same place here.
  auto lights = [&](const char* name, std::vector<double> color) {
    Json o;
    o["name"] = name;
    o["position"] = J({0, bodyY + 0.1, 0});
    Json lenses = Json::array();
    int k = 0;
    for (double z : {c.length / 2 + 0.01, -c.length / 2 - 0.01})
      for (double x : {-(c.width / 2 - 0.2), c.width / 2 - 0.2})
        lenses.push_back(MeshChild("Lens" + std::to_string(k++), {x, 0, z}, {0.25, 0.12, 0.04}, "Cube",
                                   std::string("TrafficHazard") + name, color));
    o["children"] = lenses;
    return o;
  };
  children.push_back(lights("HazardsOff", {0.45, 0.3, 0.05}));
  children.push_back(lights("HazardsOn", {1.0, 0.65, 0.1}));
  Json burning;
  burning["name"] = "Burning";
  burning["components"] = Json::array({Comp("AudioSource", {{"clip", "gen:burning"}, {"playOnAwake", false}, {"loop", true}})});
  children.push_back(burning);
  car["children"] = children;
  return car;
}

inline Json Particle(const char* name, const char* comment, Json fields) {
  Json o;
  o["name"] = name;
  o["comment"] = std::string(comment) + " Generated by tools/traffic_city.";
  o["components"] = Json::array({Comp("ParticleSystem", fields)});
  return o;
}

inline std::vector<double> Lines(double first, double pitch, int count) {
  std::vector<double> v;
  for (int i = 0; i < count; ++i) v.push_back(first + pitch * i);
  return v;
}


// The city around the car parking lot of "MainLevel": the lot (x -55..35, z -45..40, the
// parking places near its middle) is the open middle block of a 3 by 3 grid, so the roads
// round it pass within 20 to 30 units of every place.
inline CityDescription MainLevelCity() {
  CityDescription city;
  city.name = "TrafficCity";
  city.xs = {-150, -60, 40, 130};
  city.zs = {-130, -50, 45, 135};
  city.holeI = city.holeJ = 1;
  return city;
}

// The same city by night: "MainLevelNight" uses it, for the lit windows and the lit street lamps.
inline CityDescription MainLevelCityNight() {
  CityDescription city = MainLevelCity();
  city.name = "TrafficCityNight";
  city.night = true;
  return city;
}

// A large uniform city for the benchmark: n by n blocks of 80 units, without buildings.
inline CityDescription LargeCity(int blocks = 20) {
  CityDescription city;
  city.name = "TrafficCityLarge";
  city.xs = city.zs = Lines(-40.0 * blocks, 80, blocks + 1);
  city.buildings = false;
  return city;
}

}  // namespace kerb::citygen
