// ObjectStroke: the page object of a pen stroke: an ordered run of samples
// (position, pressure, time stamp and, optionally, tilt and orientation) drawn with
// a named pen in one colour and one pen size. Log tags "Model_ObjectStoke" and
// "Model_ObjectStokeImpl".
//
// Pen names (the pen name, the default pen name - the first name the stroke was
// given - and the advanced pen setting) are shared strings: while the stroke is
// attached with a context that has a pen-name table they are ids in that table;
// otherwise the stroke keeps them as its own texts. OnAttach takes the texts into
// the table, OnDetach turns the ids back into texts and gives them back.
//
// Two-phase: every operation on a stroke that was never constructed writes
// "@ Native Error %ld : %d", records E_INVALID_STATE (8) and returns false, 0,
// null or an all-zero rectangle (GetBinarySize: -1); ClearChangedFlag, OnAttach and
// OnDetach then do nothing.
//
// Undo: while attached with a context that names a history manager the setters
// hand it a command (codes 21..29, CommandData.h); they apply their change either
// way.
//
// Record (GetBinarySize, GetBinary, ApplyBinary), little-endian and packed:
//   u32 B, the common record (B bytes), u32 optional-area offset (from the start of
//   the stroke record; 0 without optional fields), u8 1, u8 flags (0x1 curve, 0x2
//   replay only, 0x4 tilt data), u8 1, u8 mask, u16 point count N, the samples,
//   u16 extraWord, then the optional fields of the mask in ascending bit order:
//   0x1 u32 default pen name id, 0x2 u32 advanced setting id, 0x4 u32 colour,
//   0x8 f32 pen size, 0x10 u8 extraByte, 0x20 4 x partial-rect count bytes (read
//   and skipped, never written), 0x80 u32 pen name id.
//   Plain samples: N x (x, y) f32, N x pressure f32, N x time i32, with tilt data
//   N x tilt f32 and N x orientation f32. Curve samples (N >= 1): the first value
//   of each array followed by N - 1 u16 deltas (StrokeRecord.h gives the codes).
//   A stroke whose steps do not fit the delta codes is written with plain samples.
//   Records of format version 6 and earlier put the stroke's frame before B.
//
// Used on the calling thread only; takes no lock.
#pragma once

#include <stdint.h>

#include "content/ObjectBase.h"

namespace Zent {

class String;
class ObjectStrokeImpl;

// The pen kinds, by pen name; they decide the drawn-rectangle margins.
enum StrokePenKind : int {
  STROKE_PEN_MARKER = 0,
  STROKE_PEN_BEAUTIFY = 1,
  STROKE_PEN_OTHER = 2,
};

// The host package that qualifies the pen class names, and the two pen names that
// give a kind of their own.
extern const char* const kStrokePenPackage;
extern const char* const kStrokeMarkerPenName;
extern const char* const kStrokeBeautifyPenName;

// The tilt (and orientation) of a sample without tilt data.
constexpr float kStrokeNoTilt = -10.0f;

// rect grown to contain point, the point first turned by -rotation about the
// centre of rect. A rectangle with all four sides 0 becomes the size-0 rectangle at
// the turned point.
RectF MergeNoneRotatedPoint(PointF point, RectF rect, float rotation);

class ObjectStroke : public ObjectBase {
 public:
  ObjectStroke();
  // Frees the texts and arrays, then the common part. No table id is given back
  // here (OnDetach does that).
  ~ObjectStroke() override;

  // Pen name (null: none), samples (points, pressures and time stamps with count
  // entries each; tilts and orientations both with count entries, or both null),
  // count and the template flag. The stroke is not rotatable; its rectangle is the
  // bounding box of the points ((0, 0, 0, 0) without points). Constructed already:
  // 4; memory: 2; a count above 0 without the three first arrays: 7.
  bool Construct(const String* penName, const PointF* points, const float* pressures,
                 const int* timeStamps, const float* tilts, const float* orientations, int count,
                 bool isTemplate);
  // No pen name and no samples.
  bool Construct();
  bool Construct(bool isTemplate);

  // Null removes the pen name (the default pen name stays). Sets the pen kind.
  bool SetPenName(const String* penName);
  // Attached with a table: the table's text (null with 9 when there is no id);
  // otherwise the stroke's own text. Owned by the table or the stroke.
  String* GetPenName() const;
  String* GetDefaultPenName() const;
  String* GetAdvancedPenSetting() const;

  // The sample arrays, owned by the stroke (null without samples).
  PointF* GetPoint() const;
  int GetPointCount() const;
  int* GetTimeStamp() const;
  float* GetPressure() const;
  // Null when the stroke has no tilt data.
  float* GetTilt() const;
  float* GetOrientation() const;

  float GetPenSize() const;
  // Negative: 7. An equal size changes nothing.
  bool SetPenSize(float size);
  unsigned long GetColor() const;
  // ARGB. An equal colour changes nothing.
  bool SetColor(unsigned long color);
  bool IsCurveEnabled() const;
  // Selects the delta coding of the samples in the record.
  bool SetCurveEnabled(bool enabled);
  bool IsReplayOnlyEnabled() const;
  // A replay-only stroke is invisible: sets the visibility to the opposite.
  bool SetReplayOnlyEnabled(bool enabled);
  StrokePenKind GetPenKind() const;

  // Appends a sample and grows the rectangle. A tilt of kStrokeNoTilt removes the
  // stroke's tilt data; a tilt on a stroke whose samples have none: 7. Memory: 2,
  // nothing changed.
  bool AddPoint(PointF point, float pressure, int timeStamp, float tilt, float orientation);
  bool AddPoint(PointF point, float pressure, int timeStamp);

  // flag true: the rectangle only. flag false: the samples are fitted into the new
  // rectangle (a reversed rectangle mirrors them).
  bool SetRect(RectF rect, bool flag) override;
  // Turns the samples about the centre of GetRect(); the rectangle stays the
  // unturned frame of the samples.
  bool SetRotation(float degrees) override;
  // The common rectangle, at least 1 wide and 1 high.
  RectF GetRect() const override;
  // GetRect() widened by the pen's margin, then bounded after the rotation.
  RectF GetDrawnRect() const override;
  // Copies the common values, the pen name and advanced setting, the samples,
  // colour, pen size, curve and replay-only flags and extraWord of another stroke
  // (not its default pen name). Null or another kind: 7.
  bool Copy(const ObjectBase* source) override;
  void ClearChangedFlag() override;
  bool IsChanged() const override;
  bool HasDrawableProperty() const override;
  int GetMinFormatVersion() const override;
  // 0 turns the names back into texts and drops the context copy (the media id is
  // kept, as in the common part).
  void OnAttach(long context) override;
  void OnDetach() override;

  int GetBinarySize() const override;
  // Returns the format version needed to read the record: 18, or 23 with a pen
  // name id field.
  int GetBinary(unsigned char* buffer) const override;
  // A record cut short or malformed: 6, stroke unchanged.
  bool ApplyBinary(unsigned char* record, unsigned int version, int size, float scale, int rotation,
                   int width, int height) override;

 private:
  bool __CheckConstructed() const;
  // Turns the table ids back into the stroke's own texts and gives them back.
  void ReturnNamesToTexts();

  ObjectStrokeImpl* strokeImpl_;
};

}  // namespace Zent
