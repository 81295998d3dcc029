// The shape table: for each legacy vector shape type, the ready-made shape page
// of the host application that draws it. Some types have several pages (a line
// with or without arrows, a circle or an oval); the shape step picks among them.
#pragma once

namespace Zent {

struct ShapePreloadRow {
  const char* typeId;  // the legacy shape type, e.g. "#_x0000_t32"
  const char* page;    // "preload/shape/panel_shape_icon_" + page code + "_normal.html"
};

// kShapePreloadRows rows, then an end row whose two texts are "NONE".
constexpr int kShapePreloadRows = 82;
extern const ShapePreloadRow ShapePreload[kShapePreloadRows + 1];

// Rows the shape step treats apart.
constexpr int kShapeRowLine = 0;                // "#_x0000_t32", no arrow
constexpr int kShapeRowLineEndArrow = 1;        // an open arrow at the end
constexpr int kShapeRowLineStartArrow = 2;      // an open arrow at the start
constexpr int kShapeRowCircle = 8;              // "#_x0000_t3" with equal sides
constexpr int kShapeRowOval = 11;               // "#_x0000_t3" otherwise

// Type ids are compared on at most this many bytes.
constexpr int kShapeTypeIdCompare = 15;

// The index of the first row whose type id equals type (on its first
// kShapeTypeIdCompare bytes), or -1 when the end row comes first. Null: -1.
int FindShapePreloadRow(const char* type);

}  // namespace Zent
