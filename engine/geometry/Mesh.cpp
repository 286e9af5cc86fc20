// Mesh building: primitives, appending pieces, bounds and normals.
#include "engine/geometry/Mesh.h"

#include <cmath>
#include <map>

#include "engine/base/Json.h"
#include "engine/core/World.h"

namespace kerb {

namespace {

// Adds a triangle so that it winds clockwise seen from the side `outward` points to.
void AddTriangle(Mesh& m, uint32_t a, uint32_t b, uint32_t c, Vec3 outward) {
  // The cross product of the two edges tells which side the triangle faces. If that is against
  // outward, swapping b and c turns it round, so callers may list the corners in either order. A
  // triangle without area gives 0 and keeps its order.
  Vec3 n = Cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
  if (Dot(n, outward) < 0) std::swap(b, c);
  m.indices.insert(m.indices.end(), {a, b, c});
}

// Grows the three arrays together so they stay equal in length, and returns the index of the new
// vertex.
uint32_t AddVertex(Mesh& m, Vec3 p, Vec3 n, Vec2 uv) {
  m.vertices.push_back(p);
  m.normals.push_back(n);
  m.uvs.push_back(uv);
  return static_cast<uint32_t>(m.vertices.size() - 1);
}

// A flat rectangle centred on `c`, spanning +-u and +-v, facing `n`.
void AddQuadFace(Mesh& m, Vec3 c, Vec3 u, Vec3 v, Vec3 n) {
  // Each face gets four vertices of its own, so faces that meet at an edge keep separate flat
  // normals and texture corners.
  uint32_t i0 = AddVertex(m, c - u - v, n, {0, 0});
  uint32_t i1 = AddVertex(m, c + u - v, n, {1, 0});
  uint32_t i2 = AddVertex(m, c + u + v, n, {1, 1});
  uint32_t i3 = AddVertex(m, c - u + v, n, {0, 1});
  AddTriangle(m, i0, i1, i2, n);
  AddTriangle(m, i0, i2, i3, n);
}

}  // namespace

Mesh::SubMesh Mesh::GetSubMesh(int i) const {
  // Without a list any i gives the whole index array, matching a subMeshCount() of 1.
  if (subMeshes.empty()) return {0, static_cast<uint32_t>(indices.size())};
  // An index outside the list gives an empty range instead of a read past the vector.
  if (i < 0 || i >= static_cast<int>(subMeshes.size())) return {};
  return subMeshes[i];
}

void Mesh::RecalculateBounds() {
  if (vertices.empty()) {
    bounds_ = {};
    return;
  }
  // Starts from a box of no size at the first vertex. Starting at the origin would stretch the
  // bounds of a mesh that lies away from it.
  bounds_ = Bounds(vertices[0], Vec3{});
  for (const Vec3& v : vertices) bounds_.Encapsulate(v);
}

// Replaces all normals. The length of each cross product is twice the triangle's area and is not
// normalised before adding, so triangles of 4 and 1 square metres that share a vertex pull its
// normal 4 to 1.
void Mesh::RecalculateNormals() {
  normals.assign(vertices.size(), Vec3{});
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
    // A triangle that Validate() would reject is skipped, so it cannot cause a read or write past
    // the arrays.
    if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
    Vec3 n = Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
    normals[a] += n;
    normals[b] += n;
    normals[c] += n;
  }
  for (Vec3& n : normals) n = n.Normalized();
  // No vertex moved, so the bounds stay as they are, but the content did change and has to be
  // counted.
  ++version_;
  NoteEdit();
}

void Mesh::MarkChanged() {
  RecalculateBounds();
  ++version_;
  NoteEdit();
}

void Mesh::Clear() {
  vertices.clear();
  normals.clear();
  uvs.clear();
  colors.clear();
  indices.clear();
  subMeshes.clear();
  MarkChanged();
}

