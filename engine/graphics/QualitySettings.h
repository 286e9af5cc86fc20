// Named quality levels (shadow resolution, draw distance, anti-aliasing...) and the one in
// use. Switching can leave the expensive part (anti-aliasing needs a new frame buffer) for later.
#pragma once

#include <string>
#include <vector>

namespace kerb {

struct QualityLevel {
  std::string name;
  int shadowResolution = 1024;  // pixels per shadow map side; 0: no shadows
  float shadowDistance = 50;
  float drawDistance = 500;     // cameras draw no farther than this
  int antiAliasing = 0;         // samples: 0, 2, 4 or 8
  int pixelLightCount = 2;
  bool softParticles = false;
  int shadowSplits = 3;         // the sun's maps along the view: 1 (fitted to the view), 2 or 3
  // Edges smoothed by a pass over the finished picture instead of by samples (what the
  // software GL draws at a fraction of multisampling's cost); switches at once.
  bool smoothEdges = false;
};

class QualitySettings {
 public:
  QualitySettings();

  const std::vector<QualityLevel>& levels() const { return levels_; }
  std::vector<std::string> names() const;
  // Replaces the list (at least one level); the current index is kept inside it.
  void SetLevels(std::vector<QualityLevel> levels);

  int GetQualityLevel() const { return current_; }
  const QualityLevel& current() const { return levels_[current_]; }
  // An index outside the list is logged and ignored. Without expensive changes the
  // anti-aliasing in effect stays as it was.
  void SetQualityLevel(int index, bool applyExpensiveChanges = true);
  // The anti-aliasing actually in effect (see SetQualityLevel).
  int activeAntiAliasing() const { return activeAntiAliasing_; }
  // Bumped by each switch, for the renderer.
  unsigned version() const { return version_; }

 private:
  std::vector<QualityLevel> levels_;
  int current_ = 0;
  int activeAntiAliasing_ = 0;
  unsigned version_ = 0;
};

}  // namespace kerb
