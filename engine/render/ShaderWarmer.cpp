// One section per material, each a triangle of zero area at the origin: the draw reaches the
// driver (which makes the shader for the window's own format) yet no pixel changes.
#include "engine/render/ShaderWarmer.h"

#include <Ogre.h>

namespace kerb {

ShaderWarmer::~ShaderWarmer() {
  if (object_) scene_.destroyManualObject(object_);
}

void ShaderWarmer::Want(const std::shared_ptr<Ogre::Material>& material, Layout layout) {
  if (!material) return;
  std::weak_ptr<Ogre::Material>& seen = warmed_[material.get()];
  if (seen.lock() == material) return;
  seen = material;
  wanted_.push_back({material.get(), layout});
}

void ShaderWarmer::Purge() {
  std::erase_if(warmed_, [](const auto& entry) { return entry.second.expired(); });
}

bool ShaderWarmer::Stage() {
  if (wanted_.empty()) return false;
  if (!object_) {
    object_ = scene_.createManualObject();
    object_->setCastShadows(false);
    // Never culled: the cameras draw it wherever they look.
    object_->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
    object_->setVisibilityFlags(0xFFFFFFFFu);
    scene_.getRootSceneNode()->attachObject(object_);
  }
  object_->clear();
  for (const Wanted& w : wanted_) {
    object_->begin(w.material->getName(), Ogre::RenderOperation::OT_TRIANGLE_LIST, w.material->getGroup());
    for (int i = 0; i < 3; ++i) {
      object_->position(0, 0, 0);
      object_->normal(0, 1, 0);
      object_->textureCoord(0, 0);
      if (w.layout == Layout::PaintedMesh) object_->colour(1, 1, 1, 1);
    }
    object_->triangle(0, 1, 2);
    object_->end();
  }
  wanted_.clear();
  object_->setVisible(true);
  return true;
}

void ShaderWarmer::Unstage() {
  if (!object_) return;
  object_->clear();
  object_->setVisible(false);
}

}  // namespace kerb
