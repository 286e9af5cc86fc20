// Keyframed animation of local position, rotation (Euler degrees) and scale of an object or of
// a child found by path, and poses sampled from it. In scene files a clip is
// {"name": "Open", "length": 1, "wrapMode": "Once", "curves": [{"path": "Door",
//  "property": "position", "keys": [[0, 0, 0, 0], [1, 0, 2, 0]]}]} with keys [time, x, y, z].
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Reflection.h"

namespace kerb {

class Transform;

enum class WrapMode { Default, Once, Loop, PingPong, ClampForever };
KERB_ENUM_NAMES(WrapMode, {"Default", 0}, {"Once", 1}, {"Loop", 2}, {"PingPong", 3}, {"ClampForever", 4})
enum class AnimatedProperty { Position, Rotation, Scale };
KERB_ENUM_NAMES(AnimatedProperty, {"position", 0}, {"rotation", 1}, {"scale", 2})

struct Keyframe {
  float time = 0;
  Vec3 value;
};

// Linear between keys (rotations turn along the shorter way); constant beyond the ends.
struct AnimationCurve {
  std::string path;  // "" for the animated object itself, else "Child/Grandchild"
  AnimatedProperty property = AnimatedProperty::Position;
  std::vector<Keyframe> keys;  // sorted by time
  Vec3 EvaluateVec(float t) const;
  Quat EvaluateRotation(float t) const;
};

// One animated value of one transform.
struct PoseValue {
  Transform* transform = nullptr;
  AnimatedProperty property = AnimatedProperty::Position;
  Vec3 vec;
  Quat rot;
};
using Pose = std::vector<PoseValue>;

class AnimationClip {
 public:
  std::string name;
  float length = 0;
  WrapMode wrapMode = WrapMode::Once;
  std::vector<AnimationCurve> curves;

  // Adds or replaces the curve of one property; the length grows to the last key.
  void SetCurve(const std::string& path, AnimatedProperty property, std::vector<Keyframe> keys);
  // A clip of length 0 holding one pose (for controller states that just hold a posture).
  static std::shared_ptr<AnimationClip> MakePose(const std::string& name, const std::string& path,
                                                 const Vec3* position, const Vec3* rotationEuler, const Vec3* scale);

  // Time inside the clip for a play time under the wrap mode (Default and Once clamp).
  float WrapTime(float t, WrapMode mode) const;
  // The pose at clip time `t` for the curves whose path exists under `root`.
  Pose Evaluate(Transform& root, float t) const;
};

// The current values of the same transforms and properties as `like`.
Pose CapturePose(const Pose& like);
// Writes `target`, blended from `from` by `weight` (0: from, 1: target) where `from` has the value.
void ApplyPose(const Pose& target, const Pose* from = nullptr, float weight = 1.0f);

Result<void> LoadAnimationClip(std::shared_ptr<AnimationClip>& v, const Json& j);

template <>
struct FieldTraits<std::shared_ptr<AnimationClip>> {
  static const char* Name() { return "animation clip"; }
  static Result<void> Load(std::shared_ptr<AnimationClip>& v, const Json& j, LoadContext&) {
    return LoadAnimationClip(v, j);
  }
  // Clips are read-only data: copies share them.
  static void Copy(std::shared_ptr<AnimationClip>& d, const std::shared_ptr<AnimationClip>& s, const CloneMap&) { d = s; }
};

}  // namespace kerb
