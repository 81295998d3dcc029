package zent.convert;

import android.content.Context;
import android.graphics.Bitmap;

/**
 * Test stand-in for the host's shape renderer: instead of rendering a shape
 * page it answers a bitmap as large as the rectangle, filled with the stroke
 * colour, and records the last call so tests can read what the library sent.
 */
public final class HtmlToBitmapForConvert {
    public static volatile String lastPage;
    public static volatile int calls;

    private HtmlToBitmapForConvert() {}

    public static Bitmap getShapeBitmap(Context context, String page, float strokeWidth, String strokeColor,
            String fillColor, float left, float top, float right, float bottom, int flipState) {
        calls++;
        lastPage = page;
        int width = Math.max(1, Math.round(Math.abs(right - left)));
        int height = Math.max(1, Math.round(Math.abs(bottom - top)));
        Bitmap bitmap = Bitmap.createBitmap(width, height, Bitmap.Config.ARGB_8888);
        bitmap.eraseColor(parseColor(strokeColor));
        return bitmap;
    }

    private static int parseColor(String color) {
        if (color == null || !color.startsWith("#")) return 0xff000000;
        try {
            long v = Long.parseLong(color.substring(1), 16);
            return color.length() == 7 ? (int) (0xff000000L | v) : (int) v;
        } catch (NumberFormatException e) {
            return 0xff000000;
        }
    }
}
