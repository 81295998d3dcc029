package zent.convert;

import android.content.Context;
import android.graphics.Bitmap;

/**
 * Test and sample stand-in for the host's shape renderer. The host renders one
 * of its shape pages; this one draws something a person recognises for the
 * page: a line (with an open arrow head for the arrow pages) from the start to
 * the end point, an ellipse for the oval pages, a box for every other page, in
 * the fill colour with an outline of the stroke colour and width. For shapes
 * other than lines the rectangle it is given is the shape's box grown on every
 * side (by 0.4 of its size for the circle page, 0.205 otherwise); the shape is
 * drawn in the box, the rest stays transparent.
 *
 * The system property "zent.testshape.mode" makes it misbehave for tests:
 * "null" answers null, "throw" throws, "rgb565" answers an RGB_565 bitmap,
 * "recycled" a recycled one. Each call is recorded in the last* fields.
 */
public final class HtmlToBitmapForConvert {
    public static volatile int calls;
    public static volatile Context lastContext;
    public static volatile String lastPage;
    public static volatile float lastStrokeWidth;
    public static volatile String lastStrokeColor;
    public static volatile String lastFillColor;
    public static volatile float lastLeft, lastTop, lastRight, lastBottom;
    public static volatile int lastFlipState;

    private static final String LINE_PAGE = "panel_shape_icon_01_0";
    private static final String CIRCLE_PAGE = "panel_shape_icon_02_06";
    private static final String OVAL_PAGE = "panel_shape_icon_02_09";
    private static final String END_ARROW_PAGE = "panel_shape_icon_01_02";
    private static final String START_ARROW_PAGE = "panel_shape_icon_01_03";

    private HtmlToBitmapForConvert() {}

