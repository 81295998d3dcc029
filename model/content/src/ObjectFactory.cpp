/*
 * Turns a numeric object type into a new, constructed model object owned by the caller.
 * ObjectFactory picks the class and Make builds it in two steps, allocation and then Construct, so
 * a caller gets either a usable object or null.
 */
#include "content/ObjectFactory.h"

#include <android/log.h>

#include <new>

#include "base/Error.h"
#include "content/ObjectContainer.h"
#include "content/ObjectImage.h"
#include "content/ObjectStroke.h"
#include "content/ObjectTextBox.h"

#define LOG_TAG "Model_ObjectContainer"
#include "ContentLog.h"

namespace Zent {

namespace {

template <typename Kind>
ObjectBase* Make() {
  Kind* object = new (std::nothrow) Kind();
  if (object == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!object->Construct()) {
    // Construct reports failure by its result, so the half-made object is deleted here; the caller
    // sees just null.
    delete object;
    return nullptr;
  }
  return object;
}

}  // namespace

ObjectBase* ObjectFactory(int type) {
  switch (type) {
    case ObjectBase::TYPE_STROKE:
      return Make<ObjectStroke>();
    case ObjectBase::TYPE_TEXT_BOX:
      return Make<ObjectTextBox>();
    case ObjectBase::TYPE_IMAGE:
      return Make<ObjectImage>();
    case ObjectBase::TYPE_CONTAINER:
      return Make<ObjectContainer>();
    default:
      LOGE("[ObjectFactory] : type is invalid");
      NATIVE_ERROR(E_INVALID_ARG);
      return nullptr;
  }
}

}  // namespace Zent
