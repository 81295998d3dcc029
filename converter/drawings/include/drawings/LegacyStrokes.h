// The handwriting of a legacy page as engine strokes: each stroke of the page's
// stroke file becomes an ObjectStroke appended to the page, in file order.
//
// A stroke keeps its legacy width and its positions as the file gives them
// (no unit conversion), moved by the page's offsets and, when the page is
// scaled, multiplied by its scale. Its colour takes the file's alpha as its top
// byte. Converted strokes replay only (they are not drawn) and cannot be
// selected.
#pragma once

namespace Zent {

class MakeDCTDrawingdata;
class PageDoc;

// Where converted positions land on the new page: a legacy position p becomes
// (offsetX + p.x, offsetY + p.y), each multiplied by scale when scaled is set.
struct LegacyPlacement {
  int offsetX = 0;
  int offsetY = 0;
  bool scaled = false;
  float scale = 1.0f;
};

// The pen name of a legacy stroke type: the pen package (kStrokePenPackage)
// followed by ".pen.preload.InkPen" (0), ".pen.preload.Brush" (1),
// ".pen.preload.Pencil" (2), ".pen.preload.Marker" (3) or
// ".pen.preload.ChineseBrush" (5), and the plain word "Eraser" (4). Other
// types have none: null. The text lives as long as the process.
const char* LegacyPenName(int type);

// The colour of a converted stroke: the low three bytes of color under the low
// byte of alpha.
unsigned long LegacyStrokeColor(unsigned long color, int alpha);

// Appends one stroke per stroke of data to the page: pen size, pen name (none
// for unknown types), colour, the events as points (pressure, and event_time as
// the time stamp), the first event's time as the create time stamp (a stroke
// without events keeps its default), replay only, not selectable; recorded
// once appended. A stroke that cannot be made or appended is dropped. Returns
// the number appended. Nothing for a null page.
int AppendLegacyStrokes(PageDoc* page, const MakeDCTDrawingdata& data,
                        const LegacyPlacement& placement);

// Reads the stroke file at path and appends its strokes as above. A file that
// cannot be read gives no stroke: 0.
int AppendLegacyStrokeFile(PageDoc* page, const char* path, const LegacyPlacement& placement);

// A legacy pen size scaled by pen kind: kinds 0 and 3 by 0.9, 1 by 1.2, 2 by
// 0.8, 5 by 0.75, others unchanged. Converted strokes keep their legacy width;
// this is kept for callers that want the pens' current look.
float ModifyLegacyPenSize(int kind, float size);

}  // namespace Zent
