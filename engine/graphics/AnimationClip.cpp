// Curve evaluation, pose blending and the clip's scene-file form.
#include "engine/graphics/AnimationClip.h"

#include <algorithm>

#include "engine/base/Json.h"
#include "engine/core/Transform.h"

namespace kerb {

namespace {
// Index of the key at or before t, and the fraction towards the next.
void Locate(const std::vector<Keyframe>& keys, float t, size_t& i, float& f) {
  // The keys must not be empty, since front() is read at once; both Evaluate methods check that
  // first. Times at or before the first key, or at or after the last, give a fraction of exactly
  // 0, which is what holds the end values constant.
  if (t <= keys.front().time) {
    i = 0;
    f = 0;
    return;
  }
  if (t >= keys.back().time) {
    i = keys.size() - 1;
    f = 0;
    return;
  }
  // upper_bound finds the first key strictly later than t, so the one before it is the segment's
  // start. With keys at 0, 1 and 3 and t = 2, it lands on index 2, giving i = 1 and f = (2 - 1) /
  // 2 = 0.5. Where several inner keys share a time, the last of them starts the segment, which
  // makes a sudden step possible.
  auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
  i = static_cast<size_t>(it - keys.begin()) - 1;
  float span = keys[i + 1].time - keys[i].time;
  f = span > 1e-9f ? (t - keys[i].time) / span : 0;
}
}  // namespace

Vec3 AnimationCurve::EvaluateVec(float t) const {
  if (keys.empty()) return {};
  size_t i;
  float f;
  Locate(keys, t, i, f);
  // A fraction of 0 must return here: past the last key i is the final index, and keys[i + 1]
  // would lie outside the vector.
  if (f == 0) return keys[i].value;
  return LerpVec(keys[i].value, keys[i + 1].value, f);
}

Quat AnimationCurve::EvaluateRotation(float t) const {
  if (keys.empty()) return {};
  size_t i;
  float f;
  Locate(keys, t, i, f);
  if (f == 0) return Quat::Euler(keys[i].value);
  // The Euler angles become quaternions before blending, so only the two orientations matter and
  // not the angle difference. Keys of 0 and 270 degrees on one axis turn 90 degrees backwards; a
  // longer turn needs keys in between.
  return Quat::Slerp(Quat::Euler(keys[i].value), Quat::Euler(keys[i + 1].value), f);
}

void AnimationClip::SetCurve(const std::string& path, AnimatedProperty property, std::vector<Keyframe> keys) {
  // Locate searches by halving and relies on this order. The sort is stable so that keys with
  // equal times keep the order they were given in.
  std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  // The length only ever grows here. Replacing a curve with a shorter one leaves it as it was,
  // because other curves or an explicit length may still need it.
  if (!keys.empty()) length = std::max(length, keys.back().time);
  for (auto& c : curves)
    if (c.path == path && c.property == property) {
      c.keys = std::move(keys);
      return;
    }
  curves.push_back({path, property, std::move(keys)});
}

std::shared_ptr<AnimationClip> AnimationClip::MakePose(const std::string& name, const std::string& path,
                                                       const Vec3* position, const Vec3* rotationEuler,
                                                       const Vec3* scale) {
  auto clip = std::make_shared<AnimationClip>();
  clip->name = name;
  // With a single key at time 0 the length stays 0, so WrapTime returns 0 for every play time and
  // the pose is simply held.
  clip->wrapMode = WrapMode::ClampForever;
  if (position) clip->SetCurve(path, AnimatedProperty::Position, {{0, *position}});
  if (rotationEuler) clip->SetCurve(path, AnimatedProperty::Rotation, {{0, *rotationEuler}});
  if (scale) clip->SetCurve(path, AnimatedProperty::Scale, {{0, *scale}});
  return clip;
}

float AnimationClip::WrapTime(float t, WrapMode mode) const {
  // A clip without length has only time 0, and the wrapping below needs a positive period.
  if (length <= 0) return 0;
  switch (mode) {
    case WrapMode::Loop: return Repeat(t, length);
    case WrapMode::PingPong: {
      // One period is a run forwards and a run back. With length 2 and t = 3, r is 3 and the
      // result is 4 - 3 = 1, on the way back.
      float r = Repeat(t, 2 * length);
      return r > length ? 2 * length - r : r;
    }
    default: return Clamp(t, 0, length);
  }
}

Pose AnimationClip::Evaluate(Transform& root, float t) const {
  Pose pose;
  pose.reserve(curves.size());
  for (const AnimationCurve& c : curves) {
    // Paths are looked up again on every call, so children that were added, renamed or removed are
    // picked up. A curve without a target or keys is left out, so the pose can hold fewer entries
    // than the clip has curves.
    Transform* target = c.path.empty() ? &root : root.Find(c.path);
    if (!target || c.keys.empty()) continue;
    PoseValue v;
    v.transform = target;
    v.property = c.property;
    if (c.property == AnimatedProperty::Rotation) v.rot = c.EvaluateRotation(t);
    else v.vec = c.EvaluateVec(t);
    pose.push_back(v);
  }
  return pose;
}

Pose CapturePose(const Pose& like) {
  // Copying first keeps the transforms and properties, and only the values are then overwritten.
  // The poses hold raw Transform pointers, so each transform must still exist when this or
  // ApplyPose runs.
  Pose out = like;
  for (PoseValue& v : out) {
    switch (v.property) {
      case AnimatedProperty::Position: v.vec = v.transform->localPosition(); break;
      case AnimatedProperty::Rotation: v.rot = v.transform->localRotation(); break;
      case AnimatedProperty::Scale: v.vec = v.transform->localScale(); break;
    }
  }
  return out;
}

void ApplyPose(const Pose& target, const Pose* from, float weight) {
  weight = Clamp01(weight);
  for (const PoseValue& v : target) {
    const PoseValue* f = nullptr;
    // At full weight the starting pose has no influence, so the search for it is skipped. A value
    // that `from` lacks is written at its target straight away, without blending.
    if (from && weight < 1)
      for (const PoseValue& c : *from)
        if (c.transform == v.transform && c.property == v.property) {
          f = &c;
          break;
        }
    switch (v.property) {
      case AnimatedProperty::Position:
        v.transform->SetLocalPosition(f ? LerpVec(f->vec, v.vec, weight) : v.vec);
        break;
      case AnimatedProperty::Rotation:
        v.transform->SetLocalRotation(f ? Quat::Slerp(f->rot, v.rot, weight) : v.rot);
        break;
      case AnimatedProperty::Scale:
        v.transform->SetLocalScale(f ? LerpVec(f->vec, v.vec, weight) : v.vec);
        break;
    }
  }
}

Result<void> LoadAnimationClip(std::shared_ptr<AnimationClip>& v, const Json& j) {
  if (j.is_null()) {
    v = nullptr;
    return Ok();
  }
  if (!j.is_object()) return Fail("expected a clip {\"name\", \"length\", \"wrapMode\", \"curves\"}, got " + JsonKind(j));
  // The clip is built separately and handed to `v` only at the end, so a failed load leaves the
  // caller's clip untouched.
  auto clip = std::make_shared<AnimationClip>();
  // A negative value marks a length that was not given, since 0 is a valid one.
  float length = -1;
  for (auto& [k, val] : j.items()) {
    if (k == "name") {
      if (!val.is_string()) return Fail("clip \"name\" must be a text");
      clip->name = val.get<std::string>();
    } else if (k == "length") {
      if (!val.is_number() || val.get<float>() < 0) return Fail("clip \"length\" must be a number of seconds");
      length = val.get<float>();
    } else if (k == "wrapMode") {
      bool found = false;
      if (val.is_string())
        for (auto& [n, e] : EnumNames<WrapMode>())
          if (n == val.get<std::string>()) {
            clip->wrapMode = static_cast<WrapMode>(e);
            found = true;
          }
      if (!found) return Fail("clip \"wrapMode\" must be Once, Loop, PingPong or ClampForever");
    } else if (k == "curves") {
      if (!val.is_array()) return Fail("clip \"curves\" must be a list");
      for (size_t ci = 0; ci < val.size(); ++ci) {
        const Json& cj = val[ci];
        std::string where = "curve " + std::to_string(ci) + ": ";
        if (!cj.is_object() || !cj.contains("keys")) return Fail(where + "expected {\"path\", \"property\", \"keys\"}");
        if (cj.contains("path") && !cj["path"].is_string()) return Fail(where + "\"path\" must be a text");
        std::string path = cj.contains("path") ? cj["path"].get<std::string>() : "";
        AnimatedProperty prop = AnimatedProperty::Position;
        std::string pname = cj.contains("property") && cj["property"].is_string() ? cj["property"].get<std::string>() : "";
        bool found = false;
        for (auto& [n, e] : EnumNames<AnimatedProperty>())
          if (n == pname) {
            prop = static_cast<AnimatedProperty>(e);
            found = true;
          }
        // The path may be left out, meaning the object itself, but the property has to be named;
        // the Position set above is only a starting value.
        if (!found) return Fail(where + "\"property\" must be position, rotation or scale");
        const Json& keys = cj["keys"];
        if (!keys.is_array() || keys.empty()) return Fail(where + "\"keys\" must be a non-empty list of [time, x, y, z]");
        std::vector<Keyframe> frames;
        for (size_t ki = 0; ki < keys.size(); ++ki) {
          float f[4];
          if (Result<void> r = LoadFloats(keys[ki], f, 4, 4, "[time, x, y, z]"); !r)
            return r.Prefixed(where + "key " + std::to_string(ki) + ": ");
          frames.push_back({f[0], {f[1], f[2], f[3]}});
        }
        // Curves go through SetCurve, which sorts the keys and extends the length. If two entries
        // share a path and property, the later one replaces the earlier.
        clip->SetCurve(path, prop, std::move(frames));
      }
    } else if (k != "comment") {
      return Fail("unknown clip key '" + k + "'");
    }
  }
  // Applied after the loop so that a written length wins over the one derived from the keys,
  // whatever the order in the file. With the last key at 1, a length of 2 holds the final value
  // for another second, while 0.5 cuts the clip short.
  if (length >= 0) clip->length = length;
  v = std::move(clip);
  return Ok();
}

}  // namespace kerb
