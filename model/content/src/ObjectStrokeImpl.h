// ObjectStrokeImpl: the state of a stroke beyond its common part, and the steps
// the stroke and its record share.
#pragma once

#include <stdint.h>

#include "content/ModelGeometry.h"
#include "content/ObjectStroke.h"

namespace Zent {

class String;
class StringIDManager;

class ObjectStrokeImpl {
 public:
  explicit ObjectStrokeImpl(ObjectStroke* owner);
  ~ObjectStrokeImpl();
  ObjectStrokeImpl(const ObjectStrokeImpl&) = delete;
  ObjectStrokeImpl& operator=(const ObjectStrokeImpl&) = delete;

  // Text setters (detached): copies of name; false with 2 when a copy cannot be made.
  bool SetPenNameText(const String* name);
  bool SetDefaultPenNameText(const String* name);
  bool SetAdvancedPenSettingText(const String* name);
  // Table setters (attached): ids in table; false when the table refuses the name.
  bool SetPenNameId(StringIDManager* table, const String* name);
  bool SetDefaultPenNameId(StringIDManager* table, const String* name);
  bool SetAdvancedPenSettingId(StringIDManager* table, const String* name);

  // Replaces every sample array by copies (tilts and orientations both or neither).
  bool SetPoint(const PointF* newPoints, const float* newPressures, const int* newTimes,
                const float* newTilts, const float* newOrientations, int count);
  bool AddPoint(PointF point, float pressure, int timeStamp, float tilt, float orientation);
  void DeleteLastPoint();
  // Fits the points from the old rectangle into the new one, with rotation r.
  void ApplyRect(RectF oldRect, RectF newRect, float r);
  // Takes ownership of arrays already allocated with new[].
  void AdoptSamples(PointF* newPoints, float* newPressures, int* newTimes, float* newTilts,
                    float* newOrientations, int count);
  void FreeSamples();
  void SetKindFrom(const String* name);

  ObjectStroke* owner;
  String* penNameText = nullptr;
  int defaultPenNameId = -1;
  String* defaultPenNameText = nullptr;
  int penNameId = -1;
  String* advancedSettingText = nullptr;
  int advancedSettingId = -1;
  PointF* points = nullptr;
  int pointCount = 0;
  bool curve = true;
  float* pressures = nullptr;
  int* timeStamps = nullptr;
  float* tilts = nullptr;
  float* orientations = nullptr;
  uint32_t color = 0xFF000000u;
  float penSize = 0.0f;
  uint8_t extraByte = 0;
  bool strokeChanged = true;
  uint16_t extraWord = 2;
  bool replayOnly = false;
  int penKind = STROKE_PEN_OTHER;
};

}  // namespace Zent