// Reports the first problem found. Normals, uvs and colours may each be empty, but once filled
// they need one entry per vertex.
Result<void> Mesh::Validate() const {
  if (indices.size() % 3) return Fail("the index count is not a multiple of 3");
  for (uint32_t i : indices)
    if (i >= vertices.size()) return Fail("index " + std::to_string(i) + " is past the vertices");
  if (!normals.empty() && normals.size() != vertices.size()) return Fail("normals and vertices differ in count");
  if (!uvs.empty() && uvs.size() != vertices.size()) return Fail("uvs and vertices differ in count");
  if (!colors.empty() && colors.size() != vertices.size()) return Fail("colours and vertices differ in count");
  // Widening before the addition matters where size_t has 64 bits: start 4294967295 with count 1
  // gives 4294967296 and fails, while a 32-bit sum would wrap to 0 and pass.
  for (const SubMesh& s : subMeshes)
    if (size_t(s.start) + s.count > indices.size()) return Fail("a sub-mesh reaches past the indices");
  return Ok();
}

void Mesh::Append(const Mesh& piece, Vec3 position, Quat rotation, Vec3 scale, bool asNewSubMesh) {
  // Both sizes are read before anything is added. base shifts the piece's indices, so index 5 of a
  // piece appended to 24 vertices becomes 29, and firstIndex marks where its range of indices
  // begins.
  const uint32_t base = static_cast<uint32_t>(vertices.size());
  const uint32_t firstIndex = static_cast<uint32_t>(indices.size());
  const bool hadColors = !colors.empty() || !piece.colors.empty();
  // When only the piece has colours, the vertices already here are filled with white first;
  // otherwise the piece's colours would land on the old vertices.
  if (hadColors && colors.size() < vertices.size()) colors.resize(vertices.size(), Color::White());
  // A mirroring scale flips the winding; swap two corners so faces stay outward.
  const bool mirrored = scale.x * scale.y * scale.z < 0;
  for (size_t i = 0; i < piece.vertices.size(); ++i) {
    // The order is scale, then rotation, then position, so the scale acts along the piece's own
    // axes.
    vertices.push_back(position + rotation * Scale(piece.vertices[i], scale));
    // A piece lacking normals or uvs gets defaults, because these arrays must grow by one entry
    // for each vertex.
    Vec3 n = i < piece.normals.size() ? piece.normals[i] : Vec3::Up();
    // Normals follow the inverse scale so slanted faces stay perpendicular.
    Vec3 inv{scale.x != 0 ? 1 / scale.x : 0, scale.y != 0 ? 1 / scale.y : 0, scale.z != 0 ? 1 / scale.z : 0};
    // With scale (2, 1, 1) the slanted normal (0.71, 0.71, 0) becomes (0.35, 0.71, 0), which
    // normalises to (0.45, 0.89, 0): the stretched face leans more towards up.
    normals.push_back((rotation * Scale(n, inv)).Normalized());
    uvs.push_back(i < piece.uvs.size() ? piece.uvs[i] : Vec2{});
    if (hadColors) colors.push_back(i < piece.colors.size() ? piece.colors[i] : Color::White());
  }
  // One or two indices left over at the end do not make a triangle and are dropped.
  for (size_t t = 0; t + 2 < piece.indices.size(); t += 3) {
    uint32_t a = base + piece.indices[t], b = base + piece.indices[t + 1], c = base + piece.indices[t + 2];
    if (mirrored) std::swap(b, c);
    indices.insert(indices.end(), {a, b, c});
  }
  const uint32_t added = static_cast<uint32_t>(indices.size()) - firstIndex;
  if (asNewSubMesh) {
    // The indices already here were one implied sub-mesh, which has to be listed before a second
    // one joins it. Appending a box to a box, 36 indices each, gives {0, 36} and {36, 36}.
    if (subMeshes.empty() && firstIndex > 0) subMeshes.push_back({0, firstIndex});
    subMeshes.push_back({firstIndex, added});
  } else if (!subMeshes.empty()) {
    // This counts on the last range ending where the index array ended before the append. With no
    // list nothing needs doing, as the implied range covers the new indices.
    subMeshes.back().count += added;
  }
  MarkChanged();
}

// Empties the arrays and appends the old content to itself through a copy, so the rules of
// Append() for normals and mirrored winding hold here too.
void Mesh::TransformVertices(Vec3 position, Quat rotation, Vec3 scale) {
  Mesh copy = *this;
  vertices.clear();
  normals.clear();
  uvs.clear();
  colors.clear();
  indices.clear();
  subMeshes.clear();
  Append(copy, position, rotation, scale);
  // Append() keeps the triangles in order, so the old ranges still fit the new indices.
  subMeshes = copy.subMeshes;
  MarkChanged();
}

