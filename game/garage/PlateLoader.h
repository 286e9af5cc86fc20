// On a vehicle: puts a picture from the plate folder on its two number plates. The picture is
// picked by its position in the folder (sorted by name); a bad file keeps the plates' own look.
#pragma once

#include <string>

#include "engine/core/Core.h"
#include "game/garage/PlatePictures.h"

namespace kerb {

class PlateLoader : public Component {
  KERB_COMPONENT(PlateLoader)

 public:
  Ref<GameObject> target1;  // each needs a MeshRenderer
  Ref<GameObject> target2;
  int FileIndex = 0;
  std::string path = plates::kDeviceFolder;

  static void Reflect(ClassBuilder<PlateLoader>& c);
  void OnStart() override;

  // Finished: the picture is on the plates, or it was found unusable (or missing).
  bool done() const { return done_; }
  bool applied() const { return applied_; }

 private:
  Routine LoadPlate();
  bool done_ = false;
  bool applied_ = false;
};

}  // namespace kerb
