/*
 * Gives an existing image object the rendered picture of a legacy vector shape. ApplyShape first
 * finds a table row, and without one it leaves the object untouched; it then stores the page, flip
 * state, stroke width and colours, renders, and stores the rendered rectangle. Lines and other
 * shapes differ in how the flip reaches the renderer and in how the picture is placed. What is
 * stored before rendering stays on the object even when no picture comes back.
 */
#include "drawings/ShapeStep.h"

#include <android/log.h>
#include <base/Bitmap.h>
#include <base/BitmapFactory.h>
#include <base/String.h>
#include <content/ObjectImage.h>
#include <kavconverter/VmlEngine.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "drawings/ShapePreload.h"

namespace Zent {

namespace {

constexpr char kLineType[] = "#_x0000_t32";
constexpr char kOvalType[] = "#_x0000_t3";
constexpr char kDefaultStrokeColor[] = "#FF000000";
constexpr char kNoFillColor[] = "#00FFFFFF";
constexpr int kColorChars = 15;

// The extra int "Type" of a shape picture, as the application reads it back.
constexpr int kShapeObjectType = 7;
constexpr int kShapeTypeLine = 2;
constexpr int kShapeTypeOther = 1;

constexpr double kCircleGrowth = 0.4;
constexpr double kShapeGrowth = 0.205;

// Twips to pixels, as the builder converts every twip value of the legacy page.
float TwipToPx(int twips) { return static_cast<float>(twips * 0.0666666); }

// Relies on the three line rows standing together as rows 0 to 2 of the table.
bool IsLineRow(int row) { return row >= kShapeRowLine && row <= kShapeRowLineStartArrow; }

void CopyColor(const char* from, char out[16]) {
  // At most 15 characters are taken, which leaves room for the NUL in the 16 bytes; a longer
  // colour is cut.
  size_t n = strnlen(from, kColorChars);
  std::memcpy(out, from, n);
  out[n] = '\0';
}

void PutExtraInt(ObjectImage* image, const char* key, int value) {
  String k;
  if (k.Construct(key)) image->SetExtraDataInt(&k, value);
}

void PutExtraString(ObjectImage* image, const char* key, const char* value) {
  String k, v;
  if (k.Construct(key) && v.Construct(value)) image->SetExtraDataString(&k, &v);
}

void PutKelInt(ObjectImage* image, const char* key, int value) {
  String k;
  if (k.Construct(key)) image->SetKelDataInt(&k, value);
}

void PutKelString(ObjectImage* image, const char* key, const char* value) {
  String k, v;
  if (k.Construct(key) && v.Construct(value)) image->SetKelDataString(&k, &v);
}

// Truncation that never reaches an undefined conversion on hostile values.
int Trunc(double v) {
  // NaN would pass both range tests below and reach the cast, so it is handled first.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

// Sets the rendered picture with the shape's rotation and rectangle.
void SetPicture(ObjectImage* image, Bitmap* bitmap, const MakeDCTVardoXml::shape& shape,
                RectF placed) {
  // The bitmap is used up here, so the caller must read its width and height before this call.
  image->SetImage(bitmap);  // written as a kzv picture
  image->SetRotation(static_cast<float>(shape.rotation));
  image->SetRect(placed, true);
  BitmapFactory::DestroyBitmap(bitmap);
}

}  // namespace

void ShapeStrokeColor(const MakeDCTVardoXml::shape& shape, char out[16]) {
  // A short value such as "red" has fewer than six characters and gives the default. The search
  // for the NUL is bounded by the size of the field.
  CopyColor(strnlen(shape.strokecolor, sizeof shape.strokecolor) < 6 ? kDefaultStrokeColor
                                                                      : shape.strokecolor,
            out);
}

void ShapeFillColor(const MakeDCTVardoXml::shape& shape, char out[16]) {
  // strtod gives 0 for text that is not a number, so opacity "abc" drops the fill just as "0"
  // does, while "0.5" keeps it.
  bool filled = shape.fillcolor[0] != '\0' &&
                (shape.opacity[0] == '\0' || std::strtod(shape.opacity, nullptr) != 0.0);
  CopyColor(filled ? shape.fillcolor : kNoFillColor, out);
}

int ShapeRowFor(const MakeDCTVardoXml::shape& shape) {
  // For lines and ovals this lookup only proves that the type is in the table; the row itself is
  // chosen below.
  int row = FindShapePreloadRow(shape.type);
  if (row < 0) return -1;
  // The comparison takes in the terminating NUL, as both type ids are shorter than 15 characters,
  // so "#_x0000_t3" and "#_x0000_t32" are not confused.
  if (std::strncmp(shape.type, kLineType, kShapeTypeIdCompare) == 0) {
    // The start arrow is tested first, so a line with "open" at both ends gets the start-arrow
    // row.
    if (std::strcmp(shape.startarrow, "open") == 0) return kShapeRowLineStartArrow;
    if (std::strcmp(shape.endarrow, "open") == 0) return kShapeRowLineEndArrow;
    return kShapeRowLine;
  }
  if (std::strncmp(shape.type, kOvalType, kShapeTypeIdCompare) == 0) {
    // The comparison is exact: 100 by 101 already counts as an oval.
    return shape.width == shape.height ? kShapeRowCircle : kShapeRowOval;
  }
  return row;
}

bool ApplyShape(ObjectImage* image, const MakeDCTVardoXml::shape& shape, RectF* rect,
                ShapeRenderer render) {
  if (!image || !rect) return false;
  if (!render) render = getBitmapFromVmlEngine;
  int row = ShapeRowFor(shape);
  if (row < 0) {
    __android_log_print(ANDROID_LOG_WARN, nullptr, "MakeNoteDoc::SetImageObject UNKNOWN SHAPE OBJECT");
    return false;
  }
  bool isLine = IsLineRow(row);
  // Only a log entry: these shapes go on to be rendered like the others.
  if (!isLine && row != kShapeRowCircle && row != kShapeRowOval) {
    __android_log_print(ANDROID_LOG_WARN, nullptr, "MakeNoteDoc::SetImageObject Shape Type=%d", row);
  }
  const char* page = ShapePreload[row].page;
  // Bit 1 holds flipX and bit 0 flipY, so both together give 3; the line branch tests the same
  // bits.
  int flipState = 2 * (shape.flipX ? 1 : 0) + (shape.flipY ? 1 : 0);
  PutExtraString(image, "currentPage", page);
  PutExtraInt(image, "Type", kShapeObjectType);
  PutExtraInt(image, "flipState", flipState);

  float strokeWidth = TwipToPx(shape.strokeweight);
  // The fraction is cut, not rounded: 20 twips become about 1.333332 pixels, and times 1500 that
  // is stored as 1999.
  PutKelInt(image, "strokeWeight", Trunc(static_cast<double>(strokeWidth) * 1.5 * 1000));
  char strokeColor[16], fillColor[16];
  ShapeStrokeColor(shape, strokeColor);
  PutKelString(image, "strokeColor", strokeColor);
  ShapeFillColor(shape, fillColor);
  PutKelString(image, "fillColor", fillColor);

  RectF r = *rect;
  if (isLine) {
    // A line runs from (left, top) to (right, bottom): a flip moves its ends.
    if (flipState & 1) std::swap(r.top, r.bottom);
    if (flipState & 2) std::swap(r.left, r.right);
    // The swapped corners already carry the flip, so 0 is passed instead of flipState.
    Bitmap* bitmap = render(page, strokeWidth, strokeColor, fillColor, r.left, r.top, r.right,
                            r.bottom, 0);
    if (bitmap) {
      // A flipped line may have left greater than right, hence the absolute spans and the min and
      // max. For a line from (10, 20) to (110, 20) and a 120 by 20 picture, both pads are 10 and
      // the picture is placed at (0, 10, 120, 30). A picture smaller than the span gives a
      // negative pad and a smaller rectangle.
      float spanX = std::fabs(r.right - r.left), spanY = std::fabs(r.bottom - r.top);
      float padX = (bitmap->GetWidth() - spanX) / 2, padY = (bitmap->GetHeight() - spanY) / 2;
      RectF placed{std::min(r.left, r.right) - padX, std::min(r.top, r.bottom) - padY,
                   std::max(r.left, r.right) + padX, std::max(r.top, r.bottom) + padY};
      SetPicture(image, bitmap, shape, placed);
      PutExtraInt(image, "shapeType", kShapeTypeLine);
      PutExtraInt(image, "KeepRatio", 1);
    }
  } else {
    double fraction = row == kShapeRowCircle ? kCircleGrowth : kShapeGrowth;
    // Both growths are taken from the original rectangle before r is replaced. A circle from 100
    // to 200 grows by 40 on each side, to 60 and 240; another shape of that width grows by 20.5.
    double dx = (static_cast<double>(r.right) - r.left) * fraction;
    double dy = (static_cast<double>(r.bottom) - r.top) * fraction;
    r = RectF{static_cast<float>(r.left - dx), static_cast<float>(r.top - dy),
              static_cast<float>(r.right + dx), static_cast<float>(r.bottom + dy)};
    Bitmap* bitmap = render(page, strokeWidth, strokeColor, fillColor, r.left, r.top, r.right,
                            r.bottom, flipState);
    if (bitmap) SetPicture(image, bitmap, shape, r);
    PutExtraInt(image, "shapeType", kShapeTypeOther);
    PutExtraInt(image, "KeepRatio", 0);
  }
  // For a line these are its swapped end points, not the padded picture rectangle, so startX may
  // be greater than endX and the direction is kept.
  PutKelInt(image, "startX", Trunc(r.left));
  PutKelInt(image, "startY", Trunc(r.top));
  PutKelInt(image, "endX", Trunc(r.right));
  PutKelInt(image, "endY", Trunc(r.bottom));
  *rect = r;
  return true;
}

}  // namespace Zent
