package zent.convert.test;

import android.graphics.Bitmap;
import java.util.Arrays;

/** The C stand-in of the Android bitmap interface over our Java Bitmap. */
public final class BitmapJvmTest {
    public static void main(String[] args) {
        Object[][] infoCases = {
            {Bitmap.Config.ARGB_8888, 3, 2, 12, 1},
            {Bitmap.Config.RGB_565, 5, 1, 10, 4},
            {Bitmap.Config.ARGB_4444, 1, 7, 2, 7},
            {Bitmap.Config.ALPHA_8, 9, 3, 9, 8},
        };
        for (Object[] c : infoCases) {
            Bitmap b = Bitmap.createBitmap((int) c[1], (int) c[2], (Bitmap.Config) c[0]);
            int[] info = BitmapProbe.info(b);
            Check.eq("[0, " + c[1] + ", " + c[2] + ", " + c[3] + ", " + c[4] + ", 0]", Arrays.toString(info),
                    "info of " + c[0]);
            Check.eq(b.getRowBytes(), info[3], "stride equals row bytes for " + c[0]);
        }

        // The native side sees R, G, B, A bytes of what Java set.
        Bitmap rgba = Bitmap.createBitmap(2, 2, Bitmap.Config.ARGB_8888);
        rgba.setPixel(0, 0, 0x80112233);
        rgba.setPixel(1, 1, 0xff0000ff);
        byte[] seen = BitmapProbe.lockRead(rgba);
        Check.eq("[17, 34, 51, -128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1]", Arrays.toString(seen), "locked pixels");

        // Writes through the locked address reach Java at the last unlock, nested locks included.
        for (int nesting = 1; nesting <= 3; nesting++) {
            Bitmap b = Bitmap.createBitmap(4, 3, Bitmap.Config.ARGB_8888);
            Check.eq(0, BitmapProbe.lockPaint(b, nesting), "lock, paint, unlock x" + nesting);
            byte[] px = b.copyPixelBytes();
            boolean same = true;
            for (int k = 0; k < px.length; k++) same &= px[k] == (byte) (k * 7 + 1);
            Check.isTrue(same, "painted pixels visible in Java x" + nesting);
            Check.eq(-1, BitmapProbe.unlock(b), "unlock after the last unlock");
        }

        Bitmap b = Bitmap.createBitmap(1, 1, Bitmap.Config.ARGB_8888);
        Check.eq(0, BitmapProbe.lock(b, false), "lock without an address");
        Check.eq(0, BitmapProbe.unlock(b), "its unlock");
        Check.eq(0, BitmapProbe.infoWithoutRecord(b), "info without a record");

        // Bad parameters.
        Check.eq(-1, BitmapProbe.info(null)[0], "info of null");
        Check.eq(-1, BitmapProbe.info("not a bitmap")[0], "info of another object");
        Check.eq(-1, BitmapProbe.lock("not a bitmap", true), "lock of another object");
        Check.eq(-1, BitmapProbe.lock(null, true), "lock of null");
        Check.eq(-1, BitmapProbe.unlock(null), "unlock of null");
        Check.eq(0, BitmapProbe.nullEnv(b), "null environment");
        Bitmap recycled = Bitmap.createBitmap(2, 2, Bitmap.Config.ARGB_8888);
        recycled.recycle();
        Check.eq(-1, BitmapProbe.info(recycled)[0], "info of a recycled bitmap");
        Check.eq(-1, BitmapProbe.lock(recycled, true), "lock of a recycled bitmap");
        Check.done("BitmapJvmTest");
    }
}