    public static Bitmap getShapeBitmap(Context context, String page, float strokeWidth, String strokeColor,
            String fillColor, float left, float top, float right, float bottom, int flipState) {
        calls++;
        lastContext = context;
        lastPage = page;
        lastStrokeWidth = strokeWidth;
        lastStrokeColor = strokeColor;
        lastFillColor = fillColor;
        lastLeft = left;
        lastTop = top;
        lastRight = right;
        lastBottom = bottom;
        lastFlipState = flipState;

        String mode = System.getProperty("zent.testshape.mode", "draw");
        switch (mode) {
            case "null":
                return null;
            case "throw":
                throw new IllegalStateException("shape page " + page + " cannot be rendered");
            case "rgb565":
                return Bitmap.createBitmap(size(right - left), size(bottom - top), Bitmap.Config.RGB_565);
            case "recycled": {
                Bitmap b = Bitmap.createBitmap(size(right - left), size(bottom - top), Bitmap.Config.ARGB_8888);
                b.recycle();
                return b;
            }
            default:
                break;
        }
        int stroke = parseColor(strokeColor, 0xff000000);
        int fill = parseColor(fillColor, 0x00ffffff);
        int pen = Math.max(1, Math.round(strokeWidth));
        if (page != null && page.contains(LINE_PAGE)) {
            return drawLine(page, pen, stroke, left, top, right, bottom);
        }
        int width = size(right - left), height = size(bottom - top);
        Bitmap bitmap = Bitmap.createBitmap(width, height, Bitmap.Config.ARGB_8888);
        boolean circle = page != null && page.contains(CIRCLE_PAGE);
        double growth = circle ? 0.4 : 0.205;
        double inset = growth / (1 + 2 * growth);
        double x0 = width * inset, y0 = height * inset, x1 = width - x0, y1 = height - y0;
        boolean ellipse = circle || (page != null && page.contains(OVAL_PAGE));
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                double px = x + 0.5, py = y + 0.5;
                if (ellipse) {
                    double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, rx = (x1 - x0) / 2, ry = (y1 - y0) / 2;
                    double outer = sq((px - cx) / rx) + sq((py - cy) / ry);
                    double inner = rx > pen && ry > pen
                            ? sq((px - cx) / (rx - pen)) + sq((py - cy) / (ry - pen)) : 0;
                    if (outer <= 1) put(bitmap, x, y, rx > pen && ry > pen && inner <= 1 ? fill : stroke);
                } else if (px >= x0 && px <= x1 && py >= y0 && py <= y1) {
                    boolean edge = px < x0 + pen || px > x1 - pen || py < y0 + pen || py > y1 - pen;
                    put(bitmap, x, y, edge ? stroke : fill);
                }
            }
        }
        return bitmap;
    }

    // The line from (left, top) to (right, bottom), with a margin for the pen and
    // the arrow head; the library centres the picture on the line.
    private static Bitmap drawLine(String page, int pen, int stroke, float left, float top, float right,
            float bottom) {
        boolean endArrow = page.contains(END_ARROW_PAGE), startArrow = page.contains(START_ARROW_PAGE);
        int head = 4 * pen + 6;
        int margin = pen + (endArrow || startArrow ? head : 0);
        int width = size(Math.abs(right - left)) + 2 * margin;
        int height = size(Math.abs(bottom - top)) + 2 * margin;
        Bitmap bitmap = Bitmap.createBitmap(width, height, Bitmap.Config.ARGB_8888);
        double ox = Math.min(left, right) - margin, oy = Math.min(top, bottom) - margin;
        double sx = left - ox, sy = top - oy, ex = right - ox, ey = bottom - oy;
        segment(bitmap, sx, sy, ex, ey, pen, stroke);
        if (endArrow) arrow(bitmap, sx, sy, ex, ey, head, pen, stroke);
        if (startArrow) arrow(bitmap, ex, ey, sx, sy, head, pen, stroke);
        return bitmap;
    }

    // An open arrow head at (tx, ty) for a line coming from (fx, fy).
    private static void arrow(Bitmap b, double fx, double fy, double tx, double ty, int head, int pen, int color) {
        double angle = Math.atan2(ty - fy, tx - fx);
        for (double side : new double[] {Math.PI * 5 / 6, -Math.PI * 5 / 6}) {
            segment(b, tx, ty, tx + head * Math.cos(angle + side), ty + head * Math.sin(angle + side), pen, color);
        }
    }

    private static void segment(Bitmap b, double x0, double y0, double x1, double y1, int pen, int color) {
        double length = Math.hypot(x1 - x0, y1 - y0);
        int steps = Math.max(1, (int) Math.ceil(length * 2));
        for (int i = 0; i <= steps; i++) {
            double x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
            for (int dy = -pen / 2; dy <= (pen - 1) / 2; dy++) {
                for (int dx = -pen / 2; dx <= (pen - 1) / 2; dx++) {
                    int px = (int) Math.floor(x) + dx, py = (int) Math.floor(y) + dy;
                    if (px >= 0 && py >= 0 && px < b.getWidth() && py < b.getHeight()) put(b, px, py, color);
                }
            }
        }
    }

    // Android bitmaps hold colours premultiplied by their alpha.
    private static void put(Bitmap b, int x, int y, int argb) {
        int a = argb >>> 24;
        int r = ((argb >>> 16) & 0xff) * a / 255, g = ((argb >>> 8) & 0xff) * a / 255, bl = (argb & 0xff) * a / 255;
        b.setPixel(x, y, (a << 24) | (r << 16) | (g << 8) | bl);
    }

    private static double sq(double v) {
        return v * v;
    }

    private static int size(float extent) {
        return Math.max(1, Math.round(Math.abs(extent)));
    }

    // "#AARRGGBB" or "#RRGGBB" (opaque); anything else gives the fallback.
    private static int parseColor(String color, int fallback) {
        if (color == null || !color.startsWith("#") || (color.length() != 7 && color.length() != 9)) return fallback;
        try {
            long v = Long.parseLong(color.substring(1), 16);
            return color.length() == 7 ? (int) (0xff000000L | v) : (int) v;
        } catch (NumberFormatException e) {
            return fallback;
        }
    }
}
