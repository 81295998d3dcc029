/*
 * Forwards every call to one process-wide registry of layers, which is created by whichever call
 * comes first.
 */
#include "content/LayerInstanceManager.h"

#include "InstanceRegistry.h"

namespace Zent {
namespace {

InstanceRegistry<LayerDoc>& Registry() {
  // Never destroyed: layers may still be released while the process exits.
  static InstanceRegistry<LayerDoc>* registry = new InstanceRegistry<LayerDoc>();
  // Initialising the static local is thread-safe, so threads racing on the first call still get
  // the same registry.
  return *registry;
}

}  // namespace

void LayerInstanceManager::SetCallback(Callback callback) { Registry().SetCallback(callback); }

void LayerInstanceManager::Bind(LayerDoc* layer) { Registry().Bind(layer); }

bool LayerInstanceManager::Release(LayerDoc* layer) { return Registry().Release(layer, true); }

bool LayerInstanceManager::Remove(LayerDoc* layer) { return Registry().Remove(layer); }

bool LayerInstanceManager::IsExist(LayerDoc* layer) { return Registry().IsExist(layer); }

// Takes no layer: the lock belongs to the registry that all layers share.
void LayerInstanceManager::Lock() { Registry().Lock(); }

void LayerInstanceManager::Unlock() { Registry().Unlock(); }

void LayerInstanceManager::Clear() { Registry().Clear(); }

}  // namespace Zent
