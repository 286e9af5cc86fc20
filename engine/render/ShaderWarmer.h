// Makes the shaders of materials before anything is drawn with them: one invisible triangle per
// new material, drawn with the frame that follows a load, so no later frame stalls on a shader.
#pragma once

#include <cstddef>
#include <unordered_set>
#include <vector>

namespace Ogre {
class Material;
class ManualObject;
class SceneManager;
}  // namespace Ogre

namespace kerb {

class ShaderWarmer {
 public:
  // The vertex layout a material is drawn with: a mesh's, with or without colours per vertex.
  enum class Layout { Mesh, PaintedMesh };

  explicit ShaderWarmer(Ogre::SceneManager& scene) : scene_(scene) {}
  ~ShaderWarmer();
  ShaderWarmer(const ShaderWarmer&) = delete;
  ShaderWarmer& operator=(const ShaderWarmer&) = delete;

  // Adds a material to the next frame's warm-up unless it was warmed before.
  void Want(Ogre::Material* material, Layout layout);
  // Puts this frame's triangles into the scene; true when there are any.
  bool Stage();
  // Takes them out again once the frame is drawn.
  void Unstage();
  size_t warmedCount() const { return warmed_.size(); }

 private:
  struct Wanted {
    Ogre::Material* material;
    Layout layout;
  };
  Ogre::SceneManager& scene_;
  Ogre::ManualObject* object_ = nullptr;
  std::unordered_set<const Ogre::Material*> warmed_;
  std::vector<Wanted> wanted_;
};

}  // namespace kerb
