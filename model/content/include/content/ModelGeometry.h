// Plane geometry shared by the page model: rectangles, points, rotations.
//
// Angles are in degrees. Rotations are computed in double precision.
#pragma once

namespace Zent {

struct RectF {
  float left;
  float top;
  float right;
  float bottom;
};

struct PointF {
  float x;
  float y;
};

// Union of a and b into out. A rectangle is empty when its left equals its right or
// its top equals its bottom. An empty a gives b (all zeros when both a and b have
// zero width and zero height); an empty b gives a; otherwise the smallest and
// largest of all four horizontal and all four vertical edges. Null pointers: nothing.
void UnionF(RectF* out, const RectF* a, const RectF* b);

// point rotated about pivot by degrees. The rotated offset is narrowed to float
// before the pivot is added.
PointF GetRotatedPoint(PointF point, PointF pivot, float degrees);

// The same rotation on a point of two doubles, in place: point[0] = x, point[1] = y;
// pivot likewise. Null pointers: nothing.
void getRotatePoint(double* point, const double* pivot, float degrees);

// rect moved so that its centre is its centre rotated about pivot; width and height
// unchanged.
RectF GetRotatedRect(RectF rect, PointF pivot, float degrees);

// Bounding rectangle of rect's four corners rotated about rect's own centre.
RectF GetRotatedRectBound(RectF rect, float degrees);

}  // namespace Zent
