// The queues a world camera uses (sky, the scene, particles), each with its sort.
#include "engine/render/DrawOrder.h"

#include <Ogre.h>

namespace kerb {

const std::string& NearestFirstDrawOrder(Ogre::Root& root) {
  static const std::string kName = "kerb/nearest-first";
  try {
    root.getRenderQueueInvocationSequence(kName);  // made already for this root
  } catch (const Ogre::ItemIdentityException&) {
    Ogre::RenderQueueInvocationSequence* order = root.createRenderQueueInvocationSequence(kName);
    // A queue left out here would not be drawn at all: these are all the world's.
    order->add(Ogre::RENDER_QUEUE_SKIES_EARLY, "sky");
    order->add(Ogre::RENDER_QUEUE_MAIN, "scene")
        ->setSolidsOrganisation(Ogre::QueuedRenderableCollection::OM_SORT_ASCENDING);
    order->add(Ogre::RENDER_QUEUE_MAIN + 1, "particles");
  }
  return kName;
}

}  // namespace kerb
