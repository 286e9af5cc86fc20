// Makes the shaders of materials before anything is drawn with them: one invisible triangle per
// new material, drawn with the frame that follows a load, so no later frame stalls on a shader.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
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

  // Adds a material to the next frame's warm-up unless it was warmed before. A material made
  // where a dropped one lay is another material and is warmed again.
  void Want(const std::shared_ptr<Ogre::Material>& material, Layout layout);
  // Forgets the materials that are gone (a scene unloaded, a car repainted): the record of what
  // was warmed lasts no longer than what it stands for.
  void Purge();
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
  std::unordered_map<const Ogre::Material*, std::weak_ptr<Ogre::Material>> warmed_;
  std::vector<Wanted> wanted_;
};

}  // namespace kerb
