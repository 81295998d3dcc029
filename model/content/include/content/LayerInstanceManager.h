// LayerInstanceManager: the process-wide registry that counts references to layers,
// with deferred release as NoteInstanceManager.h describes. Static operations only,
// each under the registry's recursive mutex, callbacks included. It never logs and
// records no error codes.
#pragma once

namespace Zent {

class LayerDoc;

class LayerInstanceManager {
 public:
  typedef void (*Callback)(LayerDoc* layer);

  static void SetCallback(Callback callback);
  static void Bind(LayerDoc* layer);
  // One reference less; false for an unknown layer.
  static bool Release(LayerDoc* layer);
  // Drops the layer whatever its count; false for an unknown layer.
  static bool Remove(LayerDoc* layer);
  static bool IsExist(LayerDoc* layer);
  static void Lock();
  static void Unlock();
  static void Clear();

  LayerInstanceManager() = delete;
};

}  // namespace Zent
