/*
 * Turns a stroke into the part of its binary record that follows the common part, and reads such a
 * part back. Both GetBinarySize and GetBinary start from LayoutOf, which picks delta codes or full
 * values and the optional fields, so the size and the bytes agree. ApplyBinary goes the other way
 * in two phases: ReadStrokePart fills a temporary StrokePart, and the commit functions then move
 * it into the stroke. Sizing, writing and reading must therefore keep the same field order and
 * widths.
 */
#include "StrokeRecord.h"

#include <android/log.h>
#include <math.h>
#include <string.h>

#include <memory>
#include <new>

#include "ObjectBaseImpl.h"
#include "ObjectStrokeImpl.h"
#include "base/Error.h"
#include "base/String.h"
#include "content/ByteReader.h"
#include "content/ByteWriter.h"
#include "content/ObjectRecord.h"
#include "content/ObjectStroke.h"
#include "content/ReservedData.h"
#include "content/StringIDManager.h"

#define LOG_TAG "Model_ObjectStoke"
#include "ContentLog.h"

namespace Zent {

namespace {

constexpr uint32_t FLAG_CURVE = 0x1;
constexpr uint32_t FLAG_REPLAY_ONLY = 0x2;
constexpr uint32_t FLAG_TILT = 0x4;
// A set bit says that its optional field is present. The fields carry no tags and follow one
// another in ascending bit order, so GetBinary and ReadStrokeOptional must test the bits in the
// same order.
constexpr uint32_t MASK_DEFAULT_PEN_NAME = 0x1;
constexpr uint32_t MASK_ADVANCED_SETTING = 0x2;
constexpr uint32_t MASK_COLOR = 0x4;
constexpr uint32_t MASK_PEN_SIZE = 0x8;
constexpr uint32_t MASK_EXTRA_BYTE = 0x10;
// LayoutOf does not set this bit. The reader still has to step over the bytes it announces, or the
// pen name after them would be read from the wrong place.
constexpr uint32_t MASK_PARTIAL_RECTS = 0x20;
constexpr uint32_t MASK_PEN_NAME = 0x80;
constexpr uint32_t kDefaultColor = 0xFF000000u;
constexpr unsigned int kVersionBoundsFromPoints = 19;
// GetBinary returns this version for a record that carries the pen-name field.
constexpr int kPenNameFormatVersion = 23;
// Offset, flag count, flags, mask count, mask, point count.
constexpr int64_t kFixedSize = 10;

// Packs sign, whole part and truncated fraction into 16 bits. With unit 32 and 5 bits, -3.3 gives
// whole 3 and fraction 9 (0.3 * 32 = 9.6), so the code is 0x8069. The caller must have checked the
// range first: a whole part of 1024 shifted by 5 would land on the sign bit.
uint16_t Encode(float d, float unit, int fractionBits) {
  float whole = truncf(d);
  uint32_t fraction = static_cast<uint32_t>(fabsf(d - whole) * unit);
  uint32_t magnitude = static_cast<uint32_t>(fabsf(whole));
  uint32_t code = (magnitude << fractionBits) | fraction;
  // The sign comes from d and not from the whole part, because -0.5 truncates to a zero that does
  // not compare as negative.
  if (d < 0.0f) code |= 0x8000u;
  return static_cast<uint16_t>(code);
}

// Undoes Encode up to the lost fraction: 0x8069 with 5 bits gives 3 + 9/32, so -3.28125. wholeMask
// removes the sign bit, which the shift has moved down next to the whole part.
float Decode(uint16_t code, float unit, int fractionBits, uint32_t wholeMask) {
  uint32_t fraction = code & ((1u << fractionBits) - 1u);
  uint32_t whole = (static_cast<uint32_t>(code) >> fractionBits) & wholeMask;
  float v = static_cast<float>(whole) + static_cast<float>(fraction) / unit;
  return (code & 0x8000u) ? -v : v;
}

// Whether every step of the stroke fits the delta codes.
bool CurveCodable(const ObjectStrokeImpl& s) {
  // Starts at the second point, as the first sample is written in full. A stroke of no points or
  // one point therefore passes without a test.
  for (int i = 1; i < s.pointCount; i++) {
    // The time is widened to 64 bits before subtracting, so that two far-apart int values cannot
    // overflow before FitsTime sees the difference.
    if (!StrokeRecord::FitsCoordinate(s.points[i].x - s.points[i - 1].x) ||
        !StrokeRecord::FitsCoordinate(s.points[i].y - s.points[i - 1].y) ||
        !StrokeRecord::FitsValue(s.pressures[i] - s.pressures[i - 1]) ||
        !StrokeRecord::FitsTime(static_cast<int64_t>(s.timeStamps[i]) - s.timeStamps[i - 1])) {
      return false;
    }
    if (s.tilts != nullptr &&
        (!StrokeRecord::FitsValue(s.tilts[i] - s.tilts[i - 1]) ||
         !StrokeRecord::FitsValue(s.orientations[i] - s.orientations[i - 1]))) {
      return false;
    }
  }
  return true;
}

// The choices for one record, made once. The size, the optional offset, the flags and the written
// fields are all taken from the same Layout, since a second decision could differ from the first.
struct Layout {
  bool curve;
  bool tilt;
  int64_t sampleBytes;
  uint32_t mask;
  int64_t optionalBytes;
};

Layout LayoutOf(const ObjectStrokeImpl& s) {
  Layout l{};
  int64_t n = s.pointCount;
  // One flag covers both arrays and the reader expects both, so neither is written unless both
  // exist.
  l.tilt = s.tilts != nullptr && s.orientations != nullptr;
  // The stroke's own curve setting is a request. A single step outside the code ranges makes the
  // whole stroke fall back to full values, and the flag in the record follows this result, not the
  // setting.
  l.curve = s.curve && CurveCodable(s);
  if (n == 0) {
    l.sampleBytes = 0;
  } else if (l.curve) {
    // With deltas, points take 8 + 4(n-1) bytes, while pressures and times take 4 + 2(n-1) each,
    // which adds up to 8n + 8. Tilts and orientations add 2 * (4 + 2(n-1)) = 4n + 4. Ten points
    // take 88 bytes instead of 160, or 132 instead of 240 with tilt.
    l.sampleBytes = 8 * n + 8 + (l.tilt ? 4 * n + 4 : 0);
  } else {
    l.sampleBytes = 16 * n + (l.tilt ? 8 * n : 0);
  }
  // A field that still has its default costs no bytes. The sizes added here must match the widths
  // GetBinary puts for the same bits.
  if (s.defaultPenNameId != -1) l.mask |= MASK_DEFAULT_PEN_NAME, l.optionalBytes += 4;
  if (s.advancedSettingId != -1) l.mask |= MASK_ADVANCED_SETTING, l.optionalBytes += 4;
  if (s.color != kDefaultColor) l.mask |= MASK_COLOR, l.optionalBytes += 4;
  if (s.penSize != 0.0f) l.mask |= MASK_PEN_SIZE, l.optionalBytes += 4;
  if (s.extraByte != 0) l.mask |= MASK_EXTRA_BYTE, l.optionalBytes += 1;
  if (s.penNameId != -1) l.mask |= MASK_PEN_NAME, l.optionalBytes += 4;
  return l;
}

// The bytes of the stroke's part of the record for layout l.
int64_t PartSize(const Layout& l) { return kFixedSize + l.sampleBytes + 2 + l.optionalBytes; }

// Writes one float array, either in full or as a full first value followed by 16-bit deltas. The
// delta form reads values[0] at once, so n must be at least 1; WriteSamples returns early for an
// empty stroke.
void WriteValues(ByteWriter* w, const float* values, int n, bool curve) {
  if (!curve) {
    for (int i = 0; i < n; i++) w->PutF32(values[i]);
    return;
  }
  w->PutF32(values[0]);
  for (int i = 1; i < n; i++) w->PutU16(StrokeRecord::EncodeValue(values[i] - values[i - 1]));
}

// Writes whole arrays one after the other: points, pressures, times, then tilts and orientations.
// ReadSamples depends on this order.
void WriteSamples(ByteWriter* w, const ObjectStrokeImpl& s, const Layout& l) {
  int n = s.pointCount;
  if (n == 0) return;
  if (l.curve) {
    w->PutF32(s.points[0].x);
    w->PutF32(s.points[0].y);
    for (int i = 1; i < n; i++) {
      // The delta is taken between the original points, not the decoded ones, so truncation is not
      // corrected later. With up to 1/32 lost per step, 100 steps in one direction can drift by
      // about 3 units.
      w->PutU16(StrokeRecord::EncodeCoordinate(s.points[i].x - s.points[i - 1].x));
      w->PutU16(StrokeRecord::EncodeCoordinate(s.points[i].y - s.points[i - 1].y));
    }
  } else {
    for (int i = 0; i < n; i++) {
      w->PutF32(s.points[i].x);
      w->PutF32(s.points[i].y);
    }
  }
  WriteValues(w, s.pressures, n, l.curve);
  if (l.curve) {
    w->PutI32(s.timeStamps[0]);
    for (int i = 1; i < n; i++) {
      // Unsigned subtraction wraps instead of overflowing, and the low 16 bits are the signed
      // step. Going from 1000 to 990 stores 0xFFF6, which reads back as -10.
      uint32_t step =
          static_cast<uint32_t>(s.timeStamps[i]) - static_cast<uint32_t>(s.timeStamps[i - 1]);
      w->PutU16(static_cast<uint16_t>(step));
    }
  } else {
    for (int i = 0; i < n; i++) w->PutI32(s.timeStamps[i]);
  }
  if (l.tilt) {
    WriteValues(w, s.tilts, n, l.curve);
    WriteValues(w, s.orientations, n, l.curve);
  }
}

// The counterpart of WriteValues, with the same need for n of at least 1 in the delta form. Single
// reads are not tested; Ok is asked once after the loop, and on false the values must not be used.
bool ReadValues(ByteReader* r, float* values, int n, bool curve) {
  if (!curve) {
    for (int i = 0; i < n; i++) r->GetF32(&values[i]);
    return r->Ok();
  }
  r->GetF32(&values[0]);
  for (int i = 1; i < n; i++) {
    uint16_t code = 0;
    r->GetU16(&code);
    values[i] = values[i - 1] + StrokeRecord::DecodeValue(code);
  }
  return r->Ok();
}

// The samples of a record, read before anything of the stroke changes.
struct Samples {
  std::unique_ptr<PointF[]> points;
  std::unique_ptr<float[]> pressures;
  std::unique_ptr<int[]> times;
  std::unique_ptr<float[]> tilts;
  std::unique_ptr<float[]> orientations;
};

// Fills arrays that MakeSamples has already sized for n. With n of 0 the pointers are null, so it
// must return before touching them.
bool ReadSamples(ByteReader* r, Samples* out, int n, bool curve, bool tilt) {
  if (n == 0) return true;
  if (curve) {
    r->GetF32(&out->points[0].x);
    r->GetF32(&out->points[0].y);
    for (int i = 1; i < n; i++) {
      uint16_t dx = 0, dy = 0;
      r->GetU16(&dx);
      r->GetU16(&dy);
      out->points[i].x = out->points[i - 1].x + StrokeRecord::DecodeCoordinate(dx);
      out->points[i].y = out->points[i - 1].y + StrokeRecord::DecodeCoordinate(dy);
    }
  } else {
    for (int i = 0; i < n; i++) {
      r->GetF32(&out->points[i].x);
      r->GetF32(&out->points[i].y);
    }
  }
  if (!ReadValues(r, out->pressures.get(), n, curve)) return false;
  if (curve) {
    int32_t first = 0;
    r->GetI32(&first);
    out->times[0] = first;
    for (int i = 1; i < n; i++) {
      uint16_t code = 0;
      r->GetU16(&code);
      // Going through int16_t restores the sign: 0xFFF6 becomes -10 and not 65526.
      int32_t step = static_cast<int16_t>(code);
      // Added as unsigned numbers, so that a damaged record whose times run past the int range
      // wraps instead of causing signed overflow.
      out->times[i] =
          static_cast<int>(static_cast<uint32_t>(out->times[i - 1]) + static_cast<uint32_t>(step));
    }
  } else {
    for (int i = 0; i < n; i++) {
      int32_t t = 0;
      r->GetI32(&t);
      out->times[i] = t;
    }
  }
  if (!r->Ok()) return false;
  if (tilt) {
    if (!ReadValues(r, out->tilts.get(), n, curve)) return false;
    if (!ReadValues(r, out->orientations.get(), n, curve)) return false;
  }
  return r->Ok();
}

// Turns a point along with its page. For 90 and width 100, (10, 20) moves to (80, 10): the old y
// is subtracted from width, so width and height are those of the page after the turn.
PointF MoveWithPage(PointF p, int rotation, int width, int height) {
  float w = static_cast<float>(width);
  float h = static_cast<float>(height);
  switch (rotation) {
    case 90:
    case -270:
      return PointF{w - p.y, p.x};
    case 180:
    case -180:
      return PointF{w - p.x, h - p.y};
    case 270:
    case -90:
      return PointF{p.y, h - p.x};
    // Angles that are not listed, 0 among them, leave the point where it is.
    default:
      return p;
  }
}

}  // namespace

bool StrokeRecord::FitsCoordinate(float d) { return isfinite(d) && fabsf(d) < 1024.0f; }
bool StrokeRecord::FitsValue(float d) { return isfinite(d) && fabsf(d) < 8.0f; }
bool StrokeRecord::FitsTime(int64_t d) { return d >= -32768 && d <= 32767; }

// The unit must be two to the power of the bit count, here 32 with 5 and below 4096 with 12, and
// must be the same in both directions. Otherwise a fraction could spill into the whole part.
uint16_t StrokeRecord::EncodeCoordinate(float d) { return Encode(d, 32.0f, 5); }
float StrokeRecord::DecodeCoordinate(uint16_t code) { return Decode(code, 32.0f, 5, 0x3FF); }
uint16_t StrokeRecord::EncodeValue(float d) { return Encode(d, 4096.0f, 12); }
float StrokeRecord::DecodeValue(uint16_t code) { return Decode(code, 4096.0f, 12, 0x7); }

int ObjectStroke::GetBinarySize() const {
  if (!__CheckConstructed()) return -1;
  int common = 0, total = 0;
  if (!ObjectRecord::SizeKindRecord(*baseImpl_, PartSize(LayoutOf(*strokeImpl_)), &common, &total)) {
    return -1;
  }
  return total;
}

// Writes the record and returns its format version; 0 or a negative number means failure. The
// buffer's capacity is not passed in, so the caller must provide at least GetBinarySize() bytes,
// asked for while the stroke was in the same state.
int ObjectStroke::GetBinary(unsigned char* buffer) const {
  if (!__CheckConstructed()) return 0;
  if (buffer == nullptr) {
    NATIVE_ERROR(E_INVALID_ARG);
    return 0;
  }
  // The common part is sized and the points walked once, for both the size and
  // the record.
  const ObjectStrokeImpl& s = *strokeImpl_;
  Layout l = LayoutOf(s);
  int common = 0, total = 0;
  if (!ObjectRecord::SizeKindRecord(*baseImpl_, PartSize(l), &common, &total)) {
    LOGD("ObjectBase::GetBinary() fail");
    return -1;
  }
  int version = ObjectRecord::WriteKindHead(*baseImpl_, common, buffer, LOG_TAG);
  if (version < 1) return version;
  size_t start = 4 + static_cast<size_t>(common);
  ByteWriter w(buffer + start, static_cast<size_t>(total) - start);
  // Counted from the start of the whole record, not of this part, because the reader adds it to
  // the record pointer. With start 104 and ten curve points without tilt it is 104 + 10 + 88 + 2 =
  // 204.
  int64_t optionalAt = static_cast<int64_t>(start) + kFixedSize + l.sampleBytes + 2;
  ObjectRecord::Frame frame;
  // An offset of 0 tells the reader that there are no optional fields.
  frame.optionalOffset = l.mask != 0 ? static_cast<uint32_t>(optionalAt) : 0;
  frame.flags = (l.curve ? FLAG_CURVE : 0u) | (s.replayOnly ? FLAG_REPLAY_ONLY : 0u) |
                (l.tilt ? FLAG_TILT : 0u);
  frame.mask = l.mask;
  // One byte of flags and one of mask, as kFixedSize counts them. The mask byte is just wide
  // enough for MASK_PEN_NAME; a higher bit would need a wider mask and a new fixed size.
  ObjectRecord::WriteFrame(&w, frame, 1, 1);
  w.PutU16(static_cast<uint16_t>(s.pointCount));
  WriteSamples(&w, s, l);
  w.PutU16(s.extraWord);
  if (l.mask & MASK_DEFAULT_PEN_NAME) w.PutU32(static_cast<uint32_t>(s.defaultPenNameId));
  if (l.mask & MASK_ADVANCED_SETTING) w.PutU32(static_cast<uint32_t>(s.advancedSettingId));
  if (l.mask & MASK_COLOR) w.PutU32(s.color);
  if (l.mask & MASK_PEN_SIZE) w.PutF32(s.penSize);
  if (l.mask & MASK_EXTRA_BYTE) w.PutU8(s.extraByte);
  if (l.mask & MASK_PEN_NAME) w.PutU32(static_cast<uint32_t>(s.penNameId));
  // Catches any disagreement between the bytes LayoutOf counted and the bytes really put.
  if (!w.Ok() || w.Position() != static_cast<size_t>(total) - start) {
    NATIVE_ERROR(E_INVALID_DATA);
    return 0;
  }
  return (l.mask & MASK_PEN_NAME) ? kPenNameFormatVersion : version;
}

namespace {

// What a stroke record's own part holds, read before anything of the stroke
// changes.
struct StrokePart {
  uint32_t flags = 0;
  bool curve = false;
  bool tilt = false;
  int count = 0;
  Samples samples;
  uint16_t extraWord = 0;
  bool hasOptional = false;
  // These defaults equal the values LayoutOf leaves out, so a field whose bit is clear in an
  // optional block gets back the value that caused it to be omitted.
  int defaultPenNameId = -1;
  int advancedSettingId = -1;
  int penNameId = -1;
  uint32_t color = kDefaultColor;
  float penSize = 0.0f;
  uint8_t extraByte = 0;
};

// The bytes the samples of n points take.
uint64_t SampleBytes(int n, bool curve, bool tilt) {
  if (n == 0) return 0;
  uint64_t count = static_cast<uint64_t>(n);
  // Must follow the same formula as sampleBytes in LayoutOf, because ReadStrokePart uses it to
  // decide whether the record is long enough.
  return curve ? 8 * count + 8 + (tilt ? 4 * count + 4 : 0) : 16 * count + (tilt ? 8 * count : 0);
}

// Makes room for n samples. False when memory runs out.
bool MakeSamples(int n, bool tilt, Samples* out) {
  if (n == 0) return true;
  out->points.reset(new (std::nothrow) PointF[n]);
  out->pressures.reset(new (std::nothrow) float[n]);
  out->times.reset(new (std::nothrow) int[n]);
  if (tilt) {
    out->tilts.reset(new (std::nothrow) float[n]);
    out->orientations.reset(new (std::nothrow) float[n]);
  }
  // The allocations are tested together; if one failed, the unique_ptrs free the others.
  return out->points && out->pressures && out->times &&
         (!tilt || (out->tilts && out->orientations));
}

// The optional fields from the frame's offset on. partialRects is the common part's
// count of partial rectangles, of which this part carries 4 bytes each.
bool ReadStrokeOptional(const unsigned char* record, size_t size, uint32_t offset,
                        uint32_t mask, int partialRects, StrokePart* part) {
  // Without this test the unsigned size - offset would wrap to a huge length. An offset equal to
  // size passes and gives an empty reader.
  if (offset > size) return false;
  ByteReader o(record + offset, size - offset);
  uint32_t v = 0;
  if (mask & MASK_DEFAULT_PEN_NAME) o.GetU32(&v), part->defaultPenNameId = static_cast<int32_t>(v);
  if (mask & MASK_ADVANCED_SETTING) o.GetU32(&v), part->advancedSettingId = static_cast<int32_t>(v);
  if (mask & MASK_COLOR) o.GetU32(&part->color);
  if (mask & MASK_PEN_SIZE) o.GetF32(&part->penSize);
  if (mask & MASK_EXTRA_BYTE) o.GetU8(&part->extraByte);
  if (mask & MASK_PARTIAL_RECTS) {
    // Computed in 64 bits, with a negative count taken as 0, so the product cannot wrap and slip
    // under the Remaining test.
    uint64_t skip = 4ull * static_cast<uint64_t>(partialRects < 0 ? 0 : partialRects);
    if (skip > o.Remaining()) return false;
    o.Skip(static_cast<size_t>(skip));
  }
  // Without its own field the pen name is the default pen name.
  part->penNameId = part->defaultPenNameId;
  if (mask & MASK_PEN_NAME) o.GetU32(&v), part->penNameId = static_cast<int32_t>(v);
  return o.Ok();
}

// Reads the stroke's part of a record split into parts. 0, or E_INVALID_DATA for a
// part cut short, E_OUT_OF_MEMORY.
unsigned long ReadStrokePart(const unsigned char* record, size_t size,
                             const ObjectRecord::KindParts& parts, int partialRects,
                             StrokePart* part) {
  part->flags = parts.frame.flags;
  part->curve = (parts.frame.flags & FLAG_CURVE) != 0;
  part->tilt = (parts.frame.flags & FLAG_TILT) != 0;
  // fieldsAt must not exceed size, or the unsigned difference wraps.
  ByteReader r(record + parts.fieldsAt, size - parts.fieldsAt);
  uint16_t count = 0;
  if (!r.GetU16(&count)) return E_INVALID_DATA;
  part->count = count;
  // Checked against what is left before anything is allocated.
  if (SampleBytes(count, part->curve, part->tilt) > r.Remaining()) return E_INVALID_DATA;
  if (!MakeSamples(count, part->tilt, &part->samples)) return E_OUT_OF_MEMORY;
  if (!ReadSamples(&r, &part->samples, count, part->curve, part->tilt) ||
      !r.GetU16(&part->extraWord)) {
    return E_INVALID_DATA;
  }
  if (parts.frame.optionalOffset == 0) return 0;
  part->hasOptional = true;
  if (!ReadStrokeOptional(record, size, parts.frame.optionalOffset, parts.frame.mask,
                          partialRects, part)) {
    return E_INVALID_DATA;
  }
  return 0;
}

// The smallest rectangle around the points; all zero without points.
RectF BoundsOf(const ObjectStrokeImpl& s) {
  if (s.pointCount == 0) return RectF{0.0f, 0.0f, 0.0f, 0.0f};
  // Starts from the first point and not from zero, which would stretch the bounds of a distant
  // stroke to the origin.
  RectF bounds = {s.points[0].x, s.points[0].y, s.points[0].x, s.points[0].y};
  for (int i = 1; i < s.pointCount; i++) {
    bounds.left = fminf(bounds.left, s.points[i].x);
    bounds.right = fmaxf(bounds.right, s.points[i].x);
    bounds.top = fminf(bounds.top, s.points[i].y);
    bounds.bottom = fmaxf(bounds.bottom, s.points[i].y);
  }
  return bounds;
}

// Puts the part's flags and samples (scaled) into s; cannot fail.
void CommitSamples(ObjectStrokeImpl* s, StrokePart* part, float scale) {
  s->curve = part->curve;
  s->replayOnly = (part->flags & FLAG_REPLAY_ONLY) != 0;
  Samples& samples = part->samples;
  // release() gives up the arrays, so the StrokePart no longer frees them when it goes out of
  // scope.
  s->AdoptSamples(samples.points.release(), samples.pressures.release(), samples.times.release(),
                  samples.tilts.release(), samples.orientations.release(), part->count);
  if (scale != 1.0f) {
    for (int i = 0; i < s->pointCount; i++) {
      s->points[i].x *= scale;
      s->points[i].y *= scale;
    }
  }
  s->extraWord = part->extraWord;
}

// Puts the part's optional values into s, the pen-name ids bound in the page's
// table when it knows them; cannot fail.
void CommitOptional(ObjectStrokeImpl* s, const StrokePart& part, float scale,
                    StringIDManager* table) {
  // A record without an optional block leaves these values of the stroke as they are.
  if (!part.hasOptional) return;
  s->defaultPenNameId = part.defaultPenNameId;
  s->advancedSettingId = part.advancedSettingId;
  s->penNameId = part.penNameId;
  s->color = part.color;
  s->penSize = scale != 1.0f ? part.penSize * scale : part.penSize;
  s->extraByte = part.extraByte;
  if (table == nullptr) return;
  int* ids[3] = {&s->defaultPenNameId, &s->advancedSettingId, &s->penNameId};
  for (int* id : ids) {
    if (*id == -1) continue;
    // An id the table does not know, or one for which Bind returns a negative number, stays as it
    // was read.
    String* text = table->GetString(static_cast<unsigned int>(*id));
    if (text != nullptr) {
      int bound = table->Bind(text);
      if (bound >= 0) *id = bound;
    }
  }
}

}  // namespace

// Reads the whole record before changing anything, then commits the common part, the samples and
// the optional values in that order. Points are scaled first and turned with the page last.
bool ObjectStroke::ApplyBinary(unsigned char* record, unsigned int version, int size, float scale,
                               int rotation, int width, int height) {
  if (!__CheckConstructed()) return false;
  if (record == nullptr || size < 0) {
    NATIVE_ERROR(E_INVALID_DATA);
    return false;
  }
  const size_t total = static_cast<size_t>(size);
  ObjectRecord::KindParts parts;
  ObjectRecord::Common common;
  if (!ObjectRecord::ReadKindRecord(record, total, version, LOG_TAG, &parts, &common)) {
    NATIVE_ERROR(E_INVALID_DATA);
    return false;
  }
  // The stroke's part skips 4 bytes per partial rectangle of the common part as it
  // will stand once applied.
  const int partialRects =
      common.hasOptional ? common.partialRectCount : baseImpl_->partialRectCount;
  StrokePart part;
  unsigned long code = ReadStrokePart(record, total, parts, partialRects, &part);
  if (code != 0) {
    NATIVE_ERROR(code);
    return false;
  }

  // Everything is read: now the stroke takes it.
  if (!ObjectRecord::CommitCommon(baseImpl_, parts, common, LOG_TAG, scale, rotation, width,
                                  height)) {
    // The stroke's own samples and optional values have not been touched at this point.
    return false;
  }
  ObjectStrokeImpl* s = strokeImpl_;
  CommitSamples(s, &part, scale);
  // Has to come after CommitSamples, since BoundsOf measures the new points, already scaled.
  if (version <= kVersionBoundsFromPoints) {
    ObjectBase::SetRect(BoundsOf(*s), true);
  }
  CommitOptional(s, part, scale,
                 baseImpl_->attachContext != nullptr ? baseImpl_->attachContext->stringIdManager
                                                     : nullptr);
  if (rotation != 0) {
    for (int i = 0; i < s->pointCount; i++) {
      s->points[i] = MoveWithPage(s->points[i], rotation, width, height);
    }
  }
  s->strokeChanged = false;
  return true;
}

}  // namespace Zent
