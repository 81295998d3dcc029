// ObjectBaseImpl: the state of an object's common part, shared by ObjectBase, its
// record code and the kinds.
#pragma once

#include "base/Bundle.h"
#include "base/String.h"
#include "content/ModelGeometry.h"
#include "content/ObjectBase.h"

namespace Zent {

struct ReservedData;

class ObjectBaseImpl {
 public:
  ObjectBaseImpl(ObjectBase* owner, ObjectBase::Type type, bool isTemplate);
  // Frees the texts, the media path and the context copy.
  virtual ~ObjectBaseImpl();
  ObjectBaseImpl(const ObjectBaseImpl&) = delete;
  ObjectBaseImpl& operator=(const ObjectBaseImpl&) = delete;

  // Both bundles; false with 2 when they cannot be made.
  bool Construct();

  ObjectBase* owner;
  ObjectBase::Type type;
  int runtimeHandle = -1;
  RectF rect = {0.0f, 0.0f, 0.0f, 0.0f};
  String* kelInfo = nullptr;
  String* kelPackageLink = nullptr;
  ObjectBase::ResizeOption resizeOption = ObjectBase::RESIZE_OPTION_0;
  bool changed = true;
  bool recorded = true;
  bool visible = true;
  bool rotatable = true;
  bool outOfCanvas = true;
  bool selectable = true;
  bool movable = true;
  bool spareFlag = true;
  bool isTemplate;
  float rotation = 0.0f;
  int createTimeStamp = 0;
  Bundle extraData;
  Bundle kelData;
  ReservedData* attachContext = nullptr;
  int partialRectCount = 0;
  String* mediaPath = nullptr;
  int mediaId = -1;
  int userId = 0;
  float minWidth = 0.0f;
  float minHeight = 0.0f;
  float maxWidth = 0.0f;
  float maxHeight = 0.0f;
};

}  // namespace Zent
