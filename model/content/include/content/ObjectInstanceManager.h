// ObjectInstanceManager: the process-wide registry of page objects: reference
// counts with deferred release (as NoteInstanceManager.h describes) and integer
// handles (as PageInstanceManager.h describes). Static operations only, each under
// the registry's recursive mutex, callbacks included. Log tag
// "Model_ObjectInstanceManager".
#pragma once

namespace Zent {

class ObjectBase;

class ObjectInstanceManager {
 public:
  typedef void (*Callback)(ObjectBase* object);

  static void SetCallback(Callback callback);
  static void Bind(ObjectBase* object);
  // One reference less. With release false the object only counts down and stays
  // registered (also at 0), so a detached object outlives its last owner.
  // Unknown object: false, error line and 9.
  static bool Release(ObjectBase* object, bool release);
  // Release(object, true) of the object with that handle. Unknown: false, error
  // line and 9.
  static bool Release(int handle);
  // Drops the object whatever its count. Unknown: false, error line and 9.
  static bool Remove(ObjectBase* object);
  static bool IsExist(ObjectBase* object);
  static void Lock();
  static void Unlock();
  static void Clear();

  // The object's handle, issued now when it has none; -1 (with 2) when the handles
  // of the process are exhausted.
  static int Register(ObjectBase* object);
  static void Unregister(int handle);
  // null for an unknown handle.
  static ObjectBase* FindObjectBase(int handle);
  // -1 for an object without handle.
  static int FindObjectHandle(ObjectBase* object);
  // Registered objects (counted ones, and those released with release false).
  static int Count();
  // Objects waiting for Unlock.
  static int DeleteReservedCount();

  ObjectInstanceManager() = delete;
};

}  // namespace Zent
