// The world's cameras mirrored into OGRE viewports (see CameraViews.h).
#include "engine/render/CameraViews.h"

#include "engine/render/DrawOrder.h"

#include <algorithm>

#include "engine/graphics/Camera.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/graphics/QualitySettings.h"
#include "engine/graphics/RenderSettings.h"
#include "engine/render/OgreConvert.h"
#include "engine/render/OgreSetup.h"
#include "engine/render/SkyDome.h"

namespace kerb::render {

void CameraViews::Sync(GraphicsWorld& gw, Ogre::RenderTarget& target, unsigned targetId) {
  Ogre::SceneManager* scene = &ogre_.scene();
  std::vector<kerb::Camera*> cams = gw.ActiveCameras();
  // The cameras drawn or where they draw changed: viewports are cheap, make them again in depth
  // order. No camera at all is one view of the sky colour, from the first frame on.
  bool same = cams.empty() ? views_.size() == 1 && !views_[0].source : cams.size() == views_.size();
  for (size_t i = 0; same && i < cams.size(); ++i) same = views_[i].source == cams[i];
  same = same && targetId == targetId_;
  if (!same) {
    for (View& v : views_) {
      // A picture dropped since (turned off, or made again at a new size) took its viewports along.
      if (targetId == targetId_ || targetId_ == kWindow) target_->removeViewport(v.viewport->getZOrder());
      scene->destroyCamera(v.camera);
      scene->destroySceneNode(v.node);
    }
    views_.clear();
    sky_.ForgetViewports();
    sky_.FollowOn(target);
    target_ = &target;
    targetId_ = targetId;
    std::vector<kerb::Camera*> order = cams;
    if (order.empty()) order.push_back(nullptr);  // nothing looks at the world: only the sky colour
    for (size_t i = 0; i < order.size(); ++i) {
      View v;
      v.source = order[i];
      v.camera = scene->createCamera(ogre_.NewName("camera"));
      v.node = scene->getRootSceneNode()->createChildSceneNode();
      v.node->attachObject(v.camera);
      v.viewport = target.addViewport(v.camera, static_cast<int>(i));
      v.viewport->setMaterialScheme(Ogre::RTShader::ShaderGenerator::DEFAULT_SCHEME_NAME);
      v.viewport->setOverlaysEnabled(false);
      v.viewport->setSkiesEnabled(false);
      // Draw order hook: opaque surfaces nearest first (DrawOrder.h).
      v.viewport->setRenderQueueInvocationSequenceName(NearestFirstDrawOrder(ogre_.root()));
      views_.push_back(v);
    }
  }
  const RenderSettings& rs = gw.renderSettings();
  float drawDistance = gw.quality().current().drawDistance;
  for (View& v : views_) {
    kerb::Camera* cam = v.source;
    if (!cam) {
      v.viewport->setVisibilityMask(0);
      v.viewport->setBackgroundColour(ToOgre(rs.skyColor));
      v.viewport->setClearEveryFrame(true, Ogre::FBT_COLOUR | Ogre::FBT_DEPTH);
      sky_.ShowIn(v.viewport, false);
      continue;
    }
    Rect r = cam->rect;
    float x0 = std::clamp(r.x, 0.0f, 1.0f), y0 = std::clamp(r.y, 0.0f, 1.0f);
    float x1 = std::clamp(r.x + r.width, 0.0f, 1.0f), y1 = std::clamp(r.y + r.height, 0.0f, 1.0f);
    // Our rectangles start at the bottom of the window, OGRE's at the top.
    v.viewport->setDimensions(x0, 1.0f - y1, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
    switch (cam->clearFlags) {
      case CameraClearFlags::Skybox:
        v.viewport->setBackgroundColour(ToOgre(rs.skyColor));
        v.viewport->setClearEveryFrame(true, Ogre::FBT_COLOUR | Ogre::FBT_DEPTH);
        break;
      case CameraClearFlags::SolidColor:
        v.viewport->setBackgroundColour(ToOgre(cam->backgroundColor));
        v.viewport->setClearEveryFrame(true, Ogre::FBT_COLOUR | Ogre::FBT_DEPTH);
        break;
      case CameraClearFlags::Depth:
        v.viewport->setClearEveryFrame(true, Ogre::FBT_DEPTH);
        break;
      case CameraClearFlags::Nothing:
        v.viewport->setClearEveryFrame(false);
        break;
    }
    sky_.ShowIn(v.viewport, cam->clearFlags == CameraClearFlags::Skybox);
    v.viewport->setVisibilityMask(static_cast<uint32_t>(cam->cullingMask));
    v.node->setPosition(ToOgre(cam->transform().position()));

    // OGRE's cameras look down their -z; ours look along +z, which the mirror turns into -z.
    v.node->setOrientation(ToOgre(cam->transform().rotation()));
    float nearClip = std::max(0.01f, cam->nearClipPlane);
    float farClip = std::max(nearClip * 2, std::min(cam->farClipPlane, drawDistance));
    v.camera->setNearClipDistance(nearClip);
    v.camera->setFarClipDistance(farClip);
    v.camera->setAspectRatio(std::max(0.01f, cam->aspect()));
    if (cam->orthographic) {
      v.camera->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
      v.camera->setOrthoWindowHeight(std::max(0.01f, cam->orthographicSize * 2));
    } else {
      v.camera->setProjectionType(Ogre::PT_PERSPECTIVE);
      v.camera->setFOVy(Ogre::Degree(std::clamp(cam->fieldOfView, 1.0f, 179.0f)));
    }
  }
}

}  // namespace kerb::render
