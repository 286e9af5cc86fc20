// Skid marks: start a mark above the on-slip, drop it below the off-slip; the mark is a strip
// grown along the slide on the ground.
#include "game/vehicle/SkidMarks.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Template.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/graphics/Material.h"
#include "engine/geometry/Mesh.h"
#include "engine/graphics/MeshFilter.h"
#include "engine/graphics/MeshRenderer.h"
#include "engine/graphics/TexturePainters.h"
#include "engine/physics/Collider.h"
#include "engine/physics/WheelCollider.h"

namespace kerb {

KERB_REGISTER_COMPONENT(SkidMarks)

void SkidMarks::Reflect(ClassBuilder<SkidMarks>& c) {
  c.Field("CorrespondingCollider", &SkidMarks::CorrespondingCollider)
      .Field("skidMarkPrefab", &SkidMarks::skidMarkPrefab)
      .Field("onSlip", &SkidMarks::onSlip)
      .Field("offSlip", &SkidMarks::offSlip)
      .Field("debug", &SkidMarks::debug)
      .Field("roadFX", &SkidMarks::roadFX)
      .Field("markWidth", &SkidMarks::markWidth);
}

float SkidMarks::StripWidth() const {
  if (markWidth > 0) return markWidth;
  const WheelCollider* w = CorrespondingCollider.get();
  return w ? 0.6f * w->radius : 0.2f;
}

void SkidMarks::OnFrame() {
  WheelCollider* wheel = CorrespondingCollider.get();
  if (!wheel) return;
  WheelHit hit;
  // In the air there is no contact: no slip, and no touched collider.
  if (!wheel->GetGroundHit(hit)) {
    Track(0.0f, Contact{transform().position(), Vec3::Up(), transform().forward(), nullptr});
    return;
  }
  Contact at{hit.point, hit.normal, hit.forwardDir, hit.collider ? &hit.collider->gameObject() : nullptr};
  Track(hit.sidewaysSlip, at);
}

void SkidMarks::Track(float sidewaysSlip, const GameObject* ground) {
  Track(sidewaysSlip, Contact{transform().position(), Vec3::Up(), transform().forward(), ground});
}

void SkidMarks::Track(float sidewaysSlip, const Contact& at) {
  float s = std::fabs(sidewaysSlip);
  if (debug) Log::Info("{}", sidewaysSlip);
  if (s > onSlip) {
    if (skiding) {
      Extend(at);
      if (road) {
        road->transform().SetParent(nullptr);
        road->transform().SetPosition(at.point);
      }
    } else {
      if (!skidMarkPrefab) return;  // nothing to lay: the step ends silently
      StartMark(at);
      road = nullptr;
      if (at.ground && at.ground->CompareTag("Road") && roadFX)
        road = world().Instantiate(*roadFX.tmpl, at.point, transform().rotation(), &gameObject());
      skiding = true;
    }
  } else if (s <= offSlip && skiding) {
    skiding = false;
  }
}

void SkidMarks::StartMark(const Contact& at) {
  Vec3 up = at.normal.Length() > 1e-6f ? at.normal.Normalized() : Vec3::Up();
  Vec3 ahead = ProjectOnPlane(at.forward, up);
  if (ahead.Length() < 1e-6f) ahead = ProjectOnPlane(transform().forward(), up);
  if (ahead.Length() < 1e-6f) ahead = Cross(Vec3::Right(), up);
  // The mark lies on the road where the tyre touches it (not at the wheel's hub), flat on the
  // surface and lifted a little off it; it stays there when the car drives on.
  skid = world().Instantiate(*skidMarkPrefab.tmpl, at.point + up * kLift, Quat::LookRotation(ahead, up), nullptr);
  if (!skid) return;
  skid->SetName("skid");
  // The template gives the look (material); the strip replaces its shape.
  MeshRenderer* r = skid->GetComponentInChildren<MeshRenderer>(true);
  MeshFilter* f = r ? r->gameObject().GetComponent<MeshFilter>() : nullptr;
  if (!r || !f) {
    f = skid->AddComponent<MeshFilter>();
    r = skid->AddComponent<MeshRenderer>();
  }
  if (&r->gameObject() != skid.get()) {
    Transform& t = r->transform();
    t.SetLocalPosition(Vec3::Zero());
    t.SetLocalRotation(Quat::Identity());
    t.SetLocalScale(Vec3::One());
  }
  r->castShadows = false;
  r->SetSharedMaterials({StripMaterial(*skid)});
  strip_ = std::make_shared<Mesh>("SkidStrip");
  f->SetMesh(strip_);
  points_.assign(1, Vec3::Zero());
  BuildStrip();
}

void SkidMarks::Extend(const Contact& at) {
  GameObject* mark = skid.get();
  if (!mark || !strip_) return;
  Vec3 up = at.normal.Length() > 1e-6f ? at.normal.Normalized() : Vec3::Up();
  Vec3 local = mark->transform().InverseTransformPoint(at.point + up * kLift);
  if (!points_.empty() && (local - points_.back()).Length() < kPointSpacing) return;
  if (points_.size() >= kMaxPoints) {
    // A long slide carries on in a new strip from here.
    StartMark(at);
    return;
  }
  points_.push_back(local);
  BuildStrip();
}

std::shared_ptr<Material> SkidMarks::StripMaterial(GameObject& mark) {
  if (material_) return material_;
  // The template's colour, drawn see-through so the strip can fade.
  MeshRenderer* r = mark.GetComponentInChildren<MeshRenderer>(true);
  std::shared_ptr<Material> base = r && !r->sharedMaterials().empty() ? r->sharedMaterials()[0] : nullptr;
  material_ = base ? std::make_shared<Material>(*base) : std::make_shared<Material>("SkidMark");
  if (!base) material_->SetColor({0.05f, 0.05f, 0.05f, 1});
  material_->SetShader("transparent");
  material_->SetMainTexture(world().Module<GraphicsWorld>().materials().GetTexture(kStripTexture));
  return material_;
}

namespace {
// The strip's picture: opaque in the middle, fading to faint over the first and last tenth of
// its length (v), with a faint tread pattern across (u). The colour comes from the material.
constexpr float kFadeBand = 0.1f;

float FadeAlong(float v) {
  float edge = std::min(v, 1.0f - v);
  return 0.15f + 0.85f * std::clamp(edge / kFadeBand, 0.0f, 1.0f);
}

void PaintStrip(Texture& t) {
  const int w = 16, h = 64;
  if (!t.Resize(w, h)) return;
  for (int y = 0; y < h; ++y) {
    float along = FadeAlong((y + 0.5f) / h);
    for (int x = 0; x < w; ++x) {
      float tread = (x / 2) % 2 == 0 ? 1.0f : 0.82f;
      t.SetPixel(x, y, Color{1, 1, 1, 0.85f * along * tread});
    }
  }
  t.wrap = TextureWrap::Clamp;
}

const bool kStripPainter = RegisterTexturePainter(SkidMarks::kStripTexture, &PaintStrip);
}  // namespace

void SkidMarks::BuildStrip() {
  Mesh& m = *strip_;
  m.Clear();
  const size_t n = points_.size();
  const float half = StripWidth() * 0.5f;
  // A single point has no direction yet: a square patch along the mark's forward.
  std::vector<Vec3> pts = points_;
  if (n == 1) pts.push_back(points_[0] + Vec3{0, 0, 2 * half});
  std::vector<float> along(pts.size(), 0.0f);
  for (size_t i = 1; i < pts.size(); ++i) along[i] = along[i - 1] + (pts[i] - pts[i - 1]).Length();
  const float length = along.back();
  for (size_t i = 0; i < pts.size(); ++i) {
    Vec3 dir = pts[std::min(i + 1, pts.size() - 1)] - pts[i > 0 ? i - 1 : 0];
    dir.y = 0;  // the strip lies in the mark's ground plane
    if (dir.Length() < 1e-6f) dir = {0, 0, 1};
    Vec3 right = Cross(Vec3::Up(), dir.Normalized()) * half;
    // The picture's fading ends cover the first and last kFadeLength of the strip, whatever
    // its length; the middle of the picture is stretched over the rest.
    float fromStart = along[i], fromEnd = length - along[i];
    float v = fromStart <= fromEnd ? kFadeBand * std::min(fromStart / kFadeLength, 1.0f)
                                   : 1.0f - kFadeBand * std::min(fromEnd / kFadeLength, 1.0f);
    for (int side = 0; side < 2; ++side) {
      m.vertices.push_back(side == 0 ? pts[i] - right : pts[i] + right);
      m.normals.push_back(Vec3::Up());
      m.uvs.push_back({static_cast<float>(side), v});
    }
  }
  // Clockwise seen from above: left i, left i+1, right i+1; left i, right i+1, right i.
  for (uint32_t i = 0; i + 1 < pts.size(); ++i) {
    uint32_t l0 = 2 * i, r0 = 2 * i + 1, l1 = 2 * i + 2, r1 = 2 * i + 3;
    m.indices.insert(m.indices.end(), {l0, l1, r1, l0, r1, r0});
  }
  m.MarkChanged();
}

float SkidMarks::OpacityAt(float v) const {
  std::shared_ptr<Texture> t = material_ ? material_->mainTexture() : nullptr;
  if (!t || t->empty()) return 0.0f;
  int y = std::clamp(static_cast<int>(v * t->height()), 0, t->height() - 1);
  return t->GetPixel(0, y).a;
}

}  // namespace kerb
