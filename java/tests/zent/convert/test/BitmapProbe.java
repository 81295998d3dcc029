package zent.convert.test;

/** Natives of the bitmap stand-in's test library (libzent_bitmap_probe). */
final class BitmapProbe {
    static {
        System.loadLibrary("zent_bitmap_probe");
    }

    private BitmapProbe() {}

    /** {result, width, height, stride, format, flags} of AndroidBitmap_getInfo. */
    static native int[] info(Object bitmap);

    static native int infoWithoutRecord(Object bitmap);

    static native int lockPaint(Object bitmap, int nesting);

    static native byte[] lockRead(Object bitmap);

    static native int lock(Object bitmap, boolean withAddress);

    static native int unlock(Object bitmap);

    static native int nullEnv(Object bitmap);
}
