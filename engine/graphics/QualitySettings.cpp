// The default quality ladder and switching between its levels.
#include "engine/graphics/QualitySettings.h"

#include "engine/base/Log.h"

namespace kerb {

QualitySettings::QualitySettings() {
  levels_ = {
      {"Fastest", 0, 0, 150, 0, 0, false},        {"Fast", 0, 20, 250, 0, 0, false},
      {"Simple", 512, 30, 350, 0, 1, false, 1},   {"Good", 1024, 50, 500, 2, 2, false, 1},
      {"Beautiful", 2048, 80, 800, 4, 3, true, 3}, {"Fantastic", 2048, 150, 1000, 0, 4, true, 3, true},
  };
  // "Simple" and "Good" draw one shadow map fitted to the view: of their two splits the near
  // one held only the first five metres from the camera (mostly ground behind the vehicle), and
  // every pixel read both maps.
  // "Fantastic" smooths its edges by a pass over the picture: multisampling's four samples took
  // a third of its frame on the software GL, the pass a tenth of that for much the same look.
  current_ = 3;
  activeAntiAliasing_ = levels_[current_].antiAliasing;
}

std::vector<std::string> QualitySettings::names() const {
  std::vector<std::string> out;
  for (auto& l : levels_) out.push_back(l.name);
  return out;
}

void QualitySettings::SetLevels(std::vector<QualityLevel> levels) {
  if (levels.empty()) {
    Log::Warning("An empty list of quality levels is ignored");
    return;
  }
  levels_ = std::move(levels);
  if (current_ >= static_cast<int>(levels_.size())) current_ = static_cast<int>(levels_.size()) - 1;
  activeAntiAliasing_ = levels_[current_].antiAliasing;
  ++version_;
}

void QualitySettings::SetQualityLevel(int index, bool applyExpensiveChanges) {
  if (index < 0 || index >= static_cast<int>(levels_.size())) {
    Log::Warning("Quality level {} does not exist (0 to {})", index, levels_.size() - 1);
    return;
  }
  current_ = index;
  if (applyExpensiveChanges) activeAntiAliasing_ = levels_[index].antiAliasing;
  ++version_;
}

}  // namespace kerb