void Mesh::MapUvsInMetres(float metres) {
  // Written as a negation so that NaN is turned away along with zero and negative sizes.
  if (!(metres > 0)) return;
  // The lowest corner is the zero point of the mapping, so it must reflect the vertices as they
  // are now.
  RecalculateBounds();
  const Vec3 lo = bounds_.min();
  uvs.resize(vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    Vec3 p = vertices[i] - lo;
    Vec3 n = i < normals.size() ? normals[i] : Vec3::Up();
    float ax = std::abs(n.x), ay = std::abs(n.y), az = std::abs(n.z);
    // The largest part of the normal picks the plane: x-z for floors, z-y for faces along x, x-y
    // for the rest. Ties go to the floor first, then to x. A wall 6 m wide facing z with metres at
    // 3 runs from u = 0 to 2.
    if (ay >= ax && ay >= az) uvs[i] = {p.x / metres, p.z / metres};
    else if (ax >= az) uvs[i] = {p.z / metres, p.y / metres};
    else uvs[i] = {p.x / metres, p.y / metres};
  }
  MarkChanged();
}

std::shared_ptr<Mesh> Mesh::Box(Vec3 size) {
  auto m = std::make_shared<Mesh>("Box");
  Vec3 h = size * 0.5f;
  // On every face u points to the right of someone looking at it from outside, so the picture is
  // not mirrored. Six faces make 24 vertices and 36 indices.
  AddQuadFace(*m, {h.x, 0, 0}, {0, 0, h.z}, {0, h.y, 0}, Vec3::Right());
  AddQuadFace(*m, {-h.x, 0, 0}, {0, 0, -h.z}, {0, h.y, 0}, Vec3::Left());
  AddQuadFace(*m, {0, h.y, 0}, {h.x, 0, 0}, {0, 0, h.z}, Vec3::Up());
  AddQuadFace(*m, {0, -h.y, 0}, {h.x, 0, 0}, {0, 0, -h.z}, Vec3::Down());
  AddQuadFace(*m, {0, 0, h.z}, {-h.x, 0, 0}, {0, h.y, 0}, Vec3::Forward());
  AddQuadFace(*m, {0, 0, -h.z}, {h.x, 0, 0}, {0, h.y, 0}, Vec3::Back());
  m->MarkChanged();
  return m;
}

