/*
 * Unions and rotations for float rectangles and points, with angles in degrees. The rotating
 * functions share RotateOffset, which works in double and returns an offset from the pivot that
 * the caller adds back. Rectangles stay axis-aligned throughout: one function moves a rectangle
 * around a pivot, another finds the box that encloses it once turned.
 */
#include "content/ModelGeometry.h"

#include <math.h>

#include <algorithm>

namespace Zent {

namespace {

// Exact comparison: one collapsed side is enough, while a flipped rectangle such as left 10, right
// 0 does not count as empty.
bool IsEmptyRect(const RectF& r) { return r.left == r.right || r.top == r.bottom; }

bool HasNoArea(const RectF& r) { return r.left == r.right && r.top == r.bottom; }

// Offset of (x, y) from the pivot, rotated; the caller adds the pivot.
void RotateOffset(double x, double y, double pivotX, double pivotY, float degrees, double* outX,
                  double* outY) {
  // Turning (1, 0) by 90 degrees about the origin gives c = 0 and s = 1, hence (0, 1) up to
  // rounding.
  double radians = degrees / 180.0 * M_PI;
  double c = cos(radians);
  double s = sin(radians);
  double dx = x - pivotX;
  double dy = y - pivotY;
  *outX = dx * c - dy * s;
  *outY = dx * s + dy * c;
}

}  // namespace

void UnionF(RectF* out, const RectF* a, const RectF* b) {
  if (!out || !a || !b) return;
  // An empty rectangle adds nothing, not even its position, so the other one is the result. Two
  // single points give the zero rectangle.
  if (IsEmptyRect(*a)) {
    if (HasNoArea(*a) && HasNoArea(*b)) {
      *out = RectF{0, 0, 0, 0};
    } else {
      *out = *b;
    }
    return;
  }
  if (IsEmptyRect(*b)) {
    *out = *a;
    return;
  }
  RectF r;
  // Taking both edges of each input tolerates flipped ones: {10,0,0,5} with {2,2,20,4} gives
  // {0,0,20,5}. Building in a local lets out alias a or b.
  r.left = std::min({a->left, a->right, b->left, b->right});
  r.top = std::min({a->top, a->bottom, b->top, b->bottom});
  r.right = std::max({a->left, a->right, b->left, b->right});
  r.bottom = std::max({a->top, a->bottom, b->top, b->bottom});
  *out = r;
}

PointF GetRotatedPoint(PointF point, PointF pivot, float degrees) {
  double dx, dy;
  RotateOffset(point.x, point.y, pivot.x, pivot.y, degrees, &dx, &dy);
  return PointF{static_cast<float>(dx) + pivot.x, static_cast<float>(dy) + pivot.y};
}

void getRotatePoint(double* point, const double* pivot, float degrees) {
  if (!point || !pivot) return;
  double dx, dy;
  RotateOffset(point[0], point[1], pivot[0], pivot[1], degrees, &dx, &dy);
  point[0] = pivot[0] + dx;
  point[1] = pivot[1] + dy;
}

// Only the centre travels; width and height stay. {0,0,4,2} turned 90 degrees about the origin
// moves its centre from (2,1) to (-1,2), giving {-3,1,1,3}.
RectF GetRotatedRect(RectF rect, PointF pivot, float degrees) {
  PointF centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  float w = rect.right - rect.left;
  float h = rect.bottom - rect.top;
  PointF c = GetRotatedPoint(centre, pivot, degrees);
  float left = c.x - w / 2;
  float top = c.y - h / 2;
  return RectF{left, top, left + w, top + h};
}

// The turn is about the rectangle's own centre: {0,0,4,2} at 90 degrees is bounded by {1,-1,3,3}.
RectF GetRotatedRectBound(RectF rect, float degrees) {
  PointF centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  const PointF corners[4] = {{rect.left, rect.top},
                             {rect.right, rect.top},
                             {rect.left, rect.bottom},
                             {rect.right, rect.bottom}};
  RectF bound{0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    PointF p = GetRotatedPoint(corners[i], centre, degrees);
    // The first corner seeds the bound; otherwise the initial zeros could survive as false
    // extremes.
    if (i == 0 || p.x < bound.left) bound.left = p.x;
    if (i == 0 || p.y < bound.top) bound.top = p.y;
    if (i == 0 || p.x > bound.right) bound.right = p.x;
    if (i == 0 || p.y > bound.bottom) bound.bottom = p.y;
  }
  return bound;
}

}  // namespace Zent
