// The shape step of the document builder: a legacy vector shape becomes an
// image object whose picture the host application renders from one of its
// ready-made shape pages (ShapePreload.h) through the shape bridge.
//
// The object's extra data name the page ("currentPage"), "Type" 7, the flip
// state ("flipState", 2 x flipX + flipY), and the shape kind ("shapeType" 2 and
// "KeepRatio" 1 for lines, which are set only when a picture came back;
// "shapeType" 1 and "KeepRatio" 0 for other shapes, always). Its Kel data carry
// what a later edit of the shape needs: the int "strokeWeight" (stroke width in
// pixels x 1500), the strings "strokeColor" and "fillColor", and the ints
// "startX", "startY", "endX", "endY" (the rendered rectangle).
//
// Lines are rendered from their start to their end point: the rectangle is
// swapped by the flip state and the renderer is told flip state 0; the picture
// is centred on the line. Other shapes are rendered in their rectangle grown on
// every side (by 0.4 of its size for a circle, 0.205 otherwise) with their flip
// state, and the picture fills the grown rectangle.
#pragma once

#include <content/ModelGeometry.h>
#include <legacy/MakeDCTVardoXml.h>

namespace Zent {

class Bitmap;
class ObjectImage;

// Renders a shape page: page path, stroke width, stroke colour, fill colour,
// left, top, right, bottom, flip state; a new bitmap owned by the caller, or
// null. getBitmapFromVmlEngine (the Java shape bridge) is the one the builder
// uses.
using ShapeRenderer = Bitmap* (*)(const char* page, float strokeWidth, const char* strokeColor,
                                  const char* fillColor, float left, float top, float right,
                                  float bottom, int flipState);

// The colours sent to the renderer: "strokecolor" when it has at least six
// characters, else "#FF000000"; "fillcolor" when it is not empty and "opacity"
// is empty or reads as a number other than 0, else "#00FFFFFF". At most 15
// characters each. out holds 16 bytes.
void ShapeStrokeColor(const MakeDCTVardoXml::shape& shape, char out[16]);
void ShapeFillColor(const MakeDCTVardoXml::shape& shape, char out[16]);

// The row of the shape table used for shape: the arrow rules for lines and the
// equal-sides rule for ovals; -1 for a type not in the table.
int ShapeRowFor(const MakeDCTVardoXml::shape& shape);

// The step for the image object of shape, whose rectangle rect (pixels of the
// new page, as the builder converted the style box) comes in and goes out as it
// was rendered (swapped for lines, grown for other shapes). A rendered picture
// becomes the object's picture (written as a kzv file), with the shape's
// rotation and the rectangle above; without one the object keeps no picture.
// A type not in the table logs "MakeNoteDoc::SetImageObject UNKNOWN SHAPE
// OBJECT", renders nothing, sets nothing and gives false; otherwise true. A null
// render uses getBitmapFromVmlEngine.
bool ApplyShape(ObjectImage* image, const MakeDCTVardoXml::shape& shape, RectF* rect,
                ShapeRenderer render = nullptr);

}  // namespace Zent
