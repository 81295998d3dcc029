/*
 * Checks rectangle union and rotation against known results. Unions take their edges from the
 * inputs and are compared as closely as floats allow, while rotations round and get a tolerance.
 * Positive angles turn the x axis towards the y axis, so the offset (1, 0) becomes (0, 1) after 90
 * degrees.
 */
#include <gtest/gtest.h>

#include "content/ModelGeometry.h"

namespace Zent {
namespace {

void ExpectRect(const RectF& r, float left, float top, float right, float bottom) {
  EXPECT_FLOAT_EQ(r.left, left);
  EXPECT_FLOAT_EQ(r.top, top);
  EXPECT_FLOAT_EQ(r.right, right);
  EXPECT_FLOAT_EQ(r.bottom, bottom);
}

struct UnionCase {
  const char* name;
  RectF a;
  RectF b;
  RectF expected;
};

TEST(ModelGeometryTest, UnionFollowsTheEmptyRules) {
  // A rectangle is empty when its width or its height is 0, like {5, 5, 5, 9} or {7, 7, 8, 7}. In
  // the flipped case {10, 10, 0, 0} counts as 0..10 both ways and {12, 3, 11, 4} as 11..12 by
  // 3..4, which together span {0, 0, 12, 10}.
  const UnionCase cases[] = {
      {"empty a gives b", {5, 5, 5, 9}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"empty b gives a", {1, 2, 3, 4}, {7, 7, 8, 7}, {1, 2, 3, 4}},
      {"two points give zeros", {5, 6, 5, 6}, {7, 8, 7, 8}, {0, 0, 0, 0}},
      {"a point and a line give the line", {5, 6, 5, 6}, {7, 8, 7, 9}, {7, 8, 7, 9}},
      {"overlap spans both", {0, 0, 10, 10}, {5, -5, 20, 8}, {0, -5, 20, 10}},
      {"flipped edges are normalised", {10, 10, 0, 0}, {12, 3, 11, 4}, {0, 0, 12, 10}},
  };
  for (const UnionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at -1 so that an edge left unwritten shows, even where 0 is expected.
    RectF out{-1, -1, -1, -1};
    UnionF(&out, &c.a, &c.b);
    ExpectRect(out, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
  }
}

TEST(ModelGeometryTest, UnionWritesIntoOneOfItsInputs) {
  RectF a{0, 0, 1, 1};
  RectF b{2, 2, 3, 3};
  UnionF(&a, &a, &b);
  ExpectRect(a, 0, 0, 3, 3);
}

TEST(ModelGeometryTest, PointsRotateAboutThePivot) {
  struct Case {
    PointF point;
    PointF pivot;
    float degrees;
    PointF expected;
  } cases[] = {
      {{11, 5}, {10, 5}, 90, {10, 6}},
      {{11, 5}, {10, 5}, 180, {9, 5}},
      {{11, 5}, {10, 5}, -90, {10, 4}},
      {{3, 4}, {0, 0}, 360, {3, 4}},
      {{2, 0}, {0, 0}, 45, {1.41421356f, 1.41421356f}},
  };
  for (const Case& c : cases) {
    PointF p = GetRotatedPoint(c.point, c.pivot, c.degrees);
    EXPECT_NEAR(p.x, c.expected.x, 1e-5) << c.degrees;
    EXPECT_NEAR(p.y, c.expected.y, 1e-5) << c.degrees;
  }

  double point[2] = {11, 5};
  const double pivot[2] = {10, 5};
  // This form turns the point in place and works in double, hence the tighter tolerance.
  getRotatePoint(point, pivot, 90);
  EXPECT_NEAR(point[0], 10, 1e-12);
  EXPECT_NEAR(point[1], 6, 1e-12);
}

TEST(ModelGeometryTest, RotatedRectMovesItsCentreAndKeepsItsSize) {
  // Centre (15, 12) rotated 90 degrees about (10, 10) lands on (8, 15).
  RectF r = GetRotatedRect(RectF{10, 10, 20, 14}, PointF{10, 10}, 90);
  // The rectangle stays upright at 10 x 4 around the new centre: 8 - 5 and 8 + 5 across, 15 - 2
  // and 15 + 2 down.
  EXPECT_NEAR(r.left, 3, 1e-4);
  EXPECT_NEAR(r.top, 13, 1e-4);
  EXPECT_NEAR(r.right, 13, 1e-4);
  EXPECT_NEAR(r.bottom, 17, 1e-4);
}

TEST(ModelGeometryTest, RotatedBoundEnclosesTheTurnedCorners) {
  // A 10 x 4 rectangle turned a quarter about its centre (15, 12) stands 4 x 10.
  RectF quarter = GetRotatedRectBound(RectF{10, 10, 20, 14}, 90);
  EXPECT_NEAR(quarter.left, 13, 1e-4);
  EXPECT_NEAR(quarter.top, 7, 1e-4);
  EXPECT_NEAR(quarter.right, 17, 1e-4);
  EXPECT_NEAR(quarter.bottom, 17, 1e-4);

  // A 2 x 2 square turned 45 degrees spans its diagonal both ways.
  RectF diamond = GetRotatedRectBound(RectF{-1, -1, 1, 1}, 45);
  // Each corner lies sqrt(2) from the centre and lands on an axis.
  EXPECT_NEAR(diamond.left, -1.41421356, 1e-5);
  EXPECT_NEAR(diamond.top, -1.41421356, 1e-5);
  EXPECT_NEAR(diamond.right, 1.41421356, 1e-5);
  EXPECT_NEAR(diamond.bottom, 1.41421356, 1e-5);
}

}  // namespace
}  // namespace Zent
