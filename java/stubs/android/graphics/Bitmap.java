package android.graphics;

/**
 * Host stand-in for Android's Bitmap. Pixels live in a byte array in the layout
 * Android gives native code: ARGB_8888 as R, G, B, A bytes per pixel, rows of
 * width times bytes-per-pixel. The native stand-in of the bitmap interface
 * (platform/android/bitmap) reads the fields by name: keep them in step.
 */
public final class Bitmap {
    /** Pixel configurations; androidFormat is the native interface's format code. */
    public enum Config {
        ALPHA_8(8, 1),
        RGB_565(4, 2),
        ARGB_4444(7, 2),
        ARGB_8888(1, 4);

        final int androidFormat;
        final int bytesPerPixel;

        Config(int androidFormat, int bytesPerPixel) {
            this.androidFormat = androidFormat;
            this.bytesPerPixel = bytesPerPixel;
        }
    }

    private final int mWidth;
    private final int mHeight;
    private final Config mConfig;
    private byte[] mPixels;
    // Lock record of the native stand-in while the pixels are locked, else 0.
    private long mNativeLock;

    private Bitmap(int width, int height, Config config) {
        if (width <= 0 || height <= 0) throw new IllegalArgumentException("width and height must be > 0");
        if (config == null) throw new NullPointerException("config");
        mWidth = width;
        mHeight = height;
        mConfig = config;
        mPixels = new byte[Math.multiplyExact(Math.multiplyExact(width, height), config.bytesPerPixel)];
    }

    public static Bitmap createBitmap(int width, int height, Config config) {
        return new Bitmap(width, height, config);
    }

    public int getWidth() {
        return mWidth;
    }

    public int getHeight() {
        return mHeight;
    }

    public Config getConfig() {
        return mConfig;
    }

    public int getRowBytes() {
        return mWidth * mConfig.bytesPerPixel;
    }

    public boolean isRecycled() {
        return mPixels == null;
    }

    public void recycle() {
        mPixels = null;
    }

    /** The colour at (x, y) as 0xAARRGGBB; ARGB_8888 only. */
    public int getPixel(int x, int y) {
        int i = offset(x, y);
        return ((mPixels[i + 3] & 0xff) << 24) | ((mPixels[i] & 0xff) << 16)
                | ((mPixels[i + 1] & 0xff) << 8) | (mPixels[i + 2] & 0xff);
    }

    /** Sets (x, y) from 0xAARRGGBB; ARGB_8888 only. */
    public void setPixel(int x, int y, int color) {
        int i = offset(x, y);
        mPixels[i] = (byte) (color >>> 16);
        mPixels[i + 1] = (byte) (color >>> 8);
        mPixels[i + 2] = (byte) color;
        mPixels[i + 3] = (byte) (color >>> 24);
    }

    /** Fills every pixel with 0xAARRGGBB; ARGB_8888 only. */
    public void eraseColor(int color) {
        for (int y = 0; y < mHeight; y++) {
            for (int x = 0; x < mWidth; x++) setPixel(x, y, color);
        }
    }

    /** A copy of the raw pixel bytes. */
    public byte[] copyPixelBytes() {
        if (mPixels == null) throw new IllegalStateException("recycled");
        return mPixels.clone();
    }

    private int offset(int x, int y) {
        if (mConfig != Config.ARGB_8888) throw new IllegalStateException("ARGB_8888 only");
        if (mPixels == null) throw new IllegalStateException("recycled");
        if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) throw new IndexOutOfBoundsException(x + "," + y);
        return (y * mWidth + x) * 4;
    }
}
