// On an interface panel: shows the first picture of the plate folder (creating the folder
// when it is missing, so the player finds where to put pictures).
#pragma once

#include <string>

#include "engine/core/Core.h"
#include "engine/ui/UIImage.h"
#include "game/garage/PlatePictures.h"

namespace kerb {

class ImageLoader : public Component {
  KERB_COMPONENT(ImageLoader)

 public:
  Ref<UIImage> Plate;
  std::string path = plates::kDeviceFolder;

  static void Reflect(ClassBuilder<ImageLoader>& c);
  void OnStart() override;

  bool done() const { return done_; }
  bool applied() const { return applied_; }

 private:
  Routine LoadImage();
  bool done_ = false;
  bool applied_ = false;
};

}  // namespace kerb