std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int segments) {
  auto m = std::make_shared<Mesh>("Cylinder");
  // Fewer than three sides enclose no volume, and a count of zero would divide by zero below.
  segments = std::max(segments, 3);
  const float hy = height * 0.5f;
  // Side: a seam column is duplicated so the texture wraps once.
  for (int i = 0; i <= segments; ++i) {
    float a = 2 * kPi * i / segments;
    Vec3 n{std::cos(a), 0, std::sin(a)};
    float u = static_cast<float>(i) / segments;
    AddVertex(*m, Vec3{n.x * radius, -hy, n.z * radius}, n, {u, 0});
    AddVertex(*m, Vec3{n.x * radius, hy, n.z * radius}, n, {u, 1});
  }
  for (int i = 0; i < segments; ++i) {
    // Each column holds a bottom vertex and then a top one, so column i starts at 2 * i. With 24
    // segments the last side uses vertices 46 to 49, where 48 and 49 are the seam column.
    uint32_t b0 = 2 * i, t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
    // The sum of the two column normals points out through the middle of the side, which is all
    // AddTriangle() needs to choose the winding.
    Vec3 out = m->normals[b0] + m->normals[b1];
    AddTriangle(*m, b0, t0, t1, out);
    AddTriangle(*m, b0, t1, b1, out);
  }
  // The caps have their own vertices because their normals point along y, while the side's point
  // outwards.
  for (int cap = 0; cap < 2; ++cap) {
    Vec3 n = cap ? Vec3::Up() : Vec3::Down();
    float y = cap ? hy : -hy;
    uint32_t centre = AddVertex(*m, {0, y, 0}, n, {0.5f, 0.5f});
    uint32_t first = static_cast<uint32_t>(m->vertices.size());
    for (int i = 0; i < segments; ++i) {
      float a = 2 * kPi * i / segments;
      AddVertex(*m, {std::cos(a) * radius, y, std::sin(a) * radius}, n,
                {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    // The modulo closes the ring: with 24 segments the last triangle joins rim vertices 23 and 0.
    // Unlike the side, a cap needs no seam column, since its texture lies flat across it.
    for (int i = 0; i < segments; ++i)
      AddTriangle(*m, centre, first + i, first + (i + 1) % segments, n);
  }
  m->MarkChanged();
  return m;
}

std::shared_ptr<Mesh> Mesh::Sphere(float radius, int segments, int rings) {
  auto m = std::make_shared<Mesh>("Sphere");
  segments = std::max(segments, 3);
  // With two rings there is one row of vertices between the poles, the least that gives the shape
  // any volume.
  rings = std::max(rings, 2);
  for (int r = 0; r <= rings; ++r) {
    float phi = kPi * r / rings;  // 0 at the top
    for (int s = 0; s <= segments; ++s) {
      float theta = 2 * kPi * s / segments;
      Vec3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
      AddVertex(*m, n * radius, n, {static_cast<float>(s) / segments, 1.0f - static_cast<float>(r) / rings});
    }
  }
  // Each row repeats its first vertex at the end for the texture seam, hence the extra one. With
  // 24 segments and 16 rings there are 17 rows of 25, or 425 vertices.
  const uint32_t row = segments + 1;
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      uint32_t a = r * row + s, b = a + 1, c = a + row, d = c + 1;
      Vec3 out = m->normals[a] + m->normals[b] + m->normals[c] + m->normals[d];
      if (r > 0) AddTriangle(*m, a, b, d, out);          // the top row's upper triangle is degenerate
      if (r < rings - 1) AddTriangle(*m, a, d, c, out);  // so is the bottom row's lower one
    }
  m->MarkChanged();
  return m;
}

std::shared_ptr<Mesh> Mesh::Plane(float width, float depth, int subdivisions) {
  auto m = std::make_shared<Mesh>("Plane");
  // At least one square per side also keeps the divisions below from dividing by zero.
  subdivisions = std::max(subdivisions, 1);
  for (int zi = 0; zi <= subdivisions; ++zi)
    for (int xi = 0; xi <= subdivisions; ++xi) {
      float u = static_cast<float>(xi) / subdivisions, v = static_cast<float>(zi) / subdivisions;
      AddVertex(*m, {(u - 0.5f) * width, 0, (v - 0.5f) * depth}, Vec3::Up(), {u, v});
    }
  // A row has one vertex more than it has squares: 10 subdivisions make 11 by 11 vertices and 200
  // triangles.
  const uint32_t row = subdivisions + 1;
  for (int zi = 0; zi < subdivisions; ++zi)
    for (int xi = 0; xi < subdivisions; ++xi) {
      uint32_t a = zi * row + xi, b = a + 1, c = a + row, d = c + 1;
      AddTriangle(*m, a, b, d, Vec3::Up());
      AddTriangle(*m, a, d, c, Vec3::Up());
    }
  m->MarkChanged();
  return m;
}

std::shared_ptr<Mesh> Mesh::Quad(float width, float height) {
  auto m = std::make_shared<Mesh>("Quad");
  AddQuadFace(*m, {}, {width * 0.5f, 0, 0}, {0, height * 0.5f, 0}, Vec3::Back());
  m->MarkChanged();
  return m;
}

std::shared_ptr<Mesh> Mesh::Primitive(const std::string& name) {
  // Built once; renderers share them (MeshFilter::mesh() copies before editing).
  static std::map<std::string, std::shared_ptr<Mesh>> cache;
  // The cache is keyed by the name as given, so "Box" and "Cube" are two separate meshes. An
  // unknown name returns null without leaving an entry.
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  std::shared_ptr<Mesh> m;
  if (name == "Box" || name == "Cube") m = Box();
  else if (name == "Cylinder") m = Cylinder();
  else if (name == "Sphere") m = Sphere();
  else if (name == "Plane") m = Plane();
  else if (name == "Quad") m = Quad();
  else return nullptr;
  cache[name] = m;
  return m;
}

namespace {

// Null until SetNamedMeshLookup() is called; MeshFromJson() then falls back to the primitives.
NamedMeshLookup gNamedMeshes = nullptr;

// {"parts": [{"mesh": <mesh>, "position", "rotation", "scale", "color"}, ...]}: one mesh of many
// placed pieces painted per vertex, so a prop or a row of them is one thing to draw.
Result<void> LoadMergedMesh(std::shared_ptr<Mesh>& v, const Json& j, World& world) {
  for (auto& [k, val] : j.items()) {
    (void)val;
    if (k != "parts" && k != "comment") return Fail("unknown mesh key '" + k + "' (a merged mesh has \"parts\" and a \"comment\")");
  }
  // MeshFromJson() calls this only after finding "parts", so the key is present.
  const Json& parts = j["parts"];
  if (!parts.is_array() || parts.empty()) return Fail("\"parts\" must be a non-empty list of pieces");
  auto merged = std::make_shared<Mesh>("merged");
  for (size_t i = 0; i < parts.size(); ++i) {
    const Json& p = parts[i];
    const std::string where = "part " + std::to_string(i) + ": ";
    if (!p.is_object() || !p.contains("mesh")) return Fail(where + "expected {\"mesh\": ..., \"position\": ...}");
    Vec3 pos{}, euler{}, scale = Vec3::One();
    Color color{1, 1, 1, 1};
    // Keys left out keep the defaults above: no offset, no turn, scale 1 and white. An unknown key
    // fails, so a misspelt one is not silently ignored.
    for (auto& [k, val] : p.items()) {
      Result<void> r;
      if (k == "mesh") continue;
      if (k == "position") r = LoadFloats(val, &pos.x, 3, 3, "\"position\" [x, y, z]");
      else if (k == "rotation") r = LoadFloats(val, &euler.x, 3, 3, "\"rotation\" [x, y, z] in degrees");
      else if (k == "scale") r = LoadFloats(val, &scale.x, 3, 3, "\"scale\" [x, y, z]");
      else if (k == "color") r = LoadColor(color, val);
      else r = Fail("unknown key '" + k + "'");
      if (!r) return r.Prefixed(where);
    }
    // Keeps merged meshes written in place from nesting. A part given by name is not tested here.
    if (p["mesh"].is_object() && p["mesh"].contains("parts")) return Fail(where + "a part cannot be merged itself");
    std::shared_ptr<Mesh> piece;
    if (Result<void> r = MeshFromJson(piece, p["mesh"], world); !r) return r.Prefixed(where);
    if (!piece) return Fail(where + "no mesh");
    // The piece may be a shared mesh, so the colour goes on a copy; painting it directly would
    // recolour it for all its users. Colours the piece already had are replaced.
    Mesh painted = *piece;
    painted.colors.assign(painted.vertices.size(), color);
    // Appended without a new sub-mesh, so all parts end up in one range with one material slot.
    merged->Append(painted, pos, Quat::Euler(euler), scale);
  }
  merged->MarkChanged();
  // v is set only once all parts have loaded; a failure before this leaves it as it was.
  v = merged;
  return Ok();
}

}  // namespace

// Replaces the look-up set before; null brings back the primitives alone.
void SetNamedMeshLookup(NamedMeshLookup lookup) { gNamedMeshes = lookup; }

Result<void> LoadMeshField(std::shared_ptr<Mesh>& v, const Json& j, LoadContext& ctx) {
  return MeshFromJson(v, j, ctx.world());
}

Result<void> MeshFromJson(std::shared_ptr<Mesh>& v, const Json& j, World& world) {
  // An explicit null is a valid value meaning no mesh, not an error.
  if (j.is_null()) {
    v = nullptr;
    return Ok();
  }
  if (j.is_string()) {
    std::string name = j.get<std::string>();
    // An installed look-up is asked in place of Mesh::Primitive(), so it receives the primitive
    // names too.
    v = gNamedMeshes ? gNamedMeshes(world, name) : Mesh::Primitive(name);
    if (v) return Ok();
    return Fail("unknown mesh '" + name + "' (a primitive: Box, Cylinder, Sphere, Plane, Quad, content/meshes/" + name +
                ".json, or a mesh added in code)");
  }
  if (j.is_object() && j.contains("parts")) return LoadMergedMesh(v, j, world);
  if (!j.is_object() || !j.contains("primitive") || !j["primitive"].is_string())
    return Fail("expected a mesh name, {\"primitive\": name, ...} or {\"parts\": [...]}, got " + JsonKind(j));
  std::string prim = j["primitive"].get<std::string>();
  // Returns the default for a missing key. For a value of the wrong type it also returns the
  // default but records the error in err, so several calls can sit inside one argument list and be
  // checked together afterwards.
  auto num = [&](const char* key, float def, std::string& err) {
    if (!j.contains(key)) return def;
    if (!j[key].is_number()) {
      err = std::string("\"") + key + "\" must be a number";
      return def;
    }
    return j[key].get<float>();
  };
  std::string err;
  for (auto& [k, val] : j.items()) {
    (void)val;
    if (k != "primitive" && k != "size" && k != "radius" && k != "height" && k != "width" && k != "depth" &&
        k != "segments" && k != "rings" && k != "subdivisions" && k != "tile")
      return Fail("unknown mesh key '" + k + "'");
  }
  if (prim == "Box" || prim == "Cube") {
    Vec3 size = Vec3::One();
    if (j.contains("size"))
      if (Result<void> r = LoadFloats(j["size"], &size.x, 3, 3, "\"size\" [x, y, z]"); !r) return r;
    v = Mesh::Box(size);
  } else if (prim == "Cylinder") {
    // Counts are read as floats and cut to whole numbers, so 16.7 segments become 16; the builders
    // then raise counts that are too small.
    v = Mesh::Cylinder(num("radius", 0.5f, err), num("height", 2, err), static_cast<int>(num("segments", 24, err)));
  } else if (prim == "Sphere") {
    v = Mesh::Sphere(num("radius", 0.5f, err), static_cast<int>(num("segments", 24, err)),
                     static_cast<int>(num("rings", 16, err)));
  } else if (prim == "Plane") {
    v = Mesh::Plane(num("width", 10, err), num("depth", 10, err), static_cast<int>(num("subdivisions", 10, err)));
  } else if (prim == "Quad") {
    v = Mesh::Quad(num("width", 1, err), num("height", 1, err));
  } else {
    return Fail("unknown primitive '" + prim + "' (Box, Cylinder, Sphere, Plane, Quad)");
  }
  // By now the shape has been built with defaults in place of bad numbers, so the recorded error
  // must be looked at before reporting success.
  if (!err.empty()) return Fail(err);
  if (!j.contains("tile")) return Ok();
  float tile = num("tile", 0, err);
  if (!err.empty()) return Fail(err);
  if (!(tile > 0)) return Fail("\"tile\" must be more than 0 metres");
  // The mesh was just built for this call and is not one of the shared primitives, so its uvs can
  // be changed in place.
  if (prim == "Cylinder" || prim == "Sphere") {
    // Round the side and up it (caps across); the shapes' own coordinates run 0..1.
    float r = num("radius", 0.5f, err);
    // The number of repeats is the distance in metres divided by tile. A cylinder of radius 0.5
    // and height 2 with tile 1 gets about 3.14 repeats round and 2 up; a sphere's height is
    // measured along the surface from pole to pole, which is pi times the radius.
    float around = 2 * kPi * r / tile;
    float up = (prim == "Cylinder" ? num("height", 2, err) : kPi * r) / tile;
    for (size_t i = 0; i < v->uvs.size(); ++i) {
      // Side normals have y = 0 and cap normals have y = 1 or -1, so 0.5 separates them cleanly.
      bool cap = prim == "Cylinder" && i < v->normals.size() && std::abs(v->normals[i].y) > 0.5f;
      Vec2& uv = v->uvs[i];
      // Cap coordinates are measured from the centre: with radius 0.5 and tile 1 they run from
      // -0.5 to 0.5, one repeat across the 1 m disc.
      uv = cap ? Vec2{(uv.x - 0.5f) * 2 * r / tile, (uv.y - 0.5f) * 2 * r / tile} : Vec2{uv.x * around, uv.y * up};
    }
    v->MarkChanged();
  } else {
    v->MapUvsInMetres(tile);
  }
  return Ok();
}

}  // namespace kerb
