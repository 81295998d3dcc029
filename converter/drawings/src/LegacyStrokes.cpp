/*
 * Turns parsed legacy handwriting into engine strokes on a page. AppendLegacyStrokeFile parses a
 * file and passes the result to AppendLegacyStrokes, which has MakeStroke fill each stroke
 * completely before the page gets it. A failure therefore costs one stroke and the loop goes on
 * with the next. Pen names come from a table that is built on first use and shared by later calls.
 */
#include "drawings/LegacyStrokes.h"

#include <base/String.h>
#include <content/ObjectStroke.h>
#include <content/PageDoc.h>
#include <legacy/MakeDCTDrawingdata.h>
#include <legacy/PartParsers.h>

#include <string>

namespace Zent {

namespace {

// By legacy stroke type; the eraser has no package.
constexpr const char* kPenTails[] = {
    ".pen.preload.InkPen", ".pen.preload.Brush",  ".pen.preload.Pencil",
    ".pen.preload.Marker", nullptr,               ".pen.preload.ChineseBrush",
};
constexpr int kPenTypes = sizeof kPenTails / sizeof kPenTails[0];
constexpr int kEraserType = 4;
constexpr char kEraserPenName[] = "Eraser";

// The static initialiser runs once, even if several threads arrive together. The array is never
// freed, which keeps the pointers given out by LegacyPenName valid. A null tail, at index 4,
// becomes the eraser's name.
const std::string* PenNames() {
  static const std::string* names = [] {
    auto* out = new std::string[kPenTypes];
    for (int i = 0; i < kPenTypes; ++i) {
      out[i] = kPenTails[i] ? std::string(kStrokePenPackage) + kPenTails[i] : kEraserPenName;
    }
    return out;
  }();
  return names;
}

// One legacy stroke as an engine stroke, not yet appended; null when it cannot
// be made.
ObjectStroke* MakeStroke(const MakeDCTDrawingdata::stroke& legacy, const LegacyPlacement& at) {
  auto* stroke = static_cast<ObjectStroke*>(PageDoc::CreateObject(ObjectBase::TYPE_STROKE));
  if (!stroke) return nullptr;
  stroke->SetColor(LegacyStrokeColor(legacy.color, legacy.alpha));
  stroke->SetPenSize(static_cast<float>(legacy.width));
  if (const char* name = LegacyPenName(legacy.type)) {
    String pen;
    if (pen.Construct(name)) stroke->SetPenName(&pen);
  }
  for (const MakeDCTDrawingdata::event& e : legacy.events) {
    PointF p{at.offsetX + e.x, at.offsetY + e.y};
    // The offset is added before scaling, so it is scaled too: offset 10, x 20 and scale 0.5 give
    // 15, not 20.
    if (at.scaled) {
      p.x *= at.scale;
      p.y *= at.scale;
    }
    stroke->AddPoint(p, e.pressure, static_cast<int>(e.event_time));
  }
  // front() must not be called on an empty list, hence the test.
  if (!legacy.events.empty()) {
    stroke->SetCreateTimeStamp(static_cast<int>(legacy.events.front().event_time));
  }
  stroke->SetReplayOnlyEnabled(true);
  stroke->SetSelectable(false);
  return stroke;
}

}  // namespace

const char* LegacyPenName(int type) {
  // The range check guards the array index: -1 and 6 both give null, and MakeStroke then sets no
  // pen name.
  if (type < 0 || type >= kPenTypes) return nullptr;
  return PenNames()[type].c_str();
}

unsigned long LegacyStrokeColor(unsigned long color, int alpha) {
  // Both values are masked so that stray high bits cannot mix: colour 0x12345678 with alpha 0x80
  // gives 0x80345678.
  return (color & 0xFFFFFFul) | ((static_cast<unsigned long>(alpha) & 0xFFul) << 24);
}

int AppendLegacyStrokes(PageDoc* page, const MakeDCTDrawingdata& data,
                        const LegacyPlacement& placement) {
  if (!page) return 0;
  int appended = 0;
  for (const MakeDCTDrawingdata::stroke& legacy : data.GetStrokes()) {
    ObjectStroke* stroke = MakeStroke(legacy, placement);
    if (!stroke) continue;
    if (!page->AppendObject(stroke)) {
      delete stroke;  // still ours: the page took nothing
      continue;
    }
    stroke->SetRecorded(true);
    ++appended;
  }
  return appended;
}

int AppendLegacyStrokeFile(PageDoc* page, const char* path, const LegacyPlacement& placement) {
  if (!page || !path) return 0;
  MakeDCTDrawingdata data;
  data.Create();
  Create_Drawingdata(&data, path);
  int appended = AppendLegacyStrokes(page, data, placement);
  // Destroy has to wait until the append loop has finished walking the strokes held in data.
  data.Destroy();
  return appended;
}

float ModifyLegacyPenSize(int kind, float size) {
  switch (kind) {
    case 0:
    case 3:
      return size * 0.9f;
    case 1:
      return size * 1.2f;
    case 2:
      return size * 0.8f;
    case 5:
      return size * 0.75f;
    default:
      return size;
  }
}

}  // namespace Zent
