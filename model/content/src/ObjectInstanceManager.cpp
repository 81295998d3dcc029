/*
 * Gives the whole process one shared register of objects, addressed by pointer or by integer
 * handle. Each static method passes straight to that single InstanceRegistry, so all callers see
 * the same state. What is added here is error reporting: a refused release or removal sets
 * E_NOT_FOUND, and a failed registration sets E_OUT_OF_MEMORY.
 */
#include "content/ObjectInstanceManager.h"

#include "InstanceRegistry.h"
#include "base/Error.h"

#define LOG_TAG "Model_ObjectInstanceManager"

namespace Zent {
namespace {

// The registry is created on the first call, and C++ runs that initialisation once even when
// several threads arrive together.
InstanceRegistry<ObjectBase>& Registry() {
  // Never destroyed: objects may still be released while the process exits.
  static InstanceRegistry<ObjectBase>* registry = new InstanceRegistry<ObjectBase>();
  return *registry;
}

}  // namespace

void ObjectInstanceManager::SetCallback(Callback callback) { Registry().SetCallback(callback); }

void ObjectInstanceManager::Bind(ObjectBase* object) { Registry().Bind(object); }

bool ObjectInstanceManager::Release(ObjectBase* object, bool release) {
  if (Registry().Release(object, release)) return true;
  ZENT_NATIVE_ERROR(LOG_TAG, E_NOT_FOUND);
  return false;
}

// Works from the handle alone, for callers that hold no object pointer.
bool ObjectInstanceManager::Release(int handle) {
  if (Registry().ReleaseHandle(handle)) return true;
  ZENT_NATIVE_ERROR(LOG_TAG, E_NOT_FOUND);
  return false;
}

bool ObjectInstanceManager::Remove(ObjectBase* object) {
  if (Registry().Remove(object)) return true;
  ZENT_NATIVE_ERROR(LOG_TAG, E_NOT_FOUND);
  return false;
}

bool ObjectInstanceManager::IsExist(ObjectBase* object) { return Registry().IsExist(object); }

void ObjectInstanceManager::Lock() { Registry().Lock(); }

void ObjectInstanceManager::Unlock() { Registry().Unlock(); }

void ObjectInstanceManager::Clear() { Registry().Clear(); }

// A negative handle means failure; it is returned as it came, after the error is set.
int ObjectInstanceManager::Register(ObjectBase* object) {
  int handle = Registry().Register(object);
  if (handle < 0) ZENT_NATIVE_ERROR(LOG_TAG, E_OUT_OF_MEMORY);
  return handle;
}

// Unlike the release methods, this one reports nothing to the caller.
void ObjectInstanceManager::Unregister(int handle) { Registry().Unregister(handle); }

ObjectBase* ObjectInstanceManager::FindObjectBase(int handle) { return Registry().Find(handle); }

int ObjectInstanceManager::FindObjectHandle(ObjectBase* object) {
  return Registry().FindHandle(object);
}

int ObjectInstanceManager::Count() { return Registry().Count(); }

int ObjectInstanceManager::DeleteReservedCount() { return Registry().PendingCount(); }

}  // namespace Zent
