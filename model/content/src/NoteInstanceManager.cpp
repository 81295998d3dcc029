/*
 * Forwards static calls to one process-wide InstanceRegistry of NoteDoc, created on first use.
 * Callbacks, bindings and the lock therefore all act on the same shared state.
 */
#include "content/NoteInstanceManager.h"

#include "InstanceRegistry.h"
#include "base/Error.h"

#define LOG_TAG "Model_NoteInstanceManager"

namespace Zent {
namespace {

InstanceRegistry<NoteDoc>& Registry() {
  // Never destroyed: notes may still be released while the process exits.
  static InstanceRegistry<NoteDoc>* registry = new InstanceRegistry<NoteDoc>();
  return *registry;
}

}  // namespace

void NoteInstanceManager::SetCallback(Callback callback) { Registry().SetCallback(callback); }

void NoteInstanceManager::SetNoteFinalizeCallback(Callback callback) {
  Registry().SetFinalizeCallback(callback);
}

void NoteInstanceManager::Bind(NoteDoc* note) { Registry().Bind(note); }

// A refusal by the registry is reported as E_NOT_FOUND, so callers should check the result before
// assuming the note was released.
bool NoteInstanceManager::Release(NoteDoc* note) {
  if (Registry().Release(note, true)) return true;
  ZENT_NATIVE_ERROR(LOG_TAG, E_NOT_FOUND);
  return false;
}

void NoteInstanceManager::Lock() { Registry().Lock(); }

void NoteInstanceManager::Unlock() { Registry().Unlock(); }

void NoteInstanceManager::Clear() { Registry().Clear(); }

}  // namespace Zent
